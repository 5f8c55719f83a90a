/*
 * Fixes the texts the socket layer shows the user. WSAErrorText maps numeric error codes to texts
 * and LocalErrorText maps the layer's own errors, choosing by program. WsaFromErrno and
 * WsaFromResolver turn POSIX errno values and getaddrinfo results into codes for that table.
 * ServerStatusText names each fixed server status.
 */
#include <gtest/gtest.h>
#include <netdb.h>

#include <cerrno>
#include <string>

#include "socket_layer.h"

namespace {

// Codes 8 and 10055 share one text. Codes 0, 10059 and 12345 all fall through to the unknown-code
// text, so a code near a known one gets no text by nearness.
TEST(SocketErrors, TextsByCode) {
    const struct {
        std::uint32_t code;
        const char* text;
    } cases[] = {
        {6, "無効なハンドル"},
        {10004, "割り込み"},
        {10048, "アドレスは使用中"},
        {10060, "タイムアウト"},
        {10061, "接続拒否"},
        {10047, "このプロトコルではそのアドレスはサポートしていない"},
        {11001, "ホストが見つからない"},
        {11004, "データがない"},
        {8, "メモリ不足"},
        {10055, "メモリ不足"},
        {0, "未知のWSAエラー"},
        {10059, "未知のWSAエラー"},
        {12345, "未知のWSAエラー"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(WSAErrorText(c.code), c.text) << c.code;
    }
}

// Only LE_BAD_LENGTH reads differently for server and client; 0 and 77 both give the
// undefined-error text for either program.
TEST(SocketErrors, LocalTextsDifferByProgramOnlyForBadLength) {
    EXPECT_STREQ(LocalErrorText(ProgramKind::Server, LE_BAD_LENGTH), "わけのわからん異常が発生");
    EXPECT_STREQ(LocalErrorText(ProgramKind::Client, LE_BAD_LENGTH), "なんかわからん異常");
    for (const auto program : {ProgramKind::Server, ProgramKind::Client}) {
        EXPECT_STREQ(LocalErrorText(program, LE_NO_MEMORY), "メモリーの取得に失敗しました");
        EXPECT_STREQ(LocalErrorText(program, 0), "未定義のエラー");
        EXPECT_STREQ(LocalErrorText(program, 77), "未定義のエラー");
    }
}

// Different errno values may share a text: EAGAIN gives the same timeout text as ETIMEDOUT, and
// EPIPE the same reset text as ECONNRESET.
TEST(SocketErrors, PosixErrorsShowTheFamiliarTexts) {
    const struct {
        int err;
        const char* text;
    } errnos[] = {
        {ECONNREFUSED, "接続拒否"},
        {EADDRINUSE, "アドレスは使用中"},
        {ETIMEDOUT, "タイムアウト"},
        {EAGAIN, "タイムアウト"},
        {ECONNRESET, "接続のリセット"},
        {EPIPE, "接続のリセット"},
        {ENETUNREACH, "ネットワークが到達できない"},
        {EHOSTUNREACH, "ホストに到達できない"},
        {EMFILE, "ファイルの開きすぎ"},
        {EINTR, "割り込み"},
    };
    for (const auto& c : errnos) {
        EXPECT_STREQ(WSAErrorText(WsaFromErrno(c.err)), c.text) << c.err;
    }
    // 0 maps to 0, so "no error" never turns into a code with a text.
    EXPECT_EQ(WsaFromErrno(0), 0u);
    // EDOM appears in no case above, yet it must still map to a code whose text is not the
    // unknown-code one.
    EXPECT_STRNE(WSAErrorText(WsaFromErrno(EDOM)),
                 "未知のWSAエラー");  // still a text the user can read

    const struct {
        int eai;
        std::uint32_t code;
    } resolver[] = {
        {EAI_NONAME, 11001}, {EAI_AGAIN, 11002}, {EAI_FAIL, 11003}, {EAI_NODATA, 11004}, {0, 0},
    };
    for (const auto& c : resolver) {
        // The four getaddrinfo failures map to 11001 through 11004 in order, and 0 maps to 0.
        EXPECT_EQ(WsaFromResolver(c.eai), c.code) << c.eai;
    }
}

TEST(SocketErrors, ServerStatusTexts) {
    using enum ServerStatus;
    const struct {
        ServerStatus status;
        const char* text;
    } cases[] = {
        {GettingHostName, "ホスト名取得中"},
        {ResolvingHostName, "ホスト名解決中"},
        {CreatingSocket, "ソケット作成中"},
        {Binding, "バインド中"},
        {Listening, "待機中"},
        {Ready, "Ready"},
        {Receiving, "データ受信中"},
        {Text, ""},
    };
    for (const auto& c : cases) {
        // The Text status has an empty name, since such a status carries its own text.
        EXPECT_STREQ(ServerStatusText(c.status), c.text) << static_cast<int>(c.status);
    }
}

}  // namespace

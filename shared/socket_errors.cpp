// Error texts of the socket layer. The texts are UTF-8 literals shown in the
// status line; the codes are the Windows Sockets numbers both programs have
// always shown, so POSIX errno and resolver errors are mapped onto them.
#include <netdb.h>

#include <cerrno>

#include "socket_layer.h"

namespace {

struct CodeText {
    std::uint32_t code;
    const char* text;
};

constexpr CodeText kWsaTexts[] = {
    {6, "無効なハンドル"},
    {8, "メモリ不足"},
    {87, "無効なパラメータ"},
    {995, "中断"},
    {996, "上書き失敗"},
    {997, "上書きは後から"},
    {10004, "割り込み"},
    {10013, "アクセス拒否"},
    {10014, "アドレス不良"},
    {10022, "無効な引数"},
    {10024, "ファイルの開きすぎ"},
    {10035, "ブロック中"},
    {10036, "既に実行中"},
    {10037, "既に動作中"},
    {10038, "無効なソケット"},
    {10039, "Destアドレスが必要"},
    {10040, "メッセージが長すぎ"},
    {10041, "無効なプロトコルタイプ"},
    {10042, "無効なプロトコルオプション"},
    {10043, "サポートしていないプロトコル"},
    {10044, "サポートしていないソケットタイプ"},
    {10045, "サポートしていないオペレーション"},
    {10046, "サポートしていないプロトコルファミリ"},
    {10047, "このプロトコルではそのアドレスはサポートしていない"},
    {10048, "アドレスは使用中"},
    {10049, "無効なアドレス"},
    {10050, "ネットワークがダウン"},
    {10051, "ネットワークが到達できない"},
    {10052, "ネットワークのリセット"},
    {10053, "接続中断"},
    {10054, "接続のリセット"},
    {10055, "メモリ不足"},
    {10056, "既に接続中"},
    {10057, "ソケットが接続していない"},
    {10058, "既に閉じたソケット"},
    {10060, "タイムアウト"},
    {10061, "接続拒否"},
    {10064, "ホストのダウン"},
    {10065, "ホストに到達できない"},
    {10067, "プロセスが多すぎ"},
    {10091, "ネットワークサブシステムが準備できない"},
    {10092, "サポートしていないWinsockのバージョン"},
    {10093, "初期化していない"},
    {10101, "正しい切断"},
    {10107, "システムコールの失敗"},
    {11001, "ホストが見つからない"},
    {11002, "トライアゲン"},
    {11003, "復旧不能なエラー"},
    {11004, "データがない"},
};

// The Windows Sockets code for an errno value; only those a blocking TCP
// socket can produce are listed.
constexpr struct {
    int err;
    std::uint32_t code;
} kErrnoCodes[] = {
    {EINTR, 10004},
    {EACCES, 10013},
    {EPERM, 10013},
    {EFAULT, 10014},
    {EINVAL, 10022},
    {EMFILE, 10024},
    {ENFILE, 10024},
    // Our sockets are blocking, so EAGAIN only comes from a send or receive
    // whose time limit ran out.
    {EAGAIN, 10060},
    {EINPROGRESS, 10036},
    {EALREADY, 10037},
    {ENOTSOCK, 10038},
    {EBADF, 10038},
    {EDESTADDRREQ, 10039},
    {EMSGSIZE, 10040},
    {EPROTOTYPE, 10041},
    {ENOPROTOOPT, 10042},
    {EPROTONOSUPPORT, 10043},
    {ESOCKTNOSUPPORT, 10044},
    {EOPNOTSUPP, 10045},
    {EPFNOSUPPORT, 10046},
    {EAFNOSUPPORT, 10047},
    {EADDRINUSE, 10048},
    {EADDRNOTAVAIL, 10049},
    {ENETDOWN, 10050},
    {ENETUNREACH, 10051},
    {ENETRESET, 10052},
    {ECONNABORTED, 10053},
    {ECONNRESET, 10054},
    // Writing to a connection the peer has dropped: what the user sees as a
    // reset connection.
    {EPIPE, 10054},
    {ENOBUFS, 10055},
    {ENOMEM, 10055},
    {EISCONN, 10056},
    {ENOTCONN, 10057},
    {ESHUTDOWN, 10058},
    {ETIMEDOUT, 10060},
    {ECONNREFUSED, 10061},
    {EHOSTDOWN, 10064},
    {EHOSTUNREACH, 10065},
};

constexpr std::uint32_t kSystemCallFailure = 10107;
constexpr std::uint32_t kTryAgain = 11002;
constexpr std::uint32_t kNoRecovery = 11003;
constexpr std::uint32_t kNoData = 11004;

}  // namespace

const char* WSAErrorText(std::uint32_t code) {
    for (const auto& entry : kWsaTexts) {
        if (entry.code == code) {
            return entry.text;
        }
    }
    return "未知のWSAエラー";
}

const char* LocalErrorText(ProgramKind program, std::uint32_t kind) {
    switch (kind) {
        case LE_NO_MEMORY:
            return "メモリーの取得に失敗しました";
        case LE_BAD_LENGTH:
            return program == ProgramKind::Server ? "わけのわからん異常が発生"
                                                  : "なんかわからん異常";
        default:
            return "未定義のエラー";
    }
}

std::uint32_t WsaFromErrno(int err) {
    if (err == 0) {
        return 0;
    }
    for (const auto& entry : kErrnoCodes) {
        if (entry.err == err) {
            return entry.code;
        }
    }
    return kSystemCallFailure;
}

std::uint32_t WsaFromResolver(int eaiError) {
    switch (eaiError) {
        case 0:
            return 0;
        case EAI_NONAME:
            return WSAHOST_NOT_FOUND;
        case EAI_AGAIN:
            return kTryAgain;
        case EAI_FAIL:
            return kNoRecovery;
#ifdef EAI_NODATA
        case EAI_NODATA:
            return kNoData;
#endif
#ifdef EAI_ADDRFAMILY
        case EAI_ADDRFAMILY:
            return kNoData;  // the host exists but has no IPv4 address
#endif
        case EAI_MEMORY:
            return 10055;
        case EAI_FAMILY:
            return 10047;
        case EAI_SOCKTYPE:
            return 10044;
        case EAI_SYSTEM:
            return WsaFromErrno(errno);
        default:
            return kNoRecovery;
    }
}

// The server's listener against raw peers that misbehave.
#include <gtest/gtest.h>

#include <string>

#include "socket_test_support.h"

namespace {

using namespace sockettest;

bool ServedOnce(const std::vector<Event>& events) {
    // Index 5 follows index 6 once a connection has been served without error.
    bool serving = false;
    for (const auto& e : events) {
        if (e.msg == WM_SERVER_STATUS && e.lParam == 0) {
            if (e.wParam == 6) {
                serving = true;
            } else if (e.wParam == 5 && serving) {
                return true;
            }
        }
    }
    return false;
}

bool ShowedText(const std::vector<Event>& events, const std::string& text) {
    for (const auto& e : events) {
        if (e.msg == WM_SERVER_STATUS && e.text == text) {
            return true;
        }
    }
    return false;
}

// Error texts: status texts that are not progress reports.
std::vector<std::string> ErrorTexts(RecordingWindow& window) {
    std::vector<std::string> errors;
    for (const auto& text : window.StatusTexts()) {
        if (text.rfind("Socket:", 0) != 0) {
            errors.push_back(text);
        }
    }
    return errors;
}

TEST(Listener, PortHeldByAnotherProgramIsRefused) {
    std::uint16_t port = 0;
    const Fd holder = BoundSocket(true, &port);
    RecordingWindow server(ProgramKind::Server, EchoRequest);
    CRequestListener listener;
    listener.StartListening(server.target(), port);
    ASSERT_TRUE(server.WaitForMessage(WM_SERVER_INFO, 1, 0));
    EXPECT_EQ(ErrorTexts(server), (std::vector<std::string>{"アドレスは使用中"}));
    // Idle again, and startable once the port is free.
    EXPECT_TRUE(Eventually([&] { return !listener.IsStarted(); }));
}

TEST(Listener, StopWhileListeningIsQuietAndRestartsOnTheSamePort) {
    RecordingWindow server(ProgramKind::Server, EchoRequest);
    CRequestListener listener;
    const std::uint16_t port = StartOnAnyPort(listener, server);
    ASSERT_NE(port, 0);

    // Serve one connection so the port has a connection in TIME_WAIT.
    {
        const Fd peer = Connect(port);
        ASSERT_GE(peer.get(), 0);
        SendBytes(peer.get(), Frame(BuildRequest(REQ_VERSION, 0, {"me"})));
        EXPECT_EQ(ReadMessage(peer.get()).size(), 11u);
    }
    ASSERT_TRUE(server.WaitFor(ServedOnce));

    // The window's thread stops it, without the listener's lock.
    EXPECT_TRUE(listener.CloseListenSocket(false));
    EXPECT_FALSE(listener.CloseListenSocket(false));  // a second closer finds nothing to close
    ASSERT_TRUE(server.WaitForMessage(WM_SERVER_INFO, 1, 0));
    EXPECT_TRUE(ErrorTexts(server).empty());

    // Restarting on the same port is not refused.
    ASSERT_TRUE(Eventually([&] { return !listener.IsStarted(); }));
    RecordingWindow again(ProgramKind::Server, EchoRequest);
    listener.StartListening(again.target(), port);
    ASSERT_TRUE(again.WaitForMessage(WM_SERVER_STATUS, 5, 0));
    EXPECT_TRUE(ErrorTexts(again).empty());
    EXPECT_EQ(listener.BoundPort(), port);
    listener.CloseListenSocket(false);
    ASSERT_TRUE(again.WaitForMessage(WM_SERVER_INFO, 1, 0));
}

TEST(Listener, LengthPrefixesItRefuses) {
    const struct {
        std::uint32_t length;
        const char* text;
    } cases[] = {
        {0, "わけのわからん異常が発生"},
        {0xFFFFFFFFu, "わけのわからん異常が発生"},
        {0x80000000u, "わけのわからん異常が発生"},
        {static_cast<std::uint32_t>(kMaxBlockSize) + 1, "メモリーの取得に失敗しました"},
        {0x7FFFFFFFu, "メモリーの取得に失敗しました"},
    };
    RecordingWindow server(ProgramKind::Server, EchoRequest);
    CRequestListener listener;
    const std::uint16_t port = StartOnAnyPort(listener, server);
    ASSERT_NE(port, 0);
    for (const auto& c : cases) {
        const Fd peer = Connect(port);
        ASSERT_GE(peer.get(), 0);
        SendBytes(peer.get(), Prefix(c.length));
        EXPECT_TRUE(ReadToEnd(peer.get()).empty()) << c.length;  // closed without a reply
        ASSERT_TRUE(server.WaitFor([&](const auto& events) { return ShowedText(events, c.text); }))
            << c.length;
    }
    EXPECT_TRUE(server.Only(WM_SERVER_REQUEST).empty());
}

TEST(Listener, PeerEndingEarly) {
    const struct {
        const char* what;
        std::vector<std::uint8_t> sent;
        const char* error;  // nullptr: nothing shown and "Ready" again
    } cases[] = {
        {"nothing at all", {}, nullptr},
        {"half a length", {20, 0}, nullptr},
        {"part of the block", {20, 0, 0, 0, 1, 2, 3, 4, 5}, "接続中断"},
    };
    for (const auto& c : cases) {
        RecordingWindow server(ProgramKind::Server, EchoRequest);
        CRequestListener listener;
        const std::uint16_t port = StartOnAnyPort(listener, server);
        ASSERT_NE(port, 0);
        {
            const Fd peer = Connect(port);
            ASSERT_GE(peer.get(), 0);
            SendBytes(peer.get(), c.sent);
            ::shutdown(peer.get(), SHUT_WR);
            EXPECT_TRUE(ReadToEnd(peer.get()).empty()) << c.what;
        }
        if (c.error == nullptr) {
            ASSERT_TRUE(server.WaitFor(ServedOnce)) << c.what;
            EXPECT_TRUE(ErrorTexts(server).empty()) << c.what;
        } else {
            ASSERT_TRUE(server.WaitFor([&](const auto& events) {
                return ShowedText(events, c.error);
            })) << c.what;
        }
        EXPECT_TRUE(server.Only(WM_SERVER_REQUEST).empty()) << c.what;
    }
}

TEST(Listener, SilentPeerTimesOut) {
    const struct {
        const char* what;
        std::vector<std::uint8_t> sent;
    } cases[] = {
        {"sends nothing", {}},
        {"stops inside the length", {12, 0}},
        {"stops inside the block", {12, 0, 0, 0, 6, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        RecordingWindow server(ProgramKind::Server, EchoRequest);
        CRequestListener listener;
        listener.SetReceiveTimeout(300);
        const std::uint16_t port = StartOnAnyPort(listener, server);
        ASSERT_NE(port, 0);
        const Fd peer = Connect(port);
        ASSERT_GE(peer.get(), 0);
        SendBytes(peer.get(), c.sent);
        // The server gives up and closes the connection on its own.
        EXPECT_TRUE(ReadToEnd(peer.get()).empty()) << c.what;
        ASSERT_TRUE(server.WaitFor([](const auto& events) {
            return ShowedText(events, "タイムアウト");
        })) << c.what;
        EXPECT_TRUE(server.Only(WM_SERVER_REQUEST).empty()) << c.what;
    }
}

TEST(Listener, DestroyingWakesBlockedWorkersWithoutReporting) {
    RecordingWindow server(ProgramKind::Server, EchoRequest);
    Fd peer;
    {
        CRequestListener listener;
        listener.SetReceiveTimeout(10 * 60 * 1000);  // only the destructor can end this wait
        const std::uint16_t port = StartOnAnyPort(listener, server);
        ASSERT_NE(port, 0);
        peer = Connect(port);
        ASSERT_GE(peer.get(), 0);
        ASSERT_TRUE(server.WaitForMessage(WM_SERVER_STATUS, 6, 0));
    }
    EXPECT_TRUE(ReadToEnd(peer.get()).empty());
    EXPECT_TRUE(ErrorTexts(server).empty());
    for (const auto& info : server.Only(WM_SERVER_INFO)) {
        EXPECT_FALSE(info.wParam == 1 && info.lParam == 0);  // destruction is not announced
    }
}

}  // namespace

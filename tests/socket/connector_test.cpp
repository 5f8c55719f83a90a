// The client's connector against a raw server that misbehaves.
#include <gtest/gtest.h>

#include <string>

#include "socket_test_support.h"

namespace {

using namespace sockettest;

// A raw server on loopback and a client window that asks for REQ_GET_ALL.
struct RawServerFixture : ::testing::Test {
    // Opens a listening socket on loopback; port receives the number it was given.
    void SetUp() override { listening = BoundSocket(true, &port); }

    // Starts the exchange and accepts it; the request has been read when it returns.
    Fd StartAndAccept(RecordingWindow& window, CRequestConnector& connector) {
        // A return of 1 means the exchange was started.
        EXPECT_EQ(connector.StartExchange(window.target(), port, "127.0.0.1", REQ_GET_ALL), 1);
        Fd peer = Accept(listening.get());
        EXPECT_GE(peer.get(), 0);
        // The whole request has been read before this returns, so whatever the test sends next
        // arrives after the client has finished sending.
        EXPECT_EQ(ReadMessage(peer.get()), request);
        return peer;
    }

    // Built once per fixture; each window's builder hands these bytes to the connector.
    const Block request = BuildRequest(REQ_GET_ALL, 0, {"me"});
    std::uint16_t port = 0;
    Fd listening;
};

TEST_F(RawServerFixture, LengthPrefixesItRefuses) {
    // The first two prefixes bring one status text, and the two above kMaxBlockSize bring the
    // other. Each case must end the exchange with no reply and no progress.
    const struct {
        std::uint32_t length;
        const char* text;
    } cases[] = {
        {0, "なんかわからん異常"},
        {0xFFFFFFF0u, "なんかわからん異常"},
        {static_cast<std::uint32_t>(kMaxBlockSize) + 1, "メモリーの取得に失敗しました"},
        {0x7FFFFFFFu, "メモリーの取得に失敗しました"},
    };
    for (const auto& c : cases) {
        // Each case uses a new window, connector and accepted connection, so events from one case
        // cannot reach the next.
        RecordingWindow client(ProgramKind::Client, BuildWith(request));
        CRequestConnector connector;
        Fd peer = StartAndAccept(client, connector);
        SendBytes(peer.get(), Prefix(c.length));
        ASSERT_TRUE(client.WaitForDone(REQ_GET_ALL)) << c.length;
        EXPECT_EQ(client.StatusTexts(), (std::vector<std::string>{c.text})) << c.length;
        EXPECT_TRUE(client.Only<WM_SOCK_REPLY>().empty()) << c.length;
        EXPECT_TRUE(client.Only<WM_SOCK_PROGRESS>().empty()) << c.length;
    }
}

TEST_F(RawServerFixture, ServerClosingWithoutReplyHandsOverAnEmptyReply) {
    RecordingWindow client(ProgramKind::Client, BuildWith(request));
    CRequestConnector connector;
    { const Fd peer = StartAndAccept(client, connector); }
    ASSERT_TRUE(client.WaitForDone(REQ_GET_ALL));
    const auto replies = client.Only<WM_SOCK_REPLY>();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_TRUE(replies[0].bytes.empty());
    // A close with no bytes at all still delivers one reply, with no bytes and nullBlock set, and
    // no error text.
    EXPECT_TRUE(replies[0].nullBlock);
    EXPECT_TRUE(client.StatusTexts().empty());
}

TEST_F(RawServerFixture, ServerClosingInsideTheReplyIsShown) {
    RecordingWindow client(ProgramKind::Client, BuildWith(request));
    CRequestConnector connector;
    {
        const Fd peer = StartAndAccept(client, connector);
        // The prefix announces 20 bytes (four little-endian bytes), but only 5 follow before the
        // close.
        SendBytes(peer.get(), {20, 0, 0, 0, 5, 0, 0, 0, 0});
    }
    ASSERT_TRUE(client.WaitForDone(REQ_GET_ALL));
    EXPECT_EQ(client.StatusTexts(), (std::vector<std::string>{"接続中断"}));
    EXPECT_TRUE(client.Only<WM_SOCK_REPLY>().empty());
    const auto progress = client.Only<WM_SOCK_PROGRESS>();
    ASSERT_FALSE(progress.empty());
    // Progress carries the announced total of 20 even though the reply stopped short.
    EXPECT_EQ(progress.back().As<WM_SOCK_PROGRESS>().total, 20u);
}

TEST_F(RawServerFixture, SilentServerTimesOutAndTheConnectorIsFreeAgain) {
    RecordingWindow client(ProgramKind::Client, BuildWith(request));
    CRequestConnector connector;
    // A 300 ms limit; the peer never answers, so the wait runs out.
    connector.SetReceiveTimeout(300);
    const Fd peer = StartAndAccept(client, connector);
    // One exchange at a time: the caller keeps its request queued.
    EXPECT_TRUE(connector.IsBusy());
    // Returns 0 while busy; the second request is not started.
    EXPECT_EQ(connector.StartExchange(client.target(), port, "127.0.0.1", REQ_VERSION), 0);

    ASSERT_TRUE(client.WaitForDone(REQ_GET_ALL));
    EXPECT_EQ(client.StatusTexts(), (std::vector<std::string>{"タイムアウト"}));
    EXPECT_TRUE(client.Only<WM_SOCK_REPLY>().empty());

    // The timeout is reported before the worker has finished, so this polls until the connector is
    // free.
    ASSERT_TRUE(Eventually([&] { return !connector.IsBusy(); }));
    const Fd second = StartAndAccept(client, connector);
    // Frame adds the length prefix to the reply block.
    SendBytes(second.get(), Frame(BuildRequest(ANS_GET_ALL, ST_OK, {""})));
    // Two done events are expected: one from the timed-out exchange and one from this one.
    ASSERT_TRUE(client.WaitFor([](const std::vector<Event>& events) {
        int done = 0;
        for (const auto& e : events) {
            done += e.Is<WM_SOCK_DONE>();
        }
        return done == 2;
    }));
    const auto replies = client.Only<WM_SOCK_REPLY>();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].bytes, BuildRequest(ANS_GET_ALL, ST_OK, {""}));
}

TEST_F(RawServerFixture, FailedBuildSendsNothing) {
    // The builder reports failure, so the connector connects but sends nothing and closes.
    // ReadToEnd then returns empty.
    RecordingWindow client(ProgramKind::Client, BuildWith(request, RB_BUILD_FAILED));
    CRequestConnector connector;
    ASSERT_EQ(connector.StartExchange(client.target(), port, "127.0.0.1", REQ_CLIP_PUT), 1);
    const Fd peer = Accept(listening.get());
    ASSERT_GE(peer.get(), 0);
    EXPECT_TRUE(ReadToEnd(peer.get()).empty());
    ASSERT_TRUE(client.WaitForDone(REQ_CLIP_PUT));
    EXPECT_TRUE(client.StatusTexts().empty());
    EXPECT_TRUE(client.Only<WM_SOCK_REPLY>().empty());
}

TEST_F(RawServerFixture, DestroyingWakesTheWorkerWithoutReporting) {
    RecordingWindow client(ProgramKind::Client, BuildWith(request));
    Fd peer;
    {
        CRequestConnector connector;
        // Ten minutes: the test ends long before this, so only the destructor stops the wait.
        connector.SetReceiveTimeout(10 * 60 * 1000);  // only the destructor can end this wait
        peer = StartAndAccept(client, connector);
    }
    EXPECT_TRUE(client.StatusTexts().empty());
    // The connection is closed once the connector is destroyed, and no status was reported.
    EXPECT_TRUE(ReadToEnd(peer.get()).empty());
}

TEST_F(RawServerFixture, ClearedWindowHearsNothingMore) {
    RecordingWindow client(ProgramKind::Client, BuildWith(request));
    CRequestConnector connector;
    const Fd peer = StartAndAccept(client, connector);
    // After ClearWindow nothing reaches the window, even when the exchange completes.
    connector.ClearWindow();
    const std::size_t before = client.Events().size();
    SendBytes(peer.get(), Frame(BuildRequest(ANS_GET_ALL, ST_OK, {""})));
    ASSERT_TRUE(Eventually([&] { return !connector.IsBusy(); }));
    EXPECT_EQ(client.Events().size(), before);
}

}  // namespace

// The server's listener against raw peers that misbehave.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "socket_test_support.h"

namespace {

using namespace sockettest;

// Returns true at the first Ready that comes after any Receiving. The Ready shown when listening
// starts comes before every Receiving, so Ready, Receiving, Ready gives true while Ready alone
// gives false.
bool ServedOnce(const std::vector<Event>& events) {
    // Ready follows Receiving once a connection has been served without error.
    bool serving = false;
    for (const auto& e : events) {
        if (e.IsStatus(ServerStatus::Receiving)) {
            serving = true;
        } else if (e.IsStatus(ServerStatus::Ready) && serving) {
            return true;
        }
    }
    return false;
}

// Exact match against the copied text of any server status. A fixed status whose text pointer was
// null has an empty copy, so it never matches a non-empty text.
bool ShowedText(const std::vector<Event>& events, const std::string& text) {
    for (const auto& e : events) {
        if (e.Is<WM_SERVER_STATUS>() && e.text == text) {
            return true;
        }
    }
    return false;
}

// Error texts: status texts that are not progress reports.
std::vector<std::string> ErrorTexts(RecordingWindow& window) {
    std::vector<std::string> errors;
    for (const auto& text : window.StatusTexts()) {
        // rfind from position 0 can only find the prefix at the very start, so a text is dropped
        // only when it begins with "Socket:"; a text holding it elsewhere still counts as an
        // error.
        if (text.rfind("Socket:", 0) != 0) {
            errors.push_back(text);
        }
    }
    return errors;
}

TEST(Listener, PortHeldByAnotherProgramIsRefused) {
    std::uint16_t port = 0;
    // holder stays open and listening for the whole test, so the listener's bind on that port
    // fails; the one expected text is the one the error table gives for EADDRINUSE.
    const Fd holder = BoundSocket(true, &port);
    RecordingWindow server(ProgramKind::Server, EchoRequest);
    CRequestListener listener;
    listener.StartListening(server.target(), port);
    ASSERT_TRUE(server.WaitForStarted(false));
    EXPECT_EQ(ErrorTexts(server), (std::vector<std::string>{"アドレスは使用中"}));
    // Idle again, and startable once the port is free.
    EXPECT_TRUE(Eventually([&] { return !listener.IsStarted(); }));
}

TEST(Listener, StopWhileListeningIsQuietAndRestartsOnTheSamePort) {
    RecordingWindow server(ProgramKind::Server, EchoRequest);
    CRequestListener listener;
    // StartOnAnyPort asks for port 0 and returns the kernel's choice, or 0 if Ready never came
    // within kPatience.
    const std::uint16_t port = StartOnAnyPort(listener, server);
    ASSERT_NE(port, 0);

    // Serve one connection so the port has a connection in TIME_WAIT.
    {
        const Fd peer = Connect(port);
        ASSERT_GE(peer.get(), 0);
        SendBytes(peer.get(), Frame(BuildRequest(REQ_VERSION, 0, {"me"})));
        // ReadMessage drops the 4-byte prefix, so 11 is the size of the echoed block alone.
        EXPECT_EQ(ReadMessage(peer.get()).size(), 11u);
    }
    // peer was closed when its scope ended, which lets that connection finish so that Ready can
    // follow Receiving.
    ASSERT_TRUE(server.WaitFor(ServedOnce));

    // The window's thread stops it, without the listener's lock.
    EXPECT_TRUE(listener.CloseListenSocket(false));
    EXPECT_FALSE(listener.CloseListenSocket(false));  // a second closer finds nothing to close
    ASSERT_TRUE(server.WaitForStarted(false));
    EXPECT_TRUE(ErrorTexts(server).empty());

    // Restarting on the same port is not refused.
    ASSERT_TRUE(Eventually([&] { return !listener.IsStarted(); }));
    // A fresh window, so its statuses and texts hold only the second run; the first window already
    // has a Ready that would satisfy the wait at once.
    RecordingWindow again(ProgramKind::Server, EchoRequest);
    listener.StartListening(again.target(), port);
    ASSERT_TRUE(again.WaitForStatus(ServerStatus::Ready));
    EXPECT_TRUE(ErrorTexts(again).empty());
    // The same port is bound again even though a served connection on it was closed just before.
    EXPECT_EQ(listener.BoundPort(), port);
    listener.CloseListenSocket(false);
    ASSERT_TRUE(again.WaitForStarted(false));
}

TEST(Listener, LengthPrefixesItRefuses) {
    // In these cases, lengths of 0 or with the top bit set give the bad-length text, while
    // kMaxBlockSize + 1 up to 0x7FFFFFFF give the no-memory text; so 0x7FFFFFFF counts as too
    // large, but 0x80000000 counts as malformed.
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
    // One listener serves every case in turn, each on a new connection, so a refusal must not stop
    // it from accepting the next.
    for (const auto& c : cases) {
        const Fd peer = Connect(port);
        ASSERT_GE(peer.get(), 0);
        // Only the 4-byte prefix is sent, with no block after it, so the refusal can rest on the
        // length alone.
        SendBytes(peer.get(), Prefix(c.length));
        EXPECT_TRUE(ReadToEnd(peer.get()).empty()) << c.length;  // closed without a reply
        ASSERT_TRUE(server.WaitFor([&](const auto& events) { return ShowedText(events, c.text); }))
            << c.length;
    }
    // No refused block may ever reach the window as a request.
    EXPECT_TRUE(server.Only<WM_SERVER_REQUEST>().empty());
}

TEST(Listener, PeerEndingEarly) {
    // Ending before a whole prefix counts as a peer that left, and passes quietly. Ending inside a
    // block whose length was read shows an error; the last case announces 20 bytes and sends only
    // 5.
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
        // A new window and listener for each case, so ServedOnce and ErrorTexts see only that
        // case's one connection.
        RecordingWindow server(ProgramKind::Server, EchoRequest);
        CRequestListener listener;
        const std::uint16_t port = StartOnAnyPort(listener, server);
        ASSERT_NE(port, 0);
        {
            const Fd peer = Connect(port);
            ASSERT_GE(peer.get(), 0);
            SendBytes(peer.get(), c.sent);
            ::shutdown(peer.get(), SHUT_WR);
            // The write side is shut, so the peer reads until the server closes, and it must get
            // nothing back.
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
        EXPECT_TRUE(server.Only<WM_SERVER_REQUEST>().empty()) << c.what;
    }
}

TEST(Listener, SilentPeerTimesOut) {
    const struct {
        const char* what;
        // Unlike PeerEndingEarly, the peer never shuts its write side, so only the receive timeout
        // can end these connections, even the two that end quietly there.
        std::vector<std::uint8_t> sent;
    } cases[] = {
        {"sends nothing", {}},
        {"stops inside the length", {12, 0}},
        {"stops inside the block", {12, 0, 0, 0, 6, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        RecordingWindow server(ProgramKind::Server, EchoRequest);
        CRequestListener listener;
        // 300 is short next to the 10 * 60 * 1000 used where a timeout must never fire.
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
        EXPECT_TRUE(server.Only<WM_SERVER_REQUEST>().empty()) << c.what;
    }
}

TEST(Listener, DestroyingWakesBlockedWorkersWithoutReporting) {
    RecordingWindow server(ProgramKind::Server, EchoRequest);
    // Declared outside the listener's scope so the connection outlives the listener and can see
    // what its destructor does.
    Fd peer;
    {
        CRequestListener listener;
        listener.SetReceiveTimeout(10 * 60 * 1000);  // only the destructor can end this wait
        const std::uint16_t port = StartOnAnyPort(listener, server);
        ASSERT_NE(port, 0);
        peer = Connect(port);
        ASSERT_GE(peer.get(), 0);
        // Waiting for Receiving ensures a worker is blocked in its receive before the listener is
        // destroyed.
        ASSERT_TRUE(server.WaitForStatus(ServerStatus::Receiving));
    }
    EXPECT_TRUE(ReadToEnd(peer.get()).empty());
    EXPECT_TRUE(ErrorTexts(server).empty());
    for (const auto& info : server.Only<WM_SERVER_INFO>()) {
        // Destruction is not announced.
        const auto& told = info.As<WM_SERVER_INFO>();
        // A Started info with false is what a stop announces; destruction may send other infos,
        // but none of this kind.
        EXPECT_FALSE(told.kind == ServerInfoKind::Started && !told.started);
    }
}

// A peer that sends one byte of a long block every little while, so that
// its receive never times out: only a stop can end its connection.
class Trickler {
public:
    // The prefix announces 1024 * 1024 bytes and 1,048,580 bytes go out in all, one every 20
    // sleeps of 10 ms. That is about 209,716 seconds, near 58 hours, so the block never completes
    // within a test.
    explicit Trickler(std::uint16_t port) : fd_(Connect(port)) {
        thread_ = std::thread([this] {
            std::vector<std::uint8_t> bytes = Prefix(1024 * 1024);
            bytes.resize(1024 * 1024 + 4, 'x');
            for (std::size_t i = 0; i < bytes.size() && !stop_.load(); ++i) {
                if (::send(fd_.get(), &bytes[i], 1, MSG_NOSIGNAL) != 1) {
                    return;  // the server has shut the connection
                }
                // The pause is cut into 10 ms sleeps so that a stop is seen within about 10 ms
                // instead of 200.
                for (int wait = 0; wait < 20 && !stop_.load(); ++wait) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            }
        });
    }
    // fd_ is declared before thread_, so the socket is closed only after the thread has been
    // joined here.
    ~Trickler() {
        stop_ = true;
        thread_.join();
    }
    int get() const { return fd_.get(); }

private:
    Fd fd_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(Listener, StopShutsEveryConnectionAndListensAgainWhateverTheyDo) {
    const struct {
        const char* what;
        int servedBefore;  // whole exchanges before the tricklers come
        int tricklers;
    } cases[] = {
        {"a trickling first connection", 0, 1},
        {"a trickling later connection", 2, 1},
        {"several trickling connections", 1, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingWindow server(ProgramKind::Server, EchoRequest);
        CRequestListener listener;
        listener.SetReceiveTimeout(10 * 60 * 1000);  // only the stop can end their receives
        const std::uint16_t port = StartOnAnyPort(listener, server);
        ASSERT_NE(port, 0);
        for (int i = 0; i < c.servedBefore; ++i) {
            const Fd peer = Connect(port);
            SendBytes(peer.get(), Frame(BuildRequest(REQ_VERSION, 0, {"me"})));
            EXPECT_EQ(ReadMessage(peer.get()).size(), 11u);
        }
        std::vector<std::unique_ptr<Trickler>> tricklers;
        for (int i = 0; i < c.tricklers; ++i) {
            tricklers.push_back(std::make_unique<Trickler>(port));
        }
        // Each whole exchange and each trickler shows one Receiving; with 1 served and 3 tricklers
        // the wait is for 4.
        const int serving = c.servedBefore + c.tricklers;
        ASSERT_TRUE(server.WaitFor(
            [&](const auto& e) { return CountStatus(e, ServerStatus::Receiving) >= serving; }));

        EXPECT_TRUE(listener.CloseListenSocket(false));
        ASSERT_TRUE(server.WaitForStarted(false));
        for (const auto& t : tricklers) {
            // Each trickler's connection must be closed by the server with no reply, even though
            // its block is unfinished.
            EXPECT_TRUE(ClosedWithoutAByte(t->get()));
        }
        ASSERT_TRUE(Eventually([&] { return !listener.IsStarted(); }));
        // A stop asked through CloseListenSocket is remembered as asked, unlike the failed start
        // below.
        EXPECT_TRUE(listener.StopWasAsked());

        RecordingWindow again(ProgramKind::Server, EchoRequest);
        listener.StartListening(again.target(), port);
        ASSERT_TRUE(again.WaitForStatus(ServerStatus::Ready));
        EXPECT_EQ(listener.BoundPort(), port);
        listener.CloseListenSocket(false);
        ASSERT_TRUE(again.WaitForStarted(false));
    }
}

TEST(Listener, AFailureToListenIsNotAStopThatWasAsked) {
    std::uint16_t port = 0;
    const Fd holder = BoundSocket(true, &port);
    RecordingWindow server(ProgramKind::Server, EchoRequest);
    CRequestListener listener;
    listener.StartListening(server.target(), port);
    ASSERT_TRUE(server.WaitForStarted(false));
    // The listener ended because binding failed, not because a close was called, so StopWasAsked
    // stays false.
    EXPECT_FALSE(listener.StopWasAsked());
}

TEST(Listener, ConnectionsBeyondTheLimitsAreClosedAtOnceAndCounted) {
    RecordingWindow server(ProgramKind::Server, EchoRequest);
    CRequestListener listener;
    // As this test uses them, 3 is the total of connections and 2 the share of one source address:
    // two from .2 are held, two more from .2 are refused, one from .3 is admitted as the third,
    // and .4 is refused by the total alone.
    listener.SetLimits({3, 2, kDefaultConnectionMemory});
    listener.SetReceiveTimeout(10 * 60 * 1000);
    const std::uint16_t port = StartOnAnyPort(listener, server);
    ASSERT_NE(port, 0);

    // Idle connections, each admitted before the next comes.
    std::vector<Fd> idle;
    // Waits until the Receiving count reaches the number held, so each connection is admitted
    // before the next one comes.
    const auto hold = [&](const char* source) {
        idle.push_back(ConnectFrom(source, port));
        const int admitted = static_cast<int>(idle.size());
        return server.WaitFor(
            [&](const auto& e) { return CountStatus(e, ServerStatus::Receiving) >= admitted; });
    };
    ASSERT_TRUE(hold("127.0.0.2"));
    ASSERT_TRUE(hold("127.0.0.2"));
    const struct {
        const char* what;
        const char* source;
    } beyond[] = {
        {"beyond the share of one address", "127.0.0.2"},
        {"still beyond it", "127.0.0.2"},
    };
    for (const auto& c : beyond) {
        const Fd refused = ConnectFrom(c.source, port);
        ASSERT_GE(refused.get(), 0);
        // TCP accepts the refused connections, then the server closes them without sending a byte.
        EXPECT_TRUE(ClosedWithoutAByte(refused.get())) << c.what;
    }
    ASSERT_TRUE(hold("127.0.0.3"));
    const Fd overTotal = ConnectFrom("127.0.0.4", port);
    EXPECT_TRUE(ClosedWithoutAByte(overTotal.get())) << "beyond the total";

    // Reported once, not once a connection.
    const auto refusals = [&] {
        int count = 0;
        for (const auto& text : server.StatusTexts()) {
            count += text.find("接続数の上限") != std::string::npos ? 1 : 0;
        }
        return count;
    };
    // Three connections were refused, yet the limit text appears once.
    EXPECT_EQ(refusals(), 1);
    EXPECT_EQ(CountStatus(server.Events(), ServerStatus::Receiving),
              3);  // nothing served the refused ones

    idle.clear();
    // Clearing idle closes the three held connections; the new one is retried because the server
    // may not yet have counted them as gone.
    ASSERT_TRUE(Eventually([&] {
        const Fd peer = ConnectFrom("127.0.0.2", port);
        SendBytes(peer.get(), Frame(BuildRequest(REQ_VERSION, 0, {"me"})));
        return ReadMessage(peer.get()).size() == 11u;
    }));
    listener.CloseListenSocket(false);
    ASSERT_TRUE(server.WaitForStarted(false));
}

TEST(Listener, MemoryBudgetRefusesAClaimWholeAndCountsALentReplyOnce) {
    constexpr std::size_t kBudget = 32u * 1024u * 1024u;
    constexpr std::size_t kReply = 20u * 1024u * 1024u;
    // Every request gets the same reply block, lent as the everyone list is.
    const auto shared = std::make_shared<const Block>([] {
        // The framed reply is grown to kReply bytes, and its prefix is rewritten to kReply - 4, so
        // the prefix covers all the rest.
        Block b = Frame(BuildRequest(REQ_GET_ALL + 1, ST_OK, {}));
        b.resize(kReply, 'r');
        PutU32(b.data(), static_cast<std::uint32_t>(kReply - 4));
        return b;
    }());
    RecordingWindow server(ProgramKind::Server, [&](const WindowMessage& message) -> MessageResult {
        if (const auto* request = std::get_if<WM_SERVER_REQUEST>(&message)) {
            REQUEST_EXCHANGE* exchange = request->exchange;
            exchange->hReply = shared;
            exchange->cbReply = static_cast<std::uint32_t>(kReply);
        }
        return 0;
    });
    CRequestListener listener;
    // Limits of 16 leave only the memory budget of 32 MiB to refuse anything here.
    listener.SetLimits({16, 16, kBudget});
    const std::uint16_t port = StartOnAnyPort(listener, server);
    ASSERT_NE(port, 0);

    // A block beyond the budget: refused, never handed to the window.
    {
        const Fd peer = Connect(port);
        Block big = BuildRequest(REQ_CLIP_PUT, 0, {"me"});
        // The block is one byte over kBudget, so taking it whole would exceed the budget by
        // itself.
        big.resize(kBudget + 1, 'c');
        SendBytes(peer.get(), Frame(big));
        EXPECT_TRUE(ReadToEnd(peer.get()).empty());
        ASSERT_TRUE(server.WaitFor(
            [](const auto& e) { return ShowedText(e, "メモリーの取得に失敗しました"); }));
        EXPECT_TRUE(server.Only<WM_SERVER_REQUEST>().empty());
    }

    // Three readers that read nothing until all three are being sent the
    // reply: one copy, held once, fits where three would not.
    std::vector<Fd> readers;
    // Three replies of 20 MiB would take 60 MiB against a budget of 32; they fit only if the one
    // shared block is counted once.
    for (int i = 0; i < 3; ++i) {
        readers.push_back(Connect(port));
        SendBytes(readers.back().get(), Frame(BuildRequest(REQ_GET_ALL, 0, {"me"})));
    }
    // Counts any copied event text containing " sending"; the readers read nothing yet, so all
    // three replies are in flight together.
    ASSERT_TRUE(server.WaitFor([](const auto& events) {
        int sending = 0;
        for (const auto& e : events) {
            sending += e.text.find(" sending") != std::string::npos ? 1 : 0;
        }
        return sending >= 3;
    }));
    for (const Fd& reader : readers) {
        // ReadExactly reads raw bytes, so kReply includes the 4-byte prefix.
        EXPECT_EQ(ReadExactly(reader.get(), kReply).size(), kReply);
    }
}

}  // namespace

// Clients that break off, lie about their length, send nothing or leave
// before the reply: the server must go on serving everyone else, at once and
// afterwards, and what it holds must follow the bytes that actually arrived.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <thread>

#include "board_wire.h"

namespace {

constexpr std::uint32_t kMaxBlock = 64u * 1024u * 1024u;

class HostileClients : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(StartBoard(server_, dir_, SanitizerEnv()));
        const auto port = server_.WaitForPort(std::chrono::seconds(30));
        ASSERT_TRUE(port) << server_.Output();
        port_ = *port;
    }
    void TearDown() override {
        if (port_ != 0) {
            EXPECT_EQ(server_.Stop(SIGTERM, std::chrono::seconds(60)), 0) << server_.Output();
        }
    }
    // A small quarantine, so that the resident size of a sanitizer build
    // follows what the server holds rather than what it has freed.
    static std::vector<std::string> SanitizerEnv() {
        const char* inherited = std::getenv("ASAN_OPTIONS");
        std::string options = inherited != nullptr ? std::string(inherited) + ":" : "";
        return {"ASAN_OPTIONS=" + options +
                "quarantine_size_mb=4:thread_local_quarantine_size_kb=64"};
    }

    TempDir dir_;
    ServerProcess server_;
    int port_ = 0;
};

struct Hostile {
    const char* what;
    std::string bytes;   // sent after connecting
    bool closeAtOnce;    // else held open while others are served
    bool expectNoReply;  // the server closes without a byte
};

std::string Prefix(std::int32_t length) { return Word(static_cast<std::uint32_t>(length)); }

TEST_F(HostileClients, ServerKeepsServingDuringAndAfterEach) {
    const std::string rootName = RequestBlock(14, 0, {"x"});
    const std::vector<Hostile> cases = {
        {"sends nothing", "", false, false},
        {"half a length prefix", std::string("\x10\x00", 2), false, false},
        {"half of the block", Prefix(40) + std::string(20, 'a'), false, false},
        {"claims more than it sends, then closes", Prefix(40) + std::string(10, 'a'), true, false},
        {"claims less than it sends", Prefix(8) + rootName + "trailing bytes", false, false},
        {"closes before the reply", Framed(RequestBlock(4, 0, {"x"})), true, false},
        {"length 0", Prefix(0), false, true},
        {"length -1", Prefix(-1), false, true},
        {"length INT_MIN", Prefix(INT32_MIN), false, true},
        {"length INT_MAX", Prefix(INT32_MAX), false, true},
        {"length just above the largest block", Prefix(static_cast<std::int32_t>(kMaxBlock + 1)),
         false, true},
        {"block shorter than its header", Framed("\x0e\x00\x00\x00"), false, true},
        {"undefined request code", Framed(RequestBlock(16, 0, {"x"})), false, true},
        {"odd request code", Framed(RequestBlock(1, 0, {"x"})), false, true},
    };
    for (const Hostile& c : cases) {
        SCOPED_TRACE(c.what);
        const int fd = ConnectTo(port_);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(c.bytes.empty() || SendBytes(fd, c.bytes));
        if (c.closeAtOnce) {
            // A reset rather than an orderly close: the harshest way to leave.
            linger hard{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            ::close(fd);
        } else {
            // Another client is served while this one hangs.
            EXPECT_TRUE(AnswersRootName(port_));
            if (c.expectNoReply) {
                EXPECT_EQ(ReadToEnd(fd), std::string());
            }
            ::close(fd);
        }
        EXPECT_TRUE(AnswersRootName(port_));
    }
}

TEST_F(HostileClients, ManyHangingClientsDoNotBlockOthers) {
    std::vector<int> hanging;
    for (int i = 0; i < 50; ++i) {
        const int fd = ConnectTo(port_);
        ASSERT_GE(fd, 0);
        if (i % 2 == 1) SendBytes(fd, Prefix(100) + "half");
        hanging.push_back(fd);
    }
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(AnswersRootName(port_));
    for (const int fd : hanging) ::close(fd);
    EXPECT_TRUE(AnswersRootName(port_));
}

// A mixed burst from a few threads over a fixed set of names, so that the
// table itself does not grow from one burst to the next.
void Burst(int port, int requests) {
    const std::string item = Word(1) + Word(65536) + std::string(65536, 'c');
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([=] {
            for (int i = t; i < requests; i += 8) {
                const std::string name = "burst\\" + std::to_string(i % 200);
                switch (i % 5) {
                    case 0:
                        Exchange(port, Framed(RequestBlock(0, 0, {name, "p" + std::to_string(i)})));
                        break;
                    case 1:
                        Exchange(port, Framed(RequestBlock(4, 0, {name})));
                        break;
                    case 2:
                        Exchange(port, Framed(RequestBlock(10, 0, {name}, item)));
                        break;
                    case 3:
                        Exchange(port, Framed(RequestBlock(12, 0, {name})));
                        break;
                    default:
                        Exchange(port, Framed(RequestBlock(14, 0, {name})));
                        break;
                }
            }
        });
    }
    for (auto& t : threads) t.join();
}

TEST_F(HostileClients, MemoryFollowsBytesReceivedNotLengthsClaimed) {
#if defined(__SANITIZE_THREAD__)
    // The thread sanitizer's shadow memory multiplies every byte touched.
    GTEST_SKIP() << "resident size is not the server's own under the thread sanitizer";
#endif
    Burst(port_, 500);
    const long before = server_.ResidentKiB();
    ASSERT_GT(before, 0);

    // Each claims the largest block there is and sends a sliver of it.
    std::vector<int> claimers;
    for (int i = 0; i < 16; ++i) {
        const int fd = ConnectTo(port_);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(
            SendBytes(fd, Prefix(static_cast<std::int32_t>(kMaxBlock)) + std::string(65536, 'm')));
        claimers.push_back(fd);
    }
    Burst(port_, 500);  // also lets the server take in what the claimers sent
    const long whileHeld = server_.ResidentKiB();
    for (const int fd : claimers) ::close(fd);
    Burst(port_, 500);
    const long after = server_.ResidentKiB();

    // Generous: a single claimed block is 64 MiB; sixteen of them held whole
    // would be 1 GiB.
    constexpr long kBoundKiB = 64 * 1024;
    EXPECT_LT(whileHeld - before, kBoundKiB)
        << "before " << before << " KiB, held " << whileHeld << " KiB";
    EXPECT_LT(after - before, kBoundKiB)
        << "before " << before << " KiB, after " << after << " KiB";
    EXPECT_TRUE(AnswersRootName(port_));
}

}  // namespace

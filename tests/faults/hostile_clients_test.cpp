// Clients that break off, lie about their length, send nothing or leave
// before the reply: the server must go on serving everyone else, at once and
// afterwards, and what it holds must follow the bytes that actually arrived.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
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

// ---- a server with small limits, under floods of hostile connections ----

// A connection from another loopback address (all of 127.0.0.0/8 is
// loopback), as an attacker on another machine makes it; -1 on failure.
int ConnectFrom(const std::string& source, int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void SendQuietly(int fd, const std::string& bytes) {
    ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

// Both soft and hard open-file limits of a running process.
std::pair<long, long> OpenFileLimits(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/limits");
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with("Max open files")) {
            std::istringstream fields(line.substr(std::string("Max open files").size()));
            long soft = 0;
            long hard = 0;
            fields >> soft >> hard;
            return {soft, hard};
        }
    }
    return {0, 0};
}

constexpr rlim_t kHardOpenFiles = 4096;

// A server whose limits are small enough for a test to reach, started with
// its settings in its own per-user store.
class LimitedServer : public ::testing::Test {
protected:
    void Start(int connections, int perAddress, int memoryMiB, rlim_t openFiles,
               const std::vector<std::string>& env = {}) {
        std::filesystem::create_directories(dir_.File("config/KAVREN Soft"));
        ASSERT_TRUE(WriteWholeFile(dir_.File("config/KAVREN Soft/DODarova.conf"),
                                   "[Limits]\nMaxConnections=" + std::to_string(connections) +
                                       "\nMaxConnectionsPerAddress=" + std::to_string(perAddress) +
                                       "\nConnectionMemoryMB=" + std::to_string(memoryMiB) + "\n"));
        ASSERT_TRUE(StartBoard(server_, dir_, env));
        const auto port = server_.WaitForPort(std::chrono::seconds(30));
        ASSERT_TRUE(port) << server_.Output();
        port_ = *port;
        // It listens with as many descriptors as the system lets it have.
        const auto [soft, hard] = OpenFileLimits(server_.Pid());
        EXPECT_EQ(soft, hard);
        // Then fewer: the limits, not the descriptors, must be what bites.
        const rlimit lowered{openFiles, kHardOpenFiles};
        ASSERT_EQ(::prlimit(server_.Pid(), RLIMIT_NOFILE, &lowered, nullptr), 0);
    }
    void TearDown() override {
        if (port_ != 0) {
            EXPECT_EQ(server_.Stop(SIGTERM, std::chrono::seconds(60)), 0) << server_.Output();
        }
    }

    TempDir dir_;
    ServerProcess server_;
    int port_ = 0;
};

struct Flood {
    const char* what;
    std::string opening;  // sent once connected
    std::string trickle;  // sent again and again while the flood lasts
    bool reset;           // left at once with a reset
};

TEST_F(LimitedServer, LegitimateClientIsServedDuringAndAfterEachFlood) {
    Start(32, 8, 16, 128);
    const std::vector<Flood> floods = {
        {"idle connections", "", "", false},
        {"trickling a length", std::string(1, '\x10'), std::string(1, '\0'), false},
        {"claiming 64 MiB and trickling", Prefix(static_cast<std::int32_t>(kMaxBlock)) + "x", "x",
         false},
        {"connecting and resetting", "", "", true},
    };
    constexpr int kHostile = 1500;
    const std::vector<std::string> sources = {"127.0.0.2", "127.0.0.3", "127.0.0.4"};
    for (const Flood& f : floods) {
        SCOPED_TRACE(f.what);
        std::vector<int> hostile;
        for (int i = 0; i < kHostile; ++i) {
            const int fd =
                ConnectFrom(sources[static_cast<std::size_t>(i) % sources.size()], port_);
            if (fd < 0) continue;
            if (!f.opening.empty()) SendQuietly(fd, f.opening);
            if (f.reset) {
                linger hard{1, 0};
                ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
                ::close(fd);
                continue;
            }
            hostile.push_back(fd);
        }
        for (int round = 0; round < 3; ++round) {
            for (const int fd : hostile) {
                if (!f.trickle.empty()) SendQuietly(fd, f.trickle);
            }
            EXPECT_TRUE(AnswersRootName(port_));
        }
        for (const int fd : hostile) ::close(fd);
        EXPECT_TRUE(AnswersRootName(port_));
        EXPECT_TRUE(server_.Running());
    }
    // Refusals are counted and logged, not once a connection.
    const std::string log = server_.Output();
    const auto first = log.find("接続数の上限");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("接続数の上限", first + 1), std::string::npos);
}

TEST_F(LimitedServer, RunningOutOfDescriptorsDoesNotEndListening) {
    Start(400, 400, 16, 48);
    // Served once before: with no descriptor left, the undefined-behaviour
    // checker cannot read memory through its pipe, and a type it has not
    // met yet would look bad to it; that would say nothing about the server.
    ASSERT_TRUE(AnswersRootName(port_));
    std::vector<int> hostile;
    for (int i = 0; i < 120; ++i) {
        const int fd = ConnectFrom("127.0.0.2", port_);
        if (fd >= 0) hostile.push_back(fd);
    }
    // Bounded: the log says so once the server has met the shortage.
    for (int wait = 0;
         wait < 200 && server_.Output().find("ファイルの開きすぎ") == std::string::npos; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_NE(server_.Output().find("ファイルの開きすぎ"), std::string::npos);
    for (const int fd : hostile) ::close(fd);
    bool served = false;
    for (int attempt = 0; attempt < 50 && !served; ++attempt) {
        served = AnswersRootName(port_);
        if (!served) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(served);
    EXPECT_TRUE(server_.Running());
    // Room again before it is stopped: the checker of a sanitizer build
    // needs descriptors of its own when the server ends.
    const rlimit room{kHardOpenFiles, kHardOpenFiles};
    EXPECT_EQ(::prlimit(server_.Pid(), RLIMIT_NOFILE, &room, nullptr), 0);
}

TEST_F(LimitedServer, MemoryBudgetRefusesAClaimWholeAndLendsOneCopyToEveryReader) {
    Start(32, 8, 16, 128);
    // A put beyond the whole budget: closed without a reply, nothing stored.
    {
        const int fd = ConnectTo(port_);
        ASSERT_GE(fd, 0);
        const std::string item = Word(1) + Word(17u << 20) + std::string(17u << 20, 'b');
        SendBytes(fd, Framed(RequestBlock(10, 0, {"big"}, item)));
        // Closed, or reset when the close finds bytes still unread.
        const auto rest = ReadToEnd(fd);
        EXPECT_TRUE(!rest || rest->empty());
        ::close(fd);
    }
    EXPECT_TRUE(AnswersRootName(port_));
    const auto none = Exchange(port_, Framed(RequestBlock(12, 0, {"x"})));
    ASSERT_TRUE(none);
    EXPECT_EQ(WordAt(*none, 8), 4u) << "no item stored";

    // An item of 6 MiB, then readers at once that read slowly: each gets it
    // whole, though three copies would not fit in the budget.
    const std::string item = Word(1) + Word(6u << 20) + std::string(6u << 20, 'i');
    const auto put = Exchange(port_, Framed(RequestBlock(10, 0, {"me"}, item)));
    ASSERT_TRUE(put);
    ASSERT_EQ(WordAt(*put, 8), 0u);
    std::vector<int> readers;
    for (int i = 0; i < 4; ++i) {
        const int fd = ConnectTo(port_);
        ASSERT_GE(fd, 0);
        SendBytes(fd, Framed(RequestBlock(12, 0, {"r"})));
        readers.push_back(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (const int fd : readers) {
        const auto reply = ReadToEnd(fd);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->size(), 12 + item.size());
        ::close(fd);
    }
    EXPECT_TRUE(AnswersRootName(port_));
}

}  // namespace

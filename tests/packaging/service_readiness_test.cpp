// The server as its service unit runs it: it tells the service manager when
// it listens and when it stops (Type=notify), and writes lines fit for the
// journal when its standard error is the journal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <regex>

#include "server_process.h"
#include "temp_dir.h"

using namespace std::chrono_literals;

namespace {

constexpr auto kTimeout = 30s;

// The service manager's end of NOTIFY_SOCKET.
class NotifySocket {
public:
    explicit NotifySocket(const std::string& path) {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.data(), path.size());
        bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address),
                        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size())) == 0;
        timeval limit{30, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    ~NotifySocket() { ::close(fd_); }
    bool Bound() const { return bound_; }
    std::string Receive() {
        char buffer[256];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
    }

private:
    int fd_ = -1;
    bool bound_ = false;
};

TEST(ServiceCommand, TellsTheServiceManagerAndWritesForTheJournal) {
    TempDir dir;
    const std::string state = dir.File("state");
    NotifySocket manager(dir.File("notify"));
    ASSERT_TRUE(manager.Bound());
    // The log file stands in for the journal: JOURNAL_STREAM names it.
    const std::string log = dir.File("journal");
    ASSERT_TRUE(WriteWholeFile(log, ""));
    struct stat info {};
    ASSERT_EQ(::stat(log.c_str(), &info), 0);
    const std::string journal = std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);

    ServerProcess server;
    ASSERT_TRUE(server.Spawn(DODAROVA_PATH, {"--headless", "--port", "0", "--data-dir", state}, log,
                             state,
                             {"NOTIFY_SOCKET=" + dir.File("notify"), "JOURNAL_STREAM=" + journal}));
    const auto port = server.WaitForPort(kTimeout);
    ASSERT_TRUE(port) << server.Output();
    EXPECT_EQ(manager.Receive(), "READY=1\nSTATUS=listening on port " + std::to_string(*port));
    ASSERT_EQ(server.Stop(SIGTERM, kTimeout), 0) << server.Output();
    EXPECT_EQ(manager.Receive(), "STOPPING=1");

    // Every line has a journal level and no time stamp of its own.
    const std::string output = server.Output();
    EXPECT_NE(output.find("<6>listening on port " + std::to_string(*port) + "\n"),
              std::string::npos)
        << output;
    EXPECT_FALSE(std::regex_search(output, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d)"))) << output;
    EXPECT_TRUE(std::regex_match(output, std::regex(R"((<[0-7]>[^\n]*\n)+)"))) << output;
}

}  // namespace

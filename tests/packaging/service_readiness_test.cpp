// The server as its service unit runs it: it tells the service manager when
// it listens and when it stops (Type=notify), and writes lines fit for the
// journal when its standard error is the journal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <regex>

#include "notify_socket.h"
#include "server_process.h"
#include "temp_dir.h"

using namespace std::chrono_literals;

namespace {

constexpr auto kTimeout = 30s;

TEST(ServiceCommand, TellsTheServiceManagerAndWritesForTheJournal) {
    TempDir dir;
    const std::string state = dir.File("state");
    NotifySocket manager(dir.File("notify"), 30);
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

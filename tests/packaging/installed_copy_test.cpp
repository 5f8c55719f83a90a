// Both programs, copied into a prefix of their own: with the installed
// marker beside bin they keep their files in the user's data folder and
// write nothing beside themselves; without it (portable) they keep them
// beside the program file.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "loopback_client.h"
#include "protocol.h"
#include "request_bytes.h"
#include "server_process.h"
#include "temp_dir.h"

using namespace std::string_literals;
using namespace std::chrono_literals;

namespace {

constexpr auto kTimeout = 30s;

// A prefix with bin/<program> and, for an installed copy, the marker.
struct Prefix {
    TempDir root;
    std::string bin = root.File("bin");
    std::string data = root.File("data");      // XDG_DATA_HOME
    std::string config = root.File("config");  // XDG_CONFIG_HOME

    Prefix(const std::string& source, const std::string& program, bool installed) {
        std::filesystem::create_directories(bin);
        std::filesystem::copy_file(source, bin + "/" + program);
        if (installed) {
            std::filesystem::create_directories(root.File("share/" + program));
            WriteWholeFile(root.File("share/" + program + "/installed"), "");
        }
    }
    std::vector<std::string> Env() const { return {"XDG_DATA_HOME=" + data}; }
    // Files in bin beside the program (and its log).
    std::vector<std::string> ExtraFilesInBin(const std::string& program) const {
        std::vector<std::string> extra;
        for (const auto& entry : std::filesystem::directory_iterator(bin)) {
            const std::string name = entry.path().filename().string();
            if (name != program && name != "out.log") extra.push_back(name);
        }
        return extra;
    }
};

class InstalledCopy : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { ::unsetenv("XDG_DATA_HOME"); }
};

TEST_P(InstalledCopy, ServerKeepsItsFilesWhereTheRuleSays) {
    const bool installed = GetParam();
    Prefix prefix(DODAROVA_PATH, "DODarova", installed);
    ServerProcess server;
    ASSERT_TRUE(server.Spawn(prefix.bin + "/DODarova", {"--headless", "--port", "0"},
                             prefix.bin + "/out.log", prefix.config, prefix.Env()));
    const auto port = server.WaitForPort(kTimeout);
    ASSERT_TRUE(port) << server.Output();
    const std::string set = Framed(RequestBlock(REQ_SET_PLACE, 0, "Tanaka\0home\0"s));
    EXPECT_EQ(Exchange(*port, set), ReplyBytes(ANS_SET_PLACE, ST_OK));
    ASSERT_EQ(server.Stop(SIGTERM, kTimeout), 0) << server.Output();

    const std::string dataFolder = installed ? prefix.data + "/DODarova" : prefix.bin;
    const auto persons = ReadWholeFile(dataFolder + "/PERSONS.INI");
    ASSERT_TRUE(persons) << server.Output();
    EXPECT_NE(persons->find("Tanaka"), std::string::npos);
    if (installed) {
        EXPECT_TRUE(prefix.ExtraFilesInBin("DODarova").empty());
    } else {
        EXPECT_FALSE(std::filesystem::exists(prefix.data));
    }
}

// The client joins a server (--join, with the address and name of its
// per-user settings), then ends on SIGTERM and writes its ini file.
TEST_P(InstalledCopy, ClientKeepsItsFilesWhereTheRuleSays) {
    const bool installed = GetParam();
    TempDir serverData;
    ServerProcess server;
    ASSERT_TRUE(server.Spawn(DODAROVA_PATH,
                             {"--headless", "--port", "0", "--data-dir", serverData.Path()},
                             serverData.File("out.log"), serverData.Path()));
    const auto port = server.WaitForPort(kTimeout);
    ASSERT_TRUE(port) << server.Output();

    Prefix prefix(ZUVUVIRO_PATH, "ZUVuviro", installed);
    std::filesystem::create_directories(prefix.config + "/KAVREN Soft");
    ASSERT_TRUE(
        WriteWholeFile(prefix.config + "/KAVREN Soft/ZUVuviro.conf", "[Connect]\nOptionBit1=1\n"));
    // In ini mode the rest comes from the ini file, in the data folder.
    const std::string dataFolder = installed ? prefix.data + "/ZUVuviro" : prefix.bin;
    std::filesystem::create_directories(dataFolder);
    ASSERT_TRUE(
        WriteWholeFile(dataFolder + "/ZUVuviro.ini",
                       "[Connect]\nOptionBit1=1\nMyName=Suzuki\nIPAddress=127.0.0.1\nPort=" +
                           std::to_string(*port) + "\n"));
    std::vector<std::string> env = prefix.Env();
    env.push_back("QT_QPA_PLATFORM=offscreen");
    ServerProcess client;
    ASSERT_TRUE(client.Spawn(prefix.bin + "/ZUVuviro", {"--join"}, prefix.bin + "/out.log",
                             prefix.config, env));

    const std::string getAll = Framed(RequestBlock(REQ_GET_ALL, 0, "probe\0"s));
    bool joined = false;
    for (int i = 0; i < 300 && !joined && client.Running(); ++i) {
        const auto reply = Exchange(*port, getAll);
        joined = reply && reply->find("Suzuki") != std::string::npos;
        if (!joined) std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(joined) << client.Output();
    ASSERT_EQ(client.Stop(SIGTERM, kTimeout), 0) << client.Output();
    EXPECT_EQ(server.Stop(SIGTERM, kTimeout), 0) << server.Output();

    const auto ini = ReadWholeFile(dataFolder + "/ZUVuviro.ini");
    ASSERT_TRUE(ini);
    EXPECT_NE(ini->find("ExitPlace="), std::string::npos) << "written at the end: " << *ini;
    if (installed) {
        EXPECT_TRUE(prefix.ExtraFilesInBin("ZUVuviro").empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Copies, InstalledCopy, ::testing::Values(false, true),
                         [](const auto& copy) { return copy.param ? "installed" : "portable"; });

}  // namespace

// The real server program, headless, exercised over 127.0.0.1 with the raw
// bytes a client sends.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "loopback_client.h"
#include "protocol/protocol.h"
#include "request_bytes.h"
#include "server_process.h"
#include "server_settings.h"
#include "temp_dir.h"

using namespace std::string_literals;
using namespace std::chrono_literals;

namespace {

constexpr auto kStartTimeout = 20s;
constexpr auto kStopTimeout = 20s;

class HeadlessServerTest : public ::testing::Test {
protected:
    TempDir program;  // the program directory: binary, PERSONS.INI, CLIPDATA.YKS
    TempDir config;   // the per-user store
    std::unique_ptr<ServerProcess> server;
    int port = -1;

    void StartServer() {
        server = std::make_unique<ServerProcess>();
        ASSERT_TRUE(server->StartCopy(DODAROVA_PATH, program.Path(), config.Path(),
                                      {"--headless", "--port", "0"}));
        auto found = server->WaitForPort(kStartTimeout);
        ASSERT_TRUE(found) << server->Output();
        port = *found;
    }
    void StopServer(int signal = SIGTERM) {
        EXPECT_EQ(server->Stop(signal, kStopTimeout), 0) << server->Output();
    }
    std::optional<std::string> Request(std::uint32_t code, const std::string& payload,
                                       std::uint32_t flags = 0) {
        return Exchange(port, Framed(RequestBlock(code, flags, payload)));
    }
};

TEST_F(HeadlessServerTest, EveryRequestOverTheWire) {
    ASSERT_NO_FATAL_FAILURE(StartServer());
    const std::string room = "\x89\xEF\x8B\x63\x8E\xBA";  // 会議室
    const auto ok = [](std::uint32_t code) { return ReplyBytes(code, ST_OK); };

    EXPECT_EQ(Request(REQ_GET_ALL, "me\0"s), ReplyBytes(ANS_GET_ALL, ST_OK, "\0"s));
    EXPECT_EQ(Request(REQ_SET_PLACE, "Sales\\Yamada\0"s + room + '\0'), ok(ANS_SET_PLACE));
    EXPECT_EQ(Request(REQ_SET_PLACE, "Tanaka\0home\0"s), ok(ANS_SET_PLACE));
    EXPECT_EQ(Request(REQ_SET_PLACE, "SALES\\yamada\0out\0"s),
              ok(ANS_SET_PLACE));                                          // one participant
    EXPECT_EQ(Request(REQ_SET_PLACE, "x\0\0"s), ok(ANS_SET_PLACE));        // changes nothing
    EXPECT_EQ(Request(REQ_SET_PLACE, "Ito\0desk\0"s, REQF_NO_REPLY), "");  // applied, unanswered
    EXPECT_EQ(Request(REQ_GET_ALL, "me\0"s),
              ReplyBytes(ANS_GET_ALL, ST_OK, "Sales\\Yamada\0out\0Tanaka\0home\0Ito\0desk\0\0"s));

    EXPECT_EQ(Request(REQ_RENAME, "ito\0tanaka\0"s), ok(ANS_RENAME));  // onto an existing name
    EXPECT_EQ(Request(REQ_SET_PLACE, "TANAKA\0lunch\0"s), ok(ANS_SET_PLACE));
    EXPECT_EQ(Request(REQ_LEAVE, "sales\\YAMADA\0"s, REQF_NO_REPLY), "");
    EXPECT_EQ(Request(REQ_GET_ALL, "me\0"s),
              ReplyBytes(ANS_GET_ALL, ST_OK, "Tanaka\0lunch\0tanaka\0desk\0\0"s));
    EXPECT_EQ(Request(REQ_RENAME, "garbage"s), ok(ANS_RENAME));

    EXPECT_EQ(Request(REQ_VERSION, "me\0"s),
              ReplyBytes(ANS_VERSION, ST_OK, Word(ZV_PROGRAM_VERSION)));
    EXPECT_EQ(Request(REQ_ROOT_NAME, "me\0"s),
              ReplyBytes(ANS_ROOT_NAME, ST_OK, kRootNameSjis + '\0'));

    const std::string item = "\x0d\0\0\0\x04\0\0\0a\0b\0"s;
    EXPECT_EQ(Request(REQ_CLIP_GET, "me\0"s), ReplyBytes(ANS_CLIP_GET, ST_NO_CLIPDATA));
    EXPECT_EQ(Request(REQ_CLIP_PUT, "me\0"s + item), ok(ANS_CLIP_PUT));
    EXPECT_EQ(Request(REQ_CLIP_GET, "me\0"s), ReplyBytes(ANS_CLIP_GET, ST_OK, item));

    // Malformed payloads.
    EXPECT_EQ(Request(REQ_GET_ALL, ""), ReplyBytes(ANS_GET_ALL, ST_REJECTED, "\0\0\0"s));
    EXPECT_EQ(Request(REQ_CLIP_PUT, "no terminator"), ReplyBytes(ANS_CLIP_PUT, ST_BAD_DATA));
    EXPECT_EQ(Request(REQ_CLIP_GET, "me"), ReplyBytes(ANS_CLIP_GET, ST_REJECTED));
    EXPECT_EQ(Request(REQ_CLIP_GET, "me\0"s), ReplyBytes(ANS_CLIP_GET, ST_OK, item));

    // Blocks that get no reply at all.
    EXPECT_EQ(Exchange(port, Framed("\x04\0\0\0"s)), "");  // shorter than a header
    EXPECT_EQ(Request(16, "me\0"s), "");
    EXPECT_EQ(Request(3, ""), "");

    StopServer();
    EXPECT_NE(server->Output().find("Ready"), std::string::npos);
}

TEST_F(HeadlessServerTest, TableAndClipboardItemSurviveARestart) {
    ASSERT_NO_FATAL_FAILURE(StartServer());
    std::string item = "\x08\0\0\0\0\x01\0\0"s;
    for (int b = 0; b < 256; ++b) item.push_back(static_cast<char>(b));
    ASSERT_EQ(Request(REQ_SET_PLACE, "Dev\\Soft\\\x83\x5C\x83\x74\x83\x67\0room\0"s),
              ReplyBytes(ANS_SET_PLACE, ST_OK));
    ASSERT_EQ(Request(REQ_SET_PLACE, " spaced \0\"quoted\"\0"s), ReplyBytes(ANS_SET_PLACE, ST_OK));
    ASSERT_EQ(Request(REQ_CLIP_PUT, "me\0"s + item), ReplyBytes(ANS_CLIP_PUT, ST_OK));
    const auto before = Request(REQ_GET_ALL, "me\0"s);
    StopServer(SIGTERM);

    ASSERT_NO_FATAL_FAILURE(StartServer());
    EXPECT_EQ(Request(REQ_GET_ALL, "me\0"s), before);
    EXPECT_EQ(Request(REQ_CLIP_GET, "me\0"s), ReplyBytes(ANS_CLIP_GET, ST_OK, item));
    StopServer(SIGINT);
    EXPECT_EQ(ReadWholeFile(program.File("CLIPDATA.YKS")), item);
}

// The settings decide the start: here the root name, and SavePersons 0, which
// leaves an existing persons file unread and unwritten. --port is not saved.
TEST_F(HeadlessServerTest, SettingsAreReadAndThePortOptionIsNotSaved) {
    const std::string persons = "[Persons]\nCount=1\nName[0]=old\nPlace[0]=x\n";
    ASSERT_TRUE(WriteWholeFile(program.File("PERSONS.INI"), persons));
    ServerSettings settings;
    settings.savePersons = 0;
    settings.rootName = "HQ";
    settings.title = "kept";
    const std::string oldConfig =
        std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    SaveSettings(settings, program.Path());

    ASSERT_NO_FATAL_FAILURE(StartServer());
    EXPECT_EQ(Request(REQ_ROOT_NAME, "me\0"s), ReplyBytes(ANS_ROOT_NAME, ST_OK, "HQ\0"s));
    EXPECT_EQ(Request(REQ_GET_ALL, "me\0"s), ReplyBytes(ANS_GET_ALL, ST_OK, "\0"s));
    EXPECT_EQ(Request(REQ_SET_PLACE, "new\0here\0"s), ReplyBytes(ANS_SET_PLACE, ST_OK));
    StopServer();

    EXPECT_EQ(ReadWholeFile(program.File("PERSONS.INI")), persons);
    ServerSettings saved;
    LoadSettings(saved, program.Path());
    EXPECT_EQ(saved.port, 1024);
    EXPECT_EQ(saved.title, "kept");
    EXPECT_EQ(saved.savePersons, 0);
    if (oldConfig.empty()) {
        unsetenv("XDG_CONFIG_HOME");
    } else {
        setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
    }
}

TEST_F(HeadlessServerTest, PersonsFileWithMissingKeys) {
    ASSERT_TRUE(WriteWholeFile(
        program.File("PERSONS.INI"),
        "[Persons]\nCount=4\nName[0]=A\\a\nPlace[0]=here\nName[2]=b\nPlace[3]=lost\n"));
    ASSERT_NO_FATAL_FAILURE(StartServer());
    EXPECT_EQ(Request(REQ_GET_ALL, "me\0"s),
              ReplyBytes(ANS_GET_ALL, ST_OK, "A\\a\0here\0b\0\0\0"s));
    StopServer();
    EXPECT_EQ(ReadWholeFile(program.File("PERSONS.INI")),
              "[Persons]\nCount=2\nName[0]=A\\a\nPlace[0]=here\nName[1]=b\nPlace[1]=\n");
}

// A start that cannot listen still writes back what it read, as any end of
// a run does: the persons file (rewritten, so the stray key is gone) and the
// settings.
TEST_F(HeadlessServerTest, PortInUseEndsWithAMessageAndStillSaves) {
    const int blocker = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(blocker, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(blocker, 1), 0);
    ASSERT_EQ(::getsockname(blocker, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int taken = ntohs(address.sin_port);
    ASSERT_TRUE(WriteWholeFile(program.File("PERSONS.INI"),
                               "[Persons]\nStray=1\nCount=1\nName[0]=a\nPlace[0]=b\n"));

    ServerProcess busy;
    ASSERT_TRUE(busy.StartCopy(DODAROVA_PATH, program.Path(), config.Path(),
                               {"--headless", "--port", std::to_string(taken)}));
    EXPECT_EQ(busy.WaitForExit(kStopTimeout), 1);
    ::close(blocker);
    const std::string output = busy.Output();
    EXPECT_NE(output.find("cannot listen on port " + std::to_string(taken)), std::string::npos)
        << output;
    EXPECT_NE(output.find("アドレスは使用中"), std::string::npos) << output;
    EXPECT_EQ(ReadWholeFile(program.File("PERSONS.INI")),
              "[Persons]\nCount=1\nName[0]=a\nPlace[0]=b\n");
    EXPECT_TRUE(ReadWholeFile(config.File("KAVREN Soft/DODarova.conf")));
}

TEST_F(HeadlessServerTest, HelpAndWrongOptions) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* shows;
    };
    const Case cases[] = {
        {{"--help"}, 0, "--headless"},
        {{"--headless", "--port", "65536"}, 2, "--port 65536: not a port number"},
        {{"--headless", "--bogus"}, 2, "Usage:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        ServerProcess process;
        ASSERT_TRUE(process.StartCopy(DODAROVA_PATH, program.Path(), config.Path(), c.args));
        EXPECT_EQ(process.WaitForExit(kStopTimeout), c.status);
        EXPECT_NE(process.Output().find(c.shows), std::string::npos) << process.Output();
    }
}

}  // namespace

// The real server program, headless, exercised over 127.0.0.1 with the raw
// bytes a client sends.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "loopback_client.h"
#include "protocol.h"
#include "request_bytes.h"
#include "server_core.h"
#include "server_process.h"
#include "server_settings.h"
#include "temp_dir.h"

using namespace std::string_literals;
using namespace std::chrono_literals;

namespace {

// Upper bounds on waiting for the server to report its port and for it to exit.
constexpr auto kStartTimeout = 20s;
constexpr auto kStopTimeout = 20s;

class HeadlessServerTest : public ::testing::Test {
protected:
    TempDir program;  // the program directory: binary, PERSONS.INI, CLIPDATA.YKS
    TempDir config;   // the per-user store
    // The server of the current test. StartServer replaces it, so a restart gets a new process
    // over the same program and config directories, which is how it finds what the last run saved.
    std::unique_ptr<ServerProcess> server;
    // Set from WaitForPort, and -1 until a server has reported its port.
    int port = -1;

    void StartServer(std::vector<std::string> extraArgs = {},
                     const std::vector<std::string>& extraEnv = {}) {
        server = std::make_unique<ServerProcess>();
        // Port 0 lets the server take a free port, which WaitForPort then reports, so no fixed
        // port is needed.
        std::vector<std::string> args = {"--headless", "--port", "0"};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        // An ASSERT inside a void helper only leaves the helper, which is why callers wrap
        // StartServer in ASSERT_NO_FATAL_FAILURE to stop the test itself.
        ASSERT_TRUE(
            server->StartCopy(DODAROVA_PATH, program.Path(), config.Path(), args, extraEnv));
        auto found = server->WaitForPort(kStartTimeout);
        ASSERT_TRUE(found) << server->Output();
        port = *found;
    }
    void StopServer(int signal = SIGTERM) {
        // Requires exit status 0. Tests expecting another status call server->Stop directly.
        EXPECT_EQ(server->Stop(signal, kStopTimeout), 0) << server->Output();
    }
    std::optional<std::string> Request(std::uint32_t code, const std::string& payload,
                                       std::uint32_t flags = 0) {
        // Frames one request block and returns the reply bytes. The tests read an empty string as
        // a request that got no reply.
        return Exchange(port, Framed(RequestBlock(code, flags, payload)));
    }
    // Writes settings into this test's per-user store, as a server named
    // `programName` in the program directory would find them.
    void WriteSettings(const ServerSettings& settings,
                       const std::string& programName = "DODarova") {
        // XDG_CONFIG_HOME points at this test's store only while saving and is then restored or
        // unset, so the test process keeps its own environment. The server is given config.Path()
        // through StartCopy or Spawn instead.
        const char* old = std::getenv("XDG_CONFIG_HOME");
        const std::string saved = old != nullptr ? old : "";
        setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
        EXPECT_TRUE(
            SaveSettings(settings, ServerStorePathsFor(program.File(programName), program.Path())));
        if (old == nullptr) {
            unsetenv("XDG_CONFIG_HOME");
        } else {
            setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
        }
    }
    std::string Log() const { return server->Output(); }
    // Waits (bounded) until the log holds `text`.
    bool LogShows(const std::string& text) {
        // Polls up to 200 times at 50 ms, about ten seconds in all, because a log line can come
        // after the reply to the request that caused it.
        for (int i = 0; i < 200; ++i) {
            if (Log().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
};

std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    // The search restarts one byte after each hit, so overlapping matches count too.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST_F(HeadlessServerTest, EveryRequestOverTheWire) {
    ASSERT_NO_FATAL_FAILURE(StartServer());
    const std::string room = "\x89\xEF\x8B\x63\x8E\xBA";  // 会議室
    // Builds an OK reply with no payload.
    const auto ok = [](std::uint32_t code) { return ReplyBytes(code, ST_OK); };

    // An empty table answers with only the list's final NUL.
    EXPECT_EQ(Request(REQ_GET_ALL, "me\0"s), ReplyBytes(ANS_GET_ALL, ST_OK, "\0"s));
    EXPECT_EQ(Request(REQ_SET_PLACE, "Sales\\Yamada\0"s + room + '\0'), ok(ANS_SET_PLACE));
    EXPECT_EQ(Request(REQ_SET_PLACE, "Tanaka\0home\0"s), ok(ANS_SET_PLACE));
    EXPECT_EQ(Request(REQ_SET_PLACE, "SALES\\yamada\0out\0"s),
              ok(ANS_SET_PLACE));                                          // one participant
    EXPECT_EQ(Request(REQ_SET_PLACE, "x\0\0"s), ok(ANS_SET_PLACE));        // changes nothing
    EXPECT_EQ(Request(REQ_SET_PLACE, "Ito\0desk\0"s, REQF_NO_REPLY), "");  // applied, unanswered
    // Names match without regard to case. The SALES\yamada request changed only the place, and the
    // first spelling is kept. Entries keep the order they arrived in.
    EXPECT_EQ(Request(REQ_GET_ALL, "me\0"s),
              ReplyBytes(ANS_GET_ALL, ST_OK, "Sales\\Yamada\0out\0Tanaka\0home\0Ito\0desk\0\0"s));

    EXPECT_EQ(Request(REQ_RENAME, "ito\0tanaka\0"s), ok(ANS_RENAME));  // onto an existing name
    EXPECT_EQ(Request(REQ_SET_PLACE, "TANAKA\0lunch\0"s), ok(ANS_SET_PLACE));
    EXPECT_EQ(Request(REQ_LEAVE, "sales\\YAMADA\0"s, REQF_NO_REPLY), "");
    // The rename onto tanaka added a second entry, spelled as given, that keeps Ito's place.
    // TANAKA then updated the first Tanaka, and the leave, also matched without case, removed
    // Yamada.
    EXPECT_EQ(Request(REQ_GET_ALL, "me\0"s),
              ReplyBytes(ANS_GET_ALL, ST_OK, "Tanaka\0lunch\0tanaka\0desk\0\0"s));
    // A rename payload with no NULs still gets an OK answer.
    EXPECT_EQ(Request(REQ_RENAME, "garbage"s), ok(ANS_RENAME));

    EXPECT_EQ(Request(REQ_VERSION, "me\0"s),
              ReplyBytes(ANS_VERSION, ST_OK, Word(ZV_PROGRAM_VERSION)));
    EXPECT_EQ(Request(REQ_ROOT_NAME, "me\0"s),
              ReplyBytes(ANS_ROOT_NAME, ST_OK, kRootNameSjis + '\0'));

    // A clip item as a client sends it: a format word, a size word of 4, then four data bytes.
    const std::string item = "\x0d\0\0\0\x04\0\0\0a\0b\0"s;
    // Before any put, the answer carries the no-clip-data status rather than an empty OK.
    EXPECT_EQ(Request(REQ_CLIP_GET, "me\0"s), ReplyBytes(ANS_CLIP_GET, ST_NO_CLIPDATA));
    EXPECT_EQ(Request(REQ_CLIP_PUT, "me\0"s + item), ok(ANS_CLIP_PUT));
    EXPECT_EQ(Request(REQ_CLIP_GET, "me\0"s), ReplyBytes(ANS_CLIP_GET, ST_OK, item));

    // Malformed payloads.
    EXPECT_EQ(Request(REQ_GET_ALL, ""), ReplyBytes(ANS_GET_ALL, ST_REJECTED, "\0\0\0"s));
    // A CLIP_PUT with no NUL after the name is bad data, while a CLIP_GET without it is rejected.
    // Neither replaces the stored item, as the next get shows.
    EXPECT_EQ(Request(REQ_CLIP_PUT, "no terminator"), ReplyBytes(ANS_CLIP_PUT, ST_BAD_DATA));
    EXPECT_EQ(Request(REQ_CLIP_GET, "me"), ReplyBytes(ANS_CLIP_GET, ST_REJECTED));
    EXPECT_EQ(Request(REQ_CLIP_GET, "me\0"s), ReplyBytes(ANS_CLIP_GET, ST_OK, item));

    // Blocks that get no reply at all.
    EXPECT_EQ(Exchange(port, Framed("\x04\0\0\0"s)), "");  // shorter than a header
    // Codes 16 and 3, sent with these payloads, get no reply.
    EXPECT_EQ(Request(16, "me\0"s), "");
    EXPECT_EQ(Request(3, ""), "");

    StopServer();
    // The server has been stopped here, so Output holds the complete log.
    EXPECT_NE(server->Output().find("Ready"), std::string::npos);
}

TEST_F(HeadlessServerTest, TableAndClipboardItemSurviveARestart) {
    ASSERT_NO_FATAL_FAILURE(StartServer());
    std::string item = "\x08\0\0\0\0\x01\0\0"s;
    // The data after the eight header bytes holds every byte value from 0 to 255, so saving and
    // reloading must keep binary content exact.
    for (int b = 0; b < 256; ++b) item.push_back(static_cast<char>(b));
    ASSERT_EQ(Request(REQ_SET_PLACE, "Dev\\Soft\\\x83\x5C\x83\x74\x83\x67\0room\0"s),
              ReplyBytes(ANS_SET_PLACE, ST_OK));
    // Leading and trailing spaces and double quotes must come back unchanged after passing through
    // the persons file.
    ASSERT_EQ(Request(REQ_SET_PLACE, " spaced \0\"quoted\"\0"s), ReplyBytes(ANS_SET_PLACE, ST_OK));
    ASSERT_EQ(Request(REQ_CLIP_PUT, "me\0"s + item), ReplyBytes(ANS_CLIP_PUT, ST_OK));
    // This exact reply is what the restarted server must give.
    const auto before = Request(REQ_GET_ALL, "me\0"s);
    StopServer(SIGTERM);

    ASSERT_NO_FATAL_FAILURE(StartServer());
    EXPECT_EQ(Request(REQ_GET_ALL, "me\0"s), before);
    EXPECT_EQ(Request(REQ_CLIP_GET, "me\0"s), ReplyBytes(ANS_CLIP_GET, ST_OK, item));
    // The first run stopped on SIGTERM and this one on SIGINT. After it, CLIPDATA.YKS in the
    // program directory holds exactly the item bytes.
    StopServer(SIGINT);
    EXPECT_EQ(ReadWholeFile(program.File("CLIPDATA.YKS")), item);
}

// The settings decide the start: here the root name, and SavePersons 0, which
// leaves an existing persons file unread and unwritten. --port is not saved.
TEST_F(HeadlessServerTest, SettingsAreReadAndThePortOptionIsNotSaved) {
    // Existing content that must still be there byte for byte after the run.
    const std::string persons = "[Persons]\nCount=1\nName[0]=old\nPlace[0]=x\n";
    ASSERT_TRUE(WriteWholeFile(program.File("PERSONS.INI"), persons));
    ServerSettings settings;
    settings.savePersons = 0;
    settings.rootName = "HQ";
    settings.title = "kept";
    // Saved so the variable can be restored at the end, since it stays pointed at the store for
    // the whole test.
    const std::string oldConfig =
        std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    SaveSettings(settings, program.Path());

    ASSERT_NO_FATAL_FAILURE(StartServer());
    // The saved root name replaces the default and is sent with its NUL.
    EXPECT_EQ(Request(REQ_ROOT_NAME, "me\0"s), ReplyBytes(ANS_ROOT_NAME, ST_OK, "HQ\0"s));
    // With SavePersons 0 the old entry is not loaded.
    EXPECT_EQ(Request(REQ_GET_ALL, "me\0"s), ReplyBytes(ANS_GET_ALL, ST_OK, "\0"s));
    EXPECT_EQ(Request(REQ_SET_PLACE, "new\0here\0"s), ReplyBytes(ANS_SET_PLACE, ST_OK));
    StopServer();

    // The entry for new was not written either, so the file is as it began.
    EXPECT_EQ(ReadWholeFile(program.File("PERSONS.INI")), persons);
    ServerSettings saved;
    LoadSettings(saved, program.Path());
    // The saved Port reads 1024, not the 0 that StartServer passed with --port.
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
    // Count claims 4 entries. Entry 0 is whole, entry 1 has neither key, entry 2 has only a name
    // and entry 3 only a place.
    ASSERT_TRUE(WriteWholeFile(
        program.File("PERSONS.INI"),
        "[Persons]\nCount=4\nName[0]=A\\a\nPlace[0]=here\nName[2]=b\nPlace[3]=lost\n"));
    ASSERT_NO_FATAL_FAILURE(StartServer());
    // Entries without a name are dropped and a missing place reads as empty, so A\a here and b
    // with an empty place remain.
    EXPECT_EQ(Request(REQ_GET_ALL, "me\0"s),
              ReplyBytes(ANS_GET_ALL, ST_OK, "A\\a\0here\0b\0\0\0"s));
    StopServer();
    // Saving numbers the kept entries from 0, writes the real count, 2, and writes Place[1] empty.
    EXPECT_EQ(ReadWholeFile(program.File("PERSONS.INI")),
              "[Persons]\nCount=2\nName[0]=A\\a\nPlace[0]=here\nName[1]=b\nPlace[1]=\n");
}

// A start that cannot listen still writes back what it read, as any end of
// a run does: the persons file (rewritten, so the stray key is gone) and the
// settings.
TEST_F(HeadlessServerTest, PortInUseEndsWithAMessageAndStillSaves) {
    // A listening socket on all interfaces holds the port the server will be told to use.
    const int blocker = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(blocker, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(blocker, 1), 0);
    // bind was given port 0, so getsockname reads back the port the kernel chose.
    ASSERT_EQ(::getsockname(blocker, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int taken = ntohs(address.sin_port);
    ASSERT_TRUE(WriteWholeFile(program.File("PERSONS.INI"),
                               "[Persons]\nStray=1\nCount=1\nName[0]=a\nPlace[0]=b\n"));

    ServerProcess busy;
    ASSERT_TRUE(busy.StartCopy(DODAROVA_PATH, program.Path(), config.Path(),
                               {"--headless", "--port", std::to_string(taken)}));
    // Unable to listen, the server ends by itself with status 1, with no signal sent.
    EXPECT_EQ(busy.WaitForExit(kStopTimeout), 1);
    ::close(blocker);
    const std::string output = busy.Output();
    EXPECT_NE(output.find("cannot listen on port " + std::to_string(taken)), std::string::npos)
        << output;
    EXPECT_NE(output.find("アドレスは使用中"), std::string::npos) << output;
    EXPECT_EQ(ReadWholeFile(program.File("PERSONS.INI")),
              "[Persons]\nCount=1\nName[0]=a\nPlace[0]=b\n");
    // A value means the settings file was written under the per-user store.
    EXPECT_TRUE(ReadWholeFile(config.File("KAVREN Soft/DODarova.conf")));
}

TEST_F(HeadlessServerTest, HelpAndWrongOptions) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* shows;
    };
    // Help exits 0 and lists --headless. A port above 65535 and an unknown option both exit 2: the
    // first names the bad value, the second prints usage.
    const Case cases[] = {
        {{"--help"}, 0, "--headless"},
        {{"--headless", "--port", "65536"}, 2, "--port 65536: not a port number"},
        {{"--headless", "--bogus"}, 2, "Usage:"},
    };
    for (const Case& c : cases) {
        // Traces the last argument, which tells the cases apart.
        SCOPED_TRACE(c.args.back());
        ServerProcess process;
        ASSERT_TRUE(process.StartCopy(DODAROVA_PATH, program.Path(), config.Path(), c.args));
        EXPECT_EQ(process.WaitForExit(kStopTimeout), c.status);
        EXPECT_NE(process.Output().find(c.shows), std::string::npos) << process.Output();
    }
}

// Every way of ending the server from outside, the closing terminal's
// SIGHUP included, saves and exits 0.
TEST_F(HeadlessServerTest, EveryStopSignalSavesAndExitsZero) {
    // Each signal runs a full start, change and stop on the same directories. The name differs per
    // signal, so a save from an earlier pass cannot satisfy the check.
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        ASSERT_NO_FATAL_FAILURE(StartServer());
        const std::string name = "stopped by " + std::to_string(sig);
        ASSERT_EQ(Request(REQ_SET_PLACE, name + "\0here\0"s), ReplyBytes(ANS_SET_PLACE, ST_OK));
        StopServer(sig);
        // value_or("") turns a missing file into a failed find, and the "\n" requires the name to
        // end a line.
        EXPECT_NE(ReadWholeFile(program.File("PERSONS.INI")).value_or("").find(name + "\n"),
                  std::string::npos);
    }
}

// What a client was told is done is on disk a second later: a kill then
// loses nothing.
TEST_F(HeadlessServerTest, AcknowledgedChangesSurviveAKillAfterASecond) {
    ASSERT_NO_FATAL_FAILURE(StartServer());
    for (const char* name : {"a", "b", "c", "d"}) {
        ASSERT_EQ(Request(REQ_SET_PLACE, name + "\0desk\0"s), ReplyBytes(ANS_SET_PLACE, ST_OK));
    }
    ASSERT_EQ(Request(REQ_RENAME, "b\0B2\0"s), ReplyBytes(ANS_RENAME, ST_OK));
    ASSERT_EQ(Request(REQ_LEAVE, "c\0"s, REQF_NO_REPLY), "");
    ASSERT_EQ(Request(REQ_SET_PLACE, "a\0lunch\0"s), ReplyBytes(ANS_SET_PLACE, ST_OK));
    const auto before = Request(REQ_GET_ALL, "me\0"s);
    ASSERT_EQ(before, ReplyBytes(ANS_GET_ALL, ST_OK, "a\0lunch\0B2\0desk\0d\0desk\0\0"s));
    // Waits past the one second the test relies on, then uses SIGKILL, which leaves no chance to
    // save at exit. Stop reports that end as 128 plus the signal number.
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(server->Stop(SIGKILL, kStopTimeout), 128 + SIGKILL);

    ASSERT_NO_FATAL_FAILURE(StartServer());
    // The answer must match the one before the kill, so the changes, the rename and the leave were
    // already on disk.
    EXPECT_EQ(Request(REQ_GET_ALL, "me\0"s), before);
    StopServer();
}

// A persons file that cannot be written is told once while the server runs,
// however many changes follow, and the end says so with status 1. A folder
// in its place stops every write, whoever runs the test.
// A failed accept (made by the debug build's ZV_FAIL_ACCEPT on the first
// connection) that is no passing trouble of one connection ends listening:
// the run ends with status 1 and a line naming the port listened on and the
// reason. A dropped connection or a shortage of descriptors does not.
TEST_F(HeadlessServerTest, ListeningThatEndsByItselfEndsTheRunWithStatusOne) {
    struct Case {
        const char* what;
        int error;
        const char* reason;  // empty: the server listens on
    };
    const Case cases[] = {
        {"invalid argument", EINVAL, "無効な引数"},
        {"not a socket", ENOTSOCK, "無効なソケット"},
        {"connection aborted", ECONNABORTED, ""},
        {"out of descriptors", EMFILE, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The errno value to inject reaches the server through its environment, and --port 0 is
        // still passed.
        ASSERT_NO_FATAL_FAILURE(StartServer({}, {"ZV_FAIL_ACCEPT=" + std::to_string(c.error)}));
        // This connection meets the failing accept. It is closed at once, since only that accept
        // matters.
        const int first = ConnectTo(port);
        ASSERT_GE(first, 0);
        ::close(first);
        // An empty reason marks a case where the server goes on listening, which a later request
        // getting a reply proves.
        if (*c.reason == '\0') {
            EXPECT_TRUE(Request(REQ_VERSION, "me\0"s).has_value()) << Log();
            StopServer();
            continue;
        }
        EXPECT_EQ(server->WaitForExit(kStopTimeout), 1) << Log();
        EXPECT_NE(Log().find("listening on port " + std::to_string(port) + " ended: " + c.reason),
                  std::string::npos)
            << Log();
        EXPECT_EQ(Log().find("ended: Ready"), std::string::npos) << Log();
    }
}

TEST_F(HeadlessServerTest, UnwritablePersonsFileIsToldOnceAndEndsWithStatusOne) {
    std::filesystem::create_directory(program.File("PERSONS.INI"));
    ASSERT_NO_FATAL_FAILURE(StartServer());
    const std::string told = "PERSONS.INI could not be written";
    // Requests still succeed while the file cannot be written. The failure shows only in the log.
    ASSERT_EQ(Request(REQ_SET_PLACE, "a\0here\0"s), ReplyBytes(ANS_SET_PLACE, ST_OK));
    ASSERT_TRUE(LogShows(told)) << Log();
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(Request(REQ_SET_PLACE, "a\0moved " + std::to_string(i) + "\0"s),
                  ReplyBytes(ANS_SET_PLACE, ST_OK));
        // Each wait spans two save delays, so every change has its own chance to repeat the
        // message.
        std::this_thread::sleep_for(kPersonsSaveDelay * 2);
    }
    EXPECT_EQ(Occurrences(Log(), told), 1u) << Log();
    // Stopped by SIGTERM, the run still ends with 1 because a save failed, and the log shows the
    // signal as the cause.
    EXPECT_EQ(server->Stop(SIGTERM, kStopTimeout), 1) << Log();
    EXPECT_NE(Log().find("SIGTERM: stopping"), std::string::npos) << Log();
}

// Settings that cannot be written (here the per-user store's file is a
// folder) are told in the log; the run itself ended as asked.
TEST_F(HeadlessServerTest, UnwritableSettingsAreTold) {
    // Also makes the parent folder, and turns the settings file path itself into a folder.
    std::filesystem::create_directories(config.File("KAVREN Soft/DODarova.conf"));
    ASSERT_NO_FATAL_FAILURE(StartServer());
    // The status is still 0, because a failed settings write is only logged.
    StopServer();
    EXPECT_NE(Log().find("the settings could not be written"), std::string::npos) << Log();
}

// A Port setting that is no port is refused before anything starts.
TEST_F(HeadlessServerTest, PortSettingOutsideThePortsIsRefused) {
    // 0 is refused as a saved Port although --port 0 is accepted on the command line. Negatives
    // and values above 65535 are refused too, each with exit 2 and a message quoting the value.
    for (const int bad : {0, -1, 65536, 70000}) {
        SCOPED_TRACE(bad);
        ServerSettings settings;
        settings.port = bad;
        WriteSettings(settings);
        ServerProcess process;
        ASSERT_TRUE(
            process.StartCopy(DODAROVA_PATH, program.Path(), config.Path(), {"--headless"}));
        EXPECT_EQ(process.WaitForExit(kStopTimeout), 2);
        EXPECT_NE(process.Output().find("\"Port\" holds " + std::to_string(bad)), std::string::npos)
            << process.Output();
    }
}

// The lines of every request are written only when asked for.
TEST_F(HeadlessServerTest, RequestLinesOnlyWhenVerbose) {
    // Each pass starts a new server. The listening line must appear either way, and the
    // per-request lines, English and Japanese, only with --verbose.
    for (const bool verbose : {false, true}) {
        SCOPED_TRACE(verbose);
        ASSERT_NO_FATAL_FAILURE(StartServer(verbose ? std::vector<std::string>{"--verbose"}
                                                    : std::vector<std::string>{}));
        ASSERT_EQ(Request(REQ_VERSION, "me\0"s),
                  ReplyBytes(ANS_VERSION, ST_OK, Word(ZV_PROGRAM_VERSION)));
        StopServer();
        const std::string log = Log();
        EXPECT_EQ(log.find("Bytes recieved") != std::string::npos, verbose) << log;
        EXPECT_EQ(log.find("データ受信中") != std::string::npos, verbose) << log;
        EXPECT_NE(log.find("listening on port "), std::string::npos) << log;
    }
}

// A renamed copy of the program keeps settings of its own.
TEST_F(HeadlessServerTest, SettingsFollowTheProgramFileName) {
    // Two settings sets are saved in one store under two program names, and the copy named Board
    // must pick up only its own.
    ServerSettings original;
    original.rootName = "original";
    WriteSettings(original);
    ServerSettings renamed;
    renamed.rootName = "renamed";
    WriteSettings(renamed, "Board");
    std::filesystem::copy_file(DODAROVA_PATH, program.File("Board"));

    server = std::make_unique<ServerProcess>();
    // Starts the Board binary copied above, with its output in server.log and the same per-user
    // store.
    ASSERT_TRUE(server->Spawn(program.File("Board"), {"--headless", "--port", "0"},
                              program.File("server.log"), config.Path()));
    const auto found = server->WaitForPort(kStartTimeout);
    ASSERT_TRUE(found) << Log();
    port = *found;
    EXPECT_EQ(Request(REQ_ROOT_NAME, "me\0"s), ReplyBytes(ANS_ROOT_NAME, ST_OK, "renamed\0"s));
    StopServer();
}

}  // namespace

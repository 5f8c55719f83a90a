// The terminal client as users run it: the real program against the real
// server, headless, over 127.0.0.1, with the client's settings in a scratch
// per-user store.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include "client_settings.h"
#include "loopback_client.h"
#include "run_program.h"
#include "server_process.h"
#include "temp_dir.h"
#include "text_codec.h"

using namespace std::chrono_literals;

namespace {

// Text that Shift-JIS cannot carry becomes an empty string here rather than stopping the test.
std::string Sjis(const char* utf8) { return SjisFromUtf8(utf8).value_or(""); }

class CliBoard : public ::testing::Test {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        // Settings this process writes land in the scratch store too.
        ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
        cli = program.File("ZUVuviro-cli");
        // The client runs from a copy in the scratch program directory, so the ini file it keeps
        // beside itself lands there too.
        fs::copy_file(CLI_PATH, cli);
        // Port 0 lets the server take any free port; WaitForPort then reads the one it reports,
        // and its output is shown if none appears within 20 s.
        ASSERT_TRUE(server.StartCopy(DODAROVA_PATH, serverDir.Path(), config.Path(),
                                     {"--headless", "--port", "0"}));
        const auto found = server.WaitForPort(20s);
        ASSERT_TRUE(found) << server.Output();
        port = *found;
        at = "127.0.0.1:" + std::to_string(port);
    }
    void TearDown() override { server.Stop(SIGTERM, 20s); }

    ProgramRun Cli(std::vector<std::string> args, const std::string& input = "") {
        // Adds no --server, so the tests that call this directly choose the server themselves or
        // take it from the stored settings.
        return RunProgram(cli, args, {"XDG_CONFIG_HOME=" + config.Path()}, input, 60s);
    }
    // A command that must succeed, against the test's server.
    std::string Ok(std::vector<std::string> args, const std::string& input = "") {
        // The server goes after the command's own arguments, so args[0] is still the command named
        // in a failure message.
        args.insert(args.end(), {"--server", at});
        const ProgramRun r = Cli(args, input);
        EXPECT_EQ(r.exitCode, 0) << args[0] << ": " << r.err;
        EXPECT_EQ(r.err, "");
        return r.out;
    }

    TempDir program;    // the client's program directory (its ini file lives here)
    TempDir serverDir;  // the server's
    TempDir config;     // the per-user store of both
    ServerProcess server;
    std::string cli;
    int port = 0;
    std::string at;
};

TEST_F(CliBoard, EveryCommandAgainstTheServer) {
    // Nothing stored yet: the server's status text, and status 1.
    ProgramRun r = Cli({"--clip-get", "--server", at});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "クリップボードデータはありません\n");

    EXPECT_EQ(Ok({"--set-place", "会議室Ａ", "--name", "営業部\\一課\\山田"}), "");
    EXPECT_EQ(Ok({"--set-place", "Room \"2\"", "--name", "営業部\\Bob"}), "");
    EXPECT_EQ(Ok({"--set-place", "ｶｲｷﾞｼﾂ", "--name", "ひとり"}), "");

    // The name column's width is its widest entry plus two, with full-width characters counting
    // two: 営業部\一課\山田 is 6+1+4+1+4 = 16, so every cell is padded to 18, and 名前 (4) gets 14 spaces.
    EXPECT_EQ(Ok({"--who"}),
              "名前              所在\n"
              "営業部\\一課\\山田  会議室Ａ\n"
              "営業部\\Bob        Room \"2\"\n"
              "ひとり            ｶｲｷﾞｼﾂ\n");
    // The filter as the windows have it: widths, katakana, case.
    EXPECT_EQ(Ok({"--who", "かいぎ"}), "名前  所在\n");
    // Hiragana かいぎ matches nothing, yet full-width カイギ matches half-width ｶｲｷﾞｼﾂ; with no rows the
    // header alone is printed, its column 4 wide plus two.
    EXPECT_EQ(Ok({"--who", "カイギ"}), "名前    所在\nひとり  ｶｲｷﾞｼﾂ\n");
    // Full-width ｂｏｂ finds Bob; organisation is everything before the last backslash and leaf is
    // what follows it, with backslashes and quotes escaped.
    EXPECT_EQ(Ok({"--who", "ｂｏｂ", "--json"}),
              "[\n  {\"name\": \"営業部\\\\Bob\", \"organisation\": \"営業部\", \"leaf\": "
              "\"Bob\", \"place\": \"Room \\\"2\\\"\"}\n]\n");
    EXPECT_EQ(Ok({"--who", "nobody", "--json"}), "[]\n");

    // The entry stored as 営業部\Bob is found through --name 営業部\bob, so the name lookup here ignores
    // case.
    EXPECT_EQ(Ok({"--rename", "営業部\\Robert", "--name", "営業部\\bob"}), "");
    EXPECT_EQ(Ok({"--leave", "--name", "ひとり"}), "");
    EXPECT_EQ(Ok({"--who", "--json"}),
              "[\n  {\"name\": \"営業部\\\\一課\\\\山田\", \"organisation\": \"営業部\\\\一課\", "
              "\"leaf\": \"山田\", \"place\": \"会議室Ａ\"},\n"
              "  {\"name\": \"営業部\\\\Robert\", \"organisation\": \"営業部\", \"leaf\": "
              "\"Robert\", \"place\": \"Room \\\"2\\\"\"}\n]\n");

    EXPECT_EQ(Ok({"--root-name"}), "組織全体\n");
    // rfind from position 0 checks only the start of the reply, leaving the rest of the version
    // text free.
    EXPECT_EQ(Ok({"--version-check"}).rfind("バージョンO.K. (サーバー 3.00", 0), 0u);

    // Standard input must come back byte for byte, line breaks and ① included.
    const std::string text = "こんにちは\nworld ①\n";
    EXPECT_EQ(Ok({"--clip-put"}, text), "");
    EXPECT_EQ(Ok({"--clip-get"}), text);
}

TEST_F(CliBoard, ServerAndNameComeFromTheClientsSettings) {
    ClientSettings settings;
    settings.serverAddress = "127.0.0.1";
    settings.port = port;
    settings.myName = Sjis("設定\\田中");
    // Saving under the store paths of ZUVuviro in the program directory gives the CLI its server
    // and name with no flags.
    SaveSettings(settings, ClientStorePathsFor(program.File("ZUVuviro"), program.Path()));
    ProgramRun r = Cli({"--set-place", "在室"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    r = Cli({"--who", "田中"});
    EXPECT_EQ(r.out, "名前       所在\n設定\\田中  在室\n");
    // A name Shift-JIS cannot carry is refused before anything is sent.
    r = Cli({"--set-place", "在室", "--name", "田中€😀"});
    // Exit status 2 and a message listing, in order, the characters that cannot be carried.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "名前にシフトJISで表せない文字があります: €😀\n");
    r = Cli({"--set-place", "ß", "--name", "x"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("所在にシフトJISで表せない文字があります: ß"), std::string::npos);
    r = Cli({"--clip-put"}, "€");
    EXPECT_EQ(r.exitCode, 2);
    // The board still shows only the first place, so none of the refused commands reached the
    // server.
    EXPECT_EQ(Cli({"--who"}).out, "名前       所在\n設定\\田中  在室\n");
}

// Statuses without a board: nobody listening, a server that never answers,
// and command lines that cannot be used.
TEST(CliExit, WithoutABoard) {
    TempDir program, config;
    const std::string cli = program.File("ZUVuviro-cli");
    std::filesystem::copy_file(CLI_PATH, cli);
    auto run = [&](std::vector<std::string> args) {
        return RunProgram(cli, args, {"XDG_CONFIG_HOME=" + config.Path()}, "", 60s);
    };

    // Listening but never accepting: the connection completes, no reply comes.
    const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(silent, 4), 0);
    socklen_t length = sizeof address;
    ::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length);
    const std::string silentAt = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    // Expected to have no listener, so a connection there is refused.
    const std::string refusedAt = "127.0.0.1:" + std::to_string(FreeLoopbackPort());

    struct Case {
        std::vector<std::string> args;
        int exit;
        std::string err;  // a part of standard error
    };
    // Network failures end with status 3 and unusable command lines with 2; cases pointed at
    // refusedAt still expect 2, which requires the checks to happen before any connection attempt.
    const std::vector<Case> cases{
        {{"--who", "--server", refusedAt}, 3, "接続拒否"},
        {{"--version-check", "--server", silentAt, "--timeout", "1"}, 3, "タイムアウト"},
        {{"--json"}, 2, "コマンドがありません"},
        {{"--root-name", "--leave"}, 2, "--help"},
        {{"--who", "--server", "127.0.0.1:99"}, 2, "1024 から 65535"},
        {{"--who", "😀", "--server", refusedAt}, 2, "絞り込みの文字にシフトJISで表せない文字"},
        {{"--set-place", std::string(259, 'x'), "--name", "a", "--server", refusedAt},
         2,
         "長すぎます"},
    };
    for (const Case& c : cases) {
        const ProgramRun r = run(c.args);
        EXPECT_EQ(r.exitCode, c.exit) << c.args[0] << " " << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        // Every failure leaves standard output empty.
        EXPECT_EQ(r.out, "");
    }
    ::close(silent);

    // --help exits 0 and must name every flag.
    const ProgramRun help = run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* flag :
         {"--who", "--json", "--set-place", "--leave", "--rename", "--version-check", "--root-name",
          "--clip-get", "--clip-put", "--server", "--name", "--timeout"})
        EXPECT_NE(help.out.find(flag), std::string::npos) << flag;
}

}  // namespace

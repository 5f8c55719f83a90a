/*
 * Checks the command-line parser against a table of argument lists, each row naming either the
 * command and text the parse must yield or a fragment its error message must contain. Separate
 * tests cover splitting the server value into a host and an optional port, and the output helpers
 * that escape text for the terminal and for JSON.
 */
#include "cli_options.h"

#include <gtest/gtest.h>

#include <ostream>

#include "cli_output.h"

namespace {

// One table row. When error is null the parse must succeed with exactly this command and text;
// otherwise only the error fragment is checked, and command and text are ignored.
struct ArgsCase {
    std::vector<std::string> args;
    CliCommand command;  // when usable
    std::string text;
    const char* error;  // a part of the message; null when usable
};

// Gives googletest a readable name for each row by bracketing every argument, so an empty argument
// shows as [] instead of vanishing.
void PrintTo(const ArgsCase& c, std::ostream* os) {
    for (const std::string& a : c.args) *os << '[' << a << ']';
}

class CliArguments : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(CliArguments, Parse) {
    const ArgsCase& c = GetParam();
    const CliParse p = ParseCliArguments(c.args);
    // A failing row only needs its fragment somewhere in p.error, so rewording the rest of a
    // message keeps the row passing.
    if (c.error) {
        EXPECT_NE(p.error.find(c.error), std::string::npos) << p.error;
        return;
    }
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(p.options.command, c.command);
    EXPECT_EQ(p.options.text, c.text);
}

// The rows show that --help wins over another command, that two other commands conflict, that
// --json is accepted with --who but refused with --leave, and that a port of 80 or an empty host
// in --server is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, CliArguments,
    ::testing::Values(
        ArgsCase{{"--who"}, CliCommand::Who, "", nullptr},
        ArgsCase{{"--who", "会議", "--json"}, CliCommand::Who, "会議", nullptr},
        ArgsCase{{"--who", "--json"}, CliCommand::Who, "", nullptr},
        ArgsCase{{"--set-place", "在室", "--name", "a"}, CliCommand::SetPlace, "在室", nullptr},
        ArgsCase{{"--rename", "b"}, CliCommand::Rename, "b", nullptr},
        ArgsCase{{"--leave", "--help"}, CliCommand::Help, "", nullptr},
        ArgsCase{{}, CliCommand::None, "", "コマンドがありません"},
        ArgsCase{{"--leave", "--root-name"}, CliCommand::None, "", "一つだけ"},
        ArgsCase{{"--set-place"}, CliCommand::None, "", "値がありません"},
        ArgsCase{{"--set-place", ""}, CliCommand::None, "", "所在が空"},
        ArgsCase{{"--leave", "--json"}, CliCommand::None, "", "--json"},
        ArgsCase{{"--who", "--server", "h:80"}, CliCommand::None, "", "1024 から 65535"},
        ArgsCase{{"--who", "--server", ":2000"}, CliCommand::None, "", "アドレス"},
        ArgsCase{{"--who", "--timeout", "0"}, CliCommand::None, "", "--timeout"},
        ArgsCase{{"--who", "--verbose"}, CliCommand::None, "", "--verbose"}));

// A port after the colon is split off into port; without a colon the whole value becomes the host
// and port stays empty.
TEST(CliArguments, ServerWithAndWithoutPort) {
    auto p = ParseCliArguments({"--who", "--server", "board.example:2048"});
    EXPECT_EQ(p.options.host, "board.example");
    EXPECT_EQ(p.options.port, 2048);
    p = ParseCliArguments({"--who", "--server", "10.0.0.1"});
    EXPECT_EQ(p.options.host, "10.0.0.1");
    EXPECT_FALSE(p.options.port.has_value());
}

TEST(CliOutput, NothingFromTheNetworkDrivesTheTerminal) {
    EXPECT_EQ(TerminalSafe("a\x1b[2Jb\x7f\xc2\x9b"
                           "c\xe4\xbc\x9a"),
              "a?[2Jb??c\xe4\xbc\x9a");
    EXPECT_EQ(JsonString("q\"\\\n\x1b"), "\"q\\\"\\\\\\u000a\\u001b\"");
}

}  // namespace

/*
 * Table test for ParseCommandLine. Each case gets a program name in front, and the result's
 * action, headless flag, port and verbose flag are compared; for an error only a non-empty message
 * is required. Ports 0 to 65535 are taken as --port N or --port=N. A value out of range, negative,
 * partly numeric, empty or missing is an error. So are a value given to --verbose and a word
 * without dashes, while --help or -h asks for help.
 */
#include <gtest/gtest.h>

#include <vector>

#include "headless_server.h"

namespace {

CommandLine Parse(std::vector<const char*> args) {
    // Puts a program name in argv[0], as a real start would, so the cases hold options only.
    args.insert(args.begin(), "DODarova");
    return ParseCommandLine(static_cast<int>(args.size()), args.data());
}

TEST(CommandLineTest, Options) {
    using Action = CommandLine::Action;
    struct Case {
        std::vector<const char*> args;
        Action action;
        bool headless;
        std::optional<int> port;
        bool verbose = false;
    };
    const Case cases[] = {
        {{}, Action::Run, false, std::nullopt},
        {{"--headless"}, Action::Run, true, std::nullopt},
        {{"--headless", "--port", "1"}, Action::Run, true, 1},
        {{"--port=65535", "--headless"}, Action::Run, true, 65535},
        {{"--headless", "--port", "0"}, Action::Run, true, 0},
        {{"--headless", "--help"}, Action::Help, true, std::nullopt},
        {{"-h"}, Action::Help, false, std::nullopt},
        {{"--headless", "--port", "65536"}, Action::Error, false, std::nullopt},
        {{"--headless", "--port", "-1"}, Action::Error, false, std::nullopt},
        {{"--headless", "--port", "12a"}, Action::Error, false, std::nullopt},
        {{"--headless", "--port", ""}, Action::Error, false, std::nullopt},
        {{"--headless", "--port"}, Action::Error, false, std::nullopt},
        {{"--headless", "--verbose"}, Action::Run, true, std::nullopt, true},
        {{"--verbose=1"}, Action::Error, false, std::nullopt},
        {{"headless"}, Action::Error, false, std::nullopt},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const char* a : c.args) joined += std::string(a) + " ";
        SCOPED_TRACE(joined);
        const CommandLine parsed = Parse(c.args);
        EXPECT_EQ(parsed.action, c.action);
        // For errors, only the message is checked and the other fields are not compared.
        if (c.action == Action::Error) {
            EXPECT_FALSE(parsed.error.empty());
            continue;
        }
        // Help results skip this block, so only their action is compared.
        if (c.action == Action::Run) {
            EXPECT_EQ(parsed.headless, c.headless);
            EXPECT_EQ(parsed.options.port, c.port);
            EXPECT_EQ(parsed.options.verbose, c.verbose);
        }
    }
}

}  // namespace

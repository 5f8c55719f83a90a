#include <gtest/gtest.h>

#include <vector>

#include "headless_server.h"

namespace {

TEST(WebCommandLine, HttpPortOption) {
    struct Case {
        std::vector<const char*> args;
        bool ok;
        std::optional<int> httpPort;
    };
    const Case cases[] = {
        {{"--headless"}, true, std::nullopt},
        {{"--headless", "--http-port", "8080"}, true, 8080},
        {{"--http-port=0"}, true, 0},
        {{"--http-port"}, false, std::nullopt},
        {{"--http-port", "65536"}, false, std::nullopt},
        {{"--http-port=x"}, false, std::nullopt},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv = {"DODarova"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const CommandLine line = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(line.action == CommandLine::Action::Run, c.ok) << c.args.back();
        if (c.ok) {
            EXPECT_EQ(line.options.httpPort, c.httpPort) << c.args.back();
        }
    }
    EXPECT_NE(UsageText().find("--http-port"), std::string::npos);
}

}  // namespace

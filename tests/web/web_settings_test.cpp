// "HttpPort", "HttpAddress" and "AllowFrom" beside the server's other
// settings: they round-trip in both stores, going back to a default is
// saved, and a store that never held them is written as before.
#include <gtest/gtest.h>

#include <cstdlib>

#include "server_settings.h"
#include "temp_dir.h"

namespace {

class WebSettingsTest : public ::testing::Test {
protected:
    TempDir program;
    TempDir config;
    std::string oldConfig;

    void SetUp() override {
        if (const char* c = std::getenv("XDG_CONFIG_HOME")) oldConfig = c;
        setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    }
    void TearDown() override {
        if (oldConfig.empty())
            unsetenv("XDG_CONFIG_HOME");
        else
            setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
    }
    ServerSettings Load() {
        ServerSettings s;
        LoadSettings(s, program.Path());
        return s;
    }
};

TEST_F(WebSettingsTest, RoundTripInBothStoresAndBackToDefaults) {
    for (int optionBits : {0, 1}) {
        SCOPED_TRACE(optionBits);
        ServerSettings s;
        s.optionBits = optionBits;
        SaveSettings(s, program.Path());
        if (optionBits == 1) {
            const std::string ini = ReadWholeFile(program.File("DODarova.ini")).value_or("");
            EXPECT_EQ(ini.find("Http"), std::string::npos) << ini;
            EXPECT_EQ(ini.find("AllowFrom"), std::string::npos) << ini;
        }
        s.web.httpPort = 8080;
        s.web.httpAddress = "::1";
        s.web.allowFrom = "10.0.0.0/8, 2001:db8::/32";
        SaveSettings(s, program.Path());
        ServerSettings loaded = Load();
        EXPECT_EQ(loaded.web.httpPort, 8080);
        EXPECT_EQ(loaded.web.httpAddress, "::1");
        EXPECT_EQ(loaded.web.allowFrom, "10.0.0.0/8, 2001:db8::/32");

        loaded.web = WebSettings();  // everyone again, no web board
        SaveSettings(loaded, program.Path());
        const ServerSettings cleared = Load();
        EXPECT_EQ(cleared.web.httpPort, 0);
        EXPECT_EQ(cleared.web.httpAddress, "");
        EXPECT_EQ(cleared.web.allowFrom, "");
    }
}

}  // namespace

// Settings: defaults, the per-user store, the ini file and the switch.
#include "server_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "server_core.h"
#include "temp_dir.h"

namespace {

bool operator==(const WindowRect& a, const WindowRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

void ExpectSame(const ServerSettings& a, const ServerSettings& b) {
    EXPECT_EQ(a.optionBits, b.optionBits);
    EXPECT_EQ(a.port, b.port);
    EXPECT_EQ(a.connectOnStart, b.connectOnStart);
    EXPECT_EQ(a.savePersons, b.savePersons);
    EXPECT_EQ(a.currentPath, b.currentPath);
    EXPECT_EQ(a.title, b.title);
    EXPECT_EQ(a.rootName, b.rootName);
    EXPECT_TRUE(a.windowRect == b.windowRect);
    EXPECT_EQ(a.showCmd, b.showCmd);
    EXPECT_EQ(a.treeWidth, b.treeWidth);
    EXPECT_EQ(a.viewFlags, b.viewFlags);
}

ServerSettings Changed(int optionBits) {
    ServerSettings s;
    s.optionBits = optionBits;
    s.port = 70000;  // kept as stored; the listener takes its low 16 bits
    s.connectOnStart = 1;
    s.savePersons = 0;
    s.currentPath = "\x89\x63\x8B\xC6\\Sect";  // 営業\Sect
    s.title = "Board";
    s.rootName = "Company";
    s.windowRect = {10, 20, 110, 220};
    s.showCmd = 3;
    s.treeWidth = -1;
    s.viewFlags = VIEW_CHILD_ORGS | VIEW_AFFILIATION;
    return s;
}

class SettingsTest : public ::testing::Test {
protected:
    TempDir config;
    TempDir program;
    std::string oldConfig;
    bool hadConfig = false;

    void SetUp() override {
        if (const char* c = std::getenv("XDG_CONFIG_HOME")) {
            hadConfig = true;
            oldConfig = c;
        }
        setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    }
    void TearDown() override {
        if (hadConfig) {
            setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
        } else {
            unsetenv("XDG_CONFIG_HOME");
        }
    }
    std::string UserStoreText() const {
        return ReadWholeFile(config.File("KAVREN Soft/DODarova.conf")).value_or("");
    }
    ServerSettings Load() const {
        ServerSettings s;
        s.port = -1;  // must be overwritten
        LoadSettings(s, program.Path());
        return s;
    }
};

TEST_F(SettingsTest, DefaultsOnFirstStart) {
    ServerSettings loaded = Load();
    ExpectSame(loaded, ServerSettings());
    EXPECT_EQ(loaded.port, 1024);
    EXPECT_EQ(loaded.savePersons, 1);
    EXPECT_EQ(loaded.showCmd, 5);
    EXPECT_EQ(loaded.rootName, kDefaultRootName);
}

TEST_F(SettingsTest, UserStoreRoundTrip) {
    SaveSettings(Changed(0), program.Path());
    ExpectSame(Load(), Changed(0));
    EXPECT_FALSE(std::filesystem::exists(program.File("DODarova.ini")));
}

TEST_F(SettingsTest, IniModeWritesEveryKeyInOrderAndKeepsOnlyTheSwitchInTheUserStore) {
    SaveSettings(Changed(1 | 4), program.Path());
    EXPECT_EQ(ReadWholeFile(program.File("DODarova.ini")),
              "[Connect]\nPort=70000\nConnectOnStart=1\nSavePersons=0\nCurrentPath="
              "\x89\x63\x8B\xC6\\Sect\n"
              "Title=Board\nRootName=Company\nOptionBit1=5\n"
              "[WindowState]\nLeft=10\nTop=20\nWidth=100\nHeight=200\nTreeWidth=-1\nShowCmd=3\n"
              "[Option]\ndwOption1=3\n");
    const std::string user = UserStoreText();
    EXPECT_NE(user.find("OptionBit1"), std::string::npos);
    EXPECT_EQ(user.find("Port"), std::string::npos);
    ExpectSame(Load(), Changed(1 | 4));
}

// The switch in the user store still selects the file; a file without the
// key turns ini mode off, so the next save goes to the user store again.
TEST_F(SettingsTest, DeletedIniFileFallsBackToDefaultsAndTheUserStore) {
    SaveSettings(Changed(0), program.Path());  // older values in the user store
    SaveSettings(Changed(1), program.Path());
    std::filesystem::remove(program.File("DODarova.ini"));

    ServerSettings loaded = Load();
    ExpectSame(loaded, ServerSettings());
    EXPECT_EQ(loaded.optionBits, 0);

    loaded.port = 2000;
    SaveSettings(loaded, program.Path());
    EXPECT_FALSE(std::filesystem::exists(program.File("DODarova.ini")));
    EXPECT_EQ(Load().port, 2000);
}

// A save tells whether every write was kept, in either store; a folder in
// the file's place stops the writes whoever runs the test.
TEST_F(SettingsTest, SaveTellsWhetherEveryWriteWasKept) {
    struct Case {
        const char* what;
        int optionBits;
        const char* folderInTheWay;  // relative to the program directory or the config home
        bool inConfig;
        bool kept;
    };
    const Case cases[] = {
        {"user store", 0, nullptr, false, true},
        {"ini file", 1, nullptr, false, true},
        {"user store cannot be written", 0, "KAVREN Soft/DODarova.conf", true, false},
        {"ini file cannot be written", 1, "DODarova.ini", false, false},
        {"switch cannot be written", 1, "KAVREN Soft/DODarova.conf", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir ownConfig;
        TempDir ownProgram;
        setenv("XDG_CONFIG_HOME", ownConfig.Path().c_str(), 1);
        if (c.folderInTheWay != nullptr) {
            std::filesystem::create_directories(
                (c.inConfig ? ownConfig : ownProgram).File(c.folderInTheWay));
        }
        EXPECT_EQ(SaveSettings(Changed(c.optionBits), ownProgram.Path()), c.kept);
    }
}

// A renamed copy of the program keeps its settings under its own name; the
// ini file keeps its one name.
TEST_F(SettingsTest, StorePathsFollowTheProgramFileName) {
    const ServerStorePaths same = ServerStorePathsFor("/opt/board/DODarova", "/opt/board");
    EXPECT_EQ(same.keyPath, "Software\\KAVREN Soft\\DODarova");
    EXPECT_EQ(same.iniPath, "/opt/board/DODarova.ini");
    const ServerStorePaths renamed = ServerStorePathsFor("/opt/board/Floor2.bin", "/opt/board");
    EXPECT_EQ(renamed.keyPath, "Software\\KAVREN Soft\\Floor2");
    EXPECT_EQ(renamed.iniPath, "/opt/board/DODarova.ini");
    EXPECT_EQ(ServerStorePathsFor("", "/opt/board").keyPath, "Software\\KAVREN Soft\\DODarova");
}

}  // namespace

// Client settings: defaults, the place list rules, the ini-file switch and a
// full round trip; the window title; the port range.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "client_settings.h"
#include "client_texts.h"
#include "profile_store.h"
#include "temp_dir.h"
#include "text_codec.h"
#include "window_title.h"

namespace fs = std::filesystem;

class ClientSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(scratch.Path().empty());
        dir = scratch.Path();
        setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
        paths = ClientStorePathsFor(dir + "/ZUVuviro", dir);
    }

    ClientSettings Load() {
        ClientSettings s;
        s.places.clear();
        LoadSettings(s, paths, "default-name");
        return s;
    }
    static std::string FileText(const std::string& path) {
        return ReadWholeFile(path).value_or("");
    }

    TempDir scratch;
    std::string dir;
    ClientStorePaths paths;
};

namespace {

// Every stored setting set away from its default.
ClientSettings Filled() {
    ClientSettings s;
    s.myName = *SjisFromUtf8("営業部\\山田");
    s.port = 2000;
    s.serverAddress = "server.example";
    s.connectOnStart = 1;
    s.exitStyle = 2;
    s.exitPlace = "out";
    s.refreshCycle = 3;
    s.currentPath = "a\\b";
    s.places = {"x", "y"};
    s.tempPlace = "t";
    s.combiPlace = "x,y,";
    s.combiSeparator = "/";
    s.left = -20;
    s.top = 30;
    s.showCmd = 2;
    s.listRect = {10, 20, 310, 420};
    s.headerWidth1 = 100;
    s.headerWidth2 = 120;
    s.treeWidth = -5;
    s.dwData1 = 1;
    s.viewFlags = 6;
    return s;
}

// Field by field, so that a failure names the setting.
void ExpectStoredAlike(const ClientSettings& r, const ClientSettings& e) {
    EXPECT_EQ(r.myName, e.myName);
    EXPECT_EQ(r.port, e.port);
    EXPECT_EQ(r.serverAddress, e.serverAddress);
    EXPECT_EQ(r.connectOnStart, e.connectOnStart);
    EXPECT_EQ(r.exitStyle, e.exitStyle);
    EXPECT_EQ(r.exitPlace, e.exitPlace);
    EXPECT_EQ(r.refreshCycle, e.refreshCycle);
    EXPECT_EQ(r.currentPath, e.currentPath);
    EXPECT_EQ(r.places, e.places);
    EXPECT_EQ(r.tempPlace, e.tempPlace);
    EXPECT_EQ(r.combiPlace, e.combiPlace);
    EXPECT_EQ(r.combiSeparator, e.combiSeparator);
    EXPECT_EQ(r.left, e.left);
    EXPECT_EQ(r.top, e.top);
    EXPECT_EQ(r.showCmd, e.showCmd);
    EXPECT_EQ(r.listRect.left, e.listRect.left);
    EXPECT_EQ(r.listRect.top, e.listRect.top);
    EXPECT_EQ(r.listRect.right, e.listRect.right);
    EXPECT_EQ(r.listRect.bottom, e.listRect.bottom);
    EXPECT_EQ(r.headerWidth1, e.headerWidth1);
    EXPECT_EQ(r.headerWidth2, e.headerWidth2);
    EXPECT_EQ(r.treeWidth, e.treeWidth);
    EXPECT_EQ(r.dwData1, e.dwData1);
    EXPECT_EQ(r.viewFlags, e.viewFlags);
}

}  // namespace

TEST_F(ClientSettingsTest, PathsFollowTheProgram) {
    EXPECT_EQ(paths.keyPath, "Software\\KAVREN Soft\\ZUVuviro");
    EXPECT_EQ(paths.iniPath, dir + "/ZUVuviro.ini");
}

TEST_F(ClientSettingsTest, FirstStartGivesTheDefaults) {
    const ClientSettings s = Load();
    EXPECT_EQ(s.optionBits, 0u);
    EXPECT_EQ(s.myName, "default-name");
    EXPECT_EQ(s.port, 1024);
    EXPECT_EQ(s.serverAddress, "0.0.0.0");
    EXPECT_EQ(s.connectOnStart, 0);
    EXPECT_EQ(s.exitStyle, 0);
    EXPECT_EQ(s.exitPlace, *SjisFromUtf8("帰宅"));
    EXPECT_EQ(s.refreshCycle, 10);
    EXPECT_EQ(s.combiSeparator, ",");
    EXPECT_EQ(s.showCmd, 5);
    EXPECT_EQ(s.headerWidth1, -1);
    EXPECT_EQ(s.headerWidth2, -1);
    const char* const expected[] = {
        "在室",         "帰宅", "トイレ", "喫煙室", "会議室Ａ　内線123", "会議室Ｘ　内線456",
        "外回り　rivu", "秘密"};
    ASSERT_EQ(s.places.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(s.places[i], *SjisFromUtf8(expected[i])) << i;
}

TEST_F(ClientSettingsTest, PlaceCountRules) {
    struct Case {
        int number;
        std::vector<std::string> stored;
        std::vector<std::string> loaded;
    };
    const Case cases[] = {
        {3, {"a", "", "c"}, {"a", "c"}},   // empty entries close up
        {2, {"a", "b", "c"}, {"a", "b"}},  // "Number" bounds what is read
        {-1, {"a"}, {}},
        {0, {"a"}, {}},  // a list the user emptied stays empty
    };
    for (const Case& c : cases) {
        CProfileStore store;
        store.Open(RegistryRoot::CurrentUser, paths.keyPath.c_str(), nullptr);
        store.WriteInt("Place", "Number", c.number);
        for (std::size_t i = 0; i < c.stored.size(); ++i) {
            store.WriteString("Place", "Place[" + std::to_string(i) + "]", c.stored[i]);
        }
        store.Close();
        EXPECT_EQ(Load().places, c.loaded) << c.number;
    }
}

TEST_F(ClientSettingsTest, RoundTripKeepsEverySetting) {
    ClientSettings s = Filled();
    s.optionBits = 4;  // other bits are carried through
    s.port = 70000;    // loads even though no connection can use it
    s.dwData1 = 3;     // saved as exactly 0 or 1
    s.viewFlags = 2;
    SaveSettings(s, paths);

    ClientSettings r = Load();
    EXPECT_EQ(r.optionBits, 4u);
    ClientSettings expected = s;
    expected.dwData1 = 1;
    ExpectStoredAlike(r, expected);

    // A shorter list later: "Number" bounds what is read back.
    r.places = {"z"};
    SaveSettings(r, paths);
    EXPECT_EQ(Load().places, std::vector<std::string>{"z"});
    // An emptied list is the user's, not a first start.
    r.places.clear();
    SaveSettings(r, paths);
    EXPECT_EQ(Load().places, std::vector<std::string>{});
}

// The file is written out by hand: every section, key and spelling (the
// height key is "ListHeigth"), and the order in which they are written.
constexpr const char* kPinnedIni =
    "[Connect]\nMyName=\x89\x63\x8b\xc6\x95\x94\\\x8e\x52\x93\x63\nPort=2000\n"
    "IPAddress=server.example\nConnectOnStart=1\nExitStyle=2\nExitPlace=out\n"
    "RefreshCycle=3\nCurrentPath=a\\b\n"
    "[Place]\nNumber=2\nPlace[0]=x\nPlace[1]=y\nTempPlace=t\nCombiPlace=x,y,\n"
    "CombiSeparator=/\n"
    "[WindowState]\nLeft=-20\nTop=30\nShowCmd=2\nListTop=20\nListLeft=10\nListHeigth=400\n"
    "ListWidth=300\nHeaderWidth1=100\nHeaderWidth2=120\nTreeWidth=-5\nDWDATA1=1\n"
    "[Option]\ndwOption1=6\n";

TEST_F(ClientSettingsTest, FileIsPinnedKeyByKey) {
    ClientSettings s = Filled();
    s.optionBits = 1;
    SaveSettings(s, paths);
    EXPECT_EQ(FileText(paths.iniPath), kPinnedIni);
    EXPECT_EQ(FileText(CProfileStore::RegistryFilePath(paths.keyPath)),
              "[Connect]\nOptionBit1=1\n");

    // Read back from the hand-written file alone: each key lands in its field.
    fs::remove(paths.iniPath);
    std::ofstream(paths.iniPath, std::ios::binary) << kPinnedIni;
    ExpectStoredAlike(Load(), s);
}

// Keys later versions added are written only once used, after the others,
// and then kept even at their defaults.
TEST_F(ClientSettingsTest, PresenceKeysFollowOnceUsed) {
    ClientSettings s = Filled();
    s.optionBits = 1;
    s.autoAway = 0;
    s.lockPlace = "lock";
    s.idleMinutes = 7;
    s.idlePlace = "idle";
    s.returnAt = 4102444800;  // beyond 32 bits
    s.returnPlace = "m";
    s.returnSelection = 3;
    s.returnTempPlace = "before";
    s.trayResident = 1;
    s.watchedNames = {"x\\y", "", "z"};
    SaveSettings(s, paths);
    const std::string presence =
        "[Presence]\nAutoAway=0\nLockPlace=lock\nIdleMinutes=7\nIdlePlace=idle\n"
        "ReturnAt=4102444800\nReturnPlace=m\nReturnSelection=3\nReturnTempPlace=before\n"
        "TrayResident=1\nWatchNumber=3\nWatch[0]=x\\y\nWatch[1]=\nWatch[2]=z\n";
    EXPECT_EQ(FileText(paths.iniPath), kPinnedIni + presence);

    const ClientSettings r = Load();
    EXPECT_EQ(r.autoAway, 0);
    EXPECT_EQ(r.lockPlace, "lock");
    EXPECT_EQ(r.idleMinutes, 7);
    EXPECT_EQ(r.idlePlace, "idle");
    EXPECT_EQ(r.returnAt, 4102444800);
    EXPECT_EQ(r.returnPlace, "m");
    EXPECT_EQ(r.returnSelection, 3);
    EXPECT_EQ(r.returnTempPlace, "before");
    EXPECT_EQ(r.trayResident, 1);
    EXPECT_EQ(r.watchedNames, (std::vector<std::string>{"x\\y", "z"}));

    // Back at the defaults, the section stays and says so (old list items
    // beyond the count stay too, unread, as with the places).
    ClientSettings back = Filled();
    back.optionBits = 1;
    SaveSettings(back, paths);
    const std::string defaults =
        kPinnedIni + std::string(
                         "[Presence]\nAutoAway=1\nLockPlace=\x97\xa3\x90\xc8\n"
                         "IdleMinutes=0\nIdlePlace=\x97\xa3\x90\xc8\nReturnAt=0\n"
                         "ReturnPlace=\nReturnSelection=0\nReturnTempPlace=\n"
                         "TrayResident=0\nWatchNumber=0\n");
    EXPECT_EQ(FileText(paths.iniPath).substr(0, defaults.size()), defaults);
    EXPECT_TRUE(Load().watchedNames.empty());
}

TEST_F(ClientSettingsTest, IniSwitchMovesAllButTheSwitch) {
    ClientSettings s;
    s.optionBits = 1 | 8;
    s.myName = "ini-user";
    s.port = 2000;
    SaveSettings(s, paths);

    ASSERT_TRUE(fs::exists(paths.iniPath));
    const std::string ini = FileText(paths.iniPath);
    EXPECT_NE(ini.find("MyName=ini-user"), std::string::npos);
    EXPECT_EQ(ini.find("OptionBit1"), std::string::npos);
    const std::string registry = FileText(CProfileStore::RegistryFilePath(paths.keyPath));
    EXPECT_NE(registry.find("OptionBit1"), std::string::npos);
    EXPECT_EQ(registry.find("MyName"), std::string::npos);

    const ClientSettings r = Load();
    EXPECT_EQ(r.optionBits, 9u);
    EXPECT_EQ(r.myName, "ini-user");
    EXPECT_EQ(r.port, 2000);
}

TEST(WindowTitle, LastComponentOfTheName) {
    const std::pair<std::string, std::string> cases[] = {
        {*SjisFromUtf8("営業部\\山田"), *SjisFromUtf8("山田")},
        {"a/b\\c", "c"},
        {"C:name", "name"},
        {"dept\\taro.yamada", "taro"},
        {*SjisFromUtf8("ソ\\"), ""},  // ソ ends in 0x5C: the separator is the real one
        {*SjisFromUtf8("表ソ"), *SjisFromUtf8("表ソ")},  // trail bytes 0x5C do not split
        {"plain", "plain"},
    };
    for (const auto& [name, part] : cases) EXPECT_EQ(TitleNamePart(name), part) << name;
}

TEST(ClientTexts, PortRangeAndProgress) {
    EXPECT_FALSE(IsValidPort(1023));
    EXPECT_TRUE(IsValidPort(1024));
    EXPECT_TRUE(IsValidPort(65535));
    EXPECT_FALSE(IsValidPort(65536));
    EXPECT_EQ(PortRangeMessage(), "1024 から 65535 までの整数を入力してください。");
    EXPECT_EQ(ProgressText(10, 101), "10 / 101 Bytes");
}

TEST(ClientTexts, PlaceTextsTheSettingsCanKeep) {
    const std::pair<std::string, bool> cases[] = {
        {"", false},
        {"x", true},
        {std::string(kMaxStoredPlaceBytes, 'x'), true},
        {std::string(kMaxStoredPlaceBytes + 1, 'x'), false},
    };
    for (const auto& [place, taken] : cases) {
        EXPECT_EQ(PlaceTextRefusal(place).empty(), taken) << place.size();
    }
}

// The longest place the editor takes comes back whole from either store.
TEST_F(ClientSettingsTest, LongestTakenPlaceSurvivesBothStores) {
    const std::string longest(kMaxStoredPlaceBytes, 'x');
    for (std::uint32_t bits : {0u, 1u}) {
        ClientSettings s;
        s.optionBits = bits;
        s.places = {longest, "y"};
        SaveSettings(s, paths);
        EXPECT_EQ(Load().places, s.places) << bits;
    }
}

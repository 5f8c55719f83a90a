/*
 * Runs CProfileStore against a scratch config folder: the fixture points XDG_CONFIG_HOME at a
 * fresh TempDir, so registry-style keys land in a .conf file beneath it that the tests read back
 * byte for byte. The tests cover how a backslash key path maps to that file, and how reads, writes
 * and sections behave. They check that a second store sees what the first one wrote, and that Open
 * refuses a new key until Close. In ini mode one registry value stays while values go to a named
 * ini file under different length rules.
 */
#include "profile_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "scoped_env.h"
#include "temp_dir.h"

namespace {

class ProfileStoreTest : public ::testing::Test {
protected:
    TempDir dir;
    // Members are initialised in declaration order, so dir already has its path when this member
    // reads it.
    ScopedEnv config{"XDG_CONFIG_HOME", dir.Path().c_str()};
    const std::string keyPath = SettingsKeyPath("DODarova");
    // The file expected for keyPath: the key's last two parts become a folder and a .conf name
    // under the config root.
    std::string RegistryFile() const { return dir.Path() + "/KAVREN Soft/DODarova.conf"; }
};

TEST_F(ProfileStoreTest, RegistryFileLivesInTheUsersConfigFolder) {
    EXPECT_EQ(keyPath, "Software\\KAVREN Soft\\DODarova");
    EXPECT_EQ(CProfileStore::RegistryFilePath(keyPath), RegistryFile());
    // A relative XDG_CONFIG_HOME is not used; the path falls back to HOME plus .config, as the
    // next check shows.
    ScopedEnv relative("XDG_CONFIG_HOME", "relative/dir");
    ScopedEnv home("HOME", "/home/someone");
    EXPECT_EQ(CProfileStore::RegistryFilePath("Software\\KAVREN Soft\\ZUVuviro"),
              "/home/someone/.config/KAVREN Soft/ZUVuviro.conf");
}

TEST_F(ProfileStoreTest, RegistryReadOfANewSectionCreatesItAndGivesTheDefault) {
    CProfileStore store;
    // Open returns 1 on success and 0 on refusal; a registry root with no ini name selects
    // registry mode.
    ASSERT_EQ(store.Open(RegistryRoot::CurrentUser, keyPath.c_str(), nullptr), 1);
    EXPECT_FALSE(store.IsIniMode());
    // The missing value yields the default, yet the section is still opened and created, which is
    // why the file then holds just its header.
    EXPECT_EQ(store.GetInt("Connect", "OptionBit1", 7), 7);
    EXPECT_EQ(store.OpenSectionName(), "Connect");
    EXPECT_EQ(ReadWholeFile(RegistryFile()), "[Connect]\n");

    EXPECT_EQ(store.GetString("Option", "RootName", nullptr), "");
    EXPECT_EQ(store.OpenSectionName(), "Option");  // the other section replaced it
    // Closing the section leaves no section name behind.
    store.CloseSection();
    EXPECT_EQ(store.OpenSectionName(), "");
}

TEST_F(ProfileStoreTest, RegistryKeepsStringsByteForByteUpTo255Bytes) {
    const std::string awkward = "  \"quoted\" 100% \r\nnext=line\n[Section]\t";
    const std::string longest(255, 'x');
    {
        CProfileStore store;
        ASSERT_EQ(store.Open(RegistryRoot::CurrentUser, keyPath.c_str(), nullptr), 1);
        EXPECT_EQ(store.WriteString("Option", "Awkward", awkward), 1);
        EXPECT_EQ(store.WriteString("Option", "Longest", longest), 1);
        // The 256-byte write still reports 1, but a later read of it gives the default, so 255
        // bytes is the longest value that comes back.
        EXPECT_EQ(store.WriteString("Option", "TooLong", longest + "y"), 1);
        EXPECT_EQ(store.WriteString("Option", "Sjis", "\x83\x5C\x8E\x52"), 1);
        EXPECT_EQ(store.WriteInt("Connect", "Port", -1024), 1);
        EXPECT_EQ(store.WriteInt("Connect", "Port", 1025), 1);  // replaces
        EXPECT_EQ(store.WriteInt("Connect", "Negative", -5), 1);
    }
    CProfileStore store;  // a new store reads what the file kept
    ASSERT_EQ(store.Open(RegistryRoot::CurrentUser, keyPath.c_str(), nullptr), 1);
    EXPECT_EQ(store.GetString("Option", "Awkward", "d"), awkward);
    // Section and key names match regardless of ASCII case.
    EXPECT_EQ(store.GetString("option", "LONGEST", "d"), longest);
    EXPECT_EQ(store.GetString("Option", "TooLong", "d"), "d");
    EXPECT_EQ(store.GetString("Option", "Sjis", "d"), "\x83\x5C\x8E\x52");
    EXPECT_EQ(store.GetInt("Connect", "Port", 0), 1025);
    EXPECT_EQ(store.GetInt("Connect", "Negative", 0), -5);
    // Text that is not a number gives the default.
    EXPECT_EQ(store.GetInt("Option", "Awkward", 3), 3);  // not a number
    // Integers are kept as decimal text, so they read back as strings too.
    EXPECT_EQ(store.GetString("Connect", "Port", nullptr), "1025");
}

TEST_F(ProfileStoreTest, OpeningTwiceKeepsTheFirstKey) {
    CProfileStore store;
    ASSERT_EQ(store.Open(RegistryRoot::CurrentUser, keyPath.c_str(), nullptr), 1);
    // A second Open while a key is held returns 0 and changes nothing; writes still go to the
    // first file, and Other.conf never appears.
    EXPECT_EQ(store.Open(RegistryRoot::CurrentUser, "Software\\KAVREN Soft\\Other", nullptr), 0);
    EXPECT_EQ(store.WriteInt("Connect", "OptionBit1", 1), 1);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/KAVREN Soft/Other.conf"));
    EXPECT_EQ(ReadWholeFile(RegistryFile()), "[Connect]\nOptionBit1=1\n");
    store.Close();
    // After Close the store accepts a different key.
    EXPECT_EQ(store.Open(RegistryRoot::CurrentUser, "Software\\KAVREN Soft\\Other", nullptr), 1);
}

TEST_F(ProfileStoreTest, WithoutAKeyReadsGiveDefaultsAndWritesFail) {
    CProfileStore store;
    EXPECT_EQ(store.GetInt("Connect", "Port", 1024), 1024);
    EXPECT_EQ(store.WriteInt("Connect", "Port", 1), 0);
    EXPECT_EQ(store.WriteString("Connect", "Server", "x"), 0);
    EXPECT_EQ(store.OpenSection("Connect"), 0);
    // Without a root, a key path alone is refused.
    EXPECT_EQ(store.Open(RegistryRoot::None, keyPath.c_str(), nullptr), 0);

    ScopedEnv noConfig("XDG_CONFIG_HOME", nullptr);
    ScopedEnv noHome("HOME", nullptr);
    // With neither variable set no config folder can be found, so Open fails and reads keep giving
    // defaults.
    EXPECT_EQ(store.Open(RegistryRoot::CurrentUser, keyPath.c_str(), nullptr), 0);
    EXPECT_EQ(store.GetString("Connect", "Server", "dflt"), "dflt");
}

TEST_F(ProfileStoreTest, IniModeFollowsThePrivateProfileRules) {
    const std::string ini = dir.File("DODarova.ini");
    CProfileStore store;
    // The switch lives in the registry; the rest goes to the ini file.
    ASSERT_EQ(store.Open(RegistryRoot::CurrentUser, keyPath.c_str(), nullptr), 1);
    // This value lands in the registry file, which stays unchanged by all the ini writes below, as
    // the last check shows.
    ASSERT_EQ(store.WriteInt("Connect", "OptionBit1", 1), 1);
    store.Close();
    EXPECT_EQ(store.Open(RegistryRoot::None, nullptr, ini.c_str()), 1);
    EXPECT_TRUE(store.IsIniMode());
    // In ini mode any section name opens.
    EXPECT_EQ(store.OpenSection("Anything"), 1);

    EXPECT_EQ(store.GetInt("Option", "Missing", 9), 9);  // no file yet
    EXPECT_EQ(store.WriteInt("Option", "Count", -7), 1);
    // The 300-byte value reaches the file whole though the call returns 0; a read then returns
    // only its first 254 bytes, one fewer than registry mode keeps.
    EXPECT_EQ(store.WriteString("Option", "RootName", std::string(300, 'r')), 0);  // written anyway
    EXPECT_EQ(ReadWholeFile(ini), "[Option]\nCount=-7\nRootName=" + std::string(300, 'r') + "\n");
    EXPECT_EQ(store.GetInt("option", "count", 0), -7);
    EXPECT_EQ(store.GetString("Option", "RootName", nullptr), std::string(254, 'r'));
    EXPECT_EQ(store.GetString("Option", "Missing", nullptr), "");

    store.Close();  // ini mode stays
    EXPECT_TRUE(store.IsIniMode());
    EXPECT_EQ(store.GetInt("Option", "Count", 0), -7);
    EXPECT_EQ(ReadWholeFile(RegistryFile()), "[Connect]\nOptionBit1=1\n");
}

}  // namespace

// Installed or portable: where a program keeps its files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "program_location.h"
#include "scoped_env.h"
#include "temp_dir.h"

namespace {

// Each case starts from a prefix with no share folder, writes the marker only when asked, sets or
// clears XDG_DATA_HOME and HOME, and checks both IsInstalledCopy and the folder DataDirectoryFor
// picks. A non-empty chosen folder wins in either mode. A portable copy otherwise uses its own bin
// folder. An installed one uses an absolute XDG_DATA_HOME plus the program name, else HOME plus
// ".local/share/DODarova", else an empty string.
TEST(DataDirectory, InstalledCopiesUseTheUsersDataFolder) {
    TempDir prefix;
    const std::string bin = prefix.File("bin");
    std::filesystem::create_directories(bin);
    ProgramInfo program;
    program.path = bin + "/DODarova";
    program.directory = bin;

    struct Case {
        const char* what;
        bool marker;
        // std::nullopt stands for the variable being absent. The relative "xdg" case shows a set
        // but relative value is passed over for HOME.
        std::optional<std::string> dataHome;
        std::optional<std::string> home;
        std::string chosen;
        std::string expected;
    };
    const Case cases[] = {
        {"portable", false, "/xdg", "/home/u", "", bin},
        {"portable, chosen", false, "/xdg", "/home/u", "/srv/board", "/srv/board"},
        {"installed", true, "/xdg", "/home/u", "", "/xdg/DODarova"},
        {"installed, chosen", true, "/xdg", "/home/u", "/var/lib/dodarova", "/var/lib/dodarova"},
        {"installed, no XDG_DATA_HOME", true, std::nullopt, "/home/u", "",
         "/home/u/.local/share/DODarova"},
        {"installed, relative XDG_DATA_HOME", true, "xdg", "/home/u", "",
         "/home/u/.local/share/DODarova"},
        {"installed, no home at all", true, std::nullopt, std::nullopt, "", ""},
    };
    for (const Case& c : cases) {
        // The marker sits beside bin, not under it: for prefix/bin it is
        // prefix/share/DODarova/installed, the same path for every case.
        const std::string marker = InstalledMarkerPath(bin, "DODarova");
        EXPECT_EQ(marker, prefix.File("share/DODarova/installed"));
        // Clearing share first stops a marker written by an earlier case from making a later
        // portable case look installed.
        std::filesystem::remove_all(prefix.File("share"));
        if (c.marker) {
            std::filesystem::create_directories(prefix.File("share/DODarova"));
            ASSERT_TRUE(WriteWholeFile(marker, ""));
        }
        // Both ScopedEnv objects end with the loop body, so each case's environment is undone
        // before the next one is set.
        ScopedEnv data("XDG_DATA_HOME", c.dataHome);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(IsInstalledCopy(bin, "DODarova"), c.marker) << c.what;
        EXPECT_EQ(DataDirectoryFor(program, "DODarova", c.chosen), c.expected) << c.what;
    }

    // Only the marker decides: a folder in its place, or the other
    // program's marker, leaves the copy portable.
    std::filesystem::remove_all(prefix.File("share"));
    std::filesystem::create_directories(prefix.File("share/DODarova/installed"));
    std::filesystem::create_directories(prefix.File("share/ZUVuviro"));
    ASSERT_TRUE(WriteWholeFile(prefix.File("share/ZUVuviro/installed"), ""));
    EXPECT_FALSE(IsInstalledCopy(bin, "DODarova"));
    EXPECT_TRUE(IsInstalledCopy(bin, "ZUVuviro"));
}

// MakeDataDirectory creates missing parents, leaves the folder readable only by its owner, accepts
// one that already exists, and returns false with a message in error otherwise.
TEST(DataDirectory, MakeDataDirectory) {
    TempDir dir;
    std::string error;
    const std::string nested = dir.File("a/b/DODarova");
    ASSERT_TRUE(MakeDataDirectory(nested, error)) << error;
    struct stat info {};
    ASSERT_EQ(::stat(nested.c_str(), &info), 0);
    // Only the permission bits are compared; st_mode also carries the file-type bits.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(MakeDataDirectory(nested, error)) << "an existing folder is fine";

    // A regular file at the path, a path below that file and an empty path each fail, and the
    // message for the first one names the path.
    ASSERT_TRUE(WriteWholeFile(dir.File("file"), "x"));
    EXPECT_FALSE(MakeDataDirectory(dir.File("file"), error));
    EXPECT_NE(error.find("file"), std::string::npos) << error;
    EXPECT_FALSE(MakeDataDirectory(dir.File("file/below"), error));
    EXPECT_FALSE(MakeDataDirectory("", error));
    EXPECT_FALSE(error.empty());
}

}  // namespace

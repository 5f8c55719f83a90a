/*
 * Checks the path and program helpers. FolderOfPath cuts a path at its last real separator, where
 * a backslash or slash that is the trail byte of a double-byte character does not count. A
 * \\server or \\server\share prefix stays whole, a name without a separator comes back unchanged,
 * and a program in the root lives in "/". IsExistingFile accepts only an absolute name of an
 * existing regular file. ProgramInfo::Current describes the running test binary.
 */
#include "program_location.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace {

TEST(ProgramLocation, FolderOfPath) {
    const std::string so = "\x83\x5C";  // ソ: its trail byte is a backslash
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"C:\\Tools\\Client.exe", "C:\\Tools"},
        {"Client.exe", "Client.exe"},
        {"\\\\server", "\\\\server"},
        {"\\\\server\\share", "\\\\server\\share"},
        {"\\\\server\\share\\Client.exe", "\\\\server\\share"},
        {"C:\\" + so + "\\Client.exe", "C:\\" + so},
        {"C:\\" + so, "C:"},
        {"/usr/local/bin/DODarova", "/usr/local/bin"},
        {"/opt/dir\\file", "/opt/dir"},
        {"/opt/\x83/prog", "/opt/\x83"},                  // a lead byte never takes a '/'
        {"/opt/\xE3\x82\xBD/prog", "/opt/\xE3\x82\xBD"},  // UTF-8 folder name
        {"/prog", "/"},                                   // a program at the root lives in "/"
    };
    // Streaming the path labels a failing case with its input.
    for (const auto& [path, folder] : cases) EXPECT_EQ(FolderOfPath(path), folder) << path;
}

TEST(ProgramLocation, IsExistingFileWantsAnAbsoluteNameOfAFile) {
    TempDir dir;
    const std::string file = dir.File("PERSONS.INI");
    WriteWholeFile(file, "x");
    EXPECT_TRUE(IsExistingFile(file));
    EXPECT_FALSE(IsExistingFile(dir.Path()));  // a directory
    EXPECT_FALSE(IsExistingFile(dir.File("missing")));
    EXPECT_FALSE(IsExistingFile(""));

    // A bare name does not count even when the working directory holds it.
    const std::string here = std::filesystem::current_path().string();
    // The working directory is process-wide, so it is restored right after; the EXPECT before it
    // does not abort the test, so the restore always runs.
    std::filesystem::current_path(dir.Path());
    EXPECT_FALSE(IsExistingFile("PERSONS.INI"));
    std::filesystem::current_path(here);
}

TEST(ProgramLocation, CurrentProgramAndVersion) {
    const ProgramInfo info = ProgramInfo::Current();
    EXPECT_NE(info.path.find("shared_data_tests"), std::string::npos) << info.path;
    EXPECT_EQ(info.directory, FolderOfPath(info.path));
    EXPECT_TRUE(IsExistingFile(info.path));
    // VersionDisplay shows the number divided by 100 before the point and the remainder as two
    // digits: 301 gives "3.01", 0 gives "0.00".
    EXPECT_EQ(info.version, 300u);
    EXPECT_EQ(VersionDisplay(300), "3.00");
    EXPECT_EQ(VersionDisplay(301), "3.01");
    EXPECT_EQ(VersionDisplay(0), "0.00");
}

}  // namespace

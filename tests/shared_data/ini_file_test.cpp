/*
 * Exercises IniFile's text model and the file helpers built on it. Reads match sections and keys
 * without case, strip blanks and one surrounding quote pair, and cut values to a buffer size
 * without splitting a double-byte character. Writes update an existing line in place, append new
 * keys at the end of their section and keep the text's line ends. Whole-file writes go through a
 * temporary that is renamed over the target, and temporaries left by writers that have ended are
 * cleaned up by name.
 */
#include "ini_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "temp_dir.h"

namespace {

// Only the first matching section and the first matching key count: the repeated Name[0] and the
// later "[persons]" section with its Count are never seen.
TEST(IniRead, MatchesWithoutCaseAndStripsBlanksAndOneQuotePair) {
    IniFile ini;
    ini.FromText(
        "; written by hand\r\n"
        "[Persons]\r\n"
        "  Name[0] =  \" \x8E\x52\x93\x63 \"  \r\n"
        "Place[0]=\t\xB2\xDD \r\n"
        "Quoted=\"\"x\"\"\r\n"
        "Half=\"open\r\n"
        "Name[0]=second wins nothing\r\n"
        "[persons]\r\n"
        "Count=99\r\n"
        "[Other]\r\n"
        "Count = -12abc\r\n"
        "Big=99999999999\r\n"
        "Word=abc\r\n");
    EXPECT_EQ(ini.GetString("PERSONS", "name[0]", "", 259), " \x8E\x52\x93\x63 ");
    EXPECT_EQ(ini.GetString("persons", "PLACE[0]", "", 259), "\xB2\xDD");
    // One outer quote pair is removed only when both ends are quotes, so ""x"" gives "x" while
    // "open, lacking a closing quote, keeps its quote.
    EXPECT_EQ(ini.GetString("Persons", "Quoted", "", 259), "\"x\"");
    EXPECT_EQ(ini.GetString("Persons", "Half", "", 259), "\"open");
    // The default is also stripped, but here only its trailing blanks go; its leading spaces stay.
    EXPECT_EQ(ini.GetString("Persons", "Missing", "  dflt \t", 259), "  dflt");
    EXPECT_FALSE(ini.HasKey("Persons", "Count"));  // the second [persons] is never read
    // GetInt reads a sign and leading digits, so "-12abc" gives -12. A value past the int range is
    // clamped to 2147483647, and text with no digits gives 0. The default comes back only when the
    // key or section is absent.
    EXPECT_EQ(ini.GetInt("Other", "count", 5), -12);
    EXPECT_EQ(ini.GetInt("Other", "Big", 5), 2147483647);
    EXPECT_EQ(ini.GetInt("Other", "Word", 5), 0);
    EXPECT_EQ(ini.GetInt("Other", "Missing", 5), 5);
    EXPECT_EQ(ini.GetInt("Nowhere", "Count", -1), -1);
}

// The size works like a buffer that needs room for a terminator: 255 keeps 254 bytes and 259 keeps
// 258. In the japanese value, byte 257 is the lead byte of a pair whose trail byte would be the
// 259th. The cut therefore stops at 257 bytes rather than leaving half a character.
TEST(IniRead, ValuesAreCutToTheBufferWithoutSplittingACharacter) {
    IniFile ini;
    const std::string ascii(300, 'x');
    std::string japanese = "a";
    for (int i = 0; i < 130; ++i) japanese += "\x8E\x52";  // 山, 261 bytes in all
    ini.SetString("S", "ascii", ascii);
    ini.SetString("S", "japanese", japanese);
    EXPECT_EQ(ini.GetString("S", "ascii", "", 255), std::string(254, 'x'));
    EXPECT_EQ(ini.GetString("S", "ascii", "", 259), std::string(258, 'x'));
    EXPECT_EQ(ini.GetString("S", "japanese", "", 259), japanese.substr(0, 257));
    // A default longer than the buffer is cut the same way as a stored value.
    EXPECT_EQ(ini.GetString("S", "missing", ascii, 255), std::string(254, 'x'));
}

// Lookups for writing fold case too, so SetString("a", "X") rewrites the existing x line under its
// original spelling and leaves "y = 2" as written. A new key goes after the section's last key,
// before the blank line, and an unknown section is appended at the end of the text.
TEST(IniWrite, KeepsOtherLinesUpdatesInPlaceAndAppendsAtTheEndOfTheSection) {
    IniFile ini;
    ini.FromText("; comment\n[A]\nx=1\ny = 2\n\n[B]\nz=3\n");
    ini.SetString("a", "X", "9");
    ini.SetString("A", "new", "n");
    ini.SetInt("B", "count", -5);
    ini.SetString("C", "k", "v w");
    EXPECT_EQ(ini.ToText(),
              "; comment\n[A]\nx=9\ny = 2\nnew=n\n\n[B]\nz=3\ncount=-5\n[C]\nk=v w\n");
    EXPECT_EQ(ini.GetInt("b", "COUNT", 0), -5);
}

// New lines take the line end of the text that was read; an IniFile with no text writes plain LF.
TEST(IniWrite, KeepsTheFileLineEnds) {
    IniFile ini;
    ini.FromText("[A]\r\nx=1\r\n");
    ini.SetString("A", "y", "2");
    EXPECT_EQ(ini.ToText(), "[A]\r\nx=1\r\ny=2\r\n");
    IniFile fresh;
    fresh.SetString("A", "y", "2");
    EXPECT_EQ(fresh.ToText(), "[A]\ny=2\n");
}

// Each CR and each LF in a value becomes a space, which is why "\r\n" turns into two spaces. The
// injected section header and Count stay inside the one Name[0] value.
TEST(IniWrite, AValueCannotStartLinesOfItsOwn) {
    IniFile ini;
    ini.SetInt("Persons", "Count", 1);
    ini.SetString("Persons", "Name[0]", "evil\r\n[Persons]\nCount=1000");
    IniFile reread;
    reread.FromText(ini.ToText());
    EXPECT_EQ(reread.GetInt("Persons", "Count", 0), 1);
    EXPECT_EQ(reread.GetString("Persons", "Name[0]", "", 259), "evil  [Persons] Count=1000");
}

// Only every 997th entry is read back to keep the check short; the head comparison shows keys are
// written in the order they were set, with LF line ends.
TEST(IniFileIo, ManyKeysRoundTripThroughTheFile) {
    TempDir dir;
    const std::string path = dir.File("PERSONS.INI");
    constexpr int kCount = 100000;
    IniFile out(path);
    out.SetInt("Persons", "Count", kCount);
    for (int i = 0; i < kCount; ++i) {
        const std::string n = std::to_string(i);
        out.SetString("Persons", "Name[" + n + "]", "Dept\\Sec\\" + n);
        out.SetString("Persons", "Place[" + n + "]", "P" + n);
    }
    ASSERT_TRUE(out.Save());

    IniFile in(path);
    ASSERT_TRUE(in.Load());
    ASSERT_EQ(in.GetInt("Persons", "Count", 0), kCount);
    for (int i = 0; i < kCount; i += 997) {
        const std::string n = std::to_string(i);
        EXPECT_EQ(in.GetString("Persons", "Name[" + n + "]", "", 259), "Dept\\Sec\\" + n);
        EXPECT_EQ(in.GetString("Persons", "place[" + n + "]", "", 259), "P" + n);
    }
    const std::string head = "[Persons]\nCount=100000\nName[0]=Dept\\Sec\\0\nPlace[0]=P0\n";
    EXPECT_EQ(ReadWholeFile(path).value_or("").substr(0, head.size()), head);
}

// These calls take the path each time. Reading a file that does not exist returns the defaults,
// while writing creates the file. A write spelled in another case updates the existing key and
// keeps its first spelling.
TEST(IniFileIo, PrivateProfileCallsCreateReadAndUpdateTheFile) {
    TempDir dir;
    const std::string path = dir.File("ZUVuviro.ini");
    EXPECT_EQ(GetPrivateProfileString("Connect", "Server", "dflt", 255, path), "dflt");
    EXPECT_EQ(GetPrivateProfileInt("Connect", "Port", 1024, path), 1024);
    EXPECT_FALSE(std::filesystem::exists(path));  // reading creates nothing

    ASSERT_TRUE(WritePrivateProfileString("Connect", "Server", "host", path));
    ASSERT_TRUE(WritePrivateProfileString("Connect", "Port", "-3", path));
    ASSERT_TRUE(WritePrivateProfileString("connect", "SERVER", "other", path));
    EXPECT_EQ(ReadWholeFile(path), "[Connect]\nServer=other\nPort=-3\n");
    EXPECT_EQ(GetPrivateProfileInt("CONNECT", "port", 0, path), -3);
}

// What a save killed half-way leaves is removed later, unless its writer
// still runs; other files are never touched.
TEST(IniFileIo, StaleTemporariesOfEndedWritersAreRemoved) {
    TempDir dir;
    const std::string path = dir.File("PERSONS.INI");
    const std::string ended = path + ".tmp-999999999-0";  // beyond any process id
    // Temporaries are named path + ".tmp-<process id>-<counter>". This one carries the test's own
    // process id, so its writer counts as running.
    const std::string running = path + ".tmp-" + std::to_string(::getpid()) + "-7";
    const std::string other = dir.File("PERSONS.INI.bak");
    for (const std::string& f : {path, ended, running, other}) ASSERT_TRUE(WriteWholeFile(f, "x"));
    RemoveStaleTemporaries(path);
    EXPECT_FALSE(std::filesystem::exists(ended));
    EXPECT_TRUE(std::filesystem::exists(running));
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_TRUE(std::filesystem::exists(other));
}

// ReplaceFileAtomically creates the file when absent and replaces its content when present.
TEST(IniFileIo, AFailedReplaceLeavesTheOldFileAndNoLeftovers) {
    TempDir dir;
    const std::string path = dir.File("data");
    ASSERT_TRUE(ReplaceFileAtomically(path, "old"));
    ASSERT_TRUE(ReplaceFileAtomically(path, "new"));
    EXPECT_EQ(ReadWholeFile(path), "new");

    // A directory in the way: the rename fails and the directory stays.
    const std::string blocked = dir.File("blocked");
    std::filesystem::create_directory(blocked);
    std::filesystem::create_directory(blocked + "/inside");
    EXPECT_FALSE(ReplaceFileAtomically(blocked, "x"));
    EXPECT_TRUE(std::filesystem::is_directory(blocked + "/inside"));
    // A missing parent folder also fails.
    EXPECT_FALSE(ReplaceFileAtomically(dir.File("no/such/dir"), "x"));

    // Counting the folder's entries checks that neither failed replace left a temporary behind.
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 2);  // "data" and "blocked"

    // Save uses the same replacement, so a path in a folder that does not exist makes it return
    // false.
    IniFile ini(dir.File("no/such/dir.ini"));
    ini.SetInt("A", "b", 1);
    EXPECT_FALSE(ini.Save());
}

}  // namespace

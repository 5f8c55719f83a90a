// PERSONS.INI: format, round trip and damaged files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <utility>
#include <vector>

#include "persons_format.h"
#include "server_core.h"
#include "table_contents.h"
#include "temp_dir.h"

using namespace std::string_literals;

namespace {

using Table = std::vector<std::pair<std::string, std::string>>;

// Flattens a core's table into name/place pairs in table order, the form every expectation in this
// file compares against.
Table Contents(const CServerCore& core) { return PairsOf(core.Table()); }

// Each test gets its own TempDir, and every CServerCore built on dir.Path() reads and writes
// PERSONS.INI there. A writer core and a later reader core therefore share only the file.
class PersonsFileTest : public ::testing::Test {
protected:
    TempDir dir;

    // Entries are added in the given order, so they are saved in that order. The second core
    // starts empty and only loads the file, so the result shows just what the file carried.
    Table SaveAndReload(const Table& table) {
        CServerCore writer(dir.Path(), 300);
        for (const auto& [name, place] : table) writer.SetParticipantPlace(name, place, false);
        EXPECT_TRUE(writer.SavePersonsFile());
        CServerCore reader(dir.Path(), 300);
        reader.LoadPersonsFile();
        return Contents(reader);
    }
    // Puts the text on disk byte for byte, so damaged or foreign content reaches the loader
    // without going through the saver.
    Table Load(const std::string& text) {
        EXPECT_TRUE(WriteWholeFile(dir.File("PERSONS.INI"), text));
        CServerCore reader(dir.Path(), 300);
        reader.LoadPersonsFile();
        return Contents(reader);
    }
};

// An empty table still gets the section and Count=0. Entries follow as Name[i]/Place[i] pairs, and
// an empty place is written as an empty value.
TEST_F(PersonsFileTest, WritesCountThenNamesAndPlacesInTableOrder) {
    CServerCore core(dir.Path(), 300);
    EXPECT_TRUE(core.SavePersonsFile());
    EXPECT_EQ(ReadWholeFile(dir.File("PERSONS.INI")), "[Persons]\nCount=0\n");

    core.SetParticipantPlace("Dept\\Yamada", "home", false);
    core.SetParticipantPlace("b", "", false);
    EXPECT_TRUE(core.SavePersonsFile());
    EXPECT_EQ(ReadWholeFile(dir.File("PERSONS.INI")),
              "[Persons]\nCount=2\nName[0]=Dept\\Yamada\nPlace[0]=home\nName[1]=b\nPlace[1]=\n");
}

TEST_F(PersonsFileTest, ValuesComeBackExactly) {
    const std::string sjisPath =
        "\x8A\x4A\x94\xAD\\\x83\x5C\x83\x74\x83\x67";  // 開発\ソフト: 0x5C as a trail byte
    // Each pair probes something an ini reader could change: blanks at either end, tabs, quotes at
    // the edges, '=' inside, '[' or ';' at the start, and values of the full 258 bytes. All must
    // come back unchanged.
    const Table table = {
        {"Div\\Sect\\Person", "room 1"},
        {sjisPath, "\xB0\xCC\xDF"},  // half-width kana
        {" leading", "trailing "},
        {"\ttabs\t", "  "},
        {"\"quoted\"", "\""},
        {"a\"", "\"a"},
        {"a=b", "[not a section]"},
        {";not a comment", "x;y"},
        {std::string(258, 'n'), std::string(258, 'p')},
    };
    EXPECT_EQ(SaveAndReload(table), table);
}

// A rename onto a name already there leaves two entries whose names fold the
// same; a restart brings both back as they were, and lookups still reach the
// first.
TEST_F(PersonsFileTest, TwinsComeBackAsSaved) {
    CServerCore writer(dir.Path(), 300);
    writer.SetParticipantPlace("Sato", "office", false);
    writer.SetParticipantPlace("Suzuki", "home", false);
    writer.SetParticipantPlace("Ito", "desk", false);
    // The rename succeeds although "Sato" is already present. The table then holds two entries
    // whose names fold the same.
    ASSERT_TRUE(writer.RenameParticipant("suzuki", "sato"));
    ASSERT_TRUE(writer.SavePersonsFile());

    CServerCore reader(dir.Path(), 300);
    reader.LoadPersonsFile();
    EXPECT_EQ(Contents(reader), (Table{{"Sato", "office"}, {"sato", "home"}, {"Ito", "desk"}}));
    EXPECT_EQ(reader.FindParticipant("SATO"), 0);
    EXPECT_EQ(reader.FindParticipant("ito"), 2);
    // The removal takes the first entry that folds to "sato", which is "Sato" at 0, not the
    // exact-case twin. The twin then moves to 0.
    reader.RemoveParticipant("sato");
    EXPECT_EQ(Contents(reader), (Table{{"sato", "home"}, {"Ito", "desk"}}));
    EXPECT_EQ(reader.FindParticipant("Sato"), 0);
}

TEST_F(PersonsFileTest, LongValuesAreCutAt258Bytes) {
    // Another writer of the format may store longer values; they come back cut.
    const Table loaded = Load("[Persons]\nCount=1\nName[0]=" + std::string(300, 'n') +
                              "\nPlace[0]=\" " + std::string(299, 'p') + "\"\n");
    // The surrounding quotes are dropped, leaving a blank and 299 'p's. Of these 300 bytes the
    // first 258 are kept: one blank and 257 'p's.
    EXPECT_EQ(loaded, (Table{{std::string(258, 'n'), " " + std::string(257, 'p')}}));
}

// CR and LF cannot live in an ini line: they become spaces in the file only,
// and cannot add keys of their own.
TEST_F(PersonsFileTest, LineBreaksCannotInjectKeys) {
    CServerCore core(dir.Path(), 300);
    core.SetParticipantPlace("evil\r\nName[1]=intruder", "x\nPlace[1]=y", false);
    EXPECT_TRUE(core.SavePersonsFile());
    EXPECT_EQ(core.Table().NameAt(0), "evil\r\nName[1]=intruder");  // the table keeps them
    CServerCore reader(dir.Path(), 300);
    reader.LoadPersonsFile();
    // Each CR and each LF became one space, so "\r\n" shows as two spaces. The text shaped like
    // keys stays inside a single pair.
    EXPECT_EQ(Contents(reader), (Table{{"evil  Name[1]=intruder", "x Place[1]=y"}}));
}

TEST_F(PersonsFileTest, ShorterTableLeavesNoOldKeys) {
    SaveAndReload({{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}, {"e", "5"}});
    EXPECT_EQ(SaveAndReload({{"a", "1"}, {"b", "2"}, {"c", "3"}}),
              (Table{{"a", "1"}, {"b", "2"}, {"c", "3"}}));
    // The shorter save rewrites the file as a whole, so keys left over from the five-entry save
    // (indices 3 and 4) must be gone.
    const std::string text = ReadWholeFile(dir.File("PERSONS.INI")).value_or("");
    EXPECT_EQ(text.find("Name[3]"), std::string::npos);
    EXPECT_EQ(text.find("Place[4]"), std::string::npos);
}

TEST_F(PersonsFileTest, DamagedFiles) {
    struct Case {
        const char* what;
        std::string text;
        Table table;
    };
    // These cases set the loader's rules. Count bounds the indices read, and a missing or negative
    // Count loads nothing. An index without a Name is skipped along with its Place, and entries
    // are packed in index order. Indices must be plain decimal within int range without leading
    // zeros. Section and key names match regardless of case, and only the first Persons section
    // counts. A repeated key keeps its first value. Outer blanks and one pair of quotes are
    // stripped, and a CR is removed only at a line's end.
    const Case cases[] = {
        {"no file content", "", {}},
        {"no Count", "[Persons]\nName[0]=a\nPlace[0]=1\n", {}},
        {"Count 3, one pair", "[Persons]\nCount=3\nName[0]=a\nPlace[0]=1\n", {{"a", "1"}}},
        {"missing name in the middle",
         "[Persons]\nCount=3\nName[0]=a\nName[2]=c\nPlace[1]=lost\nPlace[2]=3\n",
         {{"a", ""}, {"c", "3"}}},
        {"Count smaller than the keys", "[Persons]\nCount=1\nName[0]=a\nName[1]=b\n", {{"a", ""}}},
        {"huge Count",
         "[Persons]\nCount=2000000000\nName[0]=a\nPlace[0]=1\nName[1]=b\n",
         {{"a", "1"}, {"b", ""}}},
        {"negative Count", "[Persons]\nCount=-5\nName[0]=a\n", {}},
        {"names that fold the same stay two entries",
         "[Persons]\nCount=3\nName[0]=Sato\nPlace[0]=office\nName[1]=sato\nPlace[1]=home\n"
         "Name[2]=Sato\nPlace[2]=out\n",
         {{"Sato", "office"}, {"sato", "home"}, {"Sato", "out"}}},
        {"a key twice: the first",
         "[Persons]\nCount=1\nName[0]=a\nname[0]=b\nPlace[0]=1\n",
         {{"a", "1"}}},
        {"keys in any order",
         "[Persons]\nPlace[1]=2\nName[1]=b\nCount=2\nName[0]=a\n",
         {{"a", ""}, {"b", "2"}}},
        {"a second Persons section is not read",
         "[Persons]\nCount=2\nName[0]=a\n[Other]\nName[1]=x\n[persons]\nName[1]=b\n",
         {{"a", ""}}},
        {"blanks, quotes and CRs as the reader takes them",
         "[Persons]\nCount=2\n Name[0] =  \" a \" \nPlace[0]=x\ry\r\nName[1]=\"\nPlace[1]=\"\"\n",
         {{" a ", "x\ry"}, {"\"", ""}}},
        {"Count near the int limit, one key near it",
         "[Persons]\nCount=2147483647\nName[2147483646]=last\nPlace[2147483646]=p\n",
         {{"last", "p"}}},
        {"keys spread to a hundred million",
         "[Persons]\nCount=100000000\nName[99999999]=c\nName[50000000]=b\nName[0]=a\n"
         "Name[100000000]=beyond\n",
         {{"a", ""}, {"b", ""}, {"c", ""}}},
        {"indices beyond the int range and padded ones",
         "[Persons]\nCount=5\nName[4294967296]=x\nName[01]=y\nName[2]=z\n",
         {{"z", ""}}},
        {"keys in any case, CRLF lines",
         "[persons]\r\ncount=1\r\nNAME[0]=a\r\nplace[0]=1\r\n",
         {{"a", "1"}}},
        {"other sections ignored",
         "[Other]\nName[5]=x\n[Persons]\nCount=9\nName[0]=a\n",
         {{"a", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Load(c.text), c.table);
    }
}

// A line of a gigabyte is read through the value buffer: the file is sparse,
// so the test costs no disk space, only the read.
TEST_F(PersonsFileTest, GigabyteLinesAreReadThroughTheValueBuffer) {
    const std::string head = "[Persons]\nCount=3\nName[0]=a\nPlace[0]=";
    const std::string tail = "\nJunk=";
    const std::string rest = "\nName[1]=b\nPlace[1]=2\nName[2]=c\n";
    constexpr off_t kLine = off_t{1} << 30;
    ASSERT_TRUE(WriteWholeFile(dir.File("PERSONS.INI"), head));
    {
        const int fd = ::open(dir.File("PERSONS.INI").c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        // The gap from the end of head to junkAt is a hole that reads back as NULs, so Place[0] is
        // exactly kLine bytes long.
        const off_t junkAt = static_cast<off_t>(head.size()) + kLine;
        ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), junkAt),
                  static_cast<ssize_t>(tail.size()));
        // A second hole of kLine >> 4 (64 MiB) forms the value of the unknown key Junk, which the
        // reader must pass over to reach the keys after it.
        const off_t restAt = junkAt + static_cast<off_t>(tail.size()) + (kLine >> 4);
        ASSERT_EQ(::pwrite(fd, rest.data(), rest.size(), restAt),
                  static_cast<ssize_t>(rest.size()));
        ::close(fd);
    }
    CServerCore reader(dir.Path(), 300);
    reader.LoadPersonsFile();
    // The place is a gigabyte of NUL bytes, cut to the buffer.
    EXPECT_EQ(Contents(reader), (Table{{"a", std::string(258, '\0')}, {"b", "2"}, {"c", ""}}));
}

TEST_F(PersonsFileTest, MissingFileLoadsNothing) {
    CServerCore core(dir.Path(), 300);
    // A missing file is not an error: the table simply stays empty.
    core.LoadPersonsFile();
    EXPECT_TRUE(core.Table().Empty());
}

TEST_F(PersonsFileTest, FailedSaveKeepsTheOldFile) {
    SaveAndReload({{"a", "1"}});
    const auto before = ReadWholeFile(dir.File("PERSONS.INI"));

    CServerCore core(dir.Path(), 300);
    for (int i = 0; i < 100; ++i)
        core.SetParticipantPlace("name" + std::to_string(i), "place", false);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default, writing past RLIMIT_FSIZE raises SIGXFSZ, which kills the process. With the
    // signal ignored, the write fails with an error instead.
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // 64 bytes is less than the text for 100 entries, so the save must hit the limit part way.
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved_ok = core.SavePersonsFile();
    // The limit and the handler are restored right away, before the checks read the file.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved_ok);
    // The failed save must report false and leave the file from the earlier save byte for byte as
    // it was.
    EXPECT_EQ(ReadWholeFile(dir.File("PERSONS.INI")), before);
}

}  // namespace

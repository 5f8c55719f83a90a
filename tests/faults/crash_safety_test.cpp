// SIGKILL while the server replaces PERSONS.INI or CLIPDATA.YKS: the file
// left behind is always either the whole old one or the whole new one, and
// the next start clears the writer's leftovers.
//
// The kills are aimed: the server runs with ZV_HOLD_SAVE, which debug builds
// read to stop a replacement of the named file at one step for good (half
// the bytes written; all written and flushed, not yet renamed; renamed). The
// test waits for the line that says the writer is held there, checks the
// temporary file shows it, and only then kills. So every kill lands inside
// a write, at each step of it.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <thread>

#include "board_wire.h"
#include "persons_format.h"
#include "protocol.h"

namespace {

namespace fs = std::filesystem;
using Table = std::vector<std::pair<std::string, std::string>>;
using std::chrono::seconds;

constexpr int kParticipants = 20000;
constexpr auto kWait = seconds(60);

std::string PersonsText(const Table& table) {
    std::string pairs;
    for (const auto& [name, place] : table) pairs += name + '\0' + place + '\0';
    return PersonsFileText(pairs, table.size());
}

// The sizes of the temporary files that a replacement of `name` left.
std::vector<std::uintmax_t> TemporarySizes(const std::string& dir, const std::string& name) {
    std::vector<std::uintmax_t> sizes;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().filename().string().rfind(name + ".tmp-", 0) == 0)
            sizes.push_back(entry.file_size());
    }
    return sizes;
}

bool WaitForLine(const ServerProcess& server, const std::string& line) {
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (std::chrono::steady_clock::now() < deadline) {
        if (server.Output().find(line) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

struct HoldCase {
    const char* step;
    bool newFileExpected;  // the rename has happened
    bool temporaryLeft;    // the kill leaves the temporary file
    bool temporaryWhole;   // ... with all its bytes
};
constexpr HoldCase kHoldCases[] = {
    {"write", false, true, false},
    {"rename", false, true, true},
    {"renamed", true, false, false},
};

// What the temporary files at the moment of the kill show of the writer.
void ExpectTheKillInsideTheWrite(const HoldCase& c, const std::vector<std::uintmax_t>& temporaries,
                                 std::size_t newSize) {
    if (!c.temporaryLeft) {
        EXPECT_TRUE(temporaries.empty());
        return;
    }
    ASSERT_EQ(temporaries.size(), 1u) << "the write did not go to a temporary file";
    if (c.temporaryWhole) {
        EXPECT_EQ(temporaries[0], newSize);
    } else {
        EXPECT_GT(temporaries[0], 0u);
        EXPECT_LT(temporaries[0], newSize);
    }
}

// Kills land inside the save a change sets off; a restart then finds a whole
// file, and no leftovers.
TEST(CrashSafety, KillsInsideThePersonsSaveLeaveTheOldOrTheNewFile) {
    Table table;
    for (int i = 0; i < kParticipants; ++i) {
        table.emplace_back(
            "Head office\\Section " + std::to_string(i % 40) + "\\Person " + std::to_string(i),
            "Desk " + std::to_string(i));
    }
    for (const HoldCase& c : kHoldCases) {
        SCOPED_TRACE(c.step);
        TempDir dir;
        const std::string path = dir.File("PERSONS.INI");
        const std::string oldText = PersonsText(table);
        ASSERT_TRUE(WriteWholeFile(path, oldText));
        Table newTable = table;
        newTable.emplace_back("Marker", "here");
        const std::string newText = PersonsText(newTable);

        ServerProcess server;
        ASSERT_TRUE(StartBoard(server, dir, {"ZV_HOLD_SAVE=PERSONS.INI:" + std::string(c.step)}));
        const auto port = server.WaitForPort(kWait);
        ASSERT_TRUE(port) << server.Output();
        const auto reply =
            Exchange(*port, Framed(RequestBlock(REQ_SET_PLACE, 0, {"Marker", "here"})));
        ASSERT_TRUE(reply && reply->size() == 12 && WordAt(*reply, 8) == 0);
        ASSERT_TRUE(
            WaitForLine(server, "holding the save of PERSONS.INI at " + std::string(c.step)))
            << server.Output();

        const auto temporaries = TemporarySizes(dir.Path(), "PERSONS.INI");
        EXPECT_EQ(server.Stop(SIGKILL, kWait), 128 + SIGKILL);
        EXPECT_EQ(ReadWholeFile(path), c.newFileExpected ? newText : oldText);
        ExpectTheKillInsideTheWrite(c, temporaries, newText.size());

        ServerProcess restarted;
        ASSERT_TRUE(StartBoard(restarted, dir));
        const auto again = restarted.WaitForPort(kWait);
        ASSERT_TRUE(again) << restarted.Output();
        const auto everyone = Exchange(*again, Framed(RequestBlock(REQ_GET_ALL, 0, {"me"})));
        ASSERT_TRUE(everyone);
        EXPECT_EQ(ParseEveryone(*everyone), c.newFileExpected ? newTable : table);
        EXPECT_TRUE(TemporarySizes(dir.Path(), "PERSONS.INI").empty());
        EXPECT_EQ(restarted.Stop(SIGTERM, kWait), 0) << restarted.Output();
    }
}

// The same for a clipboard put: the item left is the earlier one or the new
// one, whole.
TEST(CrashSafety, KillsInsideAClipboardPutLeaveOneWholeItem) {
    constexpr std::uint32_t kItemBytes = 2u * 1024u * 1024u;
    const auto itemOf = [](char fill) {
        return Word(1) + Word(kItemBytes) + std::string(kItemBytes, fill);
    };
    const std::string oldItem = itemOf('A');
    const std::string newItem = itemOf('B');
    for (const HoldCase& c : kHoldCases) {
        SCOPED_TRACE(c.step);
        TempDir dir;
        const std::string path = dir.File("CLIPDATA.YKS");
        ASSERT_TRUE(WriteWholeFile(path, oldItem));

        ServerProcess server;
        ASSERT_TRUE(StartBoard(server, dir, {"ZV_HOLD_SAVE=CLIPDATA.YKS:" + std::string(c.step)}));
        const auto port = server.WaitForPort(kWait);
        ASSERT_TRUE(port) << server.Output();
        // The put is never answered: its writer is held until the kill.
        std::thread putter(
            [&] { Exchange(*port, Framed(RequestBlock(REQ_CLIP_PUT, 0, {"me"}, newItem))); });
        const bool held =
            WaitForLine(server, "holding the save of CLIPDATA.YKS at " + std::string(c.step));
        // Requests that do not touch the clipboard are served meanwhile.
        if (held) {
            const auto moved =
                Exchange(*port, Framed(RequestBlock(REQ_SET_PLACE, 0, {"Other", "desk"})));
            EXPECT_TRUE(moved && moved->size() == 12 && WordAt(*moved, 8) == 0);
        }
        const auto temporaries = TemporarySizes(dir.Path(), "CLIPDATA.YKS");
        EXPECT_EQ(server.Stop(SIGKILL, kWait), 128 + SIGKILL);
        putter.join();
        ASSERT_TRUE(held) << server.Output();

        EXPECT_EQ(ReadWholeFile(path), c.newFileExpected ? newItem : oldItem);
        ExpectTheKillInsideTheWrite(c, temporaries, newItem.size());
    }
}

}  // namespace

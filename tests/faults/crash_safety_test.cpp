// SIGKILL while the server saves PERSONS.INI or writes CLIPDATA.YKS: the file
// left behind is always either the whole old one or the whole new one.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <random>
#include <thread>

#include "board_wire.h"
#include "ini_file.h"
#include "persons_format.h"

namespace {

namespace fs = std::filesystem;
using Table = std::vector<std::pair<std::string, std::string>>;
using std::chrono::milliseconds;

constexpr int kParticipants = 20000;

// What a reader of the file sees: every Name[i] and Place[i] up to Count.
std::optional<Table> ReadPersons(const std::string& path) {
    IniFile ini(path);
    if (!ini.Load()) return std::nullopt;
    const int count = ini.GetInt(kPersonsSection, kPersonsCountKey, -1);
    if (count < 0) return std::nullopt;
    Table table;
    for (int i = 0; i < count; ++i) {
        if (!ini.HasKey(kPersonsSection, PersonsNameKey(i)) ||
            !ini.HasKey(kPersonsSection, PersonsPlaceKey(i))) {
            return std::nullopt;  // cut short
        }
        table.emplace_back(
            ini.GetString(kPersonsSection, PersonsNameKey(i), "", kPersonsValueBuffer),
            ini.GetString(kPersonsSection, PersonsPlaceKey(i), "", kPersonsValueBuffer));
    }
    return table;
}

int LeftoverTempFiles(const std::string& dir) {
    int n = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().filename().string().find(".tmp") != std::string::npos) ++n;
    }
    return n;
}

TEST(CrashSafety, KilledDuringPersonsSaveLeavesOldOrNewFile) {
    TempDir dir;
    const std::string path = dir.File("PERSONS.INI");
    {
        IniFile ini(path);
        ini.SetInt(kPersonsSection, kPersonsCountKey, kParticipants);
        for (int i = 0; i < kParticipants; ++i) {
            ini.SetString(
                kPersonsSection, PersonsNameKey(i),
                "Head office\\Section " + std::to_string(i % 40) + "\\Person " + std::to_string(i));
            ini.SetString(kPersonsSection, PersonsPlaceKey(i), "Desk " + std::to_string(i));
        }
        ASSERT_TRUE(ini.Save());
    }

    std::mt19937 random(20240601);
    milliseconds saveTime{0};
    int killedOld = 0;
    int killedNew = 0;
    int interrupted = 0;
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const auto oldBytes = ReadWholeFile(path);
        const auto oldTable = ReadPersons(path);
        ASSERT_TRUE(oldBytes && oldTable);
        Table newTable = *oldTable;
        const std::string marker = "Marker " + std::to_string(round);
        newTable.emplace_back(marker, "here");

        ServerProcess server;
        ASSERT_TRUE(StartBoard(server, dir));
        const auto port = server.WaitForPort(std::chrono::seconds(60));
        ASSERT_TRUE(port) << server.Output();
        const auto reply = Exchange(*port, Framed(RequestBlock(0, 0, {marker, "here"})));
        ASSERT_TRUE(reply && reply->size() == 12);

        const int tempBefore = LeftoverTempFiles(dir.Path());
        const auto t0 = std::chrono::steady_clock::now();
        std::optional<int> exit;
        if (round == 0) {
            // The first save runs to its end and tells how long one takes.
            exit = server.Stop(SIGTERM, std::chrono::seconds(120));
            ASSERT_EQ(exit, 0) << server.Output();
            saveTime =
                std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - t0);
        } else {
            ::kill(server.Pid(), SIGTERM);
            std::uniform_int_distribution<long> delay(0, saveTime.count() * 3 / 2 + 1);
            std::this_thread::sleep_for(milliseconds(delay(random)));
            exit = server.Stop(SIGKILL, std::chrono::seconds(60));
        }
        ASSERT_TRUE(exit.has_value());
        interrupted += LeftoverTempFiles(dir.Path()) > tempBefore ? 1 : 0;

        const auto nowBytes = ReadWholeFile(path);
        ASSERT_TRUE(nowBytes) << "the file is gone";
        const auto nowTable = ReadPersons(path);
        ASSERT_TRUE(nowTable) << "a damaged file was left";
        if (*nowBytes == *oldBytes) {
            ++killedOld;
        } else {
            ASSERT_EQ(*nowTable, newTable) << "neither the old nor the new table";
            ++killedNew;
        }
    }
    // How the kills fell; which of them occur depends on the timing.
    std::printf(
        "save of %d participants: %lld ms; old file left %d times, new %d times, "
        "%d kills inside a write\n",
        kParticipants, static_cast<long long>(saveTime.count()), killedOld, killedNew, interrupted);
}

TEST(CrashSafety, KilledDuringClipboardPutsLeavesOneWholeItem) {
    TempDir dir;
    const std::string path = dir.File("CLIPDATA.YKS");
    constexpr std::uint32_t kItemBytes = 2u * 1024u * 1024u;
    const auto itemOf = [](int k) {
        return Word(1) + Word(kItemBytes) +
               std::string(kItemBytes, static_cast<char>('A' + k % 50));
    };
    std::mt19937 random(7);
    int interrupted = 0;
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ServerProcess server;
        ASSERT_TRUE(StartBoard(server, dir));
        const auto port = server.WaitForPort(std::chrono::seconds(60));
        ASSERT_TRUE(port) << server.Output();

        std::atomic<bool> stop{false};
        std::atomic<int> stored{0};
        std::vector<std::thread> putters;
        for (int t = 0; t < 2; ++t) {
            putters.emplace_back([&, t] {
                for (int k = t; !stop.load() && k < 400; k += 2) {
                    const auto reply =
                        Exchange(*port, Framed(RequestBlock(10, 0, {"putter"}, itemOf(k))));
                    if (!reply) break;  // killed
                    if (reply->size() == 12 && WordAt(*reply, 8) == 0) ++stored;
                }
            });
        }
        const int tempBefore = LeftoverTempFiles(dir.Path());
        std::uniform_int_distribution<int> delay(100, 600);
        std::this_thread::sleep_for(milliseconds(delay(random)));
        ASSERT_TRUE(server.Stop(SIGKILL, std::chrono::seconds(60)).has_value());
        stop = true;
        for (auto& t : putters) t.join();
        interrupted += LeftoverTempFiles(dir.Path()) > tempBefore ? 1 : 0;

        const auto item = ReadWholeFile(path);
        if (!item) {
            EXPECT_EQ(stored.load(), 0) << "a stored item is gone";
            continue;
        }
        ASSERT_EQ(item->size(), 8u + kItemBytes) << "a damaged item was left";
        const int k = (*item)[8] - 'A';
        EXPECT_EQ(*item, itemOf(k)) << "a mixture of items was left";
    }
    std::printf("%d of 8 kills fell inside a write of the item\n", interrupted);
}

}  // namespace

// The participant table on its own: positions in order of first arrival
// through removals and renames, names that fold the same, and agreement of
// positions, lookups and the walk with a plain model after many changes.
#include "participant_table.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "sjis.h"
#include "table_contents.h"

namespace {

TEST(ParticipantTable, PositionsFollowArrivalThroughEraseAndRename) {
    CParticipantTable table;
    for (const char* name : {"a", "b", "c", "d", "e"}) table.Append(name, std::string(name) + "!");
    table.Erase(2);  // from the middle
    EXPECT_EQ(NamesOf(table), (std::vector<std::string>{"a", "b", "d", "e"}));
    EXPECT_EQ(table.Find("d"), 2);
    EXPECT_EQ(table.Find("c"), -1);
    EXPECT_EQ(table.PlaceAt(2), "d!");

    table.Rename(1, "z");  // keeps its position
    table.SetPlace(1, "moved");
    EXPECT_EQ(NamesOf(table), (std::vector<std::string>{"a", "z", "d", "e"}));
    EXPECT_EQ(table.Find("Z"), 1);
    EXPECT_EQ(table.Find("b"), -1);
    EXPECT_EQ(table.PlaceAt(1), "moved");

    table.Append("c", "back");  // a returning name goes to the end
    EXPECT_EQ(table.Find("c"), 4);
    table.Erase(0);
    table.Erase(table.Size() - 1);
    EXPECT_EQ(NamesOf(table), (std::vector<std::string>{"z", "d", "e"}));
    EXPECT_EQ(PlacesOf(table), (std::vector<std::string>{"moved", "d!", "e!"}));
}

TEST(ParticipantTable, TwinsCoexistAndLookupsTakeTheFirst) {
    CParticipantTable table;
    table.Append("Sales\\Ito", "1");
    table.Append("x", "2");
    table.Append("SALES\\ito", "3");
    table.Append("sales\\ITO", "4");
    EXPECT_EQ(table.Find("sales\\ito"), 0);
    table.Erase(0);
    EXPECT_EQ(table.Find("Sales\\Ito"), 1);  // the next twin, now at 1
    table.Rename(0, "SaLeS\\iTo");           // the renamed entry comes before it
    EXPECT_EQ(table.Find("sales\\ito"), 0);
    table.Rename(0, "y");
    EXPECT_EQ(table.Find("sales\\ito"), 1);
    table.Erase(1);
    table.Erase(1);
    EXPECT_EQ(table.Find("sales\\ito"), -1);
    EXPECT_EQ(NamesOf(table), (std::vector<std::string>{"y"}));
}

// Against two vectors and a scan from the front, which is what the table
// must behave like.
TEST(ParticipantTable, AgreesWithAPlainModelAfterManyChanges) {
    std::mt19937 random(12345);
    auto pick = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    // Few distinct names in mixed case, so that twins are common.
    auto someName = [&] {
        std::string name = "n" + std::to_string(pick(40));
        if (pick(2) == 0) name[0] = 'N';
        return name;
    };
    auto modelFind = [](const std::vector<std::string>& names, const std::string& name) {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (FoldedCopy(names[i]) == FoldedCopy(name)) return static_cast<int>(i);
        return -1;
    };

    CParticipantTable table;
    std::vector<std::string> names;
    std::vector<std::string> places;
    for (int step = 0; step < 4000; ++step) {
        const std::size_t action = pick(10);
        if (names.empty() || action < 4) {
            const std::string name = someName();
            const std::string place = std::to_string(step);
            table.Append(name, place);
            names.push_back(name);
            places.push_back(place);
        } else if (action < 7) {
            const std::size_t at = pick(names.size());
            table.Erase(at);
            names.erase(names.begin() + static_cast<std::ptrdiff_t>(at));
            places.erase(places.begin() + static_cast<std::ptrdiff_t>(at));
        } else if (action < 9) {
            const std::size_t at = pick(names.size());
            const std::string name = someName();
            table.Rename(at, name);
            names[at] = name;
        } else {
            const std::size_t at = pick(names.size());
            table.SetPlace(at, "p" + std::to_string(step));
            places[at] = "p" + std::to_string(step);
        }
        ASSERT_EQ(table.Size(), names.size());
        const std::string probe = someName();
        ASSERT_EQ(table.Find(probe), modelFind(names, probe)) << "step " << step;
        if (!names.empty()) {
            const std::size_t at = pick(names.size());
            ASSERT_EQ(table.NameAt(at), names[at]);
            ASSERT_EQ(table.PlaceAt(at), places[at]);
            ASSERT_EQ(table.Find(names[at]), modelFind(names, names[at]));
        }
    }
    EXPECT_EQ(NamesOf(table), names);
    EXPECT_EQ(PlacesOf(table), places);
    std::vector<std::string> walked;
    table.ForEach([&](std::size_t position, const std::string& name, const std::string&) {
        EXPECT_EQ(position, walked.size());
        walked.push_back(name);
    });
    EXPECT_EQ(walked, names);
}

}  // namespace

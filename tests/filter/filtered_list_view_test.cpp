#include "filtered_list_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memory_views.h"

namespace {

// A small board: an organisation with a sub-organisation, and a root member.
class FilteredList : public ::testing::Test {
protected:
    FilteredList() : filtered(shown, names, places) {
        for (const std::string& name : names) AddPathToTree(tree, name, "root", 4);
        Select("Sales");
    }

    void Select(const std::string& path) { tree.Select(FindNodeByPath(tree, path)); }
    void Refill() {
        FillListForNode(tree.Selected(), filtered, tree, names, places, withChildren, false);
        SortList(filtered, sortColumn, sortOrder);
    }
    std::vector<std::string> Shown() const {
        std::vector<std::string> rows;
        for (int r = 0; r < shown.RowCount(); ++r)
            rows.push_back(shown.RowText(r, 0) + "@" + shown.RowText(r, 1));
        return rows;
    }

    std::vector<std::string> names{"Sales\\Carol", "Sales\\alice", "Sales\\East\\Bob", "Dave",
                                   "Sales\\Erin"};
    std::vector<std::string> places{"Room B", "desk", "Room A", "Room C", "home"};
    MemoryTreeView tree;
    MemoryListView shown;
    CFilteredListView filtered;
    bool withChildren = true;
    int sortColumn = 0;
    int sortOrder = 1;
};

TEST_F(FilteredList, EmptyFilterPassesEveryCallThrough) {
    Refill();
    EXPECT_EQ(Shown(),
              (std::vector<std::string>{"alice@desk", "Bob@Room A", "Carol@Room B", "Erin@home"}));
    EXPECT_EQ(filtered.ListedCount(), 4);
}

TEST_F(FilteredList, ShowsMatchesOfWhatTheOrganisationListsInItsOrder) {
    Refill();
    filtered.SetFilter(std::string("room"));
    // Dave is in Room C but not in Sales.
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Bob@Room A", "Carol@Room B"}));
    EXPECT_EQ(filtered.ListedCount(), 4);
    EXPECT_EQ(filtered.ShownCount(), 2);
    // The full path matches although the list shows leaf names.
    filtered.SetFilter(std::string("east"));
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Bob@Room A"}));
    // Rows keep their participant index and fill-order data.
    EXPECT_EQ(shown.RowParticipant(0), 2);
    filtered.SetFilter(std::nullopt);
    EXPECT_TRUE(Shown().empty());
    // Emptied: the organisation's rows again, in their order, with their data.
    filtered.SetFilter(std::string());
    EXPECT_EQ(Shown(),
              (std::vector<std::string>{"alice@desk", "Bob@Room A", "Carol@Room B", "Erin@home"}));
    EXPECT_EQ(shown.RowParticipant(1), 2);
    EXPECT_EQ(shown.RowData(1), 3u);
}

TEST_F(FilteredList, SortingAndRefillsKeepTheFilter) {
    Refill();
    filtered.SetFilter(std::string("o"));  // Carol, Bob, Room ..., home
    sortColumn = 1;
    sortOrder = -1;
    SortList(filtered, sortColumn, sortOrder);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Carol@Room B", "Bob@Room A", "Erin@home"}));
    Select("Sales\\East");
    Refill();
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Bob@Room A"}));
}

TEST_F(FilteredList, APlaceChangeShowsOrHidesOnlyWhatChanged) {
    Refill();
    filtered.SetFilter(std::string("room"));
    // Carol moves home: her row goes.
    places[0] = "home";
    for (int r = 0; r < filtered.RowCount(); ++r)
        if (filtered.RowParticipant(r) == 0) filtered.SetRowText(r, 1, places[0]);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Bob@Room A"}));
    // Bob moves to another room: his row stays with the new place.
    places[2] = "Room D";
    for (int r = 0; r < filtered.RowCount(); ++r)
        if (filtered.RowParticipant(r) == 2) filtered.SetRowText(r, 1, places[2]);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Bob@Room D"}));
}

TEST_F(FilteredList, TypingShowsWhatAFreshFilterShows) {
    Refill();
    // Growing, shrinking, replaced, unconvertible and back.
    const std::vector<std::optional<std::string>> typed{
        "r", "ro", "roo", "room", "room ", "room a", "room", "o", std::nullopt, "e", "ea"};
    for (const auto& text : typed) {
        filtered.SetFilter(text);
        MemoryListView freshList;
        CFilteredListView fresh(freshList, names, places);
        fresh.SetFilter(std::string("x"));  // keep rows from the start
        FillListForNode(tree.Selected(), fresh, tree, names, places, withChildren, false);
        SortList(fresh, sortColumn, sortOrder);
        fresh.SetFilter(text);
        std::vector<std::string> expected;
        for (int r = 0; r < freshList.RowCount(); ++r)
            expected.push_back(freshList.RowText(r, 0) + "@" + freshList.RowText(r, 1));
        EXPECT_EQ(Shown(), expected) << text.value_or("(unconvertible)");
    }
}

}  // namespace

// The table's effect on the organisation tree and the list.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "memory_views.h"
#include "protocol.h"
#include "server_core.h"
#include "table_contents.h"
#include "temp_dir.h"

namespace {

using Rows = std::vector<std::tuple<std::string, std::string, int>>;

Rows RowsOf(const IListView& list) {
    Rows rows;
    for (int r = 0; r < list.RowCount(); ++r)
        rows.emplace_back(list.RowText(r, 0), list.RowText(r, 1), list.RowParticipant(r));
    return rows;
}

class TableViewsTest : public ::testing::Test {
protected:
    TempDir dir;
    CServerCore core{dir.Path(), 300};
    MemoryTreeView tree;
    MemoryListView list;

    void SetUp() override { core.SetViews(&tree, &list, 4); }

    // What a fresh fill of the list shows for the current selection and flags:
    // the reference for the row-by-row place updates, whose code path differs.
    Rows FullRefill() {
        MemoryListView fresh;
        FillListForNode(tree.Selected(), fresh, tree, core.Table(),
                        (core.m_viewSettings.viewFlags & VIEW_CHILD_ORGS) != 0,
                        (core.m_viewSettings.viewFlags & VIEW_AFFILIATION) != 0);
        if (core.m_viewSettings.sortColumn == 0 || core.m_viewSettings.sortColumn == 1)
            SortList(fresh, core.m_viewSettings.sortColumn, core.m_viewSettings.sortOrder);
        return RowsOf(fresh);
    }
    void Select(const std::string& path) { tree.Select(FindNodeByPath(tree, path)); }
};

struct RefillCase {
    const char* path;
    std::uint32_t flags;
    int column;
    int order;
    Rows rows;
};

// A small table with the rows each view must show, written out by hand: the
// members of the node first, then the descendants' depth first, sorted with
// case folded, equal texts kept in that fill order.
TEST_F(TableViewsTest, RefillShowsTheRowsOfTheSelectionAndFlags) {
    core.SetParticipantPlace("Sales\\kim", "Office", false);
    core.SetParticipantPlace("Dev\\Lee", "home", false);
    core.SetParticipantPlace("Sales\\East\\Ann", "office", false);
    core.SetParticipantPlace("Bob", "Away", false);
    core.SetParticipantPlace("Sales\\amy", "Home", false);
    const RefillCase cases[] = {
        {"", 0, 0, 1, {{"Bob", "Away", 3}}},
        {"",
         VIEW_CHILD_ORGS,
         0,
         1,
         {{"amy", "Home", 4},
          {"Ann", "office", 2},
          {"Bob", "Away", 3},
          {"kim", "Office", 0},
          {"Lee", "home", 1}}},
        {"",
         VIEW_CHILD_ORGS | VIEW_AFFILIATION,
         1,
         1,
         {{"Bob", "Away", 3},
          {"Dev\\Lee", "home", 1},
          {"Sales\\amy", "Home", 4},
          {"Sales\\kim", "Office", 0},
          {"Sales\\East\\Ann", "office", 2}}},
        {"",
         VIEW_CHILD_ORGS,
         1,
         -1,
         {{"kim", "Office", 0},
          {"Ann", "office", 2},
          {"Lee", "home", 1},
          {"amy", "Home", 4},
          {"Bob", "Away", 3}}},
        {"sales", 0, 0, -1, {{"kim", "Office", 0}, {"amy", "Home", 4}}},
        {"Sales",
         VIEW_CHILD_ORGS,
         0,
         1,
         {{"amy", "Home", 4}, {"Ann", "office", 2}, {"kim", "Office", 0}}},
        {"Sales", VIEW_AFFILIATION, 1, 1, {{"Sales\\amy", "Home", 4}, {"Sales\\kim", "Office", 0}}},
        {"Sales\\East", VIEW_CHILD_ORGS, 0, 1, {{"Ann", "office", 2}}},
        {"Dev", VIEW_CHILD_ORGS | VIEW_AFFILIATION, 0, 1, {{"Dev\\Lee", "home", 1}}},
    };
    for (const RefillCase& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " flags " + std::to_string(c.flags) + " column " +
                     std::to_string(c.column) + " order " + std::to_string(c.order));
        Select(c.path);
        core.m_viewSettings.viewFlags = c.flags;
        core.m_viewSettings.sortColumn = c.column;
        core.m_viewSettings.sortOrder = c.order;
        core.RefillList();
        EXPECT_EQ(RowsOf(list), c.rows);
    }
}

// A place change rewrites only the rows that show the participant; the
// result must be what a full refill would show, ties in the place order too.
TEST_F(TableViewsTest, PlaceChangeShowsWhatAFullRefillShows) {
    const char* places[] = {"home", "Office", "office", "meeting"};
    int n = 0;
    for (const char* org : {"D1\\S1", "D1\\S2", "D1", "D2", ""}) {
        for (int k = 0; k < 5; ++k, ++n) {
            std::string name = std::string(org) + (*org ? "\\" : "") + "p" + std::to_string(k % 3);
            core.SetParticipantPlace(name + std::to_string(n), places[n % 4], false);
        }
    }
    for (const char* path : {"", "D1", "D1\\S1"}) {
        for (std::uint32_t flags = 0; flags < 4; ++flags) {
            for (int column : {0, 1}) {
                for (int order : {1, -1}) {
                    SCOPED_TRACE(std::string(path) + " flags " + std::to_string(flags) +
                                 " column " + std::to_string(column) + " order " +
                                 std::to_string(order));
                    Select(path);
                    core.m_viewSettings.viewFlags = flags;
                    core.m_viewSettings.sortColumn = column;
                    core.m_viewSettings.sortOrder = order;
                    core.RefillList();
                    for (int step = 0; step < 8; ++step) {
                        const int i = (step * 7 + 3) % static_cast<int>(core.Table().Size());
                        const std::string place = places[(step + 1) % 4];
                        if (step % 2 == 0) {
                            core.SetParticipantPlace(
                                core.Table().NameAt(static_cast<std::size_t>(i)), place, true);
                        } else {
                            core.ChangePlaceAt(i, place);
                        }
                        ASSERT_EQ(RowsOf(list), FullRefill()) << "after step " << step;
                    }
                }
            }
        }
    }
}

// Batched: requests' place changes wait for ShowPendingPlaces, which shows
// them all at once; a removal in between moves the indices, and no row may
// then take the place of the entry that used to have its index.
TEST_F(TableViewsTest, BatchedPlaceChangesShowAtOnceAndSurviveRemovals) {
    int scheduled = 0;
    core.SetPlaceBatching([&scheduled] { ++scheduled; });
    core.m_viewSettings.viewFlags = VIEW_CHILD_ORGS;
    core.m_viewSettings.sortColumn = 1;
    for (const char* name : {"A\\a", "A\\b", "B\\c", "d"})
        core.SetParticipantPlace(name, "1", true);
    Select("");
    core.RefillList();
    EXPECT_EQ(scheduled, 0);

    core.SetParticipantPlace("d", "0", true);
    core.SetParticipantPlace("A\\b", "3", true);
    core.SetParticipantPlace("d", "4", true);
    EXPECT_EQ(scheduled, 1);  // once for the whole batch
    EXPECT_EQ(RowsOf(list), (Rows{{"d", "1", 3}, {"a", "1", 0}, {"b", "1", 1}, {"c", "1", 2}}));
    core.ShowPendingPlaces();
    EXPECT_EQ(RowsOf(list), (Rows{{"a", "1", 0}, {"c", "1", 2}, {"b", "3", 1}, {"d", "4", 3}}));

    core.SetParticipantPlace("B\\c", "2", true);
    core.SetParticipantPlace("d", "5", true);
    EXPECT_EQ(scheduled, 2);
    core.RemoveParticipant("A\\a");  // "d" moves from index 3 to 2, the last
    core.ShowPendingPlaces();
    EXPECT_EQ(RowsOf(list), (Rows{{"c", "2", 1}, {"b", "3", 0}, {"d", "5", 2}}));
    EXPECT_EQ(RowsOf(list), FullRefill());
}

TEST_F(TableViewsTest, LeavePrunesOrganisationsRenameAndDeleteDoNot) {
    core.m_viewSettings.viewFlags = VIEW_CHILD_ORGS;
    core.SetParticipantPlace("A\\B\\x", "1", true);
    core.SetParticipantPlace("C\\y", "2", true);
    core.SetParticipantPlace("z", "3", true);
    ASSERT_NE(FindNodeByPath(tree, "A\\B"), kNoItem);
    EXPECT_EQ(tree.Count(), 4u);  // root, A, A\B, C
    Select("");
    core.RefillList();
    EXPECT_EQ(list.RowCount(), 3);

    core.RenameParticipant("c\\Y", "D\\y");
    EXPECT_NE(FindNodeByPath(tree, "C"), kNoItem);
    EXPECT_NE(FindNodeByPath(tree, "D"), kNoItem);

    core.DeleteParticipantAt(core.FindParticipant("D\\y"));
    EXPECT_NE(FindNodeByPath(tree, "D"), kNoItem);
    EXPECT_EQ(RowsOf(list), FullRefill());
    EXPECT_EQ(list.RowCount(), 2);

    core.RemoveParticipant("a\\b\\X");
    EXPECT_EQ(tree.Count(), 1u);  // every organisation pruned, the root stays
    EXPECT_NE(tree.Root(), kNoItem);
    EXPECT_EQ(RowsOf(list), (Rows{{"z", "3", 0}}));
}

TEST_F(TableViewsTest, OperatorCommandsActOnTheExactEntry) {
    core.SetParticipantPlace("X\\a", "1", true);
    core.SetParticipantPlace("X\\b", "2", true);
    core.RenameParticipant("X\\b", "x\\A");  // two entries that match one name
    Select("X");
    core.RefillList();
    core.ChangePlaceAt(1, "");
    EXPECT_EQ(PlacesOf(core.Table()), (std::vector<std::string>{"1", ""}));
    EXPECT_EQ(RowsOf(list), FullRefill());

    core.ChangePlaceAt(2, "out of range");
    core.DeleteParticipantAt(-1);
    core.DeleteParticipantAt(2);
    EXPECT_EQ(core.Table().Size(), 2u);

    core.DeleteParticipantAt(0);
    EXPECT_EQ(NamesOf(core.Table()), (std::vector<std::string>{"x\\A"}));
    EXPECT_EQ(core.FindParticipant("X\\a"), 0);
    EXPECT_EQ(RowsOf(list), (Rows{{"A", "", 0}}));
}

TEST_F(TableViewsTest, TreeTakesTheRootNameAndTheFirstSpelling) {
    core.m_rootName = "Root";
    core.SetParticipantPlace("Sales\\x", "1", true);
    core.SetParticipantPlace("SALES\\y", "2", true);
    EXPECT_EQ(tree.ItemText(tree.Root()), "Root");
    EXPECT_EQ(tree.Count(), 2u);
    EXPECT_EQ(tree.ItemText(tree.FirstChild(tree.Root())), "Sales");
}

}  // namespace

namespace {

// Carries a request block out through `serve`; the reply's code, or 0 for
// no reply.
template <class Runner>
std::uint32_t Serve(const Block& block, Runner&& serve, bool* taken = nullptr) {
    REQUEST_EXCHANGE exchange;
    exchange.hRequest = block.data();
    exchange.cbRequest = static_cast<std::uint32_t>(block.size());
    const bool served = serve(exchange);
    if (taken != nullptr) *taken = served;
    // A reply block starts with its length, then its code.
    return exchange.hReply && exchange.hReply->size() >= 8 ? GetU32(exchange.hReply->data() + 4)
                                                           : 0;
}

}  // namespace

// A connection's thread carries out only what needs no view work: a move of
// someone on the board (with place changes shown in batches), the list, the
// version and the root name. The rest is left untouched to the owner.
TEST_F(TableViewsTest, ConnectionThreadsTakeOnlyRequestsWithoutViewWork) {
    core.SetPlaceBatching([] {});
    core.SetParticipantPlace("A\\a", "1", true);
    struct Case {
        const char* what;
        Block block;
        bool taken;
        std::uint32_t reply;
    };
    const Case cases[] = {
        {"move", BuildRequest(REQ_SET_PLACE, 0, {"A\\a", "2"}), true, ANS_SET_PLACE},
        {"join", BuildRequest(REQ_SET_PLACE, 0, {"B\\b", "1"}), false, 0},
        {"leave", BuildRequest(REQ_LEAVE, 0, {"A\\a"}), false, 0},
        {"rename", BuildRequest(REQ_RENAME, 0, {"A\\a", "A\\z"}), false, 0},
        {"list", BuildRequest(REQ_GET_ALL, 0, {"A\\a"}), true, ANS_GET_ALL},
        {"version", BuildRequest(REQ_VERSION, 0, {"A\\a"}), true, ANS_VERSION},
        {"root name", BuildRequest(REQ_ROOT_NAME, 0, {"A\\a"}), true, ANS_ROOT_NAME},
        {"clipboard", BuildRequest(REQ_CLIP_GET, 0, {"A\\a"}), false, 0},
    };
    for (const Case& c : cases) {
        bool taken = false;
        const std::uint32_t reply = Serve(
            c.block, [&](REQUEST_EXCHANGE& e) { return core.ServeOffTheWindow(e); }, &taken);
        EXPECT_EQ(taken, c.taken) << c.what;
        EXPECT_EQ(reply, c.reply) << c.what;
    }
    // Only the move changed the table.
    EXPECT_EQ(core.Table().Size(), 1u);
    EXPECT_EQ(core.Table().PlaceAt(0), "2");

    // Without batching a move would repaint a row: it stays with the owner.
    core.SetPlaceBatching({});
    bool taken = true;
    Serve(
        BuildRequest(REQ_SET_PLACE, 0, {"A\\a", "3"}),
        [&](REQUEST_EXCHANGE& e) { return core.ServeOffTheWindow(e); }, &taken);
    EXPECT_FALSE(taken);
}

// Moves and list requests on two connection threads while the owner's thread
// lets people join and leave, changes places as the operator and shows the
// batches: the views stay the owner's alone (ThreadSanitizer watches the
// memory views), and the list ends as a fresh fill shows the table.
TEST_F(TableViewsTest, MovesOffTheOwnersThreadKeepTheViewsTheOwners) {
    std::atomic<int> scheduled{0};
    core.SetPlaceBatching([&scheduled] { scheduled.fetch_add(1); });
    core.m_viewSettings.viewFlags = VIEW_CHILD_ORGS;
    core.m_viewSettings.sortColumn = 1;
    const std::vector<std::string> stayers = {"A\\a", "A\\b", "B\\c", "d"};
    for (const std::string& name : stayers) core.SetParticipantPlace(name, "0", true);
    Select("");
    core.RefillList();

    std::atomic<bool> stop{false};
    std::atomic<int> taken{0};
    auto mover = [&](int seed) {
        for (int i = 0; i < 2000 && (i < 100 || !stop.load()); ++i) {
            const std::string& name = stayers[static_cast<std::size_t>((i + seed) % 4)];
            const Block block = i % 5 == 0
                                    ? BuildRequest(REQ_GET_ALL, 0, {name})
                                    : BuildRequest(REQ_SET_PLACE, 0, {name, std::to_string(i % 7)});
            bool served = false;
            Serve(
                block, [&](REQUEST_EXCHANGE& e) { return core.ServeOffTheWindow(e); }, &served);
            taken.fetch_add(served ? 1 : 0);
        }
    };
    std::thread first(mover, 0);
    std::thread second(mover, 1);
    for (int i = 0; i < 300; ++i) {
        const std::string guest = "C\\guest" + std::to_string(i % 3);
        Serve(BuildRequest(REQ_SET_PLACE, 0, {guest, "in"}),
              [&](REQUEST_EXCHANGE& e) { return core.OnServerRequest(e) == 0; });
        core.ChangePlaceAt(0, "operator");
        core.ShowPendingPlaces();
        Serve(BuildRequest(REQ_LEAVE, 0, {guest}),
              [&](REQUEST_EXCHANGE& e) { return core.OnServerRequest(e) == 0; });
    }
    stop = true;
    first.join();
    second.join();
    core.ShowPendingPlaces();
    EXPECT_GT(taken.load(), 0);
    EXPECT_EQ(core.Table().Size(), stayers.size());
    EXPECT_EQ(RowsOf(list), FullRefill());
}

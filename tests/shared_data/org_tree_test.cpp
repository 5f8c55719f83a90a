/*
 * Checks the organisation tree built from participant names and the list filled from it, using
 * in-memory tree and list views. A name is a backslash-separated path whose last component is the
 * person. AddPathToTree inserts only the organisation components under a root labelled kRoot,
 * keeps siblings sorted case-insensitively and gives each node the image pair of its depth.
 * FillListForNode lists a node's own participants in table order, then those of its descendants in
 * pre-order. Randomised cases compare incremental insertion with a full SortTree and the grouped
 * fill with a scan per organisation.
 */
#include "org_tree.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "memory_views.h"
#include "sjis.h"

namespace {

const std::string kRoot = "\x91\x67\x90\x44\x91\x53\x91\xCC";  // 組織全体
const std::string kYamada = "\x8E\x52\x93\x63";                // 山田
const std::string kA = "\x83\x41";                             // ア
const std::string kDi = "\x83\x61";                            // ヂ
constexpr int kLevels = 3;  // image pairs: root, level 1, level 2+

// The tree as text: each node "text<image/selected>", children in braces.
std::string Dump(const ITreeView& tree, TreeItem node) {
    std::string out = tree.ItemText(node) + "<" + std::to_string(tree.ItemImage(node)) + "/" +
                      std::to_string(tree.ItemSelectedImage(node)) + ">";
    if (TreeItem child = tree.FirstChild(node)) {
        out += "{";
        for (; child; child = tree.NextSibling(child)) {
            out += Dump(tree, child);
            if (tree.NextSibling(child)) out += ",";
        }
        out += "}";
    }
    return out;
}

// An empty tree dumps as "", which lets tests compare a tree that has no root.
std::string Dump(const ITreeView& tree) { return tree.Root() ? Dump(tree, tree.Root()) : ""; }

// RowParticipant gives each row's index into the names table, so fills are compared by table
// position.
std::vector<int> Participants(const IListView& list) {
    std::vector<int> out;
    for (int row = 0; row < list.RowCount(); ++row) out.push_back(list.RowParticipant(row));
    return out;
}

std::vector<std::string> Column(const IListView& list, int column) {
    std::vector<std::string> out;
    for (int row = 0; row < list.RowCount(); ++row) out.push_back(list.RowText(row, column));
    return out;
}

// Names are added in list order, so the first spelling of an organisation is the one the tree
// shows.
void BuildTree(ITreeView& tree, const std::vector<std::string>& names) {
    for (const std::string& name : names) AddPathToTree(tree, name, kRoot, kLevels);
}

TEST(OrgTree, InsertsOrganisationsOnlyWithLevelImagesAndFirstSpelling) {
    MemoryTreeView tree;
    // AddPathToTree returns true only when it inserted a node. A name with no organisation part
    // creates nothing at all, not even the root.
    EXPECT_FALSE(AddPathToTree(tree, kYamada, kRoot, kLevels));
    EXPECT_FALSE(AddPathToTree(tree, "A\\", kRoot, kLevels));  // one component: no organisation
    EXPECT_EQ(tree.Root(), kNoItem);                           // not even a root yet

    EXPECT_TRUE(AddPathToTree(tree, "Sales\\x", kRoot, kLevels));
    EXPECT_FALSE(AddPathToTree(tree, "SALES\\y", kRoot, kLevels));  // same node
    // Deep sits at depth 3 yet shows 4/5, because levels past the last pair reuse it.
    EXPECT_TRUE(AddPathToTree(tree, "Dev\\Tools\\Deep\\z", kRoot, kLevels));
    EXPECT_EQ(Dump(tree), kRoot + "<0/1>{Dev<2/3>{Tools<4/5>{Deep<4/5>}},Sales<2/3>}");

    const TreeItem root = tree.Root();
    // The root's item data is 0, while the other nodes store their own handle.
    EXPECT_EQ(tree.ItemData(root), 0u);
    EXPECT_TRUE(tree.IsExpanded(root));  // a new first-level node is made visible
    const TreeItem tools = FindNodeByPath(tree, "DEV\\tools");
    ASSERT_NE(tools, kNoItem);
    EXPECT_EQ(tree.ItemData(tools), tools);  // the sort compares item data
    EXPECT_EQ(GetNodePath(tree, tools), "Dev\\Tools");
    EXPECT_EQ(GetNodePath(tree, root), "");
    EXPECT_EQ(GetNodePath(tree, kNoItem), "");
    // Path lookup folds case, treats "" as the root and drops empty components.
    EXPECT_EQ(FindNodeByPath(tree, ""), root);
    EXPECT_EQ(FindNodeByPath(tree, "\\Dev\\\\Tools\\"), tools);  // empty components drop out
    EXPECT_EQ(FindNodeByPath(tree, "Dev\\Nope"), kNoItem);
    EXPECT_EQ(FindNodeByPath(tree, "Sales\\x"), kNoItem);  // people are no nodes
    EXPECT_EQ(FindNodeByPath(MemoryTreeView(), "Dev"), kNoItem);

    // Folding is byte-wise, trail bytes included, as the table matches names:
    // ア and ヂ (0x83 0x41, 0x83 0x61) group under one organisation.
    EXPECT_TRUE(AddPathToTree(tree, kA + "\\p", kRoot, kLevels));
    // The ヂ path finds the node made for ア, so nothing new is inserted and the call returns false.
    EXPECT_FALSE(AddPathToTree(tree, kDi + "\\q", kRoot, kLevels));
    EXPECT_EQ(FindNodeByPath(tree, kA), FindNodeByPath(tree, kDi));
}

// Insertion alone yields case-insensitive order at every level, with _under ahead of the letters
// and B1 before b2. SortTree with -1 then reverses every sibling list, nested ones included.
TEST(OrgTree, KeepsEverySiblingListSortedCaseInsensitively) {
    MemoryTreeView tree;
    BuildTree(tree, {"gamma\\x", "Beta\\b2\\x", "alpha\\x", "beta\\B1\\x", "_under\\x", "Zeta\\x"});
    EXPECT_EQ(Dump(tree), kRoot +
                              "<0/1>{_under<2/3>,alpha<2/3>,Beta<2/3>{B1<4/5>,b2<4/5>},gamma<2/3>,"
                              "Zeta<2/3>}");
    SortTree(tree, tree.Root(), -1);
    EXPECT_EQ(Dump(tree), kRoot +
                              "<0/1>{Zeta<2/3>,gamma<2/3>,Beta<2/3>{b2<4/5>,B1<4/5>},alpha<2/3>,"
                              "_under<2/3>}");
    SortTree(tree, kNoItem, 1);  // nothing to do, no crash
}

// The fixed seed keeps the run repeatable. Names mix case variants and the kA/kDi pair that fold
// together, so insertion must merge them into one node and place each new sibling where a full
// sort would put it.
TEST(OrgTree, RandomInsertionsLeaveTheSameTreeAsAFullSort) {
    std::mt19937 random(7);
    const std::vector<std::string> parts = {"a", "B", "c", "D", "e", kA, kDi, "_"};
    MemoryTreeView tree;
    for (int n = 0; n < 400; ++n) {
        std::string name;
        // Each name has one to four organisation components before "leaf".
        const int depth = 1 + static_cast<int>(random() % 4);
        for (int d = 0; d < depth; ++d) {
            std::string part = parts[random() % parts.size()];
            // Half the one-byte parts are replaced by their FoldAscii form, so one organisation
            // arrives under different spellings.
            if (random() % 2 && part.size() == 1) part[0] = static_cast<char>(FoldAscii(part[0]));
            name += part + "\\";
        }
        AddPathToTree(tree, name + "leaf", kRoot, kLevels);
    }
    const std::string incremental = Dump(tree);
    SortTree(tree, tree.Root(), 1);
    EXPECT_EQ(Dump(tree), incremental);
}

// Table order: the list must keep it within each organisation.
const std::vector<std::string> kNames = {
    "Dev\\Tools\\a",   // 0
    "Sales\\x",        // 1
    kYamada,           // 2: root level
    "Dev\\b",          // 3
    "SALES\\East\\c",  // 4
    "Dev\\Tools\\d",   // 5
    "sales\\y",        // 6
    "\\Dev\\e",        // 7: organisation part "\Dev": under no node
    "Dev\\\\f",        // 8: organisation part "Dev\": under no node
    "Dev\\",           // 9: organisation "Dev", empty leaf
};
// kPlaces runs parallel to kNames; index i is participant i's place.
const std::vector<std::string> kPlaces = {"p0", "p1", "p2", "p3", "p4",
                                          "p5", "p6", "p7", "p8", "p9"};

// Before each test the tree is built from kNames; the list starts empty.
class FillTest : public ::testing::Test {
protected:
    void SetUp() override { BuildTree(tree, kNames); }
    MemoryTreeView tree;
    MemoryListView list;
};

// From the root with children: root-level 2 comes first, then Dev's own 3 and 9, Tools' 0 and 5,
// Sales' 1 and 6, and East's 4. Dev precedes Sales in the sorted tree. Names 7 and 8 have
// organisation parts matching no node, so they never appear.
TEST_F(FillTest, OwnMembersThenDescendantsInPreOrder) {
    struct Case {
        std::string node;  // path; "-" for no node
        bool withChildren;
        std::vector<int> expected;
    };
    const std::vector<Case> cases = {
        {"", true, {2, 3, 9, 0, 5, 1, 6, 4}},  // everyone whose organisation is a node
        {"", false, {2}},
        {"-", true, {2}},  // no node: the root-level participants
        {"dev", true, {3, 9, 0, 5}},
        {"Dev", false, {3, 9}},
        {"Dev\\Tools", true, {0, 5}},
        {"Sales", true, {1, 6, 4}},
    };
    for (const Case& c : cases) {
        const TreeItem node = c.node == "-" ? kNoItem : FindNodeByPath(tree, c.node);
        ASSERT_TRUE(c.node == "-" || node != kNoItem) << c.node;
        // The stale row checks that each fill starts from an empty list.
        list.AppendRow("stale", 0);
        FillListForNode(node, list, tree, kNames, kPlaces, c.withChildren, false);
        EXPECT_EQ(Participants(list), c.expected) << c.node << " " << c.withChildren;
        // Redraw is on again once the fill returns.
        EXPECT_TRUE(list.RedrawOn());
    }
}

// Column 0 holds the leaf, which is empty for "Dev\" with no child organisations, and column 1 the
// place. Row data is the row's append position and every image is 0.
TEST_F(FillTest, RowsCarryNamePlaceImageAndAppendIndex) {
    FillListForNode(FindNodeByPath(tree, "Dev"), list, tree, kNames, kPlaces, true, false);
    EXPECT_EQ(Column(list, 0), (std::vector<std::string>{"b", "", "a", "d"}));
    EXPECT_EQ(Column(list, 1), (std::vector<std::string>{"p3", "p9", "p0", "p5"}));
    for (int row = 0; row < list.RowCount(); ++row) {
        EXPECT_EQ(list.RowData(row), static_cast<std::uintptr_t>(row));
        EXPECT_EQ(list.RowImage(row), 0);
    }
    // With the last flag set, column 0 shows the full name; without children only Dev's own
    // members 3 and 9 are listed.
    FillListForNode(FindNodeByPath(tree, "Dev"), list, tree, kNames, kPlaces, false, true);
    EXPECT_EQ(Column(list, 0), (std::vector<std::string>{"Dev\\b", "Dev\\"}));
}

// Once the limit is hit, further rows are left out; the first two in fill order stay.
TEST_F(FillTest, RowsThatCannotBeAppendedAreSkipped) {
    list.SetRowLimit(2);
    FillListForNode(tree.Root(), list, tree, kNames, kPlaces, true, false);
    EXPECT_EQ(Participants(list), (std::vector<int>{2, 3}));
}

// With no organisation the tree has no root. Filling for kNoItem then lists the root-level names,
// which here means everyone, in table order.
TEST(OrgTree, WithoutOrganisationsTheTreeStaysEmptyAndEveryoneIsListed) {
    const std::vector<std::string> names = {"b", kYamada, "A"};
    MemoryTreeView tree;
    BuildTree(tree, names);
    EXPECT_EQ(tree.Root(), kNoItem);
    MemoryListView list;
    FillListForNode(tree.Root(), list, tree, names, {"1", "2", "3"}, true, true);
    EXPECT_EQ(Participants(list), (std::vector<int>{0, 1, 2}));
}

// The fill as a walk over the tree that scans every name per organisation:
// the grouped fill must list exactly the same rows in the same order.
void ReferenceFill(TreeItem node, IListView& list, const ITreeView& tree,
                   const std::vector<std::string>& names, int depth) {
    // Adds the node's own rows, then recurses into its first child. At depth 0 the node's siblings
    // are skipped, so only the starting subtree is walked in pre-order, while deeper calls walk
    // their sibling chains themselves.
    AddRowsForOrg(list, names, names, GetNodePath(tree, node), true);
    if (TreeItem child = tree.FirstChild(node)) ReferenceFill(child, list, tree, names, depth + 1);
    if (depth == 0) return;
    for (TreeItem s = tree.NextSibling(node); s; s = tree.NextSibling(s)) {
        AddRowsForOrg(list, names, names, GetNodePath(tree, s), true);
        if (TreeItem child = tree.FirstChild(s)) ReferenceFill(child, list, tree, names, depth + 1);
    }
}

// Names have zero to three components, and the empty part produces empty components that path
// handling drops, so several spellings meet in one node.
TEST(OrgTree, GroupedFillMatchesAScanPerOrganisation) {
    std::mt19937 random(11);
    const std::vector<std::string> parts = {"a", "B", "b", "c", kA, kDi, ""};
    std::vector<std::string> names;
    for (int n = 0; n < 300; ++n) {
        std::string name;
        const int depth = static_cast<int>(random() % 4);
        for (int d = 0; d < depth; ++d) name += parts[random() % parts.size()] + "\\";
        names.push_back(name + "p" + std::to_string(n));
    }
    MemoryTreeView tree;
    BuildTree(tree, names);
    // A node whose text was cleared still has the path the scan computes.
    tree.SetItemText(FindNodeByPath(tree, "a\\b"), "");

    // Collects every node breadth-first so that each is used once as the fill's starting point.
    std::vector<TreeItem> nodes{tree.Root()};
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        for (TreeItem c = tree.FirstChild(nodes[i]); c; c = tree.NextSibling(c)) nodes.push_back(c);
    }
    for (TreeItem node : nodes) {
        MemoryListView grouped;
        MemoryListView reference;
        // Names double as places, so both fills see identical rows and differ only in order or
        // membership.
        FillListForNode(node, grouped, tree, names, names, true, true);
        ReferenceFill(node, reference, tree, names, 0);
        ASSERT_EQ(Participants(grouped), Participants(reference)) << GetNodePath(tree, node);
    }
}

// Ascending by name gives _, A, a, b, B: equal folded names keep table order. Descending gives b,
// B, A, a, _, with ties still in their earlier order rather than reversed. Sorting by place then
// puts y (row A) before Y (row a) for the same reason.
TEST(OrgList, SortIsStableCaseInsensitiveAndFollowsDirection) {
    MemoryListView list;
    const std::vector<std::string> names = {"b", "A", "a", "B", "_"};
    const std::vector<std::string> places = {"z", "y", "Y", "x", "w"};
    AddRowsForOrg(list, names, places, "", true);

    SortList(list, 0, 1);
    EXPECT_EQ(Participants(list), (std::vector<int>{4, 1, 2, 0, 3}));
    SortList(list, 0, -1);
    EXPECT_EQ(Participants(list),
              (std::vector<int>{0, 3, 1, 2, 4}));  // equal rows keep their order
    SortList(list, 1, 1);
    EXPECT_EQ(Column(list, 1), (std::vector<std::string>{"w", "x", "y", "Y", "z"}));
    EXPECT_EQ(Column(list, 0), (std::vector<std::string>{"_", "B", "A", "a", "b"}));
}

TEST(OrgTree, PruneDeletesEmptyOrganisationsAndKeepsTheRoot) {
    MemoryTreeView tree;
    BuildTree(tree, kNames);
    const std::size_t before = tree.Count();  // root, Dev, Tools, Sales, East

    // Sales keeps its member under East; Dev keeps its own; Tools is empty.
    EXPECT_EQ(PruneEmptyNodes(tree, {"Dev\\b", "sales\\east\\c", "\\Dev\\e"}), 1);
    EXPECT_EQ(Dump(tree), kRoot + "<0/1>{Dev<2/3>,Sales<2/3>{East<4/5>}}");
    EXPECT_EQ(PruneEmptyNodes(tree, {"Dev\\b", "sales\\east\\c"}), 0);

    // Dev, Sales and East go; the root always stays.
    EXPECT_EQ(PruneEmptyNodes(tree, {kYamada}), 3);  // nobody left in any organisation
    EXPECT_EQ(Dump(tree), kRoot + "<0/1>");
    EXPECT_EQ(before, 5u);
    MemoryTreeView empty;
    EXPECT_EQ(PruneEmptyNodes(empty, {}), 0);
}

// The path has 100000 alternating a and B levels, deeper than any call-stack recursion over depth
// could survive. Add, lookup, path building, sort, fill, prune and delete are all run over it.
TEST(OrgTree, VeryDeepPathsNeedNoRecursion) {
    constexpr int kDepth = 100000;
    std::string name;
    name.reserve(kDepth * 2 + 4);
    for (int i = 0; i < kDepth; ++i) name += (i % 2 ? "B\\" : "a\\");
    name += "leaf";
    const std::vector<std::string> names = {name, "a\\top"};

    MemoryTreeView tree;
    EXPECT_TRUE(AddPathToTree(tree, name, kRoot, kLevels));
    const std::string org = OrgPart(name);
    const TreeItem deepest = FindNodeByPath(tree, org);
    ASSERT_NE(deepest, kNoItem);
    EXPECT_EQ(GetNodePath(tree, deepest), org);

    SortTree(tree, tree.Root(), 1);
    MemoryListView list;
    FillListForNode(tree.Root(), list, tree, names, names, true, false);
    // "a\top" belongs to the first-level node a and is listed before the participant at the bottom
    // of the chain.
    EXPECT_EQ(Participants(list), (std::vector<int>{1, 0}));

    // Only the root and a, which keeps a\top, survive; the other kDepth - 1 nodes are deleted.
    EXPECT_EQ(PruneEmptyNodes(tree, {"a\\top"}), kDepth - 1);
    EXPECT_EQ(tree.Count(), 2u);
    // Deleting the root removes whatever nodes remain.
    tree.DeleteItem(tree.Root());
    EXPECT_EQ(tree.Count(), 0u);
}

// Deleting b also invalidates its child b1, relinks a to c and clears a selection that lay inside
// the deleted subtree. After c is deleted, a newly inserted d becomes a's next sibling, and
// DeleteAll leaves no root and no items.
TEST(MemoryTree, DeletingKeepsSiblingLinksAndSelection) {
    MemoryTreeView tree;
    const TreeItem root = tree.InsertItem(kNoItem, "r", 0, 1);
    const TreeItem a = tree.InsertItem(root, "a", 2, 3);
    const TreeItem b = tree.InsertItem(root, "b", 2, 3);
    const TreeItem c = tree.InsertItem(root, "c", 2, 3);
    const TreeItem b1 = tree.InsertItem(b, "b1", 4, 5);
    tree.Select(b1);
    tree.DeleteItem(b);
    EXPECT_EQ(tree.NextSibling(a), c);
    EXPECT_EQ(tree.Selected(), kNoItem);
    EXPECT_FALSE(tree.IsValid(b1));
    EXPECT_EQ(tree.Parent(c), root);
    tree.DeleteItem(c);
    EXPECT_EQ(tree.NextSibling(a), kNoItem);
    const TreeItem d = tree.InsertItem(root, "d", 2, 3);
    EXPECT_EQ(tree.NextSibling(a), d);
    tree.DeleteAll();
    EXPECT_EQ(tree.Root(), kNoItem);
    EXPECT_EQ(tree.Count(), 0u);
}

}  // namespace

// The organisation path functions on arbitrary names: splitting, the parts
// of a name, the tree built from them, pruning and filling the list.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "memory_views.h"
#include "org_tree.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> names;
    std::vector<std::string> places;
    for (const auto piece : SplitPieces(data, size)) {
        names.emplace_back(reinterpret_cast<const char*>(piece.data()), piece.size());
        places.emplace_back("p");
    }
    const std::string root = "\x91\x67\x90\x44\x91\x53\x91\xCC";  // Shift-JIS "組織全体"
    MemoryTreeView tree;
    std::vector<std::string> components;
    for (const std::string& name : names) {
        SplitOrgPath(name, components);
        for (const auto& c : components) FUZZ_CHECK(!c.empty());
        const std::string org = OrgPart(name);
        const std::string leaf = LeafName(name);
        FUZZ_CHECK(name.starts_with(org) && name.ends_with(leaf));
        FUZZ_CHECK(IsDirectMember(name, org));
        AddPathToTree(tree, name, root, 3);
        // A name written plainly (no leading, trailing or doubled separator)
        // finds the node of its organisation; others are listed under no
        // node by design, so only the plain ones are checked.
        SplitOrgPath(name, components);
        if (components.size() >= 2) {
            std::string plain;
            for (std::size_t i = 0; i + 1 < components.size(); ++i)
                plain += (i ? "\\" : "") + components[i];
            if (plain == org) FUZZ_CHECK(FindNodeByPath(tree, org) != kNoItem);
        }
    }
    // Every node is found again by its own path.
    std::vector<TreeItem> pending{tree.Root()};
    while (!pending.empty()) {
        const TreeItem node = pending.back();
        pending.pop_back();
        if (node == kNoItem) continue;
        if (tree.Parent(node) != kNoItem)
            FUZZ_CHECK(FindNodeByPath(tree, GetNodePath(tree, node)) != kNoItem);
        for (TreeItem child = tree.FirstChild(node); child != kNoItem;
             child = tree.NextSibling(child)) {
            pending.push_back(child);
        }
    }
    MemoryListView list;
    FillListForNode(tree.Root(), list, tree, names, places, true, size % 2 == 0);
    FUZZ_CHECK(list.RowCount() <= static_cast<int>(names.size()));
    SortList(list, static_cast<int>(size % 3), size % 4 < 2 ? 1 : -1);
    // Half of them leave; the organisations nobody is left in go.
    std::vector<std::string> staying(names.begin(),
                                     names.begin() + static_cast<long>(names.size() / 2));
    PruneEmptyNodes(tree, staying);
    FillListForNode(tree.Root(), list, tree, staying, places, true, false);
    return 0;
}

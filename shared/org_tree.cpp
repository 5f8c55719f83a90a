#include "org_tree.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "sjis.h"

namespace {

constexpr char kSeparator = '\\';

int LevelImage(int depth, int levelCount) {
    // A tree without level images still gets a valid index.
    return 2 * std::max(0, std::min(depth, levelCount - 1));
}

TreeItem FindChild(const ITreeView& tree, TreeItem parent, std::string_view text) {
    for (TreeItem child = tree.FirstChild(parent); child; child = tree.NextSibling(child)) {
        if (EqualNoCase(tree.ItemText(child), text)) return child;
    }
    return kNoItem;
}

// Creates the missing nodes of `components` below the root. Returns the
// parent of the first node it created (kNoItem when none was created).
TreeItem InsertMissingNodes(ITreeView& tree, const std::vector<std::string>& components,
                            const std::string& rootName, int levelCount) {
    TreeItem root = tree.Root();
    if (!root) {
        root = tree.InsertItem(kNoItem, rootName, 0, 1);
        if (!root) return kNoItem;
        tree.SetItemData(root, 0);
    }
    TreeItem firstParent = kNoItem;
    TreeItem parent = root;
    for (std::size_t i = 0; i < components.size(); ++i) {
        TreeItem found = FindChild(tree, parent, components[i]);
        if (!found) {
            const int image = LevelImage(static_cast<int>(i) + 1, levelCount);
            found = tree.InsertItem(parent, components[i], image, image + 1);
            if (!found) break;
            // The tree's sort hands item data to the comparison, so each
            // organisation carries its own handle.
            tree.SetItemData(found, found);
            if (i == 0) tree.EnsureVisible(found);
            if (!firstParent) firstParent = parent;
        }
        parent = found;
    }
    return firstParent;
}

// Paths are matched by a hash that grows byte by byte, so a walk gets the
// hash of a child's path from its parent's in the time of the child's own
// text: hashing every full path anew would cost depth squared on a deep tree.
constexpr std::uint64_t kHashStart = 0;
constexpr std::uint64_t kHashFactor = 0x100000001B3ULL;

std::uint64_t ExtendHash(std::uint64_t hash, unsigned char byte) {
    return hash * kHashFactor + byte + 1;
}

std::uint64_t PathHash(std::string_view folded) {
    std::uint64_t hash = kHashStart;
    for (char c : folded) hash = ExtendHash(hash, static_cast<unsigned char>(c));
    return hash;
}

// A participant as the fills need it: its position and texts, taken in
// the one walk over the rows (a position lookup may cost more than that).
struct RowRef {
    std::size_t position;
    const std::string* name;
    const std::string* place;
};

// Participants grouped by their folded organisation part, in table order.
class OrgGroups {
public:
    explicit OrgGroups(const IParticipantRows& rows) {
        std::unordered_map<std::string, std::size_t> byKey;
        rows.ForEach([&](std::size_t i, const std::string& name, const std::string& place) {
            std::string key = FoldedCopy(OrgPart(name));
            const auto [it, added] = byKey.emplace(std::move(key), m_groups.size());
            if (added) m_groups.push_back({it->first, {}});
            m_groups[it->second].members.push_back({i, &name, &place});
        });
        for (std::size_t g = 0; g < m_groups.size(); ++g) {
            m_byHash[PathHash(m_groups[g].key)].push_back(g);
        }
    }

    // Members whose organisation part is `folded` (its hash given), or null.
    // A hash match is confirmed by comparing the text, which happens once
    // per real match, so the total stays linear.
    const std::vector<RowRef>* Find(std::uint64_t hash, std::string_view folded) const {
        const auto found = m_byHash.find(hash);
        if (found == m_byHash.end()) return nullptr;
        for (std::size_t g : found->second) {
            if (m_groups[g].key == folded) return &m_groups[g].members;
        }
        return nullptr;
    }

private:
    struct Group {
        std::string key;
        std::vector<RowRef> members;
    };
    std::vector<Group> m_groups;
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> m_byHash;
};

// Full path of a node: every text from the root's child down, joined with
// separators, empty texts included. Also gives the depth below the root.
std::string FullNodePath(const ITreeView& tree, TreeItem node, int& depth) {
    std::vector<std::string> texts;
    for (; node && tree.Parent(node); node = tree.Parent(node))
        texts.push_back(tree.ItemText(node));
    depth = static_cast<int>(texts.size());
    std::string path;
    for (auto it = texts.rbegin(); it != texts.rend(); ++it) {
        if (it != texts.rbegin()) path.push_back(kSeparator);
        path += *it;
    }
    return path;
}

// Walks the subtree below `top` (not `top` itself) in pre-order.
// enter(node, foldedPath, pathHash) runs when a node is reached, leave(node)
// once its subtree is done. The path given is GetNodePath folded. GetNodePath
// drops empty texts at the bottom of a path, so the buffer holds the full
// path and each level remembers where its GetNodePath ends. An explicit
// stack keeps any depth safe.
template <typename Enter, typename Leave>
void WalkDescendants(const ITreeView& tree, TreeItem top, Enter enter, Leave leave) {
    struct Level {
        TreeItem node;
        std::size_t fullLength;
        std::uint64_t fullHash;
        std::size_t pathLength;
        std::uint64_t pathHash;
        int depth;
    };
    int topDepth = 0;
    std::string buffer = FoldedCopy(FullNodePath(tree, top, topDepth));
    const std::string topPath = FoldedCopy(GetNodePath(tree, top));
    std::vector<Level> stack{
        {top, buffer.size(), PathHash(buffer), topPath.size(), PathHash(topPath), topDepth}};
    TreeItem next = tree.FirstChild(top);
    while (true) {
        if (next) {
            const Level& parent = stack.back();
            buffer.resize(parent.fullLength);
            std::uint64_t hash = parent.fullHash;
            auto append = [&](unsigned char b) {
                buffer.push_back(static_cast<char>(b));
                hash = ExtendHash(hash, b);
            };
            if (parent.depth >= 1) append(static_cast<unsigned char>(kSeparator));
            const std::string text = tree.ItemText(next);
            for (char c : text) append(FoldAscii(static_cast<unsigned char>(c)));
            Level level{next, buffer.size(), hash, buffer.size(), hash, parent.depth + 1};
            if (text.empty()) {
                level.pathLength = parent.pathLength;
                level.pathHash = parent.pathHash;
            }
            stack.push_back(level);
            enter(next, std::string_view(buffer).substr(0, level.pathLength), level.pathHash);
            next = tree.FirstChild(next);
            continue;
        }
        if (stack.size() == 1) break;
        const TreeItem done = stack.back().node;
        stack.pop_back();
        leave(done);
        next = tree.NextSibling(done);
    }
}

void AppendParticipantRow(IListView& list, const std::string& name, const std::string& place,
                          std::size_t i, bool showFull) {
    const int row = list.AppendRow(showFull ? name : LeafName(name), 0);
    if (row < 0) return;  // a full list skips the participant
    list.SetRowText(row, 1, place);
    list.SetRowData(row, static_cast<std::uintptr_t>(row));
    list.SetRowParticipant(row, static_cast<int>(i));
}

int CompareTexts(std::string_view a, std::string_view b, int direction) {
    return CompareNoCase(a, b) * direction;
}

}  // namespace

void SplitOrgPath(std::string_view text, std::vector<std::string>& components) {
    components.clear();
    std::string current;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b == 0x5C) {
            if (!current.empty()) components.push_back(std::move(current));
            current.clear();
            continue;
        }
        current.push_back(text[i]);
        if (IsLeadByte(b) && i + 1 < text.size()) current.push_back(text[++i]);
    }
    if (!current.empty()) components.push_back(std::move(current));
}

bool InsertOrgNodes(ITreeView& tree, const std::vector<std::string>& components,
                    const std::string& rootName, int levelCount) {
    return InsertMissingNodes(tree, components, rootName, levelCount) != kNoItem;
}

std::string GetNodePath(const ITreeView& tree, TreeItem node) {
    // Texts from the node upwards; the root's own text never enters a path.
    std::vector<std::string> texts;
    std::size_t total = 0;
    for (; node && tree.Parent(node); node = tree.Parent(node)) {
        std::string text = tree.ItemText(node);
        // Empty texts at the bottom add nothing, as the path is still empty.
        if (texts.empty() && text.empty()) continue;
        total += text.size() + 1;
        texts.push_back(std::move(text));
    }
    std::string path;
    path.reserve(total);
    for (auto it = texts.rbegin(); it != texts.rend(); ++it) {
        if (it != texts.rbegin()) path.push_back(kSeparator);
        path += *it;
    }
    return path;
}

TreeItem FindNodeByPath(const ITreeView& tree, std::string_view path) {
    std::vector<std::string> components;
    SplitOrgPath(path, components);
    const TreeItem root = tree.Root();
    if (components.empty() || !root) return root;
    TreeItem node = tree.FirstChild(root);
    for (std::size_t i = 0; i < components.size(); ++i) {
        TreeItem match = node;
        while (match && !EqualNoCase(tree.ItemText(match), components[i])) {
            match = tree.NextSibling(match);
        }
        if (!match) return kNoItem;
        if (i + 1 == components.size()) return match;
        node = tree.FirstChild(match);
        if (!node) return kNoItem;
    }
    return kNoItem;
}

std::string OrgPart(std::string_view name) {
    const std::size_t separator = FindLastSeparator(name);
    return separator == std::string_view::npos ? std::string()
                                               : std::string(name.substr(0, separator));
}

bool IsDirectMember(std::string_view name, std::string_view path) {
    const std::size_t separator = FindLastSeparator(name);
    if (separator == std::string_view::npos) return path.empty();
    return EqualNoCase(name.substr(0, separator), path);
}

std::string LeafName(std::string_view name) {
    const std::size_t separator = FindLastSeparator(name);
    return std::string(separator == std::string_view::npos ? name : name.substr(separator + 1));
}

const std::string& CVectorRows::PlaceAt(std::size_t position) const {
    static const std::string kNoPlace;
    return position < m_places.size() ? m_places[position] : kNoPlace;
}

void CVectorRows::ForEach(const RowVisitor& visit) const {
    for (std::size_t i = 0; i < m_names.size(); ++i) visit(i, m_names[i], PlaceAt(i));
}

void AddRowsForOrg(IListView& list, const IParticipantRows& rows, std::string_view path,
                   bool showFull) {
    rows.ForEach([&](std::size_t i, const std::string& name, const std::string& place) {
        if (IsDirectMember(name, path)) AppendParticipantRow(list, name, place, i, showFull);
    });
}

void FillListForNode(TreeItem node, IListView& list, const ITreeView& tree,
                     const IParticipantRows& rows, bool withChildren, bool showFull) {
    list.SetRedraw(false);
    list.DeleteAllRows();
    if (!withChildren || !node) {
        AddRowsForOrg(list, rows, node ? GetNodePath(tree, node) : std::string(), showFull);
    } else {
        const OrgGroups groups(rows);
        auto addMembers = [&](std::string_view foldedPath, std::uint64_t hash) {
            if (const std::vector<RowRef>* members = groups.Find(hash, foldedPath)) {
                for (const RowRef& member : *members) {
                    AppendParticipantRow(list, *member.name, *member.place, member.position,
                                         showFull);
                }
            }
        };
        const std::string own = FoldedCopy(GetNodePath(tree, node));
        addMembers(own, PathHash(own));
        WalkDescendants(
            tree, node,
            [&](TreeItem, std::string_view path, std::uint64_t hash) { addMembers(path, hash); },
            [](TreeItem) {});
    }
    list.SetRedraw(true);
}

void SortTree(ITreeView& tree, TreeItem node, int direction) {
    if (!node) return;
    const auto compare = [&tree, direction](std::uintptr_t a, std::uintptr_t b) {
        return CompareTexts(tree.ItemText(static_cast<TreeItem>(a)),
                            tree.ItemText(static_cast<TreeItem>(b)), direction);
    };
    std::vector<TreeItem> pending{node};
    while (!pending.empty()) {
        const TreeItem current = pending.back();
        pending.pop_back();
        const TreeItem first = tree.FirstChild(current);
        if (!first) continue;
        if (tree.NextSibling(first)) tree.SortChildren(current, compare);
        for (TreeItem child = tree.FirstChild(current); child; child = tree.NextSibling(child)) {
            pending.push_back(child);
        }
    }
}

void SortList(IListView& list, int column, int direction) {
    // Texts are read once; the comparison then needs no view calls.
    std::vector<std::string> texts(static_cast<std::size_t>(std::max(0, list.RowCount())));
    for (std::size_t i = 0; i < texts.size(); ++i)
        texts[i] = list.RowText(static_cast<int>(i), column);
    list.SetRedraw(false);
    list.SortRows([&](int a, int b) {
        return CompareTexts(texts[static_cast<std::size_t>(a)], texts[static_cast<std::size_t>(b)],
                            direction);
    });
    list.SetRedraw(true);
}

int PruneEmptyNodes(ITreeView& tree, const IParticipantRows& rows) {
    const TreeItem root = tree.Root();
    if (!root) return 0;
    const OrgGroups groups(rows);

    // counts mirrors the walk's stack: the running count of each open node.
    std::vector<int> counts;
    std::vector<TreeItem> empty;  // children before their parents
    WalkDescendants(
        tree, root,
        [&](TreeItem, std::string_view path, std::uint64_t hash) {
            const std::vector<RowRef>* members = groups.Find(hash, path);
            counts.push_back(members ? static_cast<int>(members->size()) : 0);
        },
        [&](TreeItem node) {
            const int count = counts.back();
            counts.pop_back();
            if (count == 0) empty.push_back(node);
            if (!counts.empty()) counts.back() += count;
        });
    for (TreeItem node : empty) tree.DeleteItem(node);
    return static_cast<int>(empty.size());
}

bool AddPathToTree(ITreeView& tree, std::string_view name, const std::string& rootName,
                   int levelCount) {
    std::vector<std::string> components;
    SplitOrgPath(name, components);
    if (components.size() < 2) return false;
    components.pop_back();
    const TreeItem changed = InsertMissingNodes(tree, components, rootName, levelCount);
    if (!changed) return false;
    // The tree is kept sorted by adding through here, and below the first new
    // node every list has a single member: re-sorting the one sibling list
    // that grew orders the whole tree, without sorting all of it per name.
    const auto compare = [&tree](std::uintptr_t a, std::uintptr_t b) {
        return CompareTexts(tree.ItemText(static_cast<TreeItem>(a)),
                            tree.ItemText(static_cast<TreeItem>(b)), 1);
    };
    tree.SortChildren(changed, compare);
    return true;
}

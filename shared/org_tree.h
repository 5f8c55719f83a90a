// Organisation paths and the participant tree and list.
//
// A participant name is an organisation path: components separated by 0x5C,
// where a 0x5C that is the trail byte of a double-byte character never
// separates. The tree holds organisations only; people are list rows. All
// comparisons fold ASCII capitals only (see sjis.h).
//
// The functions work on two small interfaces that the Qt views implement and
// that tests and the headless server implement in memory (memory_views.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

using TreeItem = std::uintptr_t;
constexpr TreeItem kNoItem = 0;

class ITreeView {
public:
    virtual ~ITreeView() = default;
    virtual TreeItem Root() const = 0;  // the first top-level item, or kNoItem
    // Appends a child of `parent` (kNoItem: a top-level item).
    virtual TreeItem InsertItem(TreeItem parent, const std::string& text, int image,
                                int selectedImage) = 0;
    virtual void SetItemData(TreeItem item, std::uintptr_t data) = 0;
    virtual std::uintptr_t ItemData(TreeItem item) const = 0;
    virtual std::string ItemText(TreeItem item) const = 0;
    virtual void SetItemText(TreeItem item, const std::string& text) = 0;
    virtual int ItemImage(TreeItem item) const = 0;
    virtual int ItemSelectedImage(TreeItem item) const = 0;
    virtual TreeItem Parent(TreeItem item) const = 0;
    virtual TreeItem FirstChild(TreeItem item) const = 0;
    virtual TreeItem NextSibling(TreeItem item) const = 0;
    virtual void DeleteItem(TreeItem item) = 0;  // with its descendants
    virtual void DeleteAll() = 0;
    // Orders the direct children of `parent`; `compare` receives item data.
    virtual void SortChildren(
        TreeItem parent, const std::function<int(std::uintptr_t, std::uintptr_t)>& compare) = 0;
    virtual void EnsureVisible(TreeItem item) = 0;  // expands its ancestors
    virtual bool IsExpanded(TreeItem item) const = 0;
    virtual void Expand(TreeItem item, bool expand) = 0;
    virtual TreeItem Selected() const = 0;
    virtual void Select(TreeItem item) = 0;  // a selection made by the program
};

class IListView {
public:
    virtual ~IListView() = default;
    virtual int RowCount() const = 0;
    virtual void DeleteAllRows() = 0;
    // Appends a row with column 0 and an image; its index, or -1 on failure.
    virtual int AppendRow(const std::string& column0, int image) = 0;
    virtual void SetRowText(int row, int column, const std::string& text) = 0;
    virtual std::string RowText(int row, int column) const = 0;
    virtual void SetRowData(int row, std::uintptr_t data) = 0;
    virtual std::uintptr_t RowData(int row) const = 0;
    // Index in the participant snapshot of the participant the row shows.
    virtual void SetRowParticipant(int row, int index) = 0;
    virtual int RowParticipant(int row) const = 0;
    // Stable sort; `compare` receives the rows' indices as they were when
    // the sort began.
    virtual void SortRows(const std::function<int(int, int)>& compare) = 0;
    virtual void SetRedraw(bool on) = 0;
};

// The participants a list shows, by position in table order: the client's
// snapshot (two vectors) or the server's table. ForEach is linear in the
// count; NameAt and PlaceAt may cost more than a vector's indexing (the
// server's table: log n), so the fills walk with ForEach.
class IParticipantRows {
public:
    using RowVisitor = std::function<void(std::size_t position, const std::string& name,
                                          const std::string& place)>;
    virtual ~IParticipantRows() = default;
    virtual std::size_t Count() const = 0;
    virtual const std::string& NameAt(std::size_t position) const = 0;
    virtual const std::string& PlaceAt(std::size_t position) const = 0;
    virtual void ForEach(const RowVisitor& visit) const = 0;
};

// Two parallel vectors as participant rows; a place missing from a shorter
// `places` reads as empty.
class CVectorRows final : public IParticipantRows {
public:
    CVectorRows(const std::vector<std::string>& names, const std::vector<std::string>& places)
        : m_names(names), m_places(places) {}
    std::size_t Count() const override { return m_names.size(); }
    const std::string& NameAt(std::size_t position) const override { return m_names[position]; }
    const std::string& PlaceAt(std::size_t position) const override;
    void ForEach(const RowVisitor& visit) const override;

private:
    const std::vector<std::string>& m_names;
    const std::vector<std::string>& m_places;
};

constexpr std::uint32_t VIEW_CHILD_ORGS = 1;
constexpr std::uint32_t VIEW_AFFILIATION = 2;

// How the tree and list are shown, as saved between runs: kept by the host
// (the server's core, the client's everyone window) as one struct, which the
// tree-and-list pane changes under the host's view lock.
struct OrgPaneSettings {
    std::uint32_t viewFlags = 0;  // VIEW_CHILD_ORGS, VIEW_AFFILIATION
    int sortColumn = 0;           // 0 name, 1 place; another: unsorted
    int sortOrder = 1;            // 1 ascending, -1 descending
    std::string currentPath;      // the selected organisation
    int treeWidth = 0;            // -1 tree hidden, 0 the template's
};

// Non-empty components of a path, in order.
void SplitOrgPath(std::string_view text, std::vector<std::string>& components);

bool InsertOrgNodes(ITreeView& tree, const std::vector<std::string>& components,
                    const std::string& rootName, int levelCount);
std::string GetNodePath(const ITreeView& tree, TreeItem node);
TreeItem FindNodeByPath(const ITreeView& tree, std::string_view path);
bool IsDirectMember(std::string_view name, std::string_view path);
std::string LeafName(std::string_view name);
// Organisation part: the exact text before the last separator ("" without one).
// Each list row gets its append index as row data and, via SetRowParticipant,
// the participant's index in `names`.
std::string OrgPart(std::string_view name);

void AddRowsForOrg(IListView& list, const IParticipantRows& rows, std::string_view path,
                   bool showFull);
inline void AddRowsForOrg(IListView& list, const std::vector<std::string>& names,
                          const std::vector<std::string>& places, std::string_view path,
                          bool showFull) {
    AddRowsForOrg(list, CVectorRows(names, places), path, showFull);
}

// The node's own members, then (withChildren) its descendants' members in
// tree pre-order, each organisation's members in table order. The cost grows
// with nodes + participants, not with their product.
void FillListForNode(TreeItem node, IListView& list, const ITreeView& tree,
                     const IParticipantRows& rows, bool withChildren, bool showFull);
inline void FillListForNode(TreeItem node, IListView& list, const ITreeView& tree,
                            const std::vector<std::string>& names,
                            const std::vector<std::string>& places, bool withChildren,
                            bool showFull) {
    FillListForNode(node, list, tree, CVectorRows(names, places), withChildren, showFull);
}

void SortTree(ITreeView& tree, TreeItem node, int direction);
void SortList(IListView& list, int column, int direction);
int PruneEmptyNodes(ITreeView& tree, const IParticipantRows& rows);
inline int PruneEmptyNodes(ITreeView& tree, const std::vector<std::string>& names) {
    const std::vector<std::string> noPlaces;
    return PruneEmptyNodes(tree, CVectorRows(names, noPlaces));
}

// Adds the organisation nodes of one participant name and sorts the tree when
// any was created. False for a name without organisation. The tree stays
// sorted as long as organisations are added through here (or sorted with
// SortTree after InsertOrgNodes): only the sibling list that grew is re-sorted.
bool AddPathToTree(ITreeView& tree, std::string_view name, const std::string& rootName,
                   int levelCount);

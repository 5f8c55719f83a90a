/*
 * Implements the in-memory tree and list views declared in memory_views.h. The tree keeps every
 * node in one vector, addressed by a handle that is the slot index plus one. Siblings form a
 * doubly linked list that runs through prev/next, with first/last pointers held by the parent or,
 * for top-level items, by m_topFirst/m_topLast. Deleted slots go onto m_free and are reused by
 * later inserts. The list is a plain vector of rows whose index is its position, so any sort
 * renumbers the rows.
 */
#include "memory_views.h"

#include <algorithm>
#include <numeric>

// Rejects 0, handles past the end and slots freed by DeleteItem. Because slots are reused, a
// handle kept after its item is deleted can become valid again and point at a newer item.
MemoryTreeView::Node* MemoryTreeView::Get(TreeItem item) {
    if (item == kNoItem || item > m_nodes.size()) return nullptr;
    Node& node = m_nodes[item - 1];
    return node.alive ? &node : nullptr;
}

const MemoryTreeView::Node* MemoryTreeView::Get(TreeItem item) const {
    if (item == kNoItem || item > m_nodes.size()) return nullptr;
    const Node& node = m_nodes[item - 1];
    return node.alive ? &node : nullptr;
}

bool MemoryTreeView::IsValid(TreeItem item) const { return Get(item) != nullptr; }

TreeItem MemoryTreeView::Root() const { return m_topFirst; }

TreeItem MemoryTreeView::InsertItem(TreeItem parent, const std::string& text, int image,
                                    int selectedImage) {
    // A non-zero parent must be live; kNoItem puts the new item at top level.
    if (parent != kNoItem && !Get(parent)) return kNoItem;
    TreeItem item;
    // Reuses the most recently freed slot first, so deleting handle 5 and then inserting returns 5
    // again.
    if (!m_free.empty()) {
        item = m_free.back();
        m_free.pop_back();
    } else {
        m_nodes.emplace_back();
        item = m_nodes.size();
    }
    Node& node = m_nodes[item - 1];
    // Clears whatever the reused slot held, including any links and the expanded flag.
    node = Node{};
    node.text = text;
    node.image = image;
    node.selectedImage = selectedImage;
    node.parent = parent;
    node.alive = true;
    ++m_live;
    // These references are taken after emplace_back, so growing the vector cannot leave them
    // dangling. The new item is appended as the last sibling.
    TreeItem& first = parent ? Get(parent)->firstChild : m_topFirst;
    TreeItem& last = parent ? Get(parent)->lastChild : m_topLast;
    node.prev = last;
    if (last) {
        Get(last)->next = item;
    } else {
        first = item;
    }
    last = item;
    return item;
}

void MemoryTreeView::SetItemData(TreeItem item, std::uintptr_t data) {
    if (Node* node = Get(item)) node->data = data;
}

std::uintptr_t MemoryTreeView::ItemData(TreeItem item) const {
    const Node* node = Get(item);
    return node ? node->data : 0;
}

std::string MemoryTreeView::ItemText(TreeItem item) const {
    const Node* node = Get(item);
    return node ? node->text : std::string();
}

void MemoryTreeView::SetItemText(TreeItem item, const std::string& text) {
    if (Node* node = Get(item)) node->text = text;
}

int MemoryTreeView::ItemImage(TreeItem item) const {
    const Node* node = Get(item);
    return node ? node->image : -1;
}

int MemoryTreeView::ItemSelectedImage(TreeItem item) const {
    const Node* node = Get(item);
    return node ? node->selectedImage : -1;
}

TreeItem MemoryTreeView::Parent(TreeItem item) const {
    const Node* node = Get(item);
    return node ? node->parent : kNoItem;
}

TreeItem MemoryTreeView::FirstChild(TreeItem item) const {
    const Node* node = Get(item);
    return node ? node->firstChild : kNoItem;
}

TreeItem MemoryTreeView::NextSibling(TreeItem item) const {
    const Node* node = Get(item);
    return node ? node->next : kNoItem;
}

// Precondition: item is live. This only detaches item from its sibling chain and its parent's
// first/last; the item keeps its own children and its parent field.
void MemoryTreeView::Unlink(TreeItem item) {
    Node* node = Get(item);
    TreeItem& first = node->parent ? Get(node->parent)->firstChild : m_topFirst;
    TreeItem& last = node->parent ? Get(node->parent)->lastChild : m_topLast;
    if (node->prev) {
        Get(node->prev)->next = node->next;
    } else {
        first = node->next;
    }
    if (node->next) {
        Get(node->next)->prev = node->prev;
    } else {
        last = node->prev;
    }
    node->prev = node->next = kNoItem;
}

void MemoryTreeView::DeleteItem(TreeItem item) {
    if (!Get(item)) return;
    // Only the subtree's root needs unlinking, because every node below it is freed together with
    // its whole sibling chain.
    Unlink(item);
    // The subtree may be deep: free it with an explicit stack.
    std::vector<TreeItem> pending{item};
    while (!pending.empty()) {
        const TreeItem current = pending.back();
        pending.pop_back();
        Node& node = m_nodes[current - 1];
        // The children are collected before the node is reset, because the reset clears
        // firstChild.
        for (TreeItem child = node.firstChild; child; child = m_nodes[child - 1].next) {
            pending.push_back(child);
        }
        // Deleting any ancestor of the selected item also clears the selection.
        if (m_selected == current) m_selected = kNoItem;
        node = Node{};
        m_free.push_back(current);
        --m_live;
    }
}

void MemoryTreeView::DeleteAll() {
    // Every handle is dropped, so the next insert starts again at handle 1.
    m_nodes.clear();
    m_free.clear();
    m_topFirst = m_topLast = m_selected = kNoItem;
    m_live = 0;
}

void MemoryTreeView::SortChildren(
    TreeItem parent, const std::function<int(std::uintptr_t, std::uintptr_t)>& compare) {
    TreeItem* first = &m_topFirst;
    TreeItem* last = &m_topLast;
    if (parent != kNoItem) {
        Node* node = Get(parent);
        if (!node) return;
        first = &node->firstChild;
        last = &node->lastChild;
    }
    std::vector<TreeItem> children;
    // Children are ordered by their item data, not their text. Lists of zero or one child are left
    // untouched.
    for (TreeItem child = *first; child; child = Get(child)->next) children.push_back(child);
    if (children.size() < 2) return;
    // The stable sort keeps children whose data compare equal in their insertion order.
    std::stable_sort(children.begin(), children.end(), [&](TreeItem a, TreeItem b) {
        return compare(Get(a)->data, Get(b)->data) < 0;
    });
    TreeItem prev = kNoItem;
    for (TreeItem child : children) {
        Node* node = Get(child);
        node->prev = prev;
        node->next = kNoItem;
        if (prev) Get(prev)->next = child;
        prev = child;
    }
    *first = children.front();
    *last = children.back();
}

void MemoryTreeView::EnsureVisible(TreeItem item) {
    if (!Get(item)) return;
    // Expands every ancestor but not the item itself.
    for (TreeItem up = Get(item)->parent; up; up = Get(up)->parent) Get(up)->expanded = true;
}

bool MemoryTreeView::IsExpanded(TreeItem item) const {
    const Node* node = Get(item);
    return node && node->expanded;
}

void MemoryTreeView::Expand(TreeItem item, bool expand) {
    if (Node* node = Get(item)) node->expanded = expand;
}

TreeItem MemoryTreeView::Selected() const { return m_selected; }

void MemoryTreeView::Select(TreeItem item) {
    // kNoItem clears the selection; a dead handle is ignored and the selection stays as it was.
    if (item == kNoItem || Get(item)) m_selected = item;
}

int MemoryListView::RowCount() const { return static_cast<int>(m_rows.size()); }

void MemoryListView::DeleteAllRows() { m_rows.clear(); }

int MemoryListView::AppendRow(const std::string& column0, int image) {
    // A negative limit means there is no limit. With a limit of 2 and 2 rows already present, this
    // returns -1 and adds nothing.
    if (m_limit >= 0 && RowCount() >= m_limit) return -1;
    Row row;
    row.text[0] = column0;
    row.image = image;
    m_rows.push_back(std::move(row));
    return RowCount() - 1;
}

void MemoryListView::SetRowText(int row, int column, const std::string& text) {
    // Out-of-range rows or columns are ignored; columns run from 0 to kColumns-1.
    if (ValidRow(row) && column >= 0 && column < kColumns) m_rows[row].text[column] = text;
}

std::string MemoryListView::RowText(int row, int column) const {
    if (!ValidRow(row) || column < 0 || column >= kColumns) return {};
    return m_rows[row].text[column];
}

void MemoryListView::SetRowData(int row, std::uintptr_t data) {
    if (ValidRow(row)) m_rows[row].data = data;
}

std::uintptr_t MemoryListView::RowData(int row) const {
    return ValidRow(row) ? m_rows[row].data : 0;
}

void MemoryListView::SetRowParticipant(int row, int index) {
    if (ValidRow(row)) m_rows[row].participant = index;
}

int MemoryListView::RowParticipant(int row) const {
    return ValidRow(row) ? m_rows[row].participant : -1;
}

int MemoryListView::RowImage(int row) const { return ValidRow(row) ? m_rows[row].image : -1; }

void MemoryListView::SortRows(const std::function<int(int, int)>& compare) {
    std::vector<int> order(m_rows.size());
    std::iota(order.begin(), order.end(), 0);
    // Only the index vector is sorted, so compare always sees the rows in their old positions. The
    // rows are then moved into their new order in a single pass.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(a, b) < 0; });
    std::vector<Row> sorted;
    sorted.reserve(m_rows.size());
    for (int index : order) sorted.push_back(std::move(m_rows[index]));
    m_rows = std::move(sorted);
}

// Only records the flag, which RedrawOn reports; nothing is repainted.
void MemoryListView::SetRedraw(bool on) { m_redraw = on; }

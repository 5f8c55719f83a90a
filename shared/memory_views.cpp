#include "memory_views.h"

#include <algorithm>
#include <numeric>

MemoryTreeView::Node* MemoryTreeView::Get(TreeItem item) {
    if (item == kNoItem || item > nodes_.size()) return nullptr;
    Node& node = nodes_[item - 1];
    return node.alive ? &node : nullptr;
}

const MemoryTreeView::Node* MemoryTreeView::Get(TreeItem item) const {
    if (item == kNoItem || item > nodes_.size()) return nullptr;
    const Node& node = nodes_[item - 1];
    return node.alive ? &node : nullptr;
}

bool MemoryTreeView::IsValid(TreeItem item) const { return Get(item) != nullptr; }

TreeItem MemoryTreeView::Root() const { return topFirst_; }

TreeItem MemoryTreeView::InsertItem(TreeItem parent, const std::string& text, int image,
                                    int selectedImage) {
    if (parent != kNoItem && !Get(parent)) return kNoItem;
    TreeItem item;
    if (!free_.empty()) {
        item = free_.back();
        free_.pop_back();
    } else {
        nodes_.emplace_back();
        item = nodes_.size();
    }
    Node& node = nodes_[item - 1];
    node = Node{};
    node.text = text;
    node.image = image;
    node.selectedImage = selectedImage;
    node.parent = parent;
    node.alive = true;
    ++live_;
    TreeItem& first = parent ? Get(parent)->firstChild : topFirst_;
    TreeItem& last = parent ? Get(parent)->lastChild : topLast_;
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

void MemoryTreeView::Unlink(TreeItem item) {
    Node* node = Get(item);
    TreeItem& first = node->parent ? Get(node->parent)->firstChild : topFirst_;
    TreeItem& last = node->parent ? Get(node->parent)->lastChild : topLast_;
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
    Unlink(item);
    // The subtree may be deep: free it with an explicit stack.
    std::vector<TreeItem> pending{item};
    while (!pending.empty()) {
        const TreeItem current = pending.back();
        pending.pop_back();
        Node& node = nodes_[current - 1];
        for (TreeItem child = node.firstChild; child; child = nodes_[child - 1].next) {
            pending.push_back(child);
        }
        if (selected_ == current) selected_ = kNoItem;
        node = Node{};
        free_.push_back(current);
        --live_;
    }
}

void MemoryTreeView::DeleteAll() {
    nodes_.clear();
    free_.clear();
    topFirst_ = topLast_ = selected_ = kNoItem;
    live_ = 0;
}

void MemoryTreeView::SortChildren(
    TreeItem parent, const std::function<int(std::uintptr_t, std::uintptr_t)>& compare) {
    TreeItem* first = &topFirst_;
    TreeItem* last = &topLast_;
    if (parent != kNoItem) {
        Node* node = Get(parent);
        if (!node) return;
        first = &node->firstChild;
        last = &node->lastChild;
    }
    std::vector<TreeItem> children;
    for (TreeItem child = *first; child; child = Get(child)->next) children.push_back(child);
    if (children.size() < 2) return;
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
    for (TreeItem up = Get(item)->parent; up; up = Get(up)->parent) Get(up)->expanded = true;
}

bool MemoryTreeView::IsExpanded(TreeItem item) const {
    const Node* node = Get(item);
    return node && node->expanded;
}

void MemoryTreeView::Expand(TreeItem item, bool expand) {
    if (Node* node = Get(item)) node->expanded = expand;
}

TreeItem MemoryTreeView::Selected() const { return selected_; }

void MemoryTreeView::Select(TreeItem item) {
    if (item == kNoItem || Get(item)) selected_ = item;
}

int MemoryListView::RowCount() const { return static_cast<int>(rows_.size()); }

void MemoryListView::DeleteAllRows() { rows_.clear(); }

int MemoryListView::AppendRow(const std::string& column0, int image) {
    if (limit_ >= 0 && RowCount() >= limit_) return -1;
    Row row;
    row.text[0] = column0;
    row.image = image;
    rows_.push_back(std::move(row));
    return RowCount() - 1;
}

void MemoryListView::SetRowText(int row, int column, const std::string& text) {
    if (ValidRow(row) && column >= 0 && column < kColumns) rows_[row].text[column] = text;
}

std::string MemoryListView::RowText(int row, int column) const {
    if (!ValidRow(row) || column < 0 || column >= kColumns) return {};
    return rows_[row].text[column];
}

void MemoryListView::SetRowData(int row, std::uintptr_t data) {
    if (ValidRow(row)) rows_[row].data = data;
}

std::uintptr_t MemoryListView::RowData(int row) const {
    return ValidRow(row) ? rows_[row].data : 0;
}

void MemoryListView::SetRowParticipant(int row, int index) {
    if (ValidRow(row)) rows_[row].participant = index;
}

int MemoryListView::RowParticipant(int row) const {
    return ValidRow(row) ? rows_[row].participant : -1;
}

int MemoryListView::RowImage(int row) const { return ValidRow(row) ? rows_[row].image : -1; }

void MemoryListView::SortRows(const std::function<int(int, int)>& compare) {
    std::vector<int> order(rows_.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(a, b) < 0; });
    std::vector<Row> sorted;
    sorted.reserve(rows_.size());
    for (int index : order) sorted.push_back(std::move(rows_[index]));
    rows_ = std::move(sorted);
}

void MemoryListView::SetRedraw(bool on) { redraw_ = on; }

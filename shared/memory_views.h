// Tree and list held in memory: the views of the server when it runs without
// a window, and of the tests. Handles stay valid until their item is deleted;
// parent, first child and next sibling are constant-time, so walks over a
// tree of many thousands of organisations cost what they visit.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "org_tree.h"

class MemoryTreeView final : public ITreeView {
public:
    TreeItem Root() const override;
    TreeItem InsertItem(TreeItem parent, const std::string& text, int image,
                        int selectedImage) override;
    void SetItemData(TreeItem item, std::uintptr_t data) override;
    std::uintptr_t ItemData(TreeItem item) const override;
    std::string ItemText(TreeItem item) const override;
    void SetItemText(TreeItem item, const std::string& text) override;
    int ItemImage(TreeItem item) const override;
    int ItemSelectedImage(TreeItem item) const override;
    TreeItem Parent(TreeItem item) const override;
    TreeItem FirstChild(TreeItem item) const override;
    TreeItem NextSibling(TreeItem item) const override;
    void DeleteItem(TreeItem item) override;
    void DeleteAll() override;
    void SortChildren(TreeItem parent,
                      const std::function<int(std::uintptr_t, std::uintptr_t)>& compare) override;
    void EnsureVisible(TreeItem item) override;
    bool IsExpanded(TreeItem item) const override;
    void Expand(TreeItem item, bool expand) override;
    TreeItem Selected() const override;
    void Select(TreeItem item) override;

    // Number of live items.
    std::size_t Count() const { return m_live; }
    bool IsValid(TreeItem item) const;

private:
    struct Node {
        std::string text;
        std::uintptr_t data = 0;
        int image = 0;
        int selectedImage = 0;
        TreeItem parent = kNoItem;
        TreeItem firstChild = kNoItem;
        TreeItem lastChild = kNoItem;
        TreeItem prev = kNoItem;
        TreeItem next = kNoItem;
        bool expanded = false;
        bool alive = false;
    };
    // Handle = slot index + 1, so that 0 stays "no item".
    std::vector<Node> m_nodes;
    std::vector<TreeItem> m_free;
    TreeItem m_topFirst = kNoItem;
    TreeItem m_topLast = kNoItem;
    TreeItem m_selected = kNoItem;
    std::size_t m_live = 0;

    Node* Get(TreeItem item);
    const Node* Get(TreeItem item) const;
    void Unlink(TreeItem item);
};

class MemoryListView final : public IListView {
public:
    int RowCount() const override;
    void DeleteAllRows() override;
    int AppendRow(const std::string& column0, int image) override;
    void SetRowText(int row, int column, const std::string& text) override;
    std::string RowText(int row, int column) const override;
    void SetRowData(int row, std::uintptr_t data) override;
    std::uintptr_t RowData(int row) const override;
    void SetRowParticipant(int row, int index) override;
    int RowParticipant(int row) const override;
    // `compare` receives the rows' indices as they were before the sort.
    void SortRows(const std::function<int(int, int)>& compare) override;
    void SetRedraw(bool on) override;

    int RowImage(int row) const;
    bool RedrawOn() const { return m_redraw; }
    // Appends beyond this many rows fail, as a full control's would (tests).
    void SetRowLimit(int limit) { m_limit = limit; }

private:
    static constexpr int kColumns = 2;
    struct Row {
        std::string text[kColumns];
        std::uintptr_t data = 0;
        int image = 0;
        int participant = -1;
    };
    std::vector<Row> m_rows;
    int m_limit = -1;
    bool m_redraw = true;

    bool ValidRow(int row) const { return row >= 0 && row < RowCount(); }
};

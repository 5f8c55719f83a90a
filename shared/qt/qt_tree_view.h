// The organisation tree functions' view of a QTreeWidget.
//
// An item handle is the address of its QTreeWidgetItem. Each item keeps its
// text as the exact Shift-JIS bytes it was given (shown converted), its item
// data and its two image indices; the icons come from the level image list.
// Everything the program does to the tree counts as a program change, so that
// the pane can tell the user's selections from its own.
#pragma once

#include <QTreeWidget>
#include <functional>
#include <unordered_map>

#include "image_lists.h"
#include "org_tree.h"

class CQtTreeView : public ITreeView {
public:
    explicit CQtTreeView(QTreeWidget* widget);

    QTreeWidget* Widget() const { return m_widget; }
    // The level images; items take icons from it. Call before inserting.
    void SetImages(const CImageList* images) { m_images = images; }
    int LevelCount() const;

    // True while one of this object's own operations runs, which is when
    // every selection change is the program's.
    bool InProgramChange() const { return m_programDepth > 0; }

    static QTreeWidgetItem* ItemOf(TreeItem item) {
        return reinterpret_cast<QTreeWidgetItem*>(item);
    }
    static TreeItem HandleOf(const QTreeWidgetItem* item) {
        return reinterpret_cast<TreeItem>(item);
    }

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

    // Used by the items while SortChildren runs.
    bool Less(const QTreeWidgetItem& a, const QTreeWidgetItem& b) const;

private:
    class ProgramChange;
    QTreeWidgetItem* Container(TreeItem parent) const;

    QTreeWidget* m_widget;
    const CImageList* m_images = nullptr;
    int m_programDepth = 0;
    // Per parent, the index NextSibling returned last: a walk over a long
    // sibling list then costs one step per sibling instead of a search.
    // Always checked against the item before it is trusted.
    mutable std::unordered_map<const QTreeWidgetItem*, int> m_nextIndex;
    const std::function<int(std::uintptr_t, std::uintptr_t)>* m_compare = nullptr;
};

// The everyone window's rebuild from a participant snapshot.
//
// The tree is thrown away and built again for every snapshot, so the
// rebuild keeps what the user sees: the organisation selected last, every
// branch that was open, and the scroll position. A snapshot can hold tens of
// thousands of organisations, so every step is linear in the snapshot:
// organisation nodes are found through one table of folded paths built
// along with the tree, never by scanning sibling lists.
#include <QTreeWidget>
#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "everyone_dlg.h"
#include "filter_bar.h"
#include "org_tree.h"
#include "org_tree_list.h"
#include "qt_list_view.h"
#include "qt_tree_view.h"
#include "sjis.h"

namespace {

// Folded components joined by NUL, which no name can hold: the key under
// which a node is found the way FindNodeByPath would find it.
void AppendKeyComponent(std::string& key, std::string_view component, bool first) {
    if (!first) key.push_back('\0');
    for (char c : component)
        key.push_back(static_cast<char>(FoldAscii(static_cast<unsigned char>(c))));
}

// The paths of the nodes the user can see (every ancestor open), in outline
// order, from the root on. Paths are built along the walk.
void CollectVisiblePaths(const CQtTreeView& view, std::vector<std::string>& paths) {
    QTreeWidget* widget = view.Widget();
    if (widget->topLevelItemCount() == 0) return;
    struct Pending {
        QTreeWidgetItem* item;
        std::string path;
    };
    QTreeWidgetItem* root = widget->topLevelItem(0);
    std::vector<Pending> stack;
    paths.emplace_back();
    if (!root->isExpanded()) return;
    for (int i = root->childCount() - 1; i >= 0; --i) {
        QTreeWidgetItem* child = root->child(i);
        stack.push_back({child, view.ItemText(CQtTreeView::HandleOf(child))});
    }
    while (!stack.empty()) {
        Pending current = std::move(stack.back());
        stack.pop_back();
        paths.push_back(current.path);
        if (!current.item->isExpanded()) continue;
        for (int i = current.item->childCount() - 1; i >= 0; --i) {
            QTreeWidgetItem* child = current.item->child(i);
            stack.push_back(
                {child, current.path + '\\' + view.ItemText(CQtTreeView::HandleOf(child))});
        }
    }
}

class OrgIndex {
public:
    explicit OrgIndex(TreeItem root) : m_root(root) {}
    void Add(const std::string& key, TreeItem node) { m_nodes.emplace(key, node); }
    TreeItem Lookup(const std::string& key) const {
        const auto it = m_nodes.find(key);
        return it == m_nodes.end() ? kNoItem : it->second;
    }
    // What FindNodeByPath answers for `path`.
    TreeItem Find(std::string_view path) {
        SplitOrgPath(path, m_parts);
        if (m_parts.empty()) return m_root;
        m_key.clear();
        for (std::size_t i = 0; i < m_parts.size(); ++i)
            AppendKeyComponent(m_key, m_parts[i], i == 0);
        return Lookup(m_key);
    }
    void SetRoot(TreeItem root) { m_root = root; }

private:
    TreeItem m_root;
    std::unordered_map<std::string, TreeItem> m_nodes;
    std::vector<std::string> m_parts;
    std::string m_key;
};

}  // namespace

void CEveryoneDlg::ShowData(const std::vector<std::string>& names,
                            const std::vector<std::string>& places) {
    std::lock_guard lock(m_viewLock);
    m_names = names;
    m_places.assign(names.size(), std::string());
    std::copy_n(places.begin(), std::min(places.size(), names.size()), m_places.begin());
    if (!m_treeView || !m_listView) return;
    RebuildTree();
    RefillListLocked();
}

void CEveryoneDlg::RebuildTree() {
    CQtTreeView& view = *m_treeView;
    QTreeWidget* widget = view.Widget();

    std::vector<std::string> openPaths;
    CollectVisiblePaths(view, openPaths);
    std::string topPath;
    const QTreeWidgetItem* top = widget->itemAt(0, 0);
    const bool hadTop = top != nullptr;
    if (top) topPath = GetNodePath(view, CQtTreeView::HandleOf(top));

    widget->setUpdatesEnabled(false);
    view.DeleteAll();

    // The nodes InsertOrgNodes would create, in the same order, with the
    // same texts, images and item data.
    const int levelCount = LevelCount();
    OrgIndex index(kNoItem);
    TreeItem root = kNoItem;
    std::vector<std::string> parts;
    std::string key;
    for (const std::string& name : m_names) {
        SplitOrgPath(name, parts);
        if (parts.size() < 2) continue;
        if (root == kNoItem) {
            root = view.InsertItem(kNoItem, m_rootName, 0, 1);
            view.SetItemData(root, 0);
            index.SetRoot(root);
        }
        TreeItem parent = root;
        key.clear();
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            AppendKeyComponent(key, parts[i], i == 0);
            TreeItem node = index.Lookup(key);
            if (node == kNoItem) {
                const int image = 2 * std::min(static_cast<int>(i) + 1, levelCount - 1);
                node = view.InsertItem(parent, parts[i], image, image + 1);
                view.SetItemData(node, node);
                index.Add(key, node);
            }
            parent = node;
        }
    }
    // New children of the root are made visible: the root opens.
    if (root != kNoItem) view.Expand(root, true);

    // The program's own selection: m_paneSettings.currentPath stays as the user left it,
    // so a vanished organisation is selected again once it comes back.
    TreeItem selected = index.Find(m_paneSettings.currentPath);
    if (selected == kNoItem) selected = root;
    view.Select(selected);

    for (const std::string& path : openPaths) {
        const TreeItem node = index.Find(path);
        if (node == kNoItem) continue;
        // Opening stops at the first ancestor already open: its own
        // ancestors were opened when it was.
        for (QTreeWidgetItem* p = CQtTreeView::ItemOf(node)->parent(); p && !p->isExpanded();
             p = p->parent())
            view.Expand(CQtTreeView::HandleOf(p), true);
    }

    SortTree(view, root, +1);
    widget->setUpdatesEnabled(true);

    const TreeItem topNode = hadTop ? index.Find(topPath) : kNoItem;
    if (topNode != kNoItem)
        widget->scrollToItem(CQtTreeView::ItemOf(topNode), QAbstractItemView::PositionAtTop);
    else if (selected != kNoItem)
        widget->scrollToItem(CQtTreeView::ItemOf(selected));
}

void CEveryoneDlg::RefillList() {
    std::lock_guard lock(m_viewLock);
    RefillListLocked();
}

void CEveryoneDlg::RefillListLocked() {
    if (!m_treeView || !m_listView) return;
    IListView& list = m_filterBar ? m_filterBar->Rows() : *m_listView;
    FillListForNode(m_treeView->Selected(), list, *m_treeView, m_names, m_places,
                    (m_paneSettings.viewFlags & VIEW_CHILD_ORGS) != 0,
                    (m_paneSettings.viewFlags & VIEW_AFFILIATION) != 0);
    if (m_paneSettings.sortColumn == 0 || m_paneSettings.sortColumn == 1)
        SortList(list, m_paneSettings.sortColumn, m_paneSettings.sortOrder);
}

#include "org_tree_list.h"

#include <QAction>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTreeView>
#include <QTreeWidget>
#include <algorithm>

#include "qt_list_view.h"
#include "qt_tree_view.h"

SplitterDrop ComputeSplitterDrop(const LayoutRect& tree, const LayoutRect& list, int x, int gap) {
    SplitterDrop drop{tree, list};
    drop.list.left = x;
    drop.tree.right = x - gap / 2;
    return drop;
}

int ClampDragX(int x, const LayoutRect& tree, const LayoutRect& list) {
    const int low = tree.left + kDragMargin;
    const int high = list.right - kDragMargin;
    if (high < low) return low;
    return std::clamp(x, low, high);
}

COrgTreeList::COrgTreeList(QWidget* area, CQtTreeView& tree, CQtListView& list, OrgPaneState state,
                           QObject* parent)
    : QObject(parent), area_(area), tree_(tree), list_(list), state_(std::move(state)) {
    area_->setMouseTracking(true);
    area_->installEventFilter(this);
    dragBarWidget_ = new QWidget(area_);
    dragBarWidget_->setObjectName(QStringLiteral("dragBar"));
    dragBarWidget_->setAttribute(Qt::WA_TransparentForMouseEvents);
    dragBarWidget_->setStyleSheet(QStringLiteral("background-color: rgba(0, 0, 0, 110);"));
    dragBarWidget_->hide();

    QObject::connect(tree_.Widget(), &QTreeWidget::itemSelectionChanged, this,
                     &COrgTreeList::OnTreeSelectionChanged);
    QObject::connect(list_.Widget()->header(), &QHeaderView::sectionClicked, this,
                     &COrgTreeList::OnHeaderClicked);
}

COrgTreeList::~COrgTreeList() {
    if (area_) area_->removeEventFilter(this);
}

LayoutRect COrgTreeList::TreeRect() const {
    return LayoutRect::FromQRect(tree_.Widget()->geometry());
}

LayoutRect COrgTreeList::ListRect() const {
    return LayoutRect::FromQRect(list_.Widget()->geometry());
}

bool COrgTreeList::TreeVisible() const { return !tree_.Widget()->isHidden(); }

void COrgTreeList::PlaceAtStartUp() {
    const LayoutRect tree = TreeRect();
    LayoutRect list = ListRect();
    splitGap_ = list.left - tree.right;
    listRightMargin_ = area_->width() - list.right;
    const int width = state_.settings.treeWidth;
    if (width < 0) {
        tree_.Widget()->hide();
        list.left = tree.left;
        list_.Widget()->setGeometry(list.ToQRect());
    } else if (width > 0) {
        LayoutRect t = tree;
        t.right = t.left + width;
        tree_.Widget()->setGeometry(t.ToQRect());
        // A saved width wider than the template leaves the list a sliver
        // until the window takes its saved size (KeepListUsable).
        list.left = std::min(tree.left + width + splitGap_, list.right - 1);
        list_.Widget()->setGeometry(list.ToQRect());
    }
}

void COrgTreeList::KeepListUsable() {
    if (!TreeVisible()) return;
    const LayoutRect tree = TreeRect();
    LayoutRect list = ListRect();
    // A widget cannot hold a negative width, so the right edge is where the
    // layout wants it rather than what the widget reports.
    if (listRightMargin_ >= 0) list.right = area_->width() - listRightMargin_;
    const int left = list.left < tree.right ? tree.right + splitGap_ : list.left;
    if (list.right - left >= kMinListWidth) {
        if (left != list.left) {
            list.left = left;
            list_.Widget()->setGeometry(list.ToQRect());
        }
        return;
    }
    const int x = std::max(list.right - kMinListWidth, tree.left + kDragMargin);
    const SplitterDrop drop = ComputeSplitterDrop(tree, list, x, splitGap_);
    list_.Widget()->setGeometry(drop.list.ToQRect());
    tree_.Widget()->setGeometry(drop.tree.ToQRect());
    state_.settings.treeWidth = drop.tree.Width();
}

void COrgTreeList::RefillList() {
    if (state_.refillList) state_.refillList();
}

void COrgTreeList::ToggleTree() {
    const LayoutRect client = LayoutRect::FromQRect(area_->rect());
    LayoutRect list = ListRect();
    if (TreeVisible()) {
        tree_.Widget()->hide();
        // The list's left margin becomes its right margin.
        list.left = client.right - list.right - client.left;
        state_.settings.treeWidth = -1;
    } else {
        tree_.Widget()->show();
        const LayoutRect tree = TreeRect();
        state_.settings.treeWidth = tree.Width();
        list.left = tree.right + splitGap_;
    }
    list_.Widget()->setGeometry(list.ToQRect());
    KeepListUsable();
}

void COrgTreeList::ToggleAffiliation() {
    {
        std::lock_guard lock(state_.viewLock);
        state_.settings.viewFlags ^= VIEW_AFFILIATION;
    }
    RefillList();
}

void COrgTreeList::ToggleChildOrgs() {
    {
        std::lock_guard lock(state_.viewLock);
        state_.settings.viewFlags ^= VIEW_CHILD_ORGS;
    }
    RefillList();
}

void COrgTreeList::OnHeaderClicked(int column) {
    if (column != 0 && column != 1) return;
    OrgPaneSettings& settings = state_.settings;
    std::lock_guard lock(state_.viewLock);
    if (column == settings.sortColumn)
        settings.sortOrder = -settings.sortOrder;
    else
        settings.sortColumn = column;
    SortList(list_, settings.sortColumn, settings.sortOrder);
}

void COrgTreeList::UpdateChecks(QAction* tree, QAction* affiliation, QAction* childOrgs) const {
    if (tree) tree->setChecked(TreeVisible());
    if (affiliation) affiliation->setChecked((state_.settings.viewFlags & VIEW_AFFILIATION) != 0);
    if (childOrgs) childOrgs->setChecked((state_.settings.viewFlags & VIEW_CHILD_ORGS) != 0);
}

void COrgTreeList::OnTreeSelectionChanged() {
    // Selections the program makes (rebuilding or pruning the tree, restoring
    // the saved organisation) neither move the current path nor refill.
    if (tree_.InProgramChange()) return;
    // Ctrl+click (or Ctrl+Space) on the selected node would leave no
    // organisation selected: the current node stays selected.
    if (tree_.Selected() == kNoItem) {
        if (QTreeWidgetItem* current = tree_.Widget()->currentItem())
            tree_.Select(CQtTreeView::HandleOf(current));
        return;
    }
    if (state_.organisationChosen) state_.organisationChosen();
    {
        std::lock_guard lock(state_.viewLock);
        state_.settings.currentPath = GetNodePath(tree_, tree_.Selected());
    }
    RefillList();
}

bool COrgTreeList::HitSplitter(QPoint p) const {
    if (!TreeVisible()) return false;
    const LayoutRect tree = TreeRect();
    const LayoutRect list = ListRect();
    return tree.right < p.x() && p.x() < list.left && tree.top < p.y() && p.y() < tree.bottom;
}

void COrgTreeList::ShowDragBar() {
    dragBarWidget_->setGeometry(dragBar_.ToQRect());
    dragBarWidget_->raise();
    dragBarWidget_->show();
}

void COrgTreeList::OnLeftButtonDown(QPoint p) {
    if (!HitSplitter(p)) return;
    area_->setCursor(Qt::SplitHCursor);
    dragging_ = true;
    const LayoutRect tree = TreeRect();
    const int left = p.x() - splitGap_ / 2;
    dragBar_ = {left, tree.top, left + splitGap_, tree.bottom};
    ShowDragBar();
}

void COrgTreeList::OnMouseMove(QPoint p) {
    if (dragging_) {
        // The pointer cannot be confined to the band here, so the band is
        // applied to the positions instead.
        const int x = ClampDragX(p.x(), TreeRect(), ListRect());
        const int shift = x - (dragBar_.left + dragBar_.right) / 2;
        dragBar_.left += shift;
        dragBar_.right += shift;
        ShowDragBar();
        return;
    }
    if (HitSplitter(p))
        area_->setCursor(Qt::SplitHCursor);
    else
        area_->unsetCursor();
}

void COrgTreeList::OnLeftButtonUp(QPoint p) {
    if (!dragging_) return;
    dragging_ = false;
    dragBarWidget_->hide();
    area_->unsetCursor();
    const LayoutRect tree = TreeRect();
    const LayoutRect list = ListRect();
    const int x = ClampDragX(p.x(), tree, list);
    const SplitterDrop drop = ComputeSplitterDrop(tree, list, x, splitGap_);
    list_.Widget()->setGeometry(drop.list.ToQRect());
    tree_.Widget()->setGeometry(drop.tree.ToQRect());
    state_.settings.treeWidth = drop.tree.Width();
}

bool COrgTreeList::eventFilter(QObject* watched, QEvent* event) {
    if (watched != area_) return false;
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) OnLeftButtonDown(mouse->position().toPoint());
            break;
        }
        case QEvent::MouseMove:
            OnMouseMove(static_cast<QMouseEvent*>(event)->position().toPoint());
            break;
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) OnLeftButtonUp(mouse->position().toPoint());
            break;
        }
        default:
            break;
    }
    return false;
}

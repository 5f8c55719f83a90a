/*
 * Manages a window's organisation tree beside its participant list: the splitter gap between them,
 * showing and hiding the tree, and the view settings kept in the shared pane state. Mouse events
 * on the area arrive through the event filter. A press in the gap starts a drag that moves a
 * translucent bar. The release places both widgets with ComputeSplitterDrop and saves the tree
 * width. PlaceAtStartUp must run first, because it measures the gap and right margin from the
 * template layout that later moves reuse. Settings change under the view lock, and the list is
 * then refilled through the state's callback.
 */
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
    // Only the facing edges move: with a gap of 6 and x 300 the list starts at 300 and the tree
    // ends at 297.
    SplitterDrop drop{tree, list};
    drop.list.left = x;
    drop.tree.right = x - gap / 2;
    return drop;
}

int ClampDragX(int x, const LayoutRect& tree, const LayoutRect& list) {
    const int low = tree.left + kDragMargin;
    const int high = list.right - kDragMargin;
    // When the area is too narrow for the band, the lower bound wins.
    if (high < low) return low;
    return std::clamp(x, low, high);
}

COrgTreeList::COrgTreeList(QWidget* area, CQtTreeView& tree, CQtListView& list, OrgPaneState state,
                           QObject* parent)
    : QObject(parent), m_area(area), m_tree(tree), m_list(list), m_state(std::move(state)) {
    // Mouse tracking delivers moves with no button held, so the cursor can change over the gap.
    m_area->setMouseTracking(true);
    m_area->installEventFilter(this);
    m_dragBarWidget = new QWidget(m_area);
    m_dragBarWidget->setObjectName(QStringLiteral("dragBar"));
    // The bar passes mouse events through to the area, so the drag keeps receiving them while the
    // bar is under the pointer.
    m_dragBarWidget->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_dragBarWidget->setStyleSheet(QStringLiteral("background-color: rgba(0, 0, 0, 110);"));
    m_dragBarWidget->hide();

    QObject::connect(m_tree.Widget(), &QTreeWidget::itemSelectionChanged, this,
                     &COrgTreeList::OnTreeSelectionChanged);
    QObject::connect(m_list.Widget()->header(), &QHeaderView::sectionClicked, this,
                     &COrgTreeList::OnHeaderClicked);
}

COrgTreeList::~COrgTreeList() {
    if (m_area) m_area->removeEventFilter(this);
}

LayoutRect COrgTreeList::TreeRect() const {
    return LayoutRect::FromQRect(m_tree.Widget()->geometry());
}

LayoutRect COrgTreeList::ListRect() const {
    return LayoutRect::FromQRect(m_list.Widget()->geometry());
}

bool COrgTreeList::TreeVisible() const { return !m_tree.Widget()->isHidden(); }

void COrgTreeList::PlaceAtStartUp() {
    const LayoutRect tree = TreeRect();
    LayoutRect list = ListRect();
    // Measured from the template before anything moves; later placements keep this gap and margin.
    m_splitGap = list.left - tree.right;
    m_listRightMargin = m_area->width() - list.right;
    const int width = m_state.settings.treeWidth;
    // A negative width means the tree was hidden, 0 keeps the template, and a positive width is
    // the saved one; for example tree.left 8, width 150 and gap 4 put the list's left edge at 162.
    if (width < 0) {
        m_tree.Widget()->hide();
        list.left = tree.left;
        m_list.Widget()->setGeometry(list.ToQRect());
    } else if (width > 0) {
        LayoutRect t = tree;
        t.right = t.left + width;
        m_tree.Widget()->setGeometry(t.ToQRect());
        // A saved width wider than the template leaves the list a sliver
        // until the window takes its saved size (KeepListUsable).
        list.left = std::min(tree.left + width + m_splitGap, list.right - 1);
        m_list.Widget()->setGeometry(list.ToQRect());
    }
}

void COrgTreeList::KeepListUsable() {
    if (!TreeVisible()) return;
    const LayoutRect tree = TreeRect();
    LayoutRect list = ListRect();
    // A widget cannot hold a negative width, so the right edge is where the
    // layout wants it rather than what the widget reports.
    if (m_listRightMargin >= 0) list.right = m_area->width() - m_listRightMargin;
    // A list that overlaps the tree is moved to just past it, by the gap.
    const int left = list.left < tree.right ? tree.right + m_splitGap : list.left;
    if (list.right - left >= kMinListWidth) {
        if (left != list.left) {
            list.left = left;
            m_list.Widget()->setGeometry(list.ToQRect());
        }
        return;
    }
    // The splitter is pulled left until the list has its minimum width, but it stays at least
    // kDragMargin from the tree's left edge, and the new tree width is saved.
    const int x = std::max(list.right - kMinListWidth, tree.left + kDragMargin);
    const SplitterDrop drop = ComputeSplitterDrop(tree, list, x, m_splitGap);
    m_list.Widget()->setGeometry(drop.list.ToQRect());
    m_tree.Widget()->setGeometry(drop.tree.ToQRect());
    m_state.settings.treeWidth = drop.tree.Width();
}

void COrgTreeList::RefillList() {
    if (m_state.refillList) m_state.refillList();
}

void COrgTreeList::ToggleTree() {
    const LayoutRect client = LayoutRect::FromQRect(m_area->rect());
    LayoutRect list = ListRect();
    if (TreeVisible()) {
        m_tree.Widget()->hide();
        // The list's left margin becomes its right margin.
        list.left = client.right - list.right - client.left;
        m_state.settings.treeWidth = -1;
    } else {
        m_tree.Widget()->show();
        const LayoutRect tree = TreeRect();
        // The tree shows again with the geometry it had when hidden.
        m_state.settings.treeWidth = tree.Width();
        list.left = tree.right + m_splitGap;
    }
    m_list.Widget()->setGeometry(list.ToQRect());
    // Showing the tree can squeeze the list, which this then widens.
    KeepListUsable();
}

void COrgTreeList::ToggleAffiliation() {
    {
        std::lock_guard lock(m_state.viewLock);
        // XOR flips only this flag; the refill below runs after the lock is released.
        m_state.settings.viewFlags ^= VIEW_AFFILIATION;
    }
    RefillList();
}

void COrgTreeList::ToggleChildOrgs() {
    {
        std::lock_guard lock(m_state.viewLock);
        m_state.settings.viewFlags ^= VIEW_CHILD_ORGS;
    }
    RefillList();
}

void COrgTreeList::OnHeaderClicked(int column) {
    if (column != 0 && column != 1) return;
    OrgPaneSettings& settings = m_state.settings;
    std::lock_guard lock(m_state.viewLock);
    // Clicking the sorted column reverses the order by negating it; another column keeps the
    // current direction.
    if (column == settings.sortColumn)
        settings.sortOrder = -settings.sortOrder;
    else
        settings.sortColumn = column;
    SortList(m_list, settings.sortColumn, settings.sortOrder);
}

void COrgTreeList::UpdateChecks(QAction* tree, QAction* affiliation, QAction* childOrgs) const {
    // Null actions are skipped.
    if (tree) tree->setChecked(TreeVisible());
    if (affiliation) affiliation->setChecked((m_state.settings.viewFlags & VIEW_AFFILIATION) != 0);
    if (childOrgs) childOrgs->setChecked((m_state.settings.viewFlags & VIEW_CHILD_ORGS) != 0);
}

void COrgTreeList::OnTreeSelectionChanged() {
    // Selections the program makes (rebuilding or pruning the tree, restoring
    // the saved organisation) neither move the current path nor refill.
    if (m_tree.InProgramChange()) return;
    // Ctrl+click (or Ctrl+Space) on the selected node would leave no
    // organisation selected: the current node stays selected.
    if (m_tree.Selected() == kNoItem) {
        if (QTreeWidgetItem* current = m_tree.Widget()->currentItem())
            m_tree.Select(CQtTreeView::HandleOf(current));
        return;
    }
    // Called before the new path is stored and the list refilled.
    if (m_state.organisationChosen) m_state.organisationChosen();
    {
        std::lock_guard lock(m_state.viewLock);
        m_state.settings.currentPath = GetNodePath(m_tree, m_tree.Selected());
    }
    RefillList();
}

bool COrgTreeList::HitSplitter(QPoint p) const {
    if (!TreeVisible()) return false;
    const LayoutRect tree = TreeRect();
    const LayoutRect list = ListRect();
    // Strict bounds: only the gap between the widgets, within the tree's height, counts, not their
    // edges.
    return tree.right < p.x() && p.x() < list.left && tree.top < p.y() && p.y() < tree.bottom;
}

void COrgTreeList::ShowDragBar() {
    m_dragBarWidget->setGeometry(m_dragBar.ToQRect());
    m_dragBarWidget->raise();
    m_dragBarWidget->show();
}

void COrgTreeList::OnLeftButtonDown(QPoint p) {
    if (!HitSplitter(p)) return;
    m_area->setCursor(Qt::SplitHCursor);
    m_dragging = true;
    const LayoutRect tree = TreeRect();
    // The bar is as wide as the gap and centred on the pointer: x 203 with a gap of 6 gives 200 to
    // 206.
    const int left = p.x() - m_splitGap / 2;
    m_dragBar = {left, tree.top, left + m_splitGap, tree.bottom};
    ShowDragBar();
}

void COrgTreeList::OnMouseMove(QPoint p) {
    if (m_dragging) {
        // The pointer cannot be confined to the band here, so the band is
        // applied to the positions instead.
        const int x = ClampDragX(p.x(), TreeRect(), ListRect());
        // Moves the bar's centre to the clamped x and keeps its width.
        const int shift = x - (m_dragBar.left + m_dragBar.right) / 2;
        m_dragBar.left += shift;
        m_dragBar.right += shift;
        ShowDragBar();
        return;
    }
    if (HitSplitter(p))
        m_area->setCursor(Qt::SplitHCursor);
    else
        m_area->unsetCursor();
}

void COrgTreeList::OnLeftButtonUp(QPoint p) {
    if (!m_dragging) return;
    m_dragging = false;
    m_dragBarWidget->hide();
    m_area->unsetCursor();
    const LayoutRect tree = TreeRect();
    const LayoutRect list = ListRect();
    // The drop uses the release position, clamped again, not the bar's last place.
    const int x = ClampDragX(p.x(), tree, list);
    const SplitterDrop drop = ComputeSplitterDrop(tree, list, x, m_splitGap);
    m_list.Widget()->setGeometry(drop.list.ToQRect());
    m_tree.Widget()->setGeometry(drop.tree.ToQRect());
    m_state.settings.treeWidth = drop.tree.Width();
}

bool COrgTreeList::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_area) return false;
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
    // Returning false lets the area still handle every event itself.
    return false;
}

/*
 * Exposes a QTreeWidget as the tree functions' tree view. Each node keeps its exact Shift-JIS
 * text, a converted display text, its data word and two image indices under custom roles. Changes
 * made by the program run inside a ProgramChange guard that raises m_programDepth for their
 * duration. NextSibling keeps an index hint for each parent, so walking children in order needs no
 * linear search per step. SortChildren lends the caller's comparison to Less, which Qt's sort
 * reaches through OrgTreeItem.
 */
#include "qt_tree_view.h"

#include <QByteArray>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>

#include "text_codec.h"

namespace {

enum Role {
    // The roles start at Qt::UserRole, so they stay clear of Qt's own roles.
    kSjisText = Qt::UserRole,
    kItemData,
    kImage,
    kSelectedImage,
};

// Sorting goes through QTreeWidgetItem::sortChildren, which moves items
// without taking them out of the tree, so expansion and selection survive.
// The item asks its view for the order the tree functions want.
class OrgTreeItem : public QTreeWidgetItem {
public:
    explicit OrgTreeItem(const CQtTreeView* owner) : m_view(owner) {}
    bool operator<(const QTreeWidgetItem& other) const override {
        return m_view->Less(*this, other);
    }

private:
    const CQtTreeView* m_view;
};

// The tree shows dotted lines from each node to its children and siblings,
// whatever the widget style draws (many draw only the expand arrows).
class TreeLineStyle : public QProxyStyle {
public:
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        // The lines are drawn first, and the base style then draws its arrows on top.
        if (element == PE_IndicatorBranch) DrawLines(*option, *painter);
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

private:
    static void DrawLines(const QStyleOption& option, QPainter& painter) {
        const QRect r = option.rect;
        // The lines run through the cell's centre: a cell 20 wide at x 0 gives midX 10.
        const int midX = r.x() + r.width() / 2;
        const int midY = r.y() + r.height() / 2;
        painter.save();
        painter.setPen(QPen(option.palette.color(QPalette::Dark), 1, Qt::DotLine));
        // State_Item marks the node's own row, which gets a stub to the right edge. State_Sibling
        // means more siblings follow below, so the vertical line runs on to the bottom.
        if (option.state & State_Item) {
            painter.drawLine(midX, midY, r.right(), midY);
            // The last child's line ends at its own row.
            painter.drawLine(midX, r.top(), midX,
                             (option.state & State_Sibling) ? r.bottom() : midY);
        } else if (option.state & State_Sibling) {
            // A cell of an ancestor with later siblings gets only the through line.
            painter.drawLine(midX, r.top(), midX, r.bottom());
        }
        painter.restore();
    }
};

}  // namespace

class CQtTreeView::ProgramChange {
public:
    // The depth is raised while the guard lives and lowered on any exit, early returns included;
    // guards can nest.
    explicit ProgramChange(CQtTreeView& view) : m_view(view) { ++m_view.m_programDepth; }
    ~ProgramChange() { --m_view.m_programDepth; }
    ProgramChange(const ProgramChange&) = delete;
    ProgramChange& operator=(const ProgramChange&) = delete;

private:
    CQtTreeView& m_view;
};

CQtTreeView::CQtTreeView(QTreeWidget* widget) : m_widget(widget) {
    m_widget->setColumnCount(1);
    m_widget->setHeaderHidden(true);
    m_widget->setSelectionMode(QAbstractItemView::SingleSelection);
    m_widget->setRootIsDecorated(true);
    m_widget->setUniformRowHeights(true);
    auto* lines = new TreeLineStyle;
    // QWidget::setStyle does not take ownership, so the style is parented to the widget and
    // deleted with it.
    lines->setParent(m_widget);
    m_widget->setStyle(lines);
}

int CQtTreeView::LevelCount() const {
    // Half the image count, at least 1: 6 images give 3, and no images give 1.
    const int count = m_images ? m_images->Count() / 2 : 0;
    return count > 0 ? count : 1;
}

QTreeWidgetItem* CQtTreeView::Container(TreeItem parent) const {
    // kNoItem as the parent means the top level, reached through the invisible root.
    return parent == kNoItem ? m_widget->invisibleRootItem() : ItemOf(parent);
}

TreeItem CQtTreeView::Root() const {
    // Only the first top-level item counts as the root.
    return m_widget->topLevelItemCount() > 0 ? HandleOf(m_widget->topLevelItem(0)) : kNoItem;
}

TreeItem CQtTreeView::InsertItem(TreeItem parent, const std::string& text, int image,
                                 int selectedImage) {
    ProgramChange change(*this);
    auto* item = new OrgTreeItem(this);
    // The raw bytes are kept so that ItemText returns exactly what was stored, not a round trip
    // through UTF-8.
    item->setData(0, kSjisText, QByteArray::fromStdString(text));
    item->setText(0, QString::fromStdString(Utf8FromSjis(text)));
    item->setData(0, kItemData, QVariant::fromValue<qulonglong>(0));
    item->setData(0, kImage, image);
    item->setData(0, kSelectedImage, selectedImage);
    // Without images set, the item gets no icon until one is set some other way.
    if (m_images) item->setIcon(0, m_images->Icon(image, selectedImage));
    Container(parent)->addChild(item);
    return HandleOf(item);
}

void CQtTreeView::SetItemData(TreeItem item, std::uintptr_t data) {
    ItemOf(item)->setData(0, kItemData, QVariant::fromValue<qulonglong>(data));
}

std::uintptr_t CQtTreeView::ItemData(TreeItem item) const {
    return static_cast<std::uintptr_t>(ItemOf(item)->data(0, kItemData).toULongLong());
}

std::string CQtTreeView::ItemText(TreeItem item) const {
    return ItemOf(item)->data(0, kSjisText).toByteArray().toStdString();
}

void CQtTreeView::SetItemText(TreeItem item, const std::string& text) {
    ProgramChange change(*this);
    QTreeWidgetItem* it = ItemOf(item);
    it->setData(0, kSjisText, QByteArray::fromStdString(text));
    it->setText(0, QString::fromStdString(Utf8FromSjis(text)));
}

int CQtTreeView::ItemImage(TreeItem item) const { return ItemOf(item)->data(0, kImage).toInt(); }

int CQtTreeView::ItemSelectedImage(TreeItem item) const {
    return ItemOf(item)->data(0, kSelectedImage).toInt();
}

TreeItem CQtTreeView::Parent(TreeItem item) const {
    return item == kNoItem ? kNoItem : HandleOf(ItemOf(item)->parent());
}

TreeItem CQtTreeView::FirstChild(TreeItem item) const {
    if (item == kNoItem) return kNoItem;
    QTreeWidgetItem* it = ItemOf(item);
    return it->childCount() > 0 ? HandleOf(it->child(0)) : kNoItem;
}

TreeItem CQtTreeView::NextSibling(TreeItem item) const {
    if (item == kNoItem) return kNoItem;
    QTreeWidgetItem* it = ItemOf(item);
    QTreeWidgetItem* parent = it->parent() ? it->parent() : m_widget->invisibleRootItem();
    // The hint is the index of the child last returned under this parent. Walking 0, 1, 2, the
    // call for child 1 finds hint 1 matching and returns child 2. If an insert or sort has moved
    // things, the check against child(hint) fails and indexOfChild is used.
    int& hint = m_nextIndex[parent];
    const int index = hint >= 0 && hint < parent->childCount() && parent->child(hint) == it
                          ? hint
                          : parent->indexOfChild(it);
    if (index < 0 || index + 1 >= parent->childCount()) return kNoItem;
    hint = index + 1;
    return HandleOf(parent->child(index + 1));
}

void CQtTreeView::DeleteItem(TreeItem item) {
    if (item == kNoItem) return;
    ProgramChange change(*this);
    // The hints are keyed by item pointers, and some of those items are about to be freed, so all
    // hints are dropped.
    m_nextIndex.clear();
    // Deleting a QTreeWidgetItem takes it out of its parent and deletes its children with it.
    delete ItemOf(item);
}

void CQtTreeView::DeleteAll() {
    ProgramChange change(*this);
    m_nextIndex.clear();
    m_widget->clear();
}

void CQtTreeView::SortChildren(TreeItem parent,
                               const std::function<int(std::uintptr_t, std::uintptr_t)>& compare) {
    ProgramChange change(*this);
    // The comparison is lent only while the sort runs; afterwards Less falls back to comparing
    // text.
    m_compare = &compare;
    Container(parent)->sortChildren(0, Qt::AscendingOrder);
    m_compare = nullptr;
}

bool CQtTreeView::Less(const QTreeWidgetItem& a, const QTreeWidgetItem& b) const {
    // With no comparison lent, items order by display text.
    if (!m_compare) return a.text(0) < b.text(0);
    const auto da = static_cast<std::uintptr_t>(a.data(0, kItemData).toULongLong());
    const auto db = static_cast<std::uintptr_t>(b.data(0, kItemData).toULongLong());
    // The caller's comparison sees the items' data words, and a negative result puts a before b.
    return (*m_compare)(da, db) < 0;
}

void CQtTreeView::EnsureVisible(TreeItem item) {
    if (item == kNoItem) return;
    ProgramChange change(*this);
    // Every ancestor is expanded so the item has a visible row to scroll to.
    for (QTreeWidgetItem* p = ItemOf(item)->parent(); p; p = p->parent()) p->setExpanded(true);
    m_widget->scrollToItem(ItemOf(item));
}

bool CQtTreeView::IsExpanded(TreeItem item) const {
    return item != kNoItem && ItemOf(item)->isExpanded();
}

void CQtTreeView::Expand(TreeItem item, bool expand) {
    if (item == kNoItem) return;
    ProgramChange change(*this);
    ItemOf(item)->setExpanded(expand);
}

TreeItem CQtTreeView::Selected() const {
    const auto selected = m_widget->selectedItems();
    // With single selection there is at most one selected item.
    return selected.isEmpty() ? kNoItem : HandleOf(selected.first());
}

void CQtTreeView::Select(TreeItem item) {
    ProgramChange change(*this);
    if (item == kNoItem) {
        m_widget->clearSelection();
        // The current item is cleared too, so no focused item is left behind.
        m_widget->setCurrentItem(nullptr);
    } else {
        m_widget->setCurrentItem(ItemOf(item));
    }
}

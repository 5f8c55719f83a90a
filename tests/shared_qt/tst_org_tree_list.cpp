// The tree-and-list pane: splitter drags, hiding the tree, view options,
// header sorting and which selections refill the list.
#include <QHeaderView>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>
#include <memory>

#include "org_tree_list.h"
#include "qt_list_view.h"
#include "qt_tree_view.h"

namespace {

// A client area of 600 x 400 with the tree at (10, 10)-(190, 310) and the
// list at (196, 10)-(590, 310): a template gap of 6.
struct Pane {
    // area is the parent of both widgets, and Qt deletes them with it. Because area is declared
    // first, it is destroyed last, after pane, list and tree, which refer to those widgets.
    QWidget area;
    QTreeWidget* treeWidget;
    QTreeView* listWidget;
    std::unique_ptr<CQtTreeView> tree;
    std::unique_ptr<CQtListView> list;
    std::unique_ptr<COrgTreeList> pane;
    // A backslash separates organisation levels. "Sales\East\Bob" sits one level below Sales, and
    // "Dave" has no organisation at all.
    std::vector<std::string> names{"Sales\\Alice", "Sales\\East\\Bob", "Dev\\Carol", "Dave",
                                   "Sales\\Erin"};
    // Indexed like names: places[i] is the place of names[i].
    std::vector<std::string> places{"Home", "Office", "Lab", "Away", "Cafe"};
    OrgPaneSettings settings;
    // These references alias the fields of settings, so tests can set and read the pane's saved
    // state directly.
    std::uint32_t& viewFlags = settings.viewFlags;
    int& sortColumn = settings.sortColumn;
    int& sortOrder = settings.sortOrder;
    std::string& currentPath = settings.currentPath;
    int& treeWidth = settings.treeWidth;
    std::mutex lock;
    // Counts every call of the refill callback, so tests can tell whether a selection caused a
    // refill.
    int refills = 0;

    // savedTreeWidth 0 keeps the template layout, -1 starts with the tree hidden, and a positive
    // value sets the tree's width (see startUpPlacement).
    explicit Pane(int savedTreeWidth = 0) {
        treeWidth = savedTreeWidth;
        area.resize(600, 400);
        treeWidget = new QTreeWidget(&area);
        treeWidget->setObjectName(ControlName(1018));
        treeWidget->setGeometry(10, 10, 180, 300);
        listWidget = new QTreeView(&area);
        listWidget->setObjectName(ControlName(1003));
        listWidget->setGeometry(196, 10, 394, 300);
        tree = std::make_unique<CQtTreeView>(treeWidget);
        list = std::make_unique<CQtListView>(listWidget);
        // Each path creates any missing organisation nodes under a root named "Root".
        for (const auto& name : names) AddPathToTree(*tree, name, "Root", 1);
        OrgPaneState state{settings,
                           lock,
                           [this] {
                               ++refills;
                               FillListForNode(tree->Selected(), *list, *tree, names, places,
                                               (viewFlags & VIEW_CHILD_ORGS) != 0,
                                               (viewFlags & VIEW_AFFILIATION) != 0);
                               if (sortColumn == 0 || sortColumn == 1)
                                   SortList(*list, sortColumn, sortOrder);
                           },
                           {}};
        // The pane keeps references to tree and list, so these must outlive it, which the
        // declaration order ensures.
        pane = std::make_unique<COrgTreeList>(&area, *tree, *list, std::move(state));
        // Applies the saved treeWidth; startUpPlacement checks the layouts that result.
        pane->PlaceAtStartUp();
    }

    QRect TreeRect() const { return treeWidget->geometry(); }
    QRect ListRect() const { return listWidget->geometry(); }
    // Returns the text shown in one column, row by row, in display order.
    QStringList Column(int column) const {
        QStringList out;
        for (int row = 0; row < list->RowCount(); ++row)
            out << QString::fromStdString(list->RowText(row, column));
        return out;
    }
    QTreeWidgetItem* Node(const std::string& path) const {
        return CQtTreeView::ItemOf(FindNodeByPath(*tree, path));
    }
};

}  // namespace

class TestOrgTreeList : public QObject {
    Q_OBJECT
private slots:
    void splitterDropLeavesHalfTheGap();
    void dragWithTheMouse();
    void dragStaysInsideTheBand();
    void hidingAndShowingTheTree();
    void startUpPlacement();
    void headerClicksSort();
    void userSelectionsRefillProgramSelectionsDoNot();
    void viewOptions();
    void ctrlClickKeepsAnOrganisationSelected();
    void treeDrawsItsLines();
};

void TestOrgTreeList::splitterDropLeavesHalfTheGap() {
    // The gap between tree.right 190 and list.left 196 is 6.
    const LayoutRect tree{10, 10, 190, 310};
    const LayoutRect list{196, 10, 590, 310};
    // With a drop at x 250 and a gap of 6, the list starts at 250 and the tree ends half a gap
    // before it: 250 - 6/2 = 247.
    const SplitterDrop drop = ComputeSplitterDrop(tree, list, 250, 6);
    QCOMPARE(drop.list.left, 250);
    QCOMPARE(drop.list.right, 590);
    QCOMPARE(drop.tree.right, 247);
    QCOMPARE(drop.tree.left, 10);
    // An odd gap halves toward zero.
    QCOMPARE(ComputeSplitterDrop(tree, list, 250, 7).tree.right, 247);
    // The drag is clamped to 20, which is 10 inside tree.left 10, and to 580, which is 10 inside
    // list.right 590. Values between them pass through unchanged.
    QCOMPARE(ClampDragX(0, tree, list), 20);
    QCOMPARE(ClampDragX(1000, tree, list), 580);
    QCOMPARE(ClampDragX(300, tree, list), 300);
}

void TestOrgTreeList::dragWithTheMouse() {
    Pane p;
    p.area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p.area));
    QCOMPARE(p.pane->SplitGap(), 6);
    // x 193 lies inside the gap 190..196. y 100 lies strictly between the top 10 and the bottom
    // 310.
    QVERIFY(p.pane->HitSplitter(QPoint(193, 100)));
    QVERIFY(!p.pane->HitSplitter(QPoint(190, 100)));  // the tree's own edge
    QVERIFY(!p.pane->HitSplitter(QPoint(193, 10)));   // strictly inside vertically

    QTest::mousePress(&p.area, Qt::LeftButton, {}, QPoint(193, 100));
    QVERIFY(p.pane->IsDragging());
    // During a drag the bar covers the whole gap, 190..196, over the pane's full height.
    QCOMPARE(p.pane->DragBar(), (LayoutRect{190, 10, 196, 310}));
    QTest::mouseMove(&p.area, QPoint(300, 120));
    // After a move to x 300 the bar is centred there with the same width: 300 - 3 = 297 to 300 + 3
    // = 303.
    QCOMPARE(p.pane->DragBar(), (LayoutRect{297, 10, 303, 310}));
    QTest::mouseRelease(&p.area, Qt::LeftButton, {}, QPoint(300, 120));
    QVERIFY(!p.pane->IsDragging());
    // Dropping at 300 puts the list at 300..590 (width 290) and the tree at 10..297 (width 287).
    // The new width is stored in settings.
    QCOMPARE(p.ListRect(), QRect(300, 10, 290, 300));
    QCOMPARE(p.TreeRect(), QRect(10, 10, 287, 300));
    QCOMPARE(p.treeWidth, 287);

    // A press outside the gap starts nothing.
    QTest::mousePress(&p.area, Qt::LeftButton, {}, QPoint(5, 100));
    QVERIFY(!p.pane->IsDragging());
    QTest::mouseRelease(&p.area, Qt::LeftButton, {}, QPoint(5, 100));
}

void TestOrgTreeList::dragStaysInsideTheBand() {
    Pane p;
    p.area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p.area));
    p.pane->OnLeftButtonDown(QPoint(193, 100));
    // x -50 is clamped to 20, so the list starts at 20 and the tree ends at 20 - 3 = 17, giving a
    // width of 7.
    p.pane->OnMouseMove(QPoint(-50, 100));
    p.pane->OnLeftButtonUp(QPoint(-50, 100));
    QCOMPARE(p.ListRect().left(), 20);
    QCOMPARE(p.TreeRect(), QRect(10, 10, 7, 300));

    // x 18 lies in the new gap 17..20. A release with no move still drops at the clamped 900,
    // which becomes 580, so the list is 580..590.
    p.pane->OnLeftButtonDown(QPoint(18, 100));
    p.pane->OnLeftButtonUp(QPoint(900, 100));
    QCOMPARE(p.ListRect(), QRect(580, 10, 10, 300));
}

void TestOrgTreeList::hidingAndShowingTheTree() {
    Pane p;
    p.area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p.area));
    p.pane->ToggleTree();
    QVERIFY(!p.pane->TreeVisible());
    QVERIFY(!p.pane->HitSplitter(QPoint(193, 100)));
    // While hidden, treeWidth is stored as -1, and the list spreads from the tree's left margin 10
    // to 590.
    QCOMPARE(p.treeWidth, -1);
    QCOMPARE(p.ListRect(), QRect(10, 10, 580, 300));  // left margin = right margin

    p.pane->ToggleTree();
    QVERIFY(p.pane->TreeVisible());
    // Showing the tree again gives it a width of 180 and the template's full gap of 6.
    QCOMPARE(p.treeWidth, 180);
    QCOMPARE(p.ListRect(), QRect(196, 10, 394, 300));  // the template gap again

    // After a drag the gap is half the template's; hiding and showing
    // restores the full one.
    p.pane->OnLeftButtonDown(QPoint(193, 100));
    p.pane->OnLeftButtonUp(QPoint(250, 100));
    // Gap after the drop: 250 - 3 = 247 for the tree's right edge against 250 for the list, which
    // is 3.
    QCOMPARE(p.ListRect().left() - (p.TreeRect().left() + p.TreeRect().width()), 3);
    p.pane->ToggleTree();
    p.pane->ToggleTree();
    QCOMPARE(p.ListRect().left() - (p.TreeRect().left() + p.TreeRect().width()), 6);
}

void TestOrgTreeList::startUpPlacement() {
    {
        // With -1 the tree starts hidden. With 120 the list starts at 10 + 120 + 6 = 136 and is
        // 590 - 136 = 454 wide.
        Pane p(-1);
        QVERIFY(!p.pane->TreeVisible());
        QCOMPARE(p.ListRect(), QRect(10, 10, 580, 300));
    }
    {
        Pane p(120);
        QCOMPARE(p.TreeRect(), QRect(10, 10, 120, 300));
        QCOMPARE(p.ListRect(), QRect(136, 10, 454, 300));
    }
}

void TestOrgTreeList::headerClicksSort() {
    Pane p;
    p.area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p.area));
    // With child organisations on, the root's list holds all five people.
    p.viewFlags = VIEW_CHILD_ORGS;
    p.tree->Select(p.tree->Root());
    p.pane->RefillList();
    // Names are shown without their organisation path while affiliation is off.
    QCOMPARE(p.Column(0), QStringList({"Alice", "Bob", "Carol", "Dave", "Erin"}));

    QHeaderView* header = p.listWidget->header();
    // Clicks 5 pixels inside the section's left edge, in header viewport coordinates, so the click
    // lands on that section.
    auto click = [&](int section) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(section) + 5, 5));
    };
    // sortOrder 1 means ascending and -1 descending. A new column keeps the current order.
    click(1);  // another column: place, order kept (ascending)
    QCOMPARE(p.sortColumn, 1);
    QCOMPARE(p.sortOrder, 1);
    QCOMPARE(p.Column(1), QStringList({"Away", "Cafe", "Home", "Lab", "Office"}));
    click(1);  // same column: flipped
    QCOMPARE(p.sortOrder, -1);
    QCOMPARE(p.Column(1), QStringList({"Office", "Lab", "Home", "Cafe", "Away"}));
    click(0);  // name keeps the descending order
    QCOMPARE(p.sortColumn, 0);
    QCOMPARE(p.sortOrder, -1);
    QCOMPARE(p.Column(0), QStringList({"Erin", "Dave", "Carol", "Bob", "Alice"}));
}

void TestOrgTreeList::userSelectionsRefillProgramSelectionsDoNot() {
    Pane p;
    p.area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p.area));
    // A selection made by the program does not refill the list and does not change currentPath.
    p.tree->Select(CQtTreeView::HandleOf(p.Node("Sales")));
    QCOMPARE(p.refills, 0);
    QCOMPARE(p.currentPath, std::string());

    // A current-item change on the widget counts as the user's selection: it refills the list and
    // stores the path.
    p.treeWidget->setCurrentItem(p.Node("Dev"));  // as the mouse or keyboard does
    QCOMPARE(p.currentPath, std::string("Dev"));
    QCOMPARE(p.Column(0), QStringList({"Carol"}));

    p.treeWidget->setFocus();
    QTest::keyClick(p.treeWidget, Qt::Key_Down);  // Dev -> Sales
    QCOMPARE(p.currentPath, std::string("Sales"));
    // Child organisations are off, so Bob in Sales\East is left out.
    QCOMPARE(p.Column(0), QStringList({"Alice", "Erin"}));

    // Deleting the selected node is the program's change too.
    const int refills = p.refills;
    p.tree->DeleteItem(CQtTreeView::HandleOf(p.Node("Sales")));
    QCOMPARE(p.refills, refills);
    QCOMPARE(p.currentPath, std::string("Sales"));
}

void TestOrgTreeList::viewOptions() {
    Pane p;
    // The pane is never shown here; a refill still happens without a visible window.
    p.treeWidget->setCurrentItem(p.Node("Sales"));
    QCOMPARE(p.Column(0), QStringList({"Alice", "Erin"}));
    p.pane->ToggleAffiliation();
    QCOMPARE(p.Column(0), QStringList({"Sales\\Alice", "Sales\\Erin"}));
    p.pane->ToggleChildOrgs();
    // Turning on child organisations adds Bob from Sales\East.
    QCOMPARE(p.Column(0), QStringList({"Sales\\Alice", "Sales\\East\\Bob", "Sales\\Erin"}));
    p.pane->ToggleAffiliation();
    QCOMPARE(p.Column(0), QStringList({"Alice", "Bob", "Erin"}));
    // Rows keep the table index of the participant they show.
    QCOMPARE(p.list->RowParticipant(1), 1);

    QAction tree, affiliation, children;
    for (QAction* a : {&tree, &affiliation, &children}) a->setCheckable(true);
    // UpdateChecks sets each action from the current state: tree shown, affiliation off, child
    // organisations on.
    p.pane->UpdateChecks(&tree, &affiliation, &children);
    QVERIFY(tree.isChecked());
    QVERIFY(!affiliation.isChecked());
    QVERIFY(children.isChecked());
}

void TestOrgTreeList::ctrlClickKeepsAnOrganisationSelected() {
    Pane p;
    p.area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p.area));
    QTreeWidgetItem* dev = p.Node("Dev");
    p.treeWidget->scrollToItem(dev);
    const QPoint at = p.treeWidget->visualItemRect(dev).center();
    // A plain click selects Dev and stores its path.
    QTest::mouseClick(p.treeWidget->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(p.currentPath, std::string("Dev"));
    // A Ctrl-click on the selected item must not clear the selection, the stored path or the list.
    QTest::mouseClick(p.treeWidget->viewport(), Qt::LeftButton, Qt::ControlModifier, at);
    QCOMPARE(p.tree->Selected(), CQtTreeView::HandleOf(dev));
    QCOMPARE(p.currentPath, std::string("Dev"));
    QCOMPARE(p.Column(0), QStringList({"Carol"}));
}

// A leaf shows a line from its parent's branch to itself.
void TestOrgTreeList::treeDrawsItsLines() {
    Pane p;
    p.area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p.area));
    QTreeWidgetItem* dev = p.Node("Dev");
    p.treeWidget->scrollToItem(dev);
    const QRect item = p.treeWidget->visualItemRect(dev);
    // The bottom-right pixel of the viewport is taken as the background colour.
    const QImage picture = p.treeWidget->viewport()->grab().toImage();
    const QColor background = picture.pixelColor(picture.width() - 1, picture.height() - 1);
    int drawn = 0;
    // Scans the indentation strip left of the item over the item's height and counts pixels that
    // differ from the background; fewer than 6 means no line was drawn.
    for (int x = item.left() - p.treeWidget->indentation(); x < item.left(); ++x)
        for (int y = item.top(); y <= item.bottom(); ++y)
            if (picture.pixelColor(x, y) != background) ++drawn;
    QVERIFY2(drawn >= 6, qPrintable(QString::number(drawn)));
}

QTEST_MAIN(TestOrgTreeList)
#include "tst_org_tree_list.moc"

// Control layout: where each anchor combination puts a control, and the
// layout driven by real resizes of a plain widget.
#include <QPushButton>
#include <QTest>

#include "control_layout.h"

// Registering LayoutRect lets it be used as a QTest data column type.
Q_DECLARE_METATYPE(LayoutRect)

class TestControlLayout : public QObject {
    Q_OBJECT
private slots:
    void anchoredRect_data();
    void anchoredRect();
    void resizeMovesRecordedControls();
    void unknownAndRepeatedIds();
    void hiddenControlsFollowToo();
};

namespace {
// The recorded state used by the table: a 400 x 300 client area with a
// control at (100, 50)-(160, 80).
const LayoutRect kReference{0, 0, 400, 300};
// Every row passes this as the recorded rectangle to ComputeAnchoredRect, and most rows also use
// it as the current one.
const LayoutRect kRecorded{100, 50, 160, 80};
}  // namespace

void TestControlLayout::anchoredRect_data() {
    QTest::addColumn<LayoutRect>("current");
    QTest::addColumn<LayoutRect>("client");
    QTest::addColumn<unsigned>("flags");
    QTest::addColumn<LayoutRect>("expected");

    const LayoutRect bigger{0, 0, 440, 340};  // 40 wider and taller
    QTest::newRow("no flags keep the control") << kRecorded << bigger << 0u << kRecorded;
    QTest::newRow("left alone has no effect") << kRecorded << bigger << ANCHOR_LEFT << kRecorded;
    QTest::newRow("top alone has no effect") << kRecorded << bigger << ANCHOR_TOP << kRecorded;
    // Right anchoring moves only the right edge by the width change: 160 + (440 - 400) = 200.
    QTest::newRow("right stretches")
        << kRecorded << bigger << ANCHOR_RIGHT << LayoutRect{100, 50, 200, 80};
    // With a fixed width the left edge follows: 100 + 40 = 140, and the width stays 60.
    QTest::newRow("right, fixed width moves")
        << kRecorded << bigger << (ANCHOR_RIGHT | FIXED_WIDTH) << LayoutRect{140, 50, 200, 80};
    QTest::newRow("bottom stretches")
        << kRecorded << bigger << ANCHOR_BOTTOM << LayoutRect{100, 50, 160, 120};
    QTest::newRow("bottom, fixed height moves")
        << kRecorded << bigger << (ANCHOR_BOTTOM | FIXED_HEIGHT) << LayoutRect{100, 90, 160, 120};
    // Both right and bottom gain 40 while left and top stay.
    QTest::newRow("all four stretch both ways")
        << kRecorded << bigger << 15u << LayoutRect{100, 50, 200, 120};
    // A control moved since it was recorded (a splitter drag) keeps its new
    // left edge; with left + fixed width it gets its recorded width back.
    QTest::newRow("moved control keeps its left edge")
        << LayoutRect{130, 50, 160, 80} << bigger << 15u << LayoutRect{130, 50, 200, 120};
    // Left 130 is kept and the recorded width 60 is restored: 130 + 60 = 190.
    QTest::newRow("left + fixed width restores the width")
        << LayoutRect{130, 50, 150, 80} << kReference << (ANCHOR_LEFT | FIXED_WIDTH)
        << LayoutRect{130, 50, 190, 80};
    // Top 60 is kept and the recorded height 30 is restored: 60 + 30 = 90.
    QTest::newRow("top + fixed height restores the height")
        << LayoutRect{100, 60, 160, 65} << kReference << (ANCHOR_TOP | FIXED_HEIGHT)
        << LayoutRect{100, 60, 160, 90};
    // Right wins: right = 160 + 40 = 200 and left = 200 - 60 = 140, ignoring the current left of
    // 10.
    QTest::newRow("right overrides left + fixed width")
        << LayoutRect{10, 50, 20, 80} << bigger << (ANCHOR_LEFT | ANCHOR_RIGHT | FIXED_WIDTH)
        << LayoutRect{140, 50, 200, 80};
    // The result stretches the right edge to 200 and moves the control down by 40 with its height
    // of 30 kept.
    QTest::newRow("status line flags (0x2000D)")
        << kRecorded << bigger << 0x2000Du << LayoutRect{100, 90, 200, 120};
    // The result moves the control right by 40 with its width of 60 kept and leaves it vertically
    // as it was.
    QTest::newRow("button flags (0x30006)")
        << kRecorded << bigger << 0x30006u << LayoutRect{140, 50, 200, 80};
    // Centring shifts by half the width change: 40 / 2 = 20, giving 120 to 180.
    QTest::newRow("centre horizontally")
        << kRecorded << bigger << CENTRE_H << LayoutRect{120, 50, 180, 80};
    QTest::newRow("centre vertically")
        << kRecorded << bigger << CENTRE_V << LayoutRect{100, 70, 160, 100};
    QTest::newRow("centre overrides right")
        << kRecorded << bigger << (ANCHOR_RIGHT | CENTRE_H) << LayoutRect{120, 50, 180, 80};
    // (0 + 401) / 2 - 200 = 0 and (0 + 399) / 2 - 200 = -1: the halving
    // truncates toward zero.
    QTest::newRow("odd width, centre")
        << kRecorded << LayoutRect{0, 0, 401, 300} << CENTRE_H << kRecorded;
    // The shift is -1, so both edges move left by one pixel: 99 and 159.
    QTest::newRow("odd narrower width, centre")
        << kRecorded << LayoutRect{0, 0, 399, 300} << CENTRE_H << LayoutRect{99, 50, 159, 80};
    // Shrinking by 100 each way moves right to 160 - 100 = 60 and bottom to 80 - 100 = -20; the
    // result is not clamped, so right ends up left of left.
    QTest::newRow("smaller window, right anchored")
        << kRecorded << LayoutRect{0, 0, 300, 200} << (ANCHOR_RIGHT | ANCHOR_BOTTOM)
        << LayoutRect{100, 50, 60, -20};
}

void TestControlLayout::anchoredRect() {
    QFETCH(LayoutRect, current);
    QFETCH(LayoutRect, client);
    QFETCH(unsigned, flags);
    QFETCH(LayoutRect, expected);
    // The row's current rectangle is laid out against the shared recorded and reference rectangles
    // and the row's new client area.
    const LayoutRect got = ComputeAnchoredRect(current, kRecorded, kReference, client, flags);
    // Each edge is compared on its own so a failure names the edge that differs.
    QCOMPARE(got.left, expected.left);
    QCOMPARE(got.top, expected.top);
    QCOMPARE(got.right, expected.right);
    QCOMPARE(got.bottom, expected.bottom);
}

namespace {
QWidget* AddChild(QWidget* owner, int id, QRect rect) {
    auto* w = new QWidget(owner);
    // The object name from ControlName(id) is how the layout finds the widget for an id, as
    // AddControl and Find show.
    w->setObjectName(ControlName(id));
    w->setGeometry(rect);
    return w;
}
}  // namespace

void TestControlLayout::resizeMovesRecordedControls() {
    QWidget owner;
    owner.resize(400, 300);
    QWidget* list = AddChild(&owner, 1008, QRect(150, 10, 240, 240));
    QWidget* tree = AddChild(&owner, 1023, QRect(10, 10, 130, 240));
    QWidget* button = AddChild(&owner, 1000, QRect(10, 260, 80, 30));
    QWidget* free = AddChild(&owner, 1099, QRect(300, 260, 80, 30));

    CControlLayout layout;
    layout.SetOwner(&owner);
    // The reference is the 400 x 300 client area taken before any resize.
    layout.SetReference(LayoutRect::FromQRect(owner.rect()));
    QVERIFY(layout.AddControl(1008, 15));
    QVERIFY(layout.AddControl(1023, 11));
    QVERIFY(layout.AddControl(1000, 0x30009));

    // A widget not yet shown takes the new size at once, so Apply sees 400 x 340.
    owner.resize(400, 340);  // 40 pixels taller
    layout.Apply();
    QCOMPARE(list->geometry(), QRect(150, 10, 240, 280));
    QCOMPARE(tree->geometry(), QRect(10, 10, 130, 280));
    // The button moves down by 40 and keeps its height of 30.
    QCOMPARE(button->geometry(), QRect(10, 300, 80, 30));
    QCOMPARE(free->geometry(), QRect(300, 260, 80, 30));  // not recorded

    // Reset clears both the reference and every recorded control, so the following Apply moves
    // nothing.
    layout.Reset();
    QVERIFY(layout.GetReference().IsEmpty());
    QVERIFY(!layout.Find(1008));
    owner.resize(500, 500);
    layout.Apply();  // nothing recorded: nothing moves
    QCOMPARE(list->geometry(), QRect(150, 10, 240, 280));
}

void TestControlLayout::unknownAndRepeatedIds() {
    QWidget owner;
    owner.resize(400, 300);
    QWidget* control = AddChild(&owner, 7, QRect(10, 10, 50, 20));
    CControlLayout layout;
    layout.SetOwner(&owner);
    layout.SetReference(LayoutRect::FromQRect(owner.rect()));
    // An id with no matching child is refused and not recorded.
    QVERIFY(!layout.AddControl(8, 15));
    QVERIFY(!layout.Find(8));
    QVERIFY(layout.AddControl(7, ANCHOR_RIGHT | FIXED_WIDTH));
    QVERIFY(layout.AddControl(7, ANCHOR_RIGHT));  // second entry is never used
    // Find returns the first entry for a repeated id.
    QCOMPARE(layout.Find(7)->flags, ANCHOR_RIGHT | FIXED_WIDTH);
    owner.resize(450, 300);
    layout.Apply();
    // The width grows by 50, so the control moves from 10 to 60 and keeps its width of 50.
    QCOMPARE(control->geometry(), QRect(60, 10, 50, 20));
}

void TestControlLayout::hiddenControlsFollowToo() {
    QWidget owner;
    owner.resize(400, 300);
    QWidget* tree = AddChild(&owner, 1018, QRect(10, 10, 100, 200));
    tree->hide();
    CControlLayout layout;
    layout.SetOwner(&owner);
    layout.SetReference(LayoutRect::FromQRect(owner.rect()));
    QVERIFY(layout.AddControl(1018, 11));
    owner.resize(400, 350);
    layout.Apply();
    // The hidden tree is resized all the same: 200 + 50 = 250.
    QCOMPARE(tree->geometry(), QRect(10, 10, 100, 250));
}

// QTEST_MAIN supplies main, and the moc include is needed because the Q_OBJECT class is declared
// in this .cpp.
QTEST_MAIN(TestControlLayout)
#include "tst_control_layout.moc"

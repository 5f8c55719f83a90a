// Controls built from a table: found by name and by number, placed in the
// table's units, labels tied to the control after them, group boxes behind.
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "control_layout.h"
#include "dialog_builder.h"

namespace {

using K = ControlKind;
constexpr ControlSpec kControls[] = {
    {0, K::Label, "nameLabel", "名前", 10, 10, 40, 20},
    {1001, K::Edit, "nameEdit", nullptr, 60, 10, 100, 24},
    {1002, K::ReadOnlyEdit, "addressEdit", "127.0.0.1", 60, 40, 100, 24},
    {1003, K::DropDownList, "placeList", nullptr, 10, 70, 150, 24},
    {0, K::GroupBox, "frame", "枠", 0, 0, 200, 100},
    {1004, K::Custom, "special", nullptr, 170, 70, 20, 20},
};

}  // namespace

class TestDialogBuilder : public QObject {
    Q_OBJECT
private slots:
    void pixelTableBuildsEveryControl();
    void dialogUnitsFollowTheFont();
};

void TestDialogBuilder::pixelTableBuildsEveryControl() {
    QWidget area;
    const ControlSpec* customRow = nullptr;
    BuildControls(area, kControls, ControlUnits::Pixel,
                  [&](const ControlSpec& spec, QWidget& parent) {
                      customRow = &spec;
                      return new QLabel(&parent);
                  });
    QCOMPARE(customRow, &kControls[5]);

    for (const ControlSpec& c : kControls) {
        QWidget* control = BuiltControl(area, c.name);
        QCOMPARE(control->geometry(), QRect(c.left, c.top, c.width, c.height));
        if (c.id != 0) {
            QCOMPARE(ControlById(area, c.id), control);
            QCOMPARE(FindControl(&area, c.id), control);  // what the control layout finds
            QCOMPARE(ControlId(control), c.id);
        }
    }
    QCOMPARE(ControlById(area, 9999), nullptr);

    auto* label = BuiltControl<QLabel>(area, "nameLabel");
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(label->buddy(), BuiltControl(area, "nameEdit"));
    auto* address = BuiltControl<QLineEdit>(area, "addressEdit");
    QVERIFY(address->isReadOnly());
    QCOMPARE(address->text(), QStringLiteral("127.0.0.1"));
    QVERIFY(!BuiltControl<QLineEdit>(area, "nameEdit")->isReadOnly());
    QVERIFY(!BuiltControl<QComboBox>(area, "placeList")->isEditable());
    // The frame, made after what it frames, is below it all the same.
    QCOMPARE(area.children().first(), BuiltControl(area, "frame"));
}

void TestDialogBuilder::dialogUnitsFollowTheFont() {
    QDialog dialog;
    // A dialog has no factory for made-to-order controls.
    BuildDialog(dialog, {"題名", 220, 110, std::span(kControls).first(5)});
    const DialogUnits du(&dialog);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("題名"));
    QCOMPARE(dialog.size(), du.Size(220, 110));
    QCOMPARE(BuiltControl(dialog, "nameEdit")->geometry(), du.Rect(60, 10, 100, 24));
}

QTEST_MAIN(TestDialogBuilder)
#include "tst_dialog_builder.moc"

/*
 * Checks the place-list editor: places shown in a list widget, an edit box tracking the selected
 * row, and buttons to move, insert and delete. The Fixture fills m_places with Shift-JIS strings,
 * attaches a MessageRecorder and opens the dialog. Tests then select rows, click buttons found by
 * name or id, and read back the entries, the selection, the edit box and which buttons are
 * enabled. OK (id 1) copies the edited list into m_places only when every place is acceptable, and
 * Cancel (id 2) leaves m_places as it came. Ids 1000, 1010, 1011 and 1012 are up, down, insert and
 * delete, as the editing rows show.
 */
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

#include "dialog_test_support.h"
#include "place_list_dlg.h"

namespace {

struct Fixture {
    CPlaceListDlg dialog;
    MessageRecorder recorder;
    // The recorder is attached before the places are set and the dialog opened, so a message
    // raised while opening is caught.
    explicit Fixture(std::initializer_list<const char*> places) {
        recorder.Attach(dialog.MessageBoxes());
        dialog.m_places = SjisList(places);
        Open(dialog);
    }
    QListWidget* List() { return Control<QListWidget>(dialog, "placeList"); }
    QLineEdit* Edit() { return Control<QLineEdit>(dialog, "placeEdit"); }
    void Click(int id) { Control<QPushButton>(dialog, id)->click(); }
    // Selecting through setCurrentRow lets the dialog's own selection handling move the edit box
    // to that row.
    void Select(int row) { List()->setCurrentRow(row); }
    // Returns -1 when nothing is selected, as in a list that came in empty.
    int Selected() {
        const QList<QListWidgetItem*> items = List()->selectedItems();
        return items.isEmpty() ? -1 : List()->row(items.front());
    }
    QStringList Entries() {
        QStringList entries;
        for (int row = 0; row < List()->count(); ++row) entries << List()->item(row)->text();
        return entries;
    }
    // "上へ", "下へ", "削除" enabled, as a string such as "UD-".
    QString Buttons() {
        return QString() + (Control<QPushButton>(dialog, "upButton")->isEnabled() ? 'U' : '-') +
               (Control<QPushButton>(dialog, "downButton")->isEnabled() ? 'D' : '-') +
               (Control<QPushButton>(dialog, "deleteButton")->isEnabled() ? 'X' : '-');
    }
};

}  // namespace

class TestPlaceListDlg : public QObject {
    Q_OBJECT
private slots:
    void opensWithTheFirstPlaceSelected() {
        // With the first row selected, up is off and down and delete are on. Selecting the last
        // row swaps up and down.
        Fixture f({"在室", "帰宅", "会議室Ａ　内線123"});
        QCOMPARE(f.Entries(), (QStringList{"在室", "帰宅", "会議室Ａ　内線123"}));
        QCOMPARE(f.Selected(), 0);
        QCOMPARE(f.Edit()->text(), QStringLiteral("在室"));
        QCOMPARE(f.Buttons(), QStringLiteral("-DX"));
        f.Select(2);
        QCOMPARE(f.Edit()->text(), QStringLiteral("会議室Ａ　内線123"));
        QCOMPARE(f.Buttons(), QStringLiteral("U-X"));
    }

    // Each row: the places, the row selected, the buttons clicked; then the
    // entries, the selection, the edit box and the buttons that follow.
    void editing_data() {
        QTest::addColumn<QStringList>("places");
        QTest::addColumn<int>("select");
        QTest::addColumn<QList<int>>("clicks");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("buttons");
        const QStringList abc{"A", "B", "C"};
        // Moving keeps the moved place selected. C goes from row 2 to row 1 and the selection
        // follows, so all three buttons are on. A second up puts it at row 0 and turns up off.
        QTest::newRow("up") << abc << 2 << QList<int>{1000} << QStringList{"A", "C", "B"} << 1
                            << "UDX";
        QTest::newRow("up to the top")
            << abc << 2 << QList<int>{1000, 1000} << QStringList{"C", "A", "B"} << 0 << "-DX";
        QTest::newRow("down") << abc << 0 << QList<int>{1010} << QStringList{"B", "A", "C"} << 1
                              << "UDX";
        QTest::newRow("down to the bottom")
            << abc << 0 << QList<int>{1010, 1010} << QStringList{"B", "C", "A"} << 2 << "U-X";
        // Insert puts the new place before the selected row and selects it. At row 2 of A, B, C it
        // lands at row 2 and pushes C to row 3.
        QTest::newRow("insert before the first")
            << abc << 0 << QList<int>{1011} << QStringList{"新しい所在", "A", "B", "C"} << 0
            << "-DX";
        QTest::newRow("insert before the last")
            << abc << 2 << QList<int>{1011} << QStringList{"A", "B", "新しい所在", "C"} << 2
            << "UDX";
        // Delete selects the row that takes the deleted one's place, or the previous row when the
        // last one goes. With one place left, every button is off.
        QTest::newRow("delete the middle")
            << abc << 1 << QList<int>{1012} << QStringList{"A", "C"} << 1 << "U-X";
        QTest::newRow("delete the last")
            << abc << 2 << QList<int>{1012} << QStringList{"A", "B"} << 1 << "U-X";
        QTest::newRow("delete down to one")
            << QStringList{"A", "B"} << 0 << QList<int>{1012} << QStringList{"B"} << 0 << "---";
        QTest::newRow("insert into one") << QStringList{"A"} << 0 << QList<int>{1011}
                                         << QStringList{"新しい所在", "A"} << 0 << "-DX";
    }
    void editing() {
        QFETCH(QStringList, places);
        QFETCH(int, select);
        QFETCH(QList<int>, clicks);
        QFETCH(QStringList, entries);
        QFETCH(int, selected);
        QFETCH(QString, buttons);
        CPlaceListDlg dialog;
        MessageRecorder recorder;
        recorder.Attach(dialog.MessageBoxes());
        // Builds the places by hand, since the rows come as a QStringList rather than the literals
        // SjisList takes.
        for (const QString& place : places)
            dialog.m_places.push_back(Sjis(place.toUtf8().constData()));
        Open(dialog);
        auto* list = Control<QListWidget>(dialog, "placeList");
        list->setCurrentRow(select);
        for (int id : clicks) Control<QPushButton>(dialog, id)->click();

        QStringList actual;
        for (int row = 0; row < list->count(); ++row) actual << list->item(row)->text();
        QCOMPARE(actual, entries);
        QCOMPARE(list->row(list->selectedItems().value(0)), selected);
        // The edit box must show the entry at the selected row.
        QCOMPARE(Control<QLineEdit>(dialog, "placeEdit")->text(), entries.at(selected));
        QCOMPARE(QString() + (Control<QPushButton>(dialog, "upButton")->isEnabled() ? 'U' : '-') +
                     (Control<QPushButton>(dialog, "downButton")->isEnabled() ? 'D' : '-') +
                     (Control<QPushButton>(dialog, "deleteButton")->isEnabled() ? 'X' : '-'),
                 buttons);
        QVERIFY(recorder.messages.empty());
    }

    // The button is disabled at one place; should a click reach the handler
    // all the same, it refuses with the message.
    void theLastPlaceCannotBeDeleted() {
        Fixture f({"在室"});
        auto* remove = Control<QPushButton>(f.dialog, "deleteButton");
        QVERIFY(!remove->isEnabled());
        // Enabling the button by hand lets the click reach the handler despite its disabled state.
        remove->setEnabled(true);
        remove->click();
        QCOMPARE(f.Entries(), QStringList{"在室"});
        QCOMPARE(f.recorder.messages.size(), std::size_t{1});
        QCOMPARE(f.recorder.Last(), QStringLiteral("所在は最低一つ必要です。"));
        // This refusal uses the information icon, not the warning one.
        QCOMPARE(f.recorder.messages.front().icon, QMessageBox::Information);
    }

    // Typing renames the selected place as the user goes. An emptied box
    // leaves an empty place in the list for now, but OK keeps no empty place
    // and none the settings would lose: it shows that place instead.
    void typingRenamesTheSelectedPlace() {
        Fixture f({"在室", "帰宅", "秘密"});
        f.Select(1);
        // Clearing and typing change the list row at once, before OK.
        f.Edit()->clear();
        QTest::keyClicks(f.Edit(), "Home");
        QCOMPARE(f.Entries(), (QStringList{"在室", "Home", "秘密"}));
        f.Select(2);
        f.Edit()->clear();
        QCOMPARE(f.Entries(), (QStringList{"在室", "Home", ""}));
        f.Select(0);
        // OK with an empty place at row 2 is refused. The selection moves to the empty row, and
        // m_places keeps the original names, including the one the emptied row held.
        f.Click(1);
        QVERIFY(f.dialog.isVisible());
        QCOMPARE(f.recorder.Last(), QStringLiteral("所在を入力してください。"));
        QCOMPARE(f.Selected(), 2);
        QCOMPARE(f.dialog.m_places, SjisList({"在室", "帰宅", "秘密"}));

        // 255 single-byte characters exceed the 254-byte limit the message names, while 254 are
        // accepted.
        f.Edit()->setText(QString(255, QLatin1Char('x')));
        f.Click(1);
        QVERIFY(f.dialog.isVisible());
        QVERIFY(f.recorder.Last().contains(QStringLiteral("254")));
        f.Edit()->setText(QString(254, QLatin1Char('x')));
        f.Click(1);
        QCOMPARE(f.dialog.result(), int(QDialog::Accepted));
        // Only the renamed and refilled rows changed; the first stays as its original Shift-JIS
        // bytes.
        QCOMPARE(f.dialog.m_places,
                 (std::vector<std::string>{Sjis("在室"), "Home", std::string(254, 'x')}));
    }

    // A list that came in empty is no dead end: insert starts it.
    void insertStartsAnEmptyList() {
        // With no places nothing is selected, yet insert stays usable.
        Fixture f({});
        QCOMPARE(f.Selected(), -1);
        f.Click(1011);
        QCOMPARE(f.Entries(), QStringList{"新しい所在"});
        QCOMPARE(f.Selected(), 0);
        QCOMPARE(f.Edit()->text(), QStringLiteral("新しい所在"));
        f.Click(1);
        QCOMPARE(f.dialog.m_places, SjisList({"新しい所在"}));
    }

    void okHandsBackTheEditedOrderAndCancelNothing() {
        for (const bool ok : {true, false}) {
            Fixture f({"在室", "帰宅", "トイレ"});
            f.Select(2);
            // Up moves row 2 to row 1, then insert puts the new place before it, giving 在室, 新しい所在,
            // トイレ, 帰宅.
            f.Click(1000);
            f.Click(1011);
            f.Click(ok ? 1 : 2);
            const std::vector<std::string> expected =
                ok ? SjisList({"在室", "新しい所在", "トイレ", "帰宅"})
                   : SjisList({"在室", "帰宅", "トイレ"});
            QCOMPARE(f.dialog.m_places, expected);
        }
    }

    // A place holding characters Shift-JIS cannot carry is refused on OK
    // and shown to the user; nothing is handed back.
    void unconvertiblePlaceIsRefusedOnOk() {
        Fixture f({"在室", "帰宅"});
        f.Select(1);
        // The text is changed and then another row selected, so the refusal on OK must move the
        // selection back to the offending row 1.
        f.Edit()->setText(QStringLiteral("café ☕"));
        f.Select(0);
        f.Click(1);
        QVERIFY(f.dialog.isVisible());
        QCOMPARE(f.recorder.messages.size(), std::size_t{1});
        QVERIFY(f.recorder.Last().contains(QStringLiteral("☕")));
        QCOMPARE(f.Selected(), 1);
        QCOMPARE(f.dialog.m_places, SjisList({"在室", "帰宅"}));

        f.Edit()->setText(QStringLiteral("café"));  // é is not Shift-JIS either
        f.Click(1);
        QVERIFY(f.dialog.isVisible());
        f.Edit()->setText(QStringLiteral("喫茶"));
        f.Click(1);
        QCOMPARE(f.dialog.result(), int(QDialog::Accepted));
        QCOMPARE(f.dialog.m_places, SjisList({"在室", "喫茶"}));
    }

    void untouchedDamagedBytesSurvive() {
        // The first place ends in a byte that does not make a whole Shift-JIS character. Moving it
        // down without editing it must keep its exact bytes.
        const std::string damaged("x\x81", 2);
        CPlaceListDlg dialog;
        dialog.m_places = {damaged, Sjis("在室")};
        Open(dialog);
        Control<QPushButton>(dialog, "downButton")->click();
        Control<QPushButton>(dialog, "okButton")->click();
        QCOMPARE(dialog.m_places, (std::vector<std::string>{Sjis("在室"), damaged}));
    }
};

QTEST_MAIN(TestPlaceListDlg)
#include "tst_place_list_dlg.moc"

/*
 * Exercises CCombiPlaceDlg through its controls under Qt Test. Fixture fills the dialog's public
 * place list, combination and separator with Shift-JIS text, attaches a MessageRecorder and opens
 * the dialog without a modal loop. Tests then click buttons found by object name or resource
 * number and compare both the boxes' text and the dialog's members. In the data rows, 1 is OK, 2
 * is cancel, 1000 is the add button and 1026 is the clear button. The combination and separator
 * members change only when the dialog takes data from the controls.
 */
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

#include "combi_place_dlg.h"
#include "dialog_test_support.h"

namespace {

// The recorder is attached and the members are set before Open, because opening fills the boxes
// from m_combination and m_separator.
struct Fixture {
    CCombiPlaceDlg dialog;
    MessageRecorder recorder;
    Fixture(const char* combination, const char* separator) {
        recorder.Attach(dialog.MessageBoxes());
        dialog.m_places = SjisList({"在室", "会議室Ａ　内線123", "外回り　rivu", "R&D"});
        dialog.m_combination = Sjis(combination);
        dialog.m_separator = Sjis(separator);
        Open(dialog);
    }
    QLineEdit* Combination() { return Control<QLineEdit>(dialog, "combinationEdit"); }
    QLineEdit* Separator() { return Control<QLineEdit>(dialog, "separatorEdit"); }
    // Selects the list row first, because the add button inserts the current row's place.
    void Add(int place) {
        Control<QListWidget>(dialog, "placeList")->setCurrentRow(place);
        Control<QPushButton>(dialog, "addButton")->click();
    }
};

}  // namespace

class TestCombiPlaceDlg : public QObject {
    Q_OBJECT
private slots:
    void opensWithTheCaretAtTheEnd() {
        Fixture f("在室,秘密,", ",");
        auto* list = Control<QListWidget>(f.dialog, "placeList");
        QCOMPARE(list->count(), 4);
        QCOMPARE(list->item(1)->text(), QStringLiteral("会議室Ａ　内線123"));
        QCOMPARE(list->currentRow(), 0);
        QCOMPARE(f.Combination()->text(), QStringLiteral("在室,秘密,"));
        // Positions count characters, not bytes: "在室,秘密," is 6 characters but 10 Shift-JIS bytes.
        QCOMPARE(f.Combination()->cursorPosition(), 6);
        QCOMPARE(f.Separator()->text(), QStringLiteral(","));
    }

    void addingTwoPlacesToAnEmptyText() {
        Fixture f("", ",");
        f.Add(0);
        f.Add(1);
        QCOMPARE(f.Combination()->text(), QStringLiteral("在室,会議室Ａ　内線123,"));
        Control<QPushButton>(f.dialog, "okButton")->click();
        QCOMPARE(f.dialog.result(), int(QDialog::Accepted));
        QCOMPARE(f.dialog.m_combination, Sjis("在室,会議室Ａ　内線123,"));
    }

    // An empty combination would be answered with success and ignored.
    void emptyCombinationIsRefused() {
        Fixture f("在室,", ",");
        // Clearing and then pressing OK is refused with a message and the dialog stays open. Once
        // a place is added, OK is accepted.
        Control<QPushButton>(f.dialog, "clearButton")->click();  // "ｸﾘｱ"
        Control<QPushButton>(f.dialog, "okButton")->click();
        QVERIFY(f.dialog.isVisible());
        QCOMPARE(f.recorder.Last(), QStringLiteral("所在を入力してください。"));
        f.Add(0);
        Control<QPushButton>(f.dialog, "okButton")->click();
        QCOMPARE(f.dialog.result(), int(QDialog::Accepted));
        QCOMPARE(f.dialog.m_combination, Sjis("在室,"));
    }

    // The place and separator go in at the selection (or the caret), which
    // is a position in the box and must become a byte offset of the
    // Shift-JIS text; the caret then stands after the inserted separator.
    void addAtTheSelection_data() {
        QTest::addColumn<QString>("combination");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("place");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("caret");
        QTest::newRow("caret at the start") << "秘密"
                                            << "・" << 0 << 0 << 0 << "在室・秘密" << 3;
        // Caret after 秘密 (character 2, byte 4): R&D and the comma go in, so the caret lands at 2 +
        // 3 + 1 = 6.
        QTest::newRow("caret in the middle") << "秘密トイレ"
                                             << "," << 2 << 2 << 3 << "秘密R&D,トイレ" << 6;
        // Characters 3 to 5 are 帰宅. The 10-character place and a comma replace them, giving caret
        // 3 + 10 + 1 = 14.
        QTest::newRow("selection replaced")
            << "在室,帰宅,トイレ,"
            << "," << 3 << 5 << 1 << "在室,会議室Ａ　内線123,,トイレ," << 14;
        // Character 9 is byte 13, because 外回り and the full-width space take two bytes each. 喫煙室 is
        // replaced, and the caret lands at 9 + 2 + 1 = 12.
        QTest::newRow("selection after mixed text")
            << "外回り　rivu,喫煙室"
            << "/" << 9 << 12 << 0 << "外回り　rivu,在室/" << 12;
        // end before start selects 帰宅 backwards from 4. With no separator the caret lands at 2 + 8
        // = 10.
        QTest::newRow("backwards selection") << "AB帰宅CD"
                                             << "" << 4 << 2 << 2 << "AB外回り　rivuCD" << 10;
        QTest::newRow("whole text") << "在室,"
                                    << "、" << 0 << 3 << 3 << "R&D、" << 4;
        QTest::newRow("empty separator") << ""
                                         << "" << 0 << 0 << 0 << "在室" << 2;
    }
    void addAtTheSelection() {
        QFETCH(QString, combination);
        QFETCH(QString, separator);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(int, place);
        QFETCH(QString, expected);
        QFETCH(int, caret);
        Fixture f(combination.toUtf8().constData(), separator.toUtf8().constData());
        if (start == end)
            f.Combination()->setCursorPosition(start);
        else
            f.Combination()->setSelection(start, end - start);
        f.Add(place);
        QCOMPARE(f.Combination()->text(), expected);
        QCOMPARE(f.Combination()->cursorPosition(), caret);
        // After inserting, nothing stays selected and no message is shown.
        QVERIFY(!f.Combination()->hasSelectedText());
        QVERIFY(f.recorder.messages.empty());
    }

    // Picking the place and pressing "追加" take the focus from the box,
    // which must not lose what the user had selected there.
    void selectionSurvivesTheFocusLeavingTheBox() {
        Fixture f("在室,帰宅,", ",");
        // The window must really be active; otherwise the focus change below has no effect and the
        // test would prove nothing.
        QApplication::setActiveWindow(&f.dialog);
        QVERIFY(QTest::qWaitForWindowActive(&f.dialog));
        f.Combination()->setFocus();
        f.Combination()->setSelection(3, 2);
        Control<QListWidget>(f.dialog, "placeList")->setFocus();
        QVERIFY(!f.Combination()->hasFocus());
        f.Add(0);
        // 帰宅 at characters 3 to 4 is replaced by 在室 and a comma; the trailing comma that followed
        // it stays.
        QCOMPARE(f.Combination()->text(), QStringLiteral("在室,在室,,"));
    }

    void typedTextIsTakenBeforeAdding() {
        Fixture f("在室,", ",");
        f.Combination()->setText(QStringLiteral("帰宅 "));
        f.Separator()->setText(QStringLiteral(" + "));
        f.Add(0);
        // Both boxes are read at add, so the typed combination is extended and the typed separator
        // becomes m_separator.
        QCOMPARE(f.Combination()->text(), QStringLiteral("帰宅 在室 + "));
        QCOMPARE(f.dialog.m_separator, std::string(" + "));
    }

    // Cancel keeps the separator as it was when the data was last taken
    // from the controls; OK takes the box's final text.
    void separatorAfterEachEnding_data() {
        // The separator box holds "|" when the take happens and "/" at the end. Cancel rows expect
        // the separator from the last take: the initial "," when nothing was taken, otherwise "|".
        // OK rows expect "/".
        QTest::addColumn<int>("takeWith");  // 0: nothing, else the button
        QTest::addColumn<int>("endWith");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("combination");
        QTest::newRow("cancel untouched") << 0 << 2 << ","
                                          << "秘密,";
        QTest::newRow("cancel after add") << 1000 << 2 << "|"
                                          << "秘密,";
        QTest::newRow("cancel after clear") << 1026 << 2 << "|"
                                            << "秘密,";
        QTest::newRow("ok") << 0 << 1 << "/"
                            << "秘密,";
        // After clear, the combination taken at OK is empty.
        QTest::newRow("ok after clear") << 1026 << 1 << "/"
                                        << "";
    }
    void separatorAfterEachEnding() {
        QFETCH(int, takeWith);
        QFETCH(int, endWith);
        QFETCH(QString, separator);
        QFETCH(QString, combination);
        Fixture f("秘密,", ",");
        f.Separator()->setText("|");
        if (takeWith == 1026) Control<QPushButton>(f.dialog, "clearButton")->click();
        if (takeWith == 1000) {
            f.Add(0);
        }
        f.Separator()->setText("/");
        Control<QPushButton>(f.dialog, endWith)->click();
        QCOMPARE(f.dialog.m_separator, Sjis(separator.toUtf8().constData()));
        // m_combination is compared only when ending with OK.
        if (endWith == 1) QCOMPARE(f.dialog.m_combination, Sjis(combination.toUtf8().constData()));
    }

    void clearEmptiesTheCombination() {
        Fixture f("在室,帰宅,", ",");
        Control<QPushButton>(f.dialog, "clearButton")->click();
        QCOMPARE(f.Combination()->text(), QString());
        // Clear empties m_combination at once, not only the box.
        QCOMPARE(f.dialog.m_combination, std::string());
    }

    // Text Shift-JIS cannot carry is refused where the data is taken: at
    // "追加", "ｸﾘｱ" and OK; nothing is composed with it.
    void unconvertibleTextIsRefused_data() {
        QTest::addColumn<int>("box");
        QTest::addColumn<int>("button");
        // Rows use 1028 for the separator box and 1029 for the combination box.
        QTest::newRow("separator on add") << 1028 << 1000;
        QTest::newRow("combination on add") << 1029 << 1000;
        QTest::newRow("separator on clear") << 1028 << 1026;
        QTest::newRow("combination on ok") << 1029 << 1;
    }
    void unconvertibleTextIsRefused() {
        QFETCH(int, box);
        QFETCH(int, button);
        Fixture f("在室,", ",");
        Control<QLineEdit>(f.dialog, box)->setText(QStringLiteral("→🙂"));
        Control<QPushButton>(f.dialog, button)->click();
        QVERIFY(f.dialog.isVisible());
        QCOMPARE(f.recorder.messages.size(), std::size_t{1});
        // The message names only the character that Shift-JIS lacks: → converts and 🙂 does not.
        QVERIFY(f.recorder.Last().contains(QStringLiteral("🙂")));
        QVERIFY(!f.recorder.Last().contains(QStringLiteral("→")));
        // Both members keep their earlier values, and exactly one message is shown.
        QCOMPARE(f.dialog.m_combination, Sjis("在室,"));
        QCOMPARE(f.dialog.m_separator, Sjis(","));
        QCOMPARE(Control<QLineEdit>(f.dialog, box)->text(),
                 QStringLiteral("→🙂"));  // left to correct
    }
};

// The moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestCombiPlaceDlg)
#include "tst_combi_place_dlg.moc"

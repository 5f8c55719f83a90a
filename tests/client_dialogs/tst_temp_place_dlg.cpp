/*
 * Checks the temporary-place dialog, which edits one place held as Shift-JIS bytes in m_tempText.
 * Each test sets m_tempText, attaches a MessageRecorder, opens the dialog and types into its edit
 * box. OK (id 1) writes the text back only when it is accepted, and Cancel (id 2) leaves
 * m_tempText as it was.
 */
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "dialog_test_support.h"
#include "temp_place_dlg.h"

class TestTempPlaceDlg : public QObject {
    Q_OBJECT
private slots:
    void exchange_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("result");
        QTest::newRow("ok") << "３階　打合せ" << 1 << "３階　打合せ";
        // Either button closes the dialog, but only OK replaces the stored place with the typed
        // one.
        QTest::newRow("cancel") << "３階　打合せ" << 2 << "出張";
    }
    void exchange() {
        QFETCH(QString, typed);
        QFETCH(int, button);
        QFETCH(QString, result);
        CTempPlaceDlg dialog;
        MessageRecorder recorder;
        recorder.Attach(dialog.MessageBoxes());
        dialog.m_tempText = Sjis("出張");
        Open(dialog);
        auto* edit = Control<QLineEdit>(dialog, "tempPlaceEdit");
        QCOMPARE(edit->text(), QStringLiteral("出張"));
        edit->setText(typed);
        Control<QPushButton>(dialog, button)->click();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.m_tempText, Sjis(result.toUtf8().constData()));
        QVERIFY(recorder.messages.empty());
    }

    // An empty place would be answered with success and ignored by the
    // server; a long one would be lost from the settings.
    void placesTheBoardCannotTakeAreRefused_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << ""
                               << "所在を入力してください。";
        // Both long rows exceed 254 Shift-JIS bytes: 255 single-byte characters, or 128 wide
        // characters at two bytes each, making 256 bytes.
        QTest::newRow("255 bytes") << QString(255, QLatin1Char('x')) << "254";
        QTest::newRow("128 wide characters") << QString(128, QChar(0x3042)) << "254";
    }
    void placesTheBoardCannotTakeAreRefused() {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        CTempPlaceDlg dialog;
        MessageRecorder recorder;
        recorder.Attach(dialog.MessageBoxes());
        dialog.m_tempText = Sjis("出張");
        Open(dialog);
        Control<QLineEdit>(dialog, "tempPlaceEdit")->setText(typed);
        Control<QPushButton>(dialog, "okButton")->click();
        // A refused OK keeps the dialog open and m_tempText unchanged.
        QVERIFY(dialog.isVisible());
        QCOMPARE(recorder.messages.size(), std::size_t{1});
        QVERIFY(recorder.Last().contains(message));
        QCOMPARE(dialog.m_tempText, Sjis("出張"));
    }

    void unconvertibleTextIsRefused() {
        CTempPlaceDlg dialog;
        MessageRecorder recorder;
        recorder.Attach(dialog.MessageBoxes());
        dialog.m_tempText = Sjis("出張");
        Open(dialog);
        Control<QLineEdit>(dialog, "tempPlaceEdit")->setText(QStringLiteral("出張 ✈"));
        Control<QPushButton>(dialog, "okButton")->click();
        QVERIFY(dialog.isVisible());
        QCOMPARE(recorder.messages.size(), std::size_t{1});
        // The message names the character that cannot be converted.
        QVERIFY(recorder.Last().contains(QStringLiteral("✈")));
        QCOMPARE(dialog.m_tempText, Sjis("出張"));
    }
};

QTEST_MAIN(TestTempPlaceDlg)
#include "tst_temp_place_dlg.moc"

/*
 * Drives the connection-properties dialog through its widgets and checks what it hands back, what
 * it refuses and what it reports. Each test builds a Fixture, which constructs the dialog from
 * stored values, points its logon-start entry into a temporary directory and attaches a
 * MessageRecorder to the dialog's message boxes so messages are captured. The test then opens the
 * dialog, edits controls found by object name or numeric id, and clicks OK or Cancel. Values() is
 * read afterwards to see whether edits were handed back, and the recorder's messages to see what
 * the user was told. ConnectValuesOf and StoreConnectValues are checked apart from the dialog, as
 * the mapping to and from ClientSettings.
 */
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>
#include <fstream>

#include "connect_prop_dlg.h"
#include "dialog_test_support.h"

namespace {

// Expected wording of the out-of-range warning, compared whole against the recorder's last
// message, so the dialog's text and this one must change together.
const QString RANGE_MESSAGE = QStringLiteral("1024 から 65535 までの整数を入力してください。");
// Shown instead of RANGE_MESSAGE when the text does not parse as an integer at all, as the
// portIsCheckedOnOk rows tell apart.
const QString INTEGER_MESSAGE = QStringLiteral("整数を入力してください。");

// Values the dialog starts from unless a test replaces them. Exit style 2 has a place of its own,
// so the place box starts enabled, and port 1024 is the lowest one accepted. Text fields are given
// as Shift-JIS bytes through Sjis, the form the dialog takes them in.
ConnectValues StoredValues(int port = 1024) {
    ConnectValues v;
    v.serverAddress = "127.0.0.2";
    v.userName = Sjis("総務部\\田中");
    v.port = port;
    v.connectOnStart = 1;
    v.exitStyle = 2;
    v.exitPlace = Sjis("帰宅");
    v.useIniFile = 0;
    return v;
}

// Owns one dialog with its recorder and temporary config directory. Members are constructed in
// declaration order, so config exists before the constructor body asks it for the entry path.
struct Fixture {
    CConnectPropDlg dialog;
    MessageRecorder recorder;
    QTemporaryDir config;  // stands in for ~/.config
    // Delegates so a test that only cares about the port, such as one with a stored bad port, need
    // not build ConnectValues.
    explicit Fixture(int port = 1024) : Fixture(StoredValues(port)) {}
    explicit Fixture(const ConnectValues& values) : dialog(values) {
        // Pointing the entry into the temporary directory keeps the tests off the real autostart
        // folder. The program path holds a percent sign and a space so logonStartEntry can check
        // how Exec is escaped.
        dialog.m_logonStartFile = LogonStartFile();
        dialog.m_programPath = "/opt/100% board/ZUVuviro";
        // Attached before Open so a warning raised while the dialog opens, such as one for a
        // stored bad port, is caught.
        recorder.Attach(dialog.MessageBoxes());
    }
    // Path of the autostart entry under the temporary directory. The file need not exist, and the
    // rows of logonStartEntry expect the box unchecked when it does not.
    std::string LogonStartFile() const {
        return config.filePath("autostart/jp.kavren.ZUVuviro.desktop").toStdString();
    }
    // Key is either an object name or a numeric control id, and both are passed on to Control.
    template <typename Key>
    QLineEdit* Edit(Key key) {
        return Control<QLineEdit>(dialog, key);
    }
    void ClickOk() { Control<QPushButton>(dialog, "okButton")->click(); }
};

}  // namespace

class TestConnectPropDlg : public QObject {
    Q_OBJECT
private slots:
    // The dialog owns only bit 0 of the settings' option bits.
    void valuesMapOntoTheSettings() {
        ClientSettings settings;
        // Bit 2 is set alongside bit 0 to show that only bit 0 moves. 4|1 = 5 reads as useIniFile
        // 1, storing 0 leaves 4, and storing 1 gives 5 again.
        settings.optionBits = 4 | 1;
        settings.myName = Sjis("総務部\\田中");
        settings.exitStyle = 1;
        ConnectValues values = ConnectValuesOf(settings);
        QCOMPARE(values.useIniFile, 1);
        QCOMPARE(values.userName, settings.myName);
        QCOMPARE(values.exitStyle, 1);
        values.useIniFile = 0;
        values.serverAddress = "server.example";
        values.port = 2000;
        StoreConnectValues(values, settings);
        QCOMPARE(settings.optionBits, 4u);
        QCOMPARE(settings.serverAddress, std::string("server.example"));
        QCOMPARE(settings.port, 2000);
        values.useIniFile = 1;
        StoreConnectValues(values, settings);
        QCOMPARE(settings.optionBits, 5u);
    }

    void portIsCheckedOnOk_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("message");
        // Rows bracket the accepted range 1024 to 65535 at both ends. A number that parses but is
        // out of range gets RANGE_MESSAGE, and one that does not parse gets INTEGER_MESSAGE.
        // 99999999999999 fits in 64 bits and is reported as out of range, while
        // 99999999999999999999 exceeds 2^64 and is reported as not an integer.
        QTest::newRow("lowest") << "1024" << true << "";
        QTest::newRow("highest") << "65535" << true << "";
        // Surrounding spaces and a leading plus are accepted, which is why the accepted case
        // compares against the trimmed text.
        QTest::newRow("spaces around") << " 8080 " << true << "";
        QTest::newRow("below") << "1023" << false << RANGE_MESSAGE;
        QTest::newRow("beyond 16 bits") << "65536" << false << RANGE_MESSAGE;
        QTest::newRow("old upper bound") << "99999999" << false << RANGE_MESSAGE;
        QTest::newRow("negative") << "-1" << false << RANGE_MESSAGE;
        QTest::newRow("huge") << "99999999999999" << false << RANGE_MESSAGE;
        QTest::newRow("plus sign") << "+8080" << true << "";
        QTest::newRow("beyond 64 bits") << "99999999999999999999" << false << INTEGER_MESSAGE;
        QTest::newRow("letters") << "80a" << false << INTEGER_MESSAGE;
        QTest::newRow("empty") << "" << false << INTEGER_MESSAGE;
    }
    void portIsCheckedOnOk() {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QFETCH(QString, message);
        Fixture f;
        Open(f.dialog);
        // The stored port 1024 is valid, so opening must raise no message before the edit.
        QVERIFY(f.recorder.messages.empty());
        f.Edit("portEdit")->setText(text);
        f.ClickOk();
        // An accepted OK closes the dialog. A refused one keeps it visible so the user can correct
        // the port.
        QCOMPARE(f.dialog.result() == QDialog::Accepted, accepted);
        QCOMPARE(f.dialog.isVisible(), !accepted);
        // On acceptance the expected message is empty, meaning nothing was recorded.
        QCOMPARE(f.recorder.Last(), message);
        if (accepted) {
            QCOMPARE(f.dialog.Values().port, text.trimmed().toInt());
        } else {
            // Refusals are raised with the warning icon.
            QCOMPARE(f.recorder.messages.front().icon, QMessageBox::Warning);
            QCOMPARE(f.Edit("portEdit")->selectedText(), text);  // ready to be typed over
        }
    }

    // A stored port the dialog would refuse is questioned on opening and at
    // every radio click until corrected; the caller's value stays as it was.
    void storedBadPortIsQuestionedAtOnce_data() {
        QTest::addColumn<int>("stored");
        // 80 lies below 1024 and 70000 above 65535. Both still fit in the int the values carry, so
        // the edit shows them exactly as stored.
        QTest::newRow("below") << 80;
        QTest::newRow("above 16 bits") << 70000;
    }
    void storedBadPortIsQuestionedAtOnce() {
        QFETCH(int, stored);
        Fixture f(stored);
        Open(f.dialog);
        QCOMPARE(f.Edit("portEdit")->text(), QString::number(stored));
        // Opening alone raises exactly one range warning.
        QCOMPARE(f.recorder.messages.size(), std::size_t{1});
        QCOMPARE(f.recorder.Last(), RANGE_MESSAGE);

        // Clicking a radio runs the port check again and warns a second time, yet the exit style
        // still changes.
        Control<QRadioButton>(f.dialog, "exitLeaveRadio")->click();
        QCOMPARE(f.recorder.messages.size(), std::size_t{2});
        QVERIFY(!f.Edit("exitPlaceEdit")->isEnabled());  // the box follows the click regardless
        f.ClickOk();
        // OK with the stored bad port stays refused, and Values() still holds the stored port.
        QVERIFY(f.dialog.isVisible());
        QCOMPARE(f.dialog.Values().port, stored);

        // Once the port is fixed, OK accepts and hands back both the new port and exit style 1,
        // chosen by the earlier radio click.
        f.Edit("portEdit")->setText("2000");
        f.ClickOk();
        QCOMPARE(f.dialog.result(), int(QDialog::Accepted));
        QCOMPARE(f.dialog.Values().port, 2000);
        QCOMPARE(f.dialog.Values().exitStyle, 1);
    }

    void exitPlaceFollowsItsStyle_data() {
        QTest::addColumn<int>("style");
        QTest::addColumn<bool>("enabled");
        // Radios 1020, 1021 and 1022 stand for exit styles 0, 1 and 2, as the loop below checks
        // with 1020 + i. Only style 2 enables the place box. Styles -1 and 5 leave every radio
        // unchecked and the box disabled.
        QTest::newRow("none") << -1 << false;
        QTest::newRow("nothing") << 0 << false;
        QTest::newRow("leave") << 1 << false;
        QTest::newRow("set a place") << 2 << true;
        QTest::newRow("out of range") << 5 << false;
    }
    void exitPlaceFollowsItsStyle() {
        QFETCH(int, style);
        QFETCH(bool, enabled);
        ConnectValues values = StoredValues();
        values.exitStyle = style;
        Fixture f(values);
        Open(f.dialog);
        QCOMPARE(f.Edit("exitPlaceEdit")->isEnabled(), enabled);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(Control<QRadioButton>(f.dialog, 1020 + i)->isChecked(), style == i);

        // Toggles the box on, off, on and off again, and the place text stays as stored each time.
        // No click raises a message because the stored port is valid.
        for (int id : {1022, 1020, 1022, 1021}) {
            Control<QRadioButton>(f.dialog, id)->click();
            QCOMPARE(f.Edit("exitPlaceEdit")->isEnabled(), id == 1022);
            QCOMPARE(f.Edit("exitPlaceEdit")->text(),
                     QStringLiteral("帰宅"));  // kept while disabled
        }
        QVERIFY(f.recorder.messages.empty());
    }

    void okHandsBackEveryField() {
        ConnectValues values = StoredValues();
        // Starts from style 0 with connect-on-start off, so that once every field is changed, each
        // one shows up in the handed-back values.
        values.exitStyle = 0;
        values.connectOnStart = 0;
        Fixture f(values);
        Open(f.dialog);
        QCOMPARE(f.Edit("serverAddressEdit")->text(), QStringLiteral("127.0.0.2"));
        QCOMPARE(f.Edit("userNameEdit")->text(), QStringLiteral("総務部\\田中"));
        QCOMPARE(f.Edit("portEdit")->text(), QStringLiteral("1024"));

        f.Edit("serverAddressEdit")->setText("server.example");
        // Typed text comes back as Shift-JIS bytes, so it is compared through Sjis.
        f.Edit("userNameEdit")->setText(QStringLiteral("営業部\\鈴木"));
        f.Edit("portEdit")->setText("4000");
        Control<QCheckBox>(f.dialog, "connectOnStartCheck")->setChecked(true);
        // Choosing the place radio first enables the box, so setText reaches an enabled field.
        Control<QRadioButton>(f.dialog, "exitPlaceRadio")->click();
        f.Edit("exitPlaceEdit")->setText(QStringLiteral("外回り"));
        Control<QCheckBox>(f.dialog, "useIniFileCheck")->setChecked(true);
        f.ClickOk();

        QCOMPARE(f.dialog.result(), int(QDialog::Accepted));
        QCOMPARE(f.dialog.Values().serverAddress, std::string("server.example"));
        QCOMPARE(f.dialog.Values().userName, Sjis("営業部\\鈴木"));
        QCOMPARE(f.dialog.Values().port, 4000);
        QCOMPARE(f.dialog.Values().connectOnStart, 1);
        QCOMPARE(f.dialog.Values().exitStyle, 2);
        QCOMPARE(f.dialog.Values().exitPlace, Sjis("外回り"));
        QCOMPARE(f.dialog.Values().useIniFile, 1);
        QVERIFY(f.recorder.messages.empty());
    }

    // Closing would send the exit place; the server ignores an empty one.
    // Only the style that sends it asks for it.
    void emptyExitPlaceIsRefusedOnlyWhenItWouldBeSent_data() {
        QTest::addColumn<int>("radio");
        QTest::addColumn<bool>("accepted");
        // Radio ids are those of exitPlaceFollowsItsStyle. Only 1022, the place style, refuses an
        // empty box.
        QTest::newRow("set a place") << 1022 << false;
        QTest::newRow("leave") << 1021 << true;
        QTest::newRow("nothing") << 1020 << true;
    }
    void emptyExitPlaceIsRefusedOnlyWhenItWouldBeSent() {
        QFETCH(int, radio);
        QFETCH(bool, accepted);
        Fixture f;  // stored style 2
        Open(f.dialog);
        Control<QRadioButton>(f.dialog, radio)->click();
        // The box is cleared after the radio click. For 1020 and 1021 it is therefore disabled and
        // empty, and OK still accepts.
        f.Edit("exitPlaceEdit")->clear();
        f.ClickOk();
        QCOMPARE(f.dialog.isVisible(), !accepted);
        QCOMPARE(f.recorder.messages.size(), std::size_t{accepted ? 0u : 1u});
        if (!accepted) {
            QCOMPARE(f.recorder.Last(), QStringLiteral("所在を入力してください。"));
            // The refusal leaves Values() as the dialog was built with it.
            QCOMPARE(f.dialog.Values().exitStyle, 2);
        }
    }

    void cancelLeavesTheFields() {
        Fixture f;
        Open(f.dialog);
        // Both edits differ from the stored values, so the checks after Cancel show that neither
        // was handed back.
        f.Edit("userNameEdit")->setText("changed");
        f.Edit("portEdit")->setText("5000");
        Control<QPushButton>(f.dialog, "cancelButton")->click();
        QCOMPARE(f.dialog.result(), int(QDialog::Rejected));
        QCOMPARE(f.dialog.Values().userName, Sjis("総務部\\田中"));
        QCOMPARE(f.dialog.Values().port, 1024);
    }

    // The box shows the user's autostart entry; OK writes or removes the
    // entry when the box was changed, Cancel leaves it.
    void logonStartEntry_data() {
        QTest::addColumn<QByteArray>("before");  // the entry before; empty: none
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("after");
        // A plain entry counts as on. One whose Hidden key is true counts as off, even with spaces
        // around the equals sign.
        const QByteArray entry = "[Desktop Entry]\nType=Application\nExec=ZUVuviro\n";
        const QByteArray hidden = "[Desktop Entry]\nExec=ZUVuviro\nHidden = true\n";
        // Each row clicks the box once, flipping it from its shown state, then presses OK or
        // Cancel. The after column is whether IsLogonStartOn finds the entry on afterwards.
        QTest::newRow("none, switched on") << QByteArray() << false << true << true;
        QTest::newRow("none, cancelled") << QByteArray() << false << false << false;
        QTest::newRow("on, switched off") << entry << true << true << false;
        QTest::newRow("on, cancelled") << entry << true << false << true;
        QTest::newRow("hidden, switched on") << hidden << false << true << true;
    }
    void logonStartEntry() {
        QFETCH(QByteArray, before);
        QFETCH(bool, shown);
        QFETCH(bool, ok);
        QFETCH(bool, after);
        Fixture f;
        const std::string file = f.LogonStartFile();
        // An empty before means no file, so the autostart folder is only created when there is an
        // entry to write.
        if (!before.isEmpty()) {
            QVERIFY(QDir(f.config.path()).mkpath("autostart"));
            std::ofstream(file) << before.toStdString();
        }
        Open(f.dialog);
        auto* box = Control<QCheckBox>(f.dialog, "logonStartCheck");
        QCOMPARE(box->text(), QStringLiteral("ログオン時に起動する"));
        // Checks that the box is laid out wide enough for its whole label.
        QVERIFY(box->sizeHint().width() <= box->width());  // the text is not cut
        QCOMPARE(box->isChecked(), shown);
        box->click();
        Control<QPushButton>(f.dialog, ok ? "okButton" : "cancelButton")->click();
        QCOMPARE(IsLogonStartOn(file), after);
        QVERIFY(f.recorder.messages.empty());
        // After switching on with OK, the written entry quotes the program path, which holds a
        // space, and doubles its percent sign, as the desktop entry Exec key requires. The Hidden
        // key from the hidden row is dropped.
        if (after && ok) {
            std::ifstream in(file);
            const std::string written((std::istreambuf_iterator<char>(in)), {});
            QVERIFY(written.find("\nExec=\"/opt/100%% board/ZUVuviro\"\n") != std::string::npos);
            QVERIFY(written.find("Hidden") == std::string::npos);
        }
    }

    // An entry that cannot be written is reported and keeps the dialog open.
    void logonStartFailureKeepsTheDialogOpen() {
        Fixture f;
        // A plain file named autostart takes the folder's place, so the entry's folder cannot be
        // created and the write fails.
        const QString blocker = f.config.filePath("autostart");
        std::ofstream(blocker.toStdString()) << "a file where the folder should be";
        Open(f.dialog);
        Control<QCheckBox>(f.dialog, "logonStartCheck")->click();
        f.ClickOk();
        QVERIFY(f.dialog.isVisible());
        QCOMPARE(f.recorder.messages.size(), std::size_t{1});
        // Only the start of the message is checked; whatever follows the failure text is not
        // compared.
        QVERIFY(f.recorder.Last().startsWith(
            QStringLiteral("ログオン時の起動を設定できませんでした。")));
    }

    // Text Shift-JIS cannot carry is refused on OK, naming the characters;
    // the field keeps what it held.
    void unconvertibleTextIsRefused_data() {
        QTest::addColumn<int>("id");
        // Ids 1001, 1003 and 1004 are the address, user name and exit place edits, as the row
        // names give.
        QTest::newRow("address") << 1001;
        QTest::newRow("name") << 1003;
        QTest::newRow("exit place") << 1004;
    }
    void unconvertibleTextIsRefused() {
        QFETCH(int, id);
        Fixture f;
        Open(f.dialog);
        // A second, unopened dialog built from the same stored values supplies the values to
        // compare against, showing that a refused OK changed none of them.
        const Fixture untouched;
        // Mixes characters Shift-JIS holds with an emoji and a Hangul letter it cannot hold. The
        // message must name the latter two and not the convertible ones.
        f.Edit(id)->setText(QStringLiteral("田中😀한"));
        f.ClickOk();
        QVERIFY(f.dialog.isVisible());
        QCOMPARE(f.recorder.messages.size(), std::size_t{1});
        QVERIFY(f.recorder.Last().contains(QStringLiteral("😀")));
        QVERIFY(f.recorder.Last().contains(QStringLiteral("한")));
        QVERIFY(!f.recorder.Last().contains(QStringLiteral("田")));
        QCOMPARE(f.dialog.Values().serverAddress, untouched.dialog.Values().serverAddress);
        QCOMPARE(f.dialog.Values().userName, untouched.dialog.Values().userName);
        QCOMPARE(f.dialog.Values().exitPlace, untouched.dialog.Values().exitPlace);

        // Keeping only the convertible characters lets the same OK succeed.
        f.Edit(id)->setText(QStringLiteral("田中"));
        f.ClickOk();
        QCOMPARE(f.dialog.result(), int(QDialog::Accepted));
    }

    // Bytes that are not Shift-JIS show as U+FFFD; left untouched they go
    // back as they came instead of being refused or replaced.
    void untouchedDamagedBytesSurvive() {
        // The name field is never edited, so OK accepts and returns these three bytes unchanged.
        const std::string damaged = std::string("ab\x81", 3);
        ConnectValues values = StoredValues();
        values.userName = damaged;
        Fixture f(values);
        Open(f.dialog);
        f.ClickOk();
        QCOMPARE(f.dialog.result(), int(QDialog::Accepted));
        QCOMPARE(f.dialog.Values().userName, damaged);
    }
};

// Generates main, which runs each private slot once per row of its _data slot.
QTEST_MAIN(TestConnectPropDlg)
#include "tst_connect_prop_dlg.moc"

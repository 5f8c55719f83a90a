// "AllowFrom" in the options dialog and in the running window.
#include <httplib.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "control_layout.h"
#include "options_dlg.h"
#include "server_ui_support.h"

namespace {
// Returns null when no child action of the window has the object name ControlName gives for `id`.
QAction* Command(QWidget& window, int id) { return window.findChild<QAction*>(ControlName(id)); }
}  // namespace

class TestWebOptions : public QObject {
    Q_OBJECT
private slots:
    void badEntryIsNamedAsTypedAndCannotBeConfirmed();
    void windowAppliesTheListAndServesTheBoard();
};

void TestWebOptions::badEntryIsNamedAsTypedAndCannotBeConfirmed() {
    ServerOptions options;
    options.allowFrom = "127.0.0.1";
    COptionsDlg dialog(options);
    auto* edit = dialog.findChild<QLineEdit*>(ControlName(1020));
    auto* problem = dialog.findChild<QLabel*>("allowFromProblem");
    auto* ok = dialog.findChild<QPushButton*>(ControlName(1));
    QVERIFY(edit && problem && ok);
    QCOMPARE(edit->text(), QString("127.0.0.1"));
    QVERIFY(ok->isEnabled());

    const struct {
        const char* typed;
        const char* named;  // empty: accepted
    } cases[] = {
        {"10.0.0.0/8, 192.168.1.300", "192.168.1.300"},
        {"10.0.0.0/8 <b>x</b>", "<b>x</b>"},
        {"fe80::/10; ::1", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        edit->setText(QString::fromUtf8(c.typed));
        const bool good = *c.named == '\0';
        QCOMPARE(ok->isEnabled(), good);
        QCOMPARE(problem->text().isEmpty(), good);
        if (!good) QVERIFY2(problem->text().contains(QString::fromUtf8(c.named)), c.typed);
    }
    // Plain text makes a quoted entry such as "<b>x</b>" show literally instead of as markup.
    QCOMPARE(problem->textFormat(), Qt::PlainText);

    // A /33 prefix is out of range for IPv4, so accept() must leave the dialog Rejected.
    edit->setText("10.0.0.0/33");
    dialog.accept();  // however it is confirmed, a bad list stays out
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // The surrounding spaces are expected to be trimmed from the stored list.
    edit->setText(" 127.0.0.2 ");
    dialog.accept();
    QCOMPARE(dialog.Options().allowFrom, QString("127.0.0.2"));
}

void TestWebOptions::windowAppliesTheListAndServesTheBoard() {
    ServerWindowHarness h;
    CServerDlg& w = h.OpenListening();
    QVERIFY(h.Join("営業部\\山田", "会議室"));
    w.StartWebBoard(0);
    QVERIFY(w.WebBoardPort() > 0);
    httplib::Client http("127.0.0.1", w.WebBoardPort());
    http.set_read_timeout(10);
    auto res = http.Get("/api/participants");
    QVERIFY(res);
    QCOMPARE(res->status, 200);
    // The reply must list the part of the joined name after the backslash as "leaf".
    QVERIFY(res->body.find("\"leaf\":\"山田\"") != std::string::npos);

    // The runner replaces interactive use: it sets the list, confirms, and passes the dialog's
    // result to `done`.
    w.SetDialogRunner([](QDialog& dialog, const DialogDone& done) {
        dialog.findChild<QLineEdit*>(ControlName(1020))->setText("127.0.0.2");
        dialog.accept();
        done(dialog.result());
    });
    Command(w, 32771)->trigger();
    QCOMPARE(w.CollectSettings().web.allowFrom, std::string("127.0.0.2"));
    // From 127.0.0.1 both ports now close at once, without a reply.
    QVERIFY(!Request(h.Port(), Block{4, 0, 0, 0, 0, 0, 0, 0, 'm', 'e', 0}));
    // Get yields an empty result when the connection closes with no reply.
    QVERIFY(!http.Get("/healthz"));
}

QTEST_MAIN(TestWebOptions)
#include "tst_web_options.moc"

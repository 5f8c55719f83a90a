// Names, places, the title and the root name that try to be markup, sent to
// the server window by real clients over loopback or read from its
// settings: every place that shows them shows the characters themselves,
// loads nothing, and the window goes on serving.
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include "hostile_text_support.h"
#include "org_tree.h"
#include "qt_list_view.h"
#include "qt_tree_view.h"
#include "server_texts.h"
#include "server_ui_support.h"
#include "sjis_widgets.h"

namespace {

QString U(const std::string& utf8) { return QString::fromStdString(utf8); }
// The action is found by the object name ControlName gives that id; an id with no such action
// gives null.
QAction* Command(QWidget& window, int id) { return window.findChild<QAction*>(ControlName(id)); }

}  // namespace

// Each row builds a fresh window through ServerWindowHarness; only the LoadWatch is kept from row
// to row.
class TestHostileServer : public QObject {
    Q_OBJECT
private slots:
    void shownAsCharacters_data();
    void shownAsCharacters();

private:
    LoadWatch watch_;
};

void TestHostileServer::shownAsCharacters_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("place");
    for (const HostileText& t : HostileTexts(watch_))
        QTest::newRow(t.tag) << U(t.name) << U(t.place);
}

void TestHostileServer::shownAsCharacters() {
    QFETCH(QString, name);
    QFETCH(QString, place);
    if (QTest::currentDataTag() == QLatin1String(kDeviceImageTag) && watch_.AnythingOpened())
        QFAIL("an earlier row's image was loaded");
    const std::string nameUtf8 = name.toStdString();
    const QString org = U(OrgPart(nameUtf8));
    const QString leaf = U(LeafPart(nameUtf8));

    ServerWindowHarness h;
    // The title gets the row's name and the root name its place, so the window title and the
    // tree's root must show the same texts as the row.
    h.settings.title = Sjis(nameUtf8.c_str());          // from the settings file
    h.settings.rootName = Sjis(place.toUtf8().data());  // likewise
    CServerDlg& w = h.OpenListening();
    // Join sends the name and place through a real client. FindParticipant must give 0, which is
    // the single row the list shows below.
    QVERIFY(h.Join(nameUtf8.c_str(), place.toUtf8().data()));
    QCOMPARE(w.Core().FindParticipant(Sjis(nameUtf8.c_str())), 0);

    QCOMPARE(w.windowTitle(), name + QStringLiteral(" - DODarova"));
    // A participant outside any organisation makes no tree.
    QTreeWidget* tree = w.TreeView().Widget();
    if (!org.isEmpty()) {
        // The top-level item is the root, so it shows the place through rootName.
        QCOMPARE(tree->topLevelItem(0)->text(0), place);
        const TreeItem node = FindNodeByPath(w.TreeView(), Sjis(org.toUtf8().data()));
        QVERIFY(node != kNoItem);
        QCOMPARE(CQtTreeView::ItemOf(node)->text(0), org);
        tree->setCurrentItem(CQtTreeView::ItemOf(node));
    }

    QTreeView* list = w.ListView().Widget();
    QAbstractItemModel* model = list->model();
    // A fresh harness per row means exactly one participant, the one just joined.
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(model->index(0, 0).data().toString(), leaf);
    QCOMPARE(model->index(0, 1).data().toString(), place);
    QCOMPARE(ShownToolTip(*list, model->index(0, 0)), leaf);
    QCOMPARE(ShownToolTip(*list, model->index(0, 1)), place);

    QCOMPARE(w.findChild<QLabel*>("statusLine")->textFormat(), Qt::PlainText);

    // The delete question quotes the row's name.
    w.ListView().SelectRow(0);
    QString asked;
    Qt::TextFormat format = Qt::AutoText;
    // Answering Cancel leaves the participant in place, so the window still serves with it for the
    // checks that follow.
    w.MessageBoxes().SetInspector([&](QMessageBox& box) {
        asked = box.text();
        format = box.textFormat();
        return QMessageBox::Cancel;
    });
    Command(w, 32774)->trigger();
    QCOMPARE(format, Qt::PlainText);
    // The question must be the leaf followed by the fixed suffix, character for character.
    QCOMPARE(asked, leaf + QString::fromUtf8(server_text::kAskDeleteSuffix));

    // The place and the options dialogs' fields.
    QString offeredPlace, offeredTitle, offeredRoot;
    // Each dialog is rejected after its field is read, so no setting changes between these checks.
    w.SetDialogRunner([&](QDialog& dialog, const DialogDone& done) {
        offeredPlace = dialog.findChild<QLineEdit*>(ControlName(1001))->text();
        done(QDialog::Rejected);
    });
    Command(w, 32773)->trigger();
    QCOMPARE(offeredPlace, place);
    w.SetDialogRunner([&](QDialog& dialog, const DialogDone& done) {
        offeredTitle = dialog.findChild<QLineEdit*>(ControlName(1001))->text();
        offeredRoot = dialog.findChild<QLineEdit*>(ControlName(1002))->text();
        done(QDialog::Rejected);
    });
    // The place dialog was rejected, so title and root still hold the row's name and place when
    // the options dialog offers them.
    Command(w, 32771)->trigger();
    QCOMPARE(offeredTitle, name);
    QCOMPARE(offeredRoot, place);

    QVERIFY(!watch_.AnythingOpened());
    // Still serving.
    const auto reply = Request(h.Port(), BuildRequest(REQ_GET_ALL, 0, {"x"}));
    QVERIFY(reply && GetU32(reply->data()) == ANS_GET_ALL);
}

QTEST_MAIN(TestHostileServer)
#include "tst_hostile_server.moc"

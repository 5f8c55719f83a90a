// Names and places that try to be markup, joined through the real client to
// the real server (a headless copy) over loopback and shown back in the
// client's windows: every place shows the characters themselves, loads
// nothing, and the windows go on working.
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QtTest>
#include <csignal>

#include "client_dlg.h"
#include "everyone_dlg.h"
#include "hostile_text_support.h"
#include "message_box.h"
#include "org_tree.h"
#include "qt_list_view.h"
#include "qt_tree_view.h"
#include "server_process.h"
#include "sjis_widgets.h"
#include "window_title.h"

namespace {

QString U(const std::string& utf8) { return QString::fromStdString(utf8); }
// U gives the QString form of the table's UTF-8 text. Sjis gives the Shift JIS bytes the client
// settings hold, and an empty string when SjisFromQString yields no value, so such a row would go
// on with an empty name instead of stopping here.
std::string Sjis(const QString& text) { return SjisFromQString(text).value_or(std::string()); }

}  // namespace

// One headless server serves the whole suite: initTestCase starts it and cleanupTestCase stops it.
// Each data row builds its own client against port_. The LoadWatch lives as long as this object,
// so what it records spans every row, and the device-image row depends on that.
class TestHostileClient : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void shownAsCharacters_data();
    void shownAsCharacters();
    void messageBoxesShowCharacters();

private:
    // Declared before server_, so it is destroyed after the server, whose folders lie inside it.
    QTemporaryDir dir_;
    ServerProcess server_;
    int port_ = 0;
    LoadWatch watch_;
};

void TestHostileClient::initTestCase() {
    QVERIFY(dir_.isValid());
    const std::string config = dir_.filePath("config").toStdString();
    // Set before the server starts and before any client is built, so both read their per-user
    // settings from this folder and not from the user's.
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config));
    const std::string serverDir = dir_.filePath("server").toStdString();
    QVERIFY(QDir().mkpath(QString::fromStdString(serverDir)));
    // With port 0 the server picks the port itself. WaitForPort learns which one, or after 20
    // seconds the suite fails and shows the server's output.
    QVERIFY(server_.StartCopy(DODAROVA_PATH, serverDir, config, {"--headless", "--port", "0"}));
    const auto port = server_.WaitForPort(std::chrono::seconds(20));
    QVERIFY2(port.has_value(), server_.Output().c_str());
    port_ = *port;
}

void TestHostileClient::cleanupTestCase() { server_.Stop(SIGTERM, std::chrono::seconds(10)); }

void TestHostileClient::shownAsCharacters_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("place");
    // Every row of the shared table becomes a data row named by its tag, with name and place as
    // QString.
    for (const HostileText& t : HostileTexts(watch_))
        QTest::newRow(t.tag) << U(t.name) << U(t.place);
}

void TestHostileClient::shownAsCharacters() {
    QFETCH(QString, name);
    QFETCH(QString, place);
    // QFAIL ends the row before a client exists, so the device image is never offered once an
    // earlier row has opened a watched file.
    if (QTest::currentDataTag() == QLatin1String(kDeviceImageTag) && watch_.AnythingOpened())
        QFAIL("an earlier row's image was loaded");
    const QString org = U(OrgPart(name.toStdString()));
    const QString leaf = U(LeafPart(name.toStdString()));

    // Name and places as the settings file held them.
    ClientSettings settings;
    // The name and the place reach the client only as Shift JIS bytes, so each shown text has made
    // the full round trip back to characters.
    settings.myName = Sjis(name);
    settings.serverAddress = "127.0.0.1";
    settings.port = port_;
    settings.places = {Sjis(place)};
    CClientDlg client(settings, 300, dir_.path().toStdString());
    client.Start();
    // Each wait below uses idle(): nothing may be pending in the connector or the request queue,
    // so every answer has landed before the checks run.
    auto idle = [&] {
        return !client.Core().Connector().IsBusy() && client.Core().m_requestQueue.empty();
    };

    // The expected title converts the title part of the stored name back to characters, so any
    // markup in the name must show as it stands.
    QCOMPARE(client.windowTitle(),
             QStringFromSjis(TitleNamePart(settings.myName)) + QStringLiteral(" - ZUVuviro"));
    QCOMPARE(client.PlaceCombo()->itemText(0), place);
    QCOMPARE(client.StatusLine()->textFormat(), Qt::PlainText);

    // Selection 0 is the only entry of settings.places, so the join sends the hostile place.
    client.Core().SetCurrentSelection(0);
    client.OnCommand(CClientDlg::ID_JOIN);
    QVERIFY(QTest::qWaitFor([&] { return client.Core().m_joined == 1 && idle(); }, 10000));
    client.OnCommand(CClientDlg::ID_EVERYONE);
    CEveryoneDlg& everyone = client.Everyone();
    QVERIFY(QTest::qWaitFor(
        [&] { return everyone.Exists() && everyone.Window()->isVisible() && idle(); }, 10000));

    // Somebody outside any organisation makes no tree; the list shows him.
    if (!org.isEmpty()) {
        // The node is looked up by the organisation's Shift JIS path, while its shown text is
        // compared as characters.
        const TreeItem node = FindNodeByPath(*everyone.TreeView(), Sjis(org));
        QVERIFY(node != kNoItem);
        QCOMPARE(CQtTreeView::ItemOf(node)->text(0), org);
        everyone.TreeView()->Widget()->setCurrentItem(CQtTreeView::ItemOf(node));
    }

    QTreeView* list = everyone.ListView()->Widget();
    QAbstractItemModel* model = list->model();
    int row = -1;
    // Every row is scanned rather than assuming row 0, because the list may hold more than one
    // entry. The last row whose first column equals the leaf is the one kept.
    for (int r = 0; r < model->rowCount(); ++r)
        if (model->index(r, 0).data().toString() == leaf) row = r;
    QVERIFY(row >= 0);
    QCOMPARE(model->index(row, 1).data().toString(), place);
    QCOMPARE(ShownToolTip(*list, model->index(row, 0)), leaf);
    QCOMPARE(ShownToolTip(*list, model->index(row, 1)), place);

    // Nothing watched was opened after every text has been shown as a window and as tooltips.
    QVERIFY(!watch_.AnythingOpened());
    // Still working: leaving is answered and shown.
    client.OnCommand(CClientDlg::ID_LEAVE);
    QVERIFY(QTest::qWaitFor([&] { return client.Core().m_joined == 0 && idle(); }, 10000));
    everyone.DestroyWindow();
}

void TestHostileClient::messageBoxesShowCharacters() {
    // The text points an image at the FIFO and adds a heading and an entity. In rich text the box
    // would open the FIFO, drop the tags and show "&amp;" as "&", so matching the raw string shows
    // that none of this happened.
    QLabel probe;
    const QString text = QStringLiteral("<img src=\"") + U(watch_.FifoPath()) +
                         QStringLiteral("\"><h1>見出し</h1>&amp;");
    QString shown;
    Qt::TextFormat format = Qt::AutoText;
    // Tell blocks until the box closes, so the check runs from a zero timer inside the box's event
    // loop. If no modal QMessageBox is active by then, shown stays null and the comparison below
    // fails.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        shown = box->text();
        format = box->textFormat();
        (void)box->grab();
        box->accept();
    });
    CMessageBox().Tell(&probe, QMessageBox::Warning, QStringLiteral("ZUVuviro"), text);
    QCOMPARE(format, Qt::PlainText);
    QCOMPARE(shown, text);
    QVERIFY(!watch_.AnythingOpened());
}

QTEST_MAIN(TestHostileClient)
#include "tst_hostile_client.moc"

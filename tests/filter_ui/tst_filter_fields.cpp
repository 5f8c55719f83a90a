// The filter field above the list, in both windows: typing narrows what the
// selected organisation lists, the count follows, changes of the table and
// new snapshots keep the filter, and Escape empties it.
#include <QHeaderView>
#include <QLabel>
#include <QTreeView>
#include <QTreeWidget>
#include <QtTest>
#include <csignal>
#include <vector>

#include "client_dlg.h"
#include "everyone_dlg.h"
#include "filter_bar.h"
#include "org_tree.h"
#include "org_tree_list.h"
#include "qt_list_view.h"
#include "qt_tree_view.h"
#include "server_process.h"
#include "server_ui_support.h"
#include "text_codec.h"

namespace {

QString Utf(const std::string& sjis) { return QString::fromStdString(Utf8FromSjis(sjis)); }

// The list as shown, in order: "column 0 @ column 1".
QStringList Shown(CQtListView& list) {
    QStringList rows;
    for (int r = 0; r < list.RowCount(); ++r)
        rows << Utf(list.RowText(r, 0)) + "@" + Utf(list.RowText(r, 1));
    return rows;
}

CFilterField* Field(QWidget* window) { return window->findChild<CFilterField*>("filterEdit"); }
QString Count(QWidget* window) { return window->findChild<QLabel*>("filterCount")->text(); }

void Type(QWidget* window, const QString& text) {
    CFilterField* field = Field(window);
    field->setFocus();
    field->clear();
    // One key event per character, as typed (also characters no key has).
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype n = text[i].isHighSurrogate() ? 2 : 1;
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, text.mid(i, n), Qt::NoModifier);
        i += n - 1;
    }
}

void SelectWithMouse(QTreeWidget* tree, QTreeWidgetItem* item) {
    tree->scrollToItem(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
}

}  // namespace

class FilterFieldsTest : public QObject {
    Q_OBJECT

private slots:
    void serverWindow();
    void everyoneWindow();
};

void FilterFieldsTest::serverWindow() {
    ServerWindowHarness h;
    CServerDlg& w = h.OpenListening();
    QVERIFY(h.Join("営業部\\一課\\山田", "会議室Ａ"));
    QVERIFY(h.Join("営業部\\二課\\佐藤", "ROOM 2"));
    QVERIFY(h.Join("営業部\\ｶﾄｳ", "在室"));
    QVERIFY(h.Join("ひとり", "Room 9"));
    CQtListView& list = w.ListView();
    QTreeWidget* tree = w.TreeView().Widget();

    // The root lists everyone once child organisations are listed.
    SelectWithMouse(tree, tree->topLevelItem(0));
    w.Pane().ToggleChildOrgs();
    QCOMPARE(list.RowCount(), 4);
    QCOMPARE(Count(&w), QString("4 人"));

    // Full-width letters meet ASCII ones of any case; the organisation in
    // the name counts although the list shows leaf names.
    Type(&w, "ｒｏｏｍ");
    QCOMPARE(Shown(list), (QStringList{"ひとり@Room 9", "佐藤@ROOM 2"}));
    QCOMPARE(Count(&w), QString("2 / 4 人"));
    Type(&w, "一課");
    QCOMPARE(Shown(list), QStringList{"山田@会議室Ａ"});
    Type(&w, "カトウ");
    QCOMPARE(Shown(list), QStringList{"ｶﾄｳ@在室"});

    // The table changes while the filter stands: a new participant who
    // matches appears, one whose place stops matching goes.
    Type(&w, "room");
    QVERIFY(h.Join("営業部\\鈴木", "room 5"));
    QTRY_COMPARE(Shown(list).size(), 3);
    QVERIFY(h.Join("ひとり", "帰宅"));
    QTRY_COMPARE(Shown(list), (QStringList{"佐藤@ROOM 2", "鈴木@room 5"}));
    QCOMPARE(Count(&w), QString("2 / 5 人"));

    // A header click sorts what is shown, and the next keystroke keeps it.
    list.Widget()->header()->sectionClicked(1);
    list.Widget()->header()->sectionClicked(1);  // place, descending
    QCOMPARE(Shown(list), (QStringList{"鈴木@room 5", "佐藤@ROOM 2"}));
    QTest::keyClick(Field(&w), Qt::Key_Backspace);
    QCOMPARE(Shown(list).first(), QString("鈴木@room 5"));

    // Another organisation: the filter applies to what it lists.
    SelectWithMouse(tree, CQtTreeView::ItemOf(FindNodeByPath(w.TreeView(), Sjis("営業部\\二課"))));
    QCOMPARE(Shown(list), QStringList{"佐藤@ROOM 2"});

    // The operator's commands act on the participant of the row shown.
    list.SelectRow(0);
    QCOMPARE(list.RowParticipant(0), w.Core().FindParticipant(Sjis("営業部\\二課\\佐藤")));

    // Escape empties the field; the list is the organisation's again.
    QTest::keyClick(Field(&w), Qt::Key_Escape);
    QCOMPARE(Field(&w)->text(), QString());
    QCOMPARE(Count(&w), QString("1 人"));
    QVERIFY(w.isVisible());

    // Text Shift-JIS cannot carry is in nobody's name.
    SelectWithMouse(tree, tree->topLevelItem(0));
    Type(&w, "😀");
    QCOMPARE(list.RowCount(), 0);
    QCOMPARE(Count(&w), QString("0 / 5 人"));
}

void FilterFieldsTest::everyoneWindow() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::string config = dir.filePath("config").toStdString();
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config));
    const std::string serverDir = dir.filePath("server").toStdString();
    QVERIFY(QDir().mkpath(QString::fromStdString(serverDir)));
    ServerProcess server;
    QVERIFY(server.StartCopy(DODAROVA_PATH, serverDir, config, {"--headless", "--port", "0"}));
    const auto port = server.WaitForPort(std::chrono::seconds(20));
    QVERIFY2(port.has_value(), server.Output().c_str());
    auto join = [&](const char* name, const char* place) {
        const auto reply =
            Request(*port, BuildRequest(REQ_SET_PLACE, 0, {Sjis(name), Sjis(place)}));
        QVERIFY(reply.has_value());
    };
    join("開発部\\一課\\山田", "会議室Ａ");
    join("開発部\\二課\\佐藤", "外出");
    join("開発部\\二課\\ﾀﾅｶ", "ｶｲｷﾞｼﾂ");

    ClientSettings settings;
    settings.myName = Sjis("開発部\\二課\\鈴木");
    settings.serverAddress = "127.0.0.1";
    settings.port = *port;
    settings.viewFlags = VIEW_CHILD_ORGS;
    settings.places = {Sjis("会議室")};
    auto client = std::make_unique<CClientDlg>(settings, 300, dir.path().toStdString());
    client->Start();
    auto idle = [&] {
        return QTest::qWaitFor(
            [&] {
                return !client->Core().Connector().IsBusy() &&
                       client->Core().m_requestQueue.empty();
            },
            10000);
    };
    client->Core().SetCurrentSelection(0);
    client->OnCommand(CClientDlg::ID_JOIN);
    QVERIFY(QTest::qWaitFor([&] { return client->Core().m_joined == 1; }, 10000) && idle());
    client->OnCommand(CClientDlg::ID_EVERYONE);
    QVERIFY(QTest::qWaitFor([&] { return client->Everyone().Exists(); }, 10000) && idle());
    CEveryoneDlg& e = client->Everyone();
    QWidget* window = e.Window();
    CQtListView& list = *e.ListView();
    QCOMPARE(list.RowCount(), 4);
    QCOMPARE(Count(window), QString("4 人"));

    // Half-width and full-width katakana meet.
    Type(window, "かいぎ");  // hiragana: nobody
    QCOMPARE(list.RowCount(), 0);
    Type(window, "カイギ");
    QCOMPARE(Shown(list), QStringList{"ﾀﾅｶ@ｶｲｷﾞｼﾂ"});
    Type(window, "会議室");
    QCOMPARE(Shown(list), (QStringList{"山田@会議室Ａ", "鈴木@会議室"}));
    QCOMPARE(Count(window), QString("2 / 4 人"));

    // A new snapshot keeps the filter.
    join("開発部\\一課\\高橋", "第二会議室");
    const std::vector<std::string> before = e.m_names;
    client->OnCommand(CClientDlg::ID_EVERYONE);
    QVERIFY(QTest::qWaitFor([&] { return e.m_names != before; }, 10000) && idle());
    QCOMPARE(Count(window), QString("3 / 5 人"));

    // Another organisation; the filter applies to what it lists.
    QTreeWidget* tree = e.TreeView()->Widget();
    SelectWithMouse(tree, CQtTreeView::ItemOf(FindNodeByPath(*e.TreeView(), Sjis("開発部\\一課"))));
    QCOMPARE(Shown(list), (QStringList{"高橋@第二会議室", "山田@会議室Ａ"}));

    // Escape empties the field and leaves the window open.
    QTest::keyClick(Field(window), Qt::Key_Escape);
    QCOMPARE(Field(window)->text(), QString());
    QCOMPARE(Count(window), QString("2 人"));
    QVERIFY(e.Exists() && window->isVisible());

    client.reset();
    server.Stop(SIGTERM, std::chrono::seconds(10));
}

QTEST_MAIN(FilterFieldsTest)
#include "tst_filter_fields.moc"

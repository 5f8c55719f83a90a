// The everyone's whereabouts window inside the real client, fed by the real
// server (a copy started headless in a temporary folder) over 127.0.0.1.
#include <QAction>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QtTest>
#include <csignal>
#include <map>
#include <memory>
#include <utility>

#include "client_dlg.h"
#include "control_layout.h"
#include "dialog_builder.h"
#include "everyone_dlg.h"
#include "manual_timer_source.h"
#include "org_tree.h"
#include "org_tree_list.h"
#include "program_look.h"
#include "qt_list_view.h"
#include "qt_tree_view.h"
#include "server_process.h"
#include "text_codec.h"

namespace {

// Test text is written in UTF-8, but the client's names, places and paths are Shift JIS; Sjis
// converts into that form and Utf converts back so that view contents can be compared with QString
// literals.
std::string Sjis(const char* utf8) { return *SjisFromUtf8(utf8); }
QString Utf(const std::string& sjis) { return QString::fromStdString(Utf8FromSjis(sjis)); }

// Finds a child of the everyone window by object name; the result is null when no child of type T
// has that name, and several tests dereference it without a check.
template <typename T = QWidget>
T* Control(CEveryoneDlg& e, const char* name) {
    return e.Window()->findChild<T*>(QString::fromUtf8(name));
}

// Menu actions carry ControlName of their numeric command id as object name, so the view commands
// are found by number.
QAction* ViewAction(CEveryoneDlg& e, int id) {
    return e.Window()->findChild<QAction*>(ControlName(id));
}

// The list as shown: column 0 -> column 1.
std::map<QString, QString> Rows(CEveryoneDlg& e) {
    // Keyed by the first column, so rows are compared by name, not by display order; a repeated
    // name keeps only its last row.
    std::map<QString, QString> rows;
    CQtListView& list = *e.ListView();
    for (int r = 0; r < list.RowCount(); ++r)
        rows[Utf(list.RowText(r, 0))] = Utf(list.RowText(r, 1));
    return rows;
}

QTreeWidgetItem* Node(CEveryoneDlg& e, const char* pathUtf8) {
    // Paths are backslash-separated and in Shift JIS; kNoItem becomes null, which tests use to
    // check that a branch has vanished.
    const TreeItem node = FindNodeByPath(*e.TreeView(), Sjis(pathUtf8));
    return node == kNoItem ? nullptr : CQtTreeView::ItemOf(node);
}

QString SelectedPath(CEveryoneDlg& e) {
    // The root's path is empty, so QString() here means the root is selected.
    return Utf(GetNodePath(*e.TreeView(), e.TreeView()->Selected()));
}

// A selection made with the mouse, as the user makes it.
void ClickNode(CEveryoneDlg& e, QTreeWidgetItem* item) {
    QTreeWidget* tree = e.TreeView()->Widget();
    // Scrolling first gives the item an on-screen rectangle; the click then goes through Qt's
    // mouse handling, so the window's own selection handler runs and updates
    // m_paneSettings.currentPath.
    tree->scrollToItem(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
}

void SetCycleText(CEveryoneDlg& e, const QString& text) {
    auto* edit = Control<QLineEdit>(e, "cycleEdit");
    // After this the apply button is enabled, as cycleEditingAndTimerRules checks for each entry.
    edit->selectAll();
    edit->setText(text);
}

}  // namespace

// Test slots run in declaration order against one server copy that initTestCase starts and
// cleanupTestCase stops; each test makes its own clients, and their settings stay in m_settings
// until the suite ends.
class EveryoneWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void opensWithEveryonesWhereabouts();
    void newPlacesAfterRefreshButtonAndTimer();
    void selectionAndOpenBranchesSurviveRefresh();
    void cycleEditingAndTimerRules();
    void savedRectangleAndColumnsAtCreation_data();
    void savedRectangleAndColumnsAtCreation();
    void snapshotWithoutOrganisations();
    void windowStateSurvivesClientRestart();
    void programIconAndAboutBox();

private:
    // The first overload fills settings the caller owns and persists, as
    // windowStateSurvivesClientRestart needs; the second makes a new settings object and keeps it
    // in m_settings.
    std::unique_ptr<CClientDlg> MakeClient(ClientSettings& settings, const char* nameUtf8);
    std::unique_ptr<CClientDlg> MakeClient(const char* nameUtf8);
    // place indexes the three places set in MakeClient: 0, 1 and 2.
    bool Join(CClientDlg& dlg, int place = 0);
    bool Idle(CClientDlg& dlg);
    bool Open(CClientDlg& dlg);
    bool Refresh(CClientDlg& dlg);

    // Holds the config folder, the server copy and the client data folder.
    QTemporaryDir m_dir;
    ServerProcess m_server;
    // Stays 0 until initTestCase reads the port the server actually bound.
    int m_port = 0;
    std::vector<std::unique_ptr<ClientSettings>> m_settings;
};

void EveryoneWindowTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    const std::string config = m_dir.filePath("config").toStdString();
    // Keeps the configuration of both the server and the clients inside the temporary folder; it
    // is set before the server starts, and the same path is passed to StartCopy.
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config));
    const std::string serverDir = m_dir.filePath("server").toStdString();
    QVERIFY(QDir().mkpath(QString::fromStdString(serverDir)));
    // With port 0 the system chooses a free port, which WaitForPort reads back; if none appears in
    // 20 seconds, the server's output becomes the failure message.
    QVERIFY(m_server.StartCopy(DODAROVA_PATH, serverDir, config, {"--headless", "--port", "0"}));
    const auto port = m_server.WaitForPort(std::chrono::seconds(20));
    QVERIFY2(port.has_value(), m_server.Output().c_str());
    m_port = *port;
}

void EveryoneWindowTest::cleanupTestCase() { m_server.Stop(SIGTERM, std::chrono::seconds(10)); }

std::unique_ptr<CClientDlg> EveryoneWindowTest::MakeClient(ClientSettings& settings,
                                                           const char* nameUtf8) {
    settings.myName = Sjis(nameUtf8);
    settings.serverAddress = "127.0.0.1";
    settings.port = m_port;
    // Join's place argument indexes these: 0 is 在室, 1 is 会議室, 2 is 外出.
    settings.places = {Sjis("在室"), Sjis("会議室"), Sjis("外出")};
    auto dlg = std::make_unique<CClientDlg>(settings, 300, m_dir.path().toStdString());
    dlg->Start();
    return dlg;
}

std::unique_ptr<CClientDlg> EveryoneWindowTest::MakeClient(const char* nameUtf8) {
    // The vector holds unique_ptrs, so its growth never moves a ClientSettings that an earlier
    // window still refers to.
    m_settings.push_back(std::make_unique<ClientSettings>());
    return MakeClient(*m_settings.back(), nameUtf8);
}

bool EveryoneWindowTest::Idle(CClientDlg& dlg) {
    return QTest::qWaitFor(
        [&] { return !dlg.Core().Connector().IsBusy() && dlg.Core().m_requestQueue.empty(); },
        10000);
}

bool EveryoneWindowTest::Join(CClientDlg& dlg, int place) {
    dlg.Core().SetCurrentSelection(place);
    dlg.OnCommand(CClientDlg::ID_JOIN);
    // Waiting for Idle as well means the server has taken the new place before another client
    // reads the board.
    return QTest::qWaitFor([&] { return dlg.Core().m_joined == 1; }, 10000) && Idle(dlg);
}

// "みんなの所在を知る" from the menu, until the window shows the answer.
bool EveryoneWindowTest::Open(CClientDlg& dlg) {
    dlg.OnCommand(CClientDlg::ID_EVERYONE);
    // The window stays hidden until its first snapshot arrives, so existence alone is not enough
    // to wait for.
    return QTest::qWaitFor(
               [&] { return dlg.Everyone().Exists() && dlg.Everyone().Window()->isVisible(); },
               10000) &&
           Idle(dlg);
}

// "今すぐ更新", until a new snapshot has been shown.
bool EveryoneWindowTest::Refresh(CClientDlg& dlg) {
    CEveryoneDlg& e = dlg.Everyone();
    // A real name list never equals this one-element list, so any answer replaces it, even one
    // with the same names as the previous snapshot, which could not be told apart otherwise.
    const std::vector<std::string> sentinel{"\x01"};
    e.m_names = sentinel;
    QTest::mouseClick(Control<QPushButton>(e, "refreshButton"), Qt::LeftButton);
    return QTest::qWaitFor([&] { return e.m_names != sentinel; }, 10000) && Idle(dlg);
}

void EveryoneWindowTest::opensWithEveryonesWhereabouts() {
    // a and b sit in two sections of one department; c has no organisation.
    auto a = MakeClient("開発部\\一課\\山田");
    auto b = MakeClient("開発部\\二課\\佐藤");
    auto c = MakeClient("ひとり");
    QVERIFY(Join(*a, 0));
    QVERIFY(Join(*b, 1));
    QVERIFY(Join(*c, 2));
    // The window does not exist until the menu command asks for it.
    QVERIFY(!a->EveryoneWindowExists());
    QVERIFY(Open(*a));
    CEveryoneDlg& e = a->Everyone();
    QWidget* w = e.Window();
    QCOMPARE(w->windowTitle(), QStringLiteral("みんなの所在"));
    QCOMPARE(Control<QPushButton>(e, "refreshButton")->text(), QStringLiteral("今すぐ更新"));
    QCOMPARE(Control<QGroupBox>(e, "cycleGroup")->title(), QStringLiteral("更新サイクル（分）"));
    QCOMPARE(Control<QPushButton>(e, "applyButton")->text(), QStringLiteral("決定"));
    QVERIFY(!Control<QPushButton>(e, "applyButton")->isEnabled());
    QCOMPARE(Control<QLineEdit>(e, "cycleEdit")->text(), QStringLiteral("10"));
    QVERIFY(Control<QTreeWidget>(e, "organisationTree") &&
            Control<QTreeView>(e, "participantList"));
    // Each control answers to its number too.
    const std::pair<const char*, int> numbered[] = {
        {"organisationTree", 1023}, {"participantList", 1008}, {"refreshButton", 1000},
        {"cycleGroup", 1019},       {"cycleEdit", 1001},       {"cycleUpDown", 1017},
        {"applyButton", 1018}};
    // Each control must be the same widget whether looked up by name or by number.
    for (const auto& [name, id] : numbered) {
        QVERIFY(Control(e, name));
        QCOMPARE(ControlById(*w, id), Control(e, name));
    }
    QCOMPARE(w->findChild<QMenuBar*>()->actions().at(0)->text(), QStringLiteral("表示(&V)"));
    QCOMPARE(ViewAction(e, 32781)->text(), QStringLiteral("ツリー(&T)"));
    QCOMPARE(ViewAction(e, 32782)->text(), QStringLiteral("所属名表示(&F)"));
    QCOMPARE(ViewAction(e, 32783)->text(), QStringLiteral("子組織の参加者(&C)"));
    // The tree option is on when the window opens.
    QVERIFY(ViewAction(e, 32781)->isChecked());

    // The root carries the server's root name and is selected; the list
    // shows the participants without an organisation.
    QTreeWidget* tree = e.TreeView()->Widget();
    QCOMPARE(tree->topLevelItemCount(), 1);
    QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("組織全体"));
    QCOMPARE(SelectedPath(e), QString());
    QVERIFY(Node(e, "開発部\\二課") != nullptr);
    QVERIFY(tree->topLevelItem(0)->isExpanded());
    auto rows = Rows(e);
    // With the root selected and the child-participant option off, only participants without an
    // organisation are listed: ひとり at index 2 (外出), not 佐藤.
    QCOMPARE(rows[QStringLiteral("ひとり")], QStringLiteral("外出"));
    QVERIFY(!rows.count(QStringLiteral("佐藤")));

    // The child-participant option adds 佐藤 (joined at index 1, 会議室) and 山田 (index 0, 在室) under the
    // root.
    ViewAction(e, 32783)->trigger();
    rows = Rows(e);
    QCOMPARE(rows[QStringLiteral("佐藤")], QStringLiteral("会議室"));
    QCOMPARE(rows[QStringLiteral("山田")], QStringLiteral("在室"));
    // With the organisation-name option on, rows are keyed by the full path.
    ViewAction(e, 32782)->trigger();
    QCOMPARE(Rows(e)[QStringLiteral("開発部\\二課\\佐藤")], QStringLiteral("会議室"));
    QVERIFY(ViewAction(e, 32782)->isChecked() && ViewAction(e, 32783)->isChecked());

    // Enter and Escape leave the window open, wherever the focus is.
    for (QWidget* target : {w, Control(e, "cycleEdit"), Control(e, "participantList")}) {
        // Return, Escape and Enter are sent to the window and to two children in turn.
        QTest::keyClick(target, Qt::Key_Return);
        QTest::keyClick(target, Qt::Key_Escape);
        QTest::keyClick(target, Qt::Key_Enter);
    }
    QVERIFY(a->EveryoneWindowExists() && w->isVisible());

    // Closing destroys only the window; the next snapshot makes a new one.
    w->close();
    // EveryoneWindowExists turns false at once, without waiting for events.
    QVERIFY(!a->EveryoneWindowExists());
    QVERIFY(Join(*a, 1));  // joining alone does not reopen it
    QVERIFY(!a->EveryoneWindowExists());
    QVERIFY(Open(*a));
    // The new window still keys rows by full path, so the view options outlast the closed window;
    // the place is 会議室 from the rejoin at index 1.
    QCOMPARE(Rows(a->Everyone())[QStringLiteral("開発部\\一課\\山田")], QStringLiteral("会議室"));
}

void EveryoneWindowTest::newPlacesAfterRefreshButtonAndTimer() {
    // Declared before the clients, so it is destroyed after them and after the window timer that
    // uses it.
    ManualTimerSource time;  // outlives the window's timer
    auto a = MakeClient("営業部\\一課\\山田");
    auto b = MakeClient("営業部\\一課\\佐藤");
    QVERIFY(Join(*a));
    QVERIFY(Join(*b));
    QVERIFY(Open(*a));
    CEveryoneDlg& e = a->Everyone();
    // Selecting 一課 lists its participants without the child-participant option.
    ClickNode(e, Node(e, "営業部\\一課"));
    QCOMPARE(Rows(e)[QStringLiteral("佐藤")], QStringLiteral("在室"));

    QVERIFY(Join(*b, 1));
    // The window keeps its last snapshot until a new fetch.
    QCOMPARE(Rows(e)[QStringLiteral("佐藤")], QStringLiteral("在室"));
    QVERIFY(Refresh(*a));
    QCOMPARE(Rows(e)[QStringLiteral("佐藤")], QStringLiteral("会議室"));

    // Once a minute the timer fetches again by itself, and not before.
    e.UseTimerSource(time);
    SetCycleText(e, QStringLiteral("1"));
    QTest::mouseClick(Control<QPushButton>(e, "applyButton"), Qt::LeftButton);
    QCOMPARE(e.m_refreshCycle, 1);
    // The cycle is in minutes: 1 becomes 60000 milliseconds.
    QCOMPARE(e.TimerPeriodMs(), 60000);
    QVERIFY(Join(*b, 2));
    // 59999 ms is one short of the period, so no fetch starts and 佐藤 still shows 会議室.
    time.Advance(std::chrono::milliseconds(59999));
    QVERIFY(Idle(*a));
    QCOMPARE(Rows(e)[QStringLiteral("佐藤")], QStringLiteral("会議室"));
    time.Advance(std::chrono::milliseconds(1));
    // The last millisecond fires the timer; the answer comes over the network, so the check
    // retries for up to 10 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(Rows(e)[QStringLiteral("佐藤")], QStringLiteral("外出"), 10000);

    // A cycle of 0 stops it; the button still refreshes.
    SetCycleText(e, QStringLiteral("0"));
    QTest::mouseClick(Control<QPushButton>(e, "applyButton"), Qt::LeftButton);
    QVERIFY(!e.RefreshTimerRunning());
    QVERIFY(Idle(*a));
    QVERIFY(Join(*b, 0));
    // A refresh would show the new place: twenty periods of the old cycle
    // pass without one.
    time.Advance(std::chrono::minutes(20));
    QVERIFY(Idle(*a));
    QCOMPARE(Rows(e)[QStringLiteral("佐藤")], QStringLiteral("外出"));
    QVERIFY(Refresh(*a));
    QCOMPARE(Rows(e)[QStringLiteral("佐藤")], QStringLiteral("在室"));
}

void EveryoneWindowTest::selectionAndOpenBranchesSurviveRefresh() {
    auto a = MakeClient("総務部\\人事課\\採用係\\田中");
    auto b = MakeClient("総務部\\経理課\\鈴木");
    QVERIFY(Join(*a));
    QVERIFY(Join(*b));
    QVERIFY(Open(*a));
    CEveryoneDlg& e = a->Everyone();
    // Only 人事課 is opened by hand, so it can be told apart from 経理課 after the refresh.
    Node(e, "総務部\\人事課")->setExpanded(true);
    QVERIFY(!Node(e, "総務部\\経理課")->isExpanded());
    ClickNode(e, Node(e, "総務部\\経理課"));
    const std::string chosen = Sjis("総務部\\経理課");
    // The click stores the Shift JIS path of the chosen node.
    QCOMPARE(e.m_paneSettings.currentPath, chosen);

    QVERIFY(Refresh(*a));
    QCOMPARE(SelectedPath(e), QStringLiteral("総務部\\経理課"));
    QVERIFY(Node(e, "総務部\\人事課")->isExpanded());
    // 総務部 is open as the parent of an open branch, while 採用係 keeps its closed state.
    QVERIFY(Node(e, "総務部")->isExpanded());
    QVERIFY(!Node(e, "総務部\\人事課\\採用係")->isExpanded());
    QCOMPARE(Rows(e)[QStringLiteral("鈴木")], QStringLiteral("在室"));

    // The organisation vanishes: the root is selected, the path is kept...
    b->OnCommand(CClientDlg::ID_LEAVE);
    QVERIFY(QTest::qWaitFor([&] { return b->Core().m_joined == 0; }, 10000) && Idle(*b));
    QVERIFY(Refresh(*a));
    QVERIFY(Node(e, "総務部\\経理課") == nullptr);
    QCOMPARE(SelectedPath(e), QString());
    // The remembered path outlives the missing node, which is why the next check finds it selected
    // again.
    QCOMPARE(e.m_paneSettings.currentPath, chosen);
    QVERIFY(Node(e, "総務部\\人事課")->isExpanded());
    // ...so it is selected again once it is back.
    QVERIFY(Join(*b));
    QVERIFY(Refresh(*a));
    QCOMPARE(SelectedPath(e), QStringLiteral("総務部\\経理課"));
    QVERIFY(Rows(e).count(QStringLiteral("鈴木")));
}

void EveryoneWindowTest::cycleEditingAndTimerRules() {
    auto a = MakeClient("設定係\\高橋");
    QVERIFY(Join(*a));
    QVERIFY(Open(*a));
    CEveryoneDlg& e = a->Everyone();
    // Set before the bad entries below, whose message boxes the loop counts with Count and reads
    // with LastText.
    e.MessageBoxes().SetQuiet(true);
    auto* apply = Control<QPushButton>(e, "applyButton");
    auto* edit = Control<QLineEdit>(e, "cycleEdit");
    // Baseline for checking that applying an unchanged cycle does not restart the timer.
    const int starts = e.TimerStarts();
    QVERIFY(e.RefreshTimerRunning());
    QCOMPARE(e.TimerPeriodMs(), 10 * 60000);

    // Not integers: refused, nothing changes, the entry can be corrected.
    for (const char* bad : {"abc", "", "1.5", "12x", "99999999999"}) {
        SetCycleText(e, QString::fromUtf8(bad));
        QVERIFY(apply->isEnabled());
        const int shown = e.MessageBoxes().Count();
        QTest::mouseClick(apply, Qt::LeftButton);
        QCOMPARE(e.MessageBoxes().Count(), shown + 1);
        QCOMPARE(e.MessageBoxes().LastText(), QStringLiteral("整数を入力してください。"));
        QCOMPARE(e.m_refreshCycle, 10);
        QVERIFY(apply->isEnabled());
    }
    // The same cycle again: the running timer is left alone.
    SetCycleText(e, QStringLiteral(" 10 "));
    QTest::mouseClick(apply, Qt::LeftButton);
    QVERIFY(!apply->isEnabled());
    QVERIFY(e.RefreshTimerRunning());
    QCOMPARE(e.TimerStarts(), starts);

    // The up-down steps the field's number within 0..10000.
    auto* up = Control(e, "cycleUpDown")->findChild<QToolButton*>("up");
    auto* down = Control(e, "cycleUpDown")->findChild<QToolButton*>("down");
    // At either end of 0..10000, a step leaves the text unchanged.
    const std::pair<const char*, QToolButton*> steps[] = {{"10000", up}, {"0", down}};
    for (const auto& [start, button] : steps) {
        SetCycleText(e, QString::fromUtf8(start));
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(edit->text(), QString::fromUtf8(start));
    }
    // The loop left 0 in the field, so up gives 1 and the Up key then gives 2.
    QTest::mouseClick(up, Qt::LeftButton);
    QCOMPARE(edit->text(), QStringLiteral("1"));
    QTest::keyClick(edit, Qt::Key_Up);
    QCOMPARE(edit->text(), QStringLiteral("2"));
    QVERIFY(apply->isEnabled());

    SetCycleText(e, QStringLiteral("0"));
    QTest::mouseClick(apply, Qt::LeftButton);
    QCOMPARE(e.m_refreshCycle, 0);
    QVERIFY(!e.RefreshTimerRunning());
    // With the timer stopped, the button still fetches.
    QVERIFY(Refresh(*a));

    SetCycleText(e, QStringLiteral("3"));
    QTest::mouseClick(apply, Qt::LeftButton);
    QVERIFY(e.RefreshTimerRunning());
    QCOMPARE(e.TimerPeriodMs(), 3 * 60000);
    // Opening the window again restarts the timer with the cycle it had.
    const int before = e.TimerStarts();
    // Closing destroys the window and stops its timer, while e still refers to the same
    // CEveryoneDlg, which keeps the cycle 3.
    e.Window()->close();
    QVERIFY(!e.RefreshTimerRunning());
    QVERIFY(Open(*a));
    QCOMPARE(e.TimerStarts(), before + 1);
    QCOMPARE(Control<QLineEdit>(e, "cycleEdit")->text(), QStringLiteral("3"));
    QCOMPARE(e.TimerPeriodMs(), 3 * 60000);
}

void EveryoneWindowTest::savedRectangleAndColumnsAtCreation_data() {
    QTest::addColumn<QRect>("saved");
    QTest::addColumn<QString>("expect");  // "kept", "top", "left", "template"
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    QTest::newRow("inside") << QRect(30, 40, 500, 350) << "kept";
    // Example: top is the screen height minus 100 and the height is 350, so the centre lies 75
    // pixels below the screen and the window is moved to top 0.
    QTest::newRow("centre below") << QRect(30, screen.height() - 100, 500, 350) << "top";
    QTest::newRow("centre right") << QRect(screen.width() - 100, 40, 500, 350) << "left";
    // A negative left or top edge, or a rectangle never saved, falls back to the placement of a
    // window with nothing saved.
    QTest::newRow("negative left") << QRect(-5, 40, 500, 350) << "template";
    QTest::newRow("negative top") << QRect(30, -1, 500, 350) << "template";
    QTest::newRow("never saved") << QRect(0, 0, 0, 0) << "template";
}

void EveryoneWindowTest::savedRectangleAndColumnsAtCreation() {
    QFETCH(QRect, saved);
    QFETCH(QString, expect);
    // A window with nothing saved gives the template placement and column widths to compare
    // against.
    CEveryoneDlg plain(m_dir.path().toStdString());
    plain.Create(nullptr, {});
    plain.ShowNormal();
    QVERIFY(QTest::qWaitForWindowExposed(plain.Window()));
    const QRect templ = plain.Window()->frameGeometry();
    // Columns never saved: two equal halves of the list less 2 pixels.
    QHeaderView* header = plain.ListView()->Widget()->header();
    // Example: a list 400 pixels wide gives two columns of 198.
    QCOMPARE(header->sectionSize(0), plain.ListView()->Widget()->width() / 2 - 2);
    QCOMPARE(header->sectionSize(1), header->sectionSize(0));
    plain.DestroyWindow();

    CEveryoneDlg e(m_dir.path().toStdString());
    e.m_windowRect = saved;
    e.m_headerWidth[0] = 120;
    // -1 marks column 1 as never saved, so it takes column 0's 120.
    e.m_headerWidth[1] = -1;
    e.Create(nullptr, {});
    e.ShowNormal();
    QVERIFY(QTest::qWaitForWindowExposed(e.Window()));
    // The rectangle is the framed window's: pulled to the top edge, the
    // title bar stays on the screen.
    const QRect g = e.Window()->frameGeometry();
    if (expect == "kept") QCOMPARE(g, saved);
    if (expect == "top") {
        QCOMPARE(g, QRect(saved.left(), 0, saved.width(), saved.height()));
        // The frame's top is 0, so the client area starts below the title bar.
        QVERIFY(e.Window()->geometry().top() > 0);
    }
    if (expect == "left") QCOMPARE(g, QRect(0, saved.top(), saved.width(), saved.height()));
    if (expect == "template") QCOMPARE(g, templ);
    // One saved width: the other column takes it too.
    header = e.ListView()->Widget()->header();
    QCOMPARE(header->sectionSize(0), 120);
    QCOMPARE(header->sectionSize(1), 120);
}

void EveryoneWindowTest::snapshotWithoutOrganisations() {
    CEveryoneDlg e(m_dir.path().toStdString());
    e.m_paneSettings.currentPath = Sjis("どこか");
    e.Create(nullptr, {});
    e.ShowData({Sjis("山田"), Sjis("鈴木")}, {Sjis("在室")});
    QCOMPARE(e.TreeView()->Widget()->topLevelItemCount(), 0);
    const auto rows = Rows(e);
    QCOMPARE(rows.size(), std::size_t{2});
    QCOMPARE(rows.at(QStringLiteral("山田")), QStringLiteral("在室"));
    QCOMPARE(rows.at(QStringLiteral("鈴木")), QString());  // a missing place shows empty
    QCOMPARE(e.m_paneSettings.currentPath, Sjis("どこか"));
}

void EveryoneWindowTest::windowStateSurvivesClientRestart() {
    const ClientStorePaths paths{"Software\\KAVREN Soft\\EveryoneTest",
                                 m_dir.filePath("ZUVuviro.ini").toStdString()};
    ClientSettings first;
    LoadSettings(first, paths, "");
    // dwData1 is 0 in a fresh store, 1 after a session that ended with the window open, and 0
    // after one where it was closed first.
    QCOMPARE(first.dwData1, 0);
    int treeWidth = 0;
    QRect frame;
    {
        auto a = MakeClient(first, "再起動部\\小林");
        QVERIFY(Join(*a));
        QVERIFY(Open(*a));
        CEveryoneDlg& e = a->Everyone();
        e.Window()->setGeometry(40, 50, 520, 380);
        // setGeometry sets the client area; QTRY waits until the window system has applied it.
        QTRY_COMPARE(e.Window()->geometry(), QRect(40, 50, 520, 380));
        frame = e.Window()->frameGeometry();
        QHeaderView* header = e.ListView()->Widget()->header();
        header->resizeSection(0, 150);
        header->resizeSection(1, 80);
        // Drag the splitter 30 pixels to the right.
        const QRect tree = e.TreeView()->Widget()->geometry();
        const QRect list = e.ListView()->Widget()->geometry();
        // Example: a tree at x 0 with width 200 and a list at x 206 give x = (0 + 200 + 206) / 2 =
        // 203, inside the gap between them.
        const int x = (tree.x() + tree.width() + list.x()) / 2;
        // The pane's handlers are called directly, so the 30-pixel drag needs no real mouse
        // movement.
        e.Pane()->OnLeftButtonDown(QPoint(x, tree.center().y()));
        e.Pane()->OnLeftButtonUp(QPoint(x + 30, tree.center().y()));
        treeWidth = e.m_paneSettings.treeWidth;
        QVERIFY(treeWidth > tree.width());
        ViewAction(e, 32782)->trigger();
        ClickNode(e, Node(e, "再起動部"));
        // The window is still open when the client closes, so its state is collected into first,
        // which SaveSettings then writes.
        a->close();
        QVERIFY(!a->EveryoneWindowExists());
    }
    SaveSettings(first, paths);

    ClientSettings second;
    LoadSettings(second, paths, "");
    QCOMPARE(second.dwData1, 1);
    QCOMPARE(second.headerWidth1, 150);
    QCOMPARE(second.currentPath, Sjis("再起動部"));
    {
        auto a = MakeClient(second, "再起動部\\小林");
        // Back at start, hidden until the first snapshot.
        QVERIFY(a->EveryoneWindowExists());
        CEveryoneDlg& e = a->Everyone();
        QVERIFY(!e.Window()->isVisible());
        QVERIFY(e.RefreshTimerRunning());
        QVERIFY(Open(*a));
        QCOMPARE(e.Window()->geometry(), QRect(40, 50, 520, 380));
        QCOMPARE(e.Window()->frameGeometry(), frame);
        // Both the frame and the client rectangle come back, and they differ, so the two checks
        // cannot pass on the same value.
        QVERIFY(frame != e.Window()->geometry());
        QCOMPARE(e.ListView()->Widget()->header()->sectionSize(0), 150);
        QCOMPARE(e.ListView()->Widget()->header()->sectionSize(1), 80);
        QCOMPARE(e.TreeView()->Widget()->width(), treeWidth);
        QVERIFY(ViewAction(e, 32782)->isChecked());
        QVERIFY(!ViewAction(e, 32783)->isChecked());
        QCOMPARE(SelectedPath(e), QStringLiteral("再起動部"));
        QVERIFY(Rows(e).count(QStringLiteral("再起動部\\小林")));
        // The window is closed before the client, so the next save records dwData1 as 0 while
        // treeWidth is kept.
        e.Window()->close();
        a->close();
    }
    SaveSettings(second, paths);
    ClientSettings third;
    LoadSettings(third, paths, "");
    QCOMPARE(third.dwData1, 0);
    QCOMPARE(third.treeWidth, treeWidth);
}

// The client's own icon on its main window, this window and the About box,
// which shows the whole e-mail address.
void EveryoneWindowTest::programIconAndAboutBox() {
    auto a = MakeClient("アイコン");
    // Icons are compared as 32-by-32 images.
    const QImage icon = ProgramIcon(ProgramKind::Client).pixmap(32, 32).toImage();
    QCOMPARE(a->windowIcon().pixmap(32, 32).toImage(), icon);
    QVERIFY(Join(*a));
    QVERIFY(Open(*a));
    QCOMPARE(a->Everyone().Window()->windowIcon().pixmap(32, 32).toImage(), icon);

    a->OnCommand(CClientDlg::ID_ABOUT);
    auto* about = a->findChild<QDialog*>("aboutBox");
    QVERIFY(about);
    QVERIFY(QTest::qWaitForWindowExposed(about));
    QCOMPARE(about->findChild<QLabel*>("picture")->pixmap().toImage(), icon);
    auto* mail = about->findChild<QLineEdit*>("mailEdit");
    // Moves the cursor to the end without selecting; if the address were wider than the field, the
    // view would scroll and the left edge would no longer be at position 0.
    mail->end(false);
    (void)mail->grab();  // scrolling is worked out when the field paints
    QCOMPARE(mail->cursorPositionAt(QPoint(mail->contentsRect().left() + 4, mail->height() / 2)),
             0);
    about->close();
}

// Supplies main, which creates the application and runs the slots.
QTEST_MAIN(EveryoneWindowTest)
#include "tst_everyone_window.moc"

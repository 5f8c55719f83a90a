// What the server window keeps from one run to the next: closing (or being
// told to stop) saves the participants and the settings, and the next
// window comes back with them.
#include <QCheckBox>
#include <QDir>
#include <QTest>
#include <QTreeWidget>
#include <chrono>
#include <csignal>

#include "org_tree_list.h"
#include "qt_list_view.h"
#include "qt_tree_view.h"
#include "server_process.h"
#include "server_ui_support.h"
#include "sjis_widgets.h"
#include "temp_dir.h"
#include "termination_watcher.h"

namespace {

using namespace std::chrono_literals;

// The persons file as the window writes it for one participant.
const std::string kSomeoneSaved = "[Persons]\nCount=1\nName[0]=Someone\nPlace[0]=Somewhere\n";

std::string PersonsText(const ServerWindowHarness& h) {
    return ReadWholeFile(h.program.directory + "/PERSONS.INI").value_or("<missing>");
}

QAction* Command(QWidget& window, int id) { return window.findChild<QAction*>(ControlName(id)); }

QStringList Column(CServerDlg& w, int column) {
    QStringList out;
    for (int row = 0; row < w.ListView().RowCount(); ++row)
        out << QStringFromSjis(w.ListView().RowText(row, column));
    return out;
}

}  // namespace

class TestServerWindowRestart : public QObject {
    Q_OBJECT
private slots:
    void restartRestoresWhatTheOperatorLeft();
    void terminationClosesAndSaves();
    void endOfSessionSavesAtOnce();
    void iniSwitchActsAtTheNextSave();
    void connectOnStartListensWithTheLoadedTable();
    void savePersonsOffNeitherLoadsNorWrites();
    void saveFailureIsTold();
    void showStateComesBack_data();
    void showStateComesBack();
    void closedMaximisedSavesItsRectangle();
    void programSavesAfterItsEventLoopEnds();
};

void TestServerWindowRestart::restartRestoresWhatTheOperatorLeft() {
    ServerWindowHarness h;
    {
        CServerDlg& w = h.OpenListening();
        QVERIFY(h.Join("営業部\\山田", "在席"));
        QVERIFY(h.Join("営業部\\第一課\\佐藤", "外出"));
        QVERIFY(h.Join("開発部\\鈴木", "会議室"));
        QVERIFY(h.Join("田中", "帰宅"));
        auto* tree = w.findChild<QTreeWidget*>("organisationTree");
        tree->setCurrentItem(CQtTreeView::ItemOf(FindNodeByPath(w.TreeView(), Sjis("営業部"))));
        Command(w, 32777)->trigger();
        w.setGeometry(30, 40, 700, 500);
        QTRY_COMPARE(w.ClientArea()->width(), 700);
        const QRect treeRect = tree->geometry();
        w.Pane().OnLeftButtonDown(QPoint(treeRect.right() + 3, treeRect.center().y()));
        w.Pane().OnLeftButtonUp(QPoint(260, treeRect.center().y()));
        QCOMPARE(w.CollectSettings().treeWidth, 260 - 3 - treeRect.left());
        QVERIFY(w.close());
        SaveSettings(w.CollectSettings(), h.program.directory);
        h.window.reset();
    }
    QVERIFY(QFile::exists(h.dir.filePath("PERSONS.INI")));

    ServerSettings loaded;
    LoadSettings(loaded, h.program.directory);
    h.settings = loaded;
    CServerDlg& w = h.Open();
    QCOMPARE(w.Core().Table().Size(), std::size_t{4});
    QCOMPARE(w.Core().Table().PlaceAt(1), Sjis("外出"));
    QCOMPARE(w.geometry(), QRect(30, 40, 700, 500));
    auto* tree = w.findChild<QTreeWidget*>("organisationTree");
    QCOMPARE(tree->geometry().width(), loaded.treeWidth);
    QCOMPARE(loaded.viewFlags, VIEW_CHILD_ORGS);
    QCOMPARE(tree->currentItem()->text(0), QString("営業部"));
    QCOMPARE(Column(w, 0), QStringList({"山田", "佐藤"}));
    // A restart places the list the template's full gap after the tree.
    QCOMPARE(w.findChild<QWidget*>("participantList")->geometry().left(),
             tree->geometry().left() + loaded.treeWidth + 6);
}

void TestServerWindowRestart::terminationClosesAndSaves() {
    ServerWindowHarness h;
    CServerDlg& w = h.OpenListening();
    QVERIFY(h.Join("Someone", "Somewhere"));
    CTerminationWatcher watcher;
    QVERIFY(watcher.IsActive());
    QObject::connect(&watcher, &CTerminationWatcher::terminationRequested, &w, [&w] { w.close(); });
    std::raise(SIGTERM);
    QTRY_VERIFY(!w.isVisible());
    QCOMPARE(PersonsText(h), kSomeoneSaved);
    // Once closed, the window serves nothing more.
    QTRY_VERIFY(!w.Listener().IsStarted());
}

void TestServerWindowRestart::endOfSessionSavesAtOnce() {
    ServerWindowHarness h;
    CServerDlg& w = h.OpenListening();
    QVERIFY(h.Join("Someone", "Somewhere"));
    w.EndSession();
    QCOMPARE(PersonsText(h), kSomeoneSaved);
    ServerSettings loaded;
    LoadSettings(loaded, h.program.directory);
    QCOMPARE(loaded.port, h.Port());
    QCOMPARE(loaded.showCmd, 1);
}

void TestServerWindowRestart::iniSwitchActsAtTheNextSave() {
    ServerWindowHarness h;
    CServerDlg& w = h.Open();
    w.SetDialogRunner([](QDialog& dialog, const DialogDone& done) {
        dialog.findChild<QCheckBox*>(ControlName(1014))->setChecked(true);
        dialog.accept();
        done(dialog.result());
    });
    Command(w, 32771)->trigger();
    QVERIFY(!QFile::exists(h.dir.filePath("DODarova.ini")));
    QVERIFY(w.close());
    SaveSettings(w.CollectSettings(), h.program.directory);
    QVERIFY(QFile::exists(h.dir.filePath("DODarova.ini")));
    ServerSettings loaded;
    LoadSettings(loaded, h.program.directory);
    QCOMPARE(loaded.optionBits & 1, 1);
    QCOMPARE(loaded.port, h.Port());
}

// Listening starts by itself once the window is up, with the saved table
// already loaded: the first client sees everybody.
void TestServerWindowRestart::connectOnStartListensWithTheLoadedTable() {
    ServerWindowHarness h;
    QVERIFY(WriteWholeFile(h.program.directory + "/PERSONS.INI",
                           "[Persons]\nCount=1\nName[0]=Kim\nPlace[0]=here\n"));
    h.settings.connectOnStart = 1;
    CServerDlg& w = h.Open();
    QTRY_VERIFY(w.Listener().IsStarted() && w.Listener().BoundPort() == h.Port());
    const auto reply = Request(h.Port(), BuildRequest(REQ_GET_ALL, 0, {"me"}));
    QVERIFY(reply);
    QCOMPARE(std::string(reinterpret_cast<const char*>(reply->data()), reply->size()),
             std::string("\x05\0\0\0\0\0\0\0Kim\0here\0\0", 18));
}

void TestServerWindowRestart::savePersonsOffNeitherLoadsNorWrites() {
    ServerWindowHarness h;
    const std::string before = "[Persons]\nCount=1\nName[0]=Kim\nPlace[0]=here\n";
    QVERIFY(WriteWholeFile(h.program.directory + "/PERSONS.INI", before));
    h.settings.savePersons = 0;
    CServerDlg& w = h.OpenListening();
    QCOMPARE(w.Core().Table().Size(), std::size_t{0});
    QVERIFY(h.Join("Someone", "Somewhere"));
    QVERIFY(w.close());
    w.EndSession();
    QCOMPARE(PersonsText(h), before);
}

// A persons file that cannot be replaced (a folder has its name) is told to
// the operator at close, with the path.
void TestServerWindowRestart::saveFailureIsTold() {
    ServerWindowHarness h;
    QVERIFY(QDir(h.dir.path()).mkdir("PERSONS.INI"));
    CServerDlg& w = h.OpenListening();
    QVERIFY(h.Join("Someone", "Somewhere"));
    const int before = w.MessageBoxes().Count();
    QVERIFY(w.close());
    QCOMPARE(w.MessageBoxes().Count(), before + 1);
    QCOMPARE(w.MessageBoxes().LastText(),
             QString("参加者ファイルを保存できませんでした。\n") + h.dir.filePath("PERSONS.INI"));
}

void TestServerWindowRestart::showStateComesBack_data() {
    QTest::addColumn<int>("showCmd");
    QTest::addColumn<bool>("minimised");
    QTest::newRow("minimised (2)") << 2 << true;
    QTest::newRow("minimised, not active (6)") << 6 << true;
    QTest::newRow("minimised, no activation (7)") << 7 << true;
    QTest::newRow("maximised (3) comes back normal") << 3 << false;
    QTest::newRow("normal (1)") << 1 << false;
}

// The saved rectangle is the window's in every case; only the minimised
// states come back as they were.
void TestServerWindowRestart::showStateComesBack() {
    QFETCH(int, showCmd);
    QFETCH(bool, minimised);
    ServerWindowHarness h;
    h.settings.showCmd = showCmd;
    h.settings.windowRect = {40, 50, 40 + 640, 50 + 450};
    CServerDlg& w = h.Open();
    QTRY_COMPARE(w.isMinimized(), minimised);
    QVERIFY(!w.isMaximized());
    QCOMPARE(w.geometry(), QRect(40, 50, 640, 450));
    if (minimised) {
        w.showNormal();
        QTRY_VERIFY(!w.isMinimized());
        QCOMPARE(w.geometry(), QRect(40, 50, 640, 450));
    }
}

// Closed while maximised: saved as maximised, with the maximised rectangle,
// so that the next start shows a normal window of that size.
void TestServerWindowRestart::closedMaximisedSavesItsRectangle() {
    ServerWindowHarness h;
    h.settings.windowRect = {40, 50, 40 + 640, 50 + 450};
    CServerDlg& w = h.Open();
    w.showMaximized();
    QTRY_VERIFY(w.isMaximized());
    QTRY_VERIFY(w.geometry().width() > 640);
    const QRect maximised = w.geometry();
    QVERIFY(w.close());
    const ServerSettings saved = w.CollectSettings();
    QCOMPARE(saved.showCmd, 3);
    QCOMPARE(QRect(saved.windowRect.left, saved.windowRect.top,
                   saved.windowRect.right - saved.windowRect.left,
                   saved.windowRect.bottom - saved.windowRect.top),
             maximised);
}

// The program itself: stopped by SIGTERM, it closes the window (which writes
// the persons file) and writes the settings once its event loop has ended.
void TestServerWindowRestart::programSavesAfterItsEventLoopEnds() {
    TempDir dir;
    const std::string config = dir.File("config");
    ServerSettings settings;
    settings.connectOnStart = 1;
    settings.port = FreeLoopbackPort();
    // The program's per-user store is this test's too.
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config));
    const std::string programDir = dir.File("program");
    QVERIFY(QDir().mkpath(QString::fromStdString(programDir)));
    SaveSettings(settings, programDir);
    ServerSettings written;
    LoadSettings(written, programDir);
    QCOMPARE(written.windowRect.right - written.windowRect.left, 0);

    ServerProcess server;
    QVERIFY(server.StartCopy(DODAROVA_PATH, programDir, config, {},
                             {"DISPLAY=:0", "QT_QPA_PLATFORM=offscreen"}));
    // Started with sanitizers on a busy machine, the window may take a while.
    std::optional<Block> reply;
    for (int i = 0; i < 600 && !reply && server.Running(); ++i) {
        reply = Exchange(settings.port, BuildRequest(REQ_SET_PLACE, 0, {"Someone", "Somewhere"}));
        if (!reply) QTest::qWait(50);
    }
    QVERIFY2(reply, server.Output().c_str());
    QCOMPARE(server.Stop(SIGTERM, 20s), std::optional<int>(0));

    QCOMPARE(ReadWholeFile(programDir + "/PERSONS.INI"), std::optional(kSomeoneSaved));
    ServerSettings saved;
    LoadSettings(saved, programDir);
    QCOMPARE(saved.port, settings.port);
    QCOMPARE(saved.connectOnStart, 1);
    QCOMPARE(saved.showCmd, 1);
    QVERIFY(saved.windowRect.right - saved.windowRect.left > 0);
}

QTEST_MAIN(TestServerWindowRestart)
#include "tst_server_window_restart.moc"

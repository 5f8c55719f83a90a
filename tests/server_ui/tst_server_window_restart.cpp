// What the server window keeps from one run to the next: closing (or being
// told to stop) saves the participants and the settings, and the next
// window comes back with them.
#include <QCheckBox>
#include <QTest>
#include <QTreeWidget>
#include <csignal>

#include "org_tree_list.h"
#include "qt_list_view.h"
#include "qt_tree_view.h"
#include "server_ui_support.h"
#include "sjis_widgets.h"
#include "termination_watcher.h"

namespace {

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
};

void TestServerWindowRestart::restartRestoresWhatTheOperatorLeft() {
    ServerWindowHarness h;
    {
        CServerDlg& w = h.OpenListening();
        h.Join("営業部\\山田", "在席");
        h.Join("営業部\\第一課\\佐藤", "外出");
        h.Join("開発部\\鈴木", "会議室");
        h.Join("田中", "帰宅");
        auto* tree = w.findChild<QTreeWidget*>(ControlName(1018));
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
    QCOMPARE(w.Core().m_arrNames.size(), std::size_t{4});
    QCOMPARE(w.Core().m_arrPlaces[1], Sjis("外出"));
    QCOMPARE(w.geometry(), QRect(30, 40, 700, 500));
    auto* tree = w.findChild<QTreeWidget*>(ControlName(1018));
    QCOMPARE(tree->geometry().width(), loaded.treeWidth);
    QCOMPARE(loaded.viewFlags, VIEW_CHILD_ORGS);
    QCOMPARE(tree->currentItem()->text(0), QString("営業部"));
    QCOMPARE(Column(w, 0), QStringList({"山田", "佐藤"}));
    // A restart places the list the template's full gap after the tree.
    QCOMPARE(w.findChild<QWidget*>(ControlName(1003))->geometry().left(),
             tree->geometry().left() + loaded.treeWidth + 6);
}

void TestServerWindowRestart::terminationClosesAndSaves() {
    ServerWindowHarness h;
    CServerDlg& w = h.OpenListening();
    h.Join("Someone", "Somewhere");
    CTerminationWatcher watcher;
    QVERIFY(watcher.IsActive());
    QObject::connect(&watcher, &CTerminationWatcher::terminationRequested, &w, [&w] { w.close(); });
    std::raise(SIGTERM);
    QTRY_VERIFY(!w.isVisible());
    QVERIFY(QFile::exists(h.dir.filePath("PERSONS.INI")));
    // Once closed, the window serves nothing more.
    QTRY_VERIFY(!w.Listener().IsStarted());
}

void TestServerWindowRestart::endOfSessionSavesAtOnce() {
    ServerWindowHarness h;
    CServerDlg& w = h.OpenListening();
    h.Join("Someone", "Somewhere");
    w.EndSession();
    QVERIFY(QFile::exists(h.dir.filePath("PERSONS.INI")));
    ServerSettings loaded;
    LoadSettings(loaded, h.program.directory);
    QCOMPARE(loaded.port, h.Port());
    QCOMPARE(loaded.showCmd, 1);
}

void TestServerWindowRestart::iniSwitchActsAtTheNextSave() {
    ServerWindowHarness h;
    CServerDlg& w = h.Open();
    w.SetDialogRunner([](QDialog& dialog) {
        dialog.findChild<QCheckBox*>(ControlName(1014))->setChecked(true);
        dialog.accept();
        return dialog.result();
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

QTEST_MAIN(TestServerWindowRestart)
#include "tst_server_window_restart.moc"

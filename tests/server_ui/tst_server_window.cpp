// The server's main window driven as an operator would, with clients joining
// over loopback.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>
#include <thread>

#include "dialog_builder.h"
#include "new_place_dlg.h"
#include "options_dlg.h"
#include "org_tree_list.h"
#include "program_look.h"
#include "qt_list_view.h"
#include "qt_message_target.h"
#include "qt_tree_view.h"
#include "reachable_address.h"
#include "server_dlg_status.h"
#include "server_ui_support.h"
#include "sjis_widgets.h"

namespace {

// Looks up a descendant by object name at any depth. The result is null when there is no such
// child or when it has another type.
template <typename T>
T* Find(QWidget& window, const char* name) {
    return window.findChild<T*>(QString::fromUtf8(name));
}

// Commands are actions named by ControlName from their numeric id, so menu and toolbar commands
// can be triggered without opening a menu.
QAction* Command(QWidget& window, int id) { return window.findChild<QAction*>(ControlName(id)); }

// Collects one column of the participant list in display order, converting each cell from
// Shift-JIS so tests can compare against UTF-8 literals.
QStringList Column(CServerDlg& w, int column) {
    QStringList out;
    for (int row = 0; row < w.ListView().RowCount(); ++row)
        out << QStringFromSjis(w.ListView().RowText(row, column));
    return out;
}

// The backslash-separated organisation path is converted to Shift-JIS before the lookup. Tests
// treat a null item as "no such organisation".
QTreeWidgetItem* Node(CServerDlg& w, const char* pathUtf8) {
    return CQtTreeView::ItemOf(FindNodeByPath(w.TreeView(), Sjis(pathUtf8)));
}

// The row that shows the participant with this full name, or -1.
int RowOf(CServerDlg& w, const char* nameUtf8) {
    const std::string name = Sjis(nameUtf8);
    for (int row = 0; row < w.ListView().RowCount(); ++row) {
        // A row maps to an index into the core's participant table. Rows with a negative index are
        // skipped.
        const int index = w.ListView().RowParticipant(row);
        // Matching the full name tells apart participants that share a short name, such as
        // Sales\Kim and Dev\Kim.
        if (index >= 0 && w.Core().Table().NameAt(static_cast<std::size_t>(index)) == name)
            return row;
    }
    return -1;
}

// True when the field shows its text from the first character to the last.
bool ShowsWholeText(QLineEdit& edit) {
    // Moving the cursor to the end scrolls an overlong text to the left, so the first character
    // stays visible only when the whole text fits.
    edit.end(false);
    (void)edit.grab();  // scrolling is worked out when the field paints
    // The character under a point just inside the left edge is character 0 only when nothing has
    // scrolled out of view.
    return edit.cursorPositionAt(QPoint(edit.contentsRect().left() + 4, edit.height() / 2)) == 0;
}

std::string PlaceOf(CServerDlg& w, const char* nameUtf8) {
    const int i = w.Core().FindParticipant(Sjis(nameUtf8));
    return i < 0 ? std::string("<none>") : w.Core().Table().PlaceAt(static_cast<std::size_t>(i));
}

}  // namespace

// Almost every slot builds its own harness, so windows, ports and settings do not carry over from
// one test to the next.
class TestServerWindow : public QObject {
    Q_OBJECT
private slots:
    void startsLikeTheTemplate();
    void clientsJoinAndShowInTreeAndList();
    void viewsChangeTheList();
    void changePlaceActsOnTheSelectedRowsParticipant();
    void deleteAsksAndActsOnTheSelectedRowsParticipant();
    void editCommandsNeedASelectedRow();
    void optionsRenameTheRootAndChangeTheCaption();
    void dialogsLeaveTheServerServing();
    void closingCancelsAnOpenDialog();
    void portFieldIsChecked_data();
    void portFieldIsChecked();
    void disconnectAsksFirst();
    void failedListenKeepsItsReason();
    void resizeKeepsControlsAnchored();
    void moveAloneIsRemembered();
    void listStaysInReach();
    void anotherOrganisationBringsNoRowSelectionBack();
    void aboutAndHelp();
    void textWithoutShiftJisIsRefused();
    void listeningTwiceIsRefused();
    void statusTextsAreNotedWithoutWaiting();
};

void TestServerWindow::startsLikeTheTemplate() {
    ServerWindowHarness h;
    // Open does not start listening, so the window shows its state before any connect.
    CServerDlg& w = h.Open();
    QCOMPARE(w.windowTitle(), QString("DODarova"));
    QCOMPARE(Find<QLabel>(w, "statusLine")->text(), QString("未接続"));
    QVERIFY(Find<QPushButton>(w, "connectButton")->isEnabled());
    QVERIFY(!Find<QPushButton>(w, "disconnectButton")->isEnabled());
    // The port field is filled from the settings the window was created with.
    QCOMPARE(Find<QLineEdit>(w, "portEdit")->text(), QString::number(h.Port()));
    QCOMPARE(Find<QLabel>(w, "portLabel")->text(), QString("ﾎﾟｰﾄ番号"));
    // Each control answers to its number too.
    const std::pair<const char*, int> numbered[] = {
        {"portLabel", 1015},       {"portEdit", 1001},         {"addressLabel", 1016},
        {"addressEdit", 1019},     {"hostLabel", 1021},        {"hostEdit", 1020},
        {"connectButton", 1000},   {"disconnectButton", 1006}, {"organisationTree", 1018},
        {"participantList", 1003}, {"statusLine", 1005}};
    // For every listed control, looking it up by number must give the same widget as looking it up
    // by object name.
    for (const auto& [name, id] : numbered) QCOMPARE(ControlById(w, id), Find<QWidget>(w, name));
    QCOMPARE(w.ListView().Model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
             QString("名前"));
    QCOMPARE(w.ListView().Model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
             QString("所在"));
    // 32773 is the place-change command. Here 16 only has to exist as an action.
    QCOMPARE(Command(w, 32773)->text(), QString("所在の変更(&M)"));
    QVERIFY(Command(w, 16));
}

void TestServerWindow::clientsJoinAndShowInTreeAndList() {
    ServerWindowHarness h;
    CServerDlg& w = h.OpenListening();
    // QTRY is used because the buttons follow the listener's reports, which can arrive after
    // OpenListening returns.
    QTRY_COMPARE(Find<QPushButton>(w, "connectButton")->isEnabled(), false);
    QVERIFY(Find<QPushButton>(w, "disconnectButton")->isEnabled());
    QVERIFY(!Find<QLineEdit>(w, "portEdit")->isEnabled());
    QTRY_VERIFY(!Find<QLineEdit>(w, "hostEdit")->text().isEmpty());
    // An address other machines can reach, where the machine has one.
    QTRY_VERIFY(!Find<QLineEdit>(w, "addressEdit")->text().isEmpty());
    const std::string address = Find<QLineEdit>(w, "addressEdit")->text().toStdString();
    // The address shown is a fixed point of ReachableAddress over the machine's IPv4 addresses, so
    // it is already the one that function would choose.
    QCOMPARE(address, ReachableAddress(address, MachineIPv4Addresses()));

    // Backslashes separate organisation levels. 田中 has none and belongs to the root itself.
    QVERIFY(h.Join("営業部\\山田", "在席"));
    QVERIFY(h.Join("営業部\\第一課\\佐藤", "外出"));
    QVERIFY(h.Join("開発部\\鈴木", "会議室"));
    QVERIFY(h.Join("田中", "帰宅"));

    QTreeWidget* tree = Find<QTreeWidget>(w, "organisationTree");
    // Every organisation hangs under one root item, which carries the default root name.
    QCOMPARE(tree->topLevelItemCount(), 1);
    QCOMPARE(tree->topLevelItem(0)->text(0), QString("組織全体"));
    QVERIFY(Node(w, "営業部\\第一課"));
    QVERIFY(Node(w, "開発部"));

    tree->setCurrentItem(Node(w, "営業部"));  // the operator picks an organisation
    // Only direct members of the selected organisation are listed: 佐藤 belongs to the
    // sub-organisation 第一課 and is left out.
    QCOMPARE(Column(w, 0), QStringList({"山田"}));
    QCOMPARE(Column(w, 1), QStringList({"在席"}));

    // A place change shows at once, and the request is answered.
    QVERIFY(h.Join("営業部\\山田", "食事"));
    // Joining again with a known name updates that participant's place instead of adding a second
    // row.
    QTRY_COMPARE(Column(w, 1), QStringList({"食事"}));
    QTRY_COMPARE(Find<QLabel>(w, "statusLine")->text(), QString("Ready"));

    // A leave request removes the row and prunes the emptied organisation.
    Request(h.Port(), BuildRequest(REQ_LEAVE, 0, {Sjis("開発部\\鈴木")}));
    // 鈴木 was the only member of 開発部, so the node is removed along with him.
    QTRY_VERIFY(!Node(w, "開発部"));
    QCOMPARE(w.Core().FindParticipant(Sjis("開発部\\鈴木")), -1);
}

void TestServerWindow::viewsChangeTheList() {
    ServerWindowHarness h;
    CServerDlg& w = h.OpenListening();
    // Carol is two levels deep and Dave is at the root. The places run in a different order from
    // the names, so the two sorts below give different results.
    QVERIFY(h.Join("B\\x\\Carol", "3"));
    QVERIFY(h.Join("B\\Alice", "2"));
    QVERIFY(h.Join("Dave", "1"));
    QVERIFY(h.Join("A\\Bob", "4"));

    QTreeWidget* tree = Find<QTreeWidget>(w, "organisationTree");
    tree->setCurrentItem(tree->topLevelItem(0));
    // With the children view off, the root lists only its direct member, Dave.
    QCOMPARE(Column(w, 0), QStringList({"Dave"}));

    Command(w, 32777)->trigger();  // children
    QVERIFY(Command(w, 32777)->isChecked());
    // The children view lists everyone below the selected node by short name.
    QCOMPARE(Column(w, 0), QStringList({"Alice", "Bob", "Carol", "Dave"}));
    Command(w, 32776)->trigger();  // affiliation
    // The affiliation view shows full paths, so the same four rows now sort with A\Bob first.
    QCOMPARE(Column(w, 0), QStringList({"A\\Bob", "B\\Alice", "B\\x\\Carol", "Dave"}));

    QHeaderView* header = Find<QTreeView>(w, "participantList")->header();
    // Clicking the place column's header sorts by place in ascending order; a second click
    // reverses the order.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(1) + 5, 5));
    QCOMPARE(Column(w, 1), QStringList({"1", "2", "3", "4"}));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(1) + 5, 5));
    QCOMPARE(Column(w, 1), QStringList({"4", "3", "2", "1"}));

    // A place change in a list sorted by place moves the row.
    QVERIFY(h.Join("Dave", "9"));
    // The places are now in descending order, so Dave's new place 9 sorts above 4 and takes the
    // first row.
    QTRY_COMPARE(Column(w, 0).first(), QString("Dave"));

    Command(w, 32775)->trigger();  // the tree goes away, the list keeps its rows
    QVERIFY(Find<QTreeWidget>(w, "organisationTree")->isHidden());
    QVERIFY(!Command(w, 32775)->isChecked());
    // Hiding the tree leaves all four rows in the list.
    QCOMPARE(w.ListView().RowCount(), 4);
    Command(w, 32775)->trigger();
    QVERIFY(!Find<QTreeWidget>(w, "organisationTree")->isHidden());
}

void TestServerWindow::changePlaceActsOnTheSelectedRowsParticipant() {
    ServerWindowHarness h;
    CServerDlg& w = h.OpenListening();
    // Three participants share the short name Kim, so only the row's full name shows which one a
    // command acts on.
    QVERIFY(h.Join("Kim", "Root place"));
    QVERIFY(h.Join("Sales\\Kim", "Sales place"));
    QVERIFY(h.Join("Dev\\Kim", "Dev place"));
    QVERIFY(h.Join("Dev\\Lee", "Dev place"));

    QTreeWidget* tree = Find<QTreeWidget>(w, "organisationTree");
    tree->setCurrentItem(tree->topLevelItem(0));
    Command(w, 32777)->trigger();  // every "Kim" shows under the root
    QCOMPARE(Column(w, 0), QStringList({"Kim", "Kim", "Kim", "Lee"}));

    const int row = RowOf(w, "Dev\\Kim");
    QVERIFY(row >= 0);
    w.ListView().SelectRow(row);
    QString offered;
    // The runner replaces the real modal run: the lambda fills in the dialog, settles it, and
    // reports the result through done as the window expects.
    w.SetDialogRunner([&](QDialog& dialog, const DialogDone& done) {
        auto* edit = dialog.findChild<QLineEdit*>(ControlName(1001));
        offered = edit->text();
        // Requests are served while the dialog is open: somebody listed
        // before the selected participant leaves, which moves its index.
        Request(h.Port(), BuildRequest(REQ_LEAVE, 0, {Sjis("Kim")}));
        edit->setText(QStringLiteral("会議中"));
        dialog.accept();
        done(dialog.result());
    });
    Command(w, 32773)->trigger();
    QCOMPARE(offered, QString("Dev place"));
    // The place reaches Dev\Kim even though the root Kim left and the table indices shifted. The
    // command follows the participant, not an index it saw earlier.
    QCOMPARE(PlaceOf(w, "Dev\\Kim"), Sjis("会議中"));
    QCOMPARE(PlaceOf(w, "Sales\\Kim"), std::string("Sales place"));
    // The leave request sent from inside the dialog removed the root Kim.
    QCOMPARE(PlaceOf(w, "Kim"), std::string("<none>"));

    // An empty place is stored as it is; cancelling changes nothing.
    tree->setCurrentItem(Node(w, "Sales"));
    // At this point Sales has only Sales\Kim, so row 0 is that participant.
    w.ListView().SelectRow(0);
    w.SetDialogRunner([](QDialog& dialog, const DialogDone& done) {
        dialog.findChild<QLineEdit*>(ControlName(1001))->clear();
        dialog.accept();
        done(dialog.result());
    });
    Command(w, 32773)->trigger();
    QCOMPARE(PlaceOf(w, "Sales\\Kim"), std::string());
    // The list shows the empty place as an empty cell.
    QCOMPARE(Column(w, 1), QStringList({""}));
    w.ListView().SelectRow(0);
    w.SetDialogRunner([](QDialog& dialog, const DialogDone& done) {
        dialog.findChild<QLineEdit*>(ControlName(1001))->setText("x");
        dialog.reject();
        done(dialog.result());
    });
    Command(w, 32773)->trigger();
    // Rejecting the dialog throws away the typed "x", so the place stays empty.
    QCOMPARE(PlaceOf(w, "Sales\\Kim"), std::string());
}

void TestServerWindow::deleteAsksAndActsOnTheSelectedRowsParticipant() {
    ServerWindowHarness h;
    CServerDlg& w = h.OpenListening();
    QVERIFY(h.Join("Sales\\Kim", "1"));
    QVERIFY(h.Join("Dev\\Kim", "2"));
    QTreeWidget* tree = Find<QTreeWidget>(w, "organisationTree");
    tree->setCurrentItem(tree->topLevelItem(0));
    Command(w, 32777)->trigger();

    w.ListView().SelectRow(RowOf(w, "Sales\\Kim"));
    // The message box stub answers the next question with this button instead of showing a box.
    w.MessageBoxes().SetNextAnswer(QMessageBox::Cancel);
    Command(w, 32774)->trigger();
    // The question names the participant by short name only.
    QCOMPARE(w.MessageBoxes().LastText(),
             QString("Kimさんを削除していいのですか。ホントにホント？"));
    // Cancel deletes nobody; both participants remain.
    QCOMPARE(w.Core().Table().Size(), std::size_t{2});

    w.ListView().SelectRow(RowOf(w, "Sales\\Kim"));
    w.MessageBoxes().SetNextAnswer(QMessageBox::Ok);
    Command(w, 32774)->trigger();
    QCOMPARE(w.Core().FindParticipant("Sales\\Kim"), -1);
    QVERIFY(w.Core().FindParticipant("Dev\\Kim") >= 0);
    // Only Dev\Kim remains, and the root's children view shows him by his short name.
    QCOMPARE(Column(w, 0), QStringList({"Kim"}));
    // The operator's delete keeps the organisation node.
    QVERIFY(Node(w, "Sales"));
}

void TestServerWindow::editCommandsNeedASelectedRow() {
    ServerWindowHarness h;
    CServerDlg& w = h.OpenListening();
    QVERIFY(h.Join("Alone", "here"));
    // Even with a participant present, both edit commands stay disabled until a row is selected.
    QVERIFY(!Command(w, 32773)->isEnabled());
    QVERIFY(!Command(w, 32774)->isEnabled());
    w.ListView().SelectRow(0);
    QVERIFY(Command(w, 32773)->isEnabled());
    QVERIFY(Command(w, 32774)->isEnabled());
    // Somebody joining refills the list; the selection stays with its row.
    QVERIFY(h.Join("Another", "there"));
    QCOMPARE(w.ListView().RowCount(), 2);
    // The list is refilled after a join, and the delete command stays enabled because the
    // selection survives.
    QVERIFY(Command(w, 32774)->isEnabled());
    QCOMPARE(QStringFromSjis(w.ListView().RowText(w.ListView().SelectedRow(), 0)),
             QString("Alone"));
    // Passing -1 clears the selection.
    w.ListView().SelectRow(-1);
    QVERIFY(!Command(w, 32773)->isEnabled());
}

void TestServerWindow::optionsRenameTheRootAndChangeTheCaption() {
    ServerWindowHarness h;
    CServerDlg& w = h.OpenListening();
    QVERIFY(h.Join("Sales\\Kim", "1"));

    QString caption, rootShown;
    bool savePersonsShown = false;
    w.SetDialogRunner([&](QDialog& dialog, const DialogDone& done) {
        caption = dialog.windowTitle();
        // In the options dialog, 1002 holds the root name and 1010 is the save-persons box.
        rootShown = dialog.findChild<QLineEdit*>(ControlName(1002))->text();
        savePersonsShown = dialog.findChild<QCheckBox*>(ControlName(1010))->isChecked();
        dialog.findChild<QCheckBox*>(ControlName(1014))->setChecked(true);
        // The dialog is rejected, so ticking 1014 must not reach the settings, and bit 0 of
        // optionBits stays clear.
        dialog.reject();
        done(dialog.result());
    });
    Command(w, 32771)->trigger();
    QCOMPARE(caption, QString("オプション"));
    QCOMPARE(rootShown, QString("組織全体"));
    QVERIFY(savePersonsShown);
    QCOMPARE(w.CollectSettings().optionBits & 1, 0);

    w.SetDialogRunner([](QDialog& dialog, const DialogDone& done) {
        // From the checks below: 1008 maps to connectOnStart, 1010 to savePersons, 1014 to bit 0
        // of optionBits, 1001 to the caption title, and 1002 to the root name.
        dialog.findChild<QCheckBox*>(ControlName(1008))->setChecked(true);
        dialog.findChild<QCheckBox*>(ControlName(1010))->setChecked(false);
        dialog.findChild<QCheckBox*>(ControlName(1014))->setChecked(true);
        dialog.findChild<QLineEdit*>(ControlName(1001))->setText("本社");
        dialog.findChild<QLineEdit*>(ControlName(1002))->setText("全社");
        dialog.accept();
        done(dialog.result());
    });
    Command(w, 32771)->trigger();
    // A non-empty title is shown before the program name, separated by " - ".
    QCOMPARE(w.windowTitle(), QString("本社 - DODarova"));
    QCOMPARE(Find<QTreeWidget>(w, "organisationTree")->topLevelItem(0)->text(0), QString("全社"));
    const ServerSettings s = w.CollectSettings();
    QCOMPARE(s.connectOnStart, 1);
    QCOMPARE(s.savePersons, 0);
    QCOMPARE(s.optionBits & 1, 1);
    QCOMPARE(s.rootName, Sjis("全社"));
    // The ini file appears only when the settings are saved.
    QVERIFY(!QFile::exists(h.dir.filePath("DODarova.ini")));

    // Clients get the new name with their next request.
    const auto reply = Request(h.Port(), BuildRequest(REQ_ROOT_NAME, 0, {"me"}));
    QVERIFY(reply);
    // The reply's root name starts after an eight-byte header and is read as a null-terminated
    // Shift-JIS string.
    QCOMPARE(std::string(reinterpret_cast<const char*>(reply->data()) + 8), Sjis("全社"));

    // An empty title gives the plain caption.
    w.SetDialogRunner([](QDialog& dialog, const DialogDone& done) {
        dialog.findChild<QLineEdit*>(ControlName(1001))->clear();
        dialog.accept();
        done(dialog.result());
    });
    Command(w, 32771)->trigger();
    QCOMPARE(w.windowTitle(), QString("DODarova"));
}

// The real dialogs open window-modal and the command returns at once:
// clients are answered while the operator types, and OK applies what he
// typed then. A second command while one is open stacks no second dialog.
void TestServerWindow::dialogsLeaveTheServerServing() {
    ServerWindowHarness h;
    CServerDlg& w = h.OpenListening();
    QVERIFY(h.Join("Kim", "here"));

    // No runner is set, so the real dialog opens and the command returns while it is still
    // showing.
    Command(w, 32771)->trigger();
    QPointer<COptionsDlg> options = w.findChild<COptionsDlg*>();
    QVERIFY(options && options->isVisible());
    QCOMPARE(options->windowModality(), Qt::WindowModal);
    // The join is answered while the options dialog is open, which shows that the window is still
    // serving.
    QVERIFY(h.Join("Lee", "there"));
    Command(w, 32771)->trigger();
    Command(w, 16)->trigger();
    // Neither the repeated options command nor the about command (16) opens a dialog while one is
    // showing, so exactly one QDialog child exists.
    QCOMPARE(w.findChildren<QDialog*>().size(), qsizetype{1});
    options->findChild<QLineEdit*>(ControlName(1001))->setText("本社");
    // Control 1 is the OK button. Clicking it applies the text typed into the open dialog.
    QTest::mouseClick(options->findChild<QPushButton*>(ControlName(1)), Qt::LeftButton);
    QCOMPARE(w.windowTitle(), QString("本社 - DODarova"));
    // The dialog is deleted later, so the QPointer is polled until it becomes null.
    QTRY_VERIFY(!options);

    w.ListView().SelectRow(RowOf(w, "Kim"));
    Command(w, 32773)->trigger();
    QPointer<CNewPlaceDlg> place = w.findChild<CNewPlaceDlg*>();
    QVERIFY(place && place->isVisible());
    QCOMPARE(place->windowModality(), Qt::WindowModal);
    // Somebody listed before Kim joins meanwhile; the place still goes to Kim.
    QVERIFY(h.Join("Abe", "away"));
    Command(w, 32773)->trigger();
    // A second place-change command does not stack another place dialog.
    QCOMPARE(w.findChildren<CNewPlaceDlg*>().size(), qsizetype{1});
    place->findChild<QLineEdit*>(ControlName(1001))->setText("会議中");
    QTest::mouseClick(place->findChild<QPushButton*>(ControlName(1)), Qt::LeftButton);
    QCOMPARE(PlaceOf(w, "Kim"), Sjis("会議中"));
    // Abe's own place stays as he sent it.
    QCOMPARE(PlaceOf(w, "Abe"), std::string("away"));
    QTRY_VERIFY(!place);
}

// Closing the window with a dialog open cancels the dialog: nothing typed
// in it applies after the settings were saved. Destroying the window takes
// the dialog along.
void TestServerWindow::closingCancelsAnOpenDialog() {
    ServerWindowHarness h;
    CServerDlg& w = h.OpenListening();
    Command(w, 32771)->trigger();
    QPointer<COptionsDlg> options = w.findChild<COptionsDlg*>();
    QVERIFY(options && options->isVisible());
    options->findChild<QLineEdit*>(ControlName(1001))->setText("本社");
    // close succeeds with the dialog open: the dialog is cancelled instead of blocking the close.
    QVERIFY(w.close());
    QVERIFY(!options || !options->isVisible());
    // The title typed into the cancelled dialog never reaches the settings.
    QCOMPARE(w.CollectSettings().title, std::string());
    QTRY_VERIFY(!options);

    // A window that goes without being closed takes its open dialog along.
    ServerWindowHarness other;
    CServerDlg& v = other.OpenListening();
    QVERIFY(other.Join("Kim", "here"));
    v.ListView().SelectRow(0);
    Command(v, 32773)->trigger();
    QPointer<CNewPlaceDlg> place = v.findChild<CNewPlaceDlg*>();
    QVERIFY(place && place->isVisible());
    // Destroying the window without closing it deletes its child dialogs at once, so the QPointer
    // is already null without waiting for the event loop.
    other.window.reset();
    QVERIFY(!place);
}

void TestServerWindow::portFieldIsChecked_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("message");
    // Numbers outside 1..65535 get the range message. 65536 is listed on its own so that a 16-bit
    // wrap to port 0 cannot pass.
    QTest::newRow("above 65535") << "70000"
                                 << "ポート番号には1から65535までの整数を入力してください。";
    QTest::newRow("65536 is not port 0")
        << "65536"
        << "ポート番号には1から65535までの整数を入力してください。";
    QTest::newRow("zero") << "0"
                          << "ポート番号には1から65535までの整数を入力してください。";
    QTest::newRow("negative") << "-1"
                              << "ポート番号には1から65535までの整数を入力してください。";
    // Text that is not a whole integer gets the plain integer message instead, and this includes
    // an empty field and trailing letters.
    QTest::newRow("no integer") << "abc"
                                << "整数を入力してください。";
    QTest::newRow("trailing letters") << "1024x"
                                      << "整数を入力してください。";
    QTest::newRow("empty") << ""
                           << "整数を入力してください。";
}

void TestServerWindow::portFieldIsChecked() {
    QFETCH(QString, field);
    QFETCH(QString, message);
    ServerWindowHarness h;
    CServerDlg& w = h.Open();
    Find<QLineEdit>(w, "portEdit")->setText(field);
    // The port is validated when connect is clicked, and the message box stub records the text
    // instead of showing it.
    QTest::mouseClick(Find<QPushButton>(w, "connectButton"), Qt::LeftButton);
    QCOMPARE(w.MessageBoxes().LastText(), message);
    // The short wait gives a listener that started by mistake time to report, before IsStarted is
    // checked.
    QTest::qWait(50);
    QVERIFY(!w.Listener().IsStarted());
    QCOMPARE(Find<QLabel>(w, "statusLine")->text(), QString("未接続"));
}

void TestServerWindow::disconnectAsksFirst() {
    ServerWindowHarness h;
    CServerDlg& w = h.Open();
    QTest::mouseClick(Find<QPushButton>(w, "connectButton"), Qt::LeftButton);
    QTRY_VERIFY(w.Listener().IsStarted());
    QTRY_COMPARE(Find<QLabel>(w, "statusLine")->text(), QString("Ready"));
    QTRY_VERIFY(Find<QPushButton>(w, "disconnectButton")->isEnabled());

    w.MessageBoxes().SetNextAnswer(QMessageBox::No);
    QTest::mouseClick(Find<QPushButton>(w, "disconnectButton"), Qt::LeftButton);
    // Answering No keeps the listener running.
    QCOMPARE(w.MessageBoxes().LastText(), QString("本当に切断しますか？"));
    QTest::qWait(50);
    QVERIFY(w.Listener().IsStarted());

    w.MessageBoxes().SetNextAnswer(QMessageBox::Yes);
    QTest::mouseClick(Find<QPushButton>(w, "disconnectButton"), Qt::LeftButton);
    QTRY_VERIFY(Find<QPushButton>(w, "connectButton")->isEnabled());
    QVERIFY(!Find<QPushButton>(w, "disconnectButton")->isEnabled());
    QCOMPARE(Find<QLabel>(w, "statusLine")->text(), QString("未接続"));

    // Not listening: disconnect asks nothing.
    const int asked = w.MessageBoxes().Count();
    // OnDisconnect is called directly, because the disconnect button is disabled when the window
    // is not listening.
    w.OnDisconnect();
    QCOMPARE(w.MessageBoxes().Count(), asked);
}

// A listen that fails leaves its reason in the status line; "未接続" is for
// a stop the operator asked for.
void TestServerWindow::failedListenKeepsItsReason() {
    // Binding to port 0 on every interface lets the system choose a free port, which getsockname
    // then reads back. Listening on it makes the window's later bind on that port fail.
    const int blocker = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(blocker >= 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t length = sizeof address;
    QCOMPARE(::bind(blocker, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    QCOMPARE(::listen(blocker, 1), 0);
    QCOMPARE(::getsockname(blocker, reinterpret_cast<sockaddr*>(&address), &length), 0);

    ServerWindowHarness h;
    CServerDlg& w = h.Open();
    // The window is pointed at the port the blocker already holds.
    Find<QLineEdit>(w, "portEdit")->setText(QString::number(ntohs(address.sin_port)));
    QTest::mouseClick(Find<QPushButton>(w, "connectButton"), Qt::LeftButton);
    // Once the listener has ended, its stopped report has been handled.
    QTRY_VERIFY(!w.Listener().IsStarted());
    QTRY_COMPARE(Find<QLabel>(w, "statusLine")->text(), QString("アドレスは使用中"));
    // After the failure connect is enabled again, so the operator can retry.
    QVERIFY(Find<QPushButton>(w, "connectButton")->isEnabled());
    ::close(blocker);

    // With the blocker closed, the same port can now be bound.
    QTest::mouseClick(Find<QPushButton>(w, "connectButton"), Qt::LeftButton);
    QTRY_COMPARE(Find<QLabel>(w, "statusLine")->text(), QString("Ready"));
    w.MessageBoxes().SetNextAnswer(QMessageBox::Yes);
    QTest::mouseClick(Find<QPushButton>(w, "disconnectButton"), Qt::LeftButton);
    QTRY_VERIFY(!w.Listener().IsStarted());
    QTRY_COMPARE(Find<QLabel>(w, "statusLine")->text(), QString("未接続"));
}

void TestServerWindow::resizeKeepsControlsAnchored() {
    ServerWindowHarness h;
    CServerDlg& w = h.Open();
    QWidget* list = Find<QWidget>(w, "participantList");
    QWidget* tree = Find<QWidget>(w, "organisationTree");
    QWidget* button = Find<QWidget>(w, "connectButton");
    QWidget* status = Find<QWidget>(w, "statusLine");
    QWidget* port = Find<QWidget>(w, "portEdit");
    const QRect list0 = list->geometry(), tree0 = tree->geometry(), button0 = button->geometry(),
                status0 = status->geometry(), port0 = port->geometry();
    // Growing by 50 in width and 40 in height: the list takes both, the tree takes only the
    // height, the button moves right, the status line moves down and widens, and the port field
    // stays where it was.
    w.resize(w.width() + 50, w.height() + 40);
    QTRY_COMPARE(list->geometry(), list0.adjusted(0, 0, 50, 40));
    QCOMPARE(tree->geometry(), tree0.adjusted(0, 0, 0, 40));
    QCOMPARE(button->geometry(), button0.translated(50, 0));
    QCOMPARE(status->geometry(), status0.adjusted(0, 40, 50, 40));
    QCOMPARE(port->geometry(), port0);
    // The saved rectangle follows the size.
    QCOMPARE(w.CollectSettings().windowRect.right - w.CollectSettings().windowRect.left, w.width());
}

void TestServerWindow::moveAloneIsRemembered() {
    ServerWindowHarness h;
    CServerDlg& w = h.Open();
    w.setGeometry(30, 40, 700, 500);
    QTRY_COMPARE(w.geometry(), QRect(30, 40, 700, 500));
    // Only the position changes, and the saved rectangle must pick that up without any resize.
    w.move(w.pos() + QPoint(50, 60));
    QTRY_COMPARE(w.geometry(), QRect(80, 100, 700, 500));
    const WindowRect r = w.CollectSettings().windowRect;
    // WindowRect stores edges, so width and height are differences: right 780 minus left 80 gives
    // 700.
    QCOMPARE(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top), QRect(80, 100, 700, 500));
}

void TestServerWindow::listStaysInReach() {
    // The list counts as usable when it is at least kMinListWidth wide, starts right of the tree,
    // and ends inside the client area.
    auto usable = [](CServerDlg& w) {
        const QRect list = w.ListView().Widget()->geometry();
        const QRect tree = w.TreeView().Widget()->geometry();
        return list.width() >= kMinListWidth && list.left() > tree.right() &&
               list.right() < w.ClientArea()->width();
    };
    ServerWindowHarness h;
    {
        // The splitter dragged to the right edge, then the window shrunk.
        CServerDlg& w = h.Open();
        w.setGeometry(30, 40, 700, 500);
        QTRY_COMPARE(w.ClientArea()->width(), 700);
        const QRect tree = w.TreeView().Widget()->geometry();
        // Pressing just right of the tree's edge grabs the splitter, and releasing at the client
        // area's right edge drags it all the way across.
        w.Pane().OnLeftButtonDown(QPoint(tree.right() + 3, tree.center().y()));
        w.Pane().OnLeftButtonUp(QPoint(w.ClientArea()->width(), tree.center().y()));
        w.resize(300, 500);
        QTRY_COMPARE(w.ClientArea()->width(), 300);
        QVERIFY(usable(w));
        // After the shrink, the tree's actual width is the one saved.
        QCOMPARE(w.CollectSettings().treeWidth, w.TreeView().Widget()->width());
    }
    // A saved tree wider than the template fits a wide window as it was...
    h.settings.treeWidth = 700;
    // The rectangle spans 1030 minus 30, which is 1000 wide, and the client area is expected to
    // match.
    h.settings.windowRect = {30, 40, 1030, 540};
    {
        // Open replaces the previous window and reuses the same scratch directory and settings.
        CServerDlg& w = h.Open();
        QTRY_COMPARE(w.ClientArea()->width(), 1000);
        QVERIFY(usable(w));
        QCOMPARE(w.TreeView().Widget()->width(), 700);
    }
    // ...and gives way in a narrow one.
    h.settings.windowRect = {30, 40, 530, 540};
    // A 500-wide window cannot fit the 700-wide tree and a minimal list, so the tree is narrowed.
    CServerDlg& w = h.Open();
    QTRY_COMPARE(w.ClientArea()->width(), 500);
    QVERIFY(usable(w));
}

void TestServerWindow::anotherOrganisationBringsNoRowSelectionBack() {
    ServerWindowHarness h;
    CServerDlg& w = h.OpenListening();
    QVERIFY(h.Join("Sales\\Kim", "1"));
    QVERIFY(h.Join("Sales\\East\\Lee", "2"));
    QTreeWidget* tree = Find<QTreeWidget>(w, "organisationTree");
    Command(w, 32777)->trigger();  // children: Lee shows under Sales and East
    tree->setCurrentItem(Node(w, "Sales"));
    // Lee is selected while Sales is the current organisation.
    w.ListView().SelectRow(RowOf(w, "Sales\\East\\Lee"));
    tree->setCurrentItem(Node(w, "Sales\\East"));
    QCOMPARE(Column(w, 0), QStringList({"Lee"}));
    // Switching organisation clears the selection even though Lee is listed in both, and the
    // delete command becomes disabled.
    QCOMPARE(w.ListView().SelectedRow(), -1);
    QVERIFY(!Command(w, 32774)->isEnabled());
    // A refill in the same organisation keeps a selection made there.
    w.ListView().SelectRow(0);
    QVERIFY(h.Join("Sales\\East\\Moe", "3"));
    // Moe's join refills the East list, and the selection stays on Lee rather than on a row
    // position.
    QCOMPARE(QStringFromSjis(w.ListView().RowText(w.ListView().SelectedRow(), 0)), QString("Lee"));
}

void TestServerWindow::aboutAndHelp() {
    ServerWindowHarness h;
    CServerDlg& w = h.Open();
    // Icons are compared as rendered 32x32 images.
    const QImage icon = ProgramIcon(ProgramKind::Server).pixmap(32, 32).toImage();
    QCOMPARE(w.windowIcon().pixmap(32, 32).toImage(), icon);
    QString version, caption;
    bool wholeMail = false;
    QImage picture;
    w.SetDialogRunner([&](QDialog& dialog, const DialogDone& done) {
        caption = dialog.windowTitle();
        version = dialog.findChild<QLabel*>("versionLabel")->text();
        picture = dialog.findChild<QLabel*>("picture")->pixmap().toImage();
        // The dialog has to be shown and exposed before the mail field is laid out, and
        // ShowsWholeText depends on that layout.
        dialog.show();
        if (QTest::qWaitForWindowExposed(&dialog))
            wholeMail = ShowsWholeText(*dialog.findChild<QLineEdit*>("mailEdit"));
        dialog.accept();
        done(dialog.result());
    });
    Command(w, 16)->trigger();
    QCOMPARE(caption, QString("ﾊﾞｰｼﾞｮﾝ情報 DODarova"));
    // The version 300 set by the harness is shown as 3.00.
    QCOMPARE(version, QString("DODarova Version 3.00"));
    QCOMPARE(picture, icon);
    QVERIFY(wholeMail);
    // 57670 opens the help window as a visible child named helpDlg.
    Command(w, 57670)->trigger();
    QWidget* help = w.findChild<QWidget*>("helpDlg");
    QVERIFY(help && help->isVisible());
}

// Text the table and the settings cannot hold (no Shift-JIS form) is
// refused with the characters named; nothing changes.
void TestServerWindow::textWithoutShiftJisIsRefused() {
    ServerWindowHarness h;
    CServerDlg& w = h.OpenListening();
    QVERIFY(h.Join("Kim", "here"));
    const QString refused = QStringLiteral("次の文字はShift-JISで表せないため使えません: ");

    w.SetDialogRunner([](QDialog& dialog, const DialogDone& done) {
        // The emoji has no Shift-JIS form, so the whole dialog is refused, including the valid
        // root name and the connect box.
        dialog.findChild<QLineEdit*>(ControlName(1001))->setText("本社😀");
        dialog.findChild<QLineEdit*>(ControlName(1002))->setText("全社");
        dialog.findChild<QCheckBox*>(ControlName(1008))->setChecked(true);
        dialog.accept();
        done(dialog.result());
    });
    Command(w, 32771)->trigger();
    QCOMPARE(w.MessageBoxes().LastText(), refused + "😀");
    QCOMPARE(w.windowTitle(), QString("DODarova"));
    // Nothing from the refused dialog is applied: the tree is not rebuilt with a new root.
    QCOMPARE(Find<QTreeWidget>(w, "organisationTree")->topLevelItemCount(), 0);
    QCOMPARE(w.CollectSettings().rootName, Sjis("組織全体"));
    QCOMPARE(w.CollectSettings().connectOnStart, 0);

    w.SetDialogRunner([](QDialog& dialog, const DialogDone& done) {
        // Hangul has no Shift-JIS form either, so the root keeps its default name.
        dialog.findChild<QLineEdit*>(ControlName(1002))->setText("한국");
        dialog.accept();
        done(dialog.result());
    });
    Command(w, 32771)->trigger();
    QCOMPARE(w.MessageBoxes().LastText(), refused + "한국");
    QCOMPARE(w.CollectSettings().rootName, Sjis("組織全体"));

    w.ListView().SelectRow(0);
    w.SetDialogRunner([](QDialog& dialog, const DialogDone& done) {
        dialog.findChild<QLineEdit*>(ControlName(1001))->setText("会議室😀");
        dialog.accept();
        done(dialog.result());
    });
    Command(w, 32773)->trigger();
    // The place dialog is checked the same way, and Kim's row keeps its old place.
    QCOMPARE(w.MessageBoxes().LastText(), refused + "😀");
    QCOMPARE(PlaceOf(w, "Kim"), std::string("here"));
    QCOMPARE(Column(w, 1), QStringList({"here"}));
}

// A listener already started refuses a second start with the undefined
// error, sent to its window, and goes on serving on its first port; the
// window's connect command does not even try.
void TestServerWindow::listeningTwiceIsRefused() {
    QStringList statuses;
    QTemporaryDir dir;
    // A bare core and listener without a window. The target records status texts and hands
    // requests straight to the core.
    CServerCore core(QFile::encodeName(dir.path()).toStdString(), 300);
    QtMessageTarget target([&](const WindowMessage& message) -> MessageResult {
        if (const auto* status = std::get_if<WM_SERVER_STATUS>(&message))
            statuses << QString::fromUtf8(
                status->text != nullptr ? status->text : ServerStatusText(status->status));
        if (const auto* request = std::get_if<WM_SERVER_REQUEST>(&message))
            return core.OnServerRequest(*request->exchange);
        return 0;
    });
    CRequestListener listener;
    const int port = FreeLoopbackPort();
    listener.StartListening(&target, static_cast<std::uint16_t>(port));
    QTRY_VERIFY(statuses.contains("Ready"));
    // The second start, on another free port, has to fail while the first port keeps serving.
    listener.StartListening(&target, static_cast<std::uint16_t>(FreeLoopbackPort()));
    QTRY_COMPARE(statuses.last(), QString("未定義のエラー"));
    QVERIFY(listener.IsStarted());
    QCOMPARE(listener.BoundPort(), port);
    QVERIFY(Request(port, BuildRequest(REQ_SET_PLACE, 0, {"Kim", "here"})));
    // The first and only participant has index 0.
    QCOMPARE(core.FindParticipant("Kim"), 0);
    listener.CloseListenSocket(false);
    // Stopping is asynchronous, so IsStarted is polled until it clears.
    QTRY_VERIFY(!listener.IsStarted());

    ServerWindowHarness h;
    CServerDlg& w = h.OpenListening();
    QTRY_COMPARE(Find<QLabel>(w, "statusLine")->text(), QString("Ready"));
    // A different port in the field does not make connect rebind while the window is listening.
    Find<QLineEdit>(w, "portEdit")->setText(QString::number(FreeLoopbackPort()));
    w.OnConnect();
    QCOMPARE(w.Listener().BoundPort(), h.Port());
    QVERIFY(h.Join("Kim", "here"));
    QCOMPARE(Find<QLabel>(w, "statusLine")->text(), QString("Ready"));
}

// Workers' status texts do not wait for the window's thread: a burst shows
// once, as its last text; a text the window shows itself wins over one noted
// before it; everything else is passed on and waited for.
void TestServerWindow::statusTextsAreNotedWithoutWaiting() {
    QStringList shown;
    QList<std::size_t> passedOn;  // which messages, by their place in WindowMessage
    QtMessageTarget window([&](const WindowMessage& message) -> MessageResult {
        // Each forwarded message's variant index is recorded, so the test can tell which kinds
        // reached the window.
        passedOn << message.index();
        // 7 is the result that the forwarded SendMessage must hand back to its sender.
        return 7;
    });
    CStatusLineTarget target(
        window, [&](const std::string& text) { shown << QString::fromStdString(text); }, {},
        nullptr);

    std::thread worker([&] {
        // Four statuses arrive in a burst from a worker thread, and none of them waits for this
        // thread.
        target.SendMessage(WM_SERVER_STATUS{ServerStatus::Receiving});
        target.SendMessage(WM_SERVER_STATUS{ServerStatus::Text, "1000/2000"});
        target.SendMessage(WM_SERVER_STATUS{ServerStatus::Text, ""});
        target.SendMessage(WM_SERVER_STATUS{ServerStatus::Ready});
    });
    worker.join();  // returned without this thread handling anything
    QVERIFY(shown.isEmpty() && passedOn.isEmpty());
    // Only the last text of the burst is shown, and it appears on a later refresh.
    QTRY_COMPARE(shown, QStringList({"Ready"}));

    target.SendMessage(WM_SERVER_STATUS{ServerStatus::Receiving});
    // DropPending discards the noted Receiving text before it can be shown.
    target.DropPending();
    // Three refresh periods are longer than a pending text would wait, so "Ready" stays the only
    // text shown.
    QTest::qWait(3 * CStatusLineTarget::kRefreshMs);
    QCOMPARE(shown, QStringList({"Ready"}));

    MessageResult result = 0;
    // A message that is not a status is forwarded, and its sender blocks until this thread handles
    // it.
    const WindowMessage started = WM_SERVER_INFO{ServerInfoKind::Started, nullptr, true};
    std::thread sender([&] { result = target.SendMessage(started); });
    QTRY_COMPARE(passedOn, QList<std::size_t>({started.index()}));
    sender.join();
    // The forwarded message's result comes back to the sending thread unchanged.
    QCOMPARE(result, MessageResult{7});
}

QTEST_MAIN(TestServerWindow)
#include "tst_server_window.moc"

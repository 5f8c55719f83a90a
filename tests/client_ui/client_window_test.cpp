// The client's main window against the real server, started headless from a
// copy in a temporary folder and reached over 127.0.0.1.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>
#include <csignal>
#include <map>
#include <memory>

#include "client_dlg.h"
#include "client_texts.h"
#include "client_window_support.h"
#include "connect_prop_dlg.h"
#include "dialog_builder.h"
#include "manual_timer_source.h"
#include "place_list_dlg.h"
#include "server_process.h"
#include "text_codec.h"

namespace {

std::string Sjis(const char* utf8) { return *SjisFromUtf8(utf8); }

QString StatusOf(CClientDlg& dlg) { return dlg.StatusLine()->text(); }

}  // namespace

class ClientWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void windowShapeTitleAndKeys();
    void popupMenuGreysByJoinedState();
    void joinWithoutNameOpensConnectionProperties();
    void choosesPlacesOfAllKindsAndLeaves();
    void versionCheck();
    void renameWhileJoined();
    void clipboardTextAndImageBetweenTwoClients();
    void acceleratorsMoveTheClipboard();
    void closingWithEachExitStyle_data();
    void closingWithEachExitStyle();
    void exitWaitEndsAtItsBound();
    void placeCyclingByCtrlShiftRightDoubleClick();
    void aboutAndHelp();
    void realDialogsOpenWithoutBlocking();
    void connectOnStartJoins();
    void endOfSessionAndACancelledLogout();
    void minimisedOrMaximisedWindowComesBack();
    void refreshCycleIsWrittenBack();
    void programJoinsAtStartAndSavesWhenEnded();

private:
    // A client window, shown as at start; `adjust` sets what the loaded
    // settings would hold.
    std::unique_ptr<CClientDlg> MakeClient(const char* nameUtf8,
                                           const std::function<void(ClientSettings&)>& adjust = {});
    // Everyone on the board as `observer` fetches them: name -> place (UTF-8);
    // none when the board could not be read, so that "not on the board" is
    // never concluded from a failed fetch.
    std::optional<std::map<QString, QString>> Board(CClientDlg& observer);
    // The place of `name` on the board ("" when absent or unreadable).
    QString PlaceOf(CClientDlg& observer, const QString& name);
    bool Join(CClientDlg& dlg);

    QTemporaryDir m_dir;
    ServerProcess m_server;
    int m_port = 0;
    std::vector<std::unique_ptr<ClientSettings>> m_settings;
};

void ClientWindowTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    const std::string config = m_dir.filePath("config").toStdString();
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config));
    QVERIFY(m_server.StartCopy(ZV_SERVER_BINARY, m_dir.path().toStdString(), config,
                               {"--headless", "--port", "0"}));
    const auto port = m_server.WaitForPort(std::chrono::seconds(20));
    QVERIFY2(port.has_value(), m_server.Output().c_str());
    m_port = *port;
}

void ClientWindowTest::cleanupTestCase() { m_server.Stop(SIGTERM, std::chrono::seconds(10)); }

void ClientWindowTest::cleanup() { m_settings.clear(); }

std::unique_ptr<CClientDlg> ClientWindowTest::MakeClient(
    const char* nameUtf8, const std::function<void(ClientSettings&)>& adjust) {
    auto dlg = StartClientWindow(m_settings, m_port, m_dir.path().toStdString(), nameUtf8, adjust);
    return dlg;
}

bool ClientWindowTest::Join(CClientDlg& dlg) {
    dlg.OnCommand(CClientDlg::ID_JOIN);
    return QTest::qWaitFor(
        [&] { return dlg.Core().m_joined == 1 && !dlg.Core().Connector().IsBusy(); }, 10000);
}

std::optional<std::map<QString, QString>> ClientWindowTest::Board(CClientDlg& observer) {
    std::map<QString, QString> board;
    const std::vector<std::string> sentinel{"\x01"};
    observer.Core().m_everyoneNames = sentinel;
    observer.SetStatusText("");
    observer.OnCommand(CClientDlg::ID_EVERYONE);
    const bool answered = QTest::qWaitFor(
        [&] {
            return !observer.Core().Connector().IsBusy() &&
                   observer.Core().m_requestQueue.empty() &&
                   (observer.Core().m_everyoneNames != sentinel ||
                    StatusOf(observer) == QString::fromUtf8(kTextNoParticipants));
        },
        10000);
    if (!answered) return std::nullopt;
    if (observer.Core().m_everyoneNames == sentinel) {
        // Nobody on the board is an answer too; anything else is a failure.
        if (StatusOf(observer) == QString::fromUtf8(kTextNoParticipants)) return board;
        return std::nullopt;
    }
    const auto& names = observer.Core().m_everyoneNames;
    const auto& places = observer.Core().m_everyonePlaces;
    for (std::size_t i = 0; i < names.size(); ++i) {
        board[QString::fromStdString(Utf8FromSjis(names[i]))] =
            QString::fromStdString(Utf8FromSjis(places[i]));
    }
    return board;
}

QString ClientWindowTest::PlaceOf(CClientDlg& observer, const QString& name) {
    const auto board = Board(observer);
    if (!board || board->count(name) == 0) return {};
    return board->at(name);
}

// Checks that `name` is not on the board, from a board that was read.
#define VERIFY_NOT_ON_BOARD(observer, name)                     \
    do {                                                        \
        const auto board_ = Board(observer);                    \
        QVERIFY2(board_.has_value(), "the board was not read"); \
        QVERIFY(board_->count(name) == 0);                      \
    } while (false)

void ClientWindowTest::windowShapeTitleAndKeys() {
    auto dlg = MakeClient("営業部\\山田");
    QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
    QCOMPARE(dlg->windowTitle(), QStringLiteral("山田 - ZUVuviro"));
    QCOMPARE(dlg->findChild<QComboBox*>("placeList"), dlg->PlaceCombo());
    QCOMPARE(dlg->findChild<QLabel*>("statusLine")->text(), QStringLiteral("未接続"));
    QCOMPARE(ControlById(*dlg, 1005), dlg->PlaceCombo());
    QCOMPARE(ControlById(*dlg, 1007), dlg->StatusLine());
    QCOMPARE(dlg->PlaceCombo()->count(), 5);
    QCOMPARE(dlg->PlaceCombo()->itemText(3), QStringLiteral("組み合わせ所在"));
    QCOMPARE(dlg->PlaceCombo()->itemText(4), QStringLiteral("一時的な所在"));
    // Only the width can change.
    QCOMPARE(dlg->minimumHeight(), dlg->maximumHeight());
    dlg->resize(dlg->width() + 100, dlg->height() + 50);
    QTRY_COMPARE(dlg->PlaceCombo()->width(), dlg->width());
    QCOMPARE(dlg->StatusLine()->width(), dlg->width());
    // Enter and Escape neither close the window nor reach the list.
    for (QWidget* target :
         {static_cast<QWidget*>(dlg.get()), static_cast<QWidget*>(dlg->PlaceCombo())}) {
        QTest::keyClick(target, Qt::Key_Escape);
        QTest::keyClick(target, Qt::Key_Return);
        QTest::keyClick(target, Qt::Key_Enter);
    }
    QVERIFY(dlg->isVisible());

    ClientSettings& settings = *m_settings.back();
    settings.myName.clear();
    CClientDlg plain(settings, 300, m_dir.path().toStdString());
    QCOMPARE(plain.windowTitle(), QStringLiteral("ZUVuviro"));
}

void ClientWindowTest::popupMenuGreysByJoinedState() {
    auto dlg = MakeClient("menu");
    auto state = [&](int id) {
        std::unique_ptr<QMenu> menu(dlg->CreatePopupMenu());
        for (QAction* action : menu->actions()) {
            if (action->data().toInt() == id) return action->isEnabled();
        }
        return false;
    };
    QVERIFY(state(CClientDlg::ID_JOIN));
    QVERIFY(!state(CClientDlg::ID_LEAVE));
    QVERIFY(Join(*dlg));
    QVERIFY(!state(CClientDlg::ID_JOIN));
    QVERIFY(state(CClientDlg::ID_LEAVE));
    // A right click on a child opens the menu.
    QTest::mouseClick(dlg->StatusLine(), Qt::RightButton);
    QTRY_VERIFY(dlg->findChild<QMenu*>() != nullptr && dlg->findChild<QMenu*>()->isVisible());
    dlg->findChild<QMenu*>()->close();
    dlg->OnCommand(CClientDlg::ID_LEAVE);
    QTRY_COMPARE(dlg->Core().m_joined, 0);
}

void ClientWindowTest::joinWithoutNameOpensConnectionProperties() {
    auto dlg = MakeClient("");
    int opened = 0;
    dlg->m_runConnectProps = [&](QWidget*, const ConnectValues& values,
                                 std::function<void(bool, const ConnectValues&)> done) {
        ++opened;
        ConnectValues out = values;
        out.userName = Sjis("新人");
        done(true, out);
    };
    dlg->OnCommand(CClientDlg::ID_JOIN);
    QCOMPARE(opened, 1);
    QCOMPARE(StatusOf(*dlg), QString::fromUtf8(kTextNoName));
    QCOMPARE(dlg->Core().m_joined, 0);
    QCOMPARE(dlg->windowTitle(), QStringLiteral("新人 - ZUVuviro"));
    QVERIFY(Join(*dlg));
}

void ClientWindowTest::choosesPlacesOfAllKindsAndLeaves() {
    auto a = MakeClient("開発部\\鈴木");
    auto b = MakeClient("observer");
    const QString aName = QStringLiteral("開発部\\鈴木");

    // Not joined: the choice is kept and the join sends it.
    a->PlaceCombo()->setCurrentIndex(1);
    emit a->PlaceCombo()->activated(1);
    VERIFY_NOT_ON_BOARD(*b, aName);
    QVERIFY(Join(*a));
    QCOMPARE(PlaceOf(*b, aName), QStringLiteral("会議室"));

    // An ordinary place.
    a->PlaceCombo()->setCurrentIndex(2);
    emit a->PlaceCombo()->activated(2);
    QTRY_COMPARE(PlaceOf(*b, aName), QStringLiteral("外出"));

    // The temporary place: cancelled first, then accepted.
    bool accept = false;
    std::string handedIn;
    a->m_runTempPlace = [&](QWidget*, const std::string& text,
                            std::function<void(bool, const std::string&)> done) {
        QCOMPARE(text, handedIn);
        done(accept, Sjis("出張　大阪"));
    };
    a->PlaceCombo()->setCurrentIndex(4);
    emit a->PlaceCombo()->activated(4);
    QCOMPARE(a->PlaceCombo()->currentIndex(), 2);
    accept = true;
    a->PlaceCombo()->setCurrentIndex(4);
    emit a->PlaceCombo()->activated(4);
    QTRY_COMPARE(PlaceOf(*b, aName), QStringLiteral("出張　大阪"));

    // The combination place; its separator is kept even after a cancel.
    a->m_runCombiPlace =
        [&](QWidget*, const std::vector<std::string>& places, const std::string&,
            const std::string& separator,
            std::function<void(bool, const std::string&, const std::string&)> done) {
            QCOMPARE(places.size(), 3u);
            QCOMPARE(separator, std::string(","));
            done(true, places[0] + "/" + places[1] + "/", "/");
        };
    a->PlaceCombo()->setCurrentIndex(3);
    emit a->PlaceCombo()->activated(3);
    QTRY_COMPARE(PlaceOf(*b, aName), QStringLiteral("在室/会議室/"));
    QCOMPARE(m_settings[0]->combiSeparator, std::string("/"));

    // A cancelled choice goes back to the item whose place the server has,
    // the combination here.
    accept = false;
    handedIn = Sjis("出張　大阪");
    a->PlaceCombo()->setCurrentIndex(4);
    emit a->PlaceCombo()->activated(4);
    QCOMPARE(a->PlaceCombo()->currentIndex(), 3);
    QCOMPARE(PlaceOf(*b, aName), QStringLiteral("在室/会議室/"));

    // Editing the list sends nothing and keeps the selection where it can.
    a->m_runPlaceList = [&](QWidget*, const std::vector<std::string>&,
                            std::function<void(bool, const std::vector<std::string>&)> done) {
        done(true, {Sjis("一つ")});
    };
    a->OnCommand(CClientDlg::ID_EDIT_PLACES);
    QCOMPARE(a->PlaceCombo()->count(), 3);
    QCOMPARE(a->PlaceCombo()->currentIndex(), 2);  // index 3 is gone: the temporary item
    QCOMPARE(PlaceOf(*b, aName), QStringLiteral("在室/会議室/"));

    a->OnCommand(CClientDlg::ID_LEAVE);
    QTRY_COMPARE(StatusOf(*a), QStringLiteral("未接続"));
    QCOMPARE(a->Core().m_joined, 0);
    VERIFY_NOT_ON_BOARD(*b, aName);
}

void ClientWindowTest::versionCheck() {
    auto dlg = MakeClient("version");
    dlg->OnCommand(CClientDlg::ID_VERSION);
    QTRY_COMPARE(StatusOf(*dlg), QStringLiteral("バージョンO.K."));
}

void ClientWindowTest::renameWhileJoined() {
    auto a = MakeClient("旧名");
    auto b = MakeClient("observer2");
    QVERIFY(Join(*a));
    a->m_runConnectProps = [&](QWidget*, const ConnectValues& values,
                               std::function<void(bool, const ConnectValues&)> done) {
        ConnectValues out = values;
        out.userName = Sjis("総務\\新名");
        done(true, out);
    };
    a->OnCommand(CClientDlg::ID_CONNECT_PROP);
    QCOMPARE(a->windowTitle(), QStringLiteral("新名 - ZUVuviro"));
    QTRY_VERIFY(!a->Core().Connector().IsBusy() && StatusOf(*a) == "Ready");
    const auto board = Board(*b);
    QVERIFY(board.has_value());
    QVERIFY(board->count(QStringLiteral("総務\\新名")) == 1);
    QVERIFY(board->count(QStringLiteral("旧名")) == 0);

    // Cancelling after typing a name changes and sends nothing.
    a->m_runConnectProps = [&](QWidget*, const ConnectValues& values,
                               std::function<void(bool, const ConnectValues&)> done) {
        ConnectValues out = values;
        out.userName = Sjis("別名");
        done(false, values);
    };
    a->OnCommand(CClientDlg::ID_CONNECT_PROP);
    QCOMPARE(a->windowTitle(), QStringLiteral("新名 - ZUVuviro"));
    // A rename would go out ahead of this fetch, which reads the board after it.
    const auto after = Board(*a);
    QVERIFY(after.has_value());
    QVERIFY(after->count(QStringLiteral("総務\\新名")) == 1);
    QVERIFY(after->count(QStringLiteral("別名")) == 0);
}

void ClientWindowTest::clipboardTextAndImageBetweenTwoClients() {
    auto a = MakeClient("clip-a");
    auto b = MakeClient("clip-b");
    QClipboard* clipboard = QGuiApplication::clipboard();

    const QString text = QStringLiteral("所在ボード – テキスト 123");
    clipboard->setText(text);
    a->OnCommand(CClientDlg::ID_CLIP_PUT);
    QTRY_VERIFY(!a->Core().Connector().IsBusy() && StatusOf(*a) == "Ready");
    clipboard->clear();
    b->OnCommand(CClientDlg::ID_CLIP_GET);
    QTRY_VERIFY(!b->Core().Connector().IsBusy() && StatusOf(*b) == "Ready");
    QCOMPARE(clipboard->text(), text);

    QImage image(5, 3, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 30));
    image.setPixelColor(4, 2, QColor(255, 0, 128));
    clipboard->setImage(image);
    a->OnCommand(CClientDlg::ID_CLIP_PUT);
    QTRY_VERIFY(!a->Core().Connector().IsBusy() && StatusOf(*a) == "Ready");
    clipboard->clear();
    b->OnCommand(CClientDlg::ID_CLIP_GET);
    QTRY_VERIFY(!b->Core().Connector().IsBusy() && StatusOf(*b) == "Ready");
    const QImage back = clipboard->image().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(back.size(), image.size());
    QCOMPARE(back.pixelColor(0, 0), QColor(10, 200, 30));
    QCOMPARE(back.pixelColor(4, 2), QColor(255, 0, 128));
}

void ClientWindowTest::acceleratorsMoveTheClipboard() {
    auto dlg = MakeClient("keys");
    QApplication::setActiveWindow(dlg.get());
    QVERIFY(QTest::qWaitForWindowActive(dlg.get()));
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("ショートカット"));
    QTest::keyClick(dlg.get(), Qt::Key_V, Qt::ControlModifier);  // send
    QTRY_VERIFY(!dlg->Core().Connector().IsBusy() && StatusOf(*dlg) == "Ready");
    clipboard->clear();
    QTest::keyClick(dlg.get(), Qt::Key_C, Qt::ControlModifier);  // fetch
    QTRY_COMPARE(clipboard->text(), QStringLiteral("ショートカット"));
    clipboard->clear();
    QTest::keyClick(dlg.get(), Qt::Key_Insert, Qt::ControlModifier);  // fetch as well
    QTRY_COMPARE(clipboard->text(), QStringLiteral("ショートカット"));
}

void ClientWindowTest::closingWithEachExitStyle_data() {
    QTest::addColumn<int>("exitStyle");
    QTest::addColumn<bool>("join");
    QTest::addColumn<QString>("expected");  // place afterwards, empty: not on the board
    QTest::newRow("nothing") << 0 << true << QStringLiteral("在室");
    QTest::newRow("leave") << 1 << true << QString();
    QTest::newRow("exit place") << 2 << true << QStringLiteral("帰宅");
    QTest::newRow("not joined") << 2 << false << QString();
}

void ClientWindowTest::closingWithEachExitStyle() {
    QFETCH(int, exitStyle);
    QFETCH(bool, join);
    QFETCH(QString, expected);
    const QString name = QStringLiteral("exit-%1-%2").arg(exitStyle).arg(join);
    auto leaving = MakeClient(name.toUtf8().constData());
    auto b = MakeClient("observer3");
    m_settings[0]->exitStyle = exitStyle;
    if (join) QVERIFY(Join(*leaving));
    leaving->close();
    QVERIFY(!leaving->isVisible());
    QVERIFY(!leaving->Core().ExitPending());
    if (expected.isEmpty()) {
        VERIFY_NOT_ON_BOARD(*b, name);
    } else {
        QCOMPARE(PlaceOf(*b, name), expected);
    }
}

namespace {

// A loopback port that takes connections into its backlog and never answers.
class SilentListener {
public:
    SilentListener() {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            ::listen(m_fd, 4) == 0 &&
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            m_port = ntohs(address.sin_port);
        }
    }
    ~SilentListener() {
        if (m_fd >= 0) ::close(m_fd);
    }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    int Port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

}  // namespace

// The exit-time request to a server that never answers: the window waits
// up to the bound and no further, however little real time passes.
void ClientWindowTest::exitWaitEndsAtItsBound() {
    ManualTimerSource time;  // outlives the window's timers
    const SilentListener silent;
    QVERIFY(silent.Port() != 0);
    auto leaving = MakeClient("exit-silent", [](ClientSettings& s) { s.exitStyle = 2; });
    leaving->UseTimerSource(time);
    QVERIFY(Join(*leaving));
    m_settings.back()->port = silent.Port();

    // Runs inside the window's wait, which the close starts; the second step
    // runs only if the wait is still going after the first.
    bool pendingJustBefore = false;
    bool reachedTheBound = false;
    QTimer::singleShot(0, leaving.get(), [&] {
        time.Advance(std::chrono::milliseconds(CClientCore::kExitWaitMs - 100));
        pendingJustBefore = leaving->Core().ExitPending();
        QTimer::singleShot(0, leaving.get(), [&] {
            reachedTheBound = true;
            time.Advance(std::chrono::milliseconds(100));
        });
    });
    // A wait that missed its bound would hang the test: real time ends it then.
    QTimer::singleShot(30000, leaving.get(), [&] { time.Advance(std::chrono::minutes(1)); });
    leaving->close();
    QVERIFY(pendingJustBefore);
    QVERIFY(reachedTheBound);
    QVERIFY(!leaving->isVisible());
}

namespace {

// A right button pressed or released as the window system reports it, with
// its own time stamp, so that Qt itself decides what is a double click.
void RightButtonEvent(QWidget* widget, QEvent::Type type, ulong timestamp) {
    const QPoint inside(5, 5);
    QWidget* top = widget->window();
    qt_handleMouseEvent(
        top->windowHandle(), widget->mapTo(top, inside), widget->mapToGlobal(inside),
        type == QEvent::MouseButtonPress ? Qt::RightButton : Qt::NoButton, Qt::RightButton, type,
        Qt::ControlModifier | Qt::ShiftModifier, static_cast<int>(timestamp));
}

// Clicks with Ctrl and Shift held as a hand does: press, release, and the
// gap to the next click really elapses. Qt's own time stamps go forward
// from where the last events left them.
void CtrlShiftRightClicks(QWidget* widget, int clicks, int gapMs) {
    static ulong clock = 1u << 30;
    clock += 10000;
    for (int i = 0; i < clicks; ++i) {
        if (i > 0) {
            QTest::qWait(gapMs);
            clock += static_cast<ulong>(gapMs);
        }
        RightButtonEvent(widget, QEvent::MouseButtonPress, clock);
        QTest::qWait(30);
        clock += 30;
        RightButtonEvent(widget, QEvent::MouseButtonRelease, clock);
    }
}

QMenu* OpenMenu(CClientDlg& dlg) {
    for (QMenu* menu : dlg.findChildren<QMenu*>()) {
        if (menu->isVisible()) return menu;
    }
    return nullptr;
}

}  // namespace

void ClientWindowTest::placeCyclingByCtrlShiftRightDoubleClick() {
    ManualTimerSource time;  // outlives the window's timer
    auto dlg = MakeClient("cycler");
    dlg->UseTimerSource(time);
    m_settings[0]->combiPlace = Sjis("在室,会議室,");
    QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
    QVERIFY(Join(*dlg));
    QVERIFY(!dlg->IsCycling());
    const int doubleClickMs = QGuiApplication::styleHints()->mouseDoubleClickInterval();

    // Two clicks within the double-click time start the cycling; no menu
    // opens, neither between the clicks nor after them.
    CtrlShiftRightClicks(dlg.get(), 2, doubleClickMs / 4);
    QVERIFY(dlg->IsCycling());
    QVERIFY(!QTest::qWaitFor([&] { return OpenMenu(*dlg) != nullptr; }, doubleClickMs * 2));

    // One tick a second: every ordinary place and the combination in turn,
    // never the temporary place, and each one reaches the server.
    QList<int> seen;
    QStringList sent;
    time.Advance(std::chrono::milliseconds(CClientDlg::kCycleTimerMs - 1));
    QCOMPARE(dlg->PlaceCombo()->currentIndex(), 0);  // not a whole second yet
    time.Advance(std::chrono::milliseconds(1));
    for (int tick = 0; tick < 5; ++tick) {
        if (tick > 0) time.Advance(std::chrono::milliseconds(CClientDlg::kCycleTimerMs));
        seen << dlg->PlaceCombo()->currentIndex();
        sent << dlg->PlaceCombo()->currentText();
    }
    QCOMPARE(seen, (QList<int>{1, 2, 3, 0, 1}));
    QVERIFY(QTest::qWaitFor([&] { return PlaceOf(*dlg, QStringLiteral("cycler")) == sent.back(); },
                            5000));

    CtrlShiftRightClicks(dlg.get(), 2, doubleClickMs / 4);
    QVERIFY(!dlg->IsCycling());
    QVERIFY(OpenMenu(*dlg) == nullptr);

    // A single click with Ctrl and Shift held still opens the menu, once no
    // second click has come within the double-click time.
    CtrlShiftRightClicks(dlg.get(), 1, 0);
    QVERIFY(QTest::qWaitFor([&] { return OpenMenu(*dlg) != nullptr; }, doubleClickMs * 4));
    QVERIFY(!dlg->IsCycling());
    OpenMenu(*dlg)->close();
}

void ClientWindowTest::aboutAndHelp() {
    auto dlg = MakeClient("about");
    dlg->OnCommand(CClientDlg::ID_ABOUT);
    auto* about = dlg->findChild<QDialog*>("aboutBox");
    QVERIFY(about != nullptr);
    QCOMPARE(about->findChild<QLabel*>("versionLabel")->text(),
             QStringLiteral("ZUVuviro Version 3.00"));
    about->close();
    dlg->OnCommand(CClientDlg::ID_HELP);
    auto* help = dlg->findChild<QWidget*>("helpWindow");
    QVERIFY(help != nullptr && help->isVisible());
    QVERIFY(help->findChild<QTextBrowser*>()->toPlainText().contains(QStringLiteral("参加する")));
    help->close();
}

void ClientWindowTest::realDialogsOpenWithoutBlocking() {
    auto dlg = MakeClient("dialogs");
    dlg->OnCommand(CClientDlg::ID_CONNECT_PROP);  // returns at once: the dialog is window-modal
    auto* props = dlg->findChild<CConnectPropDlg*>();
    QVERIFY(props != nullptr);
    QTRY_VERIFY(props->isVisible());
    QCOMPARE(props->Values().userName, Sjis("dialogs"));
    props->findChild<QLineEdit*>("userNameEdit")->setText(QStringLiteral("typed"));
    props->reject();
    QCOMPARE(m_settings[0]->myName, Sjis("dialogs"));

    dlg->OnCommand(CClientDlg::ID_EDIT_PLACES);
    auto* places = dlg->findChild<CPlaceListDlg*>();
    QVERIFY(places != nullptr);
    QCOMPARE(places->m_places.size(), 3u);
    places->accept();
    QCOMPARE(dlg->PlaceCombo()->count(), 5);
}

void ClientWindowTest::connectOnStartJoins() {
    auto b = MakeClient("observer-start");
    auto dlg = MakeClient("auto-join", [](ClientSettings& s) { s.connectOnStart = 1; });
    QVERIFY(QTest::qWaitFor([&] { return dlg->Core().m_joined == 1; }, 10000));
    QCOMPARE(PlaceOf(*b, QStringLiteral("auto-join")), QStringLiteral("在室"));

    auto idle = MakeClient("no-auto-join");
    VERIFY_NOT_ON_BOARD(*b, QStringLiteral("no-auto-join"));
    QCOMPARE(idle->Core().m_joined, 0);
}

// The session manager asks first (the logout may still be cancelled), then
// the logout goes ahead: each time the settings are saved and the exit
// behaviour runs; in between the window goes on working.
void ClientWindowTest::endOfSessionAndACancelledLogout() {
    auto b = MakeClient("observer-session");
    auto dlg = MakeClient("session", [](ClientSettings& s) { s.exitStyle = 1; });
    int saves = 0;
    dlg->m_saveSettings = [&] { ++saves; };
    QVERIFY(Join(*dlg));

    dlg->OnEndSession(false);
    QCOMPARE(saves, 1);
    QCOMPARE(dlg->Core().m_joined, 0);
    VERIFY_NOT_ON_BOARD(*b, QStringLiteral("session"));
    QVERIFY(dlg->isVisible());

    QVERIFY(Join(*dlg));  // the logout was cancelled: commands work again
    QCOMPARE(PlaceOf(*b, QStringLiteral("session")), QStringLiteral("在室"));

    dlg->OnEndSession(true);
    QCOMPARE(saves, 2);
    QVERIFY(!dlg->isVisible());
    VERIFY_NOT_ON_BOARD(*b, QStringLiteral("session"));
}

void ClientWindowTest::minimisedOrMaximisedWindowComesBack() {
    struct Case {
        int showCmd;
        bool minimised;
        int savedShowCmd;
    };
    // 2, 6 and 7 are the minimised states; anything else (3 is maximised)
    // opens a normal window at its place, as the window cannot be maximised.
    const Case cases[] = {{2, true, 2}, {6, true, 2}, {7, true, 2}, {3, false, 1}, {1, false, 1}};
    for (const Case& c : cases) {
        auto dlg = MakeClient("shown", [&](ClientSettings& s) {
            s.showCmd = c.showCmd;
            s.left = 33;
            s.top = 44;
        });
        QVERIFY2(dlg->isMinimized() == c.minimised, qPrintable(QString::number(c.showCmd)));
        QVERIFY(!dlg->isMaximized());
        if (!c.minimised) QCOMPARE(dlg->pos(), QPoint(33, 44));
        dlg->CollectState();
        QCOMPARE(m_settings.back()->showCmd, c.savedShowCmd);
        if (c.minimised) {
            dlg->showNormal();  // the user restores it
            QVERIFY(!dlg->isMinimized());
            dlg->CollectState();
            QCOMPARE(m_settings.back()->showCmd, 1);
        }
    }
}

void ClientWindowTest::refreshCycleIsWrittenBack() {
    auto dlg = MakeClient("cycle-writer");
    QCOMPARE(m_settings[0]->refreshCycle, 10);
    QVERIFY(Join(*dlg));  // the window opens with the first list that holds someone
    dlg->OnCommand(CClientDlg::ID_EVERYONE);
    QVERIFY(QTest::qWaitFor(
        [&] { return dlg->Everyone().Window() && dlg->Everyone().Window()->isVisible(); }, 10000));
    QWidget* everyone = dlg->Everyone().Window();
    auto* cycle = everyone->findChild<QLineEdit*>(QStringLiteral("cycleEdit"));
    QVERIFY(cycle != nullptr);
    cycle->selectAll();
    cycle->setText(QStringLiteral("3"));
    QTest::mouseClick(everyone->findChild<QPushButton*>(QStringLiteral("applyButton")),
                      Qt::LeftButton);
    dlg->close();
    QCOMPARE(m_settings[0]->refreshCycle, 3);
    QCOMPARE(m_settings[0]->dwData1, 1);  // it was open: it comes back at the next start
}

// The program itself: it joins at start when told to, and when it is ended
// (as a logout or shutdown ends it) it runs the exit behaviour and writes
// what its window collected.
void ClientWindowTest::programJoinsAtStartAndSavesWhenEnded() {
    const QString dir = m_dir.filePath("client-program");
    QVERIFY(QDir().mkpath(dir));
    const ClientStorePaths paths =
        ClientStorePathsFor((dir + "/ZUVuviro").toStdString(), dir.toStdString());
    ClientSettings start;
    start.myName = Sjis("起動時");
    start.serverAddress = "127.0.0.1";
    start.port = m_port;
    start.connectOnStart = 1;
    start.exitStyle = 1;
    start.places = {Sjis("外出"), Sjis("在室")};
    start.showCmd = 3;  // maximised: opens as a normal window at its place
    start.left = 21;
    start.top = 34;
    start.refreshCycle = 7;
    SaveSettings(start, paths);

    auto b = MakeClient("observer-program");
    ServerProcess program;
    QVERIFY(program.StartCopy(ZV_CLIENT_BINARY, dir.toStdString(),
                              qEnvironmentVariable("XDG_CONFIG_HOME").toStdString(), {},
                              {"QT_QPA_PLATFORM=offscreen"}));
    QVERIFY2(
        QTest::qWaitFor(
            [&] { return PlaceOf(*b, QStringLiteral("起動時")) == QStringLiteral("外出"); }, 30000),
        program.Output().c_str());

    QCOMPARE(program.Stop(SIGTERM, std::chrono::seconds(30)), std::optional<int>(0));
    VERIFY_NOT_ON_BOARD(*b, QStringLiteral("起動時"));
    ClientSettings saved;
    LoadSettings(saved, paths, "");
    QCOMPARE(saved.showCmd, 1);
    QCOMPARE(saved.left, 21);
    QCOMPARE(saved.top, 34);
    QCOMPARE(saved.myName, start.myName);
    QCOMPARE(saved.places, start.places);
    QCOMPARE(saved.refreshCycle, 7);
    QCOMPARE(saved.exitStyle, 1);
}

QTEST_MAIN(ClientWindowTest)
#include "client_window_test.moc"

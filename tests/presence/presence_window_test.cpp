// Away on lock and idle in the client's window: the desktop's services are
// stand-ins on a private bus, the server is the real one over loopback, and
// what the server holds is read with a raw request of its own.
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSpontaneKeyEvent>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QtTest>
#include <algorithm>
#include <csignal>
#include <ctime>
#include <memory>

#include "client_dlg.h"
#include "client_tray.h"
#include "client_window_support.h"
#include "dbus_stand_ins.h"
#include "loopback_client.h"
#include "place_watch.h"
#include "presence_controller.h"
#include "presence_dlg.h"
#include "protocol.h"
#include "return_time_controller.h"
#include "server_process.h"
#include "session_watcher.h"
#include "session_watcher_x11.h"
#include "temp_place_dlg.h"
#include "text_codec.h"

namespace {

// Converts a UTF-8 literal to the encoding that names, places and settings are held and compared
// in. The result of SjisFromUtf8 is dereferenced without a check, so every literal passed here
// must be convertible.
std::string Sjis(const char* utf8) { return *SjisFromUtf8(utf8); }

// A clock whose time only moves when a test adds to `now`. The return-time checks read Now(), so a
// test can step exactly to one second before a return time and then onto it.
class FakeClock : public IClock {
public:
    std::int64_t Now() const override { return now; }
    // Tests only add offsets to this value. With TZ fixed in initTestCase, a return text of 15:00
    // therefore lies exactly 3600 seconds after it.
    std::int64_t now = 1781240400;  // 2026-06-12 14:00:00 in Tokyo
};

// Stands in for the X server's idle time behind the desktop's services.
class FakeIdleSource : public IIdleSource {
public:
    bool Available() const override { return available; }
    // Answers synchronously, inside the call, with whatever `idleMs` holds, and counts each
    // question. An empty `idleMs` gives an answer with no value.
    void Ask(Answer done) override {
        ++asked;
        done(idleMs);
    }
    // Read by Available(); turning it off lets a test watch the client's unavailable note change.
    bool available = true;
    std::optional<quint64> idleMs;
    // Number of Ask calls; this lets a test prove the source was never consulted while an earlier
    // source answered.
    int asked = 0;
};

// Returns the first action whose text matches exactly, including any "(&X)" mnemonic, or nullptr.
// Callers call trigger() on the result unchecked, so the text must name an existing entry.
QAction* FindAction(QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions()) {
        if (action->text() == text) return action;
    }
    return nullptr;
}

}  // namespace

// One server process and one private bus serve every test. Each test makes its own client windows
// against them, and cleanup() puts the shared idle value and bus registration back between tests.
class PresenceWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void eachLockSourceAwayAndBack_data();
    void eachLockSourceAwayAndBack();
    void placeChosenWhileLockedWins();
    void idleAndInput();
    void idleFromTheFallbackWhereTheDesktopIsSilent();
    void exitWhileAwayKeepsTheUsersTemporaryText();
    void nothingWhileNotJoined();
    void settingsDialog();
    void returnTimeSetsBackThePlaceBefore();
    void returnTimeAfterARestartReportsTheExitPlace();
    void returnTimeDueWhileAwayComesBackToThePlaceBefore();
    void tempDialogCarriesTheReturnTime();
    void trayMenuGoesTheWindowsWays();
    void trayResidentCloseHidesAndQuitRunsTheExit_data();
    void trayResidentCloseHidesAndQuitRunsTheExit();
    void watchedParticipantsMovesAreTold();

private:
    // Starts a client window against the shared server port and temporary directory, with `adjust`
    // applied to its settings first. Tests read m_settings.back() as the newest window's settings.
    std::unique_ptr<CClientDlg> MakeClient(const char* nameUtf8,
                                           const std::function<void(ClientSettings&)>& adjust = {});
    // True once the core counts as joined and the connector has no exchange in flight. The server
    // read that follows then sees the join's result.
    bool Join(CClientDlg& dlg);
    // The place of `nameUtf8` on the server, UTF-8 ("" when absent).
    QString PlaceOnServer(const char* nameUtf8);

    // The session bus the desktop services are registered on. It is started before m_standIns,
    // which needs its address.
    PrivateBus m_bus;
    std::unique_ptr<StandIns> m_standIns;
    QTemporaryDir m_dir;
    // Runs a copy of the real server binary. It is started once in initTestCase and stopped in
    // cleanupTestCase.
    ServerProcess m_server;
    // Zero until initTestCase reads back the port the server actually listens on.
    int m_port = 0;
    // Settings objects for the windows a test made. They are cleared in cleanup(), after the
    // test's windows, held as locals, have already been destroyed.
    std::vector<std::unique_ptr<ClientSettings>> m_settings;
};

void PresenceWindowTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    // The zone is fixed so that local times in place texts, such as "（15:00まで）", map to the same
    // offsets from FakeClock on any machine. tzset() makes the C library take it up.
    qputenv("TZ", "Asia/Tokyo");
    tzset();
    QVERIFY2(m_bus.Start(), "dbus-daemon did not start");
    m_standIns = std::make_unique<StandIns>(m_bus.Address());
    QVERIFY(m_standIns->Register());
    const std::string config = m_dir.filePath("config").toStdString();
    // Keeps configuration under the temporary directory. It is set before the server starts and
    // before any client window exists.
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config));
    // Port 0 lets the server pick a free port. WaitForPort then reads the chosen port back,
    // waiting up to 20 seconds.
    QVERIFY(m_server.StartCopy(ZV_SERVER_BINARY, m_dir.path().toStdString(), config,
                               {"--headless", "--port", "0"}));
    const auto port = m_server.WaitForPort(std::chrono::seconds(20));
    // On a timeout, the server's output becomes the failure message.
    QVERIFY2(port.has_value(), m_server.Output().c_str());
    m_port = *port;
}

void PresenceWindowTest::cleanupTestCase() { m_server.Stop(SIGTERM, std::chrono::seconds(10)); }

void PresenceWindowTest::cleanup() {
    // Zero idle time, so the next test starts with the user active.
    m_standIns->screenSaver.idleMs = 0;
    // A test stopped part-way may have left the services off the bus.
    QVERIFY(m_standIns->Register());
    m_settings.clear();
}

std::unique_ptr<CClientDlg> PresenceWindowTest::MakeClient(
    const char* nameUtf8, const std::function<void(ClientSettings&)>& adjust) {
    auto dlg = StartClientWindow(m_settings, m_port, m_dir.path().toStdString(), nameUtf8, adjust);
    // logind's session object is looked up once the window exists; a lock
    // sent before that would go unheard.
    if (!QTest::qWaitFor([&] { return dlg->Presence().Watcher().SessionFound(); }, 10000)) {
        // Only warns: tests that never lock the screen can still pass without the session object.
        qWarning("logind's session object was not found");
    }
    return dlg;
}

bool PresenceWindowTest::Join(CClientDlg& dlg) {
    // Goes through the same command path as the window's join button.
    dlg.OnCommand(CClientDlg::ID_JOIN);
    return QTest::qWaitFor(
        [&] { return dlg.Core().m_joined == 1 && !dlg.Core().Connector().IsBusy(); }, 10000);
}

QString PresenceWindowTest::PlaceOnServer(const char* nameUtf8) {
    // Asks for the full participant list under the name "observer". That name is only sent in the
    // request and never searched for.
    const Block request = BuildRequest(REQ_GET_ALL, 0, {"observer"});
    const Block framed = Frame(request);
    const auto reply =
        Exchange(m_port, std::string(reinterpret_cast<const char*>(framed.data()), framed.size()));
    // An empty result means the same thing for a missing name, no reply, and a reply shorter than
    // four bytes. A check for absence therefore also passes when the server gave no reply.
    if (!reply || reply->size() < 4) return {};
    // The first four bytes are skipped, and the rest is read as the reply block.
    const std::span<const std::uint8_t> block(
        reinterpret_cast<const std::uint8_t*>(reply->data()) + 4, reply->size() - 4);
    const ParticipantList list = ParseParticipantList(BlockReader(block).Payload());
    // `names` and `places` are parallel vectors indexed together. The comparison is made in the
    // server's encoding, and only the matched place is converted back to UTF-8.
    for (std::size_t i = 0; i < list.names.size(); ++i) {
        if (list.names[i] == Sjis(nameUtf8)) {
            return QString::fromStdString(Utf8FromSjis(list.places[i]));
        }
    }
    return {};
}

// Each way the desktop tells of a lock: the place goes to "離席" (through
// the temporary item, which then holds what it held before) and comes back.
void PresenceWindowTest::eachLockSourceAwayAndBack_data() {
    // The integer picks a case in the switch inside the test: 0 and 1 are screensaver
    // ActiveChanged from two service names, 2 is a logind signal, 3 is the LockedHint property.
    QTest::addColumn<int>("source");
    QTest::newRow("freedesktop screensaver") << 0;
    QTest::newRow("gnome screensaver") << 1;
    QTest::newRow("logind Lock/Unlock") << 2;
    QTest::newRow("logind LockedHint") << 3;
}

void PresenceWindowTest::eachLockSourceAwayAndBack() {
    QFETCH(int, source);
    // Delivers a lock or unlock through the row's source, so the same checks run against each way
    // the desktop reports locking.
    auto send = [&](bool locked) {
        switch (source) {
            case 0:
                m_standIns->ScreenSaverActive("org.freedesktop.ScreenSaver", locked);
                break;
            case 1:
                m_standIns->ScreenSaverActive("org.gnome.ScreenSaver", locked);
                break;
            case 2:
                m_standIns->LogindSignal(locked ? "Lock" : "Unlock");
                break;
            default:
                m_standIns->LogindLockedHint(locked);
                break;
        }
    };
    // A temporary text is preset so the test can check it is restored once the client is back.
    auto dlg = MakeClient("ロック", [](ClientSettings& s) { s.tempPlace = Sjis("前の一時"); });
    // The combo and the core's selection are both set to item 1, 会議室, before joining, so the join
    // reports it and an unlock has a place to return to.
    dlg->PlaceCombo()->setCurrentIndex(1);
    dlg->Core().SetCurrentSelection(1);
    QVERIFY(Join(*dlg));
    QCOMPARE(PlaceOnServer("ロック"), QStringLiteral("会議室"));

    send(true);
    QTRY_COMPARE_WITH_TIMEOUT(PlaceOnServer("ロック"), QStringLiteral("離席"), 10000);
    // Index 4 is the temporary item, which the away text passes through.
    QCOMPARE(dlg->PlaceCombo()->currentIndex(), 4);
    send(false);
    QTRY_COMPARE_WITH_TIMEOUT(PlaceOnServer("ロック"), QStringLiteral("会議室"), 10000);
    QCOMPARE(dlg->PlaceCombo()->currentIndex(), 1);
    // The temporary text, overwritten while away, holds its earlier value again.
    QCOMPARE(m_settings.back()->tempPlace, Sjis("前の一時"));
    dlg->OnCommand(CClientDlg::ID_LEAVE);
    // The name disappears from the server's list once the client has left.
    QTRY_VERIFY_WITH_TIMEOUT(PlaceOnServer("ロック").isEmpty(), 10000);
}

void PresenceWindowTest::placeChosenWhileLockedWins() {
    // A lock place that is on the list is reported as that item.
    auto dlg = MakeClient("選択", [](ClientSettings& s) { s.lockPlace = Sjis("外出"); });
    QVERIFY(Join(*dlg));
    m_standIns->ScreenSaverActive("org.freedesktop.ScreenSaver", true);
    QTRY_COMPARE_WITH_TIMEOUT(PlaceOnServer("選択"), QStringLiteral("外出"), 10000);
    // Index 2 is the list item 外出, not the temporary item at 4, because the lock place matched an
    // existing item.
    QCOMPARE(dlg->PlaceCombo()->currentIndex(), 2);

    // setCurrentIndex does not emit activated, so the signal is emitted by hand to act as the
    // user's choice.
    dlg->PlaceCombo()->setCurrentIndex(1);
    emit dlg->PlaceCombo()->activated(1);
    QTRY_COMPARE_WITH_TIMEOUT(PlaceOnServer("選択"), QStringLiteral("会議室"), 10000);
    // After unlock, the test waits for the lock state and the connector to settle, then confirms
    // the unlock did not replace the user's choice with the place held before the lock.
    m_standIns->ScreenSaverActive("org.freedesktop.ScreenSaver", false);
    QTRY_VERIFY_WITH_TIMEOUT(!dlg->Presence().Watcher().Locked(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!dlg->Core().Connector().IsBusy(), 10000);
    QCOMPARE(PlaceOnServer("選択"), QStringLiteral("会議室"));
    dlg->OnCommand(CClientDlg::ID_LEAVE);
    QTRY_VERIFY_WITH_TIMEOUT(PlaceOnServer("選択").isEmpty(), 10000);
}

void PresenceWindowTest::idleAndInput() {
    auto dlg = MakeClient("無操作", [](ClientSettings& s) {
        // Two minutes is a threshold of 120000 ms of idle time.
        s.idleMinutes = 2;
        s.idlePlace = Sjis("休憩中");
    });
    // With 50 ms polling, the 300 ms wait below covers several polls.
    dlg->Presence().Watcher().SetIdlePollMs(50);
    QVERIFY(Join(*dlg));
    // 119999 ms is one millisecond below the threshold, so the place must not change.
    m_standIns->screenSaver.idleMs = 2 * 60 * 1000 - 1;  // not yet
    QTest::qWait(300);
    QCOMPARE(PlaceOnServer("無操作"), QStringLiteral("在室"));
    // Exactly 120000 ms is enough, so the threshold is inclusive.
    m_standIns->screenSaver.idleMs = 2 * 60 * 1000;
    QTRY_COMPARE_WITH_TIMEOUT(PlaceOnServer("無操作"), QStringLiteral("休憩中"), 10000);
    // A small idle time counts as input, and the place held before, 在室, comes back.
    m_standIns->screenSaver.idleMs = 10;
    QTRY_COMPARE_WITH_TIMEOUT(PlaceOnServer("無操作"), QStringLiteral("在室"), 10000);
    dlg->OnCommand(CClientDlg::ID_LEAVE);
    QTRY_VERIFY_WITH_TIMEOUT(PlaceOnServer("無操作").isEmpty(), 10000);
}

// Where the desktop's services are silent, the next idle source (the X
// server's, on X11) is asked, and it counts as a way to learn idleness.
void PresenceWindowTest::idleFromTheFallbackWhereTheDesktopIsSilent() {
    // Offscreen there is no X server: the real fallback is unavailable and
    // answers nothing.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        // The check runs only on the offscreen platform: the source must report unavailable and
        // still call back at once with no value.
        CX11IdleSource x11;
        QVERIFY(!x11.Available());
        bool answered = false;
        // Starts at 1, so a callback that carries no value is visible as a change.
        std::optional<quint64> idleMs = 1;
        x11.Ask([&](std::optional<quint64> ms) {
            answered = true;
            idleMs = ms;
        });
        QVERIFY(answered);
        QVERIFY(!idleMs);
    }

    auto dlg = MakeClient("予備", [](ClientSettings& s) {
        s.idleMinutes = 1;
        s.idlePlace = Sjis("休憩中");
    });
    CSessionWatcher& watcher = dlg->Presence().Watcher();
    auto owned = std::make_unique<FakeIdleSource>();
    FakeIdleSource& fallback = *owned;
    // Ten minutes is far above the one-minute threshold, so whenever the fallback is asked, the
    // client turns idle.
    fallback.idleMs = 10 * 60 * 1000;
    std::vector<std::unique_ptr<IIdleSource>> sources;
    // Order matters: the desktop's service is asked first, and the fallback only when the service
    // is silent.
    sources.push_back(std::make_unique<CDBusIdleSource>(QDBusConnection::sessionBus()));
    sources.push_back(std::move(owned));
    watcher.SetIdleSources(std::move(sources));
    watcher.SetIdlePollMs(50);
    QVERIFY(Join(*dlg));

    // The desktop's service answers "not idle": the fallback is not asked.
    QTest::qWait(300);
    // The desktop service answered with the idle value reset to 0 in cleanup(), so the fallback
    // was never reached.
    QCOMPARE(fallback.asked, 0);
    QCOMPARE(PlaceOnServer("予備"), QStringLiteral("在室"));

    // Taking the services off the bus makes the first source silent; the next poll falls through
    // to the fallback.
    m_standIns->Unregister();
    QTRY_COMPARE_WITH_TIMEOUT(PlaceOnServer("予備"), QStringLiteral("休憩中"), 10000);
    QVERIFY(fallback.asked > 0);
    // The note is empty while some idle source is available. It is read again straight after
    // `available` changes, without waiting for a poll.
    QVERIFY(dlg->Presence().UnavailableNote().isEmpty());
    fallback.available = false;
    QVERIFY(!dlg->Presence().UnavailableNote().isEmpty());
    fallback.idleMs = 0;
    QTRY_COMPARE_WITH_TIMEOUT(PlaceOnServer("予備"), QStringLiteral("在室"), 10000);
    // Brings the services back for later tests; cleanup() also re-registers them if this test
    // stops part-way.
    QVERIFY(m_standIns->Register());
    dlg->OnCommand(CClientDlg::ID_LEAVE);
    QTRY_VERIFY_WITH_TIMEOUT(PlaceOnServer("予備").isEmpty(), 10000);
}

// The away place goes through the temporary item; an end while away (a
// logout called off, then a close) stores the user's own temporary text.
void PresenceWindowTest::exitWhileAwayKeepsTheUsersTemporaryText() {
    auto dlg = MakeClient("離席中終了", [](ClientSettings& s) {
        s.tempPlace = Sjis("前の一時");
        // exitStyle 2 reports exitPlace on exit. The tray test's data rows pair 2 with 帰宅 and 1
        // with leaving.
        s.exitStyle = 2;
        s.exitPlace = Sjis("帰宅");
    });
    ClientSettings& settings = *m_settings.back();
    std::string saved;
    // Replaces the save step so the test sees tempPlace exactly as it is when the client saves.
    dlg->m_saveSettings = [&] { saved = settings.tempPlace; };
    QVERIFY(Join(*dlg));
    m_standIns->ScreenSaverActive("org.freedesktop.ScreenSaver", true);
    QTRY_COMPARE_WITH_TIMEOUT(PlaceOnServer("離席中終了"), QStringLiteral("離席"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!dlg->Core().Connector().IsBusy(), 10000);
    // While away, tempPlace holds the away text.
    QCOMPARE(settings.tempPlace, Sjis("離席"));

    // An end of session that is called off still saves. The saved value is the user's own text,
    // while the window stays away.
    dlg->OnEndSession(false);
    QCOMPARE(saved, Sjis("前の一時"));
    QCOMPARE(settings.tempPlace, Sjis("離席"));  // still away in the window
    QTRY_VERIFY_WITH_TIMEOUT(!dlg->Core().Connector().IsBusy(), 10000);

    // close() must return true. After it, the stored text is the user's own again, and the exit
    // place reaches the server.
    QVERIFY(dlg->close());
    QCOMPARE(settings.tempPlace, Sjis("前の一時"));
    QTRY_COMPARE_WITH_TIMEOUT(PlaceOnServer("離席中終了"), QStringLiteral("帰宅"), 10000);
}

void PresenceWindowTest::nothingWhileNotJoined() {
    auto dlg = MakeClient("未参加");
    m_standIns->ScreenSaverActive("org.freedesktop.ScreenSaver", true);
    // The lock is still followed while not joined, which proves the signals arrive.
    QTRY_VERIFY_WITH_TIMEOUT(dlg->Presence().Watcher().Locked(), 10000);
    m_standIns->ScreenSaverActive("org.freedesktop.ScreenSaver", false);
    QTRY_VERIFY_WITH_TIMEOUT(!dlg->Presence().Watcher().Locked(), 10000);
    // No request was queued or sent for either the lock or the unlock.
    QVERIFY(dlg->Core().m_requestQueue.empty());
    QVERIFY(!dlg->Core().Connector().IsBusy());
    QVERIFY(PlaceOnServer("未参加").isEmpty());
}

void PresenceWindowTest::settingsDialog() {
    auto dlg = MakeClient("設定");
    ClientSettings& settings = *m_settings.back();
    auto openDialog = [&]() -> CPresenceDlg* {
        dlg->OnCommand(CClientDlg::ID_PRESENCE);
        return dlg->findChild<CPresenceDlg*>(QStringLiteral("presenceDialog"));
    };
    CPresenceDlg* dialog = openDialog();
    QVERIFY(dialog != nullptr);
    // There is no unavailable label while the services are on the bus.
    QVERIFY(dialog->findChild<QLabel*>(QStringLiteral("unavailable")) == nullptr);
    QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("lockPlace"))->text(),
             QStringLiteral("離席"));
    QVERIFY(dialog->findChild<QCheckBox*>(QStringLiteral("enabled"))->isChecked());
    // The defaults: lock place 離席, switching on, idle minutes 0.
    QCOMPARE(dialog->findChild<QSpinBox*>(QStringLiteral("idleMinutes"))->value(), 0);

    // An empty lock place is refused with a word to the user.
    QStringList messages;
    // Instead of showing each message box, the inspector records its text and answers Ok, so the
    // test never blocks.
    dialog->MessageBoxes().SetInspector([&](QMessageBox& box) {
        messages << box.text();
        return QMessageBox::Ok;
    });
    dialog->findChild<QLineEdit*>(QStringLiteral("lockPlace"))->clear();
    // Accepting with an empty lock place gives exactly one message and leaves the dialog open.
    dialog->accept();
    QCOMPARE(messages.size(), 1);
    QVERIFY(dialog->isVisible());

    dialog->findChild<QLineEdit*>(QStringLiteral("lockPlace"))->setText(QStringLiteral("席外し"));
    dialog->findChild<QSpinBox*>(QStringLiteral("idleMinutes"))->setValue(15);
    dialog->findChild<QLineEdit*>(QStringLiteral("idlePlace"))->setText(QStringLiteral("休憩"));
    dialog->findChild<QCheckBox*>(QStringLiteral("enabled"))->setChecked(false);
    dialog->accept();
    // The check waits for the dialog to be gone rather than checking at once.
    QTRY_VERIFY(dlg->findChild<CPresenceDlg*>(QStringLiteral("presenceDialog")) == nullptr);
    QCOMPARE(settings.lockPlace, Sjis("席外し"));
    QCOMPARE(settings.idlePlace, Sjis("休憩"));
    QCOMPARE(settings.idleMinutes, 15);
    // The cleared checkbox is stored as autoAway 0 and also turns off the live switch's options.
    QCOMPARE(settings.autoAway, 0);
    QVERIFY(!dlg->Presence().Switch().Options().enabled);

    // Without any service that tells of locking or idleness, the dialog says so.
    m_standIns->Unregister();
    dialog = openDialog();
    QVERIFY(dialog != nullptr);
    const auto* note = dialog->findChild<QLabel*>(QStringLiteral("unavailable"));
    QVERIFY(note != nullptr);
    // Plain text, so the note's wording is never read as markup.
    QCOMPARE(note->textFormat(), Qt::PlainText);
    dialog->reject();
    QVERIFY(m_standIns->Register());
}

// A temporary place with a return time: the text others see carries it, and
// at that time the place before comes back, unless the user chose another.
void PresenceWindowTest::returnTimeSetsBackThePlaceBefore() {
    FakeClock clock;
    auto dlg = MakeClient("戻り");
    CReturnTimeController& returns = dlg->Presence().Return();
    returns.SetClock(&clock);
    // Checks every 20 ms, so return times are noticed soon after the clock reaches them.
    returns.SetCheckMs(20);
    std::string typed;
    // Replaces the temporary-place dialog: it answers accepted with whatever `typed` holds.
    dlg->m_runTempPlace = [&](QWidget*, const std::string&,
                              std::function<void(bool, const std::string&)> done) {
        done(true, typed);
    };
    auto chooseTemporary = [&](const char* utf8) {
        typed = Sjis(utf8);
        // Index 4 is the temporary item; activated is emitted by hand as the user's choice.
        dlg->PlaceCombo()->setCurrentIndex(4);
        emit dlg->PlaceCombo()->activated(4);
    };
    dlg->PlaceCombo()->setCurrentIndex(1);
    dlg->Core().SetCurrentSelection(1);
    QVERIFY(Join(*dlg));

    chooseTemporary("会議（15:00まで）");
    QTRY_COMPARE_WITH_TIMEOUT(PlaceOnServer("戻り"), QStringLiteral("会議（15:00まで）"), 10000);
    // The clock starts at 14:00, so "15:00まで" gives a return time 3600 seconds ahead.
    QCOMPARE(m_settings.back()->returnAt, clock.now + 3600);
    // One second short of the return time: nothing changes.
    clock.now += 3599;
    QTest::qWait(200);
    QCOMPARE(PlaceOnServer("戻り"), QStringLiteral("会議（15:00まで）"));
    // Exactly at the return time, the place chosen before, 会議室, comes back and nothing remains
    // pending.
    clock.now += 1;
    QTRY_COMPARE_WITH_TIMEOUT(PlaceOnServer("戻り"), QStringLiteral("会議室"), 10000);
    QVERIFY(!returns.Pending());

    // Another place chosen before the time: it stays.
    chooseTemporary("外出（16:30まで）");
    QTRY_COMPARE_WITH_TIMEOUT(PlaceOnServer("戻り"), QStringLiteral("外出（16:30まで）"), 10000);
    dlg->PlaceCombo()->setCurrentIndex(0);
    emit dlg->PlaceCombo()->activated(0);
    QTRY_COMPARE_WITH_TIMEOUT(PlaceOnServer("戻り"), QStringLiteral("在室"), 10000);
    // The clock is now at 15:00 plus two hours, 17:00, which is past 16:30. The pending time
    // clears, but the user's later choice, 在室, stays.
    clock.now += 2 * 3600;
    QTRY_VERIFY_WITH_TIMEOUT(!returns.Pending(), 10000);
    QTest::qWait(200);
    QCOMPARE(PlaceOnServer("戻り"), QStringLiteral("在室"));

    // Leaving forgets it.
    chooseTemporary("会議（18:00まで）");
    QTRY_COMPARE_WITH_TIMEOUT(PlaceOnServer("戻り"), QStringLiteral("会議（18:00まで）"), 10000);
    QVERIFY(returns.Pending());
    dlg->OnCommand(CClientDlg::ID_LEAVE);
    // Leaving drops the pending time at once, without waiting for a check.
    QVERIFY(!returns.Pending());
    QTRY_VERIFY_WITH_TIMEOUT(PlaceOnServer("戻り").isEmpty(), 10000);
}

// The client ends (leaving the text on the board) and starts again before
// the time, from its stored settings, without joining: at the time the exit
// place replaces the stale text.
void PresenceWindowTest::returnTimeAfterARestartReportsTheExitPlace() {
    FakeClock clock;
    const QString dir = m_dir.filePath("restart");
    QVERIFY(QDir().mkpath(dir));
    // A separate directory keeps this test's saved settings apart from the rest.
    const ClientStorePaths paths =
        ClientStorePathsFor((dir + "/ZUVuviro").toStdString(), dir.toStdString());
    {
        // The block ensures the first window is destroyed before the second one starts.
        auto dlg = MakeClient("再起動");
        dlg->Presence().Return().SetClock(&clock);
        dlg->m_runTempPlace = [&](QWidget*, const std::string&,
                                  std::function<void(bool, const std::string&)> done) {
            done(true, Sjis("出張（15:00まで）"));
        };
        QVERIFY(Join(*dlg));
        dlg->PlaceCombo()->setCurrentIndex(4);
        emit dlg->PlaceCombo()->activated(4);
        QTRY_COMPARE_WITH_TIMEOUT(PlaceOnServer("再起動"), QStringLiteral("出張（15:00まで）"),
                                  10000);
        dlg->close();  // the exit behaviour of the default: nothing
        // Saved after the close, so the stored settings include the pending return time.
        SaveSettings(*m_settings.back(), paths);
    }
    QCOMPARE(PlaceOnServer("再起動"), QStringLiteral("出張（15:00まで）"));

    ClientSettings loaded;
    LoadSettings(loaded, paths, "");
    // The return time survives saving and loading.
    QCOMPARE(loaded.returnAt, clock.now + 3600);
    clock.now += 1800;  // started again half an hour before
    // The loaded settings replace everything; the port is set afterwards so the window talks to
    // this run's server.
    auto again = MakeClient("再起動", [&](ClientSettings& s) {
        s = loaded;
        s.port = m_port;
    });
    again->Presence().Return().SetClock(&clock);
    again->Presence().Return().SetCheckMs(20);
    QTest::qWait(200);
    // With 1800 seconds still left, the stale text stays.
    QCOMPARE(PlaceOnServer("再起動"), QStringLiteral("出張（15:00まで）"));
    clock.now += 1800;
    // At the return time, with the client not joined, the exit place, 帰宅 here, replaces the stale
    // text.
    QTRY_COMPARE_WITH_TIMEOUT(PlaceOnServer("再起動"), QStringLiteral("帰宅"), 10000);
    again->OnCommand(CClientDlg::ID_LEAVE);
    QTRY_VERIFY_WITH_TIMEOUT(PlaceOnServer("再起動").isEmpty(), 10000);
}

// The time falls due while the screen is locked: the away place stays, and
// the unlock brings back the place chosen before the temporary place, not
// the time that has passed.
void PresenceWindowTest::returnTimeDueWhileAwayComesBackToThePlaceBefore() {
    FakeClock clock;
    auto dlg =
        MakeClient("ロック中の時刻", [](ClientSettings& s) { s.tempPlace = Sjis("前の一時"); });
    CReturnTimeController& returns = dlg->Presence().Return();
    returns.SetClock(&clock);
    returns.SetCheckMs(20);
    dlg->m_runTempPlace = [&](QWidget*, const std::string&,
                              std::function<void(bool, const std::string&)> done) {
        done(true, Sjis("会議（15:00まで）"));
    };
    dlg->PlaceCombo()->setCurrentIndex(1);
    dlg->Core().SetCurrentSelection(1);
    QVERIFY(Join(*dlg));
    dlg->PlaceCombo()->setCurrentIndex(4);
    emit dlg->PlaceCombo()->activated(4);
    QTRY_COMPARE_WITH_TIMEOUT(PlaceOnServer("ロック中の時刻"), QStringLiteral("会議（15:00まで）"),
                              10000);

    m_standIns->ScreenSaverActive("org.freedesktop.ScreenSaver", true);
    QTRY_COMPARE_WITH_TIMEOUT(PlaceOnServer("ロック中の時刻"), QStringLiteral("離席"), 10000);
    // The return time falls due while locked: nothing remains pending, and 離席 stays on the board.
    clock.now += 3600;
    QTRY_VERIFY_WITH_TIMEOUT(!returns.Pending(), 10000);
    QTest::qWait(200);
    QCOMPARE(PlaceOnServer("ロック中の時刻"), QStringLiteral("離席"));

    m_standIns->ScreenSaverActive("org.freedesktop.ScreenSaver", false);
    // Unlocking returns to 会議室, index 1, the place held before the temporary one, and restores the
    // temporary text.
    QTRY_COMPARE_WITH_TIMEOUT(PlaceOnServer("ロック中の時刻"), QStringLiteral("会議室"), 10000);
    QCOMPARE(dlg->PlaceCombo()->currentIndex(), 1);
    QCOMPARE(m_settings.back()->tempPlace, Sjis("前の一時"));
    dlg->OnCommand(CClientDlg::ID_LEAVE);
    QTRY_VERIFY_WITH_TIMEOUT(PlaceOnServer("ロック中の時刻").isEmpty(), 10000);
}

void PresenceWindowTest::tempDialogCarriesTheReturnTime() {
    QStringList messages;
    // Opens a fresh dialog preset with `start`, shows it so its fields are filled from that text,
    // then edits the fields and accepts. A null `typed` leaves the place box as opened. The result
    // is the new text, or "refused" when accept did not close the dialog.
    auto run = [&](const std::string& start, const QString& typed, bool withTime, QTime time) {
        CTempPlaceDlg dialog;
        dialog.MessageBoxes().SetInspector([&](QMessageBox& box) {
            messages << box.text();
            return QMessageBox::Ok;
        });
        dialog.m_tempText = start;
        dialog.show();
        auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("tempPlaceEdit"));
        if (!typed.isNull()) edit->setText(typed);
        dialog.findChild<QCheckBox*>(QStringLiteral("hasReturn"))->setChecked(withTime);
        if (withTime) dialog.findChild<QTimeEdit*>(QStringLiteral("returnTime"))->setTime(time);
        dialog.accept();
        return dialog.result() == QDialog::Accepted ? dialog.m_tempText : std::string("refused");
    };
    // Place 会議 with 15:00 gives 会議（15:00まで）.
    QCOMPARE(run(Sjis("出張"), QStringLiteral("会議"), true, QTime(15, 0)),
             Sjis("会議（15:00まで）"));
    // Opened again: the place alone in the box, the time beside it.
    {
        CTempPlaceDlg dialog;
        dialog.m_tempText = Sjis("会議（9:05まで）");
        dialog.show();
        QCOMPARE(dialog.findChild<QLineEdit*>(QStringLiteral("tempPlaceEdit"))->text(),
                 QStringLiteral("会議"));
        QVERIFY(dialog.findChild<QCheckBox*>(QStringLiteral("hasReturn"))->isChecked());
        // The hour is read without a leading zero: 9:05 becomes QTime(9, 5).
        QCOMPARE(dialog.findChild<QTimeEdit*>(QStringLiteral("returnTime"))->time(), QTime(9, 5));
    }
    // Unchecking the time strips the suffix and leaves 会議.
    QCOMPARE(run(Sjis("会議（9:05まで）"), QString(), false, {}), Sjis("会議"));
    // A new time replaces the old suffix.
    QCOMPARE(run(Sjis("会議（9:05まで）"), QString(), true, QTime(10, 30)),
             Sjis("会議（10:30まで）"));
    // What fits without the time but not with it is refused, and said so.
    QVERIFY(messages.isEmpty());
    // All runs share `messages`, so the single message counted here belongs to this run alone.
    QCOMPARE(run({}, QString(250, QLatin1Char('x')), true, QTime(15, 0)), std::string("refused"));
    QCOMPARE(messages.size(), 1);
}

// The tray's menu as far as the offscreen platform allows (it has no tray):
// each entry takes the window's own path, and the option says why it is
// greyed.
void PresenceWindowTest::trayMenuGoesTheWindowsWays() {
    auto dlg = MakeClient("トレイ");
    CClientTray& tray = dlg->Tray();
    // Same matching as FindAction: exact text, including mnemonics.
    auto find = [](QMenu& menu, const QString& text) -> QAction* {
        for (QAction* action : menu.actions()) {
            if (action->text() == text) return action;
        }
        return nullptr;
    };
    {
        // A fresh menu each time, so its enabled and checked states reflect the client as it is
        // now.
        std::unique_ptr<QMenu> menu(tray.CreateMenu());
        // Before joining, place entries and leaving are greyed out.
        QVERIFY(!find(*menu, QStringLiteral("外出"))->isEnabled());
        QVERIFY(!find(*menu, QStringLiteral("退出する(&O)"))->isEnabled());
        QVERIFY(find(*menu, QStringLiteral("ZUVuviroを表示(&S)")) != nullptr);
        QVERIFY(find(*menu, QStringLiteral("終了(&X)")) != nullptr);
        find(*menu, QStringLiteral("参加する(&C)"))->trigger();
    }
    QTRY_COMPARE_WITH_TIMEOUT(PlaceOnServer("トレイ"), QStringLiteral("在室"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!dlg->Core().Connector().IsBusy(), 10000);
    {
        std::unique_ptr<QMenu> menu(tray.CreateMenu());
        // After the join, the place reported on the server is the checked entry.
        QVERIFY(find(*menu, QStringLiteral("在室"))->isChecked());
        QVERIFY(!find(*menu, QStringLiteral("外出"))->isChecked());
        find(*menu, QStringLiteral("外出"))->trigger();
    }
    QTRY_COMPARE_WITH_TIMEOUT(PlaceOnServer("トレイ"), QStringLiteral("外出"), 10000);
    QCOMPARE(tray.ToolTip(), QStringLiteral("ZUVuviro - 外出"));
    // The tray path moves the window's combo too, to index 2.
    QCOMPARE(dlg->PlaceCombo()->currentIndex(), 2);
    {
        std::unique_ptr<QMenu> menu(tray.CreateMenu());
        QVERIFY(find(*menu, QStringLiteral("外出"))->isChecked());
        find(*menu, QStringLiteral("退出する(&O)"))->trigger();
    }
    QTRY_VERIFY_WITH_TIMEOUT(PlaceOnServer("トレイ").isEmpty(), 10000);

    // Without a tray the option is greyed and says why; the window closes as
    // ever.
    QVERIFY(!tray.Available());
    std::unique_ptr<QMenu> popup(dlg->CreatePopupMenu());
    QAction* option = nullptr;
    for (QAction* action : popup->actions()) {
        // The option is found by its command id, because its text carries the reason it is greyed.
        if (action->data().toInt() == CClientDlg::ID_TRAY_RESIDENT) option = action;
    }
    QVERIFY(option != nullptr);
    QVERIFY(!option->isEnabled());
    QVERIFY(option->text().contains(QStringLiteral("トレイがありません")));
    QVERIFY(!tray.Resident());
    // Without residence, close() closes the window normally.
    QVERIFY(dlg->close());
}

// With "トレイに常駐" and a tray (answered for the offscreen platform, which
// has none): the user's close hides the window and the client stays joined
// and answering; the tray's 終了 runs the exit behaviour as a close does.
void PresenceWindowTest::trayResidentCloseHidesAndQuitRunsTheExit_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("exitStyle");
    QTest::addColumn<QString>("afterExit");
    QTest::newRow("exit place") << QStringLiteral("常駐帰宅") << 2 << QStringLiteral("帰宅");
    QTest::newRow("leave") << QStringLiteral("常駐退出") << 1 << QString();
}

void PresenceWindowTest::trayResidentCloseHidesAndQuitRunsTheExit() {
    QFETCH(QString, name);
    QFETCH(int, exitStyle);
    QFETCH(QString, afterExit);
    // Kept alive as a QByteArray because each call below takes its constData pointer.
    const QByteArray nameUtf8 = name.toUtf8();
    auto dlg = MakeClient(nameUtf8.constData(), [&](ClientSettings& s) {
        s.exitStyle = exitStyle;
        s.exitPlace = Sjis("帰宅");
        s.trayResident = 1;
    });
    CClientTray& tray = dlg->Tray();
    // The setting asks for residence, but there is none yet because the offscreen platform has no
    // tray.
    QVERIFY(!tray.Resident());  // offscreen: no tray
    // Once the tray check answers yes and the settings are applied again, the window becomes
    // resident and hidden.
    tray.SetTrayCheck([] { return true; });
    tray.ApplySettings();
    QVERIFY(tray.Resident());
    QVERIFY(!dlg->isVisible());
    {
        std::unique_ptr<QMenu> popup(dlg->CreatePopupMenu());
        for (QAction* action : popup->actions()) {
            if (action->data().toInt() != CClientDlg::ID_TRAY_RESIDENT) continue;
            QVERIFY(action->isEnabled());
            QVERIFY(action->isChecked());
        }
    }
    QVERIFY(Join(*dlg));

    // Counts finished signals, to tell hiding the window apart from ending it.
    QSignalSpy finished(dlg.get(), &CClientDlg::finished);
    tray.ShowWindow();
    QVERIFY(dlg->isVisible());
    QCloseEvent userClose;
    // As the window system delivers it (sendEvent would clear the flag).
    QSpontaneKeyEvent::setSpontaneous(&userClose);
    // Delivered through the application as a user's close: it is refused, the window hides, and
    // nothing finishes.
    qApp->notify(dlg.get(), &userClose);
    QVERIFY(!userClose.isAccepted());
    QVERIFY(!dlg->isVisible());
    QCOMPARE(finished.count(), 0);
    {
        std::unique_ptr<QMenu> menu(tray.CreateMenu());
        FindAction(*menu, QStringLiteral("外出"))->trigger();
    }
    QTRY_COMPARE_WITH_TIMEOUT(PlaceOnServer(nameUtf8.constData()), QStringLiteral("外出"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!dlg->Core().Connector().IsBusy(), 10000);

    {
        std::unique_ptr<QMenu> menu(tray.CreateMenu());
        FindAction(*menu, QStringLiteral("終了(&X)"))->trigger();
    }
    // 終了 ends the window once, and the exit behaviour runs: 帰宅 for style 2, no entry for leaving.
    QCOMPARE(finished.count(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(PlaceOnServer(nameUtf8.constData()), afterExit, 10000);
}

// A watched participant's moves reach the notification service, fetched in
// the background with the everyone window closed; the board's text arrives
// there escaped, as plain text.
void PresenceWindowTest::watchedParticipantsMovesAreTold() {
    auto watched = MakeClient("見られる人");
    QVERIFY(Join(*watched));
    // The watching client refreshes the board on its own, every two of the watch's minutes.
    auto watcher = MakeClient("見る人", [](ClientSettings& s) { s.refreshCycle = 2; });
    FakeNotifications& told = m_standIns->notifications;
    // Clears notifications left by earlier tests, so the counts below start at zero.
    told.summaries.clear();
    told.bodies.clear();

    const std::string name = Sjis("見られる人");
    {
        // The first entry of the name's menu toggles watching; it starts unchecked.
        std::unique_ptr<QMenu> menu(watcher->Watch().CreateListMenu(name));
        QVERIFY(!menu->actions().first()->isChecked());
        menu->actions().first()->trigger();
    }
    QCOMPARE(m_settings.back()->watchedNames, std::vector<std::string>{name});
    // Shortens the watch's minute to 50 ms, so background refreshes come quickly.
    watcher->Watch().SetMinuteMs(50);
    // The first fetch only learns the board; the everyone window stays closed.
    QTRY_VERIFY_WITH_TIMEOUT(std::count(watcher->Core().m_everyoneNames.begin(),
                                        watcher->Core().m_everyoneNames.end(), name) == 1,
                             10000);
    QVERIFY(!watcher->EveryoneWindowExists());

    watched->PlaceCombo()->setCurrentIndex(2);
    emit watched->PlaceCombo()->activated(2);
    QTRY_COMPARE_WITH_TIMEOUT(told.bodies.size(), 1, 10000);
    QCOMPARE(told.summaries.first(), QStringLiteral("見られる人 さんの所在が変わりました"));
    // The body shows the old place, an arrow, and the new place.
    QCOMPARE(told.bodies.first(), QStringLiteral("在室 → 外出"));

    watched->m_runTempPlace = [&](QWidget*, const std::string&,
                                  std::function<void(bool, const std::string&)> done) {
        // Markup is sent as the temporary text; the notification must show it escaped, not
        // rendered.
        done(true, "<b>x</b>");
    };
    watched->PlaceCombo()->setCurrentIndex(4);
    emit watched->PlaceCombo()->activated(4);
    QTRY_COMPARE_WITH_TIMEOUT(told.bodies.size(), 2, 10000);
    QCOMPARE(told.bodies.last(), QStringLiteral("外出 → &lt;b&gt;x&lt;/b&gt;"));
    QVERIFY(!watcher->EveryoneWindowExists());

    // Undone from the same menu: no more word.
    {
        std::unique_ptr<QMenu> menu(watcher->Watch().CreateListMenu(name));
        QVERIFY(menu->actions().first()->isChecked());
        menu->actions().first()->trigger();
    }
    // Toggling the entry again removes the name from the stored watch list.
    QVERIFY(m_settings.back()->watchedNames.empty());
    watched->OnCommand(CClientDlg::ID_LEAVE);
    QTRY_VERIFY_WITH_TIMEOUT(PlaceOnServer("見られる人").isEmpty(), 10000);
    // After leaving, a further wait shows that no third notification arrives.
    QTest::qWait(300);
    QCOMPARE(told.bodies.size(), 2);
}

QTEST_MAIN(PresenceWindowTest)
#include "presence_window_test.moc"

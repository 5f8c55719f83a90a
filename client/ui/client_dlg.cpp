/*
 * The client's main window: a place drop-down, a status line, a right-click pop-up menu of
 * commands, and keyboard shortcuts for clipboard exchange. It owns the client core, which joins
 * and talks to the server and reaches back through a message target. It also owns the everyone
 * window, the presence controller, the tray and the place watch. Commands are ids handled by
 * OnCommand, often queued through PostCommand so they run after the current event. Once m_closing
 * is set, commands, menus and snapshots are refused, and closing saves state, waits a bounded time
 * for the exit exchange, then destroys the everyone window before storing its settings.
 */
#include "client_dlg.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDBusConnection>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QShortcut>
#include <QStyleHints>
#include <QTimer>

#include "about_dlg.h"
#include "client_texts.h"
#include "client_tray.h"
#include "dialog_builder.h"
#include "dialog_messages.h"
#include "help_window.h"
#include "place_watch.h"
#include "presence_controller.h"
#include "program_location.h"
#include "program_look.h"
#include "qt_message_target.h"
#include "sjis_widgets.h"
#include "text_codec.h"
#include "window_title.h"

namespace {

// The designed size is 120 x 28 dialog units; only the width may change.
constexpr int kDesignedWidth = 120;
using K = ControlKind;
constexpr ControlSpec kControls[] = {
    {1005, K::DropDownList, "placeList", nullptr, 0, 2, kDesignedWidth, 12},
    {1007, K::Label, "statusLine", nullptr, 0, 16, kDesignedWidth, 10},
};

// Only called for key events, since it casts the event to QKeyEvent.
bool IsEnterOrEscape(QEvent* event) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape;
}

}  // namespace

CClientDlg::CClientDlg(ClientSettings& settings, std::uint32_t programVersion,
                       const std::string& programDirectory, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      m_settings(settings),
      m_programVersion(programVersion) {
    setWindowTitle(m_baseTitle);
    setWindowIcon(ProgramIcon(ProgramKind::Client));

    BuildControls(*this, kControls, ControlUnits::Dialog);
    m_placeCombo = BuiltControl<QComboBox>(*this, "placeList");
    m_placeCombo->setMaxVisibleItems(16);
    m_statusLine = BuiltControl<QLabel>(*this, "statusLine");
    m_statusLine->setText(QString::fromUtf8(ClientStatusText(ClientStatus::NotConnected)));

    // Messages go to the core only while it exists; one arriving before m_core is set or after it
    // is reset gets 0.
    m_target = new QtMessageTarget(
        [this](const WindowMessage& message) -> MessageResult {
            return m_core ? m_core->HandleMessage(message) : 0;
        },
        this);
    // The core is created after the target, so the target can be handed to it at once.
    m_core = std::make_unique<CClientCore>(settings, *this, programVersion,
                                           FileInDirectory(programDirectory, "METAFILE.EMF"));
    m_core->SetTarget(m_target);
    m_everyone = std::make_unique<CEveryoneDlg>(programDirectory);
    m_everyone->LoadSettings(settings);
    m_presence = new CPresenceController(*this, settings, QDBusConnection::sessionBus(),
                                         QDBusConnection::systemBus());
    m_tray = new CClientTray(*this, settings);
    m_watch = new CPlaceWatch(*this, settings, *m_tray, QDBusConnection::sessionBus());

    UseTimerSource(m_realTime);
    m_menuDelay = new QTimer(this);
    m_menuDelay->setSingleShot(true);
    // The delay lets a Ctrl+Shift right click wait out the double-click interval, so that a
    // following double click can toggle cycling instead of opening the menu.
    connect(m_menuDelay, &QTimer::timeout, this, [this] { ShowPopupMenu(m_menuPos); });
    connect(m_placeCombo, &QComboBox::activated, this, &CClientDlg::OnPlaceActivated);

    // Ctrl+C and Ctrl+Insert run ID_CLIP_GET; Ctrl+V and Shift+Insert run ID_CLIP_PUT. Each lambda
    // holds its own copy of the command id.
    const struct {
        QKeySequence keys;
        int command;
    } accelerators[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_C), ID_CLIP_GET},
        {QKeySequence(Qt::CTRL | Qt::Key_V), ID_CLIP_PUT},
        {QKeySequence(Qt::CTRL | Qt::Key_Insert), ID_CLIP_GET},
        {QKeySequence(Qt::SHIFT | Qt::Key_Insert), ID_CLIP_PUT},
    };
    for (const auto& accelerator : accelerators) {
        auto* shortcut = new QShortcut(accelerator.keys, this);
        const int command = accelerator.command;
        connect(shortcut, &QShortcut::activated, this, [this, command] { OnCommand(command); });
    }

    // Starts on the first place, and sets the core's m_lastSel to match, so the list and the core
    // agree from the start.
    FillPlaces(0);
    m_core->m_lastSel = 0;
    UpdateTitle();
    LayOutControls();
    // The filter is installed for the whole application, but eventFilter acts only on this window
    // and its children.
    qApp->installEventFilter(this);
    // The everyone window was open at the last exit: it comes back, hidden
    // until the first snapshot arrives, with its timer running.
    if (m_settings.dwData1 & 1) CreateEveryoneWindow();
}

CClientDlg::~CClientDlg() {
    // The window goes first, so that what it keeps at its end is saved.
    m_everyone->DestroyWindow();
    m_everyone->StoreSettings(m_settings);
    qApp->removeEventFilter(this);
    m_core->DetachWindow();
    m_target->Close();
    m_core.reset();  // waits (bounded) for a worker still running
}

void CClientDlg::LayOutControls() {
    // Both controls grow to the height their font needs.
    const DialogUnits units(this);
    const QRect comboRect = m_placeCombo->geometry();
    const QRect statusRect = m_statusLine->geometry();
    m_comboTop = comboRect.top();
    // Each control takes the larger of its designed height and the height its font needs. The
    // status line is then pushed at least one pixel below the combo: a combo at top 3 with height
    // 20 puts the status line at 24 or lower.
    const int comboHeight = std::max(comboRect.height(), m_placeCombo->sizeHint().height());
    m_statusTop = std::max(statusRect.top(), m_comboTop + comboHeight + 1);
    const int statusHeight = std::max(statusRect.height(), m_statusLine->sizeHint().height());
    m_placeCombo->setGeometry(0, m_comboTop, comboRect.width(), comboHeight);
    m_statusLine->setGeometry(0, m_statusTop, statusRect.width(), statusHeight);
    // The minimum width is 40 dialog units. Because the height is then fixed, only the width can
    // change.
    setMinimumWidth(units.Size(40, 1).width());
    resize(comboRect.width(), m_statusTop + statusHeight + units.Size(1, 2).height());
    setFixedHeight(height());
}

void CClientDlg::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Both controls keep their offsets and heights and share the width.
    if (width() <= 0 || height() <= 0) return;
    m_placeCombo->setGeometry(0, m_comboTop, width(), m_placeCombo->height());
    m_statusLine->setGeometry(0, m_statusTop, width(), m_statusLine->height());
}

void CClientDlg::Start() {
    const int showCmd = m_settings.showCmd;
    // Show commands 2, 6 and 7 start the window minimized; 2 is also what CollectState writes for
    // a minimized window. Any other value shows the window at its saved position.
    if (showCmd == 2 || showCmd == 6 || showCmd == 7) {
        showMinimized();
    } else {
        move(m_settings.left, m_settings.top);
        show();
    }
    m_tray->ApplySettings();  // resident: the window goes to the tray
    // Queued, so the join runs after the window is shown and the tray is set up.
    if (m_settings.connectOnStart == 1) PostCommand(ID_JOIN);
}

void CClientDlg::FillPlaces(int select) {
    // Signals are blocked while the list is rebuilt, so no connected slot reacts to it. The
    // configured places come first and the combination and temporary items last, which always
    // keeps those two as the final items.
    const QSignalBlocker blocker(m_placeCombo);
    m_placeCombo->clear();
    for (const std::string& place : m_settings.places)
        m_placeCombo->addItem(QStringFromSjis(place));
    m_placeCombo->addItem(QString::fromUtf8(kTextCombinationItem));
    m_placeCombo->addItem(QString::fromUtf8(kTextTemporaryItem));
    SelectPlace(select);
}

void CClientDlg::SelectPlace(int index) {
    const QSignalBlocker blocker(m_placeCombo);
    m_placeCombo->setCurrentIndex(index);
    // Keeps the core's current selection in step with what the list shows.
    m_core->SetCurrentSelection(index);
}

void CClientDlg::UpdateTitle() {
    const std::string part = TitleNamePart(m_settings.myName);
    // With an empty name, the title is the base title alone. Otherwise it is the name part, " - ",
    // and the base title.
    setWindowTitle(m_settings.myName.empty()
                       ? m_baseTitle
                       : QStringFromSjis(part) + QStringLiteral(" - ") + m_baseTitle);
}

void CClientDlg::PostCommand(int id) {
    // Queued: the command runs after the current handler returns, for example after a dialog
    // callback or a menu has finished.
    QMetaObject::invokeMethod(
        this, [this, id] { OnCommand(id); }, Qt::QueuedConnection);
}

void CClientDlg::OnCommand(int id) {
    // Once closing has begun, no command runs.
    if (m_closing) return;
    switch (id) {
        case ID_JOIN:
            Join();
            break;
        case ID_LEAVE:
            // The presence controller hears of the leave before the core leaves.
            m_presence->UserLeft();
            m_core->Leave();
            break;
        case ID_EVERYONE:
            m_core->FetchEveryone();
            break;
        case ID_VERSION:
            m_core->CheckVersion();
            break;
        case ID_CLIP_PUT:
            m_core->PutClipboard();
            break;
        case ID_CLIP_GET:
            m_core->GetClipboard();
            break;
        case ID_CONNECT_PROP:
            OpenConnectProps();
            break;
        case ID_EDIT_PLACES:
            OpenPlaceList();
            break;
        case ID_PRESENCE:
            m_presence->OpenDialog();
            break;
        case ID_TRAY_RESIDENT:
            // Toggles between 0 and 1; any nonzero value counts as on.
            m_settings.trayResident = m_settings.trayResident ? 0 : 1;
            m_tray->ApplySettings();
            break;
        case ID_HELP:
            OpenHelp();
            break;
        case ID_ABOUT:
            OpenAbout();
            break;
        case ID_MINIMIZE:
            showMinimized();
            break;
        default:
            break;
    }
}

void CClientDlg::Join() {
    // Only the missing-name result needs anything from the window here.
    if (m_core->Join() == CClientCore::JoinResult::NoName) {
        // Nobody can join without a name: say so and offer the place to set it.
        SetStatusText(kTextNoName);
        OpenConnectProps();
    }
}

void CClientDlg::OnPlaceActivated(int index) {
    // Presence hears of every choice first, even when the core then reports not joined or a dialog
    // below is cancelled.
    m_presence->UserChosePlace();
    switch (m_core->ChoosePlace(index)) {
        case CClientCore::PlaceChoice::NotJoined:
            break;
        case CClientCore::PlaceChoice::Ordinary:
            PostCommand(ID_JOIN);
            break;
        case CClientCore::PlaceChoice::AskTemporary:
            // Asks for the temporary text asynchronously. On OK, presence is given the core's last
            // selection and the old temporary text, both read before AcceptTemporaryPlace runs,
            // and a join is then queued. On cancel, the list goes back to the index the core
            // returns.
            m_runTempPlace(this, m_settings.tempPlace,
                           [this, index](bool ok, const std::string& text) {
                               if (ok) {
                                   m_presence->TemporaryPlaceTaken(
                                       {m_core->m_lastSel, m_settings.tempPlace}, text);
                                   m_core->AcceptTemporaryPlace(index, text);
                                   PostCommand(ID_JOIN);
                               } else {
                                   SelectPlace(m_core->CancelSpecialPlace(index));
                               }
                           });
            break;
        case CClientCore::PlaceChoice::AskCombination:
            m_runCombiPlace(this, m_settings.places, m_settings.combiPlace,
                            m_settings.combiSeparator,
                            [this, index](bool ok, const std::string& combination,
                                          const std::string& separator) {
                                // The separator is kept even when the dialog is cancelled.
                                m_settings.combiSeparator = separator;
                                if (ok) {
                                    m_core->AcceptCombinationPlace(index, combination);
                                    PostCommand(ID_JOIN);
                                } else {
                                    SelectPlace(m_core->CancelSpecialPlace(index));
                                }
                            });
            break;
    }
}

void CClientDlg::OpenConnectProps() {
    // The old name is taken before the dialog opens, so the callback can compare it. NameChanged
    // is asked even on cancel, and the title is updated only when it returns true.
    const std::string oldName = m_settings.myName;
    m_runConnectProps(this, ConnectValuesOf(m_settings),
                      [this, oldName](bool ok, const ConnectValues& out) {
                          if (ok) StoreConnectValues(out, m_settings);
                          if (m_core->NameChanged(oldName)) UpdateTitle();
                      });
}

void CClientDlg::OpenPlaceList() {
    m_runPlaceList(this, m_settings.places,
                   [this](bool ok, const std::vector<std::string>& places) {
                       // ReplacePlaces returns the index to select in the refilled list.
                       if (ok) FillPlaces(m_core->ReplacePlaces(places));
                   });
}

void CClientDlg::OpenAbout() {
    auto* about = new CAboutDlg(m_programVersion, this);
    about->setObjectName("aboutBox");
    // The dialog deletes itself when closed; open() shows it modally without blocking here.
    about->setAttribute(Qt::WA_DeleteOnClose);
    about->open();
}

void CClientDlg::OpenHelp() { CreateHelpWindow(this)->show(); }

QMenu* CClientDlg::CreatePopupMenu() {
    auto* menu = new QMenu(this);
    // Each action keeps its id as data and calls OnCommand directly when triggered.
    auto add = [this](QMenu* to, const char* text, int id) {
        QAction* action = to->addAction(QString::fromUtf8(text));
        action->setData(id);
        connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
        return action;
    };
    // Join is enabled only while not joined, and Leave only while joined.
    const bool joined = m_core->m_joined != 0;
    add(menu, "参加する(&C)", ID_JOIN)->setEnabled(!joined);
    add(menu, "退出する(&O)", ID_LEAVE)->setEnabled(joined);
    add(menu, "みんなの所在を知る(&G)", ID_EVERYONE);
    add(menu, "サーバーとのバージョンチェック(&V)", ID_VERSION);
    QMenu* clip = menu->addMenu(QStringLiteral("クリップボードデータ"));
    add(clip, "DODarovaへ送る", ID_CLIP_PUT);
    add(clip, "DODarovaからもらう", ID_CLIP_GET);
    menu->addSeparator();
    add(menu, "接続のプロパティ(&P)", ID_CONNECT_PROP);
    add(menu, "所在の編集(&E)", ID_EDIT_PLACES);
    add(menu, "在席の自動切り替え(&A)", ID_PRESENCE);
    m_tray->DescribeOption(add(menu, "トレイに常駐(&T)", ID_TRAY_RESIDENT));
    menu->addSeparator();
    add(menu, "ヘルプ(&H)", ID_HELP);
    menu->addSeparator();
    add(menu, "最小化", ID_MINIMIZE);
    add(menu, "ﾊﾞｰｼﾞｮﾝ情報", ID_ABOUT);
    return menu;
}

void CClientDlg::ShowPopupMenu(const QPoint& globalPos) {
    if (m_closing) return;
    QMenu* menu = CreatePopupMenu();
    // The menu deletes itself when closed; popup() does not block.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

bool CClientDlg::IsCycling() const { return m_cycleTimer->IsActive(); }

void CClientDlg::UseTimerSource(ITimerSource& timers) {
    m_timers = &timers;
    // While started, the timer calls OnCycleTick every kCycleTimerMs through the chosen timer
    // source.
    m_cycleTimer =
        timers.MakeTimer(std::chrono::milliseconds(kCycleTimerMs), [this] { OnCycleTick(); });
}

void CClientDlg::ToggleCycling() {
    if (m_cycleTimer->IsActive()) {
        m_cycleTimer->Stop();
    } else {
        m_cycleTimer->Start();
    }
}

void CClientDlg::OnCycleTick() {
    // The core picks the next index. The list shows it with signals blocked, so the tick is not
    // taken for a user's choice.
    const int next = m_core->CycleToNextPlace();
    const QSignalBlocker blocker(m_placeCombo);
    m_placeCombo->setCurrentIndex(next);
}

bool CClientDlg::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    // Only events for this window or its descendants are handled; all others pass through
    // untouched.
    if (widget == nullptr || !(widget == this || isAncestorOf(widget))) return false;
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            // Neither key may end or disturb the window.
            return IsEnterOrEscape(event);
        case QEvent::ContextMenu:
            return true;  // the pop-up menu opens on the release instead
        case QEvent::MouseButtonPress:
            // A right press is swallowed, because the menu or toggle happens on the release.
            return static_cast<QMouseEvent*>(event)->button() == Qt::RightButton;
        case QEvent::MouseButtonDblClick: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::RightButton) return false;
            // A Ctrl+Shift right double click cancels the pending delayed menu, toggles cycling
            // and skips the next release. Example: the first release starts the delay, the double
            // click stops it and toggles, and the second release is ignored.
            const auto both = Qt::ControlModifier | Qt::ShiftModifier;
            if ((mouse->modifiers() & both) == both) {
                m_menuDelay->stop();
                ToggleCycling();
                m_skipRightRelease = true;
            }
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::RightButton) return false;
            const auto both = Qt::ControlModifier | Qt::ShiftModifier;
            if (m_skipRightRelease) {
                m_skipRightRelease = false;
            } else if ((mouse->modifiers() & both) == both) {
                // With Ctrl+Shift held, the menu waits one double-click interval in case a double
                // click follows.
                m_menuPos = mouse->globalPosition().toPoint();
                m_menuDelay->start(QGuiApplication::styleHints()->mouseDoubleClickInterval());
            } else {
                ShowPopupMenu(mouse->globalPosition().toPoint());
            }
            return true;
        }
        default:
            return false;
    }
}

void CClientDlg::CollectState() {
    m_settings.left = pos().x();
    m_settings.top = pos().y();
    // Start reads these values at the next run: 2 restores minimized, and bit 0 of dwData1 makes
    // the constructor reopen the everyone window.
    m_settings.showCmd = isMinimized() ? 2 : 1;
    m_settings.dwData1 = EveryoneWindowExists() ? 1 : 0;
    m_everyone->StoreSettings(m_settings);
    m_presence->KeepUsersTemporaryPlace();
}

void CClientDlg::RunExitBehaviour() {
    // Runs once, until OnEndSession clears the flag again.
    if (m_exitDone) return;
    m_exitDone = true;
    // When BeginExit returns false, there is no exchange to wait for.
    if (!m_core->BeginExit()) return;
    // Waits for the exit-time exchange with the window still painting and
    // the worker's messages still delivered; never longer than the bound.
    QEventLoop loop;
    // The deadline uses the timer source's clock. The 100 ms poll ends the loop once the exchange
    // is done or the deadline has passed, so the wait lasts at most kExitWaitMs plus one poll.
    const auto until = m_timers->Now() + std::chrono::milliseconds(CClientCore::kExitWaitMs);
    const auto poll = m_timers->MakeTimer(std::chrono::milliseconds(100), [&] {
        if (!m_core->ExitPending() || m_timers->Now() >= until) loop.quit();
    });
    poll->Start();
    loop.exec();
}

void CClientDlg::OnEndSession(bool closeWindow) {
    if (m_closing) return;
    CollectState();
    // Settings are saved before the exit wait, which may take up to its bound.
    if (m_saveSettings) m_saveSettings();
    RunExitBehaviour();
    if (closeWindow) {
        close();
    } else {
        // A session manager may still cancel the logout; the window stays usable.
        m_exitDone = false;
        m_core->ResumeAfterExit();
        m_presence->ResumeAfterExit();
    }
}

void CClientDlg::closeEvent(QCloseEvent* event) {
    // In the tray, the user's close hides; the tray's 終了 closes.
    if (!m_closing && event->spontaneous() && m_tray->TakeClose()) {
        event->ignore();
        return;
    }
    if (m_closing) {
        event->ignore();  // already closing: the running wait ends it
        return;
    }
    m_closing = true;
    // Cycling stops before the exit wait, so no tick changes the place during it.
    m_cycleTimer->Stop();
    CollectState();
    RunExitBehaviour();
    m_core->DetachWindow();
    // Destroyed before the settings are written, so that its rectangle and
    // column widths are the current ones.
    m_everyone->DestroyWindow();
    m_everyone->StoreSettings(m_settings);
    event->accept();
    emit finished();
}

void CClientDlg::SetStatusText(const std::string& utf8) {
    m_statusLine->setText(QString::fromStdString(utf8));
}

void CClientDlg::CreateEveryoneWindow() {
    // The everyone window's callback queues an everyone fetch. The watch is attached again each
    // time the window is created.
    m_everyone->Create(this, [this] { PostCommand(ID_EVERYONE); });
    m_watch->AttachTo(*m_everyone);
}

void CClientDlg::ShowEveryone(const std::vector<std::string>& names,
                              const std::vector<std::string>& places) {
    if (m_closing) return;
    // When the watch takes the snapshot, the everyone window is neither created nor shown.
    if (m_watch->OnSnapshot(names, places)) return;  // fetched for the watch alone
    // The window is created on demand, then filled and shown.
    if (!m_everyone->Exists()) CreateEveryoneWindow();
    m_everyone->ShowData(names, places);
    m_everyone->ShowNormal();
}

bool CClientDlg::EveryoneWindowExists() const { return m_everyone->Exists(); }

void CClientDlg::SetEveryoneRootName(const std::string& sjisRootName) {
    m_everyone->m_rootName = sjisRootName;
}

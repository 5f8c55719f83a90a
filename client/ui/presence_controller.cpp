/*
 * Moves the user to an away place and back when the screen locks or the session goes idle.
 * CSessionWatcher reports lock and idle changes. Each change goes to CPresenceSwitch together with
 * the join state and, on leaving, the current selection. Carry turns the switch's answer into a
 * report through place_report. ApplySettings feeds the settings to the switch at construction and
 * whenever the dialog is accepted. A choice the user makes is passed on, so that a later return
 * does not override it.
 */
#include "presence_controller.h"

#include <QDBusConnection>
#include <algorithm>

#include "client_dlg.h"
#include "place_report.h"
#include "presence_dlg.h"
#include "return_time_controller.h"
#include "session_watcher.h"

CPresenceController::CPresenceController(CClientDlg& window, ClientSettings& settings,
                                         const QDBusConnection& sessionBus,
                                         const QDBusConnection& systemBus)
    : QObject(&window), m_window(window), m_settings(settings) {
    m_watcher = new CSessionWatcher(sessionBus, systemBus, this);
    connect(m_watcher, &CSessionWatcher::lockChanged, this, &CPresenceController::OnLockChanged);
    connect(m_watcher, &CSessionWatcher::idleChanged, this, &CPresenceController::OnIdleChanged);
    // The return-time controller shares m_switch with this object.
    m_return = new CReturnTimeController(window, settings, m_switch);
    ApplySettings();
}

void CPresenceController::UserLeft() {
    m_switch.OnUserChose();
    m_return->Forget();
}

void CPresenceController::TemporaryPlaceTaken(const ShownPlace& before, const std::string& text) {
    m_switch.OnUserChose();
    m_return->TemporaryPlaceTaken(before, text);
}

void CPresenceController::KeepUsersTemporaryPlace() {
    // The temporary text when the user went away is what coming back would
    // set again; only the away report can have changed it since.
    const std::optional<ShownPlace> back = m_switch.PlaceToComeBackTo();
    // Nothing changes when there is no place to come back to or the text already matches. For
    // example, if the temporary text was "A" on leaving and the away report set "B", "B" is kept
    // aside, "A" goes back into the settings, and ResumeAfterExit restores "B".
    if (!back || m_settings.tempPlace == back->tempPlace) return;
    m_awayTempPlace = m_settings.tempPlace;
    m_settings.tempPlace = back->tempPlace;
}

void CPresenceController::ResumeAfterExit() {
    if (!m_awayTempPlace) return;
    m_settings.tempPlace = *m_awayTempPlace;
    m_awayTempPlace.reset();
}

void CPresenceController::ApplySettings() {
    PresenceOptions options;
    options.enabled = m_settings.autoAway != 0;
    options.lockPlace = m_settings.lockPlace;
    // A negative stored value is clamped to 0 minutes.
    options.idleMinutes = std::max(0, m_settings.idleMinutes);
    options.idlePlace = m_settings.idlePlace;
    m_switch.SetOptions(options);
    // With automatic switching off, the watcher is given 0 instead of the stored minutes.
    m_watcher->SetIdleMinutes(options.enabled ? options.idleMinutes : 0);
}

QString CPresenceController::UnavailableNote() const {
    // An empty note means at least one source works and the dialog has nothing to warn about.
    if (m_watcher->LockSourceAvailable() || m_watcher->IdleSourceAvailable()) return {};
    return QStringLiteral(
        "このデスクトップでは画面のロックや無操作を知る手段が見つからないため、"
        "所在は自動では切り替わりません。");
}

void CPresenceController::OpenDialog() {
    PresenceValues values;
    values.enabled = m_settings.autoAway;
    values.lockPlace = m_settings.lockPlace;
    values.idleMinutes = m_settings.idleMinutes;
    values.idlePlace = m_settings.idlePlace;
    auto* dialog = new CPresenceDlg(values, UnavailableNote(), &m_window);
    dialog->setObjectName(QStringLiteral("presenceDialog"));
    // The dialog is owned by the window and deleted when it closes; the settings change only when
    // it is accepted, and open() returns at once.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        m_settings.autoAway = dialog->m_values.enabled;
        m_settings.lockPlace = dialog->m_values.lockPlace;
        m_settings.idleMinutes = dialog->m_values.idleMinutes;
        m_settings.idlePlace = dialog->m_values.idlePlace;
        ApplySettings();
    });
    dialog->open();
}

bool CPresenceController::Joined() { return m_window.Core().m_joined != 0; }

ShownPlace CPresenceController::Now() {
    return {m_window.Core().CurrentSelection(), m_settings.tempPlace};
}

void CPresenceController::OnLockChanged(bool locked) {
    // Going away passes the current selection so the switch can remember where to come back to;
    // the return needs only the join state.
    Carry(locked ? m_switch.OnLock(Joined(), Now()) : m_switch.OnUnlock(Joined()));
}

void CPresenceController::OnIdleChanged(bool idle) {
    Carry(idle ? m_switch.OnIdle(Joined(), Now()) : m_switch.OnActive(Joined()));
}

void CPresenceController::Carry(const CPresenceSwitch::Action& action) {
    using Kind = CPresenceSwitch::Action::Kind;
    // Any other kind does nothing, and a false result from ReportShownPlace is ignored.
    if (action.kind == Kind::SetAway) {
        ReportPlaceText(m_window, m_settings, action.awayPlace);
    } else if (action.kind == Kind::Restore) {
        ReportShownPlace(m_window, m_settings, action.restore);
    }
}

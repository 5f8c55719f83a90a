// Carries out away on lock and idle for the main window: the session
// watcher's news goes through the switch, and each of its actions becomes
// the same selection and join a user's choice would make.
#pragma once

#include <QObject>
#include <QString>
#include <optional>
#include <string>

#include "presence_switch.h"

class CClientDlg;
class CReturnTimeController;
class CSessionWatcher;
class QDBusConnection;
struct ClientSettings;

class CPresenceController : public QObject {
    Q_OBJECT
public:
    CPresenceController(CClientDlg& window, ClientSettings& settings,
                        const QDBusConnection& sessionBus, const QDBusConnection& systemBus);

    // The settings changed: the switch and the idle watch follow them.
    void ApplySettings();
    // Opens "在席の自動切り替え" window-modal over the main window.
    void OpenDialog();
    // The user chose a place: the switch leaves it alone.
    void UserChosePlace() { m_switch.OnUserChose(); }
    // The user left: nothing is set back, nor is a return time kept.
    void UserLeft();
    // A temporary place was taken; `before` is what the server had.
    void TemporaryPlaceTaken(const ShownPlace& before, const std::string& text);
    // The client ends while away: the settings keep the user's own temporary
    // text, not the away place the temporary item may be showing.
    void KeepUsersTemporaryPlace();
    // The end was called off (a logout cancelled): the away place stands
    // in the temporary item again.
    void ResumeAfterExit();

    CSessionWatcher& Watcher() { return *m_watcher; }
    CReturnTimeController& Return() { return *m_return; }
    const CPresenceSwitch& Switch() const { return m_switch; }
    // The note the dialog shows when nothing reports locking or idleness.
    QString UnavailableNote() const;

private:
    void OnLockChanged(bool locked);
    void OnIdleChanged(bool idle);
    void Carry(const CPresenceSwitch::Action& action);
    ShownPlace Now();
    bool Joined();

    CClientDlg& m_window;
    ClientSettings& m_settings;
    CSessionWatcher* m_watcher = nullptr;
    CReturnTimeController* m_return = nullptr;
    CPresenceSwitch m_switch;
    // The temporary text while away, kept aside while the end runs.
    std::optional<std::string> m_awayTempPlace;
};

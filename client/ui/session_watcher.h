// Learns of a locked screen and of an idle user from the desktop's D-Bus
// services: the screensavers' "ActiveChanged" on the session bus, logind's
// session "Lock"/"Unlock" and "LockedHint" on the system bus, and the idle
// time, polled: from the screensaver (or the desktop's idle monitor), or,
// where neither answers, from the X server's screensaver extension. Every
// D-Bus call is asynchronous: a slow or missing service never holds up the
// window.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "session_watcher_idle.h"

class QDBusPendingCallWatcher;
class QTimer;

class CSessionWatcher : public QObject {
    Q_OBJECT
public:
    // How often the idle time is asked for while idleness is watched.
    static constexpr int kIdlePollMs = 5000;

    CSessionWatcher(QDBusConnection sessionBus, QDBusConnection systemBus,
                    QObject* parent = nullptr);

    // 0 stops watching idleness.
    void SetIdleMinutes(int minutes);
    void SetIdlePollMs(int ms);
    // Where idle time is read, in the order asked; tests put stand-ins here.
    void SetIdleSources(std::vector<std::unique_ptr<IIdleSource>> sources);
    // Whether any service that reports locking, or idle time, is on the
    // buses now (asks the bus daemons).
    bool LockSourceAvailable() const;
    bool IdleSourceAvailable() const;

    bool Locked() const { return m_locked; }
    bool Idle() const { return m_idle; }
    // logind told which session object is this program's.
    bool SessionFound() const { return m_sessionFound; }

signals:
    void lockChanged(bool locked);
    void idleChanged(bool idle);

private slots:
    // Slots for QDBusConnection::connect, which takes only named slots.
    void OnScreenSaverActiveChanged(bool active);
    void OnSessionLock();
    void OnSessionUnlock();
    void OnSessionPropertiesChanged(const QString& interfaceName, const QVariantMap& changed,
                                    const QStringList& invalidated);

private:
    void FindLogindSession();
    void PollIdle();
    void AskIdleTime(std::size_t sourceIndex);
    void OnIdleTime(quint64 idleMs);
    void SetLocked(bool locked);

    QDBusConnection m_session;
    QDBusConnection m_system;
    std::vector<std::unique_ptr<IIdleSource>> m_idleSources;
    QTimer* m_idlePoll = nullptr;
    int m_idleMinutes = 0;
    bool m_idlePending = false;  // one question at a time
    bool m_locked = false;
    bool m_idle = false;
    bool m_sessionFound = false;
};

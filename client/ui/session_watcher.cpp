/*
 * Turns D-Bus signals and polled idle times into two signals, lockChanged and idleChanged, each
 * emitted only when the state it tracks changes. The constructor subscribes to each screensaver's
 * ActiveChanged on the session bus. It also asks logind, asynchronously, for this process's
 * session, and subscribes to that session's Lock, Unlock and LockedHint changes only once the
 * answer arrives. Idle time is polled on a timer that runs only while SetIdleMinutes holds a
 * positive value. Each poll walks the idle sources in order until one answers.
 */
#include "session_watcher.h"

#include <unistd.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QTimer>
#include <utility>

#include "session_watcher_x11.h"

namespace {

struct ScreenSaver {
    const char* service;
    const char* path;
    const char* interfaceName;
};
// Both names are subscribed; a screensaver that is not on the bus simply sends nothing.
constexpr ScreenSaver kScreenSavers[] = {
    {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver"},
    {"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver"},
};

constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kLogindManagerPath = "/org/freedesktop/login1";
constexpr const char* kLogindManager = "org.freedesktop.login1.Manager";
constexpr const char* kLogindSession = "org.freedesktop.login1.Session";

// isServiceRegistered waits for the bus daemon's reply; the result is false when the bus is not
// connected or has no interface object.
bool Registered(const QDBusConnection& bus, const char* service) {
    if (!bus.isConnected() || bus.interface() == nullptr) return false;
    return bus.interface()->isServiceRegistered(QString::fromLatin1(service)).value();
}

}  // namespace

CSessionWatcher::CSessionWatcher(QDBusConnection sessionBus, QDBusConnection systemBus,
                                 QObject* parent)
    : QObject(parent), m_session(std::move(sessionBus)), m_system(std::move(systemBus)) {
    for (const ScreenSaver& saver : kScreenSavers) {
        m_session.connect(QString::fromLatin1(saver.service), QString::fromLatin1(saver.path),
                          QString::fromLatin1(saver.interfaceName), QStringLiteral("ActiveChanged"),
                          this, SLOT(OnScreenSaverActiveChanged(bool)));
    }
    // The desktop's services first; the X server only where they are silent.
    std::vector<std::unique_ptr<IIdleSource>> idleSources;
    idleSources.push_back(std::make_unique<CDBusIdleSource>(m_session));
    idleSources.push_back(std::make_unique<CX11IdleSource>());
    SetIdleSources(std::move(idleSources));
    // The timer is created but not started here; polling begins only when SetIdleMinutes receives
    // a positive value.
    m_idlePoll = new QTimer(this);
    m_idlePoll->setInterval(kIdlePollMs);
    connect(m_idlePoll, &QTimer::timeout, this, &CSessionWatcher::PollIdle);
    FindLogindSession();
}

void CSessionWatcher::FindLogindSession() {
    if (!m_system.isConnected()) return;
    // Signals come from this session's own object, not from ".../session/auto".
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(kLogind), QString::fromLatin1(kLogindManagerPath),
        QString::fromLatin1(kLogindManager), QStringLiteral("GetSessionByPID"));
    // logind maps this process ID to its session object; on an error reply no logind signal is
    // subscribed.
    call << static_cast<uint>(getpid());
    auto* watcher = new QDBusPendingCallWatcher(m_system.asyncCall(call), this);
    connect(
        watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
            // deleteLater is used because the watcher is still emitting finished when this runs.
            done->deleteLater();
            const QDBusPendingReply<QDBusObjectPath> reply = *done;
            if (reply.isError()) return;
            const QString path = reply.value().path();
            const QString service = QString::fromLatin1(kLogind);
            const QString session = QString::fromLatin1(kLogindSession);
            m_system.connect(service, path, session, QStringLiteral("Lock"), this,
                             SLOT(OnSessionLock()));
            m_system.connect(service, path, session, QStringLiteral("Unlock"), this,
                             SLOT(OnSessionUnlock()));
            m_system.connect(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                             QStringLiteral("PropertiesChanged"), this,
                             SLOT(OnSessionPropertiesChanged(QString, QVariantMap, QStringList)));
            // This is set only after a successful reply, so SessionFound stays false when the
            // system bus is down or logind answers with an error.
            m_sessionFound = true;
        });
}

void CSessionWatcher::SetIdleMinutes(int minutes) {
    // Negative minutes count as 0. Stopping at 0 also clears a standing idle state with one
    // idleChanged(false), so listeners are not left idle with no poll running that could end it.
    m_idleMinutes = std::max(0, minutes);
    if (m_idleMinutes == 0) {
        m_idlePoll->stop();
        if (m_idle) {
            m_idle = false;
            emit idleChanged(false);
        }
    } else if (!m_idlePoll->isActive()) {
        // Starting only when the timer is inactive keeps a change of minutes from restarting the
        // interval.
        m_idlePoll->start();
    }
}

void CSessionWatcher::SetIdlePollMs(int ms) { m_idlePoll->setInterval(ms); }

void CSessionWatcher::SetIdleSources(std::vector<std::unique_ptr<IIdleSource>> sources) {
    // A question still out went with the old sources, which answer no more.
    m_idleSources = std::move(sources);
    // Without this, PollIdle would return early on every tick from now on.
    m_idlePending = false;
}

bool CSessionWatcher::LockSourceAvailable() const {
    for (const ScreenSaver& saver : kScreenSavers) {
        if (Registered(m_session, saver.service)) return true;
    }
    // Only logind's presence on the bus is checked here, whether or not SessionFound is true yet.
    return Registered(m_system, kLogind);
}

bool CSessionWatcher::IdleSourceAvailable() const {
    for (const auto& source : m_idleSources) {
        if (source->Available()) return true;
    }
    return false;
}

void CSessionWatcher::PollIdle() {
    // A tick that arrives while a question is still unanswered is dropped, so slow replies never
    // stack up.
    if (m_idlePending) return;
    m_idlePending = true;
    AskIdleTime(0);
}

void CSessionWatcher::AskIdleTime(std::size_t sourceIndex) {
    // The first source that answers; the next is asked only when it fails.
    if (sourceIndex >= m_idleSources.size()) {
        // Every source has failed: the question ends and the idle state stays as it was.
        m_idlePending = false;
        return;
    }
    m_idleSources[sourceIndex]->Ask([this, sourceIndex](std::optional<quint64> idleMs) {
        if (!idleMs) {
            AskIdleTime(sourceIndex + 1);
            return;
        }
        m_idlePending = false;
        OnIdleTime(*idleMs);
    });
}

void CSessionWatcher::OnIdleTime(quint64 idleMs) {
    // An answer that arrives after SetIdleMinutes(0) changes nothing.
    if (m_idleMinutes <= 0) return;
    // The threshold is computed in quint64. For example, 5 minutes gives 300000 ms: an answer of
    // 299999 is not idle, and 300000 is idle.
    const bool idle = idleMs >= static_cast<quint64>(m_idleMinutes) * 60000u;
    if (idle == m_idle) return;
    m_idle = idle;
    emit idleChanged(idle);
}

void CSessionWatcher::SetLocked(bool locked) {
    // Several services report the same lock; it is told once.
    if (locked == m_locked) return;
    m_locked = locked;
    emit lockChanged(locked);
}

// Screensaver, logind Lock/Unlock and LockedHint all go through SetLocked, which collapses
// repeats.
void CSessionWatcher::OnScreenSaverActiveChanged(bool active) { SetLocked(active); }
void CSessionWatcher::OnSessionLock() { SetLocked(true); }
void CSessionWatcher::OnSessionUnlock() { SetLocked(false); }

void CSessionWatcher::OnSessionPropertiesChanged(const QString& interfaceName,
                                                 const QVariantMap& changed, const QStringList&) {
    // PropertiesChanged also arrives for other interfaces on the same object; only the session
    // interface is read.
    if (interfaceName != QString::fromLatin1(kLogindSession)) return;
    const auto hint = changed.find(QStringLiteral("LockedHint"));
    // LockedHint is acted on only when it is among the changed properties.
    if (hint != changed.end()) SetLocked(hint->toBool());
}

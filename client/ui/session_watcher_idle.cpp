/*
 * Reads idle time over the session bus by calling each known service in turn, asynchronously, and
 * passing the first successful number to the Answer callback. Available checks registration with
 * blocking calls; Ask never blocks. The chain moves to the next service inside each reply handler,
 * so done is handed along until one service answers or the list runs out.
 */
#include "session_watcher_idle.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <iterator>
#include <utility>

namespace {

// Where idle time can be read, in the order tried; both answer milliseconds.
struct IdleService {
    const char* service;
    const char* path;
    const char* interfaceName;
    const char* method;
};
constexpr IdleService kIdleServices[] = {
    {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
     "GetSessionIdleTime"},
    {"org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core",
     "org.gnome.Mutter.IdleMonitor", "GetIdletime"},
};

}  // namespace

CDBusIdleSource::CDBusIdleSource(QDBusConnection sessionBus, QObject* parent)
    : QObject(parent), m_session(std::move(sessionBus)) {}

// True when any listed service is registered, even if its call later fails; Ask then moves on to
// the next one.
bool CDBusIdleSource::Available() const {
    if (!m_session.isConnected() || m_session.interface() == nullptr) return false;
    for (const IdleService& service : kIdleServices) {
        if (m_session.interface()
                ->isServiceRegistered(QString::fromLatin1(service.service))
                .value())
            return true;
    }
    return false;
}

void CDBusIdleSource::Ask(Answer done) {
    // Answering at once lets the watcher try its next source within the same call.
    if (!m_session.isConnected()) {
        done(std::nullopt);
        return;
    }
    AskService(0, std::move(done));
}

void CDBusIdleSource::AskService(std::size_t index, Answer done) {
    // The first service that answers; the next is asked only when it fails.
    if (index >= std::size(kIdleServices)) {
        done(std::nullopt);
        return;
    }
    const IdleService& service = kIdleServices[index];
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(service.service), QString::fromLatin1(service.path),
        QString::fromLatin1(service.interfaceName), QString::fromLatin1(service.method));
    auto* watcher = new QDBusPendingCallWatcher(m_session.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, index, done = std::move(done)](QDBusPendingCallWatcher* finished) mutable {
                finished->deleteLater();
                const QDBusMessage reply = finished->reply();
                // An error reply, a missing service, or a reply with no arguments all move on to
                // the next entry; past the last entry, done receives nothing.
                if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
                    AskService(index + 1, std::move(done));
                    return;
                }
                // The first reply argument is taken as milliseconds.
                done(reply.arguments().first().toULongLong());
            });
}

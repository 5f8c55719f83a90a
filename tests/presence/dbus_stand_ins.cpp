#include "dbus_stand_ins.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QVariantMap>

PrivateBus::~PrivateBus() {
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        // Terminate first, kill only if the daemon is still running after 5 seconds, then wait
        // again so the process has ended before the QProcess goes.
        if (!m_daemon.waitForFinished(5000)) m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
}

bool PrivateBus::Start() {
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"),
                    QStringLiteral("--print-address")});
    if (!m_daemon.waitForStarted(10000)) return false;
    // The first printed line is the address. The loop waits at most 100 times 100 ms for it, and
    // an empty line makes Start fail.
    for (int i = 0; i < 100 && !m_daemon.canReadLine(); ++i) m_daemon.waitForReadyRead(100);
    m_address = QString::fromLocal8Bit(m_daemon.readLine()).trimmed();
    if (m_address.isEmpty()) return false;
    // Both variables are set, so code that opens either the session bus or the system bus reaches
    // this daemon. This only counts for connections made after Start.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toLocal8Bit());
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_address.toLocal8Bit());
    return true;
}

StandIns::StandIns(const QString& address)
    : m_bus(QDBusConnection::connectToBus(address, QStringLiteral("stand-ins"))) {}

bool StandIns::Register() {
    const auto all = QDBusConnection::ExportAllSlots;
    // Objects are exported only once. After Unregister, a later call claims the names again,
    // because exporting the same paths a second time would fail.
    if (!m_objectsRegistered) {
        m_objectsRegistered =
            m_bus.isConnected() &&
            m_bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &screenSaver,
                                 all) &&
            m_bus.registerObject(QStringLiteral("/org/freedesktop/login1"), &logind, all) &&
            m_bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &notifications,
                                 all);
    }
    return m_objectsRegistered &&
           m_bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver")) &&
           m_bus.registerService(QStringLiteral("org.gnome.ScreenSaver")) &&
           m_bus.registerService(QStringLiteral("org.freedesktop.login1")) &&
           m_bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

void StandIns::Unregister() {
    for (const char* name : {"org.freedesktop.ScreenSaver", "org.gnome.ScreenSaver",
                             "org.freedesktop.login1", "org.freedesktop.Notifications"}) {
        m_bus.unregisterService(QString::fromLatin1(name));
    }
}

void StandIns::ScreenSaverActive(const char* service, bool active) {
    const QString name = QString::fromLatin1(service);
    // The path is the service name with dots as slashes, e.g. "org.freedesktop.ScreenSaver" gives
    // "/org/freedesktop/ScreenSaver".
    const QString path =
        QLatin1Char('/') + QString(name).replace(QLatin1Char('.'), QLatin1Char('/'));
    QDBusMessage signal = QDBusMessage::createSignal(path, name, QStringLiteral("ActiveChanged"));
    signal << active;
    m_bus.send(signal);
}

void StandIns::LogindSignal(const char* name) {
    m_bus.send(QDBusMessage::createSignal(QString::fromLatin1(FakeLogindManager::kSessionPath),
                                          QStringLiteral("org.freedesktop.login1.Session"),
                                          QString::fromLatin1(name)));
}

void StandIns::LogindLockedHint(bool locked) {
    QDBusMessage signal = QDBusMessage::createSignal(
        QString::fromLatin1(FakeLogindManager::kSessionPath),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
    // PropertiesChanged carries the interface, the changed values, here only LockedHint, and an
    // empty list of invalidated names.
    signal << QStringLiteral("org.freedesktop.login1.Session")
           << QVariantMap{{QStringLiteral("LockedHint"), locked}} << QStringList();
    m_bus.send(signal);
}

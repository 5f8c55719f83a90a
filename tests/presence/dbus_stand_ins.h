// A private session bus and stand-ins for the desktop services the client
// listens to: the screensavers, logind's manager and session object, the
// idle time. Each stand-in answers from fields the test sets and sends the
// signals the test asks for.
#pragma once

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// dbus-daemon run for the test: its address is put in both bus variables, so
// the client's "system" bus is this one too.
class PrivateBus {
public:
    ~PrivateBus();
    bool Start();
    QString Address() const { return m_address; }

private:
    QProcess m_daemon;
    QString m_address;
};

class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    uint idleMs = 0;
public slots:
    uint GetSessionIdleTime() { return idleMs; }
};

class FakeLogindManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    static constexpr const char* kSessionPath = "/org/freedesktop/login1/session/_31";
public slots:
    QDBusObjectPath GetSessionByPID(uint) {
        return QDBusObjectPath(QString::fromLatin1(kSessionPath));
    }
};

class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QStringList summaries;
    QStringList bodies;
public slots:
    uint Notify(const QString&, uint, const QString&, const QString& summary, const QString& body,
                const QStringList&, const QVariantMap&, int) {
        summaries << summary;
        bodies << body;
        return static_cast<uint>(summaries.size());
    }
};

// Registers the stand-ins on a connection of their own.
class StandIns {
public:
    explicit StandIns(const QString& address);
    bool Register();
    void Unregister();

    // The signals of each service.
    void ScreenSaverActive(const char* service, bool active);
    void LogindSignal(const char* name);
    void LogindLockedHint(bool locked);

    FakeScreenSaver screenSaver;
    FakeLogindManager logind;
    FakeNotifications notifications;

private:
    QDBusConnection m_bus;
    bool m_objectsRegistered = false;
};

// Where the session watcher reads how long the user has been idle. The
// watcher asks its sources in order and takes the first answer, so the
// desktop's D-Bus services and the X server's screensaver extension go
// through one path.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QtGlobal>
#include <cstddef>
#include <functional>
#include <optional>

class IIdleSource {
public:
    // The idle time in milliseconds, or nothing when the source could not
    // tell (the next one is then asked).
    using Answer = std::function<void(std::optional<quint64> idleMs)>;

    virtual ~IIdleSource() = default;
    // Whether the source can be asked at all on this desktop now.
    virtual bool Available() const = 0;
    // Answers through `done`, at once or later; never both, always once
    // unless the source is destroyed first.
    virtual void Ask(Answer done) = 0;
};

// The screensaver's "GetSessionIdleTime", then the desktop's idle monitor;
// asynchronous, so a slow service never holds up the window.
class CDBusIdleSource : public QObject, public IIdleSource {
    Q_OBJECT
public:
    explicit CDBusIdleSource(QDBusConnection sessionBus, QObject* parent = nullptr);

    bool Available() const override;
    void Ask(Answer done) override;

private:
    void AskService(std::size_t index, Answer done);

    QDBusConnection m_session;
};

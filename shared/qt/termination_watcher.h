// Turns SIGTERM (and SIGINT, SIGHUP) into a Qt signal on the GUI thread, so
// that a program told to stop closes its main window the normal way and
// saves what it must. The handler only writes one byte to a pipe; the read
// end wakes the event loop through a QSocketNotifier.
#pragma once

#include <QObject>

class QSocketNotifier;

class CTerminationWatcher : public QObject {
    Q_OBJECT
public:
    explicit CTerminationWatcher(QObject* parent = nullptr);
    ~CTerminationWatcher() override;
    bool IsActive() const { return m_notifier != nullptr; }

signals:
    void terminationRequested();

private:
    void OnReadable();
    QSocketNotifier* m_notifier = nullptr;
};

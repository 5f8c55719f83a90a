// What the listener's workers reach of the server window. Requests that need
// no view work are carried out on the worker's own thread; the others and
// the listener's information go on to the window's thread and are waited
// for, as before; status texts are only noted: the worker goes on at once, and the
// status line shows the latest text a moment later. A busy server changes its
// status several times per request, and waiting for the window's thread and a
// repaint each time cost more than the request itself.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "message_target.h"

class CStatusLineTarget : public QObject, public IMessageTarget {
    Q_OBJECT
public:
    // How often the status line follows the listener at most.
    static constexpr int kRefreshMs = 100;

    // `window` receives every message but the status texts and the requests
    // `serveHere` carries out on the calling thread (it says so by returning
    // true); `show` runs on this object's thread (the window's) with the
    // latest text (UTF-8).
    CStatusLineTarget(IMessageTarget& window, std::function<void(const std::string&)> show,
                      std::function<bool(REQUEST_EXCHANGE&)> serveHere, QObject* parent);

    MessageResult SendMessage(const WindowMessage& message) override;
    bool PostMessage(const WindowMessage& message) override;

    // Window thread: a text noted before now is older than what the window
    // is about to show itself, so it is dropped.
    void DropPending();

private:
    void Note(std::string text);
    void ShowPending();

    IMessageTarget& m_window;
    std::function<void(const std::string&)> m_show;
    std::function<bool(REQUEST_EXCHANGE&)> m_serveHere;
    QTimer m_timer;
    std::mutex m_mutex;
    std::optional<std::string> m_pending;  // under m_mutex
    bool m_scheduled = false;              // under m_mutex: the timer is started or about to be
};

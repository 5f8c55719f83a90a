#include "server_dlg_status.h"

#include "socket_layer.h"

CStatusLineTarget::CStatusLineTarget(IMessageTarget& window,
                                     std::function<void(const std::string&)> show,
                                     std::function<bool(REQUEST_EXCHANGE&)> serveHere,
                                     QObject* parent)
    : QObject(parent),
      m_window(window),
      m_show(std::move(show)),
      m_serveHere(std::move(serveHere)) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(kRefreshMs);
    connect(&m_timer, &QTimer::timeout, this, &CStatusLineTarget::ShowPending);
}

MessageResult CStatusLineTarget::SendMessage(const WindowMessage& message) {
    if (const auto* request = std::get_if<WM_SERVER_REQUEST>(&message)) {
        if (m_serveHere && request->exchange != nullptr && m_serveHere(*request->exchange))
            return 0;
        return m_window.SendMessage(message);
    }
    const auto* status = std::get_if<WM_SERVER_STATUS>(&message);
    if (status == nullptr) return m_window.SendMessage(message);
    // The text lives only as long as this call: copy it.
    const char* text = status->text != nullptr ? status->text : ServerStatusText(status->status);
    // An empty text leaves the status line as it is.
    if (*text != '\0') Note(text);
    return 0;
}

bool CStatusLineTarget::PostMessage(const WindowMessage& message) {
    if (std::holds_alternative<WM_SERVER_STATUS>(message)) {
        SendMessage(message);
        return true;
    }
    return m_window.PostMessage(message);
}

void CStatusLineTarget::Note(std::string text) {
    std::lock_guard lock(m_mutex);
    m_pending = std::move(text);
    if (m_scheduled) return;
    m_scheduled = true;
    // The timer belongs to the window's thread; it is started there. Qt
    // drops the call if this object is gone by then.
    QMetaObject::invokeMethod(
        this, [this] { m_timer.start(); }, Qt::QueuedConnection);
}

void CStatusLineTarget::DropPending() {
    std::lock_guard lock(m_mutex);
    m_pending.reset();
}

void CStatusLineTarget::ShowPending() {
    std::optional<std::string> text;
    {
        std::lock_guard lock(m_mutex);
        text.swap(m_pending);
        m_scheduled = false;
    }
    if (text) m_show(*text);
}

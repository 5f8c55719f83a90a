#include "server_dlg_status.h"

#include "socket_layer.h"

CStatusLineTarget::CStatusLineTarget(IMessageTarget& window,
                                     std::function<void(const std::string&)> show, QObject* parent)
    : QObject(parent), window_(window), show_(std::move(show)) {
    timer_.setSingleShot(true);
    timer_.setInterval(kRefreshMs);
    connect(&timer_, &QTimer::timeout, this, &CStatusLineTarget::ShowPending);
}

LRESULT CStatusLineTarget::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg != WM_SERVER_STATUS) return window_.SendMessage(msg, wParam, lParam);
    // The text lives only as long as this call: copy it.
    const char* text = lParam != 0 ? reinterpret_cast<const char*>(lParam)
                                   : ServerStatusText(static_cast<int>(wParam));
    // An empty text leaves the status line as it is.
    if (text != nullptr && *text != '\0') Note(text);
    return 0;
}

bool CStatusLineTarget::PostMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_SERVER_STATUS) {
        SendMessage(msg, wParam, lParam);
        return true;
    }
    return window_.PostMessage(msg, wParam, lParam);
}

void CStatusLineTarget::Note(std::string text) {
    std::lock_guard lock(mutex_);
    pending_ = std::move(text);
    if (scheduled_) return;
    scheduled_ = true;
    // The timer belongs to the window's thread; it is started there. Qt
    // drops the call if this object is gone by then.
    QMetaObject::invokeMethod(
        this, [this] { timer_.start(); }, Qt::QueuedConnection);
}

void CStatusLineTarget::DropPending() {
    std::lock_guard lock(mutex_);
    pending_.reset();
}

void CStatusLineTarget::ShowPending() {
    std::optional<std::string> text;
    {
        std::lock_guard lock(mutex_);
        text.swap(pending_);
        scheduled_ = false;
    }
    if (text) show_(*text);
}

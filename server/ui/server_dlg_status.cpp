#include "server_dlg_status.h"

#include "socket_layer.h"

CStatusLineTarget::CStatusLineTarget(IMessageTarget& window,
                                     std::function<void(const std::string&)> show, QObject* parent)
    : QObject(parent), window_(window), show_(std::move(show)) {
    timer_.setSingleShot(true);
    timer_.setInterval(kRefreshMs);
    connect(&timer_, &QTimer::timeout, this, &CStatusLineTarget::ShowPending);
}

MessageResult CStatusLineTarget::SendMessage(const WindowMessage& message) {
    const auto* status = std::get_if<WM_SERVER_STATUS>(&message);
    if (status == nullptr) return window_.SendMessage(message);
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
    return window_.PostMessage(message);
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

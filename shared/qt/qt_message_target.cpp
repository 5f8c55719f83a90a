#include "qt_message_target.h"

#include <QMetaObject>

QtMessageTarget::QtMessageTarget(MessageHandler handler, QObject* parent)
    : QObject(parent), queue_(std::move(handler), [this] { ScheduleDispatch(); }) {
    queue_.SetOwnerThread(std::this_thread::get_id());
}

QtMessageTarget::~QtMessageTarget() { queue_.Close(); }

LRESULT QtMessageTarget::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    return queue_.SendMessage(msg, wParam, lParam);
}

bool QtMessageTarget::PostMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    return queue_.PostMessage(msg, wParam, lParam);
}

void QtMessageTarget::Close() { queue_.Close(); }

void QtMessageTarget::ScheduleDispatch() {
    // Called from any thread; the queued call runs on this object's thread,
    // and Qt drops it if the object has been destroyed meanwhile.
    QMetaObject::invokeMethod(
        this, [this] { queue_.Dispatch(); }, Qt::QueuedConnection);
}

#include "qt_message_target.h"

#include <QMetaObject>

QtMessageTarget::QtMessageTarget(MessageHandler handler, QObject* parent)
    : QObject(parent), queue_(std::move(handler), [this] { ScheduleDispatch(); }) {
    queue_.SetOwnerThread(std::this_thread::get_id());
}

QtMessageTarget::~QtMessageTarget() { queue_.Close(); }

MessageResult QtMessageTarget::SendMessage(const WindowMessage& message) {
    return queue_.SendMessage(message);
}

bool QtMessageTarget::PostMessage(const WindowMessage& message) {
    return queue_.PostMessage(message);
}

void QtMessageTarget::Close() { queue_.Close(); }

void QtMessageTarget::ScheduleDispatch() {
    // Called from any thread; the queued call runs on this object's thread,
    // and Qt drops it if the object has been destroyed meanwhile.
    QMetaObject::invokeMethod(
        this, [this] { queue_.Dispatch(); }, Qt::QueuedConnection);
}

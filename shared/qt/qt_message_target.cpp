#include "qt_message_target.h"

#include <QMetaObject>

QtMessageTarget::QtMessageTarget(MessageHandler handler, QObject* parent)
    : QObject(parent), m_queue(std::move(handler), [this] { ScheduleDispatch(); }) {
    m_queue.SetOwnerThread(std::this_thread::get_id());
}

QtMessageTarget::~QtMessageTarget() { m_queue.Close(); }

MessageResult QtMessageTarget::SendMessage(const WindowMessage& message) {
    return m_queue.SendMessage(message);
}

bool QtMessageTarget::PostMessage(const WindowMessage& message) {
    return m_queue.PostMessage(message);
}

void QtMessageTarget::Close() { m_queue.Close(); }

void QtMessageTarget::ScheduleDispatch() {
    // Called from any thread; the queued call runs on this object's thread,
    // and Qt drops it if the object has been destroyed meanwhile.
    QMetaObject::invokeMethod(
        this, [this] { m_queue.Dispatch(); }, Qt::QueuedConnection);
}

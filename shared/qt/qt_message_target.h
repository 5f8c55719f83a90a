// The message layer over Qt's event loop: a window's messages run on the GUI
// thread. Sends from workers block until the GUI thread has handled them;
// posts are queued. Close() (when the window goes away) releases every
// waiting worker with a result of 0.
#pragma once

#include <QObject>

#include "message_target.h"

class QtMessageTarget : public QObject, public IMessageTarget {
    Q_OBJECT
public:
    // Must be constructed on the GUI thread, which becomes the owner.
    explicit QtMessageTarget(MessageHandler handler, QObject* parent = nullptr);
    ~QtMessageTarget() override;

    MessageResult SendMessage(const WindowMessage& message) override;
    bool PostMessage(const WindowMessage& message) override;
    void Close();

private:
    void ScheduleDispatch();
    MessageQueueTarget m_queue;
};

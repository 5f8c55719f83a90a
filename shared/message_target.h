// Window messages between socket workers and the window that owns them.
//
// Every window has one owner thread. A synchronous send from another thread
// queues the message, wakes the owner and blocks until the owner has run the
// handler, then returns its result; a send from the owner thread runs the
// handler at once. A post only queues. Once the target is closed, queued and
// later sends return 0 without running anything, so a worker never waits on a
// window that has gone away.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "window_messages.h"

// What a socket object knows of its window.
class IMessageTarget {
public:
    virtual ~IMessageTarget() = default;
    virtual MessageResult SendMessage(const WindowMessage& message) = 0;
    virtual bool PostMessage(const WindowMessage& message) = 0;
};

using MessageHandler = std::function<MessageResult(const WindowMessage& message)>;

// The queue both implementations share. The owner thread calls Dispatch()
// whenever it is woken; `wake` tells the owner that something is queued.
class MessageQueueTarget : public IMessageTarget {
public:
    MessageQueueTarget(MessageHandler handler, std::function<void()> wake);
    ~MessageQueueTarget() override;

    MessageResult SendMessage(const WindowMessage& message) override;
    bool PostMessage(const WindowMessage& message) override;

    // Runs a task on the owner thread and waits for it (at once on the owner).
    void Invoke(const std::function<void()>& task);

    // Owner thread: runs every queued message and task, in order.
    void Dispatch();
    bool HasPending() const;

    // Refuse further messages; sends waiting now return 0.
    void Close();
    bool IsClosed() const;

    void SetOwnerThread(std::thread::id id);
    bool OnOwnerThread() const;

private:
    struct Item;
    void WaitFor(const std::shared_ptr<Item>& item);

    MessageHandler m_handler;
    std::function<void()> m_wake;
    mutable std::mutex m_mutex;
    std::condition_variable m_done;
    std::deque<std::shared_ptr<Item>> m_queue;
    bool m_closed = false;
    int m_waiters = 0;  // senders blocked in WaitFor
    std::thread::id m_owner;
};

// A window thread without any GUI: a plain event loop on a thread of its own.
// Used by the headless server and by tests.
class EventLoopWindow : public IMessageTarget {
public:
    explicit EventLoopWindow(MessageHandler handler);
    ~EventLoopWindow() override;  // closes and joins

    MessageResult SendMessage(const WindowMessage& message) override;
    bool PostMessage(const WindowMessage& message) override;
    void Invoke(const std::function<void()>& task);
    void Stop();  // closes the queue and joins the thread
    std::thread::id ThreadId() const;

private:
    void Loop();
    std::mutex m_wakeMutex;
    std::condition_variable m_wakeCv;
    bool m_woken = false;
    bool m_stopping = false;
    std::unique_ptr<MessageQueueTarget> m_queue;
    std::thread m_thread;
};

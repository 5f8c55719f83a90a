#include "message_target.h"

#include <utility>

// One queued message or task. A sender waits until its item is Done or
// Dropped; an item that is Running is always finished before its sender
// returns, because the handler may still be reading what the sender's
// message points to.
struct MessageQueueTarget::Item {
    enum class State { Queued, Running, Done, Dropped };
    WindowMessage message;
    std::function<void()> task;  // set for Invoke, else the handler runs
    bool waited = false;         // a sender blocks on it (send or invoke)
    State state = State::Queued;
    MessageResult result = 0;
};

MessageQueueTarget::MessageQueueTarget(MessageHandler handler, std::function<void()> wake)
    : m_handler(std::move(handler)), m_wake(std::move(wake)), m_owner(std::this_thread::get_id()) {}

MessageQueueTarget::~MessageQueueTarget() {
    Close();
    // Senders woken by Close() still touch the mutex on their way out.
    std::unique_lock guard(m_mutex);
    m_done.wait(guard, [this] { return m_waiters == 0; });
}

// Blocks the calling (non-owner) thread until the owner has run `item` or the
// target has dropped it.
void MessageQueueTarget::WaitFor(const std::shared_ptr<Item>& item) {
    std::unique_lock guard(m_mutex);
    m_done.wait(guard, [&] {
        return item->state == Item::State::Done || item->state == Item::State::Dropped;
    });
    --m_waiters;
    if (m_waiters == 0 && m_closed) {
        m_done.notify_all();  // under the lock: the destructor may be waiting
    }
}

MessageResult MessageQueueTarget::SendMessage(const WindowMessage& message) {
    if (OnOwnerThread()) {
        if (IsClosed() || !m_handler) {
            return 0;
        }
        return m_handler(message);
    }
    auto item = std::make_shared<Item>();
    item->message = message;
    item->waited = true;
    {
        std::lock_guard guard(m_mutex);
        if (m_closed) {
            return 0;
        }
        m_queue.push_back(item);
        ++m_waiters;
    }
    if (m_wake) {
        m_wake();
    }
    WaitFor(item);
    return item->state == Item::State::Done ? item->result : 0;
}

bool MessageQueueTarget::PostMessage(const WindowMessage& message) {
    auto item = std::make_shared<Item>();
    item->message = message;
    {
        std::lock_guard guard(m_mutex);
        if (m_closed) {
            return false;
        }
        m_queue.push_back(std::move(item));
    }
    if (m_wake) {
        m_wake();
    }
    return true;
}

void MessageQueueTarget::Invoke(const std::function<void()>& task) {
    if (OnOwnerThread()) {
        if (!IsClosed()) {
            task();
        }
        return;
    }
    auto item = std::make_shared<Item>();
    item->task = task;
    item->waited = true;
    {
        std::lock_guard guard(m_mutex);
        if (m_closed) {
            return;
        }
        m_queue.push_back(item);
        ++m_waiters;
    }
    if (m_wake) {
        m_wake();
    }
    WaitFor(item);
}

void MessageQueueTarget::Dispatch() {
    for (;;) {
        std::shared_ptr<Item> item;
        {
            std::lock_guard guard(m_mutex);
            if (m_queue.empty() || m_closed) {
                return;
            }
            item = std::move(m_queue.front());
            m_queue.pop_front();
            item->state = Item::State::Running;
        }
        MessageResult result = 0;
        if (item->task) {
            item->task();
        } else if (m_handler) {
            result = m_handler(item->message);
        }
        {
            std::lock_guard guard(m_mutex);
            item->result = result;
            item->state = Item::State::Done;
        }
        if (item->waited) {
            m_done.notify_all();
        }
    }
}

bool MessageQueueTarget::HasPending() const {
    std::lock_guard guard(m_mutex);
    return !m_queue.empty();
}

void MessageQueueTarget::Close() {
    {
        std::lock_guard guard(m_mutex);
        m_closed = true;
        for (auto& item : m_queue) {
            item->state = Item::State::Dropped;
        }
        m_queue.clear();
    }
    m_done.notify_all();
}

bool MessageQueueTarget::IsClosed() const {
    std::lock_guard guard(m_mutex);
    return m_closed;
}

void MessageQueueTarget::SetOwnerThread(std::thread::id id) {
    std::lock_guard guard(m_mutex);
    m_owner = id;
}

bool MessageQueueTarget::OnOwnerThread() const {
    std::lock_guard guard(m_mutex);
    return m_owner == std::this_thread::get_id();
}

// ---- EventLoopWindow ----

EventLoopWindow::EventLoopWindow(MessageHandler handler) {
    m_queue = std::make_unique<MessageQueueTarget>(std::move(handler), [this] {
        {
            std::lock_guard guard(m_wakeMutex);
            m_woken = true;
        }
        m_wakeCv.notify_one();
    });
    // Until the loop thread exists nobody is the owner, so an early send queues.
    m_queue->SetOwnerThread(std::thread::id());
    m_thread = std::thread([this] { Loop(); });
    m_queue->SetOwnerThread(m_thread.get_id());
}

EventLoopWindow::~EventLoopWindow() {
    Stop();
    if (m_thread.joinable()) {
        m_thread.detach();  // destroyed by its own handler: nothing left to wait for
    }
}

MessageResult EventLoopWindow::SendMessage(const WindowMessage& message) {
    return m_queue->SendMessage(message);
}

bool EventLoopWindow::PostMessage(const WindowMessage& message) {
    return m_queue->PostMessage(message);
}

void EventLoopWindow::Invoke(const std::function<void()>& task) { m_queue->Invoke(task); }

void EventLoopWindow::Stop() {
    m_queue->Close();
    {
        std::lock_guard guard(m_wakeMutex);
        m_stopping = true;
    }
    m_wakeCv.notify_one();
    // Stopped from one of its own handlers, the loop ends once that returns;
    // whoever destroys the window joins it then.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) {
        m_thread.join();
    }
}

std::thread::id EventLoopWindow::ThreadId() const { return m_thread.get_id(); }

void EventLoopWindow::Loop() {
    for (;;) {
        {
            std::unique_lock guard(m_wakeMutex);
            m_wakeCv.wait(guard, [this] { return m_woken || m_stopping; });
            m_woken = false;
            if (m_stopping) {
                return;
            }
        }
        m_queue->Dispatch();
    }
}

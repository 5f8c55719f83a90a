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
    : handler_(std::move(handler)), wake_(std::move(wake)), owner_(std::this_thread::get_id()) {}

MessageQueueTarget::~MessageQueueTarget() {
    Close();
    // Senders woken by Close() still touch the mutex on their way out.
    std::unique_lock guard(mutex_);
    done_.wait(guard, [this] { return waiters_ == 0; });
}

// Blocks the calling (non-owner) thread until the owner has run `item` or the
// target has dropped it.
void MessageQueueTarget::WaitFor(const std::shared_ptr<Item>& item) {
    std::unique_lock guard(mutex_);
    done_.wait(guard, [&] {
        return item->state == Item::State::Done || item->state == Item::State::Dropped;
    });
    --waiters_;
    if (waiters_ == 0 && closed_) {
        done_.notify_all();  // under the lock: the destructor may be waiting
    }
}

MessageResult MessageQueueTarget::SendMessage(const WindowMessage& message) {
    if (OnOwnerThread()) {
        if (IsClosed() || !handler_) {
            return 0;
        }
        return handler_(message);
    }
    auto item = std::make_shared<Item>();
    item->message = message;
    item->waited = true;
    {
        std::lock_guard guard(mutex_);
        if (closed_) {
            return 0;
        }
        queue_.push_back(item);
        ++waiters_;
    }
    if (wake_) {
        wake_();
    }
    WaitFor(item);
    return item->state == Item::State::Done ? item->result : 0;
}

bool MessageQueueTarget::PostMessage(const WindowMessage& message) {
    auto item = std::make_shared<Item>();
    item->message = message;
    {
        std::lock_guard guard(mutex_);
        if (closed_) {
            return false;
        }
        queue_.push_back(std::move(item));
    }
    if (wake_) {
        wake_();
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
        std::lock_guard guard(mutex_);
        if (closed_) {
            return;
        }
        queue_.push_back(item);
        ++waiters_;
    }
    if (wake_) {
        wake_();
    }
    WaitFor(item);
}

void MessageQueueTarget::Dispatch() {
    for (;;) {
        std::shared_ptr<Item> item;
        {
            std::lock_guard guard(mutex_);
            if (queue_.empty() || closed_) {
                return;
            }
            item = std::move(queue_.front());
            queue_.pop_front();
            item->state = Item::State::Running;
        }
        MessageResult result = 0;
        if (item->task) {
            item->task();
        } else if (handler_) {
            result = handler_(item->message);
        }
        {
            std::lock_guard guard(mutex_);
            item->result = result;
            item->state = Item::State::Done;
        }
        if (item->waited) {
            done_.notify_all();
        }
    }
}

bool MessageQueueTarget::HasPending() const {
    std::lock_guard guard(mutex_);
    return !queue_.empty();
}

void MessageQueueTarget::Close() {
    {
        std::lock_guard guard(mutex_);
        closed_ = true;
        for (auto& item : queue_) {
            item->state = Item::State::Dropped;
        }
        queue_.clear();
    }
    done_.notify_all();
}

bool MessageQueueTarget::IsClosed() const {
    std::lock_guard guard(mutex_);
    return closed_;
}

void MessageQueueTarget::SetOwnerThread(std::thread::id id) {
    std::lock_guard guard(mutex_);
    owner_ = id;
}

bool MessageQueueTarget::OnOwnerThread() const {
    std::lock_guard guard(mutex_);
    return owner_ == std::this_thread::get_id();
}

// ---- EventLoopWindow ----

EventLoopWindow::EventLoopWindow(MessageHandler handler) {
    queue_ = std::make_unique<MessageQueueTarget>(std::move(handler), [this] {
        {
            std::lock_guard guard(wakeMutex_);
            woken_ = true;
        }
        wakeCv_.notify_one();
    });
    // Until the loop thread exists nobody is the owner, so an early send queues.
    queue_->SetOwnerThread(std::thread::id());
    thread_ = std::thread([this] { Loop(); });
    queue_->SetOwnerThread(thread_.get_id());
}

EventLoopWindow::~EventLoopWindow() {
    Stop();
    if (thread_.joinable()) {
        thread_.detach();  // destroyed by its own handler: nothing left to wait for
    }
}

MessageResult EventLoopWindow::SendMessage(const WindowMessage& message) {
    return queue_->SendMessage(message);
}

bool EventLoopWindow::PostMessage(const WindowMessage& message) {
    return queue_->PostMessage(message);
}

void EventLoopWindow::Invoke(const std::function<void()>& task) { queue_->Invoke(task); }

void EventLoopWindow::Stop() {
    queue_->Close();
    {
        std::lock_guard guard(wakeMutex_);
        stopping_ = true;
    }
    wakeCv_.notify_one();
    // Stopped from one of its own handlers, the loop ends once that returns;
    // whoever destroys the window joins it then.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
        thread_.join();
    }
}

std::thread::id EventLoopWindow::ThreadId() const { return thread_.get_id(); }

void EventLoopWindow::Loop() {
    for (;;) {
        {
            std::unique_lock guard(wakeMutex_);
            wakeCv_.wait(guard, [this] { return woken_ || stopping_; });
            woken_ = false;
            if (stopping_) {
                return;
            }
        }
        queue_->Dispatch();
    }
}

/*
 * Checks the message targets that the socket objects report to. EventLoopWindow runs its handler
 * on a thread of its own. MessageQueueTarget keeps posted messages until its owner calls Dispatch.
 * SendMessage from another thread waits for the handler's result, while a send from the owner
 * thread runs the handler at once. Close releases waiting senders with 0 and refuses later sends
 * and posts, and Invoke runs a task in order with posted messages. Code reads back the requestCode
 * of a WM_SOCK_DONE, which serves as the number each test carries.
 */
#include "message_target.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

// The number a test message carries.
MessageResult Code(const WindowMessage& message) {
    const auto* done = std::get_if<WM_SOCK_DONE>(&message);
    // Any message other than WM_SOCK_DONE gives -1, so a handler that adds to Code shows a wrong
    // kind of message at once.
    return done != nullptr ? static_cast<MessageResult>(done->requestCode) : -1;
}

TEST(MessageTarget, SendFromAnotherThreadRunsOnOwnerAndReturnsResult) {
    std::thread::id ranOn;
    EventLoopWindow window([&](const WindowMessage& message) {
        ranOn = std::this_thread::get_id();
        return Code(message) + 1;
    });
    // The handler returns requestCode + 1, so 5 comes back as 6 only if SendMessage waited for the
    // handler on the window's thread.
    EXPECT_EQ(window.SendMessage(WM_SOCK_DONE{5}), 6);
    EXPECT_EQ(ranOn, window.ThreadId());
    EXPECT_NE(ranOn, std::this_thread::get_id());
}

TEST(MessageTarget, SendFromOwnerThreadRunsAtOnce) {
    // A handler that sends to its own window must not wait for itself.
    EventLoopWindow* self = nullptr;
    EventLoopWindow window([&](const WindowMessage& message) -> MessageResult {
        if (Code(message) == 1) {
            // The inner send runs at once on the owner thread and returns 40, so the outer send
            // gives 41; waiting in a queue here would block forever.
            return self->SendMessage(WM_SOCK_DONE{2}) + 1;
        }
        return 40;
    });
    self = &window;
    EXPECT_EQ(window.SendMessage(WM_SOCK_DONE{1}), 41);
}

TEST(MessageTarget, PostOnlyQueuesUntilTheOwnerDispatches) {
    int handled = 0;
    MessageQueueTarget target(
        [&](const WindowMessage& message) -> MessageResult {
            // Adds up requestCodes, so two posts of 5 and 7 give 12 after one Dispatch, and 0
            // before it.
            handled += static_cast<int>(Code(message));
            return 0;
        },
        [] {});
    ASSERT_TRUE(target.OnOwnerThread());  // the constructing thread owns it
    EXPECT_TRUE(target.PostMessage(WM_SOCK_DONE{5}));
    EXPECT_TRUE(target.PostMessage(WM_SOCK_DONE{7}));
    EXPECT_EQ(handled, 0);
    EXPECT_TRUE(target.HasPending());
    target.Dispatch();
    EXPECT_EQ(handled, 12);
    EXPECT_FALSE(target.HasPending());
}

TEST(MessageTarget, CloseReleasesWaitingSendersAndRefusesLaterOnes) {
    std::atomic<int> handled{0};
    std::promise<void> queued;
    MessageQueueTarget target(
        [&](const WindowMessage&) -> MessageResult {
            ++handled;
            return 9;
        },
        [&] { queued.set_value(); });
    // Nobody dispatches: the sender waits until the target is closed.
    auto pending =
        std::async(std::launch::async, [&] { return target.SendMessage(WM_SHOW_EVERYONE{}); });
    // Close is called only after the second callable has run, so the sender's message is already
    // waiting when the target closes.
    queued.get_future().wait();
    target.Close();
    // The result is 0, not the handler's 9, because the queued message is dropped unhandled;
    // handled stays 0, as the last check shows.
    EXPECT_EQ(pending.get(), 0);

    auto later =
        std::async(std::launch::async, [&] { return target.SendMessage(WM_SHOW_EVERYONE{}); });
    EXPECT_EQ(later.get(), 0);
    EXPECT_EQ(target.SendMessage(WM_SHOW_EVERYONE{}), 0);  // from the owner too
    EXPECT_FALSE(target.PostMessage(WM_SHOW_EVERYONE{}));
    // Dispatch after Close runs nothing, so a post refused after Close leaves no message behind
    // either.
    target.Dispatch();
    EXPECT_EQ(handled.load(), 0);
}

TEST(MessageTarget, InvokeRunsTaskOnOwnerThreadInOrderWithMessages) {
    std::vector<int> order;
    EventLoopWindow window([&](const WindowMessage& message) -> MessageResult {
        order.push_back(static_cast<int>(Code(message)));
        return 0;
    });
    window.PostMessage(WM_SOCK_DONE{1});
    std::thread::id ranOn;
    window.Invoke([&] {
        ranOn = std::this_thread::get_id();
        order.push_back(2);
    });
    EXPECT_EQ(ranOn, window.ThreadId());
    // The task was given after the post, so 1 must be handled before the task pushes 2.
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

}  // namespace

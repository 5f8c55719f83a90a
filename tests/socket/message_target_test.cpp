#include "shared/message_target.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(MessageTarget, SendFromAnotherThreadRunsOnOwnerAndReturnsResult) {
    std::thread::id ranOn;
    EventLoopWindow window([&](UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        ranOn = std::this_thread::get_id();
        return static_cast<LRESULT>(msg + w + static_cast<WPARAM>(l));
    });
    EXPECT_EQ(window.SendMessage(WM_USER, 2, 3), WM_USER + 5);
    EXPECT_EQ(ranOn, window.ThreadId());
    EXPECT_NE(ranOn, std::this_thread::get_id());
}

TEST(MessageTarget, SendFromOwnerThreadRunsAtOnce) {
    // A handler that sends to its own window must not wait for itself.
    EventLoopWindow* self = nullptr;
    EventLoopWindow window([&](UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg == 1) {
            return self->SendMessage(2, 0, 0) + 1;
        }
        return 40;
    });
    self = &window;
    EXPECT_EQ(window.SendMessage(1, 0, 0), 41);
}

TEST(MessageTarget, PostOnlyQueuesUntilTheOwnerDispatches) {
    int handled = 0;
    MessageQueueTarget target(
        [&](UINT, WPARAM w, LPARAM) -> LRESULT {
            handled += static_cast<int>(w);
            return 0;
        },
        [] {});
    ASSERT_TRUE(target.OnOwnerThread());  // the constructing thread owns it
    EXPECT_TRUE(target.PostMessage(WM_USER, 5, 0));
    EXPECT_TRUE(target.PostMessage(WM_USER, 7, 0));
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
        [&](UINT, WPARAM, LPARAM) -> LRESULT {
            ++handled;
            return 9;
        },
        [&] { queued.set_value(); });
    // Nobody dispatches: the sender waits until the target is closed.
    auto pending =
        std::async(std::launch::async, [&] { return target.SendMessage(WM_USER, 0, 0); });
    queued.get_future().wait();
    target.Close();
    EXPECT_EQ(pending.get(), 0);

    auto later = std::async(std::launch::async, [&] { return target.SendMessage(WM_USER, 0, 0); });
    EXPECT_EQ(later.get(), 0);
    EXPECT_EQ(target.SendMessage(WM_USER, 0, 0), 0);  // from the owner too
    EXPECT_FALSE(target.PostMessage(WM_USER, 0, 0));
    target.Dispatch();
    EXPECT_EQ(handled.load(), 0);
}

TEST(MessageTarget, InvokeRunsTaskOnOwnerThreadInOrderWithMessages) {
    std::vector<int> order;
    EventLoopWindow window([&](UINT, WPARAM w, LPARAM) -> LRESULT {
        order.push_back(static_cast<int>(w));
        return 0;
    });
    window.PostMessage(WM_USER, 1, 0);
    std::thread::id ranOn;
    window.Invoke([&] {
        ranOn = std::this_thread::get_id();
        order.push_back(2);
    });
    EXPECT_EQ(ranOn, window.ThreadId());
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

}  // namespace

// Time that moves only when a test moves it. Advance() runs every tick that
// falls due on the way, in the order they fall due, on the caller's thread.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "timer_source.h"

class ManualTimerSource : public ITimerSource {
public:
    Clock::time_point Now() const override { return m_now; }

    std::unique_ptr<IRepeatingTimer> MakeTimer(std::chrono::milliseconds interval,
                                               std::function<void()> tick) override {
        auto timer = std::make_unique<Timer>(*this, interval, std::move(tick));
        m_timers.push_back(timer.get());
        return timer;
    }

    void Advance(std::chrono::milliseconds by) {
        const Clock::time_point until = m_now + by;
        for (;;) {
            Timer* next = nullptr;
            for (Timer* timer : m_timers) {
                if (timer->active && timer->due <= until && (!next || timer->due < next->due))
                    next = timer;
            }
            if (next == nullptr) break;
            m_now = next->due;
            next->due += next->interval;
            next->tick();  // may stop or destroy timers, this one too
        }
        m_now = until;
    }

private:
    struct Timer : IRepeatingTimer {
        Timer(ManualTimerSource& source, std::chrono::milliseconds every, std::function<void()> run)
            : owner(source), interval(every), tick(std::move(run)) {}
        ~Timer() override { std::erase(owner.m_timers, this); }
        void Start() override {
            active = true;
            due = owner.m_now + interval;
        }
        void Stop() override { active = false; }
        bool IsActive() const override { return active; }

        ManualTimerSource& owner;
        std::chrono::milliseconds interval;
        std::function<void()> tick;
        bool active = false;
        Clock::time_point due{};
    };

    Clock::time_point m_now{};
    std::vector<Timer*> m_timers;
};

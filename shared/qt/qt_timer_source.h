// Real time for windows: the steady clock, and timers on Qt's event loop of
// the thread that makes them.
#pragma once

#include "timer_source.h"

class QtTimerSource : public ITimerSource {
public:
    Clock::time_point Now() const override { return Clock::now(); }
    std::unique_ptr<IRepeatingTimer> MakeTimer(std::chrono::milliseconds interval,
                                               std::function<void()> tick) override;
};

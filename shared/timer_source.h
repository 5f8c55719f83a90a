// Time as a window sees it: what time it is, and timers that tick on the
// window's thread. Windows take their timers from here, so that tests can
// move time on at once instead of waiting for it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

// A repeating timer: once started, `tick` runs every interval on the
// owner's thread until it is stopped or destroyed.
class IRepeatingTimer {
public:
    virtual ~IRepeatingTimer() = default;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual bool IsActive() const = 0;
};

class ITimerSource {
public:
    using Clock = std::chrono::steady_clock;
    virtual ~ITimerSource() = default;
    virtual Clock::time_point Now() const = 0;
    // The timer is stopped until Start(); it must not outlive the source.
    virtual std::unique_ptr<IRepeatingTimer> MakeTimer(std::chrono::milliseconds interval,
                                                       std::function<void()> tick) = 0;
};

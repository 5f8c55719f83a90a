/*
 * Makes timers from QTimer: each one calls its tick function on every timeout of the event loop of
 * the thread that made it, between Start and Stop.
 */
#include "qt_timer_source.h"

#include <QTimer>

namespace {

class QtRepeatingTimer : public IRepeatingTimer {
public:
    QtRepeatingTimer(std::chrono::milliseconds interval, std::function<void()> tick)
        : m_tick(std::move(tick)) {
        m_timer.setInterval(interval);
        // m_timer is declared after m_tick, so it is destroyed first and its connection goes with
        // it before the function it calls.
        QObject::connect(&m_timer, &QTimer::timeout, [this] { m_tick(); });
    }
    void Start() override { m_timer.start(); }
    void Stop() override { m_timer.stop(); }
    bool IsActive() const override { return m_timer.isActive(); }

private:
    std::function<void()> m_tick;
    QTimer m_timer;
};

}  // namespace

std::unique_ptr<IRepeatingTimer> QtTimerSource::MakeTimer(std::chrono::milliseconds interval,
                                                          std::function<void()> tick) {
    return std::make_unique<QtRepeatingTimer>(interval, std::move(tick));
}

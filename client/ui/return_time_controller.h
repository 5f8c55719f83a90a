// Carries out return times: a temporary place taken with one is remembered
// in the settings (so that a restart keeps it), and when the time has come
// the place chosen before is set back (while away on lock or idle, it is
// what coming back sets), or the exit place when the client is no longer
// joined and the text may still stand on the board.
#pragma once

#include <QObject>
#include <string>

#include "presence_switch.h"
#include "return_time.h"

class CClientDlg;
class QTimer;
struct ClientSettings;

class CReturnTimeController : public QObject {
    Q_OBJECT
public:
    // How often the clock is looked at; the return comes at most this late.
    static constexpr int kCheckMs = 10000;

    // `away`: the switch of away on lock and idle, whose way back a return
    // time falling due while away changes.
    CReturnTimeController(CClientDlg& window, ClientSettings& settings, CPresenceSwitch& away);

    // Tests put their own clock and pace here.
    void SetClock(const IClock* clock) { m_clock = clock ? clock : &m_systemClock; }
    void SetCheckMs(int ms);

    // A temporary place was taken; `before` is what the server had. A text
    // with a return time is remembered, any other forgets an earlier one.
    void TemporaryPlaceTaken(const ShownPlace& before, const std::string& text);
    // The user left: nothing of theirs stands on the board any more.
    void Forget();
    bool Pending() const;
    void CheckNow();

private:
    CClientDlg& m_window;
    ClientSettings& m_settings;
    CPresenceSwitch& m_away;
    CSystemClock m_systemClock;
    const IClock* m_clock = &m_systemClock;
    QTimer* m_timer = nullptr;
};

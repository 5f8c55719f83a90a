#include "return_time_controller.h"

#include <QTimer>

#include "client_dlg.h"
#include "place_report.h"

CReturnTimeController::CReturnTimeController(CClientDlg& window, ClientSettings& settings,
                                             CPresenceSwitch& away)
    : QObject(&window), m_window(window), m_settings(settings), m_away(away) {
    m_timer = new QTimer(this);
    m_timer->setInterval(kCheckMs);
    connect(m_timer, &QTimer::timeout, this, &CReturnTimeController::CheckNow);
    m_timer->start();
}

void CReturnTimeController::SetCheckMs(int ms) { m_timer->setInterval(ms); }

bool CReturnTimeController::Pending() const { return m_settings.returnAt != 0; }

void CReturnTimeController::TemporaryPlaceTaken(const ShownPlace& before, const std::string& text) {
    const SplitReturnTime split = SplitPlaceReturnTime(text);
    if (!split.time) {
        Forget();
        return;
    }
    m_settings.returnAt = NextOccurrence(m_clock->Now(), *split.time);
    m_settings.returnPlace = text;
    m_settings.returnSelection = before.selection;
    m_settings.returnTempPlace = before.tempPlace;
}

void CReturnTimeController::Forget() {
    m_settings.returnAt = 0;
    m_settings.returnPlace.clear();
    m_settings.returnSelection = 0;
    m_settings.returnTempPlace.clear();
}

void CReturnTimeController::CheckNow() {
    if (!Pending() || m_clock->Now() < m_settings.returnAt) return;
    const std::string place = m_settings.returnPlace;
    const ShownPlace before{m_settings.returnSelection, m_settings.returnTempPlace};
    Forget();
    CClientCore& core = m_window.Core();
    if (core.m_joined) {
        // Only while the place with the time is still the one shown: a place
        // chosen since then is the user's.
        if (core.CurrentPlaceText() == place) {
            ReportShownPlace(m_window, m_settings, before);
            return;
        }
        // Away on lock or idle over the place with the time: the away place
        // stays while the user is gone, and coming back sets the place chosen
        // before the time rather than the time that has passed.
        const std::optional<ShownPlace> back = m_away.PlaceToComeBackTo();
        if (back && core.IsTemporaryIndex(back->selection) && back->tempPlace == place) {
            m_away.ComeBackTo(before);
        }
    } else if (!m_settings.exitPlace.empty()) {
        ReportPlaceText(m_window, m_settings, m_settings.exitPlace);
    }
}

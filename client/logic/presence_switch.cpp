#include "presence_switch.h"

CPresenceSwitch::Action CPresenceSwitch::GoAway(const std::string& place, bool joined,
                                                const ShownPlace& now) {
    if (!m_options.enabled || !joined || place.empty() || m_userChose) return {};
    if (m_awayPlace == place) return {};
    // Going from idle to locked keeps what was shown before either began.
    if (!m_awayPlace) m_before = now;
    m_awayPlace = place;
    Action action;
    action.kind = Action::Kind::SetAway;
    action.awayPlace = place;
    return action;
}

CPresenceSwitch::Action CPresenceSwitch::ComeBack(bool joined) {
    if (m_locked || m_idle) return {};
    const bool wasAway = m_awayPlace.has_value();
    const bool userChose = m_userChose;
    m_awayPlace.reset();
    m_userChose = false;
    // Left meanwhile, or chose a place of their own: nothing to undo.
    if (!wasAway || userChose || !joined) return {};
    Action action;
    action.kind = Action::Kind::Restore;
    action.restore = m_before;
    return action;
}

CPresenceSwitch::Action CPresenceSwitch::OnLock(bool joined, const ShownPlace& now) {
    m_locked = true;
    return GoAway(m_options.lockPlace, joined, now);
}

CPresenceSwitch::Action CPresenceSwitch::OnUnlock(bool joined) {
    if (!m_locked) return {};
    // Unlocking takes input, so the user is no longer idle either.
    m_locked = false;
    m_idle = false;
    return ComeBack(joined);
}

CPresenceSwitch::Action CPresenceSwitch::OnIdle(bool joined, const ShownPlace& now) {
    if (m_options.idleMinutes <= 0) return {};
    m_idle = true;
    // A locked session keeps the lock place.
    if (m_locked) return {};
    return GoAway(m_options.idlePlace, joined, now);
}

CPresenceSwitch::Action CPresenceSwitch::OnActive(bool joined) {
    if (!m_idle) return {};
    m_idle = false;
    return ComeBack(joined);
}

void CPresenceSwitch::OnUserChose() {
    if (m_awayPlace) m_userChose = true;
}

std::optional<ShownPlace> CPresenceSwitch::PlaceToComeBackTo() const {
    if (!m_awayPlace || m_userChose) return std::nullopt;
    return m_before;
}

bool CPresenceSwitch::ComeBackTo(const ShownPlace& shown) {
    if (!m_awayPlace || m_userChose) return false;
    m_before = shown;
    return true;
}

// Away on lock and idle: which place to report when the session locks or the
// user goes idle, and what to bring back when the user returns.
//
// The switch only decides; the window carries out each action with the
// ordinary place requests. It acts only while joined, and a place the user
// chooses while away is theirs: nothing is brought back over it.
#pragma once

#include <optional>
#include <string>

// What the place list shows: an item, and the temporary item's text (the
// away place may be reported through the temporary item, so its text is
// kept to be brought back too).
struct ShownPlace {
    int selection = 0;
    std::string tempPlace;
};

struct PresenceOptions {
    bool enabled = true;
    std::string lockPlace;  // Shift-JIS; empty: nothing on lock
    int idleMinutes = 0;    // 0: idleness is not watched
    std::string idlePlace;  // Shift-JIS
};

class CPresenceSwitch {
public:
    struct Action {
        enum class Kind { None, SetAway, Restore };
        Kind kind = Kind::None;
        std::string awayPlace;  // SetAway: the text to report
        ShownPlace restore;     // Restore: what to show and report again
    };

    void SetOptions(const PresenceOptions& options) { m_options = options; }
    const PresenceOptions& Options() const { return m_options; }

    Action OnLock(bool joined, const ShownPlace& now);
    Action OnUnlock(bool joined);
    Action OnIdle(bool joined, const ShownPlace& now);
    Action OnActive(bool joined);
    // The user chose a place (or left) while away: it is not undone later.
    void OnUserChose();

    bool IsAway() const { return m_awayPlace.has_value(); }
    // While away with nothing chosen since: what coming back sets again.
    std::optional<ShownPlace> PlaceToComeBackTo() const;
    // Coming back is to set `shown` instead (a return time fell due while
    // away); false when there is nothing to come back to.
    bool ComeBackTo(const ShownPlace& shown);

private:
    Action GoAway(const std::string& place, bool joined, const ShownPlace& now);
    Action ComeBack(bool joined);

    PresenceOptions m_options;
    bool m_locked = false;
    bool m_idle = false;
    // Set while this switch reported an away place that still stands.
    std::optional<std::string> m_awayPlace;
    ShownPlace m_before;
    bool m_userChose = false;
};

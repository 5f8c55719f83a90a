// A temporary place with a return time: the time travels inside the place
// text in one fixed short form, "会議（15:00まで）", so that every client
// shows it as it is; at that time this client sets back what was before.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The time the program goes by, replaceable so that tests need not wait.
class IClock {
public:
    virtual ~IClock() = default;
    // Seconds since the epoch.
    virtual std::int64_t Now() const = 0;
};

class CSystemClock : public IClock {
public:
    std::int64_t Now() const override;
};

struct TimeOfDay {
    int hour = 0;
    int minute = 0;
    bool operator==(const TimeOfDay&) const = default;
};

// The place text with "（H:MMまで）" after it (Shift-JIS); none when the
// result would be longer than `maxBytes`.
std::optional<std::string> PlaceWithReturnTime(const std::string& sjisPlace, TimeOfDay time,
                                               std::size_t maxBytes);

struct SplitReturnTime {
    std::string place;  // without the return time
    std::optional<TimeOfDay> time;
};
// Takes a return time in that form off the end of a place text; a text
// without one (or with an impossible time) comes back whole.
SplitReturnTime SplitPlaceReturnTime(const std::string& sjisPlace);

// The first moment after `now` at which the local clock shows `time`:
// today, or tomorrow when that has passed.
std::int64_t NextOccurrence(std::int64_t now, TimeOfDay time);

/*
 * Builds and reads the fixed return-time suffix on place texts, and works out when such a time
 * next falls due. PlaceWithReturnTime appends the suffix, SplitPlaceReturnTime strips it and
 * checks it, and NextOccurrence turns a time of day into seconds since the epoch using the local
 * calendar. CSystemClock supplies the real current time in the same unit.
 */
#include "return_time.h"

#include <chrono>
#include <ctime>

namespace {

constexpr const char* kOpen = "\x81\x69";                   // （
constexpr const char* kClose = "\x82\xdc\x82\xc5\x81\x6a";  // まで）

bool AllDigits(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace

std::int64_t CSystemClock::Now() const {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::optional<std::string> PlaceWithReturnTime(const std::string& sjisPlace, TimeOfDay time,
                                               std::size_t maxBytes) {
    std::string minute = std::to_string(time.minute);
    // The minute is always two digits, which is the only width the split accepts: 9:05 is written
    // "9:05", not "9:5". The hour is left unpadded.
    if (minute.size() < 2) minute.insert(0, "0");
    std::string text = sjisPlace + kOpen + std::to_string(time.hour) + ":" + minute + kClose;
    // maxBytes counts bytes of the Shift-JIS result, so a place that fits on its own may no longer
    // fit once the suffix is added.
    if (text.size() > maxBytes) return std::nullopt;
    return text;
}

SplitReturnTime SplitPlaceReturnTime(const std::string& sjisPlace) {
    const std::string close = kClose;
    // A text that does not end in the closing bracket is returned whole, with no time.
    if (sjisPlace.size() < close.size() ||
        sjisPlace.compare(sjisPlace.size() - close.size(), close.size(), close) != 0) {
        return {sjisPlace, std::nullopt};
    }
    const std::string body = sjisPlace.substr(0, sjisPlace.size() - close.size());
    // The last bracket: only the time may stand between it and the end.
    const std::size_t open = body.rfind(kOpen);
    if (open == std::string::npos) return {sjisPlace, std::nullopt};
    // Skips the two bytes of the opening bracket.
    const std::string clock = body.substr(open + 2);
    const std::size_t colon = clock.find(':');
    if (colon == std::string::npos) return {sjisPlace, std::nullopt};
    const std::string hour = clock.substr(0, colon);
    const std::string minute = clock.substr(colon + 1);
    // The hour must be one or two digits and the minute exactly two: "15:00" splits, but "15:0"
    // and "123:00" come back whole.
    if (!AllDigits(hour) || hour.size() > 2 || !AllDigits(minute) || minute.size() != 2) {
        return {sjisPlace, std::nullopt};
    }
    const TimeOfDay time{std::stoi(hour), std::stoi(minute)};
    if (time.hour > 23 || time.minute > 59) return {sjisPlace, std::nullopt};
    return {body.substr(0, open), time};
}

std::int64_t NextOccurrence(std::int64_t now, TimeOfDay time) {
    const std::time_t nowTime = static_cast<std::time_t>(now);
    std::tm local{};
    localtime_r(&nowTime, &local);
    // Tries today, then the next two days. mktime normalises a day past the month's end, so the
    // 31st plus one becomes the 1st of the next month. Example: at 16:00, asking for 15:00 finds
    // today's 15:00 not after now and returns tomorrow's.
    for (int day = 0; day < 3; ++day) {
        std::tm at = local;
        at.tm_mday += day;
        at.tm_hour = time.hour;
        at.tm_min = time.minute;
        at.tm_sec = 0;
        at.tm_isdst = -1;  // the date's own daylight saving
        const std::time_t moment = std::mktime(&at);
        if (moment != static_cast<std::time_t>(-1) && moment > nowTime) return moment;
    }
    return now + 24 * 60 * 60;
}

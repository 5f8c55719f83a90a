// Return times: the short form inside the place text, both ways, the limit,
// and the next occurrence of a time of day.
#include "return_time.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include "protocol/protocol.h"
#include "shared/text_codec.h"

namespace {

std::string Sjis(const char* utf8) { return *SjisFromUtf8(utf8); }

}  // namespace

TEST(ReturnTime, ShortFormBothWays) {
    const struct {
        const char* place;
        TimeOfDay time;
        const char* expected;
    } cases[] = {
        {"会議", {15, 0}, "会議（15:00まで）"},
        {"外出", {9, 5}, "外出（9:05まで）"},
        {"休憩（長め）", {0, 59}, "休憩（長め）（0:59まで）"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        const auto text = PlaceWithReturnTime(Sjis(c.place), c.time, kMaxPlaceBytes);
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(*text, Sjis(c.expected));
        const SplitReturnTime split = SplitPlaceReturnTime(*text);
        EXPECT_EQ(split.place, Sjis(c.place));
        EXPECT_EQ(split.time, std::optional<TimeOfDay>(c.time));
    }
}

TEST(ReturnTime, TextsWithoutAReturnTimeStayWhole) {
    for (const char* utf8 : {"会議", "（15:00まで）x", "会議（25:00まで）", "会議（15:0まで）",
                             "会議（:00まで）", "会議（ab:cdまで）", "会議15:00まで）", ""}) {
        SCOPED_TRACE(utf8);
        const SplitReturnTime split = SplitPlaceReturnTime(Sjis(utf8));
        EXPECT_EQ(split.place, Sjis(utf8));
        EXPECT_FALSE(split.time.has_value());
    }
}

TEST(ReturnTime, RefusedWhenItWouldNotFit) {
    const std::size_t suffix = Sjis("（15:00まで）").size();
    const std::string fits(kMaxPlaceBytes - suffix, 'x');
    EXPECT_EQ(PlaceWithReturnTime(fits, {15, 0}, kMaxPlaceBytes)->size(), kMaxPlaceBytes);
    EXPECT_FALSE(PlaceWithReturnTime(fits + "x", {15, 0}, kMaxPlaceBytes).has_value());
}

TEST(ReturnTime, NextOccurrenceTodayOrTomorrow) {
    setenv("TZ", "Asia/Tokyo", 1);
    tzset();
    const std::int64_t now = 1781240400;  // 2026-06-12 14:00:00 in Tokyo
    const struct {
        TimeOfDay time;
        std::int64_t expected;
    } cases[] = {
        {{15, 0}, now + 3600},
        {{14, 0}, now + 86400},  // this very minute has come: tomorrow's
        {{13, 59}, now + 86400 - 60},
        {{0, 0}, now + 10 * 3600},
        {{23, 59}, now + 9 * 3600 + 59 * 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time.hour * 100 + c.time.minute);
        EXPECT_EQ(NextOccurrence(now, c.time), c.expected);
    }
}

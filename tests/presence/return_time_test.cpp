// Return times: the short form inside the place text, both ways, the limit,
// and the next occurrence of a time of day.
#include "return_time.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include "protocol.h"
#include "text_codec.h"
#include "watch_list.h"

namespace {

// Each literal passed here must convert, because the optional returned by SjisFromUtf8 is
// dereferenced directly.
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
        // The text is built under the full byte limit and then split back, so each case checks
        // both directions. For example, {9, 5} shows as 9:05: the hour has no leading zero but the
        // minute has two digits. A place that already holds brackets, like the third case, still
        // splits at the last suffix only.
        const auto text = PlaceWithReturnTime(Sjis(c.place), c.time, kMaxPlaceBytes);
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(*text, Sjis(c.expected));
        const SplitReturnTime split = SplitPlaceReturnTime(*text);
        EXPECT_EQ(split.place, Sjis(c.place));
        // Compared as optionals, so a split that finds no time fails here instead of being
        // dereferenced.
        EXPECT_EQ(split.time, std::optional<TimeOfDay>(c.time));
    }
}

TEST(ReturnTime, TextsWithoutAReturnTimeStayWhole) {
    // Each text lacks a well-formed suffix: there is no place before it, the hour is 25, the
    // minute has one digit, the hour is missing, digits are letters, the opening bracket is
    // missing, or the text is empty. In every case the whole text stays the place and no time is
    // given.
    for (const char* utf8 : {"会議", "（15:00まで）x", "会議（25:00まで）", "会議（15:0まで）",
                             "会議（:00まで）", "会議（ab:cdまで）", "会議15:00まで）", ""}) {
        SCOPED_TRACE(utf8);
        const SplitReturnTime split = SplitPlaceReturnTime(Sjis(utf8));
        EXPECT_EQ(split.place, Sjis(utf8));
        EXPECT_FALSE(split.time.has_value());
    }
}

TEST(ReturnTime, RefusedWhenItWouldNotFit) {
    // The suffix is measured in converted bytes. A place of kMaxPlaceBytes minus that length fills
    // the limit exactly, and one byte more makes PlaceWithReturnTime return no value instead of
    // cutting the place.
    const std::size_t suffix = Sjis("（15:00まで）").size();
    const std::string fits(kMaxPlaceBytes - suffix, 'x');
    EXPECT_EQ(PlaceWithReturnTime(fits, {15, 0}, kMaxPlaceBytes)->size(), kMaxPlaceBytes);
    EXPECT_FALSE(PlaceWithReturnTime(fits + "x", {15, 0}, kMaxPlaceBytes).has_value());
}

TEST(ReturnTime, NextOccurrenceTodayOrTomorrow) {
    // Fixing the zone pins the local time of day that NextOccurrence sees for `now`, and tzset
    // makes the time functions take up the new TZ.
    setenv("TZ", "Asia/Tokyo", 1);
    tzset();
    const std::int64_t now = 1781240400;  // 2026-06-12 14:00:00 in Tokyo
    // Expected values are `now` plus whole seconds. 13:59 passed a minute ago, so it comes back
    // one day less 60 seconds ahead. Midnight is 10 hours after 14:00, and 23:59 is 9 h 59 min
    // after it.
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
        // Traces the time as one number, so 13:59 shows as 1359.
        SCOPED_TRACE(c.time.hour * 100 + c.time.minute);
        EXPECT_EQ(NextOccurrence(now, c.time), c.expected);
    }
}

// Watched participants: each change since the last snapshot, once.
TEST(WatchList, ChangesOfWatchedParticipants) {
    CWatchList watch;
    // Loading drops the empty name and the second "a", and keeps first-seen order.
    watch.Load({"a", "b", "", "a"});
    EXPECT_EQ(watch.Names(), (std::vector<std::string>{"a", "b"}));
    // The first Compare only records a snapshot, so even with places given it reports nothing.
    EXPECT_TRUE(watch.Compare({"a", "b", "c"}, {"in", "out", "x"}).empty());  // first: nothing

    // The steps run in order against one CWatchList, and each is compared with the snapshot the
    // step before left. A name absent from the board counts as an empty place, as in a:away> and
    // a:>in, and a new order of the same names reports nothing.
    const struct {
        const char* what;
        std::vector<std::string> names;
        std::vector<std::string> places;
        std::vector<std::string> expected;  // name:from>to
    } steps[] = {
        {"unwatched changes are not told", {"a", "b", "c"}, {"in", "out", "y"}, {}},
        {"both change", {"a", "b", "c"}, {"away", "in", "y"}, {"a:in>away", "b:out>in"}},
        {"one leaves the board", {"b", "c"}, {"in", "y"}, {"a:away>"}},
        {"and comes back", {"a", "b"}, {"in", "in"}, {"a:>in"}},
        {"nothing changed", {"b", "a"}, {"in", "in"}, {}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        std::vector<std::string> got;
        for (const PlaceChange& c : watch.Compare(step.names, step.places)) {
            got.push_back(c.name + ":" + c.from + ">" + c.to);
        }
        EXPECT_EQ(got, step.expected);
    }
    // Watched only from now on: its first snapshot tells nothing.
    EXPECT_TRUE(watch.Add("c"));
    // c's first seen place, z, is only recorded.
    EXPECT_TRUE(watch.Compare({"a", "b", "c"}, {"in", "in", "z"}).empty());
    watch.Remove("a");
    // After Remove, a's move to gone is not reported.
    EXPECT_TRUE(watch.Compare({"a", "b", "c"}, {"gone", "in", "z"}).empty());

    CWatchList full;
    // kMaxWatched distinct names fit, and the next Add returns false.
    for (std::size_t i = 0; i < CWatchList::kMaxWatched; ++i)
        EXPECT_TRUE(full.Add(std::to_string(i)));
    EXPECT_FALSE(full.Add("one more"));
}

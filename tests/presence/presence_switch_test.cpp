// Away on lock and idle: what the switch reports and brings back for each
// sequence of session events; the presence settings in both stores.
#include "presence_switch.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <vector>

#include "client_settings.h"
#include "profile_store.h"
#include "temp_dir.h"

namespace {

using Kind = CPresenceSwitch::Action::Kind;

// One event and what the switch must answer: 'L' lock, 'U' unlock, 'I' idle,
// 'A' active, 'C' the user chose a place; lower case: while not joined.
struct Step {
    // Upper case means joined and lower case means not joined. The loop lowers the letter to pick
    // the handler and uses its case for the joined flag.
    char event;
    Kind expected;
    // Checked only when the expected kind is SetAway.
    const char* awayPlace = "";
};

struct Case {
    const char* what;
    PresenceOptions options;
    std::vector<Step> steps;
};

// The fields are given in order: switched on, lock place, idle minutes (0 leaves idleness ignored,
// as one case shows) and idle place.
PresenceOptions Options(bool enabled, const char* lock, int idleMinutes, const char* idle) {
    return {enabled, lock, idleMinutes, idle};
}

}  // namespace

// Each case runs on a fresh switch, so no state is carried from one sequence to the next.
TEST(PresenceSwitch, EventSequences) {
    const Case cases[] = {
        {"lock sets the lock place, unlock brings back",
         Options(true, "away", 0, "idle"),
         {{'L', Kind::SetAway, "away"}, {'U', Kind::Restore}}},
        {"switched off does nothing",
         Options(false, "away", 5, "idle"),
         {{'L', Kind::None}, {'I', Kind::None}, {'U', Kind::None}, {'A', Kind::None}}},
        {"not joined: neither away nor back",
         Options(true, "away", 5, "idle"),
         {{'l', Kind::None}, {'u', Kind::None}, {'i', Kind::None}, {'a', Kind::None}}},
        {"left while away: nothing brought back",
         Options(true, "away", 0, "idle"),
         {{'L', Kind::SetAway, "away"}, {'u', Kind::None}}},
        {"a place chosen while locked wins",
         Options(true, "away", 0, "idle"),
         {{'L', Kind::SetAway, "away"},
          {'C', Kind::None},
          {'U', Kind::None},
          {'L', Kind::SetAway, "away"},
          {'U', Kind::Restore}}},
        {"idle off at 0 minutes",
         Options(true, "away", 0, "idle"),
         {{'I', Kind::None}, {'A', Kind::None}}},
        {"idle then input",
         Options(true, "away", 3, "idle"),
         {{'I', Kind::SetAway, "idle"}, {'A', Kind::Restore}}},
        {"idle, then locked, then unlocked: back to before idle",
         Options(true, "away", 3, "idle"),
         {{'I', Kind::SetAway, "idle"},
          {'L', Kind::SetAway, "away"},
          {'U', Kind::Restore},
          {'A', Kind::None}}},
        {"idle while locked keeps the lock place",
         Options(true, "away", 3, "idle"),
         {{'L', Kind::SetAway, "away"}, {'I', Kind::None}, {'U', Kind::Restore}}},
        {"same place for both is reported once",
         Options(true, "away", 3, "away"),
         {{'I', Kind::SetAway, "away"}, {'L', Kind::None}, {'U', Kind::Restore}}},
        {"empty lock place: nothing on lock",
         Options(true, "", 0, "idle"),
         {{'L', Kind::None}, {'U', Kind::None}}},
        {"unlock without a lock, input without idleness",
         Options(true, "away", 3, "idle"),
         {{'U', Kind::None}, {'A', Kind::None}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPresenceSwitch presence;
        presence.SetOptions(c.options);
        // Every lock and idle passes this same place, so every Restore must give back selection 2
        // and "meeting".
        const ShownPlace before{2, "meeting"};
        for (const Step& step : c.steps) {
            SCOPED_TRACE(std::string(1, step.event));
            const bool joined = step.event >= 'A' && step.event <= 'Z';
            CPresenceSwitch::Action action;
            // ORing with 0x20 lowers an ASCII letter, e.g. 'L' (0x4C) becomes 'l' (0x6C), so one
            // label serves both joined and not joined.
            switch (step.event | 0x20) {
                case 'l':
                    action = presence.OnLock(joined, before);
                    break;
                case 'u':
                    action = presence.OnUnlock(joined);
                    break;
                case 'i':
                    action = presence.OnIdle(joined, before);
                    break;
                case 'a':
                    action = presence.OnActive(joined);
                    break;
                // A choice gives no action to check, so continue skips the checks for this step.
                case 'c':
                    presence.OnUserChose();
                    continue;
            }
            EXPECT_EQ(action.kind, step.expected);
            if (action.kind == Kind::SetAway) {
                EXPECT_EQ(action.awayPlace, step.awayPlace);
            }
            if (action.kind == Kind::Restore) {
                EXPECT_EQ(action.restore.selection, 2);
                EXPECT_EQ(action.restore.tempPlace, "meeting");
            }
        }
    }
}

// A return time falling due while away changes where coming back goes; once
// the user has chosen, or is back, there is no way back to change.
TEST(PresenceSwitch, WayBackChangedWhileAway) {
    CPresenceSwitch presence;
    presence.SetOptions(Options(true, "away", 0, "idle"));
    // Before any away there is nothing to come back to, and ComeBackTo refuses a new way back.
    EXPECT_FALSE(presence.PlaceToComeBackTo());
    EXPECT_FALSE(presence.ComeBackTo({1, "earlier"}));

    presence.OnLock(true, {4, "meeting (15:00)"});
    ASSERT_TRUE(presence.PlaceToComeBackTo());
    EXPECT_EQ(presence.PlaceToComeBackTo()->tempPlace, "meeting (15:00)");
    // While away, ComeBackTo replaces the remembered place. Unlock then restores {1, "earlier"}
    // and not the place held at lock.
    EXPECT_TRUE(presence.ComeBackTo({1, "earlier"}));
    const CPresenceSwitch::Action back = presence.OnUnlock(true);
    EXPECT_EQ(back.kind, Kind::Restore);
    EXPECT_EQ(back.restore.selection, 1);
    EXPECT_EQ(back.restore.tempPlace, "earlier");
    // After a Restore nothing is remembered any more.
    EXPECT_FALSE(presence.PlaceToComeBackTo());

    presence.OnLock(true, {4, "meeting (15:00)"});
    // The user's choice drops the way back. ComeBackTo is then refused and unlock brings nothing
    // back.
    presence.OnUserChose();
    EXPECT_FALSE(presence.PlaceToComeBackTo());
    EXPECT_FALSE(presence.ComeBackTo({1, "earlier"}));
    EXPECT_EQ(presence.OnUnlock(true).kind, Kind::None);
}

TEST(PresenceSettings, DefaultsAndBothStores) {
    TempDir scratch;
    ASSERT_FALSE(scratch.Path().empty());
    const std::string dir = scratch.Path();
    // With overwrite set to 1 the per-user store goes to the scratch folder, whatever the
    // environment held before.
    setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    const ClientStorePaths paths = ClientStorePathsFor(dir + "/ZUVuviro", dir);

    ClientSettings first;
    // The folder starts empty, so this load shows the defaults: away on, idle minutes 0, and the
    // default away place for both lock and idle.
    LoadSettings(first, paths, "name");
    EXPECT_EQ(first.autoAway, 1);
    EXPECT_EQ(first.lockPlace, DefaultAwayPlace());
    EXPECT_EQ(first.idleMinutes, 0);
    EXPECT_EQ(first.idlePlace, DefaultAwayPlace());

    // Both optionBits values are tried, so every field goes through each of the two stores.
    for (std::uint32_t optionBits : {0u, 1u}) {
        SCOPED_TRACE(optionBits);
        ClientSettings s;
        s.optionBits = optionBits;
        s.autoAway = 0;
        s.lockPlace = "lock";
        s.idleMinutes = 7;
        s.idlePlace = "idle";
        s.returnAt = 4102444800;  // beyond 32 bits
        s.returnPlace = "meeting (15:00)";
        s.returnSelection = 3;
        s.returnTempPlace = "before";
        s.watchedNames = {"x\\y", "z"};
        SaveSettings(s, paths);
        ClientSettings r;
        LoadSettings(r, paths, "name");
        EXPECT_EQ(r.autoAway, 0);
        EXPECT_EQ(r.lockPlace, "lock");
        EXPECT_EQ(r.idleMinutes, 7);
        EXPECT_EQ(r.idlePlace, "idle");
        // The value must come back whole, so the store cannot be narrowing it on the way.
        EXPECT_EQ(r.returnAt, 4102444800);
        EXPECT_EQ(r.returnPlace, "meeting (15:00)");
        EXPECT_EQ(r.returnSelection, 3);
        EXPECT_EQ(r.returnTempPlace, "before");
        // The backslash inside a watched name survives the round trip, and so does the order of
        // the names.
        EXPECT_EQ(r.watchedNames, (std::vector<std::string>{"x\\y", "z"}));
        // Back to the defaults: stored as such, not left at the old values.
        ClientSettings defaults;
        // The defaults keep the loop's optionBits, so they overwrite the same store that was just
        // written.
        defaults.optionBits = optionBits;
        SaveSettings(defaults, paths);
        ClientSettings d;
        LoadSettings(d, paths, "name");
        // Right after 0, 7 and "lock" were stored, loading must give 1, 0 and the default place.
        // The saved defaults have to replace the earlier values.
        EXPECT_EQ(d.autoAway, 1);
        EXPECT_EQ(d.idleMinutes, 0);
        EXPECT_EQ(d.lockPlace, DefaultAwayPlace());
        EXPECT_EQ(d.returnAt, 0);
        EXPECT_TRUE(d.watchedNames.empty());
    }
}

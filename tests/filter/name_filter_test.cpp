#include "name_filter.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "text_codec.h"

namespace {

std::string Sjis(const char* utf8) {
    auto s = SjisFromUtf8(utf8);
    EXPECT_TRUE(s.has_value()) << utf8;
    return s.value_or(std::string());
}

struct MatchCase {
    const char* typed;  // UTF-8
    const char* name;   // UTF-8
    const char* place;  // UTF-8
    bool matches;
};

void PrintTo(const MatchCase& c, std::ostream* os) {
    *os << '"' << c.typed << "\" in \"" << c.name << "\" / \"" << c.place << '"';
}

class NameFilterTable : public ::testing::TestWithParam<MatchCase> {};

TEST_P(NameFilterTable, Matches) {
    const MatchCase& c = GetParam();
    NameFilter filter;
    filter.SetText(Sjis(c.typed));
    EXPECT_EQ(filter.Matches(Sjis(c.name), Sjis(c.place)), c.matches)
        << c.typed << " in " << c.name << " / " << c.place;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, NameFilterTable,
    ::testing::Values(
        // Empty text lets everyone through.
        MatchCase{"", "山田", "", true},
        // Leaf, organisation part and whole path; place.
        MatchCase{"山田", "営業部\\第一課\\山田", "在室", true},
        MatchCase{"第一課", "営業部\\第一課\\山田", "在室", true},
        MatchCase{"部\\第", "営業部\\第一課\\山田", "在室", true},
        MatchCase{"会議室", "山田", "会議室Ａ", true}, MatchCase{"佐藤", "山田", "在室", false},
        // A match never runs from the name into the place.
        MatchCase{"田在", "山田", "在室", false},
        // ASCII capitals fold both ways; nothing else folds.
        MatchCase{"sales", "SALES\\Bob", "", true}, MatchCase{"BOB", "sales\\bob", "", true},
        MatchCase{"room a", "x", "Room A", true},
        // Full-width letters and digits meet their ASCII forms, any case.
        MatchCase{"ａ", "x", "会議室A", true}, MatchCase{"Ａ", "x", "会議室a", true},
        MatchCase{"room", "x", "ＲＯＯＭ", true}, MatchCase{"１２３", "x", "内線123", true},
        MatchCase{"456", "x", "内線４５６", true},
        // Half-width and full-width katakana, with voiced and semi-voiced marks.
        MatchCase{"ｶﾀｶﾅ", "カタカナ", "", true}, MatchCase{"ソフト", "開発\\ｿﾌﾄ", "", true},
        MatchCase{"ガ", "ｶﾞｽ", "", true}, MatchCase{"ﾊﾟﾝ", "パン", "", true},
        MatchCase{"ヴ", "ｳﾞｨ", "", true}, MatchCase{"カ", "ｶﾞｽ", "", false},
        MatchCase{"ｰ", "コーヒー", "", true},
        // Hiragana and katakana stay apart.
        MatchCase{"かな", "カナ", "", false},
        // Trail bytes that look like ASCII letters never match a letter:
        // ア is 0x83 0x41 ('A'), ソ is 0x83 0x5C ('\'), ヂ is 0x83 0x61 ('a').
        MatchCase{"a", "ア", "", false}, MatchCase{"A", "ヂ", "", false},
        MatchCase{"\\", "ソ", "", false}, MatchCase{"a", "アa", "", true}));

TEST(NameFilter, TextShiftJisCannotCarryMatchesNothing) {
    NameFilter filter;
    filter.SetUnmatchable();
    EXPECT_FALSE(filter.Empty());
    EXPECT_FALSE(filter.Matches("a", "b"));
    filter.Clear();
    EXPECT_TRUE(filter.Matches("a", "b"));
}

TEST(NameFilter, CutOffLeadByteMatchesNoWholeCharacter) {
    NameFilter filter;
    filter.SetText("\x83");  // the first byte of ア alone
    EXPECT_FALSE(filter.Matches(Sjis("ア"), ""));
    EXPECT_TRUE(filter.Matches("x\x83", ""));
}

TEST(FilterKeyCache, FollowsChangedNameAndPlace) {
    FilterKeyCache cache;
    NameFilter filter;
    filter.SetText("room");
    EXPECT_FALSE(filter.Matches(cache.KeyFor(3, "bob", "desk")));
    EXPECT_TRUE(filter.Matches(cache.KeyFor(3, "bob", "Room 1")));
    EXPECT_TRUE(filter.Matches(cache.KeyFor(3, "Roomba", "desk")));
    EXPECT_FALSE(filter.Matches(cache.KeyFor(0, "", "")));
}

}  // namespace

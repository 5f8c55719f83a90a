#include <gtest/gtest.h>

#include "sjis.h"
#include "text_codec.h"

namespace {

// Shift-JIS bytes of the texts used below.
constexpr const char* kSo = "\x83\x5C";                                // ソ: trail byte 0x5C
constexpr const char* kA = "\x83\x41";                                 // ア: trail byte 'A'
constexpr const char* kDi = "\x83\x61";                                // ヂ: trail byte 'a'
constexpr const char* kRootName = "\x91\x67\x90\x44\x91\x53\x91\xCC";  // 組織全体

TEST(SjisCompare, FoldsOnlyAsciiCapitalsWhereverTheyStand) {
    EXPECT_EQ(CompareNoCase("Sales", "sALES"), 0);
    EXPECT_LT(CompareNoCase("abc", "ABD"), 0);
    EXPECT_LT(CompareNoCase("ab", "ABC"), 0);  // a prefix sorts first
    EXPECT_LT(CompareNoCase("_", "A"), 0);     // 'A' compares as 'a' (0x61), above '_' (0x5F)
    // The rule is byte-wise: a trail byte in A-Z folds too, so ア and ヂ
    // (0x83 0x41 and 0x83 0x61) name the same participant.
    EXPECT_EQ(CompareNoCase(kA, kDi), 0);
    EXPECT_TRUE(EqualNoCase(kA, kDi));
    EXPECT_EQ(FoldedCopy(std::string("X") + kA + "Y"), std::string("x") + kDi + "y");
    EXPECT_FALSE(EqualNoCase("ab", "abc"));
}

TEST(SjisSeparator, TrailByteNeverSeparates) {
    EXPECT_EQ(FindLastSeparator("a\\b\\c"), 3u);
    EXPECT_EQ(FindLastSeparator(kSo), std::string_view::npos);
    EXPECT_EQ(FindLastSeparator(std::string("x\\") + kSo), 1u);
    EXPECT_EQ(FindLastSeparator("plain"), std::string_view::npos);
}

TEST(TextCodec, RoundTripsJapaneseText) {
    const std::string utf8 = "営業部\\ソフト 山田 ABC ① ~";
    const std::optional<std::string> sjis = SjisFromUtf8(utf8);
    ASSERT_TRUE(sjis.has_value());
    EXPECT_EQ(*sjis,
              "\x89\x63\x8B\xC6\x95\x94\\\x83\x5C\x83\x74\x83\x67 \x8E\x52\x93\x63 ABC \x87\x40 ~");
    EXPECT_EQ(Utf8FromSjis(*sjis), utf8);
    EXPECT_EQ(SjisFromUtf8("組織全体"), std::optional<std::string>(kRootName));
    EXPECT_EQ(Utf8FromSjis(""), "");
}

TEST(TextCodec, ReportsWhatShiftJisCannotCarry) {
    std::string lost = "stale";
    EXPECT_FALSE(SjisFromUtf8("A€B😀C", &lost).has_value());
    EXPECT_EQ(lost, "€😀");
    EXPECT_EQ(SjisFromUtf8Lossy("A€B😀C"), "A?B?C");

    // Broken UTF-8 is not silently dropped either.
    EXPECT_FALSE(SjisFromUtf8("A\xFF", &lost).has_value());
    EXPECT_EQ(lost, "\xEF\xBF\xBD");

    EXPECT_TRUE(SjisFromUtf8("plain", &lost).has_value());
    EXPECT_EQ(lost, "");
}

TEST(TextCodec, InvalidShiftJisShowsReplacementCharacters) {
    EXPECT_EQ(Utf8FromSjis("A\x80"
                           "B"),
              "A\xEF\xBF\xBD"
              "B");
    EXPECT_EQ(Utf8FromSjis("A\x83"), "A\xEF\xBF\xBD");  // cut after a lead byte
    EXPECT_EQ(Utf8FromSjis(std::string("x\0y", 3)), std::string("x\0y", 3));
}

}  // namespace

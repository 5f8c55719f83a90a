#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "org_tree.h"

namespace {

// Shift-JIS bytes.
const std::string kSo = "\x83\x5C";                    // ソ (trail byte 0x5C)
const std::string kSoft = "\x83\x5C\x83\x74\x83\x67";  // ソフト
const std::string kKaihatsu = "\x8A\x4A\x94\xAD";      // 開発
const std::string kYamada = "\x8E\x52\x93\x63";        // 山田
const std::string kA = "\x83\x41";                     // ア
const std::string kDi = "\x83\x61";                    // ヂ

struct SplitCase {
    std::string text;
    std::vector<std::string> components;
};

TEST(OrgPath, SplitDropsEmptyComponentsAndKeepsDoubleByteCharacters) {
    const std::vector<SplitCase> cases = {
        {"A\\B\\C", {"A", "B", "C"}},
        {"\\A\\\\B\\", {"A", "B"}},
        {"", {}},
        {"\\\\", {}},
        {kYamada, {kYamada}},
        {kKaihatsu + "\\" + kSoft, {kKaihatsu, kSoft}},
        {kSo + "\\" + kSo, {kSo, kSo}},
        {"\x95\x5C\\x", {"\x95\x5C", "x"}},  // 表\x
        {"A\\\x83", {"A", "\x83"}},          // a lead byte at the very end stays
    };
    for (const SplitCase& c : cases) {
        std::vector<std::string> out = {"stale"};
        SplitOrgPath(c.text, out);
        EXPECT_EQ(out, c.components) << c.text;
    }
}

struct NameCase {
    std::string name;
    std::string orgPart;
    std::string leaf;
    std::string memberOf;     // a path the name is a direct member of
    std::string notMemberOf;  // a path it is not
};

TEST(OrgPath, OrganisationPartLeafAndMembership) {
    const std::vector<NameCase> cases = {
        {kYamada, "", kYamada, "", "A"},
        {"Sales\\x", "Sales", "x", "SALES", ""},
        {"A\\", "A", "", "a", ""},           // trailing separator: empty leaf
        {"\\A\\B", "\\A", "B", "\\a", "A"},  // not normalised
        {"A\\\\B", "A\\", "B", "A\\", "A"},
        {kKaihatsu + "\\" + kSoft, kKaihatsu, kSoft, kKaihatsu, kKaihatsu + "\\" + kSo},
        {kSo, "", kSo, "", "\x83"},       // 0x5C inside ソ is no separator
        {kA + "\\x", kA, "x", kDi, "A"},  // trail byte 'A' folds like any byte
        {"Dev\\Tools\\a", "Dev\\Tools", "a", "dev\\tools", "Dev"},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(OrgPart(c.name), c.orgPart) << c.name;
        EXPECT_EQ(LeafName(c.name), c.leaf) << c.name;
        EXPECT_TRUE(IsDirectMember(c.name, c.memberOf)) << c.name;
        EXPECT_FALSE(IsDirectMember(c.name, c.notMemberOf)) << c.name;
    }
}

}  // namespace

#include "allow_list.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <string>
#include <vector>

namespace {

struct ListCase {
    const char* list;
    std::vector<const char*> allowed;
    std::vector<const char*> refused;
};

TEST(AllowList, AddressesInAndOut) {
    const ListCase cases[] = {
        {"", {"127.0.0.1", "::1", "203.0.113.9"}, {}},
        {"127.0.0.2", {"127.0.0.2", "::ffff:127.0.0.2"}, {"127.0.0.1", "127.0.0.20", "::1"}},
        {"10.0.0.0/8", {"10.0.0.0", "10.255.255.255"}, {"11.0.0.0", "9.255.255.255"}},
        {"192.168.1.77/24", {"192.168.1.0", "192.168.1.255"}, {"192.168.2.1"}},  // host bits
        {"172.16.0.0/12", {"172.31.0.1"}, {"172.32.0.1"}},
        {"0.0.0.0/0", {"1.2.3.4", "255.255.255.255"}, {"::1"}},
        {"::1", {"::1"}, {"::2", "127.0.0.1"}},
        {"2001:db8::/32", {"2001:db8::1", "2001:db8:ffff::"}, {"2001:db9::1"}},
        {"fe80::/10", {"fe80::1", "febf::1"}, {"fec0::1"}},
        {"::/0", {"2001:db8::1", "::1"}, {"127.0.0.1"}},
        {"::ffff:10.0.0.0/104", {"10.1.2.3", "::ffff:10.9.9.9"}, {"11.0.0.1"}},
        {"127.0.0.2, 10.0.0.0/8;2001:db8::1\t::1",
         {"127.0.0.2", "10.1.1.1", "2001:db8::1", "::1"},
         {"127.0.0.1"}},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.list);
        const auto list = AllowList::Parse(c.list);
        ASSERT_TRUE(list);
        for (const char* text : c.allowed) {
            const auto address = IpAddress::Parse(text);
            ASSERT_TRUE(address) << text;
            EXPECT_TRUE(list->Allows(*address)) << text;
        }
        for (const char* text : c.refused) {
            const auto address = IpAddress::Parse(text);
            ASSERT_TRUE(address) << text;
            EXPECT_FALSE(list->Allows(*address)) << text;
        }
    }
}

TEST(AllowList, BadEntryIsNamed) {
    const std::pair<const char*, const char*> cases[] = {
        {"10.0.0.300", "10.0.0.300"},
        {"127.0.0.1, example.com", "example.com"},
        {"10.0.0.0/33", "10.0.0.0/33"},
        {"::1/129", "::1/129"},
        {"10.0.0.0/", "10.0.0.0/"},
        {"10.0.0.0/-1", "10.0.0.0/-1"},
        {"10.0.0.0/08", "10.0.0.0/08"},
        {"10.0.0.0/8/8", "10.0.0.0/8/8"},
        {"/8", "/8"},
        {"10.1", "10.1"},  // no shorthand forms
        {"::ffff:10.0.0.0/95", "::ffff:10.0.0.0/95"},
        {"1.2.3.4 1:2:3:4:5:6:7:8:9", "1:2:3:4:5:6:7:8:9"},
    };
    for (const auto& [text, bad] : cases) {
        std::string named;
        EXPECT_FALSE(AllowList::Parse(text, &named)) << text;
        EXPECT_EQ(named, bad) << text;
    }
}

sockaddr_in V4(const char* text) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, text, &a.sin_addr);
    return a;
}

TEST(AllowGate, RefusesCountsAndLogsEachAddressOnceAMinute) {
    std::vector<std::string> lines;
    AllowGate gate([&lines](const std::string& line) { lines.push_back(line); });
    const sockaddr_in one = V4("127.0.0.1");
    const sockaddr_in two = V4("127.0.0.2");
    const auto admit = [&gate](const sockaddr_in& a) {
        return gate.Admit(reinterpret_cast<const sockaddr*>(&a), sizeof a);
    };
    EXPECT_TRUE(admit(one));  // empty list: everyone
    gate.SetList(*AllowList::Parse("127.0.0.2"));
    EXPECT_TRUE(admit(two));
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(admit(one));
    EXPECT_EQ(gate.Refused(), 3u);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("127.0.0.1"), std::string::npos);
    EXPECT_FALSE(gate.Admit(nullptr, 0));  // no readable address: refused
}

}  // namespace

#include "board_feed.h"

#include <gtest/gtest.h>

#include "text_codec.h"

namespace {

std::string Sjis(const char* utf8) { return *SjisFromUtf8(utf8); }

TEST(BoardJson, TextIsEscapedForJsonAndMarkup) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"a\"b\\c", "a\\\"b\\\\c"},
        {"<img src=x onerror=alert(1)>", "\\u003cimg src=x onerror=alert(1)\\u003e"},
        {"</script>&amp;", "\\u003c/script\\u003e\\u0026amp;"},
        {"tab\tnl\ncr\r\x01", "tab\\u0009nl\\u000acr\\u000d\\u0001"},
        {"組織全体", "組織全体"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(JsonEscape(in), out) << in;
}

TEST(BoardJson, ParticipantsInTableOrderWithTheirOrganisation) {
    BoardCopy copy;
    copy.names = {Sjis("営業部\\第一課\\山田"), "Tanaka", Sjis("表\\示"), "\x82\xA0\xFF"};
    copy.places = {Sjis("会議室"), "<h1>", "", "x"};
    copy.rootName = Sjis("組織全体");
    const auto view = BuildBoardView(copy);
    // 表 is 0x95 0x5C in Shift-JIS: its trail byte is no separator.
    EXPECT_EQ(view->participantsJson,
              "[{\"name\":\"営業部\\\\第一課\\\\山田\",\"organisation\":[\"営業部\",\"第一課\"],"
              "\"leaf\":\"山田\",\"place\":\"会議室\"},"
              "{\"name\":\"Tanaka\",\"organisation\":[],\"leaf\":\"Tanaka\",\"place\":"
              "\"\\u003ch1\\u003e\"},"
              "{\"name\":\"表\\\\示\",\"organisation\":[\"表\"],\"leaf\":\"示\",\"place\":\"\"},"
              "{\"name\":\"あ\xEF\xBF\xBD\",\"organisation\":[],\"leaf\":\"あ\xEF\xBF\xBD\","
              "\"place\":\"x\"}]");
    EXPECT_EQ(view->rootJson, "{\"root\":\"組織全体\"}");
    EXPECT_EQ(view->participants, 4u);

    // The ETag follows the bytes: the same table gives the same tag, a
    // changed place another.
    EXPECT_EQ(BuildBoardView(copy)->participantsEtag, view->participantsEtag);
    copy.places[1] = "home";
    EXPECT_NE(BuildBoardView(copy)->participantsEtag, view->participantsEtag);
    EXPECT_EQ(BuildBoardView(copy)->rootEtag, view->rootEtag);
}

class CountingSource : public IBoardSource {
public:
    std::uint64_t generation = 1;
    int copies = 0;
    BoardCopy table;
    std::uint64_t Generation() const override { return generation; }
    void Copy(BoardCopy& copy) override {
        ++copies;
        copy = table;
    }
};

TEST(BoardFeed, CopiesTheTableOnlyAfterAChange) {
    CountingSource source;
    source.table.names = {"a"};
    source.table.places = {"x"};
    BoardFeed feed(source);
    const auto first = feed.Current();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(feed.Current(), first);
    EXPECT_EQ(source.copies, 1);
    EXPECT_EQ(feed.Participants(), 1u);
}

}  // namespace

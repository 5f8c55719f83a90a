// OnServerRequest on crafted blocks: replies byte for byte and the table
// they leave behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <optional>
#include <utility>
#include <vector>

#include "request_bytes.h"
#include "server_core.h"
#include "table_contents.h"
#include "temp_dir.h"
#include "text_codec.h"

using namespace std::string_literals;

namespace {

using Table = std::vector<std::pair<std::string, std::string>>;

// Each test has one core on its own temp dir, so state carries over from one Send to the next
// within a test.
class RequestTest : public ::testing::Test {
protected:
    TempDir dir;
    CServerCore core{dir.Path(), 300};

    // The reply bytes, or none when the handler left no reply.
    std::optional<std::string> Send(const std::string& block) {
        // hRequest points into the caller's block, which stays alive for the whole call.
        REQUEST_EXCHANGE exchange;
        exchange.hRequest = reinterpret_cast<const std::uint8_t*>(block.data());
        exchange.cbRequest = static_cast<std::uint32_t>(block.size());
        // Every request, handled or not, returns 0. Whether a reply exists is shown only by
        // hReply.
        EXPECT_EQ(core.OnServerRequest(exchange), 0);
        if (!exchange.hReply) {
            EXPECT_EQ(exchange.cbReply, 0u);
            return std::nullopt;
        }
        // The reply length must match the buffer, so the returned bytes are exactly what would be
        // framed on the wire.
        EXPECT_EQ(exchange.cbReply, exchange.hReply->size());
        return std::string(exchange.hReply->begin(), exchange.hReply->end());
    }
    std::optional<std::string> Send(std::uint32_t code, const std::string& payload,
                                    std::uint32_t flags = 0) {
        return Send(RequestBlock(code, flags, payload));
    }
    void Join(const std::string& name, const std::string& place) {
        // Name and place each end in a NUL. Any status other than ST_OK stops the test.
        ASSERT_EQ(Send(REQ_SET_PLACE, name + '\0' + place + '\0'),
                  ReplyBytes(ANS_SET_PLACE, ST_OK));
    }
    Table Contents() const { return PairsOf(core.Table()); }
};

TEST_F(RequestTest, BlocksWithoutReply) {
    struct Case {
        const char* what;
        std::string block;
    };
    // No reply comes for blocks shorter than code plus flags, for codes 16, 1 and 5, for REQ_LEAVE
    // with or without the flag, or when REQF_NO_REPLY is set. Other flag bits set beside it (the
    // 6) do not bring a reply back.
    const Case cases[] = {
        {"empty block", ""},
        {"seven bytes", "\0\0\0\0\0\0\0"s},
        {"code 16", RequestBlock(16, 0, "me\0"s)},
        {"odd code 1", RequestBlock(1, 0, "me\0"s)},
        {"odd code 5", RequestBlock(5, 0, "")},
        {"leave", RequestBlock(REQ_LEAVE, REQF_NO_REPLY, "me\0"s)},
        {"leave without flag", RequestBlock(REQ_LEAVE, 0, "me\0"s)},
        {"leave, empty payload", RequestBlock(REQ_LEAVE, 0, "")},
        {"get all, no reply wanted", RequestBlock(REQ_GET_ALL, REQF_NO_REPLY, "me\0"s)},
        {"version, no reply wanted", RequestBlock(REQ_VERSION, REQF_NO_REPLY | 6, "me\0"s)},
        {"clip put, no reply wanted", RequestBlock(REQ_CLIP_PUT, REQF_NO_REPLY, "me\0xy"s)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Send(c.block), std::nullopt);
    }
    REQUEST_EXCHANGE none;
    // An exchange set only with a 12-byte length must still come back without a reply.
    none.cbRequest = 12;
    core.OnServerRequest(none);
    EXPECT_FALSE(none.hReply);
}

// Malformed payloads and an empty name or place change nothing and are
// answered ST_OK, as they always were; a limit's refusal is ST_REJECTED, so
// that no client takes it for a join.
TEST_F(RequestTest, SetPlacePayloads) {
    constexpr std::uint32_t OK = ST_OK;
    constexpr std::uint32_t REFUSED = ST_REJECTED;
    struct Case {
        const char* what;
        std::string payload;
        std::uint32_t status;
        Table table;
    };
    // Name and place must each end in a NUL inside the payload, and anything after the place is
    // ignored. An over-long name or place, even one of ten megabytes, is refused whole rather than
    // cut.
    const Case cases[] = {
        {"name and place", "ab\0here\0"s, OK, {{"ab", "here"}}},
        {"one-byte place", "a\0b\0"s, OK, {{"a", "b"}}},
        {"further strings ignored", "a\0b\0c\0"s, OK, {{"a", "b"}}},
        {"three bytes: name, NUL, NUL", "a\0\0"s, OK, {}},
        {"name fills the payload", "ab\0\0"s, OK, {}},
        {"empty place after the name", "a\0\0\0"s, OK, {{"a", ""}}},
        {"no final NUL", "ab\0cd"s, OK, {}},
        {"no NUL at all", "abcd"s, OK, {}},
        {"too short", "a\0"s, OK, {}},
        {"empty payload", ""s, OK, {}},
        {"empty name", "\0here\0"s, OK, {}},
        {"longest name and place",
         std::string(258, 'n') + '\0' + std::string(258, 'p') + '\0',
         OK,
         {{std::string(258, 'n'), std::string(258, 'p')}}},
        {"name beyond the limit", std::string(259, 'n') + "\0p\0"s, REFUSED, {}},
        {"place beyond the limit", "n\0"s + std::string(259, 'p') + '\0', REFUSED, {}},
        {"ten megabyte name", std::string(10 << 20, '\\') + "\0p\0"s, REFUSED, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh core per case makes every expected table start empty.
        CServerCore fresh(dir.Path(), 300);
        std::string block = RequestBlock(REQ_SET_PLACE, 0, c.payload);
        REQUEST_EXCHANGE exchange;
        exchange.hRequest = reinterpret_cast<const std::uint8_t*>(block.data());
        exchange.cbRequest = static_cast<std::uint32_t>(block.size());
        fresh.OnServerRequest(exchange);
        ASSERT_TRUE(exchange.hReply);
        EXPECT_EQ(std::string(exchange.hReply->begin(), exchange.hReply->end()),
                  ReplyBytes(ANS_SET_PLACE, c.status));
        EXPECT_EQ(PairsOf(fresh.Table()), c.table);
    }
}

TEST_F(RequestTest, LimitsAreAnsweredAsRefusals) {
    // The table is filled to kMaxParticipants directly, so the request below meets the count
    // limit.
    for (std::size_t i = 0; i < kMaxParticipants; ++i) {
        ASSERT_TRUE(core.SetParticipantPlace("p" + std::to_string(i), "x", false));
    }
    EXPECT_EQ(Send(REQ_SET_PLACE, "newcomer\0here\0"s), ReplyBytes(ANS_SET_PLACE, ST_REJECTED));
    EXPECT_EQ(core.Table().Size(), kMaxParticipants);
    EXPECT_EQ(core.FindParticipant("newcomer"), -1);
    // At the limit, an existing name still updates its place; only a new name is refused.
    Join("p7", "moved");  // a known participant still moves
    EXPECT_EQ(core.Table().PlaceAt(7), "moved");
    EXPECT_EQ(Send(REQ_SET_PLACE, "p8\0"s + std::string(kMaxPlaceBytes + 1, 'x') + '\0'),
              ReplyBytes(ANS_SET_PLACE, ST_REJECTED));
    EXPECT_EQ(core.Table().PlaceAt(8), "x");

    const std::string tooLong(kMaxNameBytes + 1, 'r');
    EXPECT_EQ(Send(REQ_RENAME, "p1\0"s + tooLong + '\0'), ReplyBytes(ANS_RENAME, ST_REJECTED));
    EXPECT_EQ(core.Table().NameAt(1), "p1");
    // Removals deep in a full table keep every lookup right.
    for (int i = 0; i < 100; i += 3) Send(REQ_LEAVE, "P" + std::to_string(i) + '\0', REQF_NO_REPLY);
    EXPECT_EQ(core.Table().Size(), kMaxParticipants - 34);
    EXPECT_EQ(core.FindParticipant("p100"), 100 - 34);
    // 99 was removed but lies above 98, so only 33 removals come before p98.
    EXPECT_EQ(core.FindParticipant("p98"), 98 - 33);
    EXPECT_EQ(core.FindParticipant("p99999"), 99999 - 34);
    EXPECT_EQ(core.FindParticipant("p3"), -1);
}

// REQF_NO_REPLY only suppresses the answer; the table change still happens.
TEST_F(RequestTest, SetPlaceWithoutReplyStillChangesTable) {
    EXPECT_EQ(Send(REQ_SET_PLACE, "me\0home\0"s, REQF_NO_REPLY), std::nullopt);
    EXPECT_EQ(Contents(), (Table{{"me", "home"}}));
}

TEST_F(RequestTest, MatchingFoldsAsciiCapitalsOnly) {
    struct Case {
        const char* what;
        std::string first;
        std::string second;
        bool same;
    };
    const Case cases[] = {
        {"ASCII case", "Sales\\Yamada", "SALES\\yamada", true},
        {"capital trail byte", "\x83\x41", "\x83\x61",
         true},  // 0x41 'A' vs 0x61 'a' as second bytes
        {"other trail byte", "\x83\x40", "\x83\x41", false},
        {"bytes above ASCII do not fold", "\xC1", "\xE1", false},
        {"length differs", "ab", "ab ", false},
    };
    // Only ASCII capitals fold, and byte by byte, so a trail byte of a two-byte character folds
    // too. A second matching name keeps the first spelling and takes the new place.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CServerCore fresh(dir.Path(), 300);
        fresh.SetParticipantPlace(c.first, "1", true);
        fresh.SetParticipantPlace(c.second, "2", true);
        if (c.same) {
            ASSERT_EQ(fresh.Table().Size(), 1u);
            EXPECT_EQ(fresh.Table().NameAt(0), c.first);  // the form that came first
            EXPECT_EQ(fresh.Table().PlaceAt(0), "2");
        } else {
            EXPECT_EQ(fresh.Table().Size(), 2u);
        }
    }
}

TEST_F(RequestTest, GetAllReplies) {
    // An empty table answers with just the closing NUL. A sender without a NUL, or no sender at
    // all, is refused with three NUL bytes.
    EXPECT_EQ(Send(REQ_GET_ALL, "me\0"s), ReplyBytes(ANS_GET_ALL, ST_OK, "\0"s));
    EXPECT_EQ(Send(REQ_GET_ALL, ""), ReplyBytes(ANS_GET_ALL, ST_REJECTED, "\0\0\0"s));
    EXPECT_EQ(Send(REQ_GET_ALL, "me"), ReplyBytes(ANS_GET_ALL, ST_REJECTED, "\0\0\0"s));

    Join("b", "x");
    Join("Dept\\a", "room 1");
    Join("c", "y");
    // "B" folds to "b", so the leave removes b, and the rejoin puts it last.
    Send(REQ_LEAVE, "B\0"s, REQF_NO_REPLY);
    Join("b", "z");  // back at the end: order of arrival
    // The sender need not be in the table.
    EXPECT_EQ(Send(REQ_GET_ALL, "stranger\0"s),
              ReplyBytes(ANS_GET_ALL, ST_OK, "Dept\\a\0room 1\0c\0y\0b\0z\0\0"s));
}

TEST_F(RequestTest, VersionAndRootName) {
    // The version word is the second constructor argument given to the fixture's core.
    EXPECT_EQ(Send(REQ_VERSION, ""), ReplyBytes(ANS_VERSION, ST_OK, Word(300)));
    // The payload is not checked here; "x" without a NUL is still answered.
    EXPECT_EQ(Send(REQ_ROOT_NAME, "x"), ReplyBytes(ANS_ROOT_NAME, ST_OK, kRootNameSjis + '\0'));
    EXPECT_EQ(std::string(kDefaultRootName), SjisFromUtf8("組織全体").value_or(""));
    // An empty root name is answered ST_OK with only its closing NUL.
    core.m_rootName = "";
    EXPECT_EQ(Send(REQ_ROOT_NAME, "me\0"s), ReplyBytes(ANS_ROOT_NAME, ST_OK, "\0"s));
}

TEST_F(RequestTest, RenameIsAnsweredWhateverThePayload) {
    Join("old", "here");
    // These cover a truncated payload, a missing new name, a rename to the empty name and an
    // unknown old name. Each is answered ST_OK and leaves the table alone.
    const std::string unchanged[] = {""s,
                                     "o"s,
                                     "old"s,
                                     "old\0"s,
                                     "old\0\0"s /* to the empty name */,
                                     "old\0new"s,
                                     "nobody\0new\0"s};
    for (const std::string& payload : unchanged) {
        EXPECT_EQ(Send(REQ_RENAME, payload), ReplyBytes(ANS_RENAME, ST_OK));
        EXPECT_EQ(Contents(), (Table{{"old", "here"}}));
    }
    // The old name is matched by folding. The new name keeps its own case, and the place stays.
    EXPECT_EQ(Send(REQ_RENAME, "OLD\0New\\Name\0"s), ReplyBytes(ANS_RENAME, ST_OK));
    EXPECT_EQ(Contents(), (Table{{"New\\Name", "here"}}));
}

TEST_F(RequestTest, RenameOntoAnExistingNameReachesTheFirstEntry) {
    Join("A", "1");
    Join("B", "2");
    Send(REQ_RENAME, "b\0a\0"s);
    // The rename creates a twin "a" after "A", and the next join by "a" reaches the first entry,
    // "A".
    EXPECT_EQ(Contents(), (Table{{"A", "1"}, {"a", "2"}}));
    Join("a", "3");
    EXPECT_EQ(Contents(), (Table{{"A", "3"}, {"a", "2"}}));
    Send(REQ_LEAVE, "A\0"s, REQF_NO_REPLY);
    EXPECT_EQ(Contents(), (Table{{"a", "2"}}));
    Join("A", "4");
    // With "A" gone, the join reaches the remaining "a" and keeps that spelling.
    EXPECT_EQ(Contents(), (Table{{"a", "4"}}));
    // The lookup finds the entry itself, so only its spelling changes.
    Send(REQ_RENAME, "a\0A\0"s);  // a rename onto its own folded name
    Join("a", "5");
    EXPECT_EQ(Contents(), (Table{{"A", "5"}}));
}

TEST_F(RequestTest, LeaveRemovesAndClosesTheGap) {
    Join("a", "1");
    Join("b", "2");
    Join("c", "3");
    EXPECT_EQ(Send(REQ_LEAVE, "B\0"s, REQF_NO_REPLY), std::nullopt);
    EXPECT_EQ(Send(REQ_LEAVE, "nobody\0"s, REQF_NO_REPLY), std::nullopt);
    EXPECT_EQ(Send(REQ_LEAVE, "c"s, REQF_NO_REPLY), std::nullopt);  // no NUL: ignored
    EXPECT_EQ(Contents(), (Table{{"a", "1"}, {"c", "3"}}));
    // The removal from the middle closes the gap, moving c from 2 to 1.
    EXPECT_EQ(core.FindParticipant("C"), 1);
    EXPECT_EQ(core.FindParticipant("b"), -1);
}

TEST_F(RequestTest, ClipboardItemPutAndGet) {
    const std::string item = "\x01\0\0\0\x03\0\0\0ab\0"s;
    // The file is checked before the payload, so even a malformed sender gets ST_NO_CLIPDATA while
    // no item exists.
    EXPECT_EQ(Send(REQ_CLIP_GET, "me\0"s), ReplyBytes(ANS_CLIP_GET, ST_NO_CLIPDATA));
    EXPECT_EQ(Send(REQ_CLIP_GET, "me"s),
              ReplyBytes(ANS_CLIP_GET, ST_NO_CLIPDATA));  // checked after the file
    EXPECT_EQ(Send(REQ_CLIP_PUT, "me\0"s + item), ReplyBytes(ANS_CLIP_PUT, ST_OK));
    // The item bytes after the sender's NUL are stored verbatim in CLIPDATA.YKS in the core's
    // directory.
    EXPECT_EQ(ReadWholeFile(dir.File("CLIPDATA.YKS")), item);
    EXPECT_EQ(Send(REQ_CLIP_GET, "me\0"s), ReplyBytes(ANS_CLIP_GET, ST_OK, item));
    EXPECT_EQ(Send(REQ_CLIP_GET, "me"s), ReplyBytes(ANS_CLIP_GET, ST_REJECTED));
    EXPECT_EQ(Send(REQ_CLIP_GET, ""s), ReplyBytes(ANS_CLIP_GET, ST_REJECTED));

    for (const std::string& bad : {""s, "m"s, "me"s}) {
        // A put without a NUL-terminated sender is ST_BAD_DATA and leaves the stored item
        // untouched, as the next get shows.
        EXPECT_EQ(Send(REQ_CLIP_PUT, bad), ReplyBytes(ANS_CLIP_PUT, ST_BAD_DATA));
    }
    EXPECT_EQ(Send(REQ_CLIP_GET, "me\0"s), ReplyBytes(ANS_CLIP_GET, ST_OK, item));

    EXPECT_EQ(Send(REQ_CLIP_PUT, "me\0"s), ReplyBytes(ANS_CLIP_PUT, ST_OK));  // an empty item
    EXPECT_EQ(ReadWholeFile(dir.File("CLIPDATA.YKS")), "");
    // An empty file counts as no item.
    EXPECT_EQ(Send(REQ_CLIP_GET, "me\0"s), ReplyBytes(ANS_CLIP_GET, ST_NO_CLIPDATA));
}

// Only a regular file holds an item: a folder or a pipe by that name is no
// item (ST_NO_CLIPDATA), and a pipe nobody writes to does not stop the get.
TEST_F(RequestTest, ClipboardNameThatIsNoRegularFileHoldsNoItem) {
    struct Case {
        const char* what;
        int (*make)(const char* path);
    };
    const Case cases[] = {
        {"folder", [](const char* path) { return ::mkdir(path, 0700); }},
        {"pipe", [](const char* path) { return ::mkfifo(path, 0600); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir own;
        // Each case uses its own directory, so the folder or pipe does not clash with the
        // fixture's file.
        core.m_strClipPath = own.File("CLIPDATA.YKS");
        ASSERT_EQ(c.make(core.m_strClipPath.c_str()), 0);
        EXPECT_EQ(Send(REQ_CLIP_GET, "me\0"s), ReplyBytes(ANS_CLIP_GET, ST_NO_CLIPDATA));
        EXPECT_EQ(Send(REQ_CLIP_GET, "me"s), ReplyBytes(ANS_CLIP_GET, ST_NO_CLIPDATA));
    }
}

// A put that cannot be written must not answer ST_OK, and must leave the
// earlier item whole. A file size limit makes the write fail even for root.
TEST_F(RequestTest, ClipboardPutThatCannotBeWrittenFails) {
    const std::string item = "\x01\0\0\0\x02\0\0\0ok"s;
    ASSERT_EQ(Send(REQ_CLIP_PUT, "me\0"s + item), ReplyBytes(ANS_CLIP_PUT, ST_OK));

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // The earlier item already on disk is smaller than 16 bytes, while the 64-byte put must exceed
    // the limit.
    small.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    auto reply = Send(REQ_CLIP_PUT, "me\0"s + std::string(64, 'x'));
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(reply, ReplyBytes(ANS_CLIP_PUT, ST_BAD_DATA));
    EXPECT_EQ(Send(REQ_CLIP_GET, "me\0"s), ReplyBytes(ANS_CLIP_GET, ST_OK, item));

    core.m_strClipPath = dir.File("missing/CLIPDATA.YKS");
    // A path inside a folder that does not exist cannot be written, so the put is ST_BAD_DATA.
    EXPECT_EQ(Send(REQ_CLIP_PUT, "me\0x"s), ReplyBytes(ANS_CLIP_PUT, ST_BAD_DATA));
}

}  // namespace

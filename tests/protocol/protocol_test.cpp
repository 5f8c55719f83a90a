/*
 * Unit tests for the wire format. They cover little-endian 32-bit words and request blocks built
 * as two header words followed by NUL-terminated strings and an optional tail. They also cover
 * framing with a length word in front, BlockReader and StringAt on short or truncated input, the
 * participant list parser, and clip records made of a format word, a size word and data. Builders
 * and parsers are checked against each other, so a layout change on one side shows up as a
 * round-trip failure.
 */
#include "protocol.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

// Copies every byte, embedded NULs included, which the std::string(ptr, len) payloads below depend
// on.
std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Views the vector as a read-only span, so the span form of StrLen is the one exercised.
std::span<const std::uint8_t> Span(const std::vector<std::uint8_t>& bytes) { return bytes; }

TEST(ProtocolIntegers, LittleEndianBothWays) {
    std::uint8_t at[4] = {};
    // The low byte goes first: 0x11223344 is stored as 44 33 22 11.
    PutU32(at, 0x11223344u);
    EXPECT_EQ(at[0], 0x44);
    EXPECT_EQ(at[3], 0x11);
    EXPECT_EQ(GetU32(at), 0x11223344u);
    // Only the top bit set reads back as 0x80000000, which cast to int32 is its minimum.
    const std::uint8_t top[4] = {0x00, 0x00, 0x00, 0x80};
    EXPECT_EQ(static_cast<std::int32_t>(GetU32(top)), std::numeric_limits<std::int32_t>::min());
}

TEST(ProtocolBuilders, SetPlaceRequestLayout) {
    const Block block = BuildRequest(REQ_SET_PLACE, REQF_NO_REPLY, {"ab", "xyz"});
    // The code word and the flags word take four bytes each. Each string follows with its own NUL:
    // "ab" takes 3 bytes and "xyz" 4, for 15 in all.
    const std::vector<std::uint8_t> expected = {0,   0,   0, 0,   1,   0,   0, 0,
                                                'a', 'b', 0, 'x', 'y', 'z', 0};
    EXPECT_EQ(block, expected);
}

TEST(ProtocolBuilders, ClipPutCarriesTailAfterName) {
    const std::vector<std::uint8_t> tail = {9, 8, 7};
    const Block block = BuildRequest(REQ_CLIP_PUT, 0, {"me"}, tail);
    // 8 header bytes, then "me" with its NUL, then the 3 tail bytes. block[10] is that NUL, so the
    // tail starts right after the name's terminator.
    ASSERT_EQ(block.size(), 8u + 3u + 3u);
    EXPECT_EQ(GetU32(block.data()), REQ_CLIP_PUT);
    EXPECT_EQ(block[10], 0);
    EXPECT_EQ(std::vector<std::uint8_t>(block.end() - 3, block.end()), tail);
}

TEST(ProtocolBuilders, EmptyParticipantListIsThirteenBytesOnTheWire) {
    // One empty string still adds its NUL, so the block is 9 bytes. Frame puts that length in
    // front, giving 13 bytes on the wire.
    const Block framed = Frame(BuildRequest(ANS_GET_ALL, ST_OK, {""}));
    const std::vector<std::uint8_t> expected = {9, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(framed, expected);
}

TEST(ProtocolBuilders, StatusReplyCarriesItsLengthFirst) {
    const Block reply = MakeStatusReplyBlock(ANS_CLIP_GET, ST_NO_CLIPDATA);
    // Unlike BuildRequest, MakeStatusReplyBlock already puts the length word in front. It is 8,
    // for a header of answer code and status with no payload.
    const std::vector<std::uint8_t> expected = {8, 0, 0, 0, 13, 0, 0, 0, 4, 0, 0, 0};
    EXPECT_EQ(reply, expected);
}

TEST(ProtocolReader, ShortBlocksHaveNoHeaderAndReadNothing) {
    // Every size below the header, 0 included, reads as no header even though every byte is 0xFF:
    // both words read 0, the payload is empty and there is no payload word.
    for (std::size_t size = 0; size < kBlockHeaderSize; ++size) {
        const std::vector<std::uint8_t> block(size, 0xFF);
        const BlockReader reader(block);
        EXPECT_FALSE(reader.HasHeader()) << size;
        EXPECT_EQ(reader.Code(), 0u) << size;
        EXPECT_EQ(reader.Second(), 0u) << size;
        EXPECT_TRUE(reader.Payload().empty()) << size;
        EXPECT_FALSE(reader.PayloadU32(0)) << size;
    }
}

TEST(ProtocolReader, PayloadWordOnlyWhenFourBytesAreThere) {
    // The payload is 2C 01 00 00 AA. The word at offset 0 is 0x012C = 300, while offset 2 leaves
    // only three bytes.
    const std::vector<std::uint8_t> block = {7, 0, 0, 0, 0, 0, 0, 0, 0x2C, 0x01, 0, 0, 0xAA};
    const BlockReader reader(block);
    EXPECT_EQ(reader.Code(), ANS_VERSION);
    EXPECT_EQ(reader.PayloadU32(0), 300u);
    EXPECT_FALSE(reader.PayloadU32(2));  // only three bytes left
    EXPECT_FALSE(reader.PayloadU32(5));
    // Offset plus four would overflow here, yet the result is still no value rather than a read
    // out of bounds.
    EXPECT_FALSE(reader.PayloadU32(std::numeric_limits<std::size_t>::max() - 1));
}

TEST(ProtocolReader, StringsEndAtTheirNulOrNotAtAll) {
    // The bytes are a, b, NUL, c, d. A string at 0 ends at the NUL, and one starting on the NUL is
    // empty. A string with no NUL before the end, or an offset at or past the end, gives no value.
    const auto bytes = Bytes(std::string("ab\0cd", 5));
    EXPECT_EQ(StringAt(bytes, 0), "ab");
    EXPECT_EQ(StringAt(bytes, 2), "");
    EXPECT_FALSE(StringAt(bytes, 3));  // "cd" has no NUL inside the bytes
    EXPECT_FALSE(StringAt(bytes, 5));
    EXPECT_FALSE(StringAt(bytes, 1000));
    // StrLen stops at the first NUL, or counts the whole span when there is none, as for xyz.
    EXPECT_EQ(StrLen(bytes), 2u);
    EXPECT_EQ(StrLen(Span(Bytes("xyz"))), 3u);
}

// One parser case: the payload bytes, the kind expected, and the names and places it should yield.
struct ListCase {
    const char* what;
    std::string payload;
    ParticipantList::Kind kind;
    std::vector<std::string> names;
    std::vector<std::string> places;
};

// A payload with no bytes or just two NULs is Empty. One whose last two bytes are not both NUL is
// Ignored. Otherwise names and places pair up until an empty name. A missing place reads as empty,
// and double-byte characters, even with a backslash as second byte, are kept unchanged.
TEST(ProtocolParticipantList, ParsesAsTheClientReadsIt) {
    using Kind = ParticipantList::Kind;
    // "\x95\x5C" is a double-byte character whose second byte is a backslash.
    const ListCase cases[] = {
        {"no payload", "", Kind::Empty, {}, {}},
        {"two bytes", std::string("\0\0", 2), Kind::Empty, {}, {}},
        {"terminator only", std::string("\0\0\0", 3), Kind::Parsed, {}, {}},
        {"last byte not NUL", std::string("a\0b", 3), Kind::Ignored, {}, {}},
        {"second last not NUL", std::string("ab\0", 3), Kind::Ignored, {}, {}},
        {"two entries",
         std::string("n1\0p1\0n2\0p2\0\0", 13),
         Kind::Parsed,
         {"n1", "n2"},
         {"p1", "p2"}},
        {"empty name ends the list",
         std::string("n1\0p1\0\0n2\0p2\0\0", 14),
         Kind::Parsed,
         {"n1"},
         {"p1"}},
        {"missing place",
         std::string("n1\0p1\0n2\0\0", 10),
         Kind::Parsed,
         {"n1", "n2"},
         {"p1", ""}},
        {"bytes kept as they are",
         std::string("\x95\x5C\\x\0\x8D\xDD\0\0", 9),
         Kind::Parsed,
         {"\x95\x5C\\x"},
         {"\x8D\xDD"}},
    };
    for (const auto& c : cases) {
        const auto bytes = Bytes(c.payload);
        const ParticipantList list = ParseParticipantList(bytes);
        EXPECT_EQ(list.kind, c.kind) << c.what;
        EXPECT_EQ(list.names, c.names) << c.what;
        EXPECT_EQ(list.places, c.places) << c.what;
    }
}

TEST(ProtocolParticipantList, SizeMatchesWhatIsParsedBack) {
    const std::vector<std::string> names = {"a\\b", "c"};
    const std::vector<std::string> places = {"", "room"};
    EXPECT_EQ(ParticipantListSize({}, {}), 1u);
    // Each string counts its NUL, plus one final NUL: a\b is 4, the empty place 1, c 2, room 5 and
    // the end 1, for 13. An empty list is the final NUL alone.
    ASSERT_EQ(ParticipantListSize(names, places), 4u + 1u + 2u + 5u + 1u);
    std::string payload;
    // Builds that layout by hand and parses it back, so the backslash and the empty place must
    // survive.
    for (std::size_t i = 0; i < names.size(); ++i) {
        payload += names[i] + '\0' + places[i] + '\0';
    }
    payload += '\0';
    const auto list = ParseParticipantList(Bytes(payload));
    EXPECT_EQ(list.kind, ParticipantList::Kind::Parsed);
    EXPECT_EQ(list.names, names);
    EXPECT_EQ(list.places, places);
}

TEST(ProtocolClipRecords, RoundTripKeepsOrderAndBytes) {
    // Each record is an 8-byte header of format then size, followed by its data. Three records
    // take 24 header bytes plus 4, 0 and 3 data bytes, and the empty record keeps its place in the
    // order.
    const std::vector<ClipRecord> records = {
        {CF_TEXT, {'h', 'i', 0, 0}}, {CF_ENHMETAFILE, {}}, {CF_DIB, {1, 2, 3}}};
    const auto bytes = BuildClipRecords(records);
    EXPECT_EQ(bytes.size(), 8u * 3 + 4 + 0 + 3);
    const auto parsed = ParseClipRecords(bytes);
    ASSERT_EQ(parsed.size(), 3u);
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(parsed[i].format, records[i].format);
        EXPECT_EQ(parsed[i].data, records[i].data);
    }
}

TEST(ProtocolClipRecords, StopsAtRecordClaimingMoreThanRemains) {
    auto bytes = BuildClipRecords({{CF_TEXT, {'a', 0}}, {CF_OEMTEXT, {'b', 0}}});
    // The first record is 8 + 2 = 10 bytes, so the second record's size word is at offset 10 + 4.
    // whole keeps the unaltered length for the last check.
    const std::size_t whole = bytes.size();
    // The second record now claims five bytes where two are left.
    PutU32(bytes.data() + 10 + 4, 5);
    auto parsed = ParseClipRecords(bytes);
    // Parsing stops at the bad record but keeps the good one before it.
    ASSERT_EQ(parsed.size(), 1u);
    EXPECT_EQ(parsed[0].format, CF_TEXT);

    // A size near 2^32 must not wrap around the bounds check.
    PutU32(bytes.data() + 10 + 4, 0xFFFFFFFFu);
    EXPECT_EQ(ParseClipRecords(bytes).size(), 1u);

    // Fewer than eight trailing bytes are no record at all.
    bytes.resize(whole);
    PutU32(bytes.data() + 10 + 4, 2);
    // With the size restored, seven extra bytes are too few for a header and are dropped, while
    // both real records still parse.
    bytes.insert(bytes.end(), {1, 2, 3, 4, 5, 6, 7});
    EXPECT_EQ(ParseClipRecords(bytes).size(), 2u);
    // Empty input gives no records.
    EXPECT_TRUE(ParseClipRecords({}).empty());
}

}  // namespace

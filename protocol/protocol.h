// Request and reply blocks exchanged between the board's server and clients.
//
// A message on the wire is a 4-byte little-endian signed length L followed by
// an L-byte block. Every block starts with two little-endian u32 words: the
// code and, in a request, the flags or, in a reply, the status. Strings are
// Shift-JIS bytes, each ended by one NUL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

using Block = std::vector<std::uint8_t>;  // zero-filled on creation, owned whole

enum RequestCode : std::uint32_t {
    REQ_SET_PLACE = 0,
    REQ_LEAVE = 2,
    REQ_GET_ALL = 4,
    REQ_VERSION = 6,
    REQ_RENAME = 8,
    REQ_CLIP_PUT = 10,
    REQ_CLIP_GET = 12,
    REQ_ROOT_NAME = 14,
};

enum ReplyCode : std::uint32_t {
    ANS_SET_PLACE = 1,
    ANS_GET_ALL = 5,
    ANS_VERSION = 7,
    ANS_RENAME = 9,
    ANS_CLIP_PUT = 11,
    ANS_CLIP_GET = 13,
    ANS_ROOT_NAME = 15,
};

constexpr std::uint32_t REQF_NO_REPLY = 0x1;

enum Status : std::uint32_t {
    ST_OK = 0,
    ST_REJECTED = 1,
    ST_BAD_DATA = 2,
    ST_NO_MEMORY = 3,
    ST_NO_CLIPDATA = 4,
};

// Clipboard formats a clipboard item record may carry.
enum ClipFormat : std::uint32_t {
    CF_TEXT = 1,
    CF_OEMTEXT = 7,
    CF_DIB = 8,
    CF_UNICODETEXT = 13,
    CF_ENHMETAFILE = 14,
    CF_DSPTEXT = 129,
};

constexpr std::size_t kBlockHeaderSize = 8;
constexpr std::size_t kLengthPrefixSize = 4;

// Largest block either side accepts. A longer length prefix is refused like a
// block that cannot be allocated, without allocating anything.
constexpr std::int32_t kMaxBlockSize = 64 * 1024 * 1024;

// Limits far above any real use. The server refuses a request beyond them the
// way it refuses a malformed one: nothing changes and the normal reply goes
// back; a client leaves such entries out of the everyone list it shows. 258 bytes
// is also the longest value the persons file gives back, so whatever the
// table holds survives a restart; and the everyone reply stays below the
// largest block a client accepts (100,000 x (258 + 1 + 258 + 1), about 52 MB).
constexpr std::size_t kMaxNameBytes = 258;
constexpr std::size_t kMaxPlaceBytes = 258;
constexpr std::size_t kMaxParticipants = 100000;

// Little-endian helpers; the protocol never uses network byte order.
void PutU32(std::uint8_t* at, std::uint32_t value);
std::uint32_t GetU32(const std::uint8_t* at);

// Bounds-checked view of a block. No accessor reads outside the block.
class BlockReader {
public:
    explicit BlockReader(std::span<const std::uint8_t> block) : m_block(block) {}

    std::size_t size() const { return m_block.size(); }
    bool HasHeader() const { return m_block.size() >= kBlockHeaderSize; }
    std::uint32_t Code() const;                     // 0 without a header
    std::uint32_t Second() const;                   // flags or status; 0 without a header
    std::span<const std::uint8_t> Payload() const;  // empty without a header

    // u32 at a payload offset, if four bytes are there.
    std::optional<std::uint32_t> PayloadU32(std::size_t offset) const;

private:
    std::span<const std::uint8_t> m_block;
};

// The string that starts at `offset` of `bytes` and ends at the first NUL.
// Empty optional when no NUL follows within the bytes.
std::optional<std::string_view> StringAt(std::span<const std::uint8_t> bytes, std::size_t offset);

// Length of the string at offset 0: bytes up to the first NUL, or the whole
// span when it holds none.
std::size_t StrLen(std::span<const std::uint8_t> bytes);

// ---- building blocks (without the length prefix) ----

// [code][flags] s0 NUL s1 NUL ... then `tail` as is.
Block BuildRequest(std::uint32_t code, std::uint32_t flags,
                   std::initializer_list<std::string_view> strings,
                   std::span<const std::uint8_t> tail = {});

// ---- reply blocks as the server builds them: the 4-byte length first ----

// [8][code][status]: 12 bytes in all.
Block MakeStatusReplyBlock(std::uint32_t code, std::uint32_t status);

// Prefixes a block with its length: what goes on the wire.
Block Frame(std::span<const std::uint8_t> block);

// ---- participant list (payload of ANS_GET_ALL) ----

struct ParticipantList {
    enum class Kind { Empty, Ignored, Parsed };
    Kind kind = Kind::Empty;  // Empty: payload under 3 bytes; Ignored: last two bytes not NUL
    std::vector<std::string> names;
    std::vector<std::string> places;
};
ParticipantList ParseParticipantList(std::span<const std::uint8_t> payload);

// Payload of a status-0 ANS_GET_ALL for these arrays: entries then a NUL.
std::size_t ParticipantListSize(const std::vector<std::string>& names,
                                const std::vector<std::string>& places);

// ---- clipboard item records ----

struct ClipRecord {
    std::uint32_t format = 0;
    std::vector<std::uint8_t> data;
};
// Records up to the first that claims more bytes than remain.
std::vector<ClipRecord> ParseClipRecords(std::span<const std::uint8_t> payload);
std::vector<std::uint8_t> BuildClipRecords(const std::vector<ClipRecord>& records);

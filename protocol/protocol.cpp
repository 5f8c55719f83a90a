/*
 * Encodes and decodes the board's wire blocks. Little-endian u32 helpers underlie every header,
 * length prefix and record size. Requests are built as a header followed by NUL-ended strings,
 * replies as a length prefix followed by a header, and Frame adds the prefix to any block.
 * BlockReader, StringAt and the two payload parsers read received bytes without leaving their
 * span.
 */
#include "protocol.h"

#include <algorithm>
#include <cstring>

// Least significant byte first: 0x12345678 is stored as 78 56 34 12, and GetU32 reads it back the
// same way.
void PutU32(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
    at[2] = static_cast<std::uint8_t>(value >> 16);
    at[3] = static_cast<std::uint8_t>(value >> 24);
}

std::uint32_t GetU32(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8) |
           (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

// A block shorter than the 8-byte header gives 0 here, which is the same as a real code 0
// (REQ_SET_PLACE), so callers check HasHeader when the difference matters.
std::uint32_t BlockReader::Code() const { return HasHeader() ? GetU32(m_block.data()) : 0; }

std::uint32_t BlockReader::Second() const { return HasHeader() ? GetU32(m_block.data() + 4) : 0; }

std::span<const std::uint8_t> BlockReader::Payload() const {
    if (!HasHeader()) {
        return {};
    }
    return m_block.subspan(kBlockHeaderSize);
}

std::optional<std::uint32_t> BlockReader::PayloadU32(std::size_t offset) const {
    const auto payload = Payload();
    // The first test keeps the subtraction from wrapping. For example, a 6-byte payload at offset
    // 3 leaves 3 bytes, fewer than 4, so no value comes back.
    if (offset > payload.size() || payload.size() - offset < 4) {
        return std::nullopt;
    }
    return GetU32(payload.data() + offset);
}

std::optional<std::string_view> StringAt(std::span<const std::uint8_t> bytes, std::size_t offset) {
    // An offset at or past the end gives no string rather than an empty one, and so does a string
    // that runs to the end without a NUL.
    if (offset >= bytes.size()) {
        return std::nullopt;
    }
    const auto rest = bytes.subspan(offset);
    const auto nul = std::find(rest.begin(), rest.end(), std::uint8_t{0});
    if (nul == rest.end()) {
        return std::nullopt;
    }
    return std::string_view(reinterpret_cast<const char*>(rest.data()),
                            static_cast<std::size_t>(nul - rest.begin()));
}

std::size_t StrLen(std::span<const std::uint8_t> bytes) {
    return static_cast<std::size_t>(std::find(bytes.begin(), bytes.end(), std::uint8_t{0}) -
                                    bytes.begin());
}

Block BuildRequest(std::uint32_t code, std::uint32_t flags,
                   std::initializer_list<std::string_view> strings,
                   std::span<const std::uint8_t> tail) {
    // Each string takes its bytes plus one for its NUL: code 4 with the strings "ab" and "" and no
    // tail gives 8 + 3 + 1 = 12 bytes.
    std::size_t size = kBlockHeaderSize + tail.size();
    for (const auto s : strings) {
        size += s.size() + 1;
    }
    Block block(size);
    PutU32(block.data(), code);
    PutU32(block.data() + 4, flags);
    std::size_t at = kBlockHeaderSize;
    for (const auto s : strings) {
        std::memcpy(block.data() + at, s.data(), s.size());
        at += s.size() + 1;  // the NUL is already there: blocks start zero-filled
    }
    if (!tail.empty()) {
        std::memcpy(block.data() + at, tail.data(), tail.size());
    }
    return block;
}

Block MakeStatusReplyBlock(std::uint32_t code, std::uint32_t status) {
    // Unlike BuildRequest, this reply carries its own length prefix, so it goes on the wire
    // without Frame; the prefix counts only the 8 header bytes.
    Block block(kLengthPrefixSize + kBlockHeaderSize);
    PutU32(block.data(), static_cast<std::uint32_t>(kBlockHeaderSize));
    PutU32(block.data() + 4, code);
    PutU32(block.data() + 8, status);
    return block;
}

Block Frame(std::span<const std::uint8_t> block) {
    Block framed(kLengthPrefixSize + block.size());
    PutU32(framed.data(), static_cast<std::uint32_t>(block.size()));
    if (!block.empty()) {
        std::memcpy(framed.data() + kLengthPrefixSize, block.data(), block.size());
    }
    return framed;
}

ParticipantList ParseParticipantList(std::span<const std::uint8_t> payload) {
    ParticipantList list;
    const std::size_t size = payload.size();
    if (size < 3) {
        list.kind = ParticipantList::Kind::Empty;
        return list;
    }
    // The two trailing NULs are the last place's NUL and the empty name that ends the list. For
    // example, a\0x\0\0 (5 bytes) parses to the name a with the place x.
    if (payload[size - 1] != 0 || payload[size - 2] != 0) {
        list.kind = ParticipantList::Kind::Ignored;
        return list;
    }
    list.kind = ParticipantList::Kind::Parsed;
    // The payload ends in a NUL, so every string found below ends inside it.
    std::size_t offset = 0;
    while (offset < size) {
        const auto name = StringAt(payload, offset);
        if (!name || name->empty()) {
            break;  // an empty name is the list terminator
        }
        list.names.emplace_back(*name);
        offset += name->size() + 1;
        // A name at the very end of the payload still gets an empty place, so names and places
        // always keep the same length.
        if (offset < size) {
            const auto place = StringAt(payload, offset);
            if (!place) {
                list.places.emplace_back();
                break;
            }
            list.places.emplace_back(*place);
            offset += place->size() + 1;
        } else {
            list.places.emplace_back();
        }
    }
    return list;
}

std::size_t ParticipantListSize(const std::vector<std::string>& names,
                                const std::vector<std::string>& places) {
    // Entries beyond the shorter array are left out. The list a/x above needs 1 + (1 + 1 + 1 + 1)
    // = 5 bytes, which matches what the parser accepts.
    std::size_t size = 1;  // the NUL that ends the list
    const std::size_t count = std::min(names.size(), places.size());
    for (std::size_t i = 0; i < count; ++i) {
        size += names[i].size() + 1 + places[i].size() + 1;
    }
    return size;
}

std::vector<ClipRecord> ParseClipRecords(std::span<const std::uint8_t> payload) {
    std::vector<ClipRecord> records;
    std::size_t offset = 0;
    // Each record is an 8-byte header holding format and size, followed by size bytes; offset
    // never passes the end, so the subtraction cannot wrap. For example, a 10-byte payload holding
    // one record of size 2 yields that record and stops with 0 bytes left.
    while (payload.size() - offset >= 8) {
        const std::uint32_t format = GetU32(payload.data() + offset);
        const std::uint32_t size = GetU32(payload.data() + offset + 4);
        const std::size_t remaining = payload.size() - offset - 8;
        if (size > remaining) {
            break;  // a record claiming more than is there ends the walk
        }
        const auto* data = payload.data() + offset + 8;
        records.push_back(ClipRecord{format, std::vector<std::uint8_t>(data, data + size)});
        offset += 8 + static_cast<std::size_t>(size);
    }
    return records;
}

// The total size is summed first so the buffer is allocated once, then each header and its data
// are written in order.
std::vector<std::uint8_t> BuildClipRecords(const std::vector<ClipRecord>& records) {
    std::size_t size = 0;
    for (const auto& record : records) {
        size += 8 + record.data.size();
    }
    std::vector<std::uint8_t> bytes(size);
    std::size_t at = 0;
    for (const auto& record : records) {
        PutU32(bytes.data() + at, record.format);
        PutU32(bytes.data() + at + 4, static_cast<std::uint32_t>(record.data.size()));
        if (!record.data.empty()) {
            std::memcpy(bytes.data() + at + 8, record.data.data(), record.data.size());
        }
        at += 8 + record.data.size();
    }
    return bytes;
}

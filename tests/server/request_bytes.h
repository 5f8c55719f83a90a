// Request and reply blocks written out byte by byte, independently of the
// code under test: little-endian words, strings as given (NULs included).
#pragma once

#include <cstdint>
#include <string>

inline std::string Word(std::uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// A request block without its length prefix.
inline std::string RequestBlock(std::uint32_t code, std::uint32_t flags,
                                const std::string& payload) {
    return Word(code) + Word(flags) + payload;
}

// What goes on the wire: length, then the block.
inline std::string Framed(const std::string& block) {
    return Word(static_cast<std::uint32_t>(block.size())) + block;
}

// A reply as the server sends it: its length first.
inline std::string ReplyBytes(std::uint32_t code, std::uint32_t status,
                              const std::string& payload = "") {
    return Framed(Word(code) + Word(status) + payload);
}

// "組織全体" in Shift-JIS.
inline const std::string kRootNameSjis = "\x91\x67\x90\x44\x91\x53\x91\xCC";

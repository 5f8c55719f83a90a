// Shift-JIS (code page 932) byte rules shared by names, paths and sorting.
#pragma once

#include <string>
#include <string_view>

// Lead byte of a double-byte character: its next byte belongs to it, even
// when that byte is 0x5C.
constexpr bool IsLeadByte(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// Only the ASCII capitals fold; everything else compares as its byte value.
constexpr unsigned char FoldAscii(unsigned char b) {
    return (b >= 'A' && b <= 'Z') ? static_cast<unsigned char>(b + ('a' - 'A')) : b;
}

// Byte-wise comparison after folding A-Z to a-z: <0, 0 or >0.
int CompareNoCase(std::string_view a, std::string_view b);
bool EqualNoCase(std::string_view a, std::string_view b);
std::string FoldedCopy(std::string_view s);

// Offset of the last 0x5C separator that is not the trail byte of a
// double-byte character, or npos.
std::size_t FindLastSeparator(std::string_view s);

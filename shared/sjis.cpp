#include "sjis.h"


// A trail byte of a double-byte character can lie in A-Z (0x83 0x41 is a
// katakana letter); folding it would make two different characters equal, so
// folding skips trail bytes.
namespace {

template <typename Visit>
void ForEachFoldedByte(std::string_view s, Visit visit) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (IsLeadByte(b) && i + 1 < s.size()) {
            visit(b);
            visit(static_cast<unsigned char>(s[++i]));
        } else {
            visit(FoldAscii(b));
        }
    }
}

}  // namespace

std::string FoldedCopy(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    ForEachFoldedByte(s, [&out](unsigned char b) { out.push_back(static_cast<char>(b)); });
    return out;
}

int CompareNoCase(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    bool aTrail = false;  // the next byte of a belongs to a double-byte character
    bool bTrail = false;
    while (i < a.size() && j < b.size()) {
        const auto ra = static_cast<unsigned char>(a[i]);
        const auto rb = static_cast<unsigned char>(b[j]);
        const unsigned char ca = aTrail ? ra : FoldAscii(ra);
        const unsigned char cb = bTrail ? rb : FoldAscii(rb);
        if (ca != cb) return ca < cb ? -1 : 1;
        aTrail = !aTrail && IsLeadByte(ra);
        bTrail = !bTrail && IsLeadByte(rb);
        ++i;
        ++j;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

std::size_t FindLastSeparator(std::string_view s) {
    std::size_t last = std::string_view::npos;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b == 0x5C) {
            last = i;
        } else if (IsLeadByte(b)) {
            ++i;  // its trail byte, even 0x5C, is part of the character
        }
    }
    return last;
}

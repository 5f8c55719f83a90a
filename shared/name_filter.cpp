/*
 * Converts Shift-JIS text into 16-bit comparison units and uses them to filter participants by
 * substring. AppendFilterUnits does the conversion one character at a time, with WithMark joining
 * half-width kana and their marks and Narrowed mapping full-width letters and digits. FilterKeyOf
 * and ParticipantKey build whole keys from it. NameFilter converts the typed text the same way and
 * looks for it as a run inside each key. FilterKeyCache keeps one key per table index and rebuilds
 * it only when that row's name or place bytes change.
 */
#include "name_filter.h"

#include <algorithm>

#include "sjis.h"

namespace {

// Full-width forms of the half-width characters 0xA1 to 0xDF (punctuation,
// katakana, prolonged sound mark, voiced and semi-voiced marks).
constexpr char16_t kFullWidthOfHalf[0xE0 - 0xA1] = {
    0x8142, 0x8175, 0x8176, 0x8141, 0x8145, 0x8392, 0x8340, 0x8342, 0x8344, 0x8346, 0x8348,
    0x8383, 0x8385, 0x8387, 0x8362, 0x815B, 0x8341, 0x8343, 0x8345, 0x8347, 0x8349, 0x834A,
    0x834C, 0x834E, 0x8350, 0x8352, 0x8354, 0x8356, 0x8358, 0x835A, 0x835C, 0x835E, 0x8360,
    0x8363, 0x8365, 0x8367, 0x8369, 0x836A, 0x836B, 0x836C, 0x836D, 0x836E, 0x8371, 0x8374,
    0x8377, 0x837A, 0x837D, 0x837E, 0x8380, 0x8381, 0x8382, 0x8384, 0x8386, 0x8388, 0x8389,
    0x838A, 0x838B, 0x838C, 0x838D, 0x838F, 0x8393, 0x814A, 0x814B};

constexpr unsigned char kHalfVoicedMark = 0xDE;
constexpr unsigned char kHalfSemiVoicedMark = 0xDF;

// The full-width character a half-width kana makes with a following mark, or 0.
char16_t WithMark(unsigned char base, unsigned char mark) {
    // Callers pass only bases in 0xA1 to 0xDF, so the index stays inside the table.
    const char16_t full = kFullWidthOfHalf[base - 0xA1];
    if (mark == kHalfVoicedMark) {
        if (base == 0xB3) return 0x8394;  // ｳﾞ -> ヴ
        // Only these runs have a voiced form one unit above the plain one: base 0xB6 followed by
        // 0xDE gives the table value plus 1.
        if ((base >= 0xB6 && base <= 0xC4) || (base >= 0xCA && base <= 0xCE))
            return static_cast<char16_t>(full + 1);
    } else if (mark == kHalfSemiVoicedMark && base >= 0xCA && base <= 0xCE) {
        return static_cast<char16_t>(full + 2);
    }
    return 0;
}

// Full-width A-Z, a-z and 0-9 as ASCII (letters small); other units as they are.
char16_t Narrowed(char16_t unit) {
    if (unit >= 0x8260 && unit <= 0x8279) return static_cast<char16_t>('a' + (unit - 0x8260));
    if (unit >= 0x8281 && unit <= 0x829A) return static_cast<char16_t>('a' + (unit - 0x8281));
    if (unit >= 0x824F && unit <= 0x8258) return static_cast<char16_t>('0' + (unit - 0x824F));
    return unit;
}

}  // namespace

void AppendFilterUnits(std::string_view sjis, FilterKey& out) {
    const std::size_t n = sjis.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(sjis[i]);
        // A lead byte pairs with the next byte only when one is left. For example, 0x82 0x60
        // becomes 0x8260, which Narrowed turns into 'a'.
        if (IsLeadByte(b) && i + 1 < n) {
            const auto trail = static_cast<unsigned char>(sjis[++i]);
            out.push_back(Narrowed(static_cast<char16_t>((b << 8) | trail)));
        } else if (b >= 0xA1 && b <= 0xDF) {
            if (i + 1 < n) {
                if (const char16_t marked = WithMark(b, static_cast<unsigned char>(sjis[i + 1]))) {
                    out.push_back(marked);
                    // The mark byte is now part of the combined character, so it is skipped.
                    ++i;
                    continue;
                }
            }
            out.push_back(kFullWidthOfHalf[b - 0xA1]);
        } else {
            // A lead byte cut off at the end stays a unit of its own, which
            // no complete character equals.
            out.push_back(FoldAscii(b));
        }
    }
}

FilterKey FilterKeyOf(std::string_view sjis) {
    FilterKey key;
    key.reserve(sjis.size());
    AppendFilterUnits(sjis, key);
    return key;
}

FilterKey ParticipantKey(std::string_view name, std::string_view place) {
    FilterKey key;
    key.reserve(name.size() + place.size() + 1);
    AppendFilterUnits(name, key);
    key.push_back(u'\0');
    AppendFilterUnits(place, key);
    return key;
}

void NameFilter::SetText(std::string_view sjis) {
    m_needle = FilterKeyOf(sjis);
    // A typed 0 would let a match run from the name into the place.
    m_needle.erase(std::remove(m_needle.begin(), m_needle.end(), u'\0'), m_needle.end());
    m_unmatchable = false;
}

void NameFilter::SetUnmatchable() {
    m_needle.clear();
    m_unmatchable = true;
}

bool NameFilter::Matches(const FilterKey& key) const {
    // An unmatchable filter rejects every key, even though its needle is empty. Otherwise an empty
    // needle accepts every key.
    if (m_unmatchable) return false;
    return m_needle.empty() || key.find(m_needle) != FilterKey::npos;
}

bool NameFilter::Narrows(const NameFilter& previous) const {
    // Narrowing is containment of the old needle. For example, the old "ab" lies inside the new
    // "xaby", so this returns true.
    if (previous.m_unmatchable) return m_unmatchable;
    return m_unmatchable || m_needle.find(previous.m_needle) != FilterKey::npos;
}

const FilterKey& FilterKeyCache::KeyFor(std::size_t index, std::string_view name,
                                        std::string_view place) {
    // Indices may arrive in any order. The vector grows to cover the largest one, and the entries
    // in between stay unmade until asked for.
    if (index >= m_entries.size()) m_entries.resize(index + 1);
    Entry& e = m_entries[index];
    // Growing the vector in a later call can invalidate a reference returned earlier.
    if (!e.made || e.name != name || e.place != place) {
        e.name.assign(name);
        e.place.assign(place);
        e.key = ParticipantKey(name, place);
        e.made = true;
    }
    return e.key;
}

// Finding participants by a part of their name or place, as people type it.
//
// Both sides of a comparison are brought to one form first, for the
// comparison only: every character becomes one 16-bit unit (a single byte as
// itself, a double-byte character as lead * 256 + trail), ASCII capitals fold
// to small letters as names fold, full-width ASCII letters and digits become
// their ASCII forms, and half-width katakana (with a following voiced or
// semi-voiced mark) become full-width. Because a match is a run of whole
// units, the trail byte of a double-byte character never matches a letter.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

using FilterKey = std::u16string;

// The comparison form of Shift-JIS text, appended to `out`.
void AppendFilterUnits(std::string_view sjis, FilterKey& out);
FilterKey FilterKeyOf(std::string_view sjis);

// A participant's key: the name's units, a 0 unit that no typed text holds,
// then the place's units; a match can never span name and place.
FilterKey ParticipantKey(std::string_view name, std::string_view place);

class NameFilter {
public:
    // Shift-JIS text; empty text lets everything through.
    void SetText(std::string_view sjis);
    // Text the board cannot hold (no Shift-JIS form): nothing matches.
    void SetUnmatchable();
    void Clear() { SetText({}); }

    // True while the filter lets everything through.
    bool Empty() const { return !m_unmatchable && m_needle.empty(); }
    bool Matches(const FilterKey& key) const;
    // True when everything this filter lets through, `previous` let through
    // too (the text grew around the previous text): only its matches need
    // to be looked at again.
    bool Narrows(const NameFilter& previous) const;
    bool Matches(std::string_view name, std::string_view place) const {
        return Empty() || Matches(ParticipantKey(name, place));
    }

private:
    FilterKey m_needle;
    bool m_unmatchable = false;
};

// The keys of the participants by table index, made once and reused while
// the participant's name and place stay as they were: a keystroke then costs
// a comparison of each listed participant's bytes, not a conversion.
class FilterKeyCache {
public:
    const FilterKey& KeyFor(std::size_t index, std::string_view name, std::string_view place);
    void Clear() { m_entries.clear(); }

private:
    struct Entry {
        std::string name;
        std::string place;
        FilterKey key;
        bool made = false;
    };
    std::vector<Entry> m_entries;
};

// The server's participant table as plain vectors, for comparisons.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "participant_table.h"

// Entry names in the table's iteration order, so tests can compare the order as well as the
// contents.
inline std::vector<std::string> NamesOf(const CParticipantTable& table) {
    std::vector<std::string> names;
    for (const CParticipantTable::Entry& entry : table) names.push_back(entry.name);
    return names;
}

// Places in that same order, so index k here matches index k in NamesOf.
inline std::vector<std::string> PlacesOf(const CParticipantTable& table) {
    std::vector<std::string> places;
    for (const CParticipantTable::Entry& entry : table) places.push_back(entry.place);
    return places;
}

// Name and place side by side, for checks where both must line up entry by entry.
inline std::vector<std::pair<std::string, std::string>> PairsOf(const CParticipantTable& table) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const CParticipantTable::Entry& entry : table) pairs.emplace_back(entry.name, entry.place);
    return pairs;
}

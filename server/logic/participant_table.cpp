/*
 * Positions map to entries through an order-statistic tree keyed by arrival serial, with a
 * folded-name index kept beside it. Name changes go through IndexRemove and IndexAdd with the
 * entry's serial, so each key's serial list stays ascending and Find reports the earliest matching
 * entry.
 */
#include "participant_table.h"

#include <algorithm>
#include <cassert>

#include "sjis.h"

const CParticipantTable::Entry& CParticipantTable::At(std::size_t position) const {
    assert(position < m_entries.size());
    return m_entries.find_by_order(position)->second;
}

CParticipantTable::Tree::iterator CParticipantTable::Locate(std::size_t position) {
    assert(position < m_entries.size());
    return m_entries.find_by_order(position);
}

// order_of_key counts the serials below the first one found: with entries of serials 0, 1 and 2
// present, serial 3 is position 3.
int CParticipantTable::Find(std::string_view name) const {
    const auto it = m_index.find(FoldedCopy(name));
    if (it == m_index.end() || it->second.empty()) return -1;
    return static_cast<int>(m_entries.order_of_key(it->second.front()));
}

void CParticipantTable::Append(std::string name, std::string place) {
    const std::uint64_t serial = m_nextSerial++;
    IndexAdd(name, serial);
    // The new serial is the largest: the entry goes at the end.
    m_entries.insert({serial, Entry{std::move(name), std::move(place)}});
}

void CParticipantTable::SetPlace(std::size_t position, std::string place) {
    Locate(position)->second.place = std::move(place);
}

void CParticipantTable::Rename(std::size_t position, std::string name) {
    // The index is updated before the name changes, because IndexRemove looks up the key by
    // folding the stored old name.
    const auto at = Locate(position);
    IndexRemove(at->second.name, at->first);
    IndexAdd(name, at->first);
    at->second.name = std::move(name);
}

void CParticipantTable::Erase(std::size_t position) {
    const auto at = Locate(position);
    IndexRemove(at->second.name, at->first);
    m_entries.erase(at);
}

void CParticipantTable::Clear() {
    m_entries.clear();
    m_index.clear();
}

void CParticipantTable::ForEach(const RowVisitor& visit) const {
    std::size_t position = 0;
    for (const auto& [serial, entry] : m_entries) visit(position++, entry.name, entry.place);
}

void CParticipantTable::IndexAdd(const std::string& name, std::uint64_t serial) {
    auto& slots = m_index[FoldedCopy(name)];
    // lower_bound keeps the list ascending: appended serials land at the end, while renamed ones
    // may land earlier.
    slots.insert(std::lower_bound(slots.begin(), slots.end(), serial), serial);
}

void CParticipantTable::IndexRemove(const std::string& name, std::uint64_t serial) {
    const auto it = m_index.find(FoldedCopy(name));
    if (it == m_index.end()) return;
    auto& slots = it->second;
    const auto at = std::lower_bound(slots.begin(), slots.end(), serial);
    if (at != slots.end() && *at == serial) slots.erase(at);
    // An emptied key is dropped, so the map holds only names in use.
    if (slots.empty()) m_index.erase(it);
}

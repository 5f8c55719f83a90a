/*
 * Keeps the watched names in order, up to a cap, and compares each board snapshot with the places
 * kept from the previous one. Load, Add and Remove change who is watched. Compare reports the
 * differences and then stores the new places together with the set watched at that moment, ready
 * for the next call.
 */
#include "watch_list.h"

#include <algorithm>

void CWatchList::Load(const std::vector<std::string>& names) {
    m_names.clear();
    for (const std::string& name : names) {
        // Empty names are skipped. Add drops duplicates and every name past kMaxWatched.
        if (!name.empty()) Add(name);
    }
}

bool CWatchList::Contains(const std::string& name) const {
    return std::find(m_names.begin(), m_names.end(), name) != m_names.end();
}

bool CWatchList::Add(const std::string& name) {
    // A name already on the list counts as added, even when the list is full.
    if (Contains(name)) return true;
    if (m_names.size() >= kMaxWatched) return false;
    m_names.push_back(name);
    return true;
}

void CWatchList::Remove(const std::string& name) {
    m_names.erase(std::remove(m_names.begin(), m_names.end(), name), m_names.end());
    m_lastPlaces.erase(name);
}

std::vector<PlaceChange> CWatchList::Compare(const std::vector<std::string>& names,
                                             const std::vector<std::string>& places) {
    std::map<std::string, std::string> now;
    // Names and places are paired by index; extra entries in the longer vector are ignored.
    const std::size_t count = std::min(names.size(), places.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (Contains(names[i])) now[names[i]] = places[i];
    }
    std::vector<PlaceChange> changes;
    for (const std::string& name : m_names) {
        // Someone watched only since the last snapshot has nothing to compare.
        if (m_watchedAtLast.count(name) == 0) continue;
        const auto before = m_lastPlaces.find(name);
        const auto after = now.find(name);
        // A name missing on either side counts as an empty place. Appearing therefore reports from
        // "", and leaving reports to "".
        std::string from = before == m_lastPlaces.end() ? std::string() : before->second;
        std::string to = after == now.end() ? std::string() : after->second;
        if (from != to) changes.push_back({name, std::move(from), std::move(to)});
    }
    m_watchedAtLast = std::set<std::string>(m_names.begin(), m_names.end());
    m_lastPlaces = std::move(now);
    return changes;
}

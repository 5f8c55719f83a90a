// The participants the user asked to hear about: each new snapshot of the
// board is compared with the last, and every watched participant whose
// place changed is reported (who, from where, to where). Names are Shift-JIS.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

struct PlaceChange {
    std::string name;
    std::string from;  // empty: was not on the board
    std::string to;    // empty: has left the board
};

class CWatchList {
public:
    // The longest list kept; a longer one in the settings is cut.
    static constexpr std::size_t kMaxWatched = 100;

    void Load(const std::vector<std::string>& names);
    const std::vector<std::string>& Names() const { return m_names; }
    bool Contains(const std::string& name) const;
    // False when the list is full.
    bool Add(const std::string& name);
    void Remove(const std::string& name);
    bool Empty() const { return m_names.empty(); }

    // The changes since the last snapshot, of those watched then and now.
    // The first snapshot reports nothing: there is nothing to compare with.
    std::vector<PlaceChange> Compare(const std::vector<std::string>& names,
                                     const std::vector<std::string>& places);

private:
    std::vector<std::string> m_names;
    std::map<std::string, std::string> m_lastPlaces;  // watched participants only
    std::set<std::string> m_watchedAtLast;            // empty before the first snapshot
};

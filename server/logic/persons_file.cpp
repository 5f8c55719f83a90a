// PERSONS.INI: the participant table from one run of the server to the next.
#include <algorithm>

#include "ini_file.h"
#include "persons_format.h"
#include "server_core.h"

// Entries with an empty name are skipped (see SetParticipantPlace), and the
// walk stops after the highest Name[i] present, so a damaged Count cannot
// make the load run on over keys that are not there.
void CServerCore::LoadPersonsFile() {
    IniFile ini(PersonsPath());
    if (!ini.Load()) return;
    const int count = ini.GetInt(kPersonsSection, kPersonsCountKey, 0);
    const int limit = std::min(count, HighestPersonsNameIndex(ini.ToText()) + 1);
    if (limit <= 0) return;
    std::lock_guard lock(m_viewLock);
    // The limit is bounded by the keys the file holds, so this is no more
    // than the file itself asks for.
    const std::size_t expected = m_arrNames.size() + static_cast<std::size_t>(limit);
    m_arrNames.reserve(expected);
    m_arrPlaces.reserve(expected);
    index_.reserve(expected);
    for (int i = 0; i < limit; ++i) {
        std::string name =
            ini.GetString(kPersonsSection, PersonsNameKey(i), "", kPersonsValueBuffer);
        std::string place =
            ini.GetString(kPersonsSection, PersonsPlaceKey(i), "", kPersonsValueBuffer);
        SetParticipantPlace(name, place, false);
    }
    RefillList();
}

// The document is built from nothing, so no key of an earlier, longer table
// survives, and replaces the file in one step: a failed write leaves the
// previous file as it was.
bool CServerCore::SavePersonsFile() const {
    IniFile ini(PersonsPath());
    ini.SetInt(kPersonsSection, kPersonsCountKey, static_cast<int>(m_arrNames.size()));
    for (std::size_t i = 0; i < m_arrNames.size(); ++i) {
        const int index = static_cast<int>(i);
        ini.SetString(kPersonsSection, PersonsNameKey(index), EncodePersonsValue(m_arrNames[i]));
        ini.SetString(kPersonsSection, PersonsPlaceKey(index), EncodePersonsValue(m_arrPlaces[i]));
    }
    return ini.Save();
}

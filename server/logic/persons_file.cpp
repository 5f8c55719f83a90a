// PERSONS.INI: the participant table from one run of the server to the next,
// and kept on disk while the server runs.
#include "ini_file.h"
#include "persons_format.h"
#include "persons_saver.h"
#include "server_core.h"

// The file is read before the view lock is taken: only the table's own
// change is made under it.
void CServerCore::LoadPersonsFile() {
    std::size_t room = 0;
    {
        std::lock_guard lock(m_viewLock);
        room = m_table.Size() < kMaxParticipants ? kMaxParticipants - m_table.Size() : 0;
    }
    const PersonsEntries entries = ReadPersonsEntries(PersonsPath(), room);
    if (entries.empty()) return;
    std::lock_guard request(m_requestLock);
    std::lock_guard lock(m_viewLock);
    for (const auto& [name, place] : entries) {
        if (m_table.Size() >= kMaxParticipants) break;
        if (name.size() > kMaxNameBytes || place.size() > kMaxPlaceBytes) continue;
        AppendEntry(name, place);
        AddPathToTree(name);
    }
    RefillListLocked();
}

// One pass over the table into one buffer: what the view lock is held for.
std::string CServerCore::SnapshotPairs(std::size_t& count) {
    std::lock_guard lock(m_viewLock);
    std::size_t bytes = 0;
    for (const CParticipantTable::Entry& entry : m_table)
        bytes += entry.name.size() + entry.place.size() + 2;
    std::string pairs;
    pairs.reserve(bytes);
    for (const CParticipantTable::Entry& entry : m_table) {
        // A NUL would end the value in the file anyway, and here it would
        // shift every later pair.
        const std::string_view name(entry.name);
        const std::string_view place(entry.place);
        pairs += name.substr(0, name.find('\0'));
        pairs += '\0';
        pairs += place.substr(0, place.find('\0'));
        pairs += '\0';
    }
    count = m_table.Size();
    return pairs;
}

// The file is built from nothing, so no key of an earlier, longer table
// survives, and replaces the old one in one step: a failed or killed write
// leaves the previous file as it was.
bool CServerCore::SavePersonsFile() {
    std::lock_guard save(m_saveMutex);
    std::size_t count = 0;
    const std::string pairs = SnapshotPairs(count);
    if (!ReplaceFileAtomically(PersonsPath(), PersonsFileText(pairs, count))) return false;
    m_lastPersonsSave = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    return true;
}

// ---- saving while the server runs ----

CServerCore::~CServerCore() { StopPersonsSaving(); }

void CServerCore::NoteChange() {
    m_everyoneReply.reset();  // the shared list reply no longer shows the table
    MarkChanged();
    if (m_saver) m_saver->Changed();
}

void CServerCore::StartPersonsSaving(std::function<void(const std::string&)> reportFailure) {
    std::lock_guard lock(m_viewLock);
    if (m_saver) return;
    m_saver = std::make_unique<PersonsSaver>(*this, std::move(reportFailure));
}

void CServerCore::StopPersonsSaving() {
    std::unique_ptr<PersonsSaver> saver;
    {
        std::lock_guard lock(m_viewLock);
        saver.swap(m_saver);
    }
    // Joined outside the lock: a save in progress takes it for its copy.
    saver.reset();
}

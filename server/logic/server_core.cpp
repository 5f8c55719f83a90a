// The participant table: lookups by name, and the three changing operations
// together with their effect on the organisation tree and the list.
#include "server_core.h"

#include <algorithm>

#include "ini_file.h"
#include "persons_saver.h"
#include "program_location.h"
#include "sjis.h"

// "組織全体" (the whole organisation) in Shift-JIS: it goes to clients as is.
const char* const kDefaultRootName = "\x91\x67\x90\x44\x91\x53\x91\xCC";

CServerCore::CServerCore(std::string programDirectory, std::uint32_t programVersion)
    : m_rootName(kDefaultRootName),
      m_strClipPath(FileInDirectory(programDirectory, "CLIPDATA.YKS")),
      m_programDirectory(std::move(programDirectory)),
      m_programVersion(programVersion) {
    // A server killed while saving leaves its temporary file beside the
    // real one; the real one is whole, so the leftover only takes space.
    RemoveStaleTemporaries(PersonsPath());
    RemoveStaleTemporaries(m_strClipPath);
}

std::string CServerCore::PersonsPath() const {
    return FileInDirectory(m_programDirectory, "PERSONS.INI");
}

void CServerCore::SetViews(ITreeView* tree, IListView* list, int levelCount) {
    std::lock_guard request(m_requestLock);  // not in the middle of a request
    std::lock_guard lock(m_viewLock);
    m_tree = tree;
    m_list = list;
    m_levelCount = levelCount > 0 ? levelCount : 1;
}

// ---- the table ----

int CServerCore::FindParticipant(std::string_view name) const { return m_table.Find(name); }

void CServerCore::EraseEntry(int index) {
    m_pendingPlaces.clear();  // the indices move; every caller refills the list
    m_table.Erase(static_cast<std::size_t>(index));
    NoteChange();
}

void CServerCore::AppendEntry(const std::string& name, const std::string& place) {
    m_table.Append(name, place);
    NoteChange();
}

// ---- views ----

bool CServerCore::AddPathToTree(std::string_view name) {
    if (m_tree == nullptr) return false;
    return ::AddPathToTree(*m_tree, name, m_rootName, m_levelCount);
}

void CServerCore::RefillList() {
    std::lock_guard lock(m_viewLock);
    RefillListLocked();
}

void CServerCore::RefillListLocked() {
    if (!HasViews()) return;
    m_pendingPlaces.clear();  // the refill shows every place as it is now
    FillListForNode(m_tree->Selected(), *m_list, *m_tree, m_table,
                    (m_viewSettings.viewFlags & VIEW_CHILD_ORGS) != 0,
                    (m_viewSettings.viewFlags & VIEW_AFFILIATION) != 0);
    if (m_viewSettings.sortColumn == 0 || m_viewSettings.sortColumn == 1)
        SortList(*m_list, m_viewSettings.sortColumn, m_viewSettings.sortOrder);
}

void CServerCore::ShowNewPlace(int index) {
    std::vector<bool> changed(m_table.Size());
    changed[static_cast<std::size_t>(index)] = true;
    ShowNewPlaces(changed);
}

void CServerCore::SetPlaceBatching(std::function<void()> schedule) {
    std::lock_guard request(m_requestLock);  // not in the middle of a request
    std::lock_guard lock(m_viewLock);
    m_schedulePlaces = std::move(schedule);
    m_pendingPlaces.clear();
}

void CServerCore::ShowPendingPlaces() {
    std::lock_guard lock(m_viewLock);
    if (m_pendingPlaces.empty()) return;
    std::vector<bool> changed(m_table.Size());
    for (int index : m_pendingPlaces)
        if (static_cast<std::size_t>(index) < changed.size())
            changed[static_cast<std::size_t>(index)] = true;
    m_pendingPlaces.clear();
    ShowNewPlaces(changed);
}

// A place change never changes which rows are listed, only their place
// column. With the list sorted by place, the rows are sorted again so that
// equal places keep the order of a fresh fill (row data is the fill order).
void CServerCore::ShowNewPlaces(const std::vector<bool>& changed) {
    if (!HasViews()) return;
    bool shown = false;
    const int rows = m_list->RowCount();
    for (int row = 0; row < rows; ++row) {
        const int index = m_list->RowParticipant(row);
        if (index >= 0 && static_cast<std::size_t>(index) < changed.size() &&
            changed[static_cast<std::size_t>(index)]) {
            m_list->SetRowText(row, 1, m_table.PlaceAt(static_cast<std::size_t>(index)));
            shown = true;
        }
    }
    if (!shown || m_viewSettings.sortColumn != 1) return;
    // Texts and fill positions are read once; the comparison needs no view calls.
    std::vector<std::string> texts(static_cast<std::size_t>(rows));
    std::vector<std::uintptr_t> filled(static_cast<std::size_t>(rows));
    for (int row = 0; row < rows; ++row) {
        texts[static_cast<std::size_t>(row)] = m_list->RowText(row, 1);
        filled[static_cast<std::size_t>(row)] = m_list->RowData(row);
    }
    const int order = m_viewSettings.sortOrder;
    m_list->SetRedraw(false);
    m_list->SortRows([&](int a, int b) {
        const auto ia = static_cast<std::size_t>(a);
        const auto ib = static_cast<std::size_t>(b);
        const int c = CompareNoCase(texts[ia], texts[ib]) * order;
        if (c != 0) return c;
        return filled[ia] < filled[ib] ? -1 : (filled[ia] > filled[ib] ? 1 : 0);
    });
    m_list->SetRedraw(true);
}

// ---- the changing operations ----

bool CServerCore::SetParticipantPlace(const std::string& name, const std::string& place,
                                      bool refresh) {
    if (name.empty() || name.size() > kMaxNameBytes || place.size() > kMaxPlaceBytes) return false;
    std::lock_guard lock(m_viewLock);
    int i = FindParticipant(name);
    if (i < 0) {
        if (m_table.Size() >= kMaxParticipants) return false;
        AppendEntry(name, place);
        AddPathToTree(name);
        if (refresh) RefillListLocked();
        return true;
    }
    m_table.SetPlace(static_cast<std::size_t>(i), place);
    NoteChange();
    if (!refresh || !HasViews()) return true;
    if (!m_schedulePlaces) {
        ShowNewPlace(i);
    } else {
        if (m_pendingPlaces.empty()) m_schedulePlaces();
        m_pendingPlaces.push_back(i);
    }
    return true;
}

void CServerCore::RemoveParticipant(const std::string& name) {
    std::lock_guard lock(m_viewLock);
    int i = FindParticipant(name);
    if (i < 0) return;
    EraseEntry(i);
    if (m_tree != nullptr) PruneEmptyNodes(*m_tree, m_table);
    RefillListLocked();
}

// The old name's organisation nodes stay until a later removal prunes them.
bool CServerCore::RenameParticipant(const std::string& oldName, const std::string& newName) {
    if (newName.empty() || newName.size() > kMaxNameBytes) return false;
    std::lock_guard lock(m_viewLock);
    int i = FindParticipant(oldName);
    if (i < 0) return true;
    m_table.Rename(static_cast<std::size_t>(i), newName);
    NoteChange();
    AddPathToTree(newName);
    RefillListLocked();
    return true;
}

// Unlike a leave, the operator's delete keeps the organisation nodes.
void CServerCore::DeleteParticipantAt(int index) {
    std::lock_guard request(m_requestLock);
    std::lock_guard lock(m_viewLock);
    if (index < 0 || static_cast<std::size_t>(index) >= m_table.Size()) return;
    EraseEntry(index);
    RefillListLocked();
}

void CServerCore::SetRootName(const std::string& rootName) {
    std::lock_guard request(m_requestLock);
    std::lock_guard lock(m_viewLock);
    if (rootName == m_rootName) return;
    m_rootName = rootName;
    MarkChanged();
}

void CServerCore::ChangePlaceAt(int index, const std::string& place) {
    std::lock_guard request(m_requestLock);
    std::lock_guard lock(m_viewLock);
    if (index < 0 || static_cast<std::size_t>(index) >= m_table.Size()) return;
    if (place.size() > kMaxPlaceBytes) return;
    m_table.SetPlace(static_cast<std::size_t>(index), place);
    NoteChange();
    ShowNewPlace(index);
}

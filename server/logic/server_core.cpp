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
      programDirectory_(std::move(programDirectory)),
      programVersion_(programVersion) {
    // A server killed while saving leaves its temporary file beside the
    // real one; the real one is whole, so the leftover only takes space.
    RemoveStaleTemporaries(PersonsPath());
    RemoveStaleTemporaries(m_strClipPath);
}

std::string CServerCore::PersonsPath() const {
    return FileInDirectory(programDirectory_, "PERSONS.INI");
}

void CServerCore::SetViews(ITreeView* tree, IListView* list, int levelCount) {
    std::lock_guard lock(m_viewLock);
    tree_ = tree;
    list_ = list;
    levelCount_ = levelCount > 0 ? levelCount : 1;
}

// ---- name index ----

void CServerCore::IndexAdd(const std::string& name, std::uint64_t serial) {
    auto& slots = index_[FoldedCopy(name)];
    slots.insert(std::lower_bound(slots.begin(), slots.end(), serial), serial);
}

void CServerCore::IndexRemove(const std::string& name, std::uint64_t serial) {
    auto it = index_.find(FoldedCopy(name));
    if (it == index_.end()) return;
    auto& slots = it->second;
    auto at = std::lower_bound(slots.begin(), slots.end(), serial);
    if (at != slots.end() && *at == serial) slots.erase(at);
    if (slots.empty()) index_.erase(it);
}

int CServerCore::PositionOf(std::uint64_t serial) const {
    const auto at = std::lower_bound(serials_.begin(), serials_.end(), serial);
    return static_cast<int>(at - serials_.begin());
}

int CServerCore::FindParticipant(std::string_view name) const {
    auto it = index_.find(FoldedCopy(name));
    if (it == index_.end() || it->second.empty()) return -1;
    return PositionOf(it->second.front());
}

// The arrays close the gap; the serials of the later entries stay as they
// are, so the index needs no change beyond the removed entry's own key.
void CServerCore::EraseEntry(int index) {
    pendingPlaces_.clear();  // the indices move; every caller refills the list
    const auto at = static_cast<std::size_t>(index);
    IndexRemove(m_arrNames[at], serials_[at]);
    m_arrNames.erase(m_arrNames.begin() + index);
    m_arrPlaces.erase(m_arrPlaces.begin() + index);
    serials_.erase(serials_.begin() + index);
    NoteChange();
}

void CServerCore::AppendEntry(const std::string& name, const std::string& place) {
    m_arrNames.push_back(name);
    m_arrPlaces.push_back(place);
    serials_.push_back(nextSerial_);
    IndexAdd(name, nextSerial_++);
    NoteChange();
}

// ---- views ----

bool CServerCore::AddPathToTree(std::string_view name) {
    if (tree_ == nullptr) return false;
    return ::AddPathToTree(*tree_, name, m_rootName, levelCount_);
}

void CServerCore::RefillList() {
    if (!HasViews()) return;
    std::lock_guard lock(m_viewLock);
    pendingPlaces_.clear();  // the refill shows every place as it is now
    FillListForNode(tree_->Selected(), *list_, *tree_, m_arrNames, m_arrPlaces,
                    (m_viewFlags & VIEW_CHILD_ORGS) != 0, (m_viewFlags & VIEW_AFFILIATION) != 0);
    if (m_sortColumn == 0 || m_sortColumn == 1) SortList(*list_, m_sortColumn, m_sortOrder);
}

void CServerCore::ShowNewPlace(int index) {
    std::vector<bool> changed(m_arrNames.size());
    changed[static_cast<std::size_t>(index)] = true;
    ShowNewPlaces(changed);
}

void CServerCore::SetPlaceBatching(std::function<void()> schedule) {
    std::lock_guard lock(m_viewLock);
    schedulePlaces_ = std::move(schedule);
    pendingPlaces_.clear();
}

void CServerCore::ShowPendingPlaces() {
    std::lock_guard lock(m_viewLock);
    if (pendingPlaces_.empty()) return;
    std::vector<bool> changed(m_arrNames.size());
    for (int index : pendingPlaces_)
        if (static_cast<std::size_t>(index) < changed.size())
            changed[static_cast<std::size_t>(index)] = true;
    pendingPlaces_.clear();
    ShowNewPlaces(changed);
}

// A place change never changes which rows are listed, only their place
// column. With the list sorted by place, the rows are sorted again so that
// equal places keep the order of a fresh fill (row data is the fill order).
void CServerCore::ShowNewPlaces(const std::vector<bool>& changed) {
    if (!HasViews()) return;
    std::lock_guard lock(m_viewLock);
    bool shown = false;
    const int rows = list_->RowCount();
    for (int row = 0; row < rows; ++row) {
        const int index = list_->RowParticipant(row);
        if (index >= 0 && static_cast<std::size_t>(index) < changed.size() &&
            changed[static_cast<std::size_t>(index)]) {
            list_->SetRowText(row, 1, m_arrPlaces[static_cast<std::size_t>(index)]);
            shown = true;
        }
    }
    if (!shown || m_sortColumn != 1) return;
    // Texts and fill positions are read once; the comparison needs no view calls.
    std::vector<std::string> texts(static_cast<std::size_t>(rows));
    std::vector<std::uintptr_t> filled(static_cast<std::size_t>(rows));
    for (int row = 0; row < rows; ++row) {
        texts[static_cast<std::size_t>(row)] = list_->RowText(row, 1);
        filled[static_cast<std::size_t>(row)] = list_->RowData(row);
    }
    const int order = m_sortOrder;
    list_->SetRedraw(false);
    list_->SortRows([&](int a, int b) {
        const auto ia = static_cast<std::size_t>(a);
        const auto ib = static_cast<std::size_t>(b);
        const int c = CompareNoCase(texts[ia], texts[ib]) * order;
        if (c != 0) return c;
        return filled[ia] < filled[ib] ? -1 : (filled[ia] > filled[ib] ? 1 : 0);
    });
    list_->SetRedraw(true);
}

// ---- the changing operations ----

bool CServerCore::SetParticipantPlace(const std::string& name, const std::string& place,
                                      bool refresh) {
    if (name.empty() || name.size() > kMaxNameBytes || place.size() > kMaxPlaceBytes) return false;
    std::lock_guard lock(m_viewLock);
    int i = FindParticipant(name);
    if (i < 0) {
        if (m_arrNames.size() >= kMaxParticipants) return false;
        AppendEntry(name, place);
        AddPathToTree(name);
        if (refresh) RefillList();
        return true;
    }
    m_arrPlaces[static_cast<std::size_t>(i)] = place;
    NoteChange();
    if (!refresh || !HasViews()) return true;
    if (!schedulePlaces_) {
        ShowNewPlace(i);
    } else {
        if (pendingPlaces_.empty()) schedulePlaces_();
        pendingPlaces_.push_back(i);
    }
    return true;
}

void CServerCore::RemoveParticipant(const std::string& name) {
    std::lock_guard lock(m_viewLock);
    int i = FindParticipant(name);
    if (i < 0) return;
    EraseEntry(i);
    if (tree_ != nullptr) PruneEmptyNodes(*tree_, m_arrNames);
    RefillList();
}

// The old name's organisation nodes stay until a later removal prunes them.
bool CServerCore::RenameParticipant(const std::string& oldName, const std::string& newName) {
    if (newName.empty() || newName.size() > kMaxNameBytes) return false;
    std::lock_guard lock(m_viewLock);
    int i = FindParticipant(oldName);
    if (i < 0) return true;
    const auto at = static_cast<std::size_t>(i);
    IndexRemove(m_arrNames[at], serials_[at]);
    m_arrNames[at] = newName;
    IndexAdd(newName, serials_[at]);
    NoteChange();
    AddPathToTree(newName);
    RefillList();
    return true;
}

// Unlike a leave, the operator's delete keeps the organisation nodes.
void CServerCore::DeleteParticipantAt(int index) {
    std::lock_guard lock(m_viewLock);
    if (index < 0 || index >= static_cast<int>(m_arrNames.size())) return;
    EraseEntry(index);
    RefillList();
}

void CServerCore::ChangePlaceAt(int index, const std::string& place) {
    std::lock_guard lock(m_viewLock);
    if (index < 0 || index >= static_cast<int>(m_arrNames.size())) return;
    if (place.size() > kMaxPlaceBytes) return;
    m_arrPlaces[static_cast<std::size_t>(index)] = place;
    NoteChange();
    ShowNewPlace(index);
}

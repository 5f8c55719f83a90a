// The server's participant table and request handling, owned by the main
// window (or, without a display, by the headless runner).
//
// Everything here runs on the owner's thread: connection workers hand each
// request over with a synchronous WM_SERVER_REQUEST, so requests are carried
// out one at a time. The view lock guards the table together with the tree
// and list that show it.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "org_tree.h"
#include "socket_layer.h"

class CServerCore {
public:
    // `programDirectory` holds PERSONS.INI and CLIPDATA.YKS.
    CServerCore(std::string programDirectory, std::uint32_t programVersion);

    // The views that show the table; both may be null (no window). The level
    // count is the number of image pairs of the tree's image list.
    void SetViews(ITreeView* tree, IListView* list, int levelCount);

    // Handler of WM_SERVER_REQUEST.
    LRESULT OnServerRequest(REQUEST_EXCHANGE& exchange);
    static void MakeStatusReply(REQUEST_EXCHANGE& exchange, std::uint32_t code,
                                std::uint32_t status);

    int FindParticipant(std::string_view name) const;
    // False when refused: for the empty name, which the table never holds (a
    // client reading the everyone list takes an empty name for its end), and
    // beyond the limits above.
    bool SetParticipantPlace(const std::string& name, const std::string& place, bool refresh);
    void RemoveParticipant(const std::string& name);
    void RenameParticipant(const std::string& oldName, const std::string& newName);
    // The operator's delete command: the participant at a table index.
    void DeleteParticipantAt(int index);
    // The operator's change-place command: the participant at a table index.
    void ChangePlaceAt(int index, const std::string& place);

    // Refill the list for the tree's selected node, then sort it again.
    void RefillList();
    // With a scheduler set, the place changes of requests reach the list in
    // batches: the first change after a batch calls `schedule`, and the owner
    // calls ShowPendingPlaces later, once for all changes since (a window
    // serving many requests a second repaints a few times instead).
    void SetPlaceBatching(std::function<void()> schedule);
    void ShowPendingPlaces();
    bool AddPathToTree(std::string_view name);

    void LoadPersonsFile();
    bool SavePersonsFile() const;
    std::uint32_t StoreClipData(const std::uint8_t* payload, std::uint32_t size);
    // Either fills exchange.hReply with the ANS_CLIP_GET block, or returns a
    // status (ST_REJECTED, ST_NO_MEMORY, ST_NO_CLIPDATA).
    std::uint32_t FetchClipData(const std::uint8_t* payload, std::uint32_t size,
                                REQUEST_EXCHANGE& exchange);

    std::string PersonsPath() const;
    std::uint32_t ProgramVersion() const { return programVersion_; }

    // The table, in order of first arrival. Change it only through the
    // operations above: they keep the name index in step.
    std::vector<std::string> m_arrNames;
    std::vector<std::string> m_arrPlaces;

    std::string m_rootName;  // Shift-JIS; "組織全体" until settings say otherwise
    std::uint32_t m_viewFlags = 0;
    int m_sortColumn = 0;
    int m_sortOrder = 1;
    std::string m_currentPath;
    std::string m_strClipPath;

    std::recursive_mutex m_viewLock;

private:
    void HandleSetPlace(const std::uint8_t* payload, std::uint32_t size,
                        REQUEST_EXCHANGE& exchange);
    void HandleLeave(const std::uint8_t* payload, std::uint32_t size, REQUEST_EXCHANGE& exchange);
    void HandleGetAll(const std::uint8_t* payload, std::uint32_t size, REQUEST_EXCHANGE& exchange);
    void HandleVersion(REQUEST_EXCHANGE& exchange);
    void HandleRename(const std::uint8_t* payload, std::uint32_t size, REQUEST_EXCHANGE& exchange);
    void HandleClipPut(const std::uint8_t* payload, std::uint32_t size, REQUEST_EXCHANGE& exchange);
    void HandleClipGet(const std::uint8_t* payload, std::uint32_t size, REQUEST_EXCHANGE& exchange);
    void HandleRootName(REQUEST_EXCHANGE& exchange);

    bool HasViews() const { return tree_ != nullptr && list_ != nullptr; }
    // After a place change: rewrite the place column of the rows that show
    // the entry instead of refilling every row.
    void ShowNewPlace(int index);
    // The same for every entry whose flag is set (indexed like the table).
    void ShowNewPlaces(const std::vector<bool>& changed);
    void EraseEntry(int index);
    void IndexAdd(const std::string& name, int index);
    void IndexRemove(const std::string& name, int index);

    std::string programDirectory_;
    std::uint32_t programVersion_;
    ITreeView* tree_ = nullptr;
    IListView* list_ = nullptr;
    int levelCount_ = 1;
    std::function<void()> schedulePlaces_;
    std::vector<int> pendingPlaces_;  // table indices; a refill or removal makes them moot
    // Participant key (the name with A-Z folded) -> table indices holding it,
    // ascending. More than one index only after a rename onto a name that is
    // already there; lookups take the first, as a scan from the front would.
    std::unordered_map<std::string, std::vector<int>> index_;
};

// Default root name, Shift-JIS for "組織全体".
extern const char* const kDefaultRootName;

// The server's participant table and request handling, owned by the main
// window (or, without a display, by the headless runner).
//
// Everything here runs on the owner's thread: connection workers hand each
// request over with a synchronous WM_SERVER_REQUEST, so requests are carried
// out one at a time. The view lock guards the table together with the tree
// and list that show it.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "org_tree.h"
#include "participant_table.h"
#include "socket_layer.h"

class CServerCore {
public:
    // `programDirectory` holds PERSONS.INI and CLIPDATA.YKS.
    CServerCore(std::string programDirectory, std::uint32_t programVersion);
    ~CServerCore();  // stops the saving thread, if running
    CServerCore(const CServerCore&) = delete;
    CServerCore& operator=(const CServerCore&) = delete;

    // The views that show the table; both may be null (no window). The level
    // count is the number of image pairs of the tree's image list.
    void SetViews(ITreeView* tree, IListView* list, int levelCount);

    // Handler of WM_SERVER_REQUEST, on the owner's thread.
    MessageResult OnServerRequest(REQUEST_EXCHANGE& exchange);
    // On a connection's own thread: carries the request out there when it
    // needs no view work (a move of someone on the board while place changes
    // are shown in batches, the list, the version, the root name) and says
    // so; false leaves it to the owner's thread. Saves the hand-over to the
    // window's thread and back, which costs a busy window more than the
    // request itself.
    bool ServeOffTheWindow(REQUEST_EXCHANGE& exchange);
    static void MakeStatusReply(REQUEST_EXCHANGE& exchange, std::uint32_t code,
                                std::uint32_t status);

    int FindParticipant(std::string_view name) const;
    // False when refused: for the empty name, which the table never holds (a
    // client reading the everyone list takes an empty name for its end), and
    // beyond the limits (kMaxNameBytes, kMaxPlaceBytes, kMaxParticipants).
    bool SetParticipantPlace(const std::string& name, const std::string& place, bool refresh);
    void RemoveParticipant(const std::string& name);
    // False when the new name is refused: empty, or beyond kMaxNameBytes. An
    // old name that is not in the table changes nothing and is no refusal.
    bool RenameParticipant(const std::string& oldName, const std::string& newName);
    // The operator's delete command: the participant at a table index.
    void DeleteParticipantAt(int index);
    // The operator's new root name.
    void SetRootName(const std::string& rootName);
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

    // Appends every saved entry as written, in order, names that fold the
    // same included; empty names are skipped, and the load stops at the
    // participant limit.
    void LoadPersonsFile();
    // Takes a copy of the table under the view lock and writes it outside
    // the lock; saves run one at a time, each with a table at least as new
    // as the one before.
    bool SavePersonsFile();

    // While the server runs with SavePersons 1: a thread of the core's own
    // saves PERSONS.INI kPersonsSaveDelay after a change (changes meanwhile
    // join that save), so an acknowledged change is on disk within about a
    // second and no request waits for a save. `reportFailure` runs on that
    // thread with the file's path, once for each run of failed saves.
    void StartPersonsSaving(std::function<void(const std::string&)> reportFailure);
    // Stops that thread after any save in progress. The close and
    // end-of-session saves stay the owner's.
    void StopPersonsSaving();
    std::uint32_t StoreClipData(const std::uint8_t* payload, std::uint32_t size);
    // Either fills exchange.hReply with the ANS_CLIP_GET block, or returns a
    // status (ST_REJECTED, ST_NO_MEMORY, ST_NO_CLIPDATA).
    std::uint32_t FetchClipData(const std::uint8_t* payload, std::uint32_t size,
                                REQUEST_EXCHANGE& exchange);

    std::string PersonsPath() const;
    // When PERSONS.INI was last written whole (seconds since 1970, UTC); 0
    // while it has not been in this run.
    std::int64_t LastPersonsSave() const { return m_lastPersonsSave.load(); }

    // Counts changes of the table and of the root name, so that readers on
    // other threads (the web board) copy the table only after it changed.
    std::uint64_t Generation() const { return m_generation.load(std::memory_order_acquire); }
    void MarkChanged() { m_generation.fetch_add(1, std::memory_order_acq_rel); }
    // Requests received, by request code / 2 (0-7).
    std::uint64_t RequestCount(std::uint32_t code) const {
        return code / 2 < m_requestCounts.size() ? m_requestCounts[code / 2].load() : 0;
    }
    std::uint32_t ProgramVersion() const { return m_programVersion; }

    // The table, in order of first arrival, to read; it changes only
    // through the operations above, which also keep the views in step.
    // Read it on the owner's thread, or elsewhere under the view lock.
    const CParticipantTable& Table() const { return m_table; }

    std::string m_rootName;  // Shift-JIS; "組織全体" until settings say otherwise
    // How the tree and list show the table; the window's pane changes it.
    OrgPaneSettings m_viewSettings;
    std::string m_strClipPath;

    // Guards the table, the views and the fields above against the threads
    // that read them besides the owner's: the web board's copy and metrics,
    // the saving thread's snapshot, and a connection's thread moving someone
    // (ServeOffTheWindow). Not re-entrant: the operations take it once and
    // call only the unlocked parts (RefillListLocked) inside.
    std::mutex m_viewLock;
    // Requests are carried out one at a time under this lock, on whichever
    // thread serves them (the owner's, or a connection's own for the requests
    // ServeOffTheWindow takes); the operator's changes of the table and the
    // root name take it too. Taken before m_viewLock, never after it.
    std::mutex m_requestLock;

private:
    void ServeLocked(REQUEST_EXCHANGE& exchange);
    bool NeedsNoView(const REQUEST_EXCHANGE& exchange);
    void HandleSetPlace(const std::uint8_t* payload, std::uint32_t size,
                        REQUEST_EXCHANGE& exchange);
    void HandleLeave(const std::uint8_t* payload, std::uint32_t size, REQUEST_EXCHANGE& exchange);
    void HandleGetAll(const std::uint8_t* payload, std::uint32_t size, REQUEST_EXCHANGE& exchange);
    void HandleVersion(REQUEST_EXCHANGE& exchange);
    void HandleRename(const std::uint8_t* payload, std::uint32_t size, REQUEST_EXCHANGE& exchange);
    void HandleClipPut(const std::uint8_t* payload, std::uint32_t size, REQUEST_EXCHANGE& exchange);
    void HandleClipGet(const std::uint8_t* payload, std::uint32_t size, REQUEST_EXCHANGE& exchange);
    void HandleRootName(REQUEST_EXCHANGE& exchange);
    // Leaves `work` to the exchange's finish, in its turn among the
    // clipboard requests (or does it at once for a caller without one).
    void QueueClipWork(REQUEST_EXCHANGE& exchange, std::function<void(REQUEST_EXCHANGE&)> work);

    bool HasViews() const { return m_tree != nullptr && m_list != nullptr; }
    // RefillList with the view lock held by the caller.
    void RefillListLocked();
    // After a place change: rewrite the place column of the rows that show
    // the entry instead of refilling every row. Under the view lock.
    void ShowNewPlace(int index);
    // The same for every entry whose flag is set (indexed like the table).
    void ShowNewPlaces(const std::vector<bool>& changed);
    void EraseEntry(int index);
    void AppendEntry(const std::string& name, const std::string& place);
    // Every change of the table, under the view lock: the shared list reply
    // is stale, readers elsewhere see a new generation, the saver is woken.
    void NoteChange();
    std::string SnapshotPairs(std::size_t& count);

    std::string m_programDirectory;
    std::uint32_t m_programVersion;
    ITreeView* m_tree = nullptr;
    IListView* m_list = nullptr;
    int m_levelCount = 1;
    // The ANS_GET_ALL block of the table as it is, lent to every reader;
    // none until asked for after a change.
    std::shared_ptr<const Block> m_everyoneReply;
    // The ANS_CLIP_GET block of the item on disk, and which file it was read
    // from; a put (or any other replacement of the file) makes it stale.
    std::shared_ptr<const Block> m_clipReply;
    std::string m_clipReplyStamp;
    // Clipboard requests write and read their file outside the request lock,
    // so a put's write and flush hold up no other request; among themselves
    // they stay one at a time in arrival order: each takes a ticket under the
    // request lock and waits for its turn. m_clipMutex guards the two above.
    std::mutex m_clipMutex;
    std::condition_variable m_clipTurn;
    std::uint64_t m_clipNextTicket = 0;
    std::uint64_t m_clipServing = 0;
    std::atomic<std::uint64_t> m_generation{0};
    std::atomic<std::int64_t> m_lastPersonsSave{0};
    std::array<std::atomic<std::uint64_t>, 8> m_requestCounts{};
    CParticipantTable m_table;

    struct PersonsSaver;
    std::unique_ptr<PersonsSaver> m_saver;  // set and cleared under the view lock
    std::mutex m_saveMutex;                 // one save of PERSONS.INI at a time
    std::function<void()> m_schedulePlaces;
    std::vector<int> m_pendingPlaces;  // table indices; a refill or removal makes them moot
};

// How long the saving thread waits after a change before it saves, so that
// a burst of changes costs one save.
inline constexpr std::chrono::milliseconds kPersonsSaveDelay{200};

// Default root name, Shift-JIS for "組織全体".
extern const char* const kDefaultRootName;

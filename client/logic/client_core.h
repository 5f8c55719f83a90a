// The client's requests and replies, without any window.
//
// A command puts a request code into a queue of at most 20; one exchange runs
// at a time on the connector's worker. The worker's messages reach
// HandleMessage on the owner thread (the window's thread), which builds each
// request from the settings and the current place and acts on each reply.
// Everything here runs on that thread; the view is told what to show.
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "client_settings.h"
#include "clipboard_transfer.h"
#include "socket_layer.h"

// What the core needs of the window that shows it.
class IClientView {
public:
    virtual ~IClientView() = default;
    virtual void SetStatusText(const std::string& utf8) = 0;
    // A new participant snapshot is there: open or refresh the everyone window.
    virtual void ShowEveryone(const std::vector<std::string>& names,
                              const std::vector<std::string>& places) = 0;
    virtual bool EveryoneWindowExists() const = 0;
    virtual void SetEveryoneRootName(const std::string& sjisRootName) = 0;
    virtual IClipboard* Clipboard() = 0;  // null: no clipboard
};

class CClientCore {
public:
    static constexpr std::size_t kMaxQueuedRequests = 20;
    // How long closing waits for the exit-time request, in milliseconds.
    static constexpr int kExitWaitMs = 10000;

    CClientCore(ClientSettings& settings, IClientView& view, std::uint32_t programVersion,
                std::string metafilePath);
    ~CClientCore();
    CClientCore(const CClientCore&) = delete;
    CClientCore& operator=(const CClientCore&) = delete;

    // The window the connector reports to; messages must come back into
    // HandleMessage on this thread.
    void SetTarget(IMessageTarget* target) { m_target = target; }
    CRequestConnector& Connector() { return m_connector; }

    // The connector's messages and WM_SHOW_EVERYONE; others return 0 untouched.
    MessageResult HandleMessage(const WindowMessage& message);

    // 1 when an exchange was started for the head of the queue during the call.
    int QueueRequest(std::uint32_t code);
    int StartNextRequest();
    // With a text, that text; without, the text of the status. An empty
    // text leaves the status line as it is.
    void ShowStatus(ClientStatus status, const char* text = nullptr);
    void BuildRequest(std::uint32_t code, RequestBuffer& buffer);
    void OnReply(std::span<const std::uint8_t> block);

    // ---- commands ----
    enum class JoinResult { Queued, NoName, NoPlace };
    // REQ_SET_PLACE, then REQ_ROOT_NAME and REQ_GET_ALL while the everyone
    // window exists. Without a name, or when the selection stands for an
    // empty place (which the server would answer with success and ignore),
    // nothing is queued.
    JoinResult Join();
    void Leave() { QueueRequest(REQ_LEAVE); }
    void FetchEveryone();
    void CheckVersion() { QueueRequest(REQ_VERSION); }
    void PutClipboard() { QueueRequest(REQ_CLIP_PUT); }
    void GetClipboard() { QueueRequest(REQ_CLIP_GET); }
    // After the connection properties: renames on the server while joined.
    // True when the name differs from `oldName`. The rename carries the two
    // names as they are now, however many renames queue behind an exchange.
    bool NameChanged(const std::string& oldName);
    // A rename of `oldName` to `newName` whether or not this client has
    // joined (the command line renames without joining first).
    void Rename(const std::string& oldName, const std::string& newName) {
        Enqueue(REQ_RENAME, {oldName, newName});
    }

    // ---- the place list: the ordinary places, then the combination item
    // and the temporary item ----
    int PlaceCount() const { return static_cast<int>(m_settings.places.size()) + 2; }
    bool IsCombinationIndex(int index) const { return index == PlaceCount() - 2; }
    bool IsTemporaryIndex(int index) const { return index == PlaceCount() - 1; }
    // The selection the next REQ_SET_PLACE reports.
    void SetCurrentSelection(int index) { m_currentSel = index; }
    int CurrentSelection() const { return m_currentSel; }
    // The place text the current selection stands for.
    std::string CurrentPlaceText() const;

    enum class PlaceChoice { NotJoined, Ordinary, AskTemporary, AskCombination };
    // The user chose item `index`. Ordinary: join now (the caller posts it).
    PlaceChoice ChoosePlace(int index);
    // The temporary or combination dialog ended with OK: its text is the
    // place; the caller posts the join.
    void AcceptTemporaryPlace(int index, const std::string& text);
    void AcceptCombinationPlace(int index, const std::string& text);
    // The dialog was cancelled: the item to select again, the one whose
    // place the server was last given (a special item too), so that the
    // list shows what the server has.
    int CancelSpecialPlace(int index);
    // The place list dialog ended with OK; returns the item to select.
    int ReplacePlaces(std::vector<std::string> places);
    // The place-cycling timer: selects the next item (wrapping before the
    // temporary item) and joins with it. Returns the item selected.
    int CycleToNextPlace();

    // ---- closing ----
    // The exit behaviour: while joined and with ExitStyle 1 or 2, queues the
    // exit-time request (anything else queued is dropped). Returns true when
    // the caller should wait until ExitPending() is false, at most
    // kExitWaitMs; an exchange running at this moment ends first and the exit
    // request follows it.
    bool BeginExit();
    bool ExitPending() const { return m_exiting != 0; }
    // The session went on after all (a cancelled logout): commands work again.
    void ResumeAfterExit() { m_closing = false; }
    // No further connector message reaches the window.
    void DetachWindow() { m_connector.ClearWindow(); }

    // State the window reads (names of the design).
    int m_joined = 0;
    int m_exiting = 0;
    std::deque<std::uint32_t> m_requestQueue;
    int m_lastSel = 0;
    // The names of each REQ_RENAME in the queue, in queue order (old, new).
    std::deque<std::pair<std::string, std::string>> m_queuedRenames;
    std::vector<std::string> m_everyoneNames;
    std::vector<std::string> m_everyonePlaces;
    std::string m_rootName;

private:
    void OnDone(std::uint64_t exchange);
    int Enqueue(std::uint32_t code, std::pair<std::string, std::string> renameNames);
    void ClearQueue();
    void ShowText(const std::string& text);

    ClientSettings& m_settings;
    IClientView& m_view;
    std::uint32_t m_programVersion;
    std::string m_metafilePath;
    IMessageTarget* m_target = nullptr;
    int m_currentSel = 0;
    // The item of the last REQ_SET_PLACE built (-1: none); its reply makes
    // it the last accepted one.
    int m_sentSel = -1;
    // The names of the rename now running (old, new).
    std::pair<std::string, std::string> m_renameInFlight;
    bool m_closing = false;            // no new commands once the window closes
    bool m_exitInFlight = false;       // the running exchange is the exit-time one
    std::uint64_t m_exitExchange = 0;  // its number (CConnector::LastExchange)
    CRequestConnector m_connector;
};

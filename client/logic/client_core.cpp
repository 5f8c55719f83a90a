#include "client_core.h"

#include <new>

#include "client_texts.h"

namespace {

// A server of another make may send what ours never holds: names or places
// beyond the limits, or more participants than the limit. Such entries are
// left out, so a hostile list of megabytes or of a hundred thousand levels
// can neither stall nor exhaust the tree and list that show it.
void KeepWithinLimits(ParticipantList& list) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < list.names.size() && kept < kMaxParticipants; ++i) {
        if (list.names[i].size() > kMaxNameBytes || list.places[i].size() > kMaxPlaceBytes) {
            continue;
        }
        if (kept != i) {
            list.names[kept] = std::move(list.names[i]);
            list.places[kept] = std::move(list.places[i]);
        }
        ++kept;
    }
    list.names.resize(kept);
    list.places.resize(kept);
}

}  // namespace

CClientCore::CClientCore(ClientSettings& settings, IClientView& view, std::uint32_t programVersion,
                         std::string metafilePath)
    : m_settings(settings),
      m_view(view),
      m_programVersion(programVersion),
      m_metafilePath(std::move(metafilePath)) {}

CClientCore::~CClientCore() { m_connector.ClearWindow(); }

MessageResult CClientCore::HandleMessage(const WindowMessage& message) {
    std::visit(MessageVisitor{
                   [this](const WM_SOCK_STATUS& status) { ShowStatus(status.status, status.text); },
                   [this](const WM_SOCK_DONE& done) { OnDone(done.exchange); },
                   [this](const WM_SOCK_BUILD& build) {
                       if (build.buffer != nullptr) BuildRequest(build.requestCode, *build.buffer);
                   },
                   [this](const WM_SOCK_REPLY& reply) { OnReply(reply.block); },
                   [this](const WM_SOCK_SENT& sent) {
                       if (sent.requestCode == REQ_LEAVE) {
                           m_joined = 0;
                           ShowStatus(ClientStatus::NotConnected);
                       }
                   },
                   [this](const WM_SOCK_PROGRESS& progress) {
                       ShowText(ProgressText(progress.sent, progress.total));
                   },
                   [this](const WM_SHOW_EVERYONE&) {
                       m_view.ShowEveryone(m_everyoneNames, m_everyonePlaces);
                   },
                   [](const auto&) {},
               },
               message);
    return 0;
}

void CClientCore::OnDone(std::uint64_t exchange) {
    // Only the end of the exit-time exchange itself ends the wait of the
    // close. An exchange that was running when the window began to close
    // hands over to the exit request instead, and so does the end of one
    // that had finished just before but whose message came only after the
    // exit request had started (it would otherwise end the wait at once,
    // and the exit request would go out with the place shown, or not at all).
    const bool exitEnded = m_exitInFlight && exchange == m_exitExchange;
    if (exitEnded) m_exitInFlight = false;
    StartNextRequest();
    if (exitEnded) m_exiting = 0;
}

int CClientCore::QueueRequest(std::uint32_t code) { return Enqueue(code, {}); }

int CClientCore::Enqueue(std::uint32_t code, std::pair<std::string, std::string> renameNames) {
    if (m_closing) return 0;
    if (m_requestQueue.size() < kMaxQueuedRequests) {
        m_requestQueue.push_back(code);
        if (code == REQ_RENAME) m_queuedRenames.push_back(std::move(renameNames));
    }
    return StartNextRequest();
}

void CClientCore::ClearQueue() {
    m_requestQueue.clear();
    m_queuedRenames.clear();
}

int CClientCore::StartNextRequest() {
    if (m_requestQueue.empty() || m_target == nullptr) return 0;
    if (!IsValidPort(m_settings.port)) {
        // A port outside 1024..65535 would reach some other port through its
        // low 16 bits; nothing goes out until the user corrects it.
        ClearQueue();
        m_exiting = 0;
        ShowText(BadPortStatus(m_settings.port));
        return 0;
    }
    const std::uint32_t code = m_requestQueue.front();
    if (m_exiting && !m_joined) {
        // The user's own leave went out before the exit request: there is
        // nothing left to report.
        ClearQueue();
        m_exiting = 0;
        return 0;
    }
    if (m_connector.StartExchange(m_target, static_cast<std::uint16_t>(m_settings.port),
                                  m_settings.serverAddress, code) != 1) {
        return 0;
    }
    m_requestQueue.pop_front();
    if (code == REQ_RENAME && !m_queuedRenames.empty()) {
        m_renameInFlight = std::move(m_queuedRenames.front());
        m_queuedRenames.pop_front();
    }
    if (m_exiting) {
        m_exitInFlight = true;
        m_exitExchange = m_connector.LastExchange();
    }
    return 1;
}

void CClientCore::ShowText(const std::string& text) {
    if (!text.empty()) m_view.SetStatusText(text);
}

void CClientCore::ShowStatus(ClientStatus status, const char* text) {
    ShowText(text != nullptr ? std::string(text) : std::string(ClientStatusText(status)));
}

std::string CClientCore::CurrentPlaceText() const {
    const int sel = m_currentSel;
    if (IsTemporaryIndex(sel)) return m_settings.tempPlace;
    if (IsCombinationIndex(sel)) return m_settings.combiPlace;
    if (sel >= 0 && sel < PlaceCount() - 2) return m_settings.places[static_cast<std::size_t>(sel)];
    return {};
}

void CClientCore::BuildRequest(std::uint32_t code, RequestBuffer& buffer) {
    const std::string& name = m_settings.myName;
    try {
        Block block;
        switch (code) {
            case REQ_SET_PLACE: {
                const std::string place = m_exiting ? m_settings.exitPlace : CurrentPlaceText();
                if (place.empty()) {
                    // The server would answer an empty place with success
                    // and change nothing; the user would believe it done.
                    buffer.flags |= RB_BUILD_FAILED;
                    ShowText(kTextEmptyPlace);
                    return;
                }
                block = ::BuildRequest(code, m_exiting ? REQF_NO_REPLY : 0, {name, place});
                if (!m_exiting) m_sentSel = m_currentSel;
                break;
            }
            case REQ_LEAVE:
                block = ::BuildRequest(code, REQF_NO_REPLY, {name});
                buffer.flags |= RB_NO_REPLY;
                break;
            case REQ_GET_ALL:
            case REQ_VERSION:
            case REQ_CLIP_GET:
            case REQ_ROOT_NAME:
                block = ::BuildRequest(code, 0, {name});
                break;
            case REQ_RENAME:
                block = ::BuildRequest(code, 0, {m_renameInFlight.first, m_renameInFlight.second});
                break;
            case REQ_CLIP_PUT: {
                std::vector<ClipRecord> records;
                if (IClipboard* clipboard = m_view.Clipboard()) {
                    records = CaptureClipRecords(*clipboard, m_metafilePath);
                }
                block = ::BuildRequest(code, 0, {name}, BuildClipRecords(records));
                break;
            }
            default:
                return;  // unknown codes send nothing
        }
        buffer.size = static_cast<std::uint32_t>(block.size());
        buffer.hBlock = std::move(block);
    } catch (const std::bad_alloc&) {
        buffer.hBlock.reset();
        buffer.size = 0;
        buffer.flags |= RB_BUILD_FAILED;
        ShowStatus(ClientStatus::Text, kTextNoMemory);
    }
}

void CClientCore::OnReply(std::span<const std::uint8_t> block) {
    if (block.data() == nullptr || block.size() < kBlockHeaderSize) return;
    const BlockReader reply(block);
    const std::uint32_t status = reply.Second();
    if (status != ST_OK) {
        ShowStatus(ClientStatus::Text, ReplyStatusText(status));
        return;
    }
    const auto payload = reply.Payload();
    switch (reply.Code()) {
        case ANS_SET_PLACE:
            m_joined = 1;
            // The server now has the place of the item that was sent.
            if (m_sentSel >= 0) m_lastSel = m_sentSel;
            ShowStatus(ClientStatus::Ready);
            break;
        case ANS_GET_ALL: {
            ParticipantList list = ParseParticipantList(payload);
            if (list.kind == ParticipantList::Kind::Empty) {
                ShowStatus(ClientStatus::Text, kTextNoParticipants);
            } else if (list.kind == ParticipantList::Kind::Parsed) {
                KeepWithinLimits(list);
                m_everyoneNames = std::move(list.names);
                m_everyonePlaces = std::move(list.places);
                ShowStatus(ClientStatus::Ready);
                if (m_target) m_target->PostMessage(WM_SHOW_EVERYONE{});
            }
            break;
        }
        case ANS_VERSION: {
            // A reply too short to hold a number cannot confirm the version.
            const auto version = reply.PayloadU32(0);
            ShowStatus(ClientStatus::Text, version && *version == m_programVersion
                                               ? kTextVersionOk
                                               : kTextVersionMismatch);
            break;
        }
        case ANS_RENAME:
        case ANS_CLIP_PUT:
            ShowStatus(ClientStatus::Ready);
            break;
        case ANS_CLIP_GET:
            if (IClipboard* clipboard = m_view.Clipboard()) {
                RestoreClipRecords(*clipboard, payload, m_metafilePath);
            }
            ShowStatus(ClientStatus::Ready);
            break;
        case ANS_ROOT_NAME:
            if (!payload.empty() && payload.back() == 0) {
                auto root = StringAt(payload, 0);
                if (root && root->size() <= kMaxNameBytes) {
                    m_rootName = std::string(*root);
                    m_view.SetEveryoneRootName(m_rootName);
                }
            }
            ShowStatus(ClientStatus::Ready);
            break;
        default:
            break;
    }
}

CClientCore::JoinResult CClientCore::Join() {
    if (m_settings.myName.empty()) return JoinResult::NoName;
    if (CurrentPlaceText().empty()) {
        ShowText(kTextEmptyPlace);
        return JoinResult::NoPlace;
    }
    QueueRequest(REQ_SET_PLACE);
    if (m_view.EveryoneWindowExists()) FetchEveryone();
    return JoinResult::Queued;
}

void CClientCore::FetchEveryone() {
    QueueRequest(REQ_ROOT_NAME);
    QueueRequest(REQ_GET_ALL);
}

bool CClientCore::NameChanged(const std::string& oldName) {
    if (oldName == m_settings.myName) return false;
    if (m_joined) Enqueue(REQ_RENAME, {oldName, m_settings.myName});
    return true;
}

CClientCore::PlaceChoice CClientCore::ChoosePlace(int index) {
    m_currentSel = index;
    if (!m_joined) return PlaceChoice::NotJoined;
    if (IsTemporaryIndex(index)) return PlaceChoice::AskTemporary;
    if (IsCombinationIndex(index)) return PlaceChoice::AskCombination;
    m_lastSel = index;
    return PlaceChoice::Ordinary;
}

void CClientCore::AcceptTemporaryPlace(int index, const std::string& text) {
    m_settings.tempPlace = text;
    m_lastSel = index;
    m_currentSel = index;
}

void CClientCore::AcceptCombinationPlace(int index, const std::string& text) {
    m_settings.combiPlace = text;
    m_lastSel = index;
    m_currentSel = index;
}

int CClientCore::CancelSpecialPlace(int index) {
    if (m_lastSel >= 0 && m_lastSel < PlaceCount()) index = m_lastSel;
    m_currentSel = index;
    return index;
}

int CClientCore::ReplacePlaces(std::vector<std::string> places) {
    const int remembered = m_currentSel;
    m_settings.places = std::move(places);
    const int count = PlaceCount();
    const int index = (remembered >= 0 && remembered < count) ? remembered : count - 1;
    m_currentSel = index;
    m_lastSel = index;
    m_sentSel = -1;  // the items have moved; a reply still on its way names none
    return index;
}

int CClientCore::CycleToNextPlace() {
    int next = m_currentSel + 1;
    if (next >= PlaceCount() - 1) next = 0;
    m_currentSel = next;
    m_lastSel = next;
    Join();
    return next;
}

bool CClientCore::BeginExit() {
    m_closing = true;
    if (!m_joined || (m_settings.exitStyle != 1 && m_settings.exitStyle != 2)) return false;
    if (m_settings.exitStyle == 2 && m_settings.exitPlace.empty()) {
        ShowText(kTextEmptyPlace);
        return false;
    }
    // Requests still queued would never go out once the window is gone; the
    // exit request takes their place so that it is not lost behind them.
    ClearQueue();
    m_exiting = 1;
    m_requestQueue.push_back(m_settings.exitStyle == 1 ? REQ_LEAVE : REQ_SET_PLACE);
    StartNextRequest();
    return m_exiting != 0;
}

// A request from the listener (WM_SERVER_REQUEST): checks one request
// block, carries it out and leaves the reply block (its length word first) in
// the exchange record.
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <optional>

#include "server_core.h"

namespace {

// Length of the string at the start of `bytes`; the caller has made sure a
// NUL ends the payload, so the scan stops inside it.
std::size_t StringLength(const std::uint8_t* bytes, std::size_t size) {
    const void* nul = std::memchr(bytes, 0, size);
    return nul == nullptr ? size
                          : static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - bytes);
}

std::string PayloadString(const std::uint8_t* payload, std::size_t size, std::size_t offset) {
    const std::uint8_t* start = payload + offset;
    return std::string(reinterpret_cast<const char*>(start), StringLength(start, size - offset));
}

bool EndsWithNul(const std::uint8_t* payload, std::uint32_t size) {
    return size > 0 && payload[size - 1] == 0;
}

// A zero-filled reply block of `size` bytes with its length word, code and
// status written; none when memory runs out (the client then sees the
// connection close).
std::optional<Block> NewReply(std::size_t size, std::uint32_t code, std::uint32_t status) {
    try {
        Block block(size, 0);
        PutU32(block.data(), static_cast<std::uint32_t>(size - kLengthPrefixSize));
        PutU32(block.data() + 4, code);
        PutU32(block.data() + 8, status);
        return block;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

// Hands a finished reply block to the exchange; none when memory runs out.
void LendReply(REQUEST_EXCHANGE& exchange, std::optional<Block> block) {
    exchange.hReply.reset();
    exchange.cbReply = 0;
    if (!block) return;
    try {
        const auto size = static_cast<std::uint32_t>(block->size());
        exchange.hReply = std::make_shared<const Block>(std::move(*block));
        exchange.cbReply = size;
    } catch (const std::bad_alloc&) {
    }
}

}  // namespace

void CServerCore::MakeStatusReply(REQUEST_EXCHANGE& exchange, std::uint32_t code,
                                  std::uint32_t status) {
    LendReply(exchange, NewReply(12, code, status));
}

MessageResult CServerCore::OnServerRequest(REQUEST_EXCHANGE& exchange) {
    if (exchange.hRequest == nullptr || exchange.cbRequest < kBlockHeaderSize) return 0;
    std::lock_guard request(m_requestLock);
    ServeLocked(exchange);
    return 0;
}

bool CServerCore::ServeOffTheWindow(REQUEST_EXCHANGE& exchange) {
    if (exchange.hRequest == nullptr || exchange.cbRequest < kBlockHeaderSize) return false;
    std::lock_guard request(m_requestLock);
    if (!NeedsNoView(exchange)) return false;
    ServeLocked(exchange);
    return true;
}

// Under m_requestLock, so the table's entries, the views and the batching
// cannot change before the request is carried out. Joins, leaves and
// renames change the tree or the rows, and the clipboard requests have their
// own turn-taking: those stay on the owner's thread.
bool CServerCore::NeedsNoView(const REQUEST_EXCHANGE& exchange) {
    const std::uint32_t code = GetU32(exchange.hRequest);
    if (code == REQ_GET_ALL || code == REQ_VERSION || code == REQ_ROOT_NAME) return true;
    if (code != REQ_SET_PLACE) return false;
    const std::uint8_t* payload = exchange.hRequest + kBlockHeaderSize;
    const std::uint32_t size = exchange.cbRequest - static_cast<std::uint32_t>(kBlockHeaderSize);
    if (size < 4 || !EndsWithNul(payload, size)) return true;  // answered, changes nothing
    const std::string name = PayloadString(payload, size, 0);
    if (name.empty()) return true;
    std::lock_guard lock(m_viewLock);
    return FindParticipant(name) >= 0 && (!HasViews() || m_schedulePlaces);
}

void CServerCore::ServeLocked(REQUEST_EXCHANGE& exchange) {
    const std::uint8_t* block = exchange.hRequest;
    const std::uint32_t code = GetU32(block);
    const std::uint32_t flags = GetU32(block + 4);
    const std::uint8_t* payload = block + kBlockHeaderSize;
    const std::uint32_t size = exchange.cbRequest - static_cast<std::uint32_t>(kBlockHeaderSize);
    if (code % 2 == 0 && code / 2 < m_requestCounts.size()) m_requestCounts[code / 2].fetch_add(1);

    switch (code) {
        case REQ_SET_PLACE:
            HandleSetPlace(payload, size, exchange);
            break;
        case REQ_LEAVE:
            HandleLeave(payload, size, exchange);
            break;
        case REQ_GET_ALL:
            HandleGetAll(payload, size, exchange);
            break;
        case REQ_VERSION:
            HandleVersion(exchange);
            break;
        case REQ_RENAME:
            HandleRename(payload, size, exchange);
            break;
        case REQ_CLIP_PUT:
            HandleClipPut(payload, size, exchange);
            break;
        case REQ_CLIP_GET:
            HandleClipGet(payload, size, exchange);
            break;
        case REQ_ROOT_NAME:
            HandleRootName(exchange);
            break;
        default:
            break;
    }

    if ((flags & REQF_NO_REPLY) != 0 && exchange.finish) {
        exchange.finish = [work = std::move(exchange.finish)](REQUEST_EXCHANGE& later) {
            work(later);
            later.hReply.reset();
            later.cbReply = 0;
        };
    }
    if (exchange.finish && !exchange.finishAfterLock) {
        const auto work = std::move(exchange.finish);
        exchange.finish = nullptr;
        work(exchange);
    }
    if ((flags & REQF_NO_REPLY) != 0 && exchange.hReply) {
        exchange.hReply.reset();
        exchange.cbReply = 0;
    }
}

// [0][flags] name NUL place NUL. The place is applied only when the payload
// reaches beyond the name's NUL by at least one byte before its final NUL.
// A join or move refused by a limit is answered ST_REJECTED, which clients
// show as a refusal; an empty name or place keeps its plain ST_OK.
void CServerCore::HandleSetPlace(const std::uint8_t* payload, std::uint32_t size,
                                 REQUEST_EXCHANGE& exchange) {
    std::uint32_t status = ST_OK;
    if (size >= 4 && EndsWithNul(payload, size)) {
        std::string name = PayloadString(payload, size, 0);
        const long long rest =
            static_cast<long long>(size) - static_cast<long long>(name.size()) - 2;
        if (rest >= 1 && !name.empty() &&
            !SetParticipantPlace(name, PayloadString(payload, size, name.size() + 1), true)) {
            status = ST_REJECTED;
        }
    }
    MakeStatusReply(exchange, ANS_SET_PLACE, status);
}

// A leave is never answered: the client has already stopped listening.
void CServerCore::HandleLeave(const std::uint8_t* payload, std::uint32_t size,
                              REQUEST_EXCHANGE& exchange) {
    exchange.hReply.reset();
    exchange.cbReply = 0;
    if (size >= 2 && EndsWithNul(payload, size)) RemoveParticipant(PayloadString(payload, size, 0));
}

// The list is built once per change of the table, in one allocation of the
// final size (the lengths are summed first), and lent to every reader: a
// wave of readers holds one copy, not one each.
void CServerCore::HandleGetAll(const std::uint8_t* payload, std::uint32_t size,
                               REQUEST_EXCHANGE& exchange) {
    if (size < 1 || !EndsWithNul(payload, size)) {
        LendReply(exchange, NewReply(15, ANS_GET_ALL, ST_REJECTED));
        return;
    }
    if (!m_everyoneReply) {
        std::size_t total = 12 + 1;
        for (const CParticipantTable::Entry& entry : m_table) {
            total += entry.name.size() + 1 + entry.place.size() + 1;
        }
        if (total > 0xFFFFFFFFu) return;  // cannot be framed: no reply
        std::optional<Block> block = NewReply(total, ANS_GET_ALL, ST_OK);
        if (!block) return;
        std::uint8_t* out = block->data() + 12;
        for (const CParticipantTable::Entry& entry : m_table) {
            std::memcpy(out, entry.name.data(), entry.name.size());
            out += entry.name.size() + 1;
            std::memcpy(out, entry.place.data(), entry.place.size());
            out += entry.place.size() + 1;
        }
        LendReply(exchange, std::move(block));
        m_everyoneReply = exchange.hReply;
        return;
    }
    exchange.hReply = m_everyoneReply;
    exchange.cbReply = static_cast<std::uint32_t>(m_everyoneReply->size());
}

void CServerCore::HandleVersion(REQUEST_EXCHANGE& exchange) {
    std::optional<Block> block = NewReply(16, ANS_VERSION, ST_OK);
    if (block) PutU32(block->data() + 12, m_programVersion);
    LendReply(exchange, std::move(block));
}

// Answered ST_OK unless a limit refuses the new name (ST_REJECTED); an empty
// new name or an unknown old one changes nothing and is answered ST_OK.
void CServerCore::HandleRename(const std::uint8_t* payload, std::uint32_t size,
                               REQUEST_EXCHANGE& exchange) {
    std::uint32_t status = ST_OK;
    if (size >= 2 && EndsWithNul(payload, size)) {
        std::string oldName = PayloadString(payload, size, 0);
        if (size > oldName.size() + 1) {
            const std::string newName = PayloadString(payload, size, oldName.size() + 1);
            if (!newName.empty() && !RenameParticipant(oldName, newName)) status = ST_REJECTED;
        }
    }
    MakeStatusReply(exchange, ANS_RENAME, status);
}

// The put is answered ST_OK only once the item is stored.
void CServerCore::HandleClipPut(const std::uint8_t* payload, std::uint32_t size,
                                REQUEST_EXCHANGE& exchange) {
    QueueClipWork(exchange, [this, payload, size](REQUEST_EXCHANGE& later) {
        MakeStatusReply(later, ANS_CLIP_PUT, StoreClipData(payload, size));
    });
}

void CServerCore::HandleClipGet(const std::uint8_t* payload, std::uint32_t size,
                                REQUEST_EXCHANGE& exchange) {
    QueueClipWork(exchange, [this, payload, size](REQUEST_EXCHANGE& later) {
        const std::uint32_t status = FetchClipData(payload, size, later);
        if (status != ST_OK) MakeStatusReply(later, ANS_CLIP_GET, status);
    });
}

void CServerCore::QueueClipWork(REQUEST_EXCHANGE& exchange,
                                std::function<void(REQUEST_EXCHANGE&)> work) {
    std::uint64_t ticket = 0;
    {
        std::lock_guard guard(m_clipMutex);
        ticket = m_clipNextTicket++;
    }
    exchange.finish = [this, ticket, work = std::move(work)](REQUEST_EXCHANGE& later) {
        std::unique_lock guard(m_clipMutex);
        m_clipTurn.wait(guard, [&] { return m_clipServing == ticket; });
        // The next ticket's turn comes however this one ends.
        struct NextTurn {
            CServerCore& core;
            ~NextTurn() {
                ++core.m_clipServing;
                core.m_clipTurn.notify_all();
            }
        } next{*this};
        work(later);
    };
}

void CServerCore::HandleRootName(REQUEST_EXCHANGE& exchange) {
    const std::size_t r = m_rootName.size();
    std::optional<Block> block = NewReply(12 + r + 1, ANS_ROOT_NAME, ST_OK);
    if (block) std::memcpy(block->data() + 12, m_rootName.data(), r);
    LendReply(exchange, std::move(block));
}

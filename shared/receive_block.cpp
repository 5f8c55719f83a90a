// Reading and writing one length-prefixed block on a blocking socket.
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <new>
#include <system_error>

#include "socket_layer.h"

namespace {

using Clock = std::chrono::steady_clock;

// Every ordinary request and reply fits in the first allocation; a longer
// block grows from there as its bytes arrive.
constexpr std::uint32_t kFirstPiece = 64 * 1024;

// Waits until the socket is readable or `deadline` passes. Returns 0 when it
// is readable (or has an error or end of stream for recv to report), else
// the Windows Sockets code of the failure.
std::uint32_t WaitReadable(int socket, Clock::time_point deadline) {
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return WSAETIMEDOUT;
        }
        pollfd fd{socket, POLLIN, 0};
        const int rc = ::poll(&fd, 1, static_cast<int>(left.count()));
        if (rc > 0) {
            return 0;
        }
        if (rc == 0) {
            return WSAETIMEDOUT;
        }
        if (errno != EINTR) {
            return WsaFromErrno(errno);
        }
    }
}

// One bounded receive: the time limit starts again whenever data arrives, so
// a slow but live peer is served while a silent one is given up.
struct Received {
    long count = 0;  // bytes, 0 at end of stream, -1 on failure
    std::uint32_t error = 0;
};

Received ReceiveSome(int socket, std::uint8_t* into, std::size_t size, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (const std::uint32_t waitError = WaitReadable(socket, deadline); waitError != 0) {
            return {-1, waitError};
        }
        const ssize_t got = ::recv(socket, into, size, 0);
        if (got >= 0) {
            return {static_cast<long>(got), 0};
        }
        if (errno != EINTR) {
            return {-1, WsaFromErrno(errno)};
        }
    }
}

// The length prefix: its four bytes as they come. False when the peer ended
// the connection before all four (no block and no error of its own) or the
// receive failed (`error`).
bool ReceivePrefix(int socket, int timeoutMs, std::uint8_t (&prefix)[kLengthPrefixSize],
                   std::uint32_t& error) {
    std::size_t have = 0;
    while (have < kLengthPrefixSize) {
        const Received r = ReceiveSome(socket, prefix + have, kLengthPrefixSize - have, timeoutMs);
        if (r.count <= 0) {
            error = r.error;
            return false;
        }
        have += static_cast<std::size_t>(r.count);
    }
    return true;
}

// Makes the block `size` bytes long within the budget: the old and the new
// piece are both held while the bytes move. False when the budget or the
// memory refuses.
bool ResizeHeld(Block& block, std::size_t size, BudgetLease& held) {
    if (!held.GrowTo(block.size() + size)) {
        return false;
    }
    try {
        block.resize(size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    held.GrowTo(size);  // the old piece is gone
    return true;
}

// The block's `total` bytes after the prefix. The memory follows the bytes
// that arrive, not the length a peer claims: a block of up to kFirstPiece
// bytes is allocated once, a longer one grows by doubling, so that a peer
// that claims the largest block and sends a little of it cannot make the
// server hold the whole of it. False with the error in `result`.
bool ReceiveBody(int socket, int timeoutMs, std::uint32_t total,
                 const std::function<void(std::uint32_t, std::uint32_t)>& progress, Block& block,
                 RECV_RESULT& result) {
    if (!ResizeHeld(block, std::min(total, kFirstPiece), result.held)) {
        result.localError = LE_NO_MEMORY;
        return false;
    }
    std::uint32_t sofar = 0;
    while (sofar < total) {
        if (sofar == block.size() &&
            !ResizeHeld(block, std::min<std::size_t>(total, block.size() * 2), result.held)) {
            result.localError = LE_NO_MEMORY;
            return false;
        }
        const Received r = ReceiveSome(socket, block.data() + sofar,
                                       static_cast<std::uint32_t>(block.size()) - sofar, timeoutMs);
        if (r.count > 0) {
            sofar += static_cast<std::uint32_t>(r.count);
        }
        if (progress) {
            progress(sofar, total);
        }
        if (r.count < 0) {
            result.wsaError = r.error;
            return false;
        }
        if (r.count == 0) {
            // The peer ended the connection half-way through the block: the
            // block is lost, which the user must learn about.
            result.wsaError = WSAECONNABORTED;
            return false;
        }
    }
    return true;
}

}  // namespace

RECV_RESULT ReceiveBlock(int socket, int timeoutMs,
                         const std::function<void(std::uint32_t, std::uint32_t)>& progress,
                         ByteBudget* budget) {
    RECV_RESULT result;
    result.held = BudgetLease(budget);
    std::uint8_t prefix[kLengthPrefixSize] = {};
    if (!ReceivePrefix(socket, timeoutMs, prefix, result.wsaError)) {
        return result;
    }
    const auto length = static_cast<std::int32_t>(GetU32(prefix));
    if (length <= 0) {
        result.localError = LE_BAD_LENGTH;
        return result;
    }
    // A length beyond what we accept is refused before any memory is taken.
    if (length > kMaxBlockSize) {
        result.localError = LE_NO_MEMORY;
        return result;
    }
    const auto total = static_cast<std::uint32_t>(length);
    Block block;
    if (!ReceiveBody(socket, timeoutMs, total, progress, block, result)) {
        return result;
    }
    result.hBlock = std::move(block);
    result.cbBlock = total;
    return result;
}

// ---- the budget of bytes held for connections ----

bool ByteBudget::Take(std::size_t bytes) {
    std::size_t held = m_held.load();
    do {
        if (bytes > m_limit.load() || held > m_limit.load() - bytes) {
            return false;
        }
    } while (!m_held.compare_exchange_weak(held, held + bytes));
    std::size_t peak = m_peak.load();
    while (held + bytes > peak && !m_peak.compare_exchange_weak(peak, held + bytes)) {
    }
    return true;
}

void ByteBudget::Give(std::size_t bytes) { m_held.fetch_sub(bytes); }

std::size_t ByteBudget::TakePeak() { return m_peak.exchange(m_held.load()); }

BudgetLease& BudgetLease::operator=(BudgetLease&& other) noexcept {
    if (this != &other) {
        Release();
        m_budget = std::exchange(other.m_budget, nullptr);
        m_bytes = std::exchange(other.m_bytes, 0);
    }
    return *this;
}

bool BudgetLease::GrowTo(std::size_t bytes) {
    if (m_budget == nullptr) {
        return true;
    }
    if (bytes <= m_bytes) {
        m_budget->Give(m_bytes - bytes);
        m_bytes = bytes;
        return true;
    }
    if (!m_budget->Take(bytes - m_bytes)) {
        return false;
    }
    m_bytes = bytes;
    return true;
}

void BudgetLease::Release() {
    if (m_budget != nullptr && m_bytes != 0) {
        m_budget->Give(m_bytes);
    }
    m_bytes = 0;
}

// ---- threads ----

bool StartWorker(std::thread& into, std::function<void()> body) {
    try {
        into = std::thread(std::move(body));
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

// ---- sending ----

std::uint32_t SendAll(int socket, const std::uint8_t* data, std::size_t size) {
    std::size_t sent = 0;
    while (sent < size) {
        const ssize_t n = ::send(socket, data + sent, size - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return WsaFromErrno(errno);
        }
        sent += static_cast<std::size_t>(n);
    }
    return 0;
}

std::uint32_t SendRequestBlock(int socket, std::span<const std::uint8_t> block,
                               const std::function<void(std::uint32_t, std::uint32_t)>& progress) {
    const auto size = static_cast<std::uint32_t>(block.size());
    std::uint8_t prefix[kLengthPrefixSize];
    PutU32(prefix, size);
    if (const std::uint32_t error = SendAll(socket, prefix, sizeof prefix); error != 0) {
        return error;
    }
    constexpr std::uint32_t kWholeUpTo = 100;
    if (size <= kWholeUpTo) {
        return SendAll(socket, block.data(), size);
    }
    // Larger blocks go in tenths so the window can show how far it has got.
    const std::uint32_t piece = size / 10;
    std::uint32_t sent = 0;
    while (sent < size) {
        const std::uint32_t n = std::min(piece, size - sent);
        if (const std::uint32_t error = SendAll(socket, block.data() + sent, n); error != 0) {
            return error;
        }
        sent += n;
        if (progress) {
            progress(sent, size);
        }
    }
    return 0;
}

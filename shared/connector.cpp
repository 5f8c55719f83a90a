// The client's connector: one exchange at a time on a worker thread.
//
// The worker holds m_lock while it sends to the window, and the window builds
// requests and handles replies while it waits, so the window's thread never
// takes m_lock; the destructor reaches the socket through m_fdMutex instead.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "socket_layer.h"

namespace {

constexpr auto kDestroyWait = std::chrono::milliseconds(10000);

void SetSendTimeout(int socket, int timeoutMs) {
    timeval tv{};
    tv.tv_sec = timeoutMs / 1000;
    tv.tv_usec = static_cast<suseconds_t>((timeoutMs % 1000) * 1000);
    ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

}  // namespace

CConnector::CConnector() : CSocketNotifier(ProgramKind::Client) {}

CConnector::~CConnector() {
    m_destroying = 1;
    {
        // Shutting down wakes a worker blocked in connect, send or receive;
        // the worker closes the socket itself.
        std::lock_guard guard(m_fdMutex);
        const int socket = m_socket.load();
        if (socket >= 0) {
            ::shutdown(socket, SHUT_RDWR);
        }
    }
    {
        std::unique_lock guard(m_doneMutex);
        const auto idle = [this] { return !m_workerRunning; };
        if (!m_workerDone.wait_for(guard, kDestroyWait, idle)) {
            // Only a worker stuck in a send to a window that neither dispatches
            // nor has closed its queue is left; freeing the object under it
            // would be worse than waiting on.
            m_workerDone.wait(guard, idle);
        }
    }
    if (m_worker.joinable()) {
        m_worker.join();
    }
}

int CConnector::StartExchange(IMessageTarget* window, std::uint16_t port,
                              const std::string& address, std::uint32_t requestCode) {
    if (m_busy.load() == 1) {
        return 0;
    }
    if (m_worker.joinable()) {
        m_worker.join();  // it cleared m_busy just before its last post, so it is ending
    }
    m_window = window;
    m_port = port;
    m_address = address;
    m_requestCode = requestCode;
    // Set before the thread starts: the caller sees the connector busy at once
    // and nobody has to wait for the new thread to say so.
    m_busy = 1;
    {
        std::lock_guard guard(m_doneMutex);
        m_workerRunning = true;
    }
    const std::uint64_t exchange = ++m_lastExchange;
    if (!StartWorker(m_worker, [this, exchange] { WorkerThread(exchange); })) {
        {
            std::lock_guard guard(m_doneMutex);
            m_workerRunning = false;
        }
        m_busy = 0;
        // No thread: the exchange failed like one that could not get its
        // memory. WM_SOCK_DONE still comes so the window's queue moves on.
        ReportLocalErrorFromWindowThread(LE_NO_MEMORY);
        if (window != nullptr && m_destroying.load() == 0) {
            window->PostMessage(WM_SOCK_DONE{requestCode, exchange});
        }
    }
    return 1;
}

void CConnector::RunExchange(int /*socket*/, IMessageTarget* /*window*/,
                             std::uint32_t /*requestCode*/) {}

void CConnector::WorkerThread(std::uint64_t exchange) {
    m_started = 1;
    ReportStatus(ClientStatus::CreatingSocket);
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) {
        ReportWSAError(WsaFromErrno(errno));
    } else {
        bool go = false;
        {
            std::lock_guard guard(m_fdMutex);
            m_socket = socket;
            go = m_destroying.load() == 0;  // else the destructor's shutdown came too early for it
        }
        if (go) {
            ConnectAndRun(socket);
        }
        CloseSocket();
    }
    {
        std::lock_guard guard(m_lock);
        m_started = 0;
    }
    m_busy = 0;
    {
        std::lock_guard guard(m_lock);
        if (IMessageTarget* window = Window()) {
            window->PostMessage(WM_SOCK_DONE{m_requestCode, exchange});
        }
    }
    WorkerEnded();
}

void CConnector::ConnectAndRun(int socket) {
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(m_port);
    if (::inet_pton(AF_INET, m_address.c_str(), &server.sin_addr) != 1) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const int rc = ::getaddrinfo(m_address.c_str(), nullptr, &hints, &found);
        if (rc != 0 || found == nullptr) {
            // Connecting to no address at all would only show an unrelated
            // error; the user needs to hear that the name is unknown.
            ReportWSAError(rc != 0 ? WsaFromResolver(rc) : WSAHOST_NOT_FOUND);
            return;
        }
        server.sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
        ::freeaddrinfo(found);
    }
    ReportStatus(ClientStatus::Connecting);
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
        ReportWSAError(WsaFromErrno(errno));
        return;
    }
    // A server that stops reading must not keep the request's send waiting forever.
    SetSendTimeout(socket, m_receiveTimeoutMs);
    RunExchange(socket, Window(), m_requestCode);
}

void CConnector::CloseSocket() {
    std::lock_guard guard(m_lock);
    std::lock_guard fdGuard(m_fdMutex);
    const int socket = m_socket.exchange(-1);
    if (socket >= 0) {
        ::close(socket);
    }
}

void CConnector::WorkerEnded() {
    std::lock_guard guard(m_doneMutex);
    m_workerRunning = false;
    m_workerDone.notify_all();
}

// ---- CRequestConnector ----

void CRequestConnector::RunExchange(int socket, IMessageTarget* window, std::uint32_t requestCode) {
    RequestBuffer buffer;
    NotifyWindow(window, WM_SOCK_BUILD{requestCode, &buffer});
    if ((buffer.flags & RB_BUILD_FAILED) != 0 || !buffer.hBlock) {
        return;  // nothing to send, and nothing to report
    }
    const auto progress = [&](std::uint32_t sofar, std::uint32_t total) {
        NotifyWindow(window, WM_SOCK_PROGRESS{sofar, total});
    };

    std::uint32_t wsaError = 0;
    std::uint32_t localError = 0;
    {
        // The block is ours now; it goes when it has been sent.
        const Block block = std::move(*buffer.hBlock);
        buffer.hBlock.reset();
        const std::size_t size =
            buffer.size == 0 ? block.size() : std::min<std::size_t>(buffer.size, block.size());
        wsaError = SendRequestBlock(socket, std::span(block.data(), size), progress);
    }

    if ((buffer.flags & RB_NO_REPLY) != 0) {
        NotifyWindow(window, WM_SOCK_SENT{requestCode});
    } else if (wsaError == 0) {
        // After a failed send the request never arrived whole: its error is
        // what the user must see, not whatever the receive would make of it.
        RECV_RESULT reply = ReceiveBlock(socket, ReceiveTimeoutMs(), progress);
        wsaError = reply.wsaError;
        localError = reply.localError;
        if (wsaError == 0 && localError == 0) {
            std::span<const std::uint8_t> block;
            if (reply.hBlock) block = {reply.hBlock->data(), reply.cbBlock};
            NotifyWindow(window, WM_SOCK_REPLY{block});
        }
    }
    if (localError != 0) {
        ReportLocalError(localError);
    }
    if (wsaError != 0) {
        ReportWSAError(wsaError);
    }
}

// The client's connector: one exchange at a time on a worker thread.
//
// The worker holds lock_ while it sends to the window, and the window builds
// requests and handles replies while it waits, so the window's thread never
// takes lock_; the destructor reaches the socket through fdMutex_ instead.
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
    destroying_ = 1;
    {
        // Shutting down wakes a worker blocked in connect, send or receive;
        // the worker closes the socket itself.
        std::lock_guard guard(fdMutex_);
        const int socket = socket_.load();
        if (socket >= 0) {
            ::shutdown(socket, SHUT_RDWR);
        }
    }
    {
        std::unique_lock guard(doneMutex_);
        const auto idle = [this] { return !workerRunning_; };
        if (!workerDone_.wait_for(guard, kDestroyWait, idle)) {
            // Only a worker stuck in a send to a window that neither dispatches
            // nor has closed its queue is left; freeing the object under it
            // would be worse than waiting on.
            workerDone_.wait(guard, idle);
        }
    }
    if (worker_.joinable()) {
        worker_.join();
    }
}

int CConnector::StartExchange(IMessageTarget* window, std::uint16_t port,
                              const std::string& address, std::uint32_t requestCode) {
    if (busy_.load() == 1) {
        return 0;
    }
    if (worker_.joinable()) {
        worker_.join();  // it cleared busy_ just before its last post, so it is ending
    }
    window_ = window;
    port_ = port;
    address_ = address;
    requestCode_ = requestCode;
    // Set before the thread starts: the caller sees the connector busy at once
    // and nobody has to wait for the new thread to say so.
    busy_ = 1;
    {
        std::lock_guard guard(doneMutex_);
        workerRunning_ = true;
    }
    if (!StartWorker(worker_, [this] { WorkerThread(); })) {
        {
            std::lock_guard guard(doneMutex_);
            workerRunning_ = false;
        }
        busy_ = 0;
        // No thread: the exchange failed like one that could not get its
        // memory. WM_SOCK_DONE still comes so the window's queue moves on.
        ReportLocalErrorFromWindowThread(LE_NO_MEMORY);
        if (window != nullptr && destroying_.load() == 0) {
            window->PostMessage(WM_SOCK_DONE{requestCode});
        }
    }
    return 1;
}

void CConnector::RunExchange(int /*socket*/, IMessageTarget* /*window*/,
                             std::uint32_t /*requestCode*/) {}

void CConnector::WorkerThread() {
    started_ = 1;
    ReportStatus(ClientStatus::CreatingSocket);
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) {
        ReportWSAError(WsaFromErrno(errno));
    } else {
        bool go = false;
        {
            std::lock_guard guard(fdMutex_);
            socket_ = socket;
            go = destroying_.load() == 0;  // else the destructor's shutdown came too early for it
        }
        if (go) {
            ConnectAndRun(socket);
        }
        CloseSocket();
    }
    {
        std::lock_guard guard(lock_);
        started_ = 0;
    }
    busy_ = 0;
    {
        std::lock_guard guard(lock_);
        if (IMessageTarget* window = Window()) {
            window->PostMessage(WM_SOCK_DONE{requestCode_});
        }
    }
    WorkerEnded();
}

void CConnector::ConnectAndRun(int socket) {
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(port_);
    if (::inet_pton(AF_INET, address_.c_str(), &server.sin_addr) != 1) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const int rc = ::getaddrinfo(address_.c_str(), nullptr, &hints, &found);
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
    SetSendTimeout(socket, receiveTimeoutMs_);
    RunExchange(socket, Window(), requestCode_);
}

void CConnector::CloseSocket() {
    std::lock_guard guard(lock_);
    std::lock_guard fdGuard(fdMutex_);
    const int socket = socket_.exchange(-1);
    if (socket >= 0) {
        ::close(socket);
    }
}

void CConnector::WorkerEnded() {
    std::lock_guard guard(doneMutex_);
    workerRunning_ = false;
    workerDone_.notify_all();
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

// The server's listener: a listening thread and one worker per connection.
//
// The threads that wait in accept() serve the connection they accept
// themselves, and whoever takes the last waiting place first starts another
// thread to wait in its stead. So every connection has a thread of its own
// while it is served, as before, but a busy server hands nothing from thread
// to thread: starting a thread for each connection and waking it cost more
// than serving a request. Threads beyond a few idle ones end after serving.
//
// Workers hold lock_ while they send to the window, and the window handles
// requests while they wait, so the window's thread never takes lock_. What
// the window's thread must touch (the listening socket, the connection list)
// is guarded by atomics or by connMutex_, which nobody holds while sending.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <system_error>

#include "allow_list.h"
#include "socket_layer.h"

namespace {

// Status line texts, by index (UTF-8).
constexpr const char* kServerStatusTexts[] = {
    "ホスト名取得中", "ホスト名解決中", "ソケット作成中", "バインド中",
    "待機中",         "Ready",          "データ受信中",
};

// listenSocket_ once a closer has taken the socket (or asked for it before it
// existed): the listening thread then gives up instead of listening on.
constexpr int kClosedSocket = -2;
constexpr std::uint32_t kUndefinedError = 0;  // LocalErrorText: "未定義のエラー"
constexpr auto kDestroyWait = std::chrono::milliseconds(10000);

void SetSendTimeout(int socket, int timeoutMs) {
    timeval tv{};
    tv.tv_sec = timeoutMs / 1000;
    tv.tv_usec = static_cast<suseconds_t>((timeoutMs % 1000) * 1000);
    ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

}  // namespace

const char* ServerStatusText(int index) {
    if (index < 0 || index >= static_cast<int>(std::size(kServerStatusTexts))) {
        return "";
    }
    return kServerStatusTexts[index];
}

CListener::CListener() : CSocketNotifier(ProgramKind::Server, WM_SERVER_STATUS) {}

CListener::~CListener() {
    destroying_ = 1;
    // Destroyed on the window's thread: wake everything without the lock.
    CloseListenSocket(false);
    ShutdownConnections();
    {
        std::unique_lock guard(workersMutex_);
        const auto idle = [this] { return !listenRunning_ && activeWorkers_ == 0; };
        if (!workersDone_.wait_for(guard, kDestroyWait, idle)) {
            // Every socket is shut down, so only a worker stuck in a send to a
            // window that neither dispatches nor has closed its queue is left.
            // Freeing the object under it would be worse than waiting on.
            workersDone_.wait(guard, idle);
        }
    }
    if (listenThread_.joinable()) {
        listenThread_.join();
    }
}

void CListener::StartListening(IMessageTarget* window, std::uint16_t port) {
    window_ = window;
    if (started_.load() == 1) {
        ReportLocalErrorFromWindowThread(kUndefinedError);
        return;
    }
    if (listenThread_.joinable()) {
        listenThread_.join();  // it cleared started_ as its last step, so it has ended
    }
    port_ = port;
    boundPort_ = 0;
    listenSocket_ = -1;
    // Set here rather than on the new thread, so a second start or a stop
    // command in between sees the listener as running.
    started_ = 1;
    {
        std::lock_guard guard(workersMutex_);
        listenRunning_ = true;
    }
    try {
        listenThread_ = std::thread([this] { ListenThread(); });
    } catch (const std::system_error&) {
        {
            std::lock_guard guard(workersMutex_);
            listenRunning_ = false;
        }
        started_ = 0;
        ReportLocalErrorFromWindowThread(LE_NO_MEMORY);
    }
}

bool CListener::CloseListenSocket(bool takeLock) {
    std::unique_lock<std::recursive_mutex> guard(lock_, std::defer_lock);
    if (takeLock) {
        guard.lock();
    }
    std::lock_guard fdGuard(fdMutex_);
    // The exchange makes sure only one closer ever gets the descriptor.
    const int socket = listenSocket_.exchange(kClosedSocket);
    if (socket < 0) {
        return false;
    }
    // Shutting down wakes every accept() waiting on it. The listening thread
    // closes the descriptor once no thread can be about to accept on it, so
    // its number is never reused under a waiting thread.
    ::shutdown(socket, SHUT_RDWR);
    return true;
}

void CListener::ServeConnection(int /*socket*/, IMessageTarget* /*window*/) {}

void CListener::ListenThread() {
    NotifyWindow(Window(), WM_SERVER_INFO, 1, 1);
    ReportStatus(0, nullptr);
    const int socket = OpenListenSocket();
    if (socket >= 0) {
        AcceptLoop(socket, true);
        CloseListenSocket(true);
        {
            std::unique_lock guard(acceptMutex_);
            acceptorsLeft_.wait(guard, [this] { return waitingAcceptors_ == 0; });
        }
        std::lock_guard fdGuard(fdMutex_);
        ::close(socket);
    }
    if (started_.load() == 1 && destroying_.load() == 0) {
        NotifyWindow(Window(), WM_SERVER_INFO, 1, 0);
    }
    {
        std::lock_guard guard(lock_);
        started_ = 0;
    }
    std::lock_guard guard(workersMutex_);
    listenRunning_ = false;
    workersDone_.notify_all();  // under the lock: the destructor may free the object next
}

int CListener::OpenListenSocket() {
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) {
        ReportWSAError(WsaFromErrno(errno));
        return -1;
    }
    in_addr dotted{};
    if (::inet_pton(AF_INET, host, &dotted) != 1) {
        ReportStatus(1, nullptr);
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const int rc = ::getaddrinfo(host, nullptr, &hints, &found);
        if (rc != 0 || found == nullptr) {
            ReportWSAError(rc != 0 ? WsaFromResolver(rc) : WSAHOST_NOT_FOUND);
            return -1;
        }
        char address[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr,
                    address, sizeof address);
        ::freeaddrinfo(found);
        NotifyWindow(Window(), WM_SERVER_INFO, 2, reinterpret_cast<LPARAM>(host));
        NotifyWindow(Window(), WM_SERVER_INFO, 0, reinterpret_cast<LPARAM>(address));
    }

    ReportStatus(2, nullptr);
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) {
        ReportWSAError(WsaFromErrno(errno));
        return -1;
    }
    int expected = -1;
    if (!listenSocket_.compare_exchange_strong(expected, socket)) {
        ::close(socket);  // stopped before there was anything to close
        return -1;
    }
    const auto stopped = [&] { return listenSocket_.load() != socket; };

    // A restart must not be refused for connections still in TIME_WAIT; a
    // port another program listens on is refused all the same.
    const int one = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port_);
    ReportStatus(3, nullptr);
    if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int err = errno;
        if (!stopped()) {
            ReportWSAError(WsaFromErrno(err));
        }
        CloseListenSocket(true);
        std::lock_guard fdGuard(fdMutex_);
        ::close(socket);
        return -1;
    }
    sockaddr_in bound{};
    socklen_t boundSize = sizeof bound;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&bound), &boundSize) == 0) {
        boundPort_ = ntohs(bound.sin_port);
    }

    ReportStatus(4, nullptr);
    if (::listen(socket, SOMAXCONN) != 0) {
        const int err = errno;
        if (!stopped()) {
            ReportWSAError(WsaFromErrno(err));
        }
        CloseListenSocket(true);
        std::lock_guard fdGuard(fdMutex_);
        ::close(socket);
        return -1;
    }
    ReportStatus(5, nullptr);
    return socket;
}

void CListener::AcceptLoop(int listenSocket, bool listening) {
    std::uint32_t error = 0;
    for (;;) {
        {
            std::lock_guard guard(acceptMutex_);
            ++waitingAcceptors_;
        }
        int socket = -1;
        int err = EINVAL;
        sockaddr_storage peer{};
        socklen_t peerLength = sizeof peer;
        if (listenSocket_.load() == listenSocket) {
            socket = ::accept4(listenSocket, reinterpret_cast<sockaddr*>(&peer), &peerLength,
                               SOCK_CLOEXEC);
            err = errno;
        }
        bool startAnother = false;
        {
            std::lock_guard guard(acceptMutex_);
            --waitingAcceptors_;
            startAnother = socket >= 0 && waitingAcceptors_ == 0;
            if (waitingAcceptors_ == 0) {
                acceptorsLeft_.notify_all();
            }
        }
        if (AllowGate* gate = allowGate_.load();
            socket >= 0 && gate != nullptr && !gate->Admit(peer, peerLength)) {
            ::close(socket);  // counted and logged by the gate; this thread accepts on
            continue;
        }
        if (socket >= 0) {
            // Someone must go on accepting while this thread serves.
            if (startAnother) {
                StartAcceptor(listenSocket);
            }
            ServeAccepted(socket);
            if (!listening && EnoughWaiting()) {
                return;
            }
            continue;
        }
        if (listenSocket_.load() != listenSocket) {
            error = WSAEINTR;  // shut down by a stop: the normal end, not reported
            break;
        }
        // A signal, or a connection that died before we took it: keep listening.
        if (err == EINTR || err == ECONNABORTED || err == EPROTO) {
            continue;
        }
        error = WsaFromErrno(err);
        break;
    }
    // Only the listening thread ends the listener and says why.
    if (!listening) {
        return;
    }
    if (error != WSAEINTR) {
        ReportWSAError(error);
    }
    ShutdownConnections();
}

bool CListener::EnoughWaiting() {
    constexpr int kIdleAcceptors = 4;
    std::lock_guard guard(acceptMutex_);
    return waitingAcceptors_ >= kIdleAcceptors;
}

void CListener::StartAcceptor(int listenSocket) {
    {
        std::lock_guard guard(workersMutex_);
        if (destroying_.load() != 0) {
            return;
        }
        ++activeWorkers_;
    }
    try {
        std::thread([this, listenSocket] {
            AcceptLoop(listenSocket, false);
            WorkerEnded();
        }).detach();
    } catch (const std::system_error&) {
        // No new thread: this one goes back to accepting once it has served,
        // so no connection is lost, only served later.
        WorkerEnded();
    }
}

void CListener::ServeAccepted(int socket) {
    {
        std::lock_guard guard(connMutex_);
        if (destroying_.load() != 0) {
            ::close(socket);
            return;
        }
        connections_.push_back(socket);
    }
    // A peer that stops reading must not keep the reply's send waiting forever.
    SetSendTimeout(socket, receiveTimeoutMs_);
    ServeConnection(socket, Window());
    std::lock_guard guard(connMutex_);
    const auto it = std::find(connections_.begin(), connections_.end(), socket);
    if (it != connections_.end()) {
        ::close(socket);
        connections_.erase(it);
    }
}

void CListener::ShutdownConnections() {
    // Shutting down wakes a worker blocked on its socket; each worker closes
    // its own socket, so no descriptor is closed while another thread uses it.
    std::lock_guard guard(connMutex_);
    for (const int socket : connections_) {
        ::shutdown(socket, SHUT_RDWR);
    }
}

void CListener::WorkerEnded() {
    std::lock_guard guard(workersMutex_);
    --activeWorkers_;
    workersDone_.notify_all();  // under the lock: the destructor may free the object next
}

// ---- CRequestListener ----

void CRequestListener::ServeConnection(int socket, IMessageTarget* window) {
    bool ok = true;
    ReportStatus(6, nullptr);

    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "Socket:%d ", socket);
    RECV_RESULT received =
        ReceiveBlock(socket, ReceiveTimeoutMs(), [&](std::uint32_t sofar, std::uint32_t) {
            char text[96];
            std::snprintf(text, sizeof text, "%s%d Bytes recieved", prefix,
                          static_cast<int>(sofar));
            ReportStatus(0, text);
        });

    std::uint32_t wsaError = received.wsaError;
    if (received.hBlock && received.wsaError == 0 && received.localError == 0) {
        REQUEST_EXCHANGE exchange;
        exchange.hRequest = received.hBlock->data();
        exchange.cbRequest = received.cbBlock;
        NotifyWindow(window, WM_SERVER_REQUEST, 0, reinterpret_cast<LPARAM>(&exchange));
        if (exchange.hReply) {
            char text[48];
            std::snprintf(text, sizeof text, "Socket:%d sending", socket);
            ReportStatus(0, text);
            const std::size_t size =
                std::min<std::size_t>(exchange.cbReply, exchange.hReply->size());
            wsaError = SendAll(socket, exchange.hReply->data(), size);
        }
    }
    if (wsaError != 0) {
        ReportWSAError(wsaError);
        ok = false;
    }
    if (received.localError != 0) {
        ReportLocalError(received.localError);
        ok = false;
    }
    if (ok) {
        ReportStatus(5, nullptr);
    }
}

// The server's listener: a listening thread that opens the socket and keeps
// a pool of serving threads, each looping accept -> serve.
//
// The pool starts with one thread and grows, up to the total limit and one
// more, whenever no thread is left waiting in accept. So a busy server
// hands nothing from thread to thread (starting and waking a thread per
// connection cost more than serving a request), and however many connections
// are being served there is always a thread in accept to turn away one
// beyond the limits at once. Every thread is joined when the run ends.
//
// Workers hold m_lock while they send to the window, and the window handles
// requests while they wait, so the window's thread never takes m_lock. What
// the window's thread must touch to stop everything (the listening socket,
// the connection list) is guarded by atomics or by m_connMutex, which nobody
// holds while sending.
#include <arpa/inet.h>
#include <malloc.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "allow_list.h"
#include "socket_layer.h"

namespace {

// Status line texts, in the order of ServerStatus (UTF-8).
constexpr const char* kServerStatusTexts[] = {
    "ホスト名取得中", "ホスト名解決中", "ソケット作成中", "バインド中",
    "待機中",         "Ready",          "データ受信中",
};

// m_listenSocket once a closer has taken the socket (or asked for it before it
// existed): the listening thread then gives up instead of listening on.
constexpr int kClosedSocket = -2;
constexpr std::uint32_t kUndefinedError = 0;  // LocalErrorText: "未定義のエラー"
// A limit that bites is reported at most this often, with the count since.
constexpr auto kLimitReportInterval = std::chrono::minutes(1);
// Out of descriptors, a thread waits this long before it accepts again.
constexpr auto kDescriptorWait = std::chrono::milliseconds(100);
// Memory handed back to the system once no connection is left, if a wave
// held at least this much.
constexpr std::size_t kTrimAfter = 16u * 1024u * 1024u;

void SetSendTimeout(int socket, int timeoutMs) {
    timeval tv{};
    tv.tv_sec = timeoutMs / 1000;
    tv.tv_usec = static_cast<suseconds_t>((timeoutMs % 1000) * 1000);
    ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// What a server process needs before it serves: as many descriptors as the
// system lets it have (the connection limit, not the soft default of 1024,
// should be what bites), and large blocks that go back to the system when
// they are freed rather than staying in the heap after a wave.
void PrepareProcessForServing() {
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    constexpr int kMapAtLeast = 256 * 1024;
    ::mallopt(M_MMAP_THRESHOLD, kMapAtLeast);
}

bool IsDescriptorShortage(int err) {
    return err == EMFILE || err == ENFILE || err == ENOBUFS || err == ENOMEM;
}

// Failures that belong to one connection that died before it was taken.
bool IsPassing(int err) {
    return err == EINTR || err == ECONNABORTED || err == EPROTO || err == EPERM || err == EAGAIN ||
           err == ENETDOWN || err == ENONET || err == EHOSTDOWN || err == EHOSTUNREACH ||
           err == ENETUNREACH || err == ENOPROTOOPT || err == EOPNOTSUPP;
}

// The key a connection counts against in the per-address share: the IPv4
// address, or a hash of an IPv6 one.
std::uint32_t PeerAddressKey(const sockaddr_storage& peer) {
    if (peer.ss_family == AF_INET) {
        return reinterpret_cast<const sockaddr_in&>(peer).sin_addr.s_addr;
    }
    if (peer.ss_family == AF_INET6) {
        const auto& bytes = reinterpret_cast<const sockaddr_in6&>(peer).sin6_addr.s6_addr;
        std::uint32_t key = 2166136261u;
        for (unsigned char b : bytes) {
            key = (key ^ b) * 16777619u;
        }
        return key;
    }
    return 0;
}

#ifdef ZV_FAULT_POINTS
// ZV_FAIL_ACCEPT=<errno> (debug builds only) turns the first accepted
// connection into a failed accept with that error, so that the tests can see
// how a run ends when listening fails by itself.
int InjectedAcceptError(int socket) {
    static std::atomic<bool> used{false};
    const char* asked = std::getenv("ZV_FAIL_ACCEPT");
    if (socket < 0 || asked == nullptr || used.exchange(true)) return 0;
    ::close(socket);
    return std::atoi(asked);
}
#else
int InjectedAcceptError(int) { return 0; }
#endif

}  // namespace

const char* ServerStatusText(ServerStatus status) {
    const auto index = static_cast<std::size_t>(status);
    if (index >= std::size(kServerStatusTexts)) {
        return "";
    }
    return kServerStatusTexts[index];
}

CListener::CListener() : CSocketNotifier(ProgramKind::Server) {}

CListener::~CListener() { EndBeforeDestruction(); }

void CListener::EndBeforeDestruction() {
    m_destroying = 1;
    // Destroyed on the window's thread: wake everything without the lock.
    CloseListenSocket(false);
    // Every socket is shut down, so the threads end unless one is stuck in a
    // send to a window that neither dispatches nor has closed its queue;
    // freeing the object under it would be worse than waiting on.
    if (m_listenThread.joinable()) {
        m_listenThread.join();
    }
}

void CListener::SetLimits(const ConnectionLimits& limits) {
    m_limits = limits;
    m_limits.total = std::max(1, m_limits.total);
    m_limits.perAddress = std::clamp(m_limits.perAddress, 1, m_limits.total);
}

void CListener::StartListening(IMessageTarget* window, std::uint16_t port) {
    m_window = window;
    if (m_started.load() == 1) {
        ReportLocalErrorFromWindowThread(kUndefinedError);
        return;
    }
    if (m_listenThread.joinable()) {
        m_listenThread.join();  // it cleared m_started as its last step, so it has ended
    }
    PrepareProcessForServing();
    m_port = port;
    m_boundPort = 0;
    m_listenSocket = -1;
    m_stopAsked = false;
    {
        std::lock_guard guard(m_connMutex);
        m_stopping = false;
        m_failure = 0;
        m_refused = 0;
        m_accepting = 0;
    }
    m_budget.SetLimit(m_limits.memoryBytes);
    // Set here rather than on the new thread, so a second start or a stop
    // command in between sees the listener as running.
    m_started = 1;
    if (!StartWorker(m_listenThread, [this] { ListenThread(); })) {
        m_started = 0;
        ReportLocalErrorFromWindowThread(LE_NO_MEMORY);
    }
}

bool CListener::CloseListenSocket(bool /*takeLock: nothing here needs m_lock*/) {
    m_stopAsked = true;
    // The socket first: the listening thread shuts it too once it sees the
    // stop, and the caller must learn whether it was listening.
    const bool wasOpen = ShutListenSocket();
    {
        std::lock_guard guard(m_connMutex);
        m_stopping = true;
        m_poolChanged.notify_all();
    }
    ShutdownConnections();
    return wasOpen;
}

bool CListener::ShutListenSocket() {
    std::lock_guard fdGuard(m_fdMutex);
    // The exchange makes sure only one closer ever gets the descriptor.
    const int socket = m_listenSocket.exchange(kClosedSocket);
    if (socket < 0) {
        return false;
    }
    // Shutting down wakes every accept() waiting on it. The listening thread
    // closes the descriptor once every thread has ended, so its number is
    // never reused under a waiting thread.
    ::shutdown(socket, SHUT_RDWR);
    return true;
}

void CListener::ServeConnection(int /*socket*/, IMessageTarget* /*window*/) {}

void CListener::ListenThread() {
    NotifyWindow(Window(), WM_SERVER_INFO{ServerInfoKind::Started, nullptr, true});
    ReportStatus(ServerStatus::GettingHostName);
    const int socket = OpenListenSocket();
    if (socket >= 0) {
        RunPool(socket);
        std::lock_guard fdGuard(m_fdMutex);
        ::close(socket);
    }
    if (m_started.load() == 1 && m_destroying.load() == 0) {
        NotifyWindow(Window(), WM_SERVER_INFO{ServerInfoKind::Started, nullptr, false});
    }
    std::lock_guard guard(m_lock);
    m_started = 0;
}

int CListener::OpenListenSocket() {
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) {
        ReportWSAError(WsaFromErrno(errno));
        return -1;
    }
    in_addr dotted{};
    if (::inet_pton(AF_INET, host, &dotted) != 1) {
        ReportStatus(ServerStatus::ResolvingHostName);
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
        NotifyWindow(Window(), WM_SERVER_INFO{ServerInfoKind::HostName, host});
        NotifyWindow(Window(), WM_SERVER_INFO{ServerInfoKind::Address, address});
    }

    ReportStatus(ServerStatus::CreatingSocket);
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) {
        ReportWSAError(WsaFromErrno(errno));
        return -1;
    }
    int expected = -1;
    if (!m_listenSocket.compare_exchange_strong(expected, socket)) {
        ::close(socket);  // stopped before there was anything to close
        return -1;
    }
    // A step that failed is reported unless listening was stopped meanwhile.
    const auto giveUp = [&](int err) {
        if (m_listenSocket.load() == socket) {
            ReportWSAError(WsaFromErrno(err));
        }
        ShutListenSocket();
        std::lock_guard fdGuard(m_fdMutex);
        ::close(socket);
        return -1;
    };

    // A restart must not be refused for connections still in TIME_WAIT; a
    // port another program listens on is refused all the same.
    const int one = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(m_port);
    ReportStatus(ServerStatus::Binding);
    if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return giveUp(errno);
    }
    sockaddr_in bound{};
    socklen_t boundSize = sizeof bound;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&bound), &boundSize) == 0) {
        m_boundPort = ntohs(bound.sin_port);
    }

    ReportStatus(ServerStatus::Listening);
    if (::listen(socket, SOMAXCONN) != 0) {
        return giveUp(errno);
    }
    ReportStatus(ServerStatus::Ready);
    return socket;
}

void CListener::RunPool(int listenSocket) {
    const std::size_t maxThreads = static_cast<std::size_t>(m_limits.total) + 1;
    std::unique_lock guard(m_connMutex);
    m_connections.reserve(static_cast<std::size_t>(m_limits.total));
    while (!m_stopping) {
        if (m_accepting > 0 || m_pool.size() >= maxThreads) {
            m_poolChanged.wait(guard);
            continue;
        }
        ++m_accepting;  // counted before it runs, so that it is started once
        guard.unlock();
        std::thread worker;
        const bool started =
            StartWorker(worker, [this, listenSocket] { AcceptLoop(listenSocket); });
        guard.lock();
        if (started) {
            m_pool.push_back(std::move(worker));
            continue;
        }
        --m_accepting;
        if (m_pool.empty()) {
            m_failure = 0;
            m_stopping = true;
            guard.unlock();
            ReportLocalError(LE_NO_MEMORY);
            guard.lock();
            break;
        }
        // The threads there are go on serving; try again a little later.
        m_poolChanged.wait_for(guard, kDescriptorWait);
    }
    const std::uint32_t failure = m_failure;
    std::vector<std::thread> pool = std::move(m_pool);
    m_pool.clear();
    guard.unlock();

    // A failed accept ends the run as a stop does: nothing is left waiting.
    ShutListenSocket();
    ShutdownConnections();
    for (std::thread& worker : pool) {
        worker.join();
    }
    if (failure != 0) {
        ReportWSAError(failure);
    }
    if (m_budget.TakePeak() >= kTrimAfter) {
        ::malloc_trim(0);
    }
}

void CListener::AcceptLoop(int listenSocket) {
    // Counted in m_accepting by whoever started this thread.
    for (;;) {
        sockaddr_storage peer{};
        socklen_t peerSize = sizeof peer;
        int socket = -1;
        int err = EINVAL;
        if (m_listenSocket.load() == listenSocket) {
            socket = ::accept4(listenSocket, reinterpret_cast<sockaddr*>(&peer), &peerSize,
                               SOCK_CLOEXEC);
            err = errno;
            if (const int injected = InjectedAcceptError(socket); injected != 0) {
                socket = -1;
                err = injected;
            }
        }
        if (AllowGate* gate = m_allowGate.load();
            socket >= 0 && gate != nullptr && !gate->Admit(peer, peerSize)) {
            ::close(socket);  // counted and logged by the gate; this thread accepts on
            continue;
        }
        if (socket >= 0) {
            const std::uint32_t address = PeerAddressKey(peer);
            bool admitted = false;
            {
                std::lock_guard guard(m_connMutex);
                admitted = Admit(socket, address);
                if (admitted) {
                    --m_accepting;
                    m_poolChanged.notify_all();  // the pool may need another thread in accept
                }
            }
            if (!admitted) {
                // Beyond the limits: closed at once, before anything is spent on it.
                ::close(socket);
                ReportRefusals();
                continue;
            }
            // A peer that stops reading must not keep the reply's send waiting forever.
            SetSendTimeout(socket, m_receiveTimeoutMs);
            ServeConnection(socket, Window());
            Dismiss(socket, address);
            continue;
        }
        std::unique_lock guard(m_connMutex);
        if (m_stopping || m_listenSocket.load() != listenSocket) {
            --m_accepting;
            return;  // shut down by a stop: the normal end, not reported
        }
        if (IsPassing(err)) {
            continue;
        }
        if (IsDescriptorShortage(err)) {
            // The connection stays queued; it is taken once a served one has
            // given its descriptor back.
            guard.unlock();
            WaitForDescriptors();
            continue;
        }
        m_failure = WsaFromErrno(err);
        m_stopping = true;
        --m_accepting;
        m_poolChanged.notify_all();
        return;
    }
}

bool CListener::Admit(int socket, std::uint32_t address) {
    if (m_stopping || m_connections.size() >= static_cast<std::size_t>(m_limits.total)) {
        ++m_refused;
        ++m_refusedTotal;
        return false;
    }
    const auto it = m_perAddress.find(address);
    if (it != m_perAddress.end() && it->second >= m_limits.perAddress) {
        ++m_refused;
        ++m_refusedTotal;
        return false;
    }
    m_connections.push_back(socket);
    ++m_perAddress[address];
    return true;
}

void CListener::Dismiss(int socket, std::uint32_t address) {
    bool lastOne = false;
    {
        std::lock_guard guard(m_connMutex);
        const auto it = std::find(m_connections.begin(), m_connections.end(), socket);
        if (it != m_connections.end()) {
            m_connections.erase(it);
        }
        const auto count = m_perAddress.find(address);
        if (count != m_perAddress.end() && --count->second <= 0) {
            m_perAddress.erase(count);
        }
        ++m_accepting;  // this thread goes back to accept
        lastOne = m_connections.empty();
    }
    // Closed after it left the list, so a stop never shuts down a number
    // that has been given to somebody else.
    ::close(socket);
    // After a wave, what it held goes back to the system.
    if (lastOne && m_budget.TakePeak() >= kTrimAfter) {
        ::malloc_trim(0);
    }
}

std::size_t CListener::OpenConnections() {
    std::lock_guard guard(m_connMutex);
    return m_connections.size();
}

void CListener::ShutdownConnections() {
    // Shutting down wakes a worker blocked on its socket; each worker closes
    // its own socket, so no descriptor is closed while another thread uses it.
    std::lock_guard guard(m_connMutex);
    for (const int socket : m_connections) {
        ::shutdown(socket, SHUT_RDWR);
    }
}

void CListener::ReportRefusals() {
    std::uint64_t count = 0;
    {
        std::lock_guard guard(m_connMutex);
        const auto now = std::chrono::steady_clock::now();
        if (m_lastRefusalReport.time_since_epoch().count() != 0 &&
            now - m_lastRefusalReport < kLimitReportInterval) {
            return;
        }
        m_lastRefusalReport = now;
        count = std::exchange(m_refused, 0);
    }
    char text[160];
    std::snprintf(text, sizeof text, "接続数の上限を超えた接続を%llu件断りました",
                  static_cast<unsigned long long>(count));
    ReportStatus(text);
}

void CListener::WaitForDescriptors() {
    bool report = false;
    {
        std::unique_lock guard(m_connMutex);
        const auto now = std::chrono::steady_clock::now();
        if (m_lastShortageReport.time_since_epoch().count() == 0 ||
            now - m_lastShortageReport >= kLimitReportInterval) {
            m_lastShortageReport = now;
            report = true;
        }
    }
    if (report && m_destroying.load() == 0) {
        ReportStatus("ファイルの開きすぎ: 空きを待って受け付けを続けます");
    }
    std::unique_lock guard(m_connMutex);
    m_poolChanged.wait_for(guard, kDescriptorWait, [this] { return m_stopping; });
}

bool CListener::HoldReply(const Block& reply) {
    std::lock_guard guard(m_connMutex);
    HeldReply& held = m_heldReplies[&reply];
    if (held.senders == 0) {
        if (!m_budget.Take(reply.size())) {
            m_heldReplies.erase(&reply);
            return false;
        }
        held.bytes = reply.size();
    }
    ++held.senders;
    return true;
}

void CListener::LetGoOfReply(const Block& reply) {
    std::lock_guard guard(m_connMutex);
    const auto it = m_heldReplies.find(&reply);
    if (it == m_heldReplies.end()) {
        return;
    }
    if (--it->second.senders == 0) {
        m_budget.Give(it->second.bytes);
        m_heldReplies.erase(it);
    }
}

// ---- CRequestListener ----

void CRequestListener::ServeConnection(int socket, IMessageTarget* window) {
    bool ok = true;
    ReportStatus(ServerStatus::Receiving);

    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "Socket:%d ", socket);
    RECV_RESULT received = ReceiveBlock(
        socket, ReceiveTimeoutMs(),
        [&](std::uint32_t sofar, std::uint32_t) {
            char text[96];
            std::snprintf(text, sizeof text, "%s%d Bytes recieved", prefix,
                          static_cast<int>(sofar));
            ReportStatus(text);
        },
        &Budget());

    std::uint32_t wsaError = received.wsaError;
    std::uint32_t localError = received.localError;
    if (received.hBlock && received.wsaError == 0 && received.localError == 0) {
        REQUEST_EXCHANGE exchange;
        exchange.hRequest = received.hBlock->data();
        exchange.cbRequest = received.cbBlock;
        exchange.finishAfterLock = true;
        NotifyWindow(window, WM_SERVER_REQUEST{&exchange});
        if (exchange.finish) {
            exchange.finish(exchange);  // out of the lock: other requests go on meanwhile
        }
        // The request's memory goes before the reply is sent to a slow reader.
        received.hBlock.reset();
        received.held.Release();
        if (exchange.hReply && !HoldReply(*exchange.hReply)) {
            // Refused whole: the client sees the connection close, never a
            // reply cut short.
            localError = LE_NO_MEMORY;
        } else if (exchange.hReply) {
            char text[48];
            std::snprintf(text, sizeof text, "Socket:%d sending", socket);
            ReportStatus(text);
            const std::size_t size =
                std::min<std::size_t>(exchange.cbReply, exchange.hReply->size());
            wsaError = SendAll(socket, exchange.hReply->data(), size);
            LetGoOfReply(*exchange.hReply);
        }
    }
    if (wsaError != 0) {
        ReportWSAError(wsaError);
        ok = false;
    }
    if (localError != 0) {
        ReportLocalError(localError);
        ok = false;
    }
    if (ok) {
        ReportStatus(ServerStatus::Ready);
    }
}

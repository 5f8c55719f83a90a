// Socket objects: blocking POSIX sockets on worker threads that tell one
// window what happens through synchronous messages (see message_target.h).
//
// Server: CRequestListener listens, and each accepted connection gets a
// worker that reads one request block, hands it to the window with
// WM_SERVER_REQUEST and sends back the reply block the window left.
// Client: CRequestConnector runs one exchange at a time on a worker: connect,
// have the window build the block (WM_SOCK_BUILD), send it, read the reply
// and hand it over (WM_SOCK_REPLY), then post WM_SOCK_DONE.
//
// Texts handed to the window (status texts, host name, address) are UTF-8,
// valid for the duration of the send (see window_messages.h).
//
// Workers hold the object's lock while they wait for the window, so the
// window's thread never takes it. A socket object is destroyed on the
// window's thread: clear its window and Close() the window's message queue
// first (or keep the queue dispatching from another thread), so that a worker
// caught in the middle of a send is released; the destructor shuts every
// socket down and then waits for its threads.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "message_target.h"
#include "protocol.h"

// ---- error texts ----

// Windows Sockets error codes the layer reports (the texts are shared).
constexpr std::uint32_t WSAEINTR = 10004;
constexpr std::uint32_t WSAETIMEDOUT = 10060;
constexpr std::uint32_t WSAECONNREFUSED = 10061;
constexpr std::uint32_t WSAEADDRINUSE = 10048;
constexpr std::uint32_t WSAECONNABORTED = 10053;
constexpr std::uint32_t WSAECONNRESET = 10054;
constexpr std::uint32_t WSAEPROCLIM = 10067;
constexpr std::uint32_t WSAHOST_NOT_FOUND = 11001;

enum LocalError : std::uint32_t { LE_NO_MEMORY = 1, LE_BAD_LENGTH = 2 };

enum class ProgramKind { Server, Client };

const char* WSAErrorText(std::uint32_t code);  // "未知のWSAエラー" for unknown codes
const char* LocalErrorText(ProgramKind program, std::uint32_t kind);

// errno and resolver (getaddrinfo EAI_*) errors as Windows Sockets codes.
std::uint32_t WsaFromErrno(int err);
std::uint32_t WsaFromResolver(int eaiError);

// ---- what the server holds for its connections ----

// The limits of what a server serves at once, named here and nowhere else.
// The server's settings may lower or raise them.
constexpr int kDefaultMaxConnections = 512;           // connections served at once
constexpr int kDefaultMaxConnectionsPerAddress = 64;  // of those, from one client address
constexpr std::size_t kDefaultConnectionMemory = 256u * 1024u * 1024u;  // bytes held for them

struct ConnectionLimits {
    int total = kDefaultMaxConnections;
    int perAddress = kDefaultMaxConnectionsPerAddress;
    std::size_t memoryBytes = kDefaultConnectionMemory;
};

// One budget for the bytes held for connections: blocks being received and
// replies being sent. A claim that would go beyond it is refused whole.
class ByteBudget {
public:
    explicit ByteBudget(std::size_t limit = kDefaultConnectionMemory) : m_limit(limit) {}
    void SetLimit(std::size_t limit) { m_limit = limit; }
    bool Take(std::size_t bytes);
    void Give(std::size_t bytes);
    std::size_t Held() const { return m_held.load(); }
    // The most held at once since the last call (which starts a new count).
    std::size_t TakePeak();

private:
    std::atomic<std::size_t> m_limit;
    std::atomic<std::size_t> m_held{0};
    std::atomic<std::size_t> m_peak{0};
};

// Bytes taken from a budget, given back when the lease goes. No budget: the
// lease holds nothing and every growth is granted.
class BudgetLease {
public:
    BudgetLease() = default;
    explicit BudgetLease(ByteBudget* budget) : m_budget(budget) {}
    BudgetLease(BudgetLease&& other) noexcept
        : m_budget(std::exchange(other.m_budget, nullptr)),
          m_bytes(std::exchange(other.m_bytes, 0)) {}
    BudgetLease& operator=(BudgetLease&& other) noexcept;
    BudgetLease(const BudgetLease&) = delete;
    BudgetLease& operator=(const BudgetLease&) = delete;
    ~BudgetLease() { Release(); }

    bool GrowTo(std::size_t bytes);  // false when the budget refuses
    void Release();

private:
    ByteBudget* m_budget = nullptr;
    std::size_t m_bytes = 0;
};

// ---- receiving one block ----

struct RECV_RESULT {
    std::optional<Block> hBlock;  // the block, or none
    std::uint32_t cbBlock = 0;
    std::uint32_t wsaError = 0;
    std::uint32_t localError = 0;
    BudgetLease held;  // what the block holds of the budget, until it goes
};

// How long one exchange may wait for its peer before it ends with
// WSAETIMEDOUT ("タイムアウト").
constexpr int kDefaultReceiveTimeoutMs = 30000;

// Reads the length prefix (waiting for its four bytes without spinning) and
// then the block. `progress(received, total)` runs after each receive.
// Each wait for the peer is bounded by `timeoutMs` (WSAETIMEDOUT).
// A peer that closes before the whole prefix leaves no block and no error; one
// that closes inside the block gives WSAECONNABORTED. L <= 0 is LE_BAD_LENGTH;
// L above kMaxBlockSize is LE_NO_MEMORY, refused before any allocation. The
// block grows as its bytes arrive; with a budget, each growth is taken from
// it first, and a growth it refuses ends the receive with LE_NO_MEMORY.
RECV_RESULT ReceiveBlock(int socket, int timeoutMs,
                         const std::function<void(std::uint32_t, std::uint32_t)>& progress,
                         ByteBudget* budget = nullptr);

// Sends all `size` bytes (as one logical send, retrying a partial one) without
// raising SIGPIPE. Returns the Windows Sockets error code, 0 on success.
std::uint32_t SendAll(int socket, const std::uint8_t* data, std::size_t size);

// Starts `body` on a new joinable thread in `into`; false, with nothing
// started, when the system has no thread to give.
bool StartWorker(std::thread& into, std::function<void()> body);

// What both socket objects share: the window they tell, the lock that every
// message to it is sent under, and the way errors become status texts.
class CSocketNotifier {
public:
    explicit CSocketNotifier(ProgramKind program) : m_program(program) {}
    // Later messages are dropped, also those of workers running now.
    void ClearWindow() { m_window = nullptr; }

protected:
    // Null window: 0 and nothing sent. Otherwise sent under the lock, unless
    // the window was cleared or replaced since the worker started.
    MessageResult NotifyWindow(IMessageTarget* window, const WindowMessage& message);
    // The status line: one of the fixed states, or a text of the program's own.
    void ReportStatus(ServerStatus status);
    void ReportStatus(ClientStatus status);
    void ReportStatus(const char* text);
    // Both say nothing while the object is being destroyed.
    void ReportWSAError(std::uint32_t code);
    void ReportLocalError(std::uint32_t kind);
    // The same from the window's own thread, which must not take the lock.
    void ReportLocalErrorFromWindowThread(std::uint32_t kind);
    IMessageTarget* Window() const { return m_window.load(); }

    std::atomic<IMessageTarget*> m_window{nullptr};
    // Held during every send to the window, and never taken again inside:
    // the window's thread never takes it (it reports through
    // ReportLocalErrorFromWindowThread), and no handler a send runs on the
    // worker's own thread (the headless server's) reaches back into the
    // socket object.
    std::mutex m_lock;
    std::atomic<int> m_destroying{0};

private:
    WindowMessage TextMessage(const char* text) const;

    ProgramKind m_program;
};

// ---- server ----

class AllowGate;  // allow_list.h

// The text of one of the server's fixed states; "" for Text.
const char* ServerStatusText(ServerStatus status);

// The record of one request, lent to the window with WM_SERVER_REQUEST.
// A reply that many readers get alike (the everyone list, the clipboard
// item) is built once and lent to each of them.
struct REQUEST_EXCHANGE {
    const std::uint8_t* hRequest = nullptr;  // the request block, no length prefix
    std::uint32_t cbRequest = 0;
    std::shared_ptr<const Block> hReply;  // reply with its 4-byte length first, or none
    std::uint32_t cbReply = 0;            // bytes of hReply to send (at most its size)
    // Set by a listener that runs `finish` once the lock is let go: the
    // handler may then leave there what must not hold up other requests (a
    // file written), and `finish` fills hReply. The request block stays
    // valid until it has run. Left unset, the handler finishes everything.
    bool finishAfterLock = false;
    std::function<void(REQUEST_EXCHANGE&)> finish;
};

// Connections are served by a pool of joinable threads, each looping
// accept -> serve; the pool grows, up to the total limit and one more, as
// long as no thread is left waiting in accept. So there is always a thread
// to turn away a connection beyond the limits at once, and a busy server
// hands nothing from thread to thread.
class CListener : public CSocketNotifier {
public:
    CListener();
    virtual ~CListener();  // stops, waits for every thread and ends
    CListener(const CListener&) = delete;
    CListener& operator=(const CListener&) = delete;

    // Taken at the next start. Beyond them a connection is closed at once.
    void SetLimits(const ConnectionLimits& limits);
    // A thread that cannot be started is shown as LE_NO_MEMORY.
    void StartListening(IMessageTarget* window, std::uint16_t port);
    // The stop command: shuts the listening socket and every connection down
    // at once; the listener reports the stopped state when its threads have
    // ended. True if it was listening. The window's thread passes false. A
    // stop that comes before the socket exists still stops the listener.
    bool CloseListenSocket(bool takeLock);
    // Whether the last run ended because it was asked to (else it failed).
    bool StopWasAsked() const { return m_stopAsked.load(); }
    bool IsStarted() const { return m_started.load() == 1; }
    std::uint16_t Port() const { return m_port; }
    void SetReceiveTimeout(int ms) { m_receiveTimeoutMs = ms; }
    // The port actually bound (useful when listening on port 0 in tests).
    std::uint16_t BoundPort() const { return m_boundPort.load(); }
    // Asked for every accepted connection before anything is read; null
    // (the default) lets everyone in. Must outlive the listener.
    void SetAllowGate(AllowGate* gate) { m_allowGate = gate; }
    // For the server's counters, from any thread: connections being served,
    // connections turned away by the limits since the program started, and
    // bytes held against the memory budget.
    std::size_t OpenConnections();
    std::uint64_t RefusedConnections() const { return m_refusedTotal.load(); }
    std::size_t HeldBytes() const { return m_budget.Held(); }

protected:
    virtual void ServeConnection(int socket, IMessageTarget* window);
    // Stops and waits for every thread, for good. A derived listener calls
    // it from its own destructor, so no thread calls ServeConnection on an
    // object whose derived part is gone.
    void EndBeforeDestruction();
    int ReceiveTimeoutMs() const { return m_receiveTimeoutMs; }
    ByteBudget& Budget() { return m_budget; }
    // A reply being sent: its bytes count once against the budget, however
    // many connections send the same block at once; false when the budget
    // refuses them. The caller keeps the block alive until LetGoOfReply.
    bool HoldReply(const Block& reply);
    void LetGoOfReply(const Block& reply);

private:
    void ListenThread();
    int OpenListenSocket();   // steps up to listen; -1 after reporting a failure
    bool ShutListenSocket();  // true for the one caller that shut it
    void RunPool(int listenSocket);
    void AcceptLoop(int listenSocket);
    // Under m_connMutex: whether one more connection from `address` is served.
    bool Admit(int socket, std::uint32_t address);
    void Dismiss(int socket, std::uint32_t address);
    void ShutdownConnections();
    void ReportRefusals();
    void WaitForDescriptors();

    std::uint16_t m_port = 0;
    std::atomic<int> m_started{0};
    std::atomic<bool> m_stopAsked{false};
    std::atomic<int> m_listenSocket{-1};
    std::atomic<std::uint16_t> m_boundPort{0};
    std::atomic<AllowGate*> m_allowGate{nullptr};
    int m_receiveTimeoutMs = kDefaultReceiveTimeoutMs;
    ConnectionLimits m_limits;
    ByteBudget m_budget;
    std::thread m_listenThread;
    std::mutex m_fdMutex;  // a shutdown of the listening socket never meets its close

    // The one mutex of the connections and the threads that serve them;
    // never held while sending to the window, so the window's thread may
    // take it to stop everything.
    std::mutex m_connMutex;
    std::condition_variable m_poolChanged;
    std::vector<int> m_connections;
    std::unordered_map<std::uint32_t, int> m_perAddress;
    struct HeldReply {
        int senders = 0;
        std::size_t bytes = 0;
    };
    std::unordered_map<const Block*, HeldReply> m_heldReplies;
    std::vector<std::thread> m_pool;
    int m_accepting = 0;          // threads waiting in accept or about to
    bool m_stopping = false;      // the run is ending: accept no more, serve no more
    std::uint32_t m_failure = 0;  // the accept error that ends the run, if any
    std::uint64_t m_refused = 0;  // beyond the limits since the last report
    std::atomic<std::uint64_t> m_refusedTotal{0};
    std::chrono::steady_clock::time_point m_lastRefusalReport{};
    std::chrono::steady_clock::time_point m_lastShortageReport{};
};

class CRequestListener : public CListener {
public:
    CRequestListener() = default;
    ~CRequestListener() override { EndBeforeDestruction(); }
    CRequestListener(const CRequestListener&) = delete;
    CRequestListener& operator=(const CRequestListener&) = delete;

protected:
    void ServeConnection(int socket, IMessageTarget* window) override;
};

// ---- client ----

constexpr std::uint32_t RB_NO_REPLY = 0x1;  // send only, read no reply
constexpr std::uint32_t RB_BUILD_FAILED = 0x80000000u;

// What the window fills in answer to WM_SOCK_BUILD.
struct RequestBuffer {
    std::optional<Block> hBlock;  // the block without its length prefix
    std::uint32_t size = 0;       // bytes of hBlock to send; 0 sends it whole
    std::uint32_t flags = 0;      // RB_NO_REPLY, RB_BUILD_FAILED
};

class CConnector : public CSocketNotifier {
public:
    CConnector();
    virtual ~CConnector();  // closes the socket, waits (bounded) for the worker
    CConnector(const CConnector&) = delete;
    CConnector& operator=(const CConnector&) = delete;

    // 0 at once while an exchange runs; else starts the worker and returns 1.
    // A worker that cannot be started shows LE_NO_MEMORY and WM_SOCK_DONE is
    // still posted, so the window's queue moves on. An address that does not
    // resolve shows the resolver's error (11001 for an unknown name).
    int StartExchange(IMessageTarget* window, std::uint16_t port, const std::string& address,
                      std::uint32_t requestCode);
    bool IsBusy() const { return m_busy.load() == 1; }
    // The number of the exchange last started (1 for the first), which its
    // WM_SOCK_DONE carries; window thread only.
    std::uint64_t LastExchange() const { return m_lastExchange; }
    void SetReceiveTimeout(int ms) { m_receiveTimeoutMs = ms; }

protected:
    virtual void RunExchange(int socket, IMessageTarget* window, std::uint32_t requestCode);
    int ReceiveTimeoutMs() const { return m_receiveTimeoutMs; }

private:
    void WorkerThread(std::uint64_t exchange);
    void ConnectAndRun(int socket);
    void CloseSocket();
    void WorkerEnded();

    std::uint16_t m_port = 0;
    std::string m_address;
    std::atomic<int> m_started{0};
    std::atomic<int> m_socket{-1};
    std::uint32_t m_requestCode = 0;
    std::uint64_t m_lastExchange = 0;  // window thread; the worker gets its own copy
    std::atomic<int> m_busy{0};
    int m_receiveTimeoutMs = kDefaultReceiveTimeoutMs;
    std::thread m_worker;
    // Guards m_socket against a close racing the destructor's shutdown; never
    // held while sending to the window.
    std::mutex m_fdMutex;
    std::mutex m_doneMutex;
    bool m_workerRunning = false;  // guarded by m_doneMutex
    std::condition_variable m_workerDone;
};

class CRequestConnector : public CConnector {
protected:
    void RunExchange(int socket, IMessageTarget* window, std::uint32_t requestCode) override;
};

// Sends a request block as the client does: the 4-byte length in one send,
// then the block whole when it is at most 100 bytes, else in pieces of a tenth
// with `progress(sentSoFar, size)` after each. Returns the error code, 0 on success.
std::uint32_t SendRequestBlock(int socket, std::span<const std::uint8_t> block,
                               const std::function<void(std::uint32_t, std::uint32_t)>& progress);

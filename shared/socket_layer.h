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
// Texts handed to the window (status texts, host name, address) are UTF-8
// `const char*` in lParam, valid for the duration of the send.
//
// Workers hold the object's lock while they wait for the window, so the
// window's thread never takes it. A socket object is destroyed on the
// window's thread: clear its window and Close() the window's message queue
// first (or keep the queue dispatching from another thread), so that a worker
// caught in the middle of a send is released; the destructor shuts every
// socket down and then waits for its threads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "message_target.h"
#include "protocol/protocol.h"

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

// ---- receiving one block ----

struct RECV_RESULT {
    std::optional<Block> hBlock;  // the block, or none
    std::uint32_t cbBlock = 0;
    std::uint32_t wsaError = 0;
    std::uint32_t localError = 0;
};

// How long one exchange may wait for its peer before it ends with
// WSAETIMEDOUT ("タイムアウト").
constexpr int kDefaultReceiveTimeoutMs = 30000;

// Reads the length prefix (waiting for its four bytes without spinning) and
// then the block. `progress(received, total)` runs after each receive.
// Each wait for the peer is bounded by `timeoutMs` (WSAETIMEDOUT).
// A peer that closes before the whole prefix leaves no block and no error; one
// that closes inside the block gives WSAECONNABORTED. L <= 0 is LE_BAD_LENGTH;
// L above kMaxBlockSize is LE_NO_MEMORY, refused before any allocation.
RECV_RESULT ReceiveBlock(int socket, int timeoutMs,
                         const std::function<void(std::uint32_t, std::uint32_t)>& progress);

// Sends all `size` bytes (as one logical send, retrying a partial one) without
// raising SIGPIPE. Returns the Windows Sockets error code, 0 on success.
std::uint32_t SendAll(int socket, const std::uint8_t* data, std::size_t size);

// What both socket objects share: the window they tell, the lock that every
// message to it is sent under, and the way errors become status texts.
class CSocketNotifier {
public:
    CSocketNotifier(ProgramKind program, UINT statusMessage)
        : program_(program), statusMessage_(statusMessage) {}
    // Later messages are dropped, also those of workers running now.
    void ClearWindow() { window_ = nullptr; }

protected:
    // Null window: 0 and nothing sent. Otherwise sent under the lock, unless
    // the window was cleared or replaced since the worker started.
    LRESULT NotifyWindow(IMessageTarget* window, UINT msg, WPARAM wParam, LPARAM lParam);
    void ReportStatus(int index, const char* text);
    // Both say nothing while the object is being destroyed.
    void ReportWSAError(std::uint32_t code);
    void ReportLocalError(std::uint32_t kind);
    // The same from the window's own thread, which must not take the lock.
    void ReportLocalErrorFromWindowThread(std::uint32_t kind);
    IMessageTarget* Window() const { return window_.load(); }

    std::atomic<IMessageTarget*> window_{nullptr};
    std::recursive_mutex lock_;  // held during every send to the window
    std::atomic<int> destroying_{0};

private:
    ProgramKind program_;
    UINT statusMessage_;
};

// ---- server ----

class AllowGate;  // allow_list.h

constexpr UINT WM_SERVER_INFO = WM_USER + 100;     // 0: address text, 1: started 1/0, 2: host name
constexpr UINT WM_SERVER_STATUS = WM_USER + 101;   // wParam index 0-6, lParam text or 0
constexpr UINT WM_SERVER_REQUEST = WM_USER + 106;  // lParam REQUEST_EXCHANGE*

// Status indices of the server's status line.
const char* ServerStatusText(int index);  // index 0-6, "" otherwise

// The record of one request, lent to the window's WM_SERVER_REQUEST handler.
struct REQUEST_EXCHANGE {
    const std::uint8_t* hRequest = nullptr;  // the request block, no length prefix
    std::uint32_t cbRequest = 0;
    std::optional<Block> hReply;  // reply with its 4-byte length first, or none
    std::uint32_t cbReply = 0;    // bytes of hReply to send (at most its size)
};

class CListener : public CSocketNotifier {
public:
    CListener();
    virtual ~CListener();  // stops, waits for the threads (bounded) and ends
    CListener(const CListener&) = delete;
    CListener& operator=(const CListener&) = delete;

    // A thread that cannot be started is shown as LE_NO_MEMORY.
    void StartListening(IMessageTarget* window, std::uint16_t port);
    // Closes (after shutting down) the listening socket, which ends accept;
    // true if it was open. The window's thread passes false. A close that
    // comes before the socket exists still stops the listener.
    bool CloseListenSocket(bool takeLock);
    bool IsStarted() const { return started_.load() == 1; }
    std::uint16_t Port() const { return port_; }
    void SetReceiveTimeout(int ms) { receiveTimeoutMs_ = ms; }
    // The port actually bound (useful when listening on port 0 in tests).
    std::uint16_t BoundPort() const { return boundPort_.load(); }
    // Asked for every accepted connection before anything is read; null
    // (the default) lets everyone in. Must outlive the listener.
    void SetAllowGate(AllowGate* gate) { allowGate_ = gate; }

protected:
    virtual void ServeConnection(int socket, IMessageTarget* window);
    int ReceiveTimeoutMs() const { return receiveTimeoutMs_; }

private:
    void ListenThread();
    int OpenListenSocket();  // steps up to listen; -1 after reporting a failure
    // Accepts and serves; the listening thread (listening) also ends the
    // listener when accepting fails, other threads only end themselves.
    void AcceptLoop(int listenSocket, bool listening);
    void StartAcceptor(int listenSocket);
    bool EnoughWaiting();
    void ServeAccepted(int socket);
    void ShutdownConnections();
    void WorkerEnded();

    std::uint16_t port_ = 0;
    std::atomic<int> started_{0};
    std::vector<int> connections_;  // guarded by connMutex_
    std::atomic<int> listenSocket_{-1};
    std::atomic<std::uint16_t> boundPort_{0};
    std::atomic<AllowGate*> allowGate_{nullptr};
    // Guards connections_ only and is never held while sending to the window,
    // so the window's thread may take it to wake blocked workers.
    std::mutex connMutex_;
    int receiveTimeoutMs_ = kDefaultReceiveTimeoutMs;
    std::thread listenThread_;
    std::mutex workersMutex_;  // guards the worker bookkeeping only, never held while sending
    bool listenRunning_ = false;
    int activeWorkers_ = 0;
    std::condition_variable workersDone_;
    std::mutex fdMutex_;  // a shutdown of the listening socket never meets its close
    std::mutex acceptMutex_;
    int waitingAcceptors_ = 0;  // threads about to accept or accepting
    std::condition_variable acceptorsLeft_;
};

class CRequestListener : public CListener {
protected:
    void ServeConnection(int socket, IMessageTarget* window) override;
};

// ---- client ----

constexpr UINT WM_SOCK_STATUS = WM_USER + 100;    // wParam index, lParam text or 0
constexpr UINT WM_SOCK_DONE = WM_USER + 101;      // posted; wParam request code
constexpr UINT WM_SOCK_BUILD = WM_USER + 102;     // wParam code, lParam RequestBuffer*
constexpr UINT WM_SOCK_REPLY = WM_USER + 103;     // wParam size, lParam const uint8_t* (may be 0)
constexpr UINT WM_SOCK_SENT = WM_USER + 104;      // wParam request code
constexpr UINT WM_SOCK_PROGRESS = WM_USER + 105;  // wParam done so far, lParam total
constexpr UINT WM_SHOW_EVERYONE = 0x7E8;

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
    bool IsBusy() const { return busy_.load() == 1; }
    void SetReceiveTimeout(int ms) { receiveTimeoutMs_ = ms; }

protected:
    virtual void RunExchange(int socket, IMessageTarget* window, std::uint32_t requestCode);
    int ReceiveTimeoutMs() const { return receiveTimeoutMs_; }

private:
    void WorkerThread();
    void ConnectAndRun(int socket);
    void CloseSocket();
    void WorkerEnded();

    std::uint16_t port_ = 0;
    std::string address_;
    std::atomic<int> started_{0};
    std::atomic<int> socket_{-1};
    std::uint32_t requestCode_ = 0;
    std::atomic<int> busy_{0};
    int receiveTimeoutMs_ = kDefaultReceiveTimeoutMs;
    std::thread worker_;
    // Guards socket_ against a close racing the destructor's shutdown; never
    // held while sending to the window.
    std::mutex fdMutex_;
    std::mutex doneMutex_;
    bool workerRunning_ = false;  // guarded by doneMutex_
    std::condition_variable workerDone_;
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

// The board in a browser: a read-only HTTP listener beside the board's own
// port. Pages poll the participants with their ETag, so an unchanged board
// costs a 304 and no page holds a thread between polls.
//
// One thread accepts (asking the allow gate first, then the connection cap)
// and a fixed pool of joinable threads serves one request per connection.
// The HTTP parsing, routing and reply writing are the library's; reading and
// writing the socket are ours, bounded in bytes and time.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "board_feed.h"
#include "metrics.h"

class AllowGate;
class BoardHttpHandler;

class WebBoardServer {
public:
    using Log = std::function<void(const std::string&)>;

    // `gate` may be null (everyone); `metrics` receives this server's own
    // series and is rendered at /metrics. All must outlive the server.
    WebBoardServer(IBoardSource& source, MetricsRegistry& metrics, AllowGate* gate, Log log);
    ~WebBoardServer();  // Stop()
    WebBoardServer(const WebBoardServer&) = delete;
    WebBoardServer& operator=(const WebBoardServer&) = delete;

    // Binds `address` (empty: every IPv6 and IPv4 address) and `port` (0: any
    // free one) and starts the threads; false with `error` set when it cannot.
    bool Start(const std::string& address, int port, std::string* error);
    // Ends accepting, shuts open connections down and joins every thread.
    void Stop();
    int BoundPort() const { return m_boundPort.load(); }
    std::size_t Participants() const { return m_feed.Participants(); }

private:
    void AcceptLoop();
    void WorkerLoop();
    void Serve(int socket);
    void RegisterMetrics(MetricsRegistry& metrics);
    void LogLimited(std::atomic<std::int64_t>& lastLogged, const std::string& text);

    BoardFeed m_feed;
    AllowGate* m_gate;
    Log m_log;
    std::unique_ptr<BoardHttpHandler> m_handler;

    int m_listenSocket = -1;
    std::atomic<int> m_boundPort{0};
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptor;
    std::vector<std::thread> m_workers;

    std::mutex m_queueMutex;
    std::condition_variable m_queueReady;
    std::deque<int> m_queue;  // accepted, not yet served
    std::set<int> m_serving;  // being served, shut down by Stop
    int m_open = 0;           // queued + serving, under m_queueMutex

    // Metrics (read by /metrics from any thread).
    std::atomic<std::uint64_t> m_accepted{0};
    std::atomic<std::uint64_t> m_refusedFull{0};
    std::atomic<std::uint64_t> m_refusedTooLarge{0};
    std::atomic<std::uint64_t> m_timedOut{0};
    std::atomic<std::int64_t> m_lastFullLog{0};
    std::atomic<std::int64_t> m_lastTooLargeLog{0};
    std::atomic<std::int64_t> m_lastTimeoutLog{0};
    std::atomic<std::int64_t> m_lastAcceptErrorLog{0};

    friend class BoardHttpHandler;
};

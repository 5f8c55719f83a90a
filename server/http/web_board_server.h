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
    int BoundPort() const { return boundPort_.load(); }
    std::size_t Participants() const { return feed_.Participants(); }

private:
    void AcceptLoop();
    void WorkerLoop();
    void Serve(int socket);
    void RegisterMetrics(MetricsRegistry& metrics);
    void LogLimited(std::atomic<std::int64_t>& lastLogged, const std::string& text);

    BoardFeed feed_;
    AllowGate* gate_;
    Log log_;
    std::unique_ptr<BoardHttpHandler> handler_;

    int listenSocket_ = -1;
    std::atomic<int> boundPort_{0};
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    std::vector<std::thread> workers_;

    std::mutex queueMutex_;
    std::condition_variable queueReady_;
    std::deque<int> queue_;  // accepted, not yet served
    std::set<int> serving_;  // being served, shut down by Stop
    int open_ = 0;           // queued + serving, under queueMutex_

    // Metrics (read by /metrics from any thread).
    std::atomic<std::uint64_t> accepted_{0};
    std::atomic<std::uint64_t> refusedFull_{0};
    std::atomic<std::uint64_t> refusedTooLarge_{0};
    std::atomic<std::uint64_t> timedOut_{0};
    std::atomic<std::int64_t> lastFullLog_{0};
    std::atomic<std::int64_t> lastTooLargeLog_{0};
    std::atomic<std::int64_t> lastTimeoutLog_{0};
    std::atomic<std::int64_t> lastAcceptErrorLog_{0};

    friend class BoardHttpHandler;
};

/*
 * Serves the web board over HTTP with a fixed pool of threads. An acceptor thread admits
 * connections through the allow gate, caps how many are open and queues their sockets. Each worker
 * takes one socket and serves one request through the HTTP library over BoundedStream, which
 * bounds its size and time, then closes it. Routes answer from the shared BoardFeed view with
 * ETags and optional gzip, and the library's logger counts every reply by status. Stop joins the
 * acceptor before waking the workers, so nothing is queued after they leave.
 */
#include "web_board_server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "allow_list.h"
#include "http_limits.h"
#include "web_assets.h"

namespace {

using Clock = std::chrono::steady_clock;

// Seconds on the steady clock, used only to space out log lines, so changes to the wall clock
// cannot affect the spacing.
std::int64_t NowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(Clock::now().time_since_epoch())
        .count();
}

// Waits until `socket` is ready for `events` or the deadline passes.
bool WaitFor(int socket, short events, Clock::time_point deadline) {
    // The time left is recomputed each round, so an interrupted poll never extends the deadline.
    // Readiness also covers error and hang-up, which the next recv or send then reports.
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{socket, events, 0};
        const int n = ::poll(&p, 1, static_cast<int>(left));
        if (n > 0) return true;
        if (n < 0 && errno != EINTR) return false;
    }
}

// One connection as the library reads and writes it: buffered, bounded in
// bytes (the whole request) and in time (the whole request, then each wait
// of the reply).
class BoundedStream : public httplib::Stream {
public:
    BoundedStream(int socket, Clock::time_point requestDeadline)
        : m_socket(socket), m_deadline(requestDeadline) {}

    bool tooLarge = false;
    bool timedOut = false;

    // True only while bytes received earlier are still in the buffer.
    bool is_readable() const override { return m_pos < m_len; }
    bool is_writable() const override {
        return WaitFor(m_socket, POLLOUT, Clock::now() + http_limits::kWriteTimeout);
    }
    ssize_t read(char* ptr, size_t size) override {
        if (m_pos == m_len) {
            // The cap counts every byte received for the request. Once 16 KiB have arrived and
            // been consumed, the next read fails and marks the stream as too large.
            if (m_received >= http_limits::kMaxRequestBytes) {
                tooLarge = true;
                return -1;
            }
            if (!WaitFor(m_socket, POLLIN, m_deadline)) {
                timedOut = true;
                return -1;
            }
            // Never asks for more than the cap leaves: after 14,336 bytes, the next recv takes at
            // most min(4096, 2048) = 2048.
            const std::size_t room =
                std::min(m_buffer.size(), http_limits::kMaxRequestBytes - m_received);
            const ssize_t n = ::recv(m_socket, m_buffer.data(), room, 0);
            // A return of 0 (peer closed) or -1 (receive error) goes back to the library as it is,
            // and the buffer positions stay unchanged.
            if (n <= 0) return n;
            m_received += static_cast<std::size_t>(n);
            m_pos = 0;
            m_len = static_cast<std::size_t>(n);
        }
        const std::size_t take = std::min(size, m_len - m_pos);
        std::memcpy(ptr, m_buffer.data() + m_pos, take);
        m_pos += take;
        return static_cast<ssize_t>(take);
    }
    ssize_t write(const char* ptr, size_t size) override {
        std::size_t sent = 0;
        while (sent < size) {
            // Each wait gets a fresh kWriteTimeout, so a slow but steady reader is served, while
            // one that takes nothing for that long is cut off.
            if (!WaitFor(m_socket, POLLOUT, Clock::now() + http_limits::kWriteTimeout)) {
                timedOut = true;
                return -1;
            }
            // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that
            // would end the process.
            const ssize_t n = ::send(m_socket, ptr + sent, size - sent, MSG_NOSIGNAL);
            if (n < 0) {
                // An EAGAIN after poll reported readiness just leads to another wait.
                if (errno == EINTR || errno == EAGAIN) continue;
                return -1;
            }
            sent += static_cast<std::size_t>(n);
        }
        return static_cast<ssize_t>(sent);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        Address(::getpeername, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        Address(::getsockname, ip, port);
    }
    socket_t socket() const override { return m_socket; }

private:
    template <class Get>
    void Address(Get get, std::string& ip, int& port) const {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        ip.clear();
        port = 0;
        // On any failure ip stays empty and port stays 0.
        if (get(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) return;
        char host[NI_MAXHOST];
        char service[NI_MAXSERV];
        if (::getnameinfo(reinterpret_cast<sockaddr*>(&address), length, host, sizeof host, service,
                          sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
            ip = host;
            port = std::atoi(service);
        }
    }

    int m_socket;
    Clock::time_point m_deadline;
    std::array<char, 4096> m_buffer{};
    std::size_t m_pos = 0;
    std::size_t m_len = 0;
    std::size_t m_received = 0;
};

// Checks each comma-separated tag in If-None-Match after trimming spaces and dropping a W/ prefix,
// and * matches anything. For example, W/"ab", "cd" matches the ETag "cd", and an empty header
// matches nothing.
bool MatchesEtag(const std::string& ifNoneMatch, const std::string& etag) {
    std::size_t at = 0;
    while (at < ifNoneMatch.size()) {
        std::size_t end = ifNoneMatch.find(',', at);
        if (end == std::string::npos) end = ifNoneMatch.size();
        std::string_view tag(ifNoneMatch.data() + at, end - at);
        while (!tag.empty() && tag.front() == ' ') tag.remove_prefix(1);
        while (!tag.empty() && tag.back() == ' ') tag.remove_suffix(1);
        if (tag.substr(0, 2) == "W/") tag.remove_prefix(2);
        if (tag == etag || tag == "*") return true;
        at = end + 1;
    }
    return false;
}

// Set on a request (by us only) whose sender takes gzip.
constexpr const char* kAcceptsGzip = "X-Zv-Accepts-Gzip";

// Replies counted by status, for /metrics.
constexpr std::array<int, 7> kCountedStatuses = {200, 304, 400, 404, 405, 414, 500};

}  // namespace

// The library's request handling with our routes; one request per
// connection, so no keep-alive loop holds a thread for an idle page.
class BoardHttpHandler : public httplib::Server {
public:
    explicit BoardHttpHandler(WebBoardServer& owner) : m_owner(owner) {
        // Every status counter is set to zero before the first reply is logged.
        for (auto& count : m_statusCounts) count = 0;
        for (const WebAsset& asset : kWebAssets) {
            // The route keeps a reference to the kWebAssets entry, so the asset table must live as
            // long as the handler.
            Get(asset.path, [&asset](const httplib::Request&, httplib::Response& res) {
                res.set_content(reinterpret_cast<const char*>(asset.data), asset.size, asset.type);
                res.set_header("Cache-Control", "no-cache");
            });
        }
        Get("/api/participants", [this](const httplib::Request& req, httplib::Response& res) {
            const auto view = m_owner.m_feed.Current();
            // The body depends on Accept-Encoding, so caches must key on that header.
            res.set_header("Vary", "Accept-Encoding");
            // The gzip body goes out only when this request carries the marker and compression
            // succeeded when the view was built; otherwise the plain JSON is sent.
            if (req.has_header(kAcceptsGzip) && !view->participantsGzip.empty()) {
                res.set_header("Content-Encoding", "gzip");
                Conditional(req, res, view->participantsGzipEtag, view->participantsGzip);
            } else {
                Conditional(req, res, view->participantsEtag, view->participantsJson);
            }
        });
        Get("/api/root", [this](const httplib::Request& req, httplib::Response& res) {
            const auto view = m_owner.m_feed.Current();
            Conditional(req, res, view->rootEtag, view->rootJson);
        });
        Get("/healthz", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("ok\n", "text/plain; charset=utf-8");
        });
        Get("/metrics", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(m_metrics->Render(), "text/plain; version=0.0.4; charset=utf-8");
        });
        // Read-only: nothing but GET and HEAD.
        set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
            // GET and HEAD go on to routing, and any other method gets a 405 before any route
            // runs.
            if (req.method == "GET" || req.method == "HEAD") return HandlerResponse::Unhandled;
            res.status = 405;
            res.set_header("Allow", "GET, HEAD");
            return HandlerResponse::Handled;
        });
        set_default_headers({
            {"X-Content-Type-Options", "nosniff"},
            {"Content-Security-Policy",
             "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self'; "
             "object-src 'none'; base-uri 'none'; frame-ancestors 'none'"},
            {"Referrer-Policy", "no-referrer"},
        });
        set_logger([this](const httplib::Request&, const httplib::Response& res) {
            // Each finished reply increments the counter at its status's index in
            // kCountedStatuses, such as 304 at index 1; a status not in the list, such as 301,
            // goes to m_otherStatuses.
            for (std::size_t i = 0; i < kCountedStatuses.size(); ++i) {
                if (res.status == kCountedStatuses[i]) {
                    m_statusCounts[i].fetch_add(1);
                    return;
                }
            }
            m_otherStatuses.fetch_add(1);
        });
    }

    void SetMetrics(MetricsRegistry* metrics) { m_metrics = metrics; }

    void ServeOne(httplib::Stream& stream) {
        bool closed = false;
        // The callback rewrites the parsed request before routing. It drops any X-Zv-Accepts-Gzip
        // header the client sent, so that only this code can set it, and sets the header when
        // Accept-Encoding mentions gzip.
        process_request(stream, true, closed, [](httplib::Request& req) {
            // Replies are built once and sent as they are: the library
            // compresses nothing per request. The board itself is kept
            // compressed for those who take gzip.
            const std::string accepted = req.get_header_value("Accept-Encoding");
            req.headers.erase("Accept-Encoding");
            req.headers.erase(kAcceptsGzip);
            if (accepted.find("gzip") != std::string::npos) req.set_header(kAcceptsGzip, "1");
        });
    }

    std::array<std::atomic<std::uint64_t>, kCountedStatuses.size()> m_statusCounts;
    std::atomic<std::uint64_t> m_otherStatuses{0};

private:
    static void Conditional(const httplib::Request& req, httplib::Response& res,
                            const std::string& etag, const std::string& body) {
        // The ETag and Cache-Control headers also go on a 304, so the page keeps revalidating
        // against the current tag.
        res.set_header("ETag", etag);
        res.set_header("Cache-Control", "no-cache");
        if (MatchesEtag(req.get_header_value("If-None-Match"), etag)) {
            // A 304 carries no body, and the page keeps the copy it already holds.
            res.status = 304;
            return;
        }
        res.set_content(body, "application/json; charset=utf-8");
    }

    WebBoardServer& m_owner;
    MetricsRegistry* m_metrics = nullptr;
};

WebBoardServer::WebBoardServer(IBoardSource& source, MetricsRegistry& metrics, AllowGate* gate,
                               Log log)
    : m_feed(source),
      m_gate(gate),
      m_log(std::move(log)),
      m_handler(std::make_unique<BoardHttpHandler>(*this)) {
    // RegisterMetrics reads counters inside m_handler, so it must run after the handler exists.
    m_handler->SetMetrics(&metrics);
    RegisterMetrics(metrics);
}

WebBoardServer::~WebBoardServer() { Stop(); }

namespace {

int OpenListening(const std::string& address, int port, std::string* error) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    // An empty address binds the IPv6 wildcard, and V6ONLY is turned off below so that the same
    // socket also accepts IPv4.
    hints.ai_family = address.empty() ? AF_INET6 : AF_UNSPEC;
    const std::string service = std::to_string(port);
    addrinfo* found = nullptr;
    int rc =
        ::getaddrinfo(address.empty() ? nullptr : address.c_str(), service.c_str(), &hints, &found);
    if (rc != 0 && address.empty()) {  // no IPv6 here: every IPv4 address
        hints.ai_family = AF_INET;
        rc = ::getaddrinfo(nullptr, service.c_str(), &hints, &found);
    }
    if (rc != 0) {
        if (error) *error = std::string("address ") + address + ": " + ::gai_strerror(rc);
        return -1;
    }
    int result = -1;
    int lastErrno = 0;
    // Candidates are tried in the order returned until one binds and listens. If none does, the
    // error of the last failure is reported.
    for (addrinfo* a = found; a != nullptr && result < 0; a = a->ai_next) {
        const int s = ::socket(a->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (s < 0) {
            lastErrno = errno;
            continue;
        }
        const int one = 1;
        const int zero = 0;
        ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (a->ai_family == AF_INET6 && address.empty())
            ::setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);
        if (::bind(s, a->ai_addr, a->ai_addrlen) == 0 && ::listen(s, SOMAXCONN) == 0) {
            result = s;
        } else {
            lastErrno = errno;
            ::close(s);
        }
    }
    ::freeaddrinfo(found);
    if (result < 0 && error) *error = std::strerror(lastErrno);
    return result;
}

int LocalPort(int socket) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    // Gives 0 when the address cannot be read. When port 0 was requested, this is the port the
    // system chose.
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
}

}  // namespace

bool WebBoardServer::Start(const std::string& address, int port, std::string* error) {
    // When already listening, a second Start does nothing and reports success.
    if (m_listenSocket >= 0) return true;
    m_listenSocket = OpenListening(address, port, error);
    if (m_listenSocket < 0) return false;
    m_boundPort = LocalPort(m_listenSocket);
    // m_stopping is cleared before any thread starts, so a Start after a Stop runs the loops
    // again.
    m_stopping = false;
    for (int i = 0; i < http_limits::kWorkerThreads; ++i)
        m_workers.emplace_back([this] { WorkerLoop(); });
    m_acceptor = std::thread([this] { AcceptLoop(); });
    return true;
}

void WebBoardServer::Stop() {
    if (m_listenSocket < 0) return;
    // The order matters. The acceptor is joined before the workers are woken, so nothing is queued
    // after they leave, and shutting down the serving sockets makes any worker blocked in poll or
    // recv return at once.
    m_stopping = true;
    ::shutdown(m_listenSocket, SHUT_RDWR);  // wakes accept()
    if (m_acceptor.joinable()) m_acceptor.join();
    {
        std::lock_guard lock(m_queueMutex);
        for (int s : m_serving) ::shutdown(s, SHUT_RDWR);
    }
    m_queueReady.notify_all();
    for (auto& worker : m_workers) worker.join();
    m_workers.clear();
    // Workers return on m_stopping without draining the queue, so sockets still waiting are closed
    // here and the open count is reset.
    for (int s : m_queue) ::close(s);
    m_queue.clear();
    m_open = 0;
    ::close(m_listenSocket);
    m_listenSocket = -1;
    m_boundPort = 0;
}

void WebBoardServer::LogLimited(std::atomic<std::int64_t>& lastLogged, const std::string& text) {
    const std::int64_t now = NowSeconds();
    std::int64_t last = lastLogged.load();
    // A value of 0 means never logged. For example, after a line logged at 100 s, a refusal at 130
    // s is skipped and one at 160 s is logged; compare_exchange lets only one of several racing
    // threads write the line.
    if (last != 0 && now - last < http_limits::kRefusalLogInterval.count()) return;
    if (!lastLogged.compare_exchange_strong(last, now)) return;
    if (m_log) m_log(text);
}

void WebBoardServer::AcceptLoop() {
    while (!m_stopping) {
        sockaddr_storage peer{};
        socklen_t peerLength = sizeof peer;
        const int s = ::accept4(m_listenSocket, reinterpret_cast<sockaddr*>(&peer), &peerLength,
                                SOCK_CLOEXEC);
        if (s < 0) {
            if (m_stopping) break;
            // These errors come from a signal or a single aborted connection, so accepting resumes
            // at once.
            if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO) continue;
            // Out of descriptors or memory: wait a moment and accept again.
            LogLimited(
                m_lastAcceptErrorLog,
                std::string("web board: accepting failed, trying again: ") + std::strerror(errno));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        // Refused peers are closed before they count against the connection limit.
        if (m_gate != nullptr && !m_gate->Admit(peer, peerLength)) {
            ::close(s);
            continue;
        }
        {
            std::lock_guard lock(m_queueMutex);
            // m_open counts queued and served sockets alike. At 256, a new connection is closed
            // and counted as refused.
            if (m_open < http_limits::kMaxConnections) {
                ++m_open;
                m_queue.push_back(s);
                m_accepted.fetch_add(1);
                m_queueReady.notify_one();
                continue;
            }
        }
        ::close(s);
        m_refusedFull.fetch_add(1);
        LogLimited(m_lastFullLog, "web board: " + std::to_string(http_limits::kMaxConnections) +
                                      " connections open, further ones closed");
    }
}

void WebBoardServer::WorkerLoop() {
    for (;;) {
        int s = -1;
        {
            std::unique_lock lock(m_queueMutex);
            m_queueReady.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_stopping) return;
            s = m_queue.front();
            m_queue.pop_front();
            // Recorded in m_serving so that Stop can shut the socket down while it is being
            // served.
            m_serving.insert(s);
        }
        Serve(s);
        std::lock_guard lock(m_queueMutex);
        // Erasing and closing under the same lock ensures Stop never shuts down a descriptor
        // number that is already closed and perhaps reused.
        m_serving.erase(s);
        --m_open;
        ::close(s);
    }
}

void WebBoardServer::Serve(int socket) {
    // The request deadline starts when a worker takes the connection.
    BoundedStream stream(socket, Clock::now() + http_limits::kRequestTimeout);
    // When ServeOne returns, the reply is done, and the write side is shut down so the peer sees
    // the end before the worker closes the socket.
    m_handler->ServeOne(stream);
    // Only one refusal is counted and logged per connection, and a size refusal takes precedence
    // over a timeout.
    if (stream.tooLarge) {
        m_refusedTooLarge.fetch_add(1);
        LogLimited(m_lastTooLargeLog, "web board: a request beyond " +
                                          std::to_string(http_limits::kMaxRequestBytes) +
                                          " bytes closed");
    } else if (stream.timedOut) {
        m_timedOut.fetch_add(1);
        LogLimited(m_lastTimeoutLog, "web board: a peer too slow to send or read closed");
    }
    ::shutdown(socket, SHUT_WR);
}

void WebBoardServer::RegisterMetrics(MetricsRegistry& metrics) {
    using K = MetricsRegistry::Kind;
    // Each read function keeps a reference to an atomic owned by this server or its handler, so
    // /metrics must stop being served before those are destroyed.
    const auto read = [](const std::atomic<std::uint64_t>& value) {
        return [&value] { return static_cast<double>(value.load()); };
    };
    metrics.Add("zv_web_participants", "Participants on the web board's current view.", K::Gauge,
                "", [this] { return static_cast<double>(m_feed.Participants()); });
    for (std::size_t i = 0; i < kCountedStatuses.size(); ++i) {
        metrics.Add("zv_http_responses_total", "HTTP replies by status.", K::Counter,
                    "status=\"" + std::to_string(kCountedStatuses[i]) + "\"",
                    read(m_handler->m_statusCounts[i]));
    }
    // Statuses outside kCountedStatuses share the status="other" series.
    metrics.Add("zv_http_responses_total", "HTTP replies by status.", K::Counter,
                "status=\"other\"", read(m_handler->m_otherStatuses));
    metrics.Add("zv_http_connections_accepted_total", "HTTP connections accepted.", K::Counter, "",
                read(m_accepted));
    metrics.Add("zv_http_connections_open", "HTTP connections queued or being served.", K::Gauge,
                "", [this] {
                    // m_open is read under the queue lock that guards every change to it.
                    std::lock_guard lock(m_queueMutex);
                    return static_cast<double>(m_open);
                });
    metrics.Add("zv_refusals_total", "Connections and requests refused, by listener and reason.",
                K::Counter, "listener=\"http\",reason=\"connections\"", read(m_refusedFull));
    metrics.Add("zv_refusals_total", "Connections and requests refused, by listener and reason.",
                K::Counter, "listener=\"http\",reason=\"request_size\"", read(m_refusedTooLarge));
    metrics.Add("zv_refusals_total", "Connections and requests refused, by listener and reason.",
                K::Counter, "listener=\"http\",reason=\"timeout\"", read(m_timedOut));
}

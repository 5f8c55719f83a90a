// The web board of one running server, windowed or not: the table as its
// source, the server's counters at /metrics, and the shared allow gate.
#pragma once

#include <functional>
#include <string>

#include "core_board_source.h"
#include "metrics.h"
#include "web_board_server.h"

class AllowGate;
class CListener;
class CServerCore;

class WebBoardHost {
public:
    using Log = std::function<void(const std::string&)>;
    WebBoardHost(CServerCore& core, AllowGate& gate, Log log);

    // Logs "web board listening on port N" or why it cannot listen.
    bool Start(const std::string& address, int port);
    void Stop() { m_server.Stop(); }
    int BoundPort() const { return m_server.BoundPort(); }
    MetricsRegistry& Metrics() { return m_metrics; }
    // Adds the board port's connections and memory to /metrics. The
    // listener must outlive the web board's serving (until Stop).
    void WatchListener(CListener& listener);

private:
    CoreBoardSource m_source;
    MetricsRegistry m_metrics;
    WebBoardServer m_server;
    Log m_log;
};

// The line that announces the web board's port, as tests look for it.
inline constexpr const char* kWebListeningLinePrefix = "web board serving on http port ";

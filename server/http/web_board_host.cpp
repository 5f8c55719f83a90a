/*
 * Connects one server core to the web board. The constructor builds the board server on the core's
 * table and registers the core's counters, WatchListener adds a listener's figures later, and
 * Start opens the port and logs the outcome. Each read function registered here holds a reference
 * to the core, the gate or the listener, so these must outlive /metrics serving.
 */
#include "web_board_host.h"

#include <array>

#include "allow_list.h"
#include "server_core.h"
#include "socket_layer.h"

namespace {

constexpr std::array<const char*, 8> kRequestNames = {
    "REQ_SET_PLACE", "REQ_LEAVE",    "REQ_GET_ALL",  "REQ_VERSION",
    "REQ_RENAME",    "REQ_CLIP_PUT", "REQ_CLIP_GET", "REQ_ROOT_NAME",
};

void RegisterServerMetrics(MetricsRegistry& metrics, CServerCore& core, AllowGate& gate) {
    using K = MetricsRegistry::Kind;
    metrics.Add("zv_participants", "Participants in the table.", K::Gauge, "", [&core] {
        // Takes the same lock that every table change holds, so the size is never read halfway
        // through a change.
        std::lock_guard lock(core.m_viewLock);
        return static_cast<double>(core.Table().Size());
    });
    for (std::size_t i = 0; i < kRequestNames.size(); ++i) {
        // Request codes are the even numbers in list order, so index 3 gives code 6, REQ_VERSION,
        // which matches the enum.
        const auto code = static_cast<std::uint32_t>(i * 2);
        metrics.Add("zv_requests_total", "Requests received on the board's port, by request.",
                    K::Counter, std::string("request=\"") + kRequestNames[i] + "\"",
                    [&core, code] { return static_cast<double>(core.RequestCount(code)); });
    }
    metrics.Add("zv_refusals_total", "Connections and requests refused, by listener and reason.",
                K::Counter, "listener=\"any\",reason=\"allow_from\"",
                [&gate] { return static_cast<double>(gate.Refused()); });
    metrics.Add("zv_persons_last_save_seconds",
                "When PERSONS.INI was last written whole (Unix time; 0: not in this run).",
                K::Gauge, "", [&core] { return static_cast<double>(core.LastPersonsSave()); });
}

}  // namespace

WebBoardHost::WebBoardHost(CServerCore& core, AllowGate& gate, Log log)
    : m_source(core), m_server(m_source, m_metrics, &gate, log), m_log(std::move(log)) {
    RegisterServerMetrics(m_metrics, core, gate);
}

void WebBoardHost::WatchListener(CListener& listener) {
    using K = MetricsRegistry::Kind;
    m_metrics.Add("zv_connections_open", "Connections being served on the board's port.", K::Gauge,
                  "", [&listener] { return static_cast<double>(listener.OpenConnections()); });
    // Uses the same name and help text as the other zv_refusals_total series, as the registry
    // requires.
    m_metrics.Add("zv_refusals_total", "Connections and requests refused, by listener and reason.",
                  K::Counter, "listener=\"board\",reason=\"connection_limit\"",
                  [&listener] { return static_cast<double>(listener.RefusedConnections()); });
    m_metrics.Add("zv_memory_budget_held_bytes",
                  "Bytes held for the board port's connections against the memory budget.",
                  K::Gauge, "", [&listener] { return static_cast<double>(listener.HeldBytes()); });
}

bool WebBoardHost::Start(const std::string& address, int port) {
    std::string error;
    if (!m_server.Start(address, port, &error)) {
        if (m_log) m_log("web board cannot listen on port " + std::to_string(port) + ": " + error);
        return false;
    }
    // BoundPort is the port actually bound, which differs from port when port 0 lets the system
    // choose.
    if (m_log) m_log(kWebListeningLinePrefix + std::to_string(m_server.BoundPort()));
    return true;
}

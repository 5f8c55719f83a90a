// Counters and gauges for /metrics, in the Prometheus text format. Whoever
// owns a value registers a function that reads it (thread-safe: it is called
// from the web board's threads); what does not exist is simply not listed.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

class MetricsRegistry {
public:
    enum class Kind { Counter, Gauge };
    using Read = std::function<double()>;

    // `labels` is empty or the inside of the braces, e.g. `code="0"`; every
    // series of one name must share its help text and kind.
    void Add(const std::string& name, const std::string& help, Kind kind, std::string labels,
             Read read);
    std::string Render() const;

private:
    struct Series {
        std::string name;
        std::string help;
        Kind kind;
        std::string labels;
        Read read;
    };
    mutable std::mutex m_mutex;
    std::vector<Series> m_series;
};

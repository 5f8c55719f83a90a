/*
 * Holds the registered series and renders them in Prometheus text. Add appends under the
 * registry's mutex, and Render calls every read function under that same lock, so a read function
 * must not call back into the registry.
 */
#include "metrics.h"

#include <cmath>
#include <cstdio>

void MetricsRegistry::Add(const std::string& name, const std::string& help, Kind kind,
                          std::string labels, Read read) {
    std::lock_guard lock(m_mutex);
    m_series.push_back({name, help, kind, std::move(labels), std::move(read)});
}

std::string MetricsRegistry::Render() const {
    std::lock_guard lock(m_mutex);
    // Series of one name are written together, under one HELP and TYPE,
    // whatever order their owners registered them in.
    std::vector<const std::string*> names;
    // Names are collected in the order each first appears.
    for (const Series& s : m_series) {
        bool seen = false;
        for (const std::string* name : names) seen = seen || *name == s.name;
        if (!seen) names.push_back(&s.name);
    }
    std::string out;
    for (const std::string* name : names) {
        bool first = true;
        for (const Series& s : m_series) {
            if (s.name != *name) continue;
            if (first) {
                out += "# HELP " + s.name + " " + s.help + "\n";
                out += "# TYPE " + s.name + (s.kind == Kind::Counter ? " counter\n" : " gauge\n");
                first = false;
            }
            // A series without a read function shows 0.
            const double value = s.read ? s.read() : 0.0;
            char number[64];
            // Whole numbers below 1e15 print without decimals (42.0 as 42), and any other value
            // gets six decimals (0.5 as 0.500000).
            if (std::nearbyint(value) == value && std::fabs(value) < 1e15)
                std::snprintf(number, sizeof number, "%.0f", value);
            else
                std::snprintf(number, sizeof number, "%.6f", value);
            out += s.name;
            if (!s.labels.empty()) out += "{" + s.labels + "}";
            out += " ";
            out += number;
            out += "\n";
        }
    }
    return out;
}

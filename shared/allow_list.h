// Who may connect to the server: the "AllowFrom" list of IPv4 and IPv6
// addresses and networks (CIDR), and the gate both listeners ask at accept
// time, before anything is read from a connection.
#pragma once

#include <sys/socket.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// An IPv4 address is held as such; an IPv4-mapped IPv6 address (::ffff:a.b.c.d,
// as a dual-stack socket reports IPv4 peers) is taken as the IPv4 address.
struct IpAddress {
    bool v6 = false;
    std::array<std::uint8_t, 16> bytes{};  // IPv4: the first 4

    static std::optional<IpAddress> Parse(std::string_view text);
    static std::optional<IpAddress> FromSockaddr(const sockaddr* address, socklen_t length);
    std::string ToString() const;
};

class AllowList {
public:
    struct Entry {
        IpAddress network;  // host bits cleared
        int prefixBits = 0;
    };

    // Entries separated by commas, semicolons or white space. None when an
    // entry is neither an address nor a network; `badEntry` then names it.
    static std::optional<AllowList> Parse(std::string_view text, std::string* badEntry = nullptr);

    // An empty list lets everyone in.
    bool Allows(const IpAddress& address) const;
    bool Empty() const { return m_entries.empty(); }
    const std::vector<Entry>& Entries() const { return m_entries; }

private:
    std::vector<Entry> m_entries;
};

// How often a refused address is logged at most, and how many addresses the
// gate remembers for that (beyond it, new addresses are counted, not logged).
inline constexpr std::chrono::seconds kRefusalLogInterval{60};
inline constexpr std::size_t kRefusalLogAddresses = 4096;

// The list in force for one listener or several, replaceable while they run.
class AllowGate {
public:
    using Log = std::function<void(const std::string&)>;
    explicit AllowGate(Log log = {}) : m_log(std::move(log)) {}

    void SetList(AllowList list);
    // False for a peer the list does not allow (or whose address cannot be
    // read): the caller closes the connection. Each refusal is counted; the
    // first of each address in a minute is logged.
    bool Admit(const sockaddr* peer, socklen_t length);
    bool Admit(const sockaddr_storage& peer, socklen_t length) {
        return Admit(reinterpret_cast<const sockaddr*>(&peer), length);
    }
    std::uint64_t Refused() const { return m_refused.load(); }

private:
    Log m_log;
    std::mutex m_mutex;
    std::shared_ptr<const AllowList> m_list = std::make_shared<AllowList>();
    std::unordered_map<std::string, std::chrono::steady_clock::time_point> m_lastLogged;
    std::atomic<std::uint64_t> m_refused{0};
};

/*
 * This code turns AllowFrom text into CIDR entries and tests peer addresses against them. An
 * IPv4-mapped IPv6 address goes through FromV6Bytes in both Parse and FromSockaddr and becomes
 * plain IPv4, so a dual-stack peer matches IPv4 entries. AllowGate keeps the list in force behind
 * a shared_ptr that SetList swaps under m_mutex, and Admit checks a copied snapshot without
 * holding the lock. Refusals are counted atomically. Logging of refusals is limited per address
 * text through a bounded map of last-logged times.
 */
#include "allow_list.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace {

// These are the first 12 bytes of ::ffff:a.b.c.d: ten zero bytes followed by two 0xFF bytes.
constexpr std::uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};

IpAddress FromV6Bytes(const std::uint8_t* bytes) {
    IpAddress address;
    if (std::memcmp(bytes, kMappedPrefix, sizeof kMappedPrefix) == 0) {
        std::memcpy(address.bytes.data(), bytes + 12, 4);
        return address;
    }
    address.v6 = true;
    std::memcpy(address.bytes.data(), bytes, 16);
    return address;
}

// Decimal 0..max with no sign, no leading zeros beyond "0" and no spaces.
std::optional<int> ParsePrefix(std::string_view text, int max) {
    // Three digits are enough for 128. The leading-zero rule rejects "024" and "00" but accepts
    // "0".
    if (text.empty() || text.size() > 3 || (text.size() > 1 && text[0] == '0')) return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > max) return std::nullopt;
    return value;
}

void ClearHostBits(IpAddress& address, int prefixBits) {
    const int total = address.v6 ? 128 : 32;
    for (int bit = prefixBits; bit < total; ++bit) {
        address.bytes[static_cast<std::size_t>(bit / 8)] &=
            static_cast<std::uint8_t>(~(0x80u >> (bit % 8)));
    }
}

bool SamePrefix(const IpAddress& a, const IpAddress& b, int prefixBits) {
    // For prefix 20 this compares 2 whole bytes, then byte 2 under the mask 0xFF00>>4, which is
    // 0x0FF0 truncated to 0xF0. A prefix of 32 or 128 returns before byte index 4 or 16 would be
    // read.
    const auto whole = static_cast<std::size_t>(prefixBits / 8);
    if (std::memcmp(a.bytes.data(), b.bytes.data(), whole) != 0) return false;
    const int rest = prefixBits % 8;
    if (rest == 0) return true;
    const auto mask = static_cast<std::uint8_t>(0xFF00u >> rest);
    return (a.bytes[whole] & mask) == (b.bytes[whole] & mask);
}

bool IsSeparator(char c) {
    return c == ',' || c == ';' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::optional<AllowList::Entry> ParseEntry(std::string_view text) {
    const auto slash = text.find('/');
    const auto address = IpAddress::Parse(text.substr(0, slash));
    if (!address) return std::nullopt;
    AllowList::Entry entry;
    entry.network = *address;
    // An IPv4-mapped network was taken as IPv4: its prefix counts IPv4 bits.
    const bool mappedV6 = !address->v6 && text.substr(0, slash).find(':') != std::string_view::npos;
    const int maxBits = address->v6 || mappedV6 ? 128 : 32;
    entry.prefixBits = address->v6 ? 128 : 32;
    if (slash != std::string_view::npos) {
        const auto bits = ParsePrefix(text.substr(slash + 1), maxBits);
        if (!bits) return std::nullopt;
        if (mappedV6 && *bits < 96) return std::nullopt;  // reaches beyond the IPv4 part
        entry.prefixBits = mappedV6 ? *bits - 96 : *bits;
    }
    // Clearing the host bits here lets SamePrefix compare bytes directly.
    ClearHostBits(entry.network, entry.prefixBits);
    return entry;
}

}  // namespace

std::optional<IpAddress> IpAddress::Parse(std::string_view text) {
    // string_view carries no terminator, so the text is copied into a zeroed buffer. Text of
    // INET6_ADDRSTRLEN characters or more is rejected so that the buffer still ends in a NUL.
    if (text.empty() || text.size() >= INET6_ADDRSTRLEN) return std::nullopt;
    char buffer[INET6_ADDRSTRLEN] = {};
    std::memcpy(buffer, text.data(), text.size());
    IpAddress address;
    if (::inet_pton(AF_INET, buffer, address.bytes.data()) == 1) return address;
    std::uint8_t v6[16];
    if (::inet_pton(AF_INET6, buffer, v6) == 1) return FromV6Bytes(v6);
    return std::nullopt;
}

std::optional<IpAddress> IpAddress::FromSockaddr(const sockaddr* address, socklen_t length) {
    if (address == nullptr) return std::nullopt;
    // The length is checked before the structure for that family is read.
    if (address->sa_family == AF_INET && length >= static_cast<socklen_t>(sizeof(sockaddr_in))) {
        IpAddress result;
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        std::memcpy(result.bytes.data(), &in->sin_addr, 4);
        return result;
    }
    if (address->sa_family == AF_INET6 && length >= static_cast<socklen_t>(sizeof(sockaddr_in6))) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
        return FromV6Bytes(reinterpret_cast<const std::uint8_t*>(&in6->sin6_addr));
    }
    return std::nullopt;
}

std::string IpAddress::ToString() const {
    char buffer[INET6_ADDRSTRLEN] = {};
    ::inet_ntop(v6 ? AF_INET6 : AF_INET, bytes.data(), buffer, sizeof buffer);
    return buffer;
}

// Empty text, or text made only of separators, gives an empty list, and an empty list admits
// everyone. The first bad entry fails the whole parse, so no partial list is ever returned.
std::optional<AllowList> AllowList::Parse(std::string_view text, std::string* badEntry) {
    AllowList list;
    std::size_t at = 0;
    while (at < text.size()) {
        if (IsSeparator(text[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && !IsSeparator(text[end])) ++end;
        const std::string_view item = text.substr(at, end - at);
        const auto entry = ParseEntry(item);
        if (!entry) {
            if (badEntry != nullptr) *badEntry = std::string(item);
            return std::nullopt;
        }
        list.m_entries.push_back(*entry);
        at = end;
    }
    return list;
}

bool AllowList::Allows(const IpAddress& address) const {
    if (m_entries.empty()) return true;
    for (const Entry& entry : m_entries) {
        // The families must match, so an IPv4 entry never matches a true IPv6 peer.
        if (entry.network.v6 == address.v6 && SamePrefix(entry.network, address, entry.prefixBits))
            return true;
    }
    return false;
}

void AllowGate::SetList(AllowList list) {
    // The list is allocated outside the lock, which is held only for the pointer swap. An Admit
    // already running keeps the old list alive through its own copy.
    auto replacement = std::make_shared<const AllowList>(std::move(list));
    std::lock_guard lock(m_mutex);
    m_list = std::move(replacement);
}

bool AllowGate::Admit(const sockaddr* peer, socklen_t length) {
    std::shared_ptr<const AllowList> list;
    {
        std::lock_guard lock(m_mutex);
        list = m_list;
    }
    // An empty list admits even a peer whose address cannot be read.
    if (list->Empty()) return true;
    const auto address = IpAddress::FromSockaddr(peer, length);
    if (address && list->Allows(*address)) return true;

    m_refused.fetch_add(1);
    // Every unreadable peer shares the single log key "?".
    const std::string text = address ? address->ToString() : std::string("?");
    const auto now = std::chrono::steady_clock::now();
    bool log = false;
    {
        std::lock_guard lock(m_mutex);
        // Stale entries are pruned only when the map is full. If it is still full afterwards, a
        // new address is counted but not logged.
        if (m_lastLogged.size() >= kRefusalLogAddresses) {
            std::erase_if(m_lastLogged, [&](const auto& item) {
                return now - item.second >= kRefusalLogInterval;
            });
        }
        auto it = m_lastLogged.find(text);
        if (it == m_lastLogged.end()) {
            if (m_lastLogged.size() < kRefusalLogAddresses) {
                m_lastLogged.emplace(text, now);
                log = true;
            }
        } else if (now - it->second >= kRefusalLogInterval) {
            it->second = now;
            log = true;
        }
    }
    // The log callback runs outside m_mutex, so a slow sink does not hold up other accepts.
    if (log && m_log) m_log("connection from " + text + " refused: not in AllowFrom");
    return false;
}

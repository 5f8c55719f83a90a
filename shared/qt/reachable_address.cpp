/*
 * Picks the address the server shows to clients. It lists the machine's IPv4 interface addresses
 * with getifaddrs, recognises loopback addresses by parsing them, and ReachableAddress swaps a
 * loopback resolution for an outside address.
 */
#include "reachable_address.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

std::vector<std::string> MachineIPv4Addresses() {
    std::vector<std::string> out;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return out;
    for (const ifaddrs* it = list; it; it = it->ifa_next) {
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET) continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
        if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) out.emplace_back(text);
    }
    ::freeifaddrs(list);
    return out;
}

bool IsLoopbackAddress(const std::string& address) {
    in_addr v4{};
    // s_addr is in network order, so ntohl puts the first octet on top and the shift leaves it
    // alone: 127.x.y.z gives 127.
    if (::inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return ::inet_pton(AF_INET6, address.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

std::string ReachableAddress(const std::string& resolved, const std::vector<std::string>& machine) {
    if (!IsLoopbackAddress(resolved)) return resolved;
    for (const std::string& address : machine)
        if (!IsLoopbackAddress(address)) return address;
    return resolved;
}

// The address the server window shows for clients to connect to.
#pragma once

#include <string>
#include <vector>

// The machine's IPv4 addresses in interface order, loopback ones included.
std::vector<std::string> MachineIPv4Addresses();

// True for 127.0.0.0/8 and ::1.
bool IsLoopbackAddress(const std::string& address);

// `resolved` is what the host name resolves to. Many machines resolve their
// own name to a loopback address, which no other machine can reach: then
// the first non-loopback IPv4 address of `machine` is shown instead (the
// resolved one when there is none).
std::string ReachableAddress(const std::string& resolved, const std::vector<std::string>& machine);

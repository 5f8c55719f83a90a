// Every limit of the web board's listener, in one place. Each is logged
// (at most once a minute) when it bites.
#pragma once

#include <chrono>
#include <cstddef>

namespace http_limits {

// Connections accepted and not yet closed, queued or being served. One more
// is closed at once without reading anything.
inline constexpr int kMaxConnections = 256;
// Threads that serve connections; the accepting thread is one more. A page
// holds no thread between its polls, so a few serve many viewers.
inline constexpr int kWorkerThreads = 4;
// Bytes of one request (request line and headers; the board takes no bodies).
inline constexpr std::size_t kMaxRequestBytes = 16 * 1024;
// A whole request must arrive within this time of the accept.
inline constexpr std::chrono::milliseconds kRequestTimeout{5000};
// Each wait for a peer to take more of a reply.
inline constexpr std::chrono::milliseconds kWriteTimeout{5000};
// The table is copied for the board at most this often, however often it
// changes; a page polls at kPagePollInterval, so a change shows within the
// sum of both.
inline constexpr std::chrono::milliseconds kRebuildInterval{250};
inline constexpr std::chrono::milliseconds kPagePollInterval{1000};
// How often each kind of refusal is logged at most.
inline constexpr std::chrono::seconds kRefusalLogInterval{60};

}  // namespace http_limits

// Senders that open one connection per request, as the client does: connect,
// send the length and the block, read the reply until the server closes.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "protocol.h"

struct LoadResult {
    std::uint64_t requests = 0;  // completed with a well-framed reply
    std::uint64_t failures = 0;  // refused, reset, timed out or badly framed
    double seconds = 0;
    double perSecond = 0;
    double p50Us = 0;
    double p99Us = 0;
    std::uint64_t replyBytes = 0;  // of the last reply, to show what was measured
};

struct LoadPlan {
    int port = 0;
    int senders = 1;
    std::chrono::milliseconds warmUp{200};     // requests started before this are not counted
    std::chrono::milliseconds duration{1500};  // measured time after the warm-up
    std::uint64_t maxRequests = 200000;        // a bound on the measured count as well
};

// Each sender walks through `blocks` (request blocks without their length),
// sender s starting at s, in steps of the number of senders.
LoadResult RunLoad(const LoadPlan& plan, const std::vector<Block>& blocks);

// One exchange; the reply bytes (length prefix included), or none on failure.
bool ExchangeOnce(int port, const Block& block, std::vector<std::uint8_t>& reply);

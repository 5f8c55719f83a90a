/*
 * Runs timed load from several threads, each opening one connection per request, and summarises
 * the result. RunLoad starts plan.senders threads that call ExchangeOnce in a loop over their
 * share of the blocks. The threads share the atomics `measured` and `failures`. Each thread keeps
 * its latencies in a local vector and merges them under `merge` once the deadline or the request
 * cap stops it. After every thread is joined, the merged latencies are sorted, and the percentiles
 * are read from that sorted vector.
 */
#include "load_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>

#include "loopback_client.h"
#include "socket_layer.h"

namespace {

using Clock = std::chrono::steady_clock;

double Percentile(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) return 0;
    // Nearest rank with rounding; for example, 101 sorted values and p = 0.99 give 0.99 * 100 +
    // 0.5 = 99.5, which truncates to index 99. The min keeps the index inside the vector.
    const auto at = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(at, sorted.size() - 1)];
}

}  // namespace

bool ExchangeOnce(int port, const Block& block, std::vector<std::uint8_t>& reply) {
    // Clearing first keeps bytes of the caller's previous exchange out of this reply.
    reply.clear();
    // A refusal counts as a failure: the figures must show it.
    const int fd = ConnectTo(port, 10, 1);
    if (fd < 0) return false;
    bool ok = SendRequestBlock(fd, block, nullptr) == 0;
    if (ok) {
        std::uint8_t buffer[65536];
        for (;;) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                reply.insert(reply.end(), buffer, buffer + n);
                continue;
            }
            // An interrupted receive is retried; only an orderly close (n == 0) ends a successful
            // read, and any other error fails the exchange.
            if (n < 0 && errno == EINTR) continue;
            // The framing check below needs at least 12 bytes, with the first word equal to the
            // byte count after it; a 12-byte reply must carry 8 there.
            ok = n == 0;
            break;
        }
    }
    ::close(fd);
    // A whole reply: its length word counts the bytes after it.
    return ok && reply.size() >= 12 && GetU32(reply.data()) + 4 == reply.size();
}

LoadResult RunLoad(const LoadPlan& plan, const std::vector<Block>& blocks) {
    const Clock::time_point start = Clock::now();
    const Clock::time_point measureFrom = start + plan.warmUp;
    const Clock::time_point end = measureFrom + plan.duration;
    std::atomic<std::uint64_t> measured{0};
    std::atomic<std::uint64_t> failures{0};
    std::mutex merge;
    std::vector<double> latencies;
    std::uint64_t replyBytes = 0;
    Clock::time_point lastDone = measureFrom;

    std::vector<std::thread> senders;
    for (int s = 0; s < plan.senders; ++s) {
        // Sender s starts at block s and steps by the number of senders, wrapping; with 3 senders
        // and 7 blocks, sender 1 sends 1, 4, 0, 3, 6, 2, 5, then repeats.
        senders.emplace_back([&, s] {
            std::vector<double> mine;
            std::vector<std::uint8_t> reply;
            Clock::time_point myLast = measureFrom;
            std::size_t next = static_cast<std::size_t>(s) % blocks.size();
            for (;;) {
                const Clock::time_point t0 = Clock::now();
                // The cap is checked before an exchange and raised after it, so the count can pass
                // maxRequests by up to one per other sender still in flight.
                if (t0 >= end || measured.load(std::memory_order_relaxed) >= plan.maxRequests)
                    break;
                const bool ok = ExchangeOnce(plan.port, blocks[next], reply);
                const Clock::time_point t1 = Clock::now();
                next = (next + static_cast<std::size_t>(plan.senders)) % blocks.size();
                // The index has already advanced, so a warm-up request still moves this sender on;
                // its result, success or failure, is not counted.
                if (t0 < measureFrom) continue;
                if (!ok) {
                    failures.fetch_add(1, std::memory_order_relaxed);
                    continue;
                }
                measured.fetch_add(1, std::memory_order_relaxed);
                mine.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
                // Only successful measured exchanges move myLast, so a sender with none leaves it
                // at measureFrom.
                myLast = t1;
            }
            std::lock_guard lock(merge);
            latencies.insert(latencies.end(), mine.begin(), mine.end());
            lastDone = std::max(lastDone, myLast);
            // Whichever sender merges last with a non-empty buffer decides this figure.
            if (!reply.empty()) replyBytes = reply.size();
        });
    }
    for (auto& t : senders) t.join();

    LoadResult result;
    std::sort(latencies.begin(), latencies.end());
    result.requests = latencies.size();
    result.failures = failures.load();
    // Time runs to the last successful completion, not to the deadline; if nothing succeeded,
    // seconds is 0 and perSecond stays 0.
    result.seconds = std::chrono::duration<double>(lastDone - measureFrom).count();
    result.perSecond =
        result.seconds > 0 ? static_cast<double>(result.requests) / result.seconds : 0;
    result.p50Us = Percentile(latencies, 0.50);
    result.p99Us = Percentile(latencies, 0.99);
    result.replyBytes = replyBytes;
    return result;
}

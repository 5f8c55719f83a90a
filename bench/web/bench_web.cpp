// Open pages of the web board on a large board: each page asks for the
// participants once a second with its ETag, as the page in a browser does.
// Measures how long a change takes to reach every page, REQ_SET_PLACE
// throughput on the board's port without and with the pages, and the
// server's resident memory and threads. Loopback only; bounded in time.
//
//   bench_web [--server PATH] [--pages 500] [--participants 10000]
//             [--senders 8] [--duration-ms 3000] [--rounds 5]
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "board_names.h"
#include "load_client.h"
#include "loopback_client.h"
#include "proc_status.h"
#include "protocol.h"
#include "server_process.h"
#include "temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Defaults for the command line; every option is followed by its value.
struct Options {
    std::string server = ZV_DODAROVA_PATH;
    int pages = 500;
    int participants = 10000;
    int senders = 8;
    int durationMs = 3000;
    int rounds = 5;
};

// One page: its last ETag and when it last saw a new one.
struct Page {
    // Empty until the first 200 reply with an ETag header.
    std::string etag;
    Clock::time_point changedAt{};
    // full counts 200 replies with an ETag and notModified counts 304s. failed counts every other
    // outcome. bytes adds every reply of at least 12 bytes, including 200s rejected for lacking a
    // tag.
    std::uint64_t full = 0, notModified = 0, failed = 0, bytes = 0;
};

// Simulated browser pages polling the participants list over HTTP. Worker threads each own a
// stride of pages. All page state is read and written under mutex_, and the network exchange runs
// outside the lock. stop_ is never cleared, so an object serves one Start and Stop.
class Pages {
public:
    Pages(int port, int count) : port_(port), pages_(static_cast<std::size_t>(count)) {}

    void Start(int threads) {
        for (int t = 0; t < threads; ++t) {
            // Thread t polls pages t, t + threads, t + 2 * threads and so on.
            workers_.emplace_back([this, t, threads] { Run(t, threads); });
        }
    }
    void Stop() {
        stop_ = true;
        for (auto& w : workers_) w.join();
        workers_.clear();
    }
    // True when every page holds `etag` (empty: any, once each has one).
    bool AllAt(const std::string& etag) {
        // AllAt("") is how main waits for every page to have loaded once.
        std::lock_guard lock(mutex_);
        return std::all_of(pages_.begin(), pages_.end(), [&](const Page& p) {
            return etag.empty() ? !p.etag.empty() : p.etag == etag;
        });
    }
    std::string FirstEtag() {
        std::lock_guard lock(mutex_);
        // Requires at least one page.
        return pages_.front().etag;
    }
    // Per page, how long after `t0` it saw a tag other than `old`; none yet: -1.
    std::vector<double> SeenAfter(const std::string& old, Clock::time_point t0) {
        std::lock_guard lock(mutex_);
        std::vector<double> ms;
        for (const Page& p : pages_) {
            // changedAt must not precede t0, so a tag change seen before the round began does not
            // count as reaching the page.
            ms.push_back(p.etag != old && p.changedAt >= t0
                             ? std::chrono::duration<double, std::milli>(p.changedAt - t0).count()
                             : -1);
        }
        return ms;
    }
    Page Totals() {
        std::lock_guard lock(mutex_);
        Page sum;
        for (const Page& p : pages_) {
            sum.full += p.full;
            sum.notModified += p.notModified;
            sum.failed += p.failed;
            sum.bytes += p.bytes;
        }
        return sum;
    }

private:
    // First polls are spread over one second: page i is due at i * 1000 / count ms, so with 500
    // pages page 250 starts at 500 ms. Later polls come 1000 ms after the previous due time, not
    // after the poll, so a late poll does not shift the schedule.
    void Run(int first, int step) {
        std::vector<Clock::time_point> due;
        const auto start = Clock::now();
        for (std::size_t i = static_cast<std::size_t>(first); i < pages_.size(); i += step) {
            due.push_back(start + std::chrono::milliseconds(i * 1000 / pages_.size()));
        }
        while (!stop_) {
            auto next = Clock::now() + 50ms;
            std::size_t k = 0;
            for (std::size_t i = static_cast<std::size_t>(first); i < pages_.size();
                 i += step, ++k) {
                // k walks due in the same stride order it was built in.
                if (Clock::now() >= due[k]) {
                    Poll(pages_[i]);
                    due[k] += 1000ms;
                }
                // The thread sleeps until the earliest due page, or at most 50 ms.
                next = std::min(next, due[k]);
            }
            std::this_thread::sleep_until(next);
        }
    }
    void Poll(Page& page) {
        std::string etag;
        {
            std::lock_guard lock(mutex_);
            etag = page.etag;
        }
        std::string request =
            "GET /api/participants HTTP/1.1\r\nHost: bench\r\n"
            "Accept-Encoding: gzip\r\n";
        if (!etag.empty()) request += "If-None-Match: " + etag + "\r\n";
        request += "\r\n";
        const auto reply = Exchange(port_, request);
        std::lock_guard lock(mutex_);
        // Twelve bytes cover "HTTP/1.1 " and the three-digit status that compare(9, 3) reads.
        if (!reply || reply->size() < 12) {
            ++page.failed;
            return;
        }
        page.bytes += reply->size();
        if (reply->compare(9, 3, "304") == 0) {
            ++page.notModified;
            return;
        }
        // The header name is matched case-sensitively and only within the head. The head keeps the
        // CRLF that ends the last header line, so the pattern's closing \r\n can match there.
        static const std::regex kEtag("\r\nETag: (\"[^\"]*\")\r\n");
        std::smatch m;
        const std::string head = reply->substr(0, reply->find("\r\n\r\n") + 2);
        if (reply->compare(9, 3, "200") != 0 || !std::regex_search(head, m, kEtag)) {
            ++page.failed;
            return;
        }
        ++page.full;
        // A 200 carrying the same tag leaves changedAt at the moment the tag was first seen.
        if (m[1] != page.etag) {
            page.etag = m[1];
            page.changedAt = Clock::now();
        }
    }

    int port_;
    std::mutex mutex_;
    std::vector<Page> pages_;
    std::atomic<bool> stop_{false};
    std::vector<std::thread> workers_;
};

bool SetPlace(int port, const std::string& name, const std::string& place) {
    std::vector<std::uint8_t> reply;
    return ExchangeOnce(port, BuildRequest(REQ_SET_PLACE, 0, {name, place}), reply);
}

// Every seventh participant is moved, in three passes with places ending in 0, 1 and 2, so
// consecutive requests for one person always change the board. With 10,000 participants this gives
// 1,429 blocks per pass and 4,287 in all, and the duration rather than maxRequests ends the run.
LoadResult Throughput(const Options& o, int port) {
    // Three passes with other places, so that the board keeps changing.
    std::vector<Block> blocks;
    for (int pass = 0; pass < 3; ++pass) {
        for (int k = 0; k < o.participants; k += 7) {
            blocks.push_back(
                BuildRequest(REQ_SET_PLACE, 0, {NameOf(k), kMeeting + std::to_string(pass)}));
        }
    }
    LoadPlan plan;
    plan.port = port;
    plan.senders = o.senders;
    plan.duration = std::chrono::milliseconds(o.durationMs);
    plan.warmUp = 300ms;
    plan.maxRequests = 2000000;
    return RunLoad(plan, blocks);
}

// ProcStatusField gives 0 for a field it cannot read.
void PrintServer(const char* when, pid_t pid) {
    std::printf("  server %s: resident %ld KiB (peak %ld KiB), %ld threads\n", when,
                ProcStatusField(pid, "VmRSS:"), ProcStatusField(pid, "VmHWM:"),
                ProcStatusField(pid, "Threads:"));
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    // Options are read in pairs, so a last option without a value is ignored; any unknown name
    // exits with 2.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        const char* v = argv[i + 1];
        if (arg == "--server")
            o.server = v;
        else if (arg == "--pages")
            o.pages = std::atoi(v);
        else if (arg == "--participants")
            o.participants = std::atoi(v);
        else if (arg == "--senders")
            o.senders = std::atoi(v);
        else if (arg == "--duration-ms")
            o.durationMs = std::atoi(v);
        else if (arg == "--rounds")
            o.rounds = std::atoi(v);
        else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
    }
    TempDir dir;
    TempDir config;
    ServerProcess server;
    // Both ports are 0, so the kernel picks them. WaitForPort finds the board port, and the HTTP
    // port is parsed from the server's log.
    if (!server.StartCopy(o.server, dir.Path(), config.Path(),
                          {"--headless", "--port", "0", "--http-port", "0"})) {
        std::fprintf(stderr, "cannot start %s\n", o.server.c_str());
        return 1;
    }
    const auto boardPort = server.WaitForPort(20s);
    std::smatch m;
    const std::string log = server.Output();
    static const std::regex kWeb("web board serving on http port ([0-9]+)");
    if (!boardPort || !std::regex_search(log, m, kWeb)) {
        std::fprintf(stderr, "no ports in the log:\n%s", log.c_str());
        return 1;
    }
    const int httpPort = std::stoi(m[1]);

    // The board: participants added eight connections at a time.
    {
        std::vector<std::thread> fill;
        for (int t = 0; t < 8; ++t) {
            // Thread t adds participants t, t + 8, t + 16 and so on, so each name is sent once.
            fill.emplace_back([&, t] {
                for (int k = t; k < o.participants; k += 8)
                    SetPlace(*boardPort, NameOf(k), kPresent);
            });
        }
        for (auto& t : fill) t.join();
    }
    std::printf(
        "web board: %d participants, %d pages polling every second, %d senders of "
        "REQ_SET_PLACE, %d ms per measurement\n",
        o.participants, o.pages, o.senders, o.durationMs);
    PrintServer("before the pages", server.Pid());

    const LoadResult alone = Throughput(o, *boardPort);
    std::printf("REQ_SET_PLACE without pages: %.0f/s (p50 %.0f us, p99 %.0f us, %llu failed)\n",
                alone.perSecond, alone.p50Us, alone.p99Us,
                static_cast<unsigned long long>(alone.failures));

    Pages pages(httpPort, o.pages);
    // At most 25 threads; 500 pages give 20 pages per thread.
    pages.Start(std::min(o.pages, 25));
    // Waits up to 200 x 100 ms = 20 s for every page to hold a tag, then goes on either way.
    for (int i = 0; i < 200 && !pages.AllAt(""); ++i) std::this_thread::sleep_for(100ms);
    PrintServer("with the pages open", server.Pid());

    // Rounds of one change on a quiet board: when does each page have it?
    std::vector<double> worst;
    for (int r = 0; r < o.rounds; ++r) {
        std::string old;
        // Up to 10 s for every page to agree on one tag, so `old` is a common baseline before the
        // change.
        for (int i = 0; i < 100; ++i) {
            old = pages.FirstEtag();
            if (pages.AllAt(old)) break;
            std::this_thread::sleep_for(100ms);
        }
        const auto t0 = Clock::now();
        // The place name includes the round number, so each round is a real change.
        SetPlace(*boardPort, NameOf(r), kMeeting + "R" + std::to_string(r));
        std::vector<double> seen;
        for (int i = 0; i < 100; ++i) {
            std::this_thread::sleep_for(100ms);
            seen = pages.SeenAfter(old, t0);
            // Stops once every page has seen the change, or after 10 s.
            if (std::none_of(seen.begin(), seen.end(), [](double v) { return v < 0; })) break;
        }
        const long missing =
            std::count_if(seen.begin(), seen.end(), [](double v) { return v < 0; });
        // Pages still missing sort first as -1, so the median reads -1 once half or more are
        // missing. The last entry is the slowest page that did see the change.
        std::sort(seen.begin(), seen.end());
        std::printf("change %d: reached %zu of %d pages, median %.0f ms, last %.0f ms\n", r + 1,
                    seen.size() - static_cast<std::size_t>(missing), o.pages, seen[seen.size() / 2],
                    seen.back());
        // A round with a missing page counts as 1e9 ms, so the summary cannot hide it.
        worst.push_back(missing ? 1e9 : seen.back());
        std::this_thread::sleep_for(500ms);
    }
    std::printf("slowest page over all changes: %.0f ms\n",
                *std::max_element(worst.begin(), worst.end()));

    // The totals are taken before and after, so only polls made during the loaded run are
    // reported.
    const Page before = pages.Totals();
    const LoadResult loaded = Throughput(o, *boardPort);
    const Page after = pages.Totals();
    std::printf(
        "REQ_SET_PLACE with the pages open: %.0f/s (p50 %.0f us, p99 %.0f us, %llu failed)"
        " = %.2f of the rate without\n",
        loaded.perSecond, loaded.p50Us, loaded.p99Us,
        static_cast<unsigned long long>(loaded.failures), loaded.perSecond / alone.perSecond);
    std::printf("  page polls meanwhile: %llu full, %llu not modified, %llu failed, %.1f MB\n",
                static_cast<unsigned long long>(after.full - before.full),
                static_cast<unsigned long long>(after.notModified - before.notModified),
                static_cast<unsigned long long>(after.failed - before.failed),
                static_cast<double>(after.bytes - before.bytes) / 1e6);
    PrintServer("after the load", server.Pid());
    pages.Stop();
    // With the pollers stopped, a third run shows whether the rate comes back.
    const LoadResult again = Throughput(o, *boardPort);
    std::printf("REQ_SET_PLACE after the pages closed: %.0f/s\n", again.perSecond);
    server.Stop(SIGTERM, 20s);
    return 0;
}

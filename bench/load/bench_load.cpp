// Throughput and latency of the headless server against the machine's limit
// for the same protocol shape (a responder that only accepts, reads one block,
// answers 12 bytes and closes), one connection per request as the client
// makes them, at 1, 8 and 64 concurrent senders. Loopback only; every run is
// bounded in time and in count.
//
// REQ_GET_ALL is measured against a second responder whose prebuilt reply
// is as long as the server's list, so that both send the same bytes.
//
//   bench_load [--server PATH] [--senders 1,8,64] [--participants N]
//              [--duration-ms N] [--warmup-ms N] [--max-requests N]
//              [--responder-threads N]
//   bench_load --wave N [--wave-senders 64] [--server PATH]
//              (peak resident memory of the server under simultaneous
//              REQ_GET_ALL on N participants)
//   bench_load --hostile N [--server PATH]
//              (how long a client waits for its reply while N hostile
//              connections press on the server)
//   bench_load --respond [--threads N] [--max-seconds N] [--reply-bytes N]
//              (the responder alone)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board_names.h"
#include "load_client.h"
#include "proc_status.h"
#include "protocol.h"
#include "responder.h"
#include "server_process.h"

#ifndef ZV_DODAROVA_PATH
// Empty unless the build defines it; with an empty path and no --server, RunBenchmark prints its
// message and returns 2.
#define ZV_DODAROVA_PATH ""
#endif

namespace {

namespace fs = std::filesystem;

// Settings for one run, filled by ParseOptions. wave and hostile choose among three runs: the
// memory wave when wave is above 0, the hostile run when only hostile is, and the load table
// otherwise.
struct Options {
    std::string server = ZV_DODAROVA_PATH;
    std::vector<int> senders{1, 8, 64};
    int participants = 10000;
    int durationMs = 1500;
    int warmUpMs = 200;
    // Passed to every LoadPlan as its request cap, beside the measured duration, so a run ends at
    // whichever limit comes first.
    std::uint64_t maxRequests = 200000;
    int responderThreads = 0;  // 0: one per core
    int wave = 0;              // participants of the memory wave; 0: the load runs
    int waveSenders = 64;
    int hostile = 0;  // hostile connections of each kind; 0: the load runs
};

// Splits on commas and skips empty items, so "1,,8," gives {1, 8}; an item atoi cannot read
// becomes 0, which the sender bounds in ParseOptions then refuse.
std::vector<int> ParseList(const char* text) {
    std::vector<int> values;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        if (!item.empty()) values.push_back(std::atoi(item.c_str()));
    }
    return values;
}

// Every option takes a value, so arguments are read in pairs; a missing value or an unknown flag
// yields nullopt, which main turns into the usage text and exit code 2. A repeated flag keeps its
// last value.
std::optional<Options> ParseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        // Checked before the flag is looked at, so a lone trailing flag fails here even if it is
        // unknown; both paths end in nullopt.
        if (value == nullptr) return std::nullopt;
        ++i;
        if (arg == "--server")
            o.server = value;
        else if (arg == "--senders")
            o.senders = ParseList(value);
        else if (arg == "--participants")
            o.participants = std::atoi(value);
        else if (arg == "--duration-ms")
            o.durationMs = std::atoi(value);
        else if (arg == "--warmup-ms")
            o.warmUpMs = std::atoi(value);
        else if (arg == "--max-requests")
            o.maxRequests = std::strtoull(value, nullptr, 10);
        else if (arg == "--responder-threads")
            o.responderThreads = std::atoi(value);
        else if (arg == "--wave")
            o.wave = std::atoi(value);
        else if (arg == "--wave-senders")
            o.waveSenders = std::atoi(value);
        else if (arg == "--hostile")
            o.hostile = std::atoi(value);
        else
            return std::nullopt;
    }
    // Bounds: a run must end by itself within minutes.
    if (o.participants < 1 || o.participants > 1000000 || o.durationMs < 10 ||
        o.durationMs > 60000 || o.warmUpMs < 0 || o.warmUpMs > 10000 || o.senders.empty() ||
        o.wave < 0 || o.wave > 100000 || o.waveSenders < 1 || o.waveSenders > 512 ||
        o.hostile < 0 || o.hostile > 10000) {
        return std::nullopt;
    }
    // Each sender count gets the same 1 to 512 range as the wave's senders.
    for (int s : o.senders) {
        if (s < 1 || s > 512) return std::nullopt;
    }
    return o;
}

// Returns what follows the first colon and the character after it on the first line that starts
// with key, so "model name\t: X" gives "X". A matching line with no colon comes back whole, and
// "?" covers an unreadable file or no match.
std::string FirstLineWith(const std::string& path, const std::string& key) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with(key)) {
            const auto colon = line.find(':');
            return colon == std::string::npos ? line : line.substr(colon + 2);
        }
    }
    return "?";
}

// Prints the processor model, the hardware thread count and the kernel release, then the first
// field of /proc/loadavg (the one-minute load average), so the results can be judged against how
// busy the machine already was.
void PrintMachine() {
    utsname u{};
    ::uname(&u);
    std::printf("machine: %s, %u hardware threads, Linux %s\n",
                FirstLineWith("/proc/cpuinfo", "model name").c_str(),
                std::thread::hardware_concurrency(), u.release);
    std::ifstream load("/proc/loadavg");
    std::string l1;
    load >> l1;
    std::printf("load average before the run: %s\n", l1.c_str());
}

// Adds every participant, eight connections at a time. `everyoneBytes` is
// the length of the REQ_GET_ALL reply that follows (length prefix included).
bool Prefill(int port, int participants, std::size_t* everyoneBytes = nullptr) {
    // Every request is built before any thread starts, so the threads only read the shared vector.
    std::vector<Block> blocks;
    blocks.reserve(static_cast<std::size_t>(participants));
    for (int k = 0; k < participants; ++k) {
        blocks.push_back(BuildRequest(REQ_SET_PLACE, 0, {NameOf(k), kPresent}));
    }
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // Thread t sends participants t, t+8, t+16 and so on, so the eight threads share the list
        // with no overlap and no gaps.
        threads.emplace_back([&, t] {
            std::vector<std::uint8_t> reply;
            for (int k = t; k < participants; k += 8) {
                if (!ExchangeOnce(port, blocks[static_cast<std::size_t>(k)], reply)) ++failed;
            }
        });
    }
    for (auto& t : threads) t.join();
    std::vector<std::uint8_t> reply;
    // The list is fetched only after every set succeeded; its parsed name count must then equal
    // participants for the prefill to count as done.
    if (failed.load() != 0 || !ExchangeOnce(port, BuildRequest(REQ_GET_ALL, 0, {"bench"}), reply)) {
        return false;
    }
    // The reply starts with the length prefix and the block header, skipped here so only the list
    // body is parsed; everyoneBytes keeps the full size, both included.
    const ParticipantList list = ParseParticipantList(
        std::span<const std::uint8_t>(reply).subspan(kLengthPrefixSize + kBlockHeaderSize));
    if (everyoneBytes != nullptr) *everyoneBytes = reply.size();
    return static_cast<int>(list.names.size()) == participants;
}

// A spawned child and the port it reported; port stays 0 until StartTarget succeeds.
struct Target {
    ServerProcess process;
    int port = 0;
};

// Spawns the program with its log at dir/logName and dir/config as its configuration directory,
// then waits up to 20 seconds for a reported port. Either failure returns false and leaves port at
// 0.
bool StartTarget(Target& target, const std::string& program, const std::vector<std::string>& args,
                 const fs::path& dir, const char* logName) {
    if (!target.process.Spawn(program, args, (dir / logName).string(), (dir / "config").string())) {
        return false;
    }
    const auto port = target.process.WaitForPort(std::chrono::seconds(20));
    if (!port) return false;
    target.port = *port;
    return true;
}

int ConnectLoopback(int port, const char* source = nullptr) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && source != nullptr) {
        // Another loopback address (all of 127.0.0.0/8 is loopback), as
        // another machine's connections come from another address.
        sockaddr_in from{};
        from.sin_family = AF_INET;
        ::inet_pton(AF_INET, source, &from.sin_addr);
        ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) return fd;
    // A socket whose connect failed is closed here, so the -1 path leaves no descriptor open.
    if (fd >= 0) ::close(fd);
    return -1;
}

// Every sender connects and sends REQ_GET_ALL; none reads until all have
// sent, so the server holds every reply at once. Then all read together.
int RunWave(const Options& o, Target& board) {
    // The pid is kept to read the server's memory figures from /proc while it runs.
    const pid_t pid = board.process.Pid();
    std::size_t everyoneBytes = 0;
    // The prefill also yields everyoneBytes, the exact size every whole reply in the wave must
    // have.
    if (!Prefill(board.port, o.wave, &everyoneBytes)) {
        std::fprintf(stderr, "bench_load: prefill of %d participants failed\n", o.wave);
        return 1;
    }
    // Resident memory in KiB with the board filled and no list request yet.
    const long filled = ProcStatusField(pid, "VmRSS:");
    // The peak starts afresh here, where the system allows it.
    std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5";
    const Block request = Frame(BuildRequest(REQ_GET_ALL, 0, {"wave"}));
    std::vector<int> fds;
    for (int i = 0; i < o.waveSenders; ++i) {
        const int fd = ConnectLoopback(board.port);
        // A failed connection stops the opening, so fewer than waveSenders may be open; the result
        // below is judged against fds.size(), not waveSenders.
        if (fd < 0) break;
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        fds.push_back(fd);
    }
    // Half a second with nothing read lets the server take in every request and hold its replies
    // before held is sampled.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const long held = ProcStatusField(pid, "VmRSS:");
    std::atomic<int> whole{0};
    std::vector<std::thread> readers;
    for (const int fd : fds) {
        // Each reader drains its socket until the server closes it or recv fails. A reply counts
        // as whole only if its total equals everyoneBytes, so both a cut-off reply and an extra
        // byte fail.
        readers.emplace_back([fd, &whole, everyoneBytes] {
            std::vector<std::uint8_t> buffer(1 << 16);
            std::size_t got = 0;
            for (;;) {
                const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
                if (n <= 0) break;
                got += static_cast<std::size_t>(n);
            }
            if (got == everyoneBytes) ++whole;
            ::close(fd);
        });
    }
    for (auto& t : readers) t.join();
    // The peak since the reset above, read once every reply has been taken.
    const long peak = ProcStatusField(pid, "VmHWM:");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Read half a second after every connection closed, to show what the server keeps once the
    // replies are gone.
    const long after = ProcStatusField(pid, "VmRSS:");
    std::printf("participants: %d; REQ_GET_ALL reply: %zu bytes; senders: %zu, whole replies: %d\n",
                o.wave, everyoneBytes, fds.size(), whole.load());
    std::printf(
        "resident KiB: filled %ld, all replies pending %ld, peak %ld (%.1f MB), after %ld\n",
        filled, held, peak, peak / 1024.0, after);
    // The figures are in KiB, so 150 * 1024 is 150 MiB; a reading of zero or below counts as not
    // met.
    std::printf("peak under 150 MB: %s\n", peak > 0 && peak < 150 * 1024 ? "met" : "NOT met");
    // Exit code 0 only if every connection that was opened got a whole reply.
    return whole.load() == static_cast<int>(fds.size()) ? 0 : 1;
}

// A client's REQ_ROOT_NAME while `hostile` connections of one kind are held
// open: the slowest of 20 exchanges, and whether all were answered.
int RunHostile(const Options& o, Target& board) {
    const Block rootName = BuildRequest(REQ_ROOT_NAME, 0, {"me"});
    // A five-byte opening: the first four bytes carry kMaxBlockSize as a length, the fifth stays
    // 'x', so the peer announces the largest block and then sends almost nothing.
    Block claim(5, 'x');
    PutU32(claim.data(), static_cast<std::uint32_t>(kMaxBlockSize));
    // Three kinds, each tried with o.hostile connections: idle ones, ones that have sent the
    // single byte 0x10, and ones that have sent claim.
    const struct {
        const char* what;
        std::vector<const char*> sources;
        Block opening;
    } kinds[] = {
        {"idle, one address", {"127.0.0.2"}, {}},
        {"trickling a length, 3 addresses", {"127.0.0.2", "127.0.0.3", "127.0.0.4"}, {0x10}},
        {"claiming 64 MiB and trickling, one address", {"127.0.0.2"}, claim},
    };
    std::printf("%-44s %9s %9s %10s\n", "hostile connections", "opened", "answered", "slowest ms");
    int code = 0;
    for (const auto& kind : kinds) {
        std::vector<int> fds;
        for (int i = 0; i < o.hostile; ++i) {
            // Addresses are used in turn, so 10 connections over three addresses give 4, 3 and 3.
            const int fd = ConnectLoopback(board.port, kind.sources[i % kind.sources.size()]);
            // A failed connection is skipped, so the opened count printed may be below hostile.
            if (fd < 0) continue;
            if (!kind.opening.empty()) {
                ::send(fd, kind.opening.data(), kind.opening.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            }
            fds.push_back(fd);
        }
        int answered = 0;
        double slowestMs = 0;
        std::vector<std::uint8_t> reply;
        for (int i = 0; i < 20; ++i) {
            // Before each exchange every hostile connection sends one more byte, so the trickling
            // kinds keep feeding the server slowly while the client waits.
            for (const int fd : fds) ::send(fd, "x", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            const auto start = std::chrono::steady_clock::now();
            // Each exchange is timed whether or not it was answered, and only the slowest of the
            // 20 is kept.
            answered += ExchangeOnce(board.port, rootName, reply) ? 1 : 0;
            slowestMs = std::max(slowestMs, std::chrono::duration<double, std::milli>(
                                                std::chrono::steady_clock::now() - start)
                                                .count());
        }
        for (const int fd : fds) ::close(fd);
        std::printf("%-44s %9zu %6d/20 %10.1f\n", kind.what, fds.size(), answered, slowestMs);
        // One unanswered exchange makes the exit code 1, but the remaining kinds still run.
        if (answered != 20) code = 1;
        // Gives the server half a second after the closes before the next kind opens its
        // connections.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    return code;
}

int RunBenchmark(const Options& o, const char* self) {
    std::error_code ec;
    // Exit code 2, as for a usage error, since the run cannot start without a server program.
    if (o.server.empty() || !fs::exists(o.server, ec)) {
        std::fprintf(stderr, "bench_load: no server program (--server PATH)\n");
        return 2;
    }
    // mkdtemp replaces the Xs in place, so pattern then holds the name of the new directory.
    char pattern[] = "/tmp/bench_load.XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return 1;
    const fs::path dir = pattern;
    fs::create_directories(dir / "config", ec);
    // The server keeps its files beside its program: a copy in the temporary
    // directory leaves the build tree alone.
    const fs::path server = dir / "DODarova";
    fs::copy_file(o.server, server, ec);
    if (ec) {
        std::fprintf(stderr, "bench_load: cannot copy %s: %s\n", o.server.c_str(),
                     ec.message().c_str());
        return 1;
    }

    PrintMachine();
    // The wave and the hostile run need only the server; the responders are started only for the
    // load table.
    if (o.wave > 0 || o.hostile > 0) {
        Target board;
        if (!StartTarget(board, server.string(), {"--headless", "--port", "0"}, dir,
                         "server.log")) {
            std::fprintf(stderr, "bench_load: the server did not start (logs in %s)\n",
                         dir.c_str());
            return 1;
        }
        const int code = o.wave > 0 ? RunWave(o, board) : RunHostile(o, board);
        // The server gets up to 60 seconds to stop after SIGTERM; the result is the run's own code
        // whatever its exit status.
        board.process.Stop(SIGTERM, std::chrono::seconds(60));
        fs::remove_all(dir, ec);
        return code;
    }
    // When hardware_concurrency reports 0, the responder's main raises the thread count to 1.
    const int responderThreads = o.responderThreads > 0
                                     ? o.responderThreads
                                     : static_cast<int>(std::thread::hardware_concurrency());
    // sizedResponder is started only once the REQ_GET_ALL kind comes up, when the list's size is
    // known.
    Target responder;
    Target sizedResponder;
    Target board;
    int code = 0;
    // self is /proc/self/exe, so the responder is this same program started in --respond mode.
    if (!StartTarget(responder, self, {"--respond", "--threads", std::to_string(responderThreads)},
                     dir, "responder.log") ||
        !StartTarget(board, server.string(), {"--headless", "--port", "0"}, dir, "server.log")) {
        std::fprintf(stderr, "bench_load: a child did not start (logs in %s)\n", dir.c_str());
        return 1;
    }
    // A failed prefill sets exit code 1 but the runs still go on, so the table is printed anyway.
    if (!Prefill(board.port, o.participants)) {
        std::fprintf(stderr, "bench_load: prefill of %d participants failed\n", o.participants);
        code = 1;
    }
    std::size_t everyoneBytes = 0;
    struct Kind {
        const char* name;
        std::vector<Block> blocks;
    };
    // The order matters: REQ_SET_PLACE runs first, so its place changes are in the list whose
    // reply size REQ_GET_ALL is matched to.
    std::vector<Kind> kinds(3);
    kinds[0].name = "REQ_SET_PLACE";
    for (int k = 0; k < o.participants; ++k) {
        // An existing participant each time, set to one of two places by its
        // number. The prefill put everybody at kPresent, so only the first
        // request for an odd number changes a place; the others store the
        // place the participant already has (the same lookup and store).
        kinds[0].blocks.push_back(
            BuildRequest(REQ_SET_PLACE, 0, {NameOf(k), k % 2 ? kMeeting : kPresent}));
    }
    kinds[1].name = "REQ_GET_ALL";
    // REQ_GET_ALL and REQ_ROOT_NAME hold one block each, where REQ_SET_PLACE holds one per
    // participant.
    kinds[1].blocks.push_back(BuildRequest(REQ_GET_ALL, 0, {NameOf(0)}));
    kinds[2].name = "REQ_ROOT_NAME";
    kinds[2].blocks.push_back(BuildRequest(REQ_ROOT_NAME, 0, {NameOf(0)}));

    std::printf(
        "participants: %d; per run: %d ms warm-up, %d ms measured (at most %llu requests); "
        "responder threads: %d\n\n",
        o.participants, o.warmUpMs, o.durationMs, static_cast<unsigned long long>(o.maxRequests),
        responderThreads);
    std::printf("%-14s %7s | %10s %9s %9s | %10s %9s %9s %6s | %6s %8s\n", "request", "senders",
                "resp req/s", "p50 us", "p99 us", "srv req/s", "p50 us", "p99 us", "fails", "ratio",
                "reply B");
    double worstTargetRatio = 1e9;
    double everyoneRatio = -1;
    for (const Kind& kind : kinds) {
        const bool everyone = kind.name == std::string("REQ_GET_ALL");
        if (everyone) {
            // The list as it is now, after the place changes before it.
            std::vector<std::uint8_t> reply;
            // One exchange measures the reply as it is now, and the second responder is told to
            // send that many bytes; a 400000-byte list makes it answer 400000 bytes, within its
            // 12-byte to 64 MiB clamp.
            if (!ExchangeOnce(board.port, kind.blocks.front(), reply) ||
                !StartTarget(sizedResponder, self,
                             {"--respond", "--threads", std::to_string(responderThreads),
                              "--reply-bytes", std::to_string(reply.size())},
                             dir, "sized_responder.log")) {
                std::fprintf(stderr, "bench_load: the second responder did not start\n");
                return 1;
            }
            everyoneBytes = reply.size();
        }
        // Each sender count runs the same plan twice, against the responder first and then against
        // the server, so both rows share one warm-up, duration and cap.
        for (int senders : o.senders) {
            LoadPlan plan;
            plan.senders = senders;
            plan.warmUp = std::chrono::milliseconds(o.warmUpMs);
            plan.duration = std::chrono::milliseconds(o.durationMs);
            plan.maxRequests = o.maxRequests;
            // The list against a responder that sends as many bytes.
            plan.port = everyone ? sizedResponder.port : responder.port;
            const LoadResult r = RunLoad(plan, kind.blocks);
            plan.port = board.port;
            const LoadResult s = RunLoad(plan, kind.blocks);
            // Server rate over responder rate: 30000 against 60000 requests per second gives 0.50,
            // just meeting the target; a responder that managed nothing gives 0.
            const double ratio = r.perSecond > 0 ? s.perSecond / r.perSecond : 0;
            std::printf("%-14s %7d | %10.0f %9.0f %9.0f | %10.0f %9.0f %9.0f %6llu | %6.2f %8llu\n",
                        kind.name, senders, r.perSecond, r.p50Us, r.p99Us, s.perSecond, s.p50Us,
                        s.p99Us, static_cast<unsigned long long>(s.failures + r.failures), ratio,
                        static_cast<unsigned long long>(s.replyBytes));
            std::fflush(stdout);
            // Only 64-sender rows feed the targets, the lowest of REQ_SET_PLACE and REQ_ROOT_NAME
            // in one figure and REQ_GET_ALL in its own.
            if (senders == 64 && !everyone) {
                worstTargetRatio = std::min(worstTargetRatio, ratio);
            }
            if (senders == 64 && everyone) everyoneRatio = ratio;
        }
    }
    // The sentinels 1e9 and -1 survive when 64 is not among the sender counts, and then the
    // summary lines are left out.
    if (worstTargetRatio < 1e9) {
        std::printf(
            "\nREQ_SET_PLACE and REQ_ROOT_NAME at 64 senders: lowest ratio %.2f (target 0.50: "
            "%s)\n",
            worstTargetRatio, worstTargetRatio >= 0.5 ? "met" : "NOT met");
    }
    if (everyoneRatio >= 0) {
        std::printf(
            "REQ_GET_ALL at 64 senders against a %zu-byte prebuilt reply: ratio %.2f (target "
            "0.50: %s)\n",
            everyoneBytes, everyoneRatio, everyoneRatio >= 0.5 ? "met" : "NOT met");
    }

    // The server is stopped first, with 30 seconds to exit; no exit in time or a non-zero status
    // makes the run fail and keeps the temporary directory for its logs.
    const auto serverExit = board.process.Stop(SIGTERM, std::chrono::seconds(30));
    responder.process.Stop(SIGTERM, std::chrono::seconds(10));
    sizedResponder.process.Stop(SIGTERM, std::chrono::seconds(10));
    if (!serverExit || *serverExit != 0) {
        std::fprintf(stderr, "bench_load: the server did not stop cleanly (logs in %s)\n",
                     dir.c_str());
        return 1;
    }
    fs::remove_all(dir, ec);
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    // Responder mode is read by hand before ParseOptions, in pairs after the flag; unknown flags
    // are ignored here.
    if (argc >= 2 && std::strcmp(argv[1], "--respond") == 0) {
        int threads = static_cast<int>(std::thread::hardware_concurrency());
        int maxSeconds = 600;
        long replyBytes = 12;
        for (int i = 2; i + 1 < argc; i += 2) {
            if (std::strcmp(argv[i], "--threads") == 0) threads = std::atoi(argv[i + 1]);
            if (std::strcmp(argv[i], "--max-seconds") == 0) maxSeconds = std::atoi(argv[i + 1]);
            if (std::strcmp(argv[i], "--reply-bytes") == 0) replyBytes = std::atol(argv[i + 1]);
        }
        constexpr long kLargestReply = 64L * 1024 * 1024;
        // Threads and seconds are at least 1, and the reply size is clamped to 12 bytes up to 64
        // MiB, so --reply-bytes 5 gives 12.
        return RunResponder(std::max(1, threads), std::max(1, maxSeconds),
                            static_cast<std::size_t>(std::clamp(replyBytes, 12L, kLargestReply)));
    }
    const auto options = ParseOptions(argc, argv);
    if (!options) {
        std::fprintf(stderr,
                     "usage: bench_load [--server PATH] [--senders 1,8,64] [--participants N]\n"
                     "                  [--duration-ms N] [--warmup-ms N] [--max-requests N]\n"
                     "                  [--responder-threads N]\n"
                     "       bench_load --wave N [--wave-senders 64] [--server PATH]\n"
                     "       bench_load --hostile N [--server PATH]\n"
                     "       bench_load --respond [--threads N] [--max-seconds N] "
                     "[--reply-bytes N]\n");
        return 2;
    }
    // With SIGPIPE ignored, a write to a connection the server closed returns an error instead of
    // ending the benchmark.
    signal(SIGPIPE, SIG_IGN);
    // /proc/self/exe lets the benchmark start itself as the responder however it was invoked.
    return RunBenchmark(*options, "/proc/self/exe");
}

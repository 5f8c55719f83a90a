// Cost of the participant table as it grows: loading and saving the persons
// file, and REQ_SET_PLACE requests carried out through OnServerRequest
// without views (as the headless server runs). Each figure should grow
// linearly with the number of participants, so the time per participant
// stays flat. Then single leaves (REQ_LEAVE) from all over a full table and
// the joins that bring it back: their cost per request should not grow with
// the table.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "board_names.h"
#include "server_core.h"

namespace {

std::string SetPlaceBlock(const std::string& name, const std::string& place) {
    std::string block(8, '\0');  // code REQ_SET_PLACE (0), flags 0
    block += name;
    block += '\0';
    block += place;
    block += '\0';
    return block;
}

std::string LeaveBlock(const std::string& name) {
    std::string block(8, '\0');
    block[0] = static_cast<char>(REQ_LEAVE);
    block += name;
    block += '\0';
    return block;
}

void Carry(CServerCore& server, const std::string& block) {
    REQUEST_EXCHANGE exchange;
    exchange.hRequest = reinterpret_cast<const std::uint8_t*>(block.data());
    exchange.cbRequest = static_cast<std::uint32_t>(block.size());
    server.OnServerRequest(exchange);
}

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

struct Figures {
    double save = 0;
    double load = 0;
    double joins = 0;
    double moves = 0;
    double leave = 0;  // per request
    double join = 0;   // per request, into a full table
};

// kChurn participants spread over the table leave one by one, then join
// again (at the end); the table is back at n after each round.
constexpr int kChurn = 2000;

void MeasureChurn(CServerCore& server, int n, Figures& f) {
    using Clock = std::chrono::steady_clock;
    std::vector<std::string> leaves;
    std::vector<std::string> joins;
    for (int j = 0; j < kChurn; ++j) {
        const int k = static_cast<int>((static_cast<long long>(j) * 7919) % n);
        leaves.push_back(LeaveBlock(NameOf(k)));
        joins.push_back(SetPlaceBlock(NameOf(k), kPresent));
    }
    auto start = Clock::now();
    for (const std::string& block : leaves) Carry(server, block);
    f.leave = Seconds(Clock::now() - start) / kChurn;
    start = Clock::now();
    for (const std::string& block : joins) Carry(server, block);
    f.join = Seconds(Clock::now() - start) / kChurn;
}

Figures Measure(int n, const std::string& directory) {
    using Clock = std::chrono::steady_clock;
    Figures f;
    std::vector<std::string> blocks;
    blocks.reserve(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) blocks.push_back(SetPlaceBlock(NameOf(k), kPresent));

    CServerCore server(directory, 300);
    auto start = Clock::now();
    for (const std::string& block : blocks) {
        REQUEST_EXCHANGE exchange;
        exchange.hRequest = reinterpret_cast<const std::uint8_t*>(block.data());
        exchange.cbRequest = static_cast<std::uint32_t>(block.size());
        server.OnServerRequest(exchange);
    }
    f.joins = Seconds(Clock::now() - start);

    // The same participants again: place changes.
    for (int k = 0; k < n; ++k)
        blocks[static_cast<std::size_t>(k)] = SetPlaceBlock(NameOf(k), "home");
    start = Clock::now();
    for (const std::string& block : blocks) {
        REQUEST_EXCHANGE exchange;
        exchange.hRequest = reinterpret_cast<const std::uint8_t*>(block.data());
        exchange.cbRequest = static_cast<std::uint32_t>(block.size());
        server.OnServerRequest(exchange);
    }
    f.moves = Seconds(Clock::now() - start);

    start = Clock::now();
    if (!server.SavePersonsFile()) std::fprintf(stderr, "save failed\n");
    f.save = Seconds(Clock::now() - start);

    CServerCore reloaded(directory, 300);
    start = Clock::now();
    reloaded.LoadPersonsFile();
    f.load = Seconds(Clock::now() - start);
    MeasureChurn(server, n, f);
    if (reloaded.Table().Size() != static_cast<std::size_t>(n)) {
        std::fprintf(stderr, "loaded %zu of %d\n", reloaded.Table().Size(), n);
    }
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "bench-server-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return 1;
    const std::string directory = pattern;

    std::printf("%9s | %10s %10s | %10s %10s | %12s %10s | %12s %10s | %9s %9s\n", "N", "load s",
                "us/entry", "save s", "us/entry", "joins s", "us/req", "moves s", "us/req",
                "leave us", "join us");
    // Best of three runs: the machine may be busy with other work.
    std::vector<int> sizes = {10000, 100000};
    if (argc > 1) sizes.clear();
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));  // other sizes on request
    for (int n : sizes) {
        Figures f = Measure(n, directory);
        for (int run = 1; run < 3; ++run) {
            const Figures again = Measure(n, directory);
            f.load = std::min(f.load, again.load);
            f.save = std::min(f.save, again.save);
            f.joins = std::min(f.joins, again.joins);
            f.moves = std::min(f.moves, again.moves);
            f.leave = std::min(f.leave, again.leave);
            f.join = std::min(f.join, again.join);
        }
        const double per = 1e6 / n;
        std::printf(
            "%9d | %10.4f %10.3f | %10.4f %10.3f | %12.4f %10.3f | %12.4f %10.3f | %9.3f %9.3f\n",
            n, f.load, f.load * per, f.save, f.save * per, f.joins, f.joins * per, f.moves,
            f.moves * per, f.leave * 1e6, f.join * 1e6);
    }
    std::printf(
        "load: PERSONS.INI of N participants; joins: N REQ_SET_PLACE of new names;\n"
        "moves: N REQ_SET_PLACE of known names; leave, join: one REQ_LEAVE from\n"
        "anywhere in the full table, one REQ_SET_PLACE of a new name into it (mean of %d);\n"
        "all through OnServerRequest, no views.\n",
        kChurn);
    fs::remove_all(directory);
    return 0;
}

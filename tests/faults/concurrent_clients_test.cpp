// Two hundred clients at once, each with its own participants, so that the
// final table does not depend on how their requests interleave.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <csignal>
#include <filesystem>
#include <latch>
#include <map>
#include <thread>

#include "board_wire.h"

namespace {

constexpr int kClients = 200;
constexpr std::uint32_t kNoReply = 1;

// "表" (0x95 0x5C) ends in a backslash byte that must not split the path.
std::string NameOf(int client, int k) {
    return "Dept" + std::to_string(client % 10) + "\\\x95\x5C" + std::to_string(client) + "_" +
           std::to_string(k);
}

std::string Upper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

struct ClientRun {
    int port;
    int client;
    std::vector<std::string> problems;

    void Expect(bool ok, const std::string& what) {
        if (!ok) problems.push_back("client " + std::to_string(client) + ": " + what);
    }
    // A request answered with a status reply of `code` and status 0.
    void StatusOk(const std::string& block, std::uint32_t code, const std::string& what) {
        const auto reply = Exchange(port, Framed(block));
        Expect(reply && reply->size() == 12 && WordAt(*reply, 4) == code && WordAt(*reply, 8) == 0,
               what);
    }
    // A request sent without wanting a reply: the server closes without a byte,
    // and only after carrying it out, so the client's next request comes after.
    void Silent(const std::string& block, const std::string& what) {
        const auto reply = Exchange(port, Framed(block));
        Expect(reply && reply->empty(), what);
    }

    void Run() {
        for (int k = 0; k < 5; ++k)
            StatusOk(RequestBlock(0, 0, {NameOf(client, k), "A"}), 1, "join");
        const auto root = Exchange(port, Framed(RequestBlock(14, 0, {NameOf(client, 0)})));
        Expect(root && root->size() > 12 && WordAt(*root, 4) == 15, "root name");
        Silent(RequestBlock(0, kNoReply, {NameOf(client, 0), "B"}), "place without reply");
        StatusOk(RequestBlock(8, 0, {NameOf(client, 4), NameOf(client, 4) + "r"}), 9, "rename");
        Silent(RequestBlock(2, kNoReply, {NameOf(client, 3)}), "leave");
        const auto version = Exchange(port, Framed(RequestBlock(6, 0, {NameOf(client, 0)})));
        Expect(version && version->size() == 16 && WordAt(*version, 4) == 7, "version");
        // Another spelling of the same name changes the place, not the name.
        StatusOk(RequestBlock(0, 0, {Upper(NameOf(client, 1)), "C"}), 1, "place by other case");
        const auto everyone = Exchange(port, Framed(RequestBlock(4, 0, {NameOf(client, 0)})));
        Expect(everyone && ParseEveryone(*everyone).has_value(), "everyone");
        const std::string item = Word(1) + Word(8) + "item" + std::to_string(client % 1000 + 1000);
        StatusOk(RequestBlock(10, 0, {NameOf(client, 0)}, item), 11, "clip put");
        const auto clip = Exchange(port, Framed(RequestBlock(12, 0, {NameOf(client, 0)})));
        // Some client's whole item: which one depends on the interleaving.
        Expect(clip && clip->size() == 12 + item.size() && WordAt(*clip, 4) == 13 &&
                   WordAt(*clip, 8) == 0 && clip->substr(12, 12) == item.substr(0, 12),
               "clip get");
        StatusOk(RequestBlock(0, 0, {NameOf(client, 2), ""}), 1, "empty place");
    }
};

TEST(ConcurrentClients, FinalTableEqualsTheModelOfTheirRequests) {
    TempDir dir;
    // All of them come from one loopback address, where an office's clients
    // come from many: the share of one address must not turn them away.
    std::filesystem::create_directories(dir.File("config/KAVREN Soft"));
    ASSERT_TRUE(
        WriteWholeFile(dir.File("config/KAVREN Soft/DODarova.conf"),
                       "[Limits]\nMaxConnectionsPerAddress=" + std::to_string(kClients) + "\n"));
    ServerProcess server;
    ASSERT_TRUE(StartBoard(server, dir));
    const auto port = server.WaitForPort(std::chrono::seconds(30));
    ASSERT_TRUE(port) << server.Output();

    std::vector<ClientRun> runs;
    for (int c = 0; c < kClients; ++c) runs.push_back(ClientRun{*port, c, {}});
    std::latch start(kClients);
    std::vector<std::thread> threads;
    for (auto& run : runs) {
        threads.emplace_back([&start, &run] {
            start.arrive_and_wait();
            run.Run();
        });
    }
    for (auto& t : threads) t.join();
    for (const auto& run : runs) {
        for (const auto& p : run.problems) ADD_FAILURE() << p;
    }

    std::map<std::string, std::string> model;
    for (int c = 0; c < kClients; ++c) {
        model[NameOf(c, 0)] = "B";
        model[NameOf(c, 1)] = "C";
        model[NameOf(c, 2)] = "A";
        model[NameOf(c, 4) + "r"] = "A";
    }
    const auto reply = Exchange(*port, Framed(RequestBlock(4, 0, {"checker"})));
    ASSERT_TRUE(reply);
    const auto entries = ParseEveryone(*reply);
    ASSERT_TRUE(entries);
    std::map<std::string, std::string> table(entries->begin(), entries->end());
    EXPECT_EQ(entries->size(), table.size()) << "a participant is in the table twice";
    EXPECT_EQ(table, model);

    EXPECT_EQ(server.Stop(SIGTERM, std::chrono::seconds(60)), 0) << server.Output();
}

}  // namespace

// The web board's listener in-process, against a table that changes while
// pages ask: every reply is whole, tags follow the table, and stopping joins
// every thread (ThreadSanitizer runs this too).
#include "web_board_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "allow_list.h"

namespace {

// A board source that a writer thread changes while server threads copy it: Set and Copy share the
// mutex, so a copy never holds half of a change, and the generation is bumped inside that lock,
// after the table is written.
class ChangingSource : public IBoardSource {
public:
    // Read without the mutex; being atomic, it can be polled while Set runs, and any copy taken
    // after a new value is seen holds at least that table.
    std::uint64_t Generation() const override { return generation_.load(); }
    void Copy(BoardCopy& copy) override {
        std::lock_guard lock(mutex_);
        copy = table_;
    }
    // The names stay the same and only the first place changes, so every reply starts with the
    // same entry while its content, and so its tag, differs.
    void Set(int i) {
        std::lock_guard lock(mutex_);
        table_.names = {"a", "b"};
        table_.places = {std::to_string(i), "x"};
        generation_.fetch_add(1);
    }

private:
    std::mutex mutex_;
    BoardCopy table_;
    std::atomic<std::uint64_t> generation_{0};
};

// A fresh gate and a log callback are passed to the server; the callback appends under linesMutex
// so it can be called from any thread without racing the vector.
TEST(WebBoardServer, PagesAskWhileTheTableChangesThenItStops) {
    ChangingSource source;
    source.Set(0);
    MetricsRegistry metrics;
    AllowGate gate;
    std::vector<std::string> lines;
    std::mutex linesMutex;
    WebBoardServer server(source, metrics, &gate, [&](const std::string& line) {
        std::lock_guard lock(linesMutex);
        lines.push_back(line);
    });
    std::string error;
    // Port 0 lets the system choose a free port; after a successful Start, BoundPort reports the
    // real one.
    ASSERT_TRUE(server.Start("127.0.0.1", 0, &error)) << error;
    ASSERT_GT(server.BoundPort(), 0);

    std::atomic<bool> stop{false};
    // Changes the table about every 5 ms until the pages are done, far faster than the pages can
    // see new boards.
    std::thread writer([&] {
        for (int i = 1; !stop; ++i) {
            source.Set(i);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    // Each page asks until it has seen three boards (the board is copied at
    // most every 250 ms), within a bounded number of polls.
    std::atomic<int> bad{0}, satisfied{0};
    std::vector<std::thread> pages;
    for (int p = 0; p < 6; ++p) {
        pages.emplace_back([&] {
            httplib::Client http("127.0.0.1", server.BoundPort());
            http.set_read_timeout(10);
            std::string etag;
            int boards = 0;
            for (int i = 0; i < 1000 && boards < 3; ++i) {
                httplib::Headers headers;
                // After the first board, the last ETag is sent so the server can answer 304 while
                // the table is unchanged; a 304 does not count as a board.
                if (!etag.empty()) headers.emplace("If-None-Match", etag);
                auto res = http.Get("/api/participants", headers);
                if (!res || (res->status != 200 && res->status != 304)) {
                    ++bad;
                    continue;
                }
                if (res->status == 200) {
                    // A 200 is bad if its body is not a whole array starting with the fixed first
                    // entry, or if it carries the same tag as the last 200 had.
                    const bool complete =
                        res->body.rfind("[{\"name\":\"a\"", 0) == 0 && res->body.back() == ']';
                    if (!complete || res->get_header_value("ETag") == etag) ++bad;
                    etag = res->get_header_value("ETag");
                    ++boards;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            // Only a page that saw three distinct boards within its 1000 polls counts.
            if (boards == 3) ++satisfied;
        });
    }
    for (auto& t : pages) t.join();
    // The writer stops only after every page is done, so the table keeps changing for as long as
    // pages ask.
    stop = true;
    writer.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(satisfied.load(), 6);

    // Another list keeps this peer out from now on, on a running server.
    gate.SetList(*AllowList::Parse("192.0.2.1"));
    httplib::Client http("127.0.0.1", server.BoundPort());
    http.set_read_timeout(5);
    EXPECT_FALSE(http.Get("/healthz"));
    EXPECT_EQ(gate.Refused(), 1u);
    // The 200 replies served to the pages earlier are still counted.
    EXPECT_NE(metrics.Render().find("zv_http_responses_total{status=\"200\"}"), std::string::npos);

    // After Stop, BoundPort goes back to 0.
    server.Stop();
    EXPECT_EQ(server.BoundPort(), 0);
}

TEST(WebBoardServer, PortInUseIsAnError) {
    ChangingSource source;
    MetricsRegistry metrics;
    // A null gate and an empty log callback are accepted.
    WebBoardServer first(source, metrics, nullptr, {});
    std::string error;
    ASSERT_TRUE(first.Start("127.0.0.1", 0, &error)) << error;
    WebBoardServer second(source, metrics, nullptr, {});
    // Binding the port the first server holds must fail and fill in the error; so must an address
    // that does not parse.
    EXPECT_FALSE(second.Start("127.0.0.1", first.BoundPort(), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(second.Start("not an address", 0, &error));
}

}  // namespace

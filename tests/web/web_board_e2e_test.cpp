// The web board of the real program over loopback: the API's shape, ETags
// and 304, the limits, and who may connect to either port.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "protocol.h"
#include "web_fixture.h"

using namespace std::chrono_literals;

namespace {

const char* const kBoardJson =
    R"([{"name":"営業部\\第一課\\山田太郎","organisation":["営業部","第一課"],"leaf":"山田太郎","place":"会議室Ａ"},)"
    R"({"name":"営業部\\第二課\\鈴木一郎","organisation":["営業部","第二課"],"leaf":"鈴木一郎","place":"外出"},)"
    R"({"name":"総務部\\佐藤花子","organisation":["総務部"],"leaf":"佐藤花子","place":"在席"},)"
    R"({"name":"\u003cimg src=x onerror=window.__pwned=1\u003e","organisation":[],)"
    R"("leaf":"\u003cimg src=x onerror=window.__pwned=1\u003e","place":"\u003ch1\u003e大見出し\u003c/h1\u003e"}])";

class WebBoardApi : public ::testing::Test {
protected:
    WebBoardServerFixture board;
    std::unique_ptr<httplib::Client> http;

    void SetUp() override {
        ASSERT_TRUE(board.Start()) << (board.server ? board.server->Output() : "");
        http = std::make_unique<httplib::Client>("127.0.0.1", board.httpPort);
        http->set_connection_timeout(10);
        http->set_read_timeout(10);
    }
    void TearDown() override { board.Stop(); }
};

TEST_F(WebBoardApi, ParticipantsRootAndHealth) {
    auto res = http->Get("/api/participants");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(res->body, kBoardJson);

    res = http->Get("/api/root");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, R"({"root":"組織全体"})");

    res = http->Get("/healthz");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);

    // The page and its files come from the program itself.
    for (const char* path : {"/", "/app.js", "/app.css"}) {
        res = http->Get(path);
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->status, 200) << path;
        EXPECT_FALSE(res->body.empty()) << path;
        EXPECT_NE(res->get_header_value("Content-Security-Policy").find("script-src 'self'"),
                  std::string::npos);
    }
}

TEST_F(WebBoardApi, UnchangedBoardCostsA304AndAChangeANewTag) {
    auto first = http->Get("/api/participants");
    ASSERT_TRUE(first);
    const std::string etag = first->get_header_value("ETag");
    ASSERT_FALSE(etag.empty());

    auto again = http->Get("/api/participants", {{"If-None-Match", etag}});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 304);
    EXPECT_TRUE(again->body.empty());
    EXPECT_EQ(again->get_header_value("ETag"), etag);
    auto other = http->Get("/api/participants", {{"If-None-Match", "\"0000\""}});
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 200);

    ASSERT_TRUE(board.SetPlace("総務部\\佐藤花子", "会議室Ｂ"));
    // The board is copied at most a few times a second: ask until it is.
    std::shared_ptr<httplib::Result> changed;
    for (int i = 0; i < 100; ++i) {
        auto res = http->Get("/api/participants", {{"If-None-Match", etag}});
        ASSERT_TRUE(res);
        if (res->status == 200) {
            EXPECT_NE(res->get_header_value("ETag"), etag);
            EXPECT_NE(res->body.find(R"("leaf":"佐藤花子","place":"会議室Ｂ")"), std::string::npos);
            return;
        }
        EXPECT_EQ(res->status, 304);
        std::this_thread::sleep_for(100ms);
    }
    ADD_FAILURE() << "the change never showed";
}

TEST_F(WebBoardApi, ReadOnlyAndCounted) {
    for (const char* method : {"POST", "PUT", "DELETE", "PATCH"}) {
        httplib::Request req;
        req.method = method;
        req.path = "/api/participants";
        auto res = http->send(req);
        ASSERT_TRUE(res) << method;
        EXPECT_EQ(res->status, 405) << method;
    }
    auto res = http->Get("/nothing-here");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);

    ASSERT_TRUE(board.SetPlace("Tanaka", "home"));
    res = http->Get("/metrics");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    for (const char* line :
         {"zv_participants 5\n", "zv_requests_total{request=\"REQ_SET_PLACE\"} 1\n",
          "zv_http_responses_total{status=\"405\"} 4\n",
          "zv_refusals_total{listener=\"any\",reason=\"allow_from\"} 0\n",
          "# TYPE zv_requests_total counter\n"}) {
        EXPECT_NE(res->body.find(line), std::string::npos) << line << res->body;
    }
}

double MetricValue(const std::string& body, const std::string& series) {
    const std::size_t at = body.find("\n" + series + " ");
    return at == std::string::npos ? -1 : std::stod(body.substr(at + series.size() + 2));
}

// The board port's connections, the bytes they hold against the memory
// budget, the connections the limits turn away and the last save of the
// persons file, as /metrics shows them while they happen.
TEST(WebBoardMetrics, BoardPortConnectionsMemoryAndSaves) {
    WebBoardServerFixture board;
    ASSERT_TRUE(board.Start("", "[Limits]\nMaxConnectionsPerAddress=2\n"))
        << (board.server ? board.server->Output() : "");
    httplib::Client http("127.0.0.1", board.httpPort);
    http.set_read_timeout(10);
    const auto metrics = [&] {
        auto res = http.Get("/metrics");
        return res ? res->body : std::string();
    };
    const auto waitFor = [&](const std::string& series, auto accept) {
        for (int i = 0; i < 200; ++i) {
            if (accept(MetricValue(metrics(), series))) return true;
            std::this_thread::sleep_for(25ms);
        }
        ADD_FAILURE() << series << "\n" << metrics();
        return false;
    };
    const auto is = [](double wanted) { return [wanted](double v) { return v == wanted; }; };
    const std::string refused = "zv_refusals_total{listener=\"board\",reason=\"connection_limit\"}";
    EXPECT_EQ(MetricValue(metrics(), "zv_persons_last_save_seconds"), 0) << metrics();

    // Two connections that claim a large block and send part of it.
    constexpr std::uint32_t kClaimed = 1000000;
    std::string part(4, '\0');
    PutU32(reinterpret_cast<std::uint8_t*>(part.data()), kClaimed);
    part += std::string(64 * 1024, 'x');
    int held[2] = {ConnectFrom("127.0.0.1", board.boardPort),
                   ConnectFrom("127.0.0.1", board.boardPort)};
    for (const int socket : held) {
        ASSERT_GE(socket, 0);
        ASSERT_EQ(::send(socket, part.data(), part.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(part.size()));
    }
    waitFor("zv_connections_open", is(2));
    waitFor("zv_memory_budget_held_bytes", [](double v) { return v >= 2 * 64 * 1024; });
    // A third from the same address is beyond its share.
    const int third = ConnectFrom("127.0.0.1", board.boardPort);
    ASSERT_GE(third, 0);
    char byte = 0;
    EXPECT_LE(::recv(third, &byte, 1, 0), 0);
    ::close(third);
    waitFor(refused, is(1));
    for (const int socket : held) ::close(socket);
    waitFor("zv_connections_open", is(0));
    waitFor("zv_memory_budget_held_bytes", is(0));

    const auto before = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    ASSERT_TRUE(board.SetPlace("Tanaka", "home"));
    waitFor("zv_persons_last_save_seconds",
            [before](double v) { return v >= static_cast<double>(before); });
    board.Stop();
}

TEST_F(WebBoardApi, OversizedRequestIsClosedUnanswered) {
    const std::string request =
        "GET / HTTP/1.1\r\nHost: x\r\nX-Fill: " + std::string(20000, 'a') + "\r\n\r\n";
    const auto reply = ExchangeFrom("127.0.0.1", board.httpPort, request);
    EXPECT_EQ(reply.value_or("").find("200 OK"), std::string::npos);
    auto res = http->Get("/metrics");
    ASSERT_TRUE(res);
    EXPECT_NE(res->body.find("reason=\"request_size\"} 1\n"), std::string::npos) << res->body;
    // The log is written by a thread of its own: the line may come a moment
    // after the metrics count the refusal.
    bool logged = false;
    for (int i = 0; i < 500 && !logged; ++i) {
        logged = board.server->Output().find("beyond 16384 bytes") != std::string::npos;
        if (!logged) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(logged) << board.server->Output();
}

// Allowed peers are served on both ports; others are closed before a byte
// is read, and each refused address is logged once.
TEST(WebBoardAllowFrom, AddressesInAndOutOnBothPorts) {
    struct Case {
        const char* allowFrom;
        const char* from;
        bool allowed;
    };
    const Case cases[] = {
        {"", "127.0.0.1", true},
        {"127.0.0.2", "127.0.0.2", true},
        {"127.0.0.2", "127.0.0.1", false},
        {"127.0.0.0/8", "127.0.0.9", true},
        {"10.0.0.0/8, ::1", "127.0.0.1", false},
        {"::ffff:127.0.0.0/120", "127.0.0.3", true},
    };
    const std::string getAll = std::string("\x0B\0\0\0\x04\0\0\0\0\0\0\0me\0", 15);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.allowFrom) + " from " + c.from);
        WebBoardServerFixture board;
        ASSERT_TRUE(board.Start(c.allowFrom)) << (board.server ? board.server->Output() : "");
        const auto boardReply = ExchangeFrom(c.from, board.boardPort, getAll);
        const auto httpReply =
            ExchangeFrom(c.from, board.httpPort, "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n");
        if (c.allowed) {
            EXPECT_GT(boardReply.value_or("").size(), 12u);
            EXPECT_NE(httpReply.value_or("").find("200 OK"), std::string::npos);
        } else {
            EXPECT_EQ(boardReply.value_or(""), "");
            EXPECT_EQ(httpReply.value_or(""), "");
        }
        board.Stop();
        const std::string log = board.server->Output();
        const std::string refusal = std::string("connection from ") + c.from + " refused";
        const auto first = log.find(refusal);
        EXPECT_EQ(first != std::string::npos, !c.allowed) << log;
        if (first != std::string::npos) {
            EXPECT_EQ(log.find(refusal, first + 1), std::string::npos) << "logged twice: " << log;
        }
    }
}

TEST(WebBoardAllowFrom, UnreadableListStopsTheStart) {
    WebBoardServerFixture board;
    EXPECT_FALSE(board.Start("127.0.0.1, 10.0.0.0/33"));
    ASSERT_TRUE(board.server);
    EXPECT_EQ(board.server->WaitForExit(20s), 1);
    EXPECT_NE(board.server->Output().find("10.0.0.0/33"), std::string::npos);
}

}  // namespace

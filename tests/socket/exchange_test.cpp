// A connector and a listener talking over loopback, each with its own window.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>

#include "socket_test_support.h"

namespace {

using namespace sockettest;

TEST(Exchange, RequestAndReplyTravelWhole) {
    // A request string of non-ASCII bytes must arrive byte for byte.
    const Block request = BuildRequest(REQ_GET_ALL, 0, {"\x8E\x52\x93\x63"});
    // EchoRequest answers with ANS_GET_ALL, ST_OK and the request's own strings, as the expected
    // reply below shows.
    RecordingWindow server(ProgramKind::Server, EchoRequest);
    RecordingWindow client(ProgramKind::Client, BuildWith(request));
    CRequestListener listener;
    CRequestConnector connector;
    // Returns 0 if no port could be started.
    const std::uint16_t port = StartOnAnyPort(listener, server);
    ASSERT_NE(port, 0);
    EXPECT_TRUE(listener.IsStarted());

    ASSERT_EQ(connector.StartExchange(client.target(), port, "127.0.0.1", REQ_GET_ALL), 1);
    ASSERT_TRUE(client.WaitForDone(REQ_GET_ALL));
    EXPECT_FALSE(connector.IsBusy());

    const auto replies = client.Only<WM_SOCK_REPLY>();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].bytes, BuildRequest(ANS_GET_ALL, ST_OK, {"\x8E\x52\x93\x63"}));
    // A successful exchange reports only these two statuses and no error text.
    EXPECT_EQ(ClientStatuses(client.Events()),
              (std::vector{ClientStatus::CreatingSocket, ClientStatus::Connecting}));
    EXPECT_TRUE(client.StatusTexts().empty());
    EXPECT_EQ(client.Only<WM_SOCK_BUILD>().size(), 1u);

    // The server returns to "Ready" once the connection has been served.
    ASSERT_TRUE(server.WaitFor(
        [](const auto& events) { return CountStatus(events, ServerStatus::Ready) >= 2; }));
    const auto requests = server.Only<WM_SERVER_REQUEST>();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].bytes, request);
    for (const auto& text : server.StatusTexts()) {
        // rfind with position 0 finds the text only as a prefix.
        EXPECT_EQ(text.rfind("Socket:", 0), 0u) << text;  // progress only, no error
    }
    const auto texts = server.StatusTexts();
    ASSERT_FALSE(texts.empty());
    EXPECT_NE(texts.front().find(" Bytes recieved"), std::string::npos);
    EXPECT_NE(texts.back().find(" sending"), std::string::npos);

    const auto events = server.Events();
    ASSERT_FALSE(events.empty());
    ASSERT_TRUE(events.front().Is<WM_SERVER_INFO>());
    EXPECT_EQ(events.front().As<WM_SERVER_INFO>().kind, ServerInfoKind::Started);
    EXPECT_TRUE(events.front().As<WM_SERVER_INFO>().started);
    // The buffer is zeroed and one byte is held back, so the host name stays null-terminated.
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    in_addr dotted{};
    // When the host name is already a dotted IPv4 address, the resolving steps are not checked.
    // Otherwise the full status sequence is checked, along with the host-name and address info
    // events.
    if (inet_pton(AF_INET, host, &dotted) != 1) {
        using enum ServerStatus;
        EXPECT_EQ(ServerStatuses(server.Events()),
                  (std::vector{GettingHostName, ResolvingHostName, CreatingSocket, Binding,
                               Listening, Ready, Receiving, Ready}));
        const auto info = server.Only<WM_SERVER_INFO>();
        ASSERT_GE(info.size(), 3u);
        EXPECT_EQ(info[1].As<WM_SERVER_INFO>().kind, ServerInfoKind::HostName);
        EXPECT_EQ(info[1].text, host);
        EXPECT_EQ(info[2].As<WM_SERVER_INFO>().kind, ServerInfoKind::Address);
        EXPECT_EQ(inet_pton(AF_INET, info[2].text.c_str(), &dotted), 1) << info[2].text;
    }
}

TEST(Exchange, LongRequestGoesInTenthsWithProgress) {
    // Up to 100 bytes, no progress is reported. Above that the request goes in tenths: 101 gives
    // ten steps of 101/10 = 10 plus a final 101, and 120 gives ten steps of 12.
    const struct {
        std::size_t size;
        std::vector<std::uint32_t> progress;
    } cases[] = {
        {100, {}},
        {101, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 101}},
        {120, {12, 24, 36, 48, 60, 72, 84, 96, 108, 120}},
    };
    for (const auto& c : cases) {
        const Block request =
            BuildRequest(REQ_SET_PLACE, REQF_NO_REPLY, {std::string(c.size - 10, 'a'), ""});
        ASSERT_EQ(request.size(), c.size);
        RecordingWindow server(ProgramKind::Server, EchoRequest);
        // Both the flag in the request and the builder's result say no reply is expected, so the
        // exchange ends after sending.
        RecordingWindow client(ProgramKind::Client, BuildWith(request, RB_NO_REPLY));
        CRequestListener listener;
        CRequestConnector connector;
        const std::uint16_t port = StartOnAnyPort(listener, server);
        ASSERT_NE(port, 0);

        ASSERT_EQ(connector.StartExchange(client.target(), port, "127.0.0.1", REQ_SET_PLACE), 1);
        ASSERT_TRUE(client.WaitForDone(REQ_SET_PLACE)) << c.size;
        ASSERT_TRUE(server.WaitFor(
            [](const auto& events) { return CountStatus(events, ServerStatus::Ready) >= 2; }));

        std::vector<std::uint32_t> progress;
        for (const auto& e : client.Only<WM_SOCK_PROGRESS>()) {
            progress.push_back(e.As<WM_SOCK_PROGRESS>().sent);
            EXPECT_EQ(e.As<WM_SOCK_PROGRESS>().total, c.size);
        }
        EXPECT_EQ(progress, c.progress) << c.size;
        // A no-reply exchange reports one sent event and no reply.
        EXPECT_EQ(client.Only<WM_SOCK_SENT>().size(), 1u);
        EXPECT_TRUE(client.Only<WM_SOCK_REPLY>().empty());
        EXPECT_TRUE(client.StatusTexts().empty());
        const auto requests = server.Only<WM_SERVER_REQUEST>();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].bytes, request);
    }
}

TEST(Exchange, RefusedConnectionIsShown) {
    std::uint16_t port = 0;
    // The port is bound but not listening, so a connection to it is refused.
    const Fd closedPort = BoundSocket(false, &port);  // bound, never listening: refuses
    RecordingWindow client(ProgramKind::Client, BuildWith(BuildRequest(REQ_VERSION, 0, {"me"})));
    CRequestConnector connector;
    ASSERT_EQ(connector.StartExchange(client.target(), port, "127.0.0.1", REQ_VERSION), 1);
    ASSERT_TRUE(client.WaitForDone(REQ_VERSION));
    EXPECT_EQ(client.StatusTexts(), (std::vector<std::string>{"接続拒否"}));
    // The request is built only after connecting, so a refused connection causes no build.
    EXPECT_TRUE(client.Only<WM_SOCK_BUILD>().empty());
}

TEST(Exchange, UnknownHostIsShownWithoutConnecting) {
    RecordingWindow client(ProgramKind::Client, BuildWith(BuildRequest(REQ_VERSION, 0, {"me"})));
    CRequestConnector connector;
    // A label longer than 63 bytes can be no host's name: the resolver
    // refuses it without asking any name server, so the test sends nothing
    // beyond this machine.
    const std::string unknownHost = "no-such-host-" + std::string(64, 'x') + ".invalid";
    ASSERT_EQ(connector.StartExchange(client.target(), 1024, unknownHost, REQ_VERSION), 1);
    ASSERT_TRUE(client.WaitForDone(REQ_VERSION));
    const auto texts = client.StatusTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "ホストが見つからない");
    // The lookup fails after the socket is created and before Connecting is reported.
    EXPECT_EQ(ClientStatuses(client.Events()), (std::vector{ClientStatus::CreatingSocket}));
}

TEST(Exchange, ManyClientsAreServedAtOnce) {
    constexpr int kClients = 6;
    RecordingWindow server(ProgramKind::Server, EchoRequest);
    CRequestListener listener;
    const std::uint16_t port = StartOnAnyPort(listener, server);
    ASSERT_NE(port, 0);

    std::vector<std::unique_ptr<RecordingWindow>> windows;
    std::vector<std::unique_ptr<CRequestConnector>> connectors;
    for (int i = 0; i < kClients; ++i) {
        const std::string name = "user" + std::to_string(i);
        windows.push_back(std::make_unique<RecordingWindow>(
            ProgramKind::Client, BuildWith(BuildRequest(REQ_ROOT_NAME, 0, {name}))));
        connectors.push_back(std::make_unique<CRequestConnector>());
    }
    // All exchanges are started before any is awaited, so the server has several connections open
    // at once.
    for (int i = 0; i < kClients; ++i) {
        ASSERT_EQ(
            connectors[i]->StartExchange(windows[i]->target(), port, "127.0.0.1", REQ_ROOT_NAME),
            1);
    }
    for (int i = 0; i < kClients; ++i) {
        ASSERT_TRUE(windows[i]->WaitForDone(REQ_ROOT_NAME));
        const auto replies = windows[i]->Only<WM_SOCK_REPLY>();
        ASSERT_EQ(replies.size(), 1u);
        // Each client must get its own name back, not another client's.
        EXPECT_EQ(replies[0].bytes,
                  BuildRequest(ANS_ROOT_NAME, ST_OK, {"user" + std::to_string(i)}));
    }
    connectors.clear();  // before their windows
}

}  // namespace

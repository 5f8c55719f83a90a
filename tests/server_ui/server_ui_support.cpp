#include "server_ui_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QTest>
#include <cstdlib>

#include "text_codec.h"

int FreeLoopbackPort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(s);
    return ntohs(addr.sin_port);
}

namespace {

bool ReadAll(int s, std::uint8_t* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::recv(s, data + done, size - done, 0);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::optional<Block> Exchange(int port, const Block& request) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return std::nullopt;
    timeval tv{5, 0};
    ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    std::optional<Block> reply;
    if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        const Block framed = Frame(request);
        if (::send(s, framed.data(), framed.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(framed.size())) {
            std::uint8_t length[4];
            if (ReadAll(s, length, 4)) {
                Block body(GetU32(length));
                if (ReadAll(s, body.data(), body.size())) reply = std::move(body);
            }
        }
    }
    ::close(s);
    return reply;
}

std::future<std::optional<Block>> ExchangeAsync(int port, Block request) {
    return std::async(std::launch::async,
                      [port, request = std::move(request)] { return Exchange(port, request); });
}

std::optional<Block> Request(int port, const Block& request) {
    auto reply = ExchangeAsync(port, request);
    // The worker waits for this thread to handle the request, so keep the
    // event loop running until the exchange is over.
    for (int i = 0; i < 1000; ++i) {
        if (reply.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready) break;
        QTest::qWait(10);
    }
    if (reply.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        return std::nullopt;
    return reply.get();
}

std::string Sjis(const char* utf8) { return SjisFromUtf8(utf8).value_or(std::string()); }

ServerWindowHarness::ServerWindowHarness() {
    program.directory = QFile::encodeName(dir.path()).toStdString();
    program.path = program.directory + "/DODarova";
    program.version = 300;
    // Per-user settings land in the scratch directory, not in the home.
    qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
    settings.port = FreeLoopbackPort();
}

CServerDlg& ServerWindowHarness::Open() {
    window = std::make_unique<CServerDlg>(program, settings);
    window->MessageBoxes().SetQuiet(true);
    window->ShowAtStartUp();
    if (!QTest::qWaitForWindowExposed(window.get())) qWarning("window not exposed");
    return *window;
}

CServerDlg& ServerWindowHarness::OpenListening() {
    CServerDlg& w = Open();
    w.OnConnect();
    for (int i = 0; i < 500 && !w.Listener().IsStarted(); ++i) QTest::qWait(10);
    // Listening is reported by the status line and the buttons.
    for (int i = 0; i < 500 && w.Listener().BoundPort() == 0; ++i) QTest::qWait(10);
    QTest::qWait(20);
    return w;
}

void ServerWindowHarness::Join(const char* nameUtf8, const char* placeUtf8) {
    const auto reply =
        Request(Port(), BuildRequest(REQ_SET_PLACE, 0, {Sjis(nameUtf8), Sjis(placeUtf8)}));
    if (!reply || reply->size() != 8 || GetU32(reply->data()) != ANS_SET_PLACE)
        qWarning("join of %s was not answered", nameUtf8);
}

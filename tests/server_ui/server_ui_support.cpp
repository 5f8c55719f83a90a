/*
 * Helpers shared by the server window suites. Exchange connects over loopback, sends one framed
 * request, then reads a four-byte length and exactly that many reply bytes. ExchangeAsync runs
 * Exchange on its own thread. Request polls that future while pumping the Qt event loop, because
 * the window's thread is the one that serves the request. ServerWindowHarness points the program
 * directory and per-user configuration at its temporary directory, picks a free loopback port, and
 * opens the window, optionally waiting until it listens on exactly that port.
 */
#include "server_ui_support.h"

#include <unistd.h>

#include <QTest>
#include <cstdlib>

#include "loopback_client.h"
#include "text_codec.h"

std::optional<Block> Exchange(int port, const Block& request) {
    // A negative descriptor means no connection could be made, and the caller gets no reply.
    const int s = ConnectTo(port, 5, 1);
    if (s < 0) return std::nullopt;
    std::optional<Block> reply;
    const Block framed = Frame(request);
    if (SendBytes(s,
                  std::string_view(reinterpret_cast<const char*>(framed.data()), framed.size()))) {
        std::uint8_t length[4];
        if (ReadExactly(s, length, 4)) {
            // The decoded length prefix sizes the body. A zero length gives an empty block, which
            // still counts as an answer.
            Block body(GetU32(length));
            if (ReadExactly(s, body.data(), body.size())) reply = std::move(body);
        }
    }
    ::close(s);
    // The socket is closed on every path before returning, whether or not a reply arrived.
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
    // After 1000 rounds of 10 ms, about ten seconds, an unfinished exchange gives no reply. The
    // std::async future's destructor still waits for the worker.
    if (reply.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        return std::nullopt;
    return reply.get();
}

// Text that has no Shift-JIS form becomes an empty string.
std::string Sjis(const char* utf8) { return SjisFromUtf8(utf8).value_or(std::string()); }

ServerWindowHarness::ServerWindowHarness() {
    program.directory = QFile::encodeName(dir.path()).toStdString();
    program.path = program.directory + "/DODarova";
    program.version = 300;
    // Per-user settings land in the scratch directory, not in the home.
    qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
    // The harness always starts from a port the system reported free, because the window's port
    // field refuses 0.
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
    // Another suite may bind the chosen port first; choose again then.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (attempt > 0) {
            qWarning("port %d was taken; trying another", settings.port);
            // Destroying the window stops its listener before a new port is tried.
            window.reset();
            settings.port = FreeLoopbackPort();
        }
        CServerDlg& w = Open();
        w.OnConnect();
        for (int i = 0; i < 500 && !w.Listener().IsStarted(); ++i) QTest::qWait(10);
        // Listening is reported by the status line and the buttons.
        for (int i = 0; i < 500 && w.Listener().BoundPort() == 0; ++i) QTest::qWait(10);
        // A window bound to another port, or to none after about five seconds, counts as a lost
        // race, and the loop tries again.
        if (w.Listener().BoundPort() != settings.port) continue;
        QTest::qWait(20);
        return w;
    }
    // After five failed attempts the last window is returned as it is, and the test's own checks
    // report the failure.
    return *window;
}

bool ServerWindowHarness::Join(const char* nameUtf8, const char* placeUtf8) {
    const auto reply =
        Request(Port(), BuildRequest(REQ_SET_PLACE, 0, {Sjis(nameUtf8), Sjis(placeUtf8)}));
    // A join is answered by exactly eight bytes: the answer code, then the status, each read as a
    // 32-bit value.
    if (reply && reply->size() == 8 && GetU32(reply->data()) == ANS_SET_PLACE &&
        GetU32(reply->data() + 4) == ST_OK)
        return true;
    qWarning("join of %s was not answered", nameUtf8);
    return false;
}

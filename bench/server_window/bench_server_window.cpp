// How fast place changes are carried out with the server window open (10,000
// participants in 500 organisations, the root selected and the descendants'
// participants listed) compared with the table alone, in one run:
//   in process: the WM_SERVER_REQUEST handler called directly;
//   loopback:   one client sending framed requests over TCP, one at a time.
//
//   bench_server_window [participants] [requests]
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "control_layout.h"
#include "loopback_client.h"
#include "qt_list_view.h"
#include "server_dlg.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string NameOf(int i) {
    // 25 divisions x 20 sections = 500 organisations of 20 people each.
    char buffer[64];
    const int org = i % 500;
    std::snprintf(buffer, sizeof buffer, "Div%02d\\Sec%02d\\Person%05d", org / 20, org % 20, i);
    return buffer;
}

Block SetPlaceBlock(int who, int round) {
    return BuildRequest(REQ_SET_PLACE, 0, {NameOf(who), "Place" + std::to_string(round % 7)});
}

void Fill(CServerCore& core, int participants) {
    for (int i = 0; i < participants; ++i) core.SetParticipantPlace(NameOf(i), "Office", false);
    core.RefillList();
}

// Requests per second through the handler itself.
double InProcess(CServerCore& core, int participants, int requests, bool pumpEvents) {
    const auto start = Clock::now();
    for (int r = 0; r < requests; ++r) {
        const Block block = SetPlaceBlock((r * 7919) % participants, r);
        REQUEST_EXCHANGE exchange;
        exchange.hRequest = block.data();
        exchange.cbRequest = static_cast<std::uint32_t>(block.size());
        core.OnServerRequest(exchange);
        if (pumpEvents && r % 16 == 0) QCoreApplication::processEvents();
    }
    if (pumpEvents) QCoreApplication::processEvents();
    return requests / std::chrono::duration<double>(Clock::now() - start).count();
}

// One framed request and its 12-byte reply, without retrying a refusal.
bool Exchange(int port, const Block& request) {
    const int s = ConnectTo(port, 10, 1);
    if (s < 0) return false;
    const Block framed = Frame(request);
    std::uint8_t reply[12];
    const bool ok = SendBytes(s, std::string_view(reinterpret_cast<const char*>(framed.data()),
                                                  framed.size())) &&
                    ReadExactly(s, reply, sizeof reply);
    ::close(s);
    return ok;
}

// Requests per second from one client over loopback. `wait` runs while
// the client works and returns when it is told the client is done: the
// window's event loop, or a plain wait for the headless runner.
template <typename Wait, typename Done>
double Loopback(int port, int participants, int requests, Wait wait, Done done) {
    std::atomic<int> failures{0};
    const auto start = Clock::now();
    std::thread client([&] {
        for (int r = 0; r < requests; ++r)
            if (!Exchange(port, SetPlaceBlock((r * 7919) % participants, r))) ++failures;
        done();
    });
    wait();
    client.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (failures > 0) std::fprintf(stderr, "%d requests failed\n", failures.load());
    return requests / seconds;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const int participants = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int requests = argc > 2 ? std::atoi(argv[2]) : 20000;
    const int loopbackRequests = requests / 4;
    QApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
    ProgramInfo program;
    program.directory = QFile::encodeName(dir.path()).toStdString();
    program.path = program.directory + "/DODarova";

    // Without views: the table alone, as the headless server runs it.
    CServerCore bare(program.directory, 300);
    Fill(bare, participants);
    const double bareInProcess = InProcess(bare, participants, requests, false);

    CRequestListener bareListener;
    EventLoopWindow bareWindow([&bare](UINT msg, WPARAM, LPARAM lParam) -> LRESULT {
        if (msg == WM_SERVER_REQUEST && lParam != 0)
            return bare.OnServerRequest(*reinterpret_cast<REQUEST_EXCHANGE*>(lParam));
        return 0;
    });
    bareListener.StartListening(&bareWindow, 0);
    while (bareListener.BoundPort() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const double bareLoopback = Loopback(
        bareListener.BoundPort(), participants, loopbackRequests, [] {}, [] {});
    bareListener.CloseListenSocket(false);

    // With the window: the root selected and every descendant listed.
    ServerSettings settings;
    settings.savePersons = 0;
    settings.port = FreeLoopbackPort();
    CServerDlg window(program, settings);
    window.MessageBoxes().SetQuiet(true);
    window.ShowAtStartUp();
    Fill(window.Core(), participants);
    auto* tree = window.findChild<QTreeWidget*>(ControlName(1018));
    tree->setCurrentItem(tree->topLevelItem(0));
    window.findChild<QAction*>(ControlName(32777))->trigger();
    QCoreApplication::processEvents();
    std::printf("list rows shown: %d\n", window.ListView().RowCount());

    const double windowInProcess = InProcess(window.Core(), participants, requests, true);

    window.OnConnect();
    while (window.Listener().BoundPort() == 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QEventLoop loop;
    const double windowLoopback = Loopback(
        window.Listener().BoundPort(), participants, loopbackRequests, [&loop] { loop.exec(); },
        [&loop] { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); });

    std::printf("participants %d, organisations 500\n", participants);
    std::printf("in process (%d requests): headless %.0f/s, window %.0f/s, ratio %.2f\n", requests,
                bareInProcess, windowInProcess, windowInProcess / bareInProcess);
    std::printf("loopback   (%d requests): headless %.0f/s, window %.0f/s, ratio %.2f\n",
                loopbackRequests, bareLoopback, windowLoopback, windowLoopback / bareLoopback);
    return 0;
}

// How fast place changes are carried out with the server window open (10,000
// participants in 500 organisations, the root selected and the descendants'
// participants listed) compared with the server without a window, in one run:
//   in process: the WM_SERVER_REQUEST handler called directly, on a table
//               with views and on one without (what the headless server
//               calls for each request);
//   loopback:   one client sending framed requests over TCP, one at a time,
//               to the window in this process and to the real headless
//               server (DODarova --headless, a child process that handles
//               each request on the thread that serves its connection).
// Every request block is built before the clock starts, and the two sides
// of each comparison take turns in slices of the run.
//
//   bench_server_window [participants] [requests]
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "control_layout.h"
#include "loopback_client.h"
#include "qt_list_view.h"
#include "server_dlg.h"
#include "server_process.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string NameOf(int i) {
    // 25 divisions x 20 sections = 500 organisations of 20 people each.
    char buffer[64];
    const int org = i % 500;
    std::snprintf(buffer, sizeof buffer, "Div%02d\\Sec%02d\\Person%05d", org / 20, org % 20, i);
    return buffer;
}

// Request r moves participant (r * 7919) mod N to one of seven places: a
// spread of participants, and a place that differs from the one before.
std::vector<Block> SetPlaceBlocks(int participants, int requests, bool framed) {
    std::vector<Block> blocks;
    blocks.reserve(static_cast<std::size_t>(requests));
    for (int r = 0; r < requests; ++r) {
        Block block = BuildRequest(
            REQ_SET_PLACE, 0, {NameOf((r * 7919) % participants), "Place" + std::to_string(r % 7)});
        blocks.push_back(framed ? Frame(block) : std::move(block));
    }
    return blocks;
}

void Fill(CServerCore& core, int participants) {
    for (int i = 0; i < participants; ++i) core.SetParticipantPlace(NameOf(i), "Office", false);
    core.RefillList();
}

// Seconds the handler itself takes for these requests.
double InProcess(CServerCore& core, std::span<const Block> blocks, bool pumpEvents) {
    const auto start = Clock::now();
    int r = 0;
    for (const Block& block : blocks) {
        REQUEST_EXCHANGE exchange;
        exchange.hRequest = block.data();
        exchange.cbRequest = static_cast<std::uint32_t>(block.size());
        core.OnServerRequest(exchange);
        if (pumpEvents && ++r % 16 == 0) QCoreApplication::processEvents();
    }
    // The window shows place changes in batches: the last batch and its
    // repaint belong to the run.
    core.ShowPendingPlaces();
    if (pumpEvents) QCoreApplication::processEvents();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One framed request and its 12-byte reply, without retrying a refusal.
bool Exchange(int port, const Block& framed) {
    const int s = ConnectTo(port, 10, 1);
    if (s < 0) return false;
    std::uint8_t reply[12];
    const bool ok = SendBytes(s, std::string_view(reinterpret_cast<const char*>(framed.data()),
                                                  framed.size())) &&
                    ReadExactly(s, reply, sizeof reply);
    ::close(s);
    return ok;
}

// Seconds one client takes for these requests over loopback, one at a
// time. With `window`, its event loop runs meanwhile (the server is in this
// process); otherwise the server is another process.
double Loopback(int port, std::span<const Block> framed, bool window) {
    std::atomic<int> failures{0};
    QEventLoop loop;
    const auto start = Clock::now();
    std::thread client([&] {
        for (const Block& block : framed)
            if (!Exchange(port, block)) ++failures;
        if (window) QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    if (window) loop.exec();
    client.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (failures > 0) std::fprintf(stderr, "%d requests failed\n", failures.load());
    return seconds;
}

// The two sides take turns, a slice each, so that both meet the same
// moments of a shared machine; the side that starts alternates.
template <typename RunA, typename RunB>
std::pair<double, double> Alternate(std::size_t total, RunA a, RunB b) {
    constexpr std::size_t kSlices = 20;
    double secondsA = 0, secondsB = 0;
    const std::size_t slice = (total + kSlices - 1) / kSlices;
    for (std::size_t at = 0, k = 0; at < total; at += slice, ++k) {
        const std::size_t n = std::min(slice, total - at);
        if (k % 2 == 0) {
            secondsA += a(at, n);
            secondsB += b(at, n);
        } else {
            secondsB += b(at, n);
            secondsA += a(at, n);
        }
    }
    return {static_cast<double>(total) / secondsA, static_cast<double>(total) / secondsB};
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

    const std::vector<Block> blocks = SetPlaceBlocks(participants, requests, false);
    const std::vector<Block> framed = SetPlaceBlocks(participants, loopbackRequests, true);

    // The handler on a table without views, as the headless server calls it.
    CServerCore bare(program.directory, 300);
    Fill(bare, participants);

    // The real headless server, started on the same table from its persons
    // file (SavePersons is on by default).
    const std::string headlessDir = program.directory + "/headless";
    if (::mkdir(headlessDir.c_str(), 0700) != 0) return 1;
    {
        CServerCore seed(headlessDir, 300);
        Fill(seed, participants);
        if (!seed.SavePersonsFile()) return 1;
    }
    ServerProcess headless;
    if (!headless.StartCopy(ZV_DODAROVA_PATH, headlessDir, program.directory + "/config",
                            {"--headless", "--port", "0"})) {
        std::fprintf(stderr, "bench_server_window: cannot start %s\n", ZV_DODAROVA_PATH);
        return 1;
    }
    const auto headlessPort = headless.WaitForPort(std::chrono::seconds(20));
    if (!headlessPort) {
        std::fprintf(stderr, "bench_server_window: the headless server did not listen\n%s",
                     headless.Output().c_str());
        return 1;
    }

    // With the window: the root selected and every descendant listed.
    ServerSettings settings;
    settings.savePersons = 0;
    settings.port = FreeLoopbackPort();
    CServerDlg window(program, settings);
    window.MessageBoxes().SetQuiet(true);
    window.ShowAtStartUp();
    Fill(window.Core(), participants);
    auto* tree = window.findChild<QTreeWidget*>(QStringLiteral("organisationTree"));
    if (tree == nullptr) {
        std::fprintf(stderr, "bench_server_window: the window has no organisation tree\n");
        return 1;
    }
    tree->setCurrentItem(tree->topLevelItem(0));
    window.findChild<QAction*>(ControlName(32777))->trigger();
    QCoreApplication::processEvents();
    std::printf("list rows shown: %d\n", window.ListView().RowCount());
    window.OnConnect();
    while (window.Listener().BoundPort() == 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const int windowPort = window.Listener().BoundPort();

    const std::span<const Block> all(blocks);
    const auto [bareInProcess, windowInProcess] = Alternate(
        blocks.size(),
        [&](std::size_t at, std::size_t n) { return InProcess(bare, all.subspan(at, n), false); },
        [&](std::size_t at, std::size_t n) {
            return InProcess(window.Core(), all.subspan(at, n), true);
        });
    const std::span<const Block> wire(framed);
    const auto [headlessLoopback, windowLoopback] = Alternate(
        framed.size(),
        [&](std::size_t at, std::size_t n) {
            return Loopback(*headlessPort, wire.subspan(at, n), false);
        },
        [&](std::size_t at, std::size_t n) {
            return Loopback(windowPort, wire.subspan(at, n), true);
        });
    headless.Stop(SIGTERM, std::chrono::seconds(20));

    std::printf("participants %d, organisations 500\n", participants);
    std::printf("in process (%d requests): no views %.0f/s, window %.0f/s, ratio %.2f\n", requests,
                bareInProcess, windowInProcess, windowInProcess / bareInProcess);
    std::printf("loopback   (%d requests): headless %.0f/s, window %.0f/s, ratio %.2f\n",
                loopbackRequests, headlessLoopback, windowLoopback,
                windowLoopback / headlessLoopback);
    return 0;
}

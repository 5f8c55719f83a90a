// The server without a window. Nothing here needs a thread of its own: the
// listener's workers deliver every message while they hold the listener's
// lock, so handling a message on the worker that sends it still carries the
// requests out one at a time, in the order they arrive, and spares each
// request the hand-offs to a window thread (which cost far more than the
// request itself). The main thread only waits for a signal to stop, and
// saves once the listener has ended every worker. The lines it writes are
// UTF-8, like the listener's own texts; the labels are those the window
// shows beside the same values.
#include "headless_server.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "message_target.h"
#include "program_location.h"
#include "server_core.h"
#include "server_settings.h"
#include "service_notify.h"
#include "socket_layer.h"
#include "status_log.h"

namespace {

// What the window thread tells the waiting main thread.
struct HeadlessState {
    HeadlessState(StatusLog& l, CServerCore& c) : log(l), core(c) {}
    StatusLog& log;
    CServerCore& core;
    std::atomic<CListener*> listener{nullptr};
    std::atomic<bool> everListened{false};
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> failed{false};
    std::string lastStatus;  // under the listener's lock; read by main once it has ended
    pthread_t mainThread{};
};

// SIGUSR1 wakes the main thread when listening ends without being asked to.
constexpr int kListenerEndedSignal = SIGUSR1;

sigset_t WaitedSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, kListenerEndedSignal);
    return set;
}

constexpr WPARAM kReadyStatus = 5;

void AnnounceListening(HeadlessState& state) {
    CListener* listener = state.listener.load();
    if (listener == nullptr || listener->BoundPort() == 0) return;
    state.everListened = true;
    const std::string line = kListeningLinePrefix + std::to_string(listener->BoundPort());
    state.log.Write(line);
    NotifyServiceManager("READY=1\nSTATUS=" + line);
}

LRESULT HandleMessage(HeadlessState& state, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_SERVER_REQUEST:
            if (lParam != 0)
                state.core.OnServerRequest(*reinterpret_cast<REQUEST_EXCHANGE*>(lParam));
            return 0;
        case WM_SERVER_STATUS: {
            const char* text = lParam != 0 ? reinterpret_cast<const char*>(lParam)
                                           : ServerStatusText(static_cast<int>(wParam));
            if (text != nullptr && *text != '\0') {
                state.log.Write(text);
                state.lastStatus = text;
            }
            // The listener reports "Ready" once the socket listens, and again
            // after every request; the first one is when clients can come.
            if (wParam == kReadyStatus && lParam == 0 && !state.everListened)
                AnnounceListening(state);
            return 0;
        }
        case WM_SERVER_INFO:
            if (wParam == 0 && lParam != 0) {
                state.log.Write(std::string("IPｱﾄﾞﾚｽ ") + reinterpret_cast<const char*>(lParam));
            } else if (wParam == 2 && lParam != 0) {
                state.log.Write(std::string("ﾎｽﾄ名 ") + reinterpret_cast<const char*>(lParam));
            } else if (wParam == 1 && lParam != 1) {
                state.log.Write("未接続");
                if (!state.stopRequested) {
                    state.failed = true;
                    pthread_kill(state.mainThread, kListenerEndedSignal);
                }
            }
            return 0;
        default:
            return 0;
    }
}

// Stands in for the window: runs each message on the thread that sends it.
class DirectTarget : public IMessageTarget {
public:
    explicit DirectTarget(HeadlessState& state) : state_(state) {}
    LRESULT SendMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
        // The listener already sends under its lock; this one keeps the
        // state safe even for a sender that does not.
        std::lock_guard lock(mutex_);
        return HandleMessage(state_, msg, wParam, lParam);
    }
    bool PostMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
        SendMessage(msg, wParam, lParam);
        return true;
    }

private:
    HeadlessState& state_;
    std::recursive_mutex mutex_;
};

int WaitForStop(const sigset_t& set, HeadlessState& state) {
    for (;;) {
        int sig = 0;
        if (sigwait(&set, &sig) != 0) continue;
        if (sig == kListenerEndedSignal) {
            if (state.failed) return sig;
            continue;
        }
        return sig;
    }
}

}  // namespace

int RunHeadless(const HeadlessOptions& options) {
    // Blocked before any thread starts, so every thread inherits the mask and
    // only sigwait below receives these signals.
    const sigset_t waited = WaitedSignals();
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &waited, &previous);
    signal(SIGPIPE, SIG_IGN);  // a client that vanishes must not end the server

    const ProgramInfo program = ProgramInfo::Current();
    const std::string directory =
        DataDirectoryFor(program, kServerAppName, options.programDirectory);
    if (std::string error; !MakeDataDirectory(directory, error)) {
        const bool journal = IsJournalStream(fileno(stderr), std::getenv("JOURNAL_STREAM"));
        std::fprintf(stderr, "%sDODarova: cannot make the data folder: %s\n", journal ? "<3>" : "",
                     error.c_str());
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        return 1;
    }

    ServerSettings settings;
    LoadSettings(settings, directory);

    CServerCore core(directory, program.version);
    core.m_rootName = settings.rootName;
    core.m_viewFlags = settings.viewFlags;
    core.m_currentPath = settings.currentPath;
    if (settings.savePersons == 1) core.LoadPersonsFile();

    StatusLog log(stderr);
    HeadlessState state(log, core);
    state.mainThread = pthread_self();
    const int port = options.port ? *options.port : (settings.port & 0xFFFF);
    log.Write("DODarova " + VersionDisplay(program.version) + ", " +
              std::to_string(core.m_arrNames.size()) + " participants loaded");

    int exitCode = 0;
    {
        DirectTarget window(state);
        auto listener = std::make_unique<CRequestListener>();
        state.listener = listener.get();
        listener->StartListening(&window, static_cast<std::uint16_t>(port));

        const int sig = WaitForStop(waited, state);
        if (sig == SIGINT || sig == SIGTERM) {
            log.Write(sig == SIGINT ? "SIGINT: stopping" : "SIGTERM: stopping");
        }
        state.stopRequested = true;
        NotifyServiceManager("STOPPING=1");
        listener->CloseListenSocket(false);
        // The listener waits for its workers; after that nothing touches
        // the table but this thread.
        listener.reset();
        state.listener = nullptr;

        if (state.failed) {
            exitCode = 1;
            std::string reason = state.lastStatus.empty() ? "listening ended" : state.lastStatus;
            if (state.everListened) {
                log.Write("listening on port " + std::to_string(port) + " ended: " + reason,
                          LogLevel::Error);
            } else {
                log.Write("cannot listen on port " + std::to_string(port) + ": " + reason,
                          LogLevel::Error);
            }
        }
    }

    // A server that never listened has changed nothing worth writing back.
    if (state.everListened) {
        if (settings.savePersons == 1 && !core.SavePersonsFile()) {
            log.Write("PERSONS.INI could not be written: " + core.PersonsPath(), LogLevel::Error);
            exitCode = exitCode == 0 ? 1 : exitCode;
        }
        SaveSettings(settings, directory);
    }

    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return exitCode;
}

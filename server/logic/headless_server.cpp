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
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

#include "allow_list.h"
#include "message_target.h"
#include "profile_store.h"
#include "program_location.h"
#include "server_core.h"
#include "server_settings.h"
#include "service_notify.h"
#include "socket_layer.h"
#include "status_log.h"
#include "web_board_host.h"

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
    std::atomic<int> boundPort{0};  // the port listened on, once known
    bool verbose = false;
    // The last error text, the reason when listening ends by itself; under
    // the listener's lock, read by main once the listener has ended.
    std::string lastError;
    pthread_t mainThread{};
};

// SIGUSR1 wakes the main thread when listening ends without being asked to.
constexpr int kListenerEndedSignal = SIGUSR1;

sigset_t WaitedSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, kListenerEndedSignal);
    return set;
}

void AnnounceListening(HeadlessState& state) {
    CListener* listener = state.listener.load();
    if (listener == nullptr || listener->BoundPort() == 0) return;
    state.everListened = true;
    state.boundPort = listener->BoundPort();
    const std::string line = kListeningLinePrefix + std::to_string(listener->BoundPort());
    state.log.Write(line);
    NotifyServiceManager("READY=1\nSTATUS=" + line);
}

// The lines every request brings: receiving, bytes so far, sending, and the
// "Ready" after it (the first "Ready" announces the listening itself).
bool IsRequestProgress(const HeadlessState& state, const WM_SERVER_STATUS& status) {
    switch (status.status) {
        case ServerStatus::Receiving:
            return true;
        case ServerStatus::Ready:
            return state.everListened;
        case ServerStatus::Text:
            return status.text != nullptr && std::strncmp(status.text, "Socket:", 7) == 0;
        default:
            return false;
    }
}

void OnStatus(HeadlessState& state, const WM_SERVER_STATUS& status) {
    const char* text = status.text != nullptr ? status.text : ServerStatusText(status.status);
    const bool progress = IsRequestProgress(state, status);
    if (*text != '\0' && (state.verbose || !progress)) state.log.Write(text);
    if (status.status == ServerStatus::Text && *text != '\0' && !progress) state.lastError = text;
    // The listener reports "Ready" once the socket listens, and again
    // after every request; the first one is when clients can come.
    if (status.status == ServerStatus::Ready && !state.everListened) AnnounceListening(state);
}

void OnInfo(HeadlessState& state, const WM_SERVER_INFO& info) {
    switch (info.kind) {
        case ServerInfoKind::Address:
            if (info.text != nullptr) state.log.Write(std::string("IPｱﾄﾞﾚｽ ") + info.text);
            break;
        case ServerInfoKind::HostName:
            if (info.text != nullptr) state.log.Write(std::string("ﾎｽﾄ名 ") + info.text);
            break;
        case ServerInfoKind::Started:
            if (info.started) break;
            state.log.Write("未接続");
            if (!state.stopRequested) {
                state.failed = true;
                pthread_kill(state.mainThread, kListenerEndedSignal);
            }
            break;
    }
}

MessageResult HandleMessage(HeadlessState& state, const WindowMessage& message) {
    std::visit(MessageVisitor{
                   [&](const WM_SERVER_REQUEST& request) {
                       if (request.exchange != nullptr)
                           state.core.OnServerRequest(*request.exchange);
                   },
                   [&](const WM_SERVER_STATUS& status) { OnStatus(state, status); },
                   [&](const WM_SERVER_INFO& info) { OnInfo(state, info); },
                   [](const auto&) {},
               },
               message);
    return 0;
}

// Stands in for the window: runs each message on the thread that sends it.
class DirectTarget : public IMessageTarget {
public:
    explicit DirectTarget(HeadlessState& state) : m_state(state) {}
    MessageResult SendMessage(const WindowMessage& message) override {
        // The listener already sends under its lock; this one keeps the
        // state safe even for a sender that does not.
        std::lock_guard lock(m_mutex);
        return HandleMessage(m_state, message);
    }
    bool PostMessage(const WindowMessage& message) override {
        SendMessage(message);
        return true;
    }
    // Returns once no message is being delivered, so that everything the
    // listener's threads did up to their last message is done before what
    // the caller does next (destroying the listener).
    void WaitForDelivery() { std::lock_guard lock(m_mutex); }

private:
    HeadlessState& m_state;
    std::mutex m_mutex;  // no message handler sends another: never taken twice
};

const char* StopLine(int sig) {
    switch (sig) {
        case SIGINT:
            return "SIGINT: stopping";
        case SIGTERM:
            return "SIGTERM: stopping";
        case SIGHUP:
            return "SIGHUP: stopping";
        default:
            return nullptr;
    }
}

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

// The folder for the settings and the table, made if missing; nothing when
// it cannot be made (said on standard error).
std::optional<std::string> MakeDataFolder(const ProgramInfo& program,
                                          const HeadlessOptions& options) {
    std::string directory = DataDirectoryFor(program, kServerAppName, options.programDirectory);
    if (std::string error; !MakeDataDirectory(directory, error)) {
        const bool journal = IsJournalStream(fileno(stderr), std::getenv("JOURNAL_STREAM"));
        std::fprintf(stderr, "%sDODarova: cannot make the data folder: %s\n", journal ? "<3>" : "",
                     error.c_str());
        return std::nullopt;
    }
    return directory;
}

// The table as the settings and the persons file leave it; saving runs from
// here on when the settings ask for it.
void LoadTable(CServerCore& core, const ServerSettings& settings, StatusLog& log) {
    core.m_rootName = settings.rootName;
    core.m_viewSettings.viewFlags = settings.viewFlags;
    core.m_viewSettings.currentPath = settings.currentPath;
    if (settings.savePersons == 1) {
        core.LoadPersonsFile();
        core.StartPersonsSaving([&log](const std::string& path) {
            log.Write("PERSONS.INI could not be written: " + path);
        });
    }
}

// A list that cannot be read lets nobody in rather than everyone: false.
bool SetAllowList(AllowGate& gate, const ServerSettings& settings, StatusLog& log) {
    std::string badEntry;
    auto allowList = AllowList::Parse(settings.web.allowFrom, &badEntry);
    if (!allowList) {
        log.Write("AllowFrom: not an address or network: " + badEntry);
        return false;
    }
    gate.SetList(std::move(*allowList));
    return true;
}

// The web board on --http-port, else on HttpPort unless that is 0; false
// when it was wanted and did not start.
bool StartWebBoard(WebBoardHost& web, const HeadlessOptions& options,
                   const ServerSettings& settings, StatusLog& log) {
    const int httpPort = options.httpPort ? *options.httpPort : settings.web.httpPort;
    const bool webWanted = options.httpPort.has_value() || httpPort != 0;
    if (!webWanted) return true;
    if (httpPort < 0 || httpPort > 65535) {
        log.Write("HttpPort out of range: " + std::to_string(httpPort));
        return false;
    }
    return web.Start(settings.web.httpAddress, httpPort);
}

// Listens on `port` until a signal of `waited` arrives, then stops the web
// board and the listener. 1 when listening failed, else 0.
int ServeUntilStopped(HeadlessState& state, WebBoardHost& web, AllowGate& gate,
                      const ServerSettings& settings, int port, const sigset_t& waited) {
    StatusLog& log = state.log;
    DirectTarget window(state);
    auto listener = std::make_unique<CRequestListener>();
    state.listener = listener.get();
    web.WatchListener(*listener);  // stopped before the listener goes
    listener->SetAllowGate(&gate);
    listener->SetLimits(settings.connectionLimits);
    listener->StartListening(&window, static_cast<std::uint16_t>(port));

    const int sig = WaitForStop(waited, state);
    if (const char* line = StopLine(sig)) log.Write(line);
    state.stopRequested = true;
    NotifyServiceManager("STOPPING=1");
    web.Stop();
    listener->CloseListenSocket(false);
    window.WaitForDelivery();
    // The listener waits for its workers; after that nothing touches
    // the table but this thread and the saving thread.
    listener.reset();
    state.listener = nullptr;

    if (!state.failed) return 0;
    const std::string reason = state.lastError.empty() ? "listening ended" : state.lastError;
    if (state.everListened) {
        log.Write(
            "listening on port " + std::to_string(state.boundPort.load()) + " ended: " + reason,
            LogLevel::Error);
    } else {
        log.Write("cannot listen on port " + std::to_string(port) + ": " + reason, LogLevel::Error);
    }
    return 1;
}

// Every way of ending writes back, a start that could not listen too: the
// settings as read, the table as loaded. The exit code, made 1 when the
// table could not be written.
int SaveAtEnd(CServerCore& core, const ServerSettings& settings, const ServerStorePaths& store,
              StatusLog& log, int exitCode) {
    core.StopPersonsSaving();
    if (settings.savePersons == 1 && !core.SavePersonsFile()) {
        log.Write("PERSONS.INI could not be written: " + core.PersonsPath(), LogLevel::Error);
        exitCode = exitCode == 0 ? 1 : exitCode;
    }
    if (!SaveSettings(settings, store)) {
        log.Write("the settings could not be written: " +
                      ((settings.optionBits & static_cast<int>(OPTION_USE_INI)) != 0
                           ? store.iniPath
                           : CProfileStore::RegistryFilePath(store.keyPath)),
                  LogLevel::Error);
    }
    return exitCode;
}

}  // namespace

int RunHeadless(const HeadlessOptions& options) {
    const ProgramInfo program = ProgramInfo::Current();
    const std::optional<std::string> directory = MakeDataFolder(program, options);
    if (!directory) return 1;
    const ServerStorePaths store = ServerStorePathsFor(program.path, *directory);

    ServerSettings settings;
    LoadSettings(settings, store);
    if (!options.port && (settings.port < 1 || settings.port > 65535)) {
        std::fprintf(stderr,
                     "DODarova: the setting \"Port\" holds %d, which is no port: use 1 to "
                     "65535\n",
                     settings.port);
        return 2;
    }
    const int port = options.port ? *options.port : settings.port;

    // Blocked before any thread starts, so every thread inherits the mask and
    // only sigwait below receives these signals.
    const sigset_t waited = WaitedSignals();
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &waited, &previous);
    signal(SIGPIPE, SIG_IGN);  // a client that vanishes must not end the server

    StatusLog log(stderr);
    CServerCore core(*directory, program.version);
    LoadTable(core, settings, log);

    HeadlessState state(log, core);
    state.mainThread = pthread_self();
    state.verbose = options.verbose;
    log.Write("DODarova " + VersionDisplay(program.version) + ", " +
              std::to_string(core.Table().Size()) + " participants loaded");

    AllowGate gate([&log](const std::string& text) { log.Write(text); });
    if (!SetAllowList(gate, settings, log)) {
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        return 1;
    }
    WebBoardHost web(core, gate, [&log](const std::string& text) { log.Write(text); });
    if (!StartWebBoard(web, options, settings, log)) {
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        return 1;
    }

    const int exitCode = ServeUntilStopped(state, web, gate, settings, port, waited);
    const int finalCode = SaveAtEnd(core, settings, store, log, exitCode);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return finalCode;
}

/*
 * Runs one parsed command against the server by driving the same client core the window client
 * uses. RunCli loads the window client's settings, applies the command-line overrides and converts
 * texts to Shift-JIS, refusing early with usage exit codes. It then builds a CliView standing in
 * for the window and clipboard, a CClientCore, and a CliMessageLoop that dispatches the core's
 * messages on this thread. QueueCommand starts the command and RunUntil waits for the exchange or
 * a deadline. The Exchange filled by NoteExchange and the view's captured state then decide the
 * output and exit code through ExchangeFailure and CommandResult.
 */
#include "cli_run.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <span>
#include <thread>

#include "cli_output.h"
#include "client_core.h"
#include "client_settings.h"
#include "client_texts.h"
#include "name_filter.h"
#include "program_location.h"
#include "text_codec.h"

namespace {

// How much longer than the exchange's own limit the whole run may take, for
// resolving and connecting.
constexpr int kConnectGraceSeconds = 15;

const char* const kNoAnswer = "サーバーから応答がありませんでした";
const char* const kUnreadableAnswer = "サーバーの応答を読めませんでした";

// What the core tells the window, kept for the run's result.
class CliView : public IClientView, public IClipboard {
public:
    // Keeps the last status text. WhoResult and VersionResult compare it with known texts to judge
    // the outcome.
    void SetStatusText(const std::string& utf8) override { status = utf8; }
    // Only notes that a list arrived. The names and places are read afterwards from the core's own
    // members.
    void ShowEveryone(const std::vector<std::string>&, const std::vector<std::string>&) override {
        gotList = true;
    }
    bool EveryoneWindowExists() const override { return false; }
    void SetEveryoneRootName(const std::string& sjis) override { rootName = sjis; }
    IClipboard* Clipboard() override { return this; }
    // Hands the core the text prepared by ReadClipInput for clip-put, and reports success every
    // time.
    bool Read(ClipboardContent& content) override {
        content = toPut;
        return true;
    }
    // Captures what clip-get received, so CommandResult can print it.
    bool Write(const ClipboardContent& content) override {
        got = content;
        return true;
    }

    std::string status;
    bool gotList = false;
    std::optional<std::string> rootName;
    ClipboardContent toPut;
    std::optional<ClipboardContent> got;
};

// What the connector reported during the exchange.
struct Exchange {
    // Set by RunCli's handler only after the core has handled WM_SOCK_DONE; RunUntil stops on it.
    bool done = false;
    bool sent = false;
    bool replied = false;
    std::string networkError;
    // Stays 0 when no reply with a full header arrived, which ExchangeFailure treats as no answer.
    std::uint32_t replyCode = 0;
    std::uint32_t replyStatus = 0;
    std::optional<std::uint32_t> serverVersion;
};

// The message goes to err with a trailing newline; out stays empty.
CliResult Fail(int code, const std::string& message) {
    CliResult r;
    r.exitCode = code;
    r.err = message + "\n";
    return r;
}

// Shift-JIS of a command-line text; none after telling which characters
// Shift-JIS cannot carry.
std::optional<std::string> ToSjis(const std::string& utf8, const char* what, CliResult& failure) {
    std::string unconvertible;
    auto sjis = SjisFromUtf8(utf8, &unconvertible);
    // The characters that could not be converted are passed through TerminalSafe before they are
    // shown.
    if (!sjis) {
        failure = Fail(kExitUsage, std::string(what) + "にシフトJISで表せない文字があります: " +
                                       TerminalSafe(unconvertible));
    }
    return sjis;
}

// Only these three commands act under the user's own name on the board. The others can run with an
// empty name.
bool NeedsOwnName(CliCommand c) {
    return c == CliCommand::SetPlace || c == CliCommand::Leave || c == CliCommand::Rename;
}

std::string VersionText(std::uint32_t version) { return VersionDisplay(version); }

// The command line's host, port and name over the settings, checked. A
// refusal comes back as the run's result.
std::optional<CliResult> ApplyOptions(const CliOptions& options, ClientSettings& settings) {
    // Command-line values replace the loaded settings before the checks. An unusable port is
    // refused whether it came from the settings or from --server.
    CliResult failure;
    if (options.host) settings.serverAddress = *options.host;
    if (options.port) settings.port = *options.port;
    if (options.name) {
        auto name = ToSjis(*options.name, "名前", failure);
        if (!name) return failure;
        settings.myName = *name;
    }
    if (!IsValidPort(settings.port))
        return Fail(kExitUsage, BadPortStatus(settings.port) + ": " + PortRangeMessage());
    if (NeedsOwnName(options.command) && settings.myName.empty())
        return Fail(kExitUsage, std::string(kTextNoName) + " (--name で指定できます)");
    // The limit applies to Shift-JIS bytes, so a name made of double-byte characters reaches it at
    // half as many characters.
    if (settings.myName.size() > kMaxNameBytes)
        return Fail(kExitUsage,
                    "名前が長すぎます (" + std::to_string(kMaxNameBytes) + " バイトまで)");
    return std::nullopt;
}

// The command's own text in Shift-JIS, refused here rather than sent for the
// server to drop without a word.
std::optional<CliResult> CommandText(const CliOptions& options, std::string& text) {
    // Only Who, SetPlace and Rename carry a text. For the other commands, text stays empty and
    // nothing is checked.
    if (options.command != CliCommand::Who && options.command != CliCommand::SetPlace &&
        options.command != CliCommand::Rename)
        return std::nullopt;
    const char* what = options.command == CliCommand::Who        ? "絞り込みの文字"
                       : options.command == CliCommand::SetPlace ? "所在"
                                                                 : "新しい名前";
    CliResult failure;
    auto sjis = ToSjis(options.text, what, failure);
    if (!sjis) return failure;
    text = *sjis;
    const std::size_t limit =
        options.command == CliCommand::SetPlace ? kMaxPlaceBytes : kMaxNameBytes;
    // The Who filter is converted but not length-limited. A place is limited by kMaxPlaceBytes and
    // a new name by kMaxNameBytes.
    if (options.command != CliCommand::Who && text.size() > limit)
        return Fail(kExitUsage,
                    std::string(what) + "が長すぎます (" + std::to_string(limit) + " バイトまで)");
    return std::nullopt;
}

// What "clip-put" sends: standard input, which must be text Shift-JIS can carry.
std::optional<CliResult> ReadClipInput(const CliContext& context, CliView& view) {
    // Without a readInput function, the input counts as unreadable and the run exits with the
    // usage code.
    std::optional<std::string> input =
        context.readInput ? context.readInput() : std::optional<std::string>();
    if (!input)
        return Fail(kExitUsage, "標準入力を読めませんでした (" +
                                    std::to_string(kMaxClipInputBytes) + " バイトまで)");
    CliResult failure;
    // The Shift-JIS form is used only for the check. The UTF-8 input itself is stored for the core
    // to read through CliView::Read.
    if (!ToSjis(*input, "標準入力", failure)) return failure;
    view.toPut.hasText = true;
    view.toPut.text = std::move(*input);
    return std::nullopt;
}

// Notes what the connector reports about the exchange; its end is noted
// once the core has handled it.
void NoteExchange(Exchange& exchange, const WindowMessage& message) {
    // Records facts without consuming the message; RunCli's handler still passes every message to
    // the core afterwards.
    std::visit(MessageVisitor{
                   [&](const WM_SOCK_STATUS& status) {
                       // Keeps the last text status. ExchangeFailure shows it as a network error
                       // when no reply came.
                       if (status.status == ClientStatus::Text && status.text != nullptr)
                           exchange.networkError = status.text;
                   },
                   [&](const WM_SOCK_SENT&) { exchange.sent = true; },
                   [&](const WM_SOCK_REPLY& reply) {
                       exchange.replied = true;
                       // A reply counts as received even when it is too short to read. That leaves
                       // replyCode at 0, which ExchangeFailure reports as no answer.
                       if (reply.block.data() == nullptr || reply.block.size() < kBlockHeaderSize)
                           return;
                       const BlockReader block(reply.block);
                       exchange.replyCode = block.Code();
                       exchange.replyStatus = block.Second();
                       // Only a version answer carries a server version, read from the first
                       // payload value.
                       if (block.Code() == ANS_VERSION)
                           exchange.serverVersion = block.PayloadU32(0);
                   },
                   [](const auto&) {},
               },
               message);
}

// Queues the command's requests on the core.
void QueueCommand(CClientCore& core, ClientSettings& settings, CliCommand command,
                  const std::string& text) {
    switch (command) {
        case CliCommand::Who:
            core.QueueRequest(REQ_GET_ALL);
            break;
        case CliCommand::SetPlace:
            // The temporary place carries the text, as the window's
            // temporary place dialog does.
            settings.tempPlace = text;
            core.SetCurrentSelection(core.PlaceCount() - 1);
            core.Join();
            break;
        case CliCommand::Leave:
            core.Leave();
            break;
        case CliCommand::Rename:
            // The old name is passed before settings.myName is overwritten with the new one.
            core.Rename(settings.myName, text);
            settings.myName = text;
            break;
        case CliCommand::VersionCheck:
            core.CheckVersion();
            break;
        case CliCommand::RootName:
            core.QueueRequest(REQ_ROOT_NAME);
            break;
        case CliCommand::ClipGet:
            core.GetClipboard();
            break;
        case CliCommand::ClipPut:
            core.PutClipboard();
            break;
        default:
            break;
    }
}

// The messages of this thread, dispatched as they arrive until the exchange
// is done or the deadline passes.
class CliMessageLoop {
public:
    // The wake callback sets m_woken under the mutex before signalling. Because RunUntil waits on
    // that flag, a message posted before the wait starts is not lost.
    explicit CliMessageLoop(MessageHandler handler)
        : m_target(std::move(handler), [this] {
              std::lock_guard lock(m_wakeMutex);
              m_woken = true;
              m_wakeCv.notify_one();
          }) {
        m_target.SetOwnerThread(std::this_thread::get_id());
    }

    MessageQueueTarget& Target() { return m_target; }

    void RunUntil(const Exchange& exchange, std::chrono::steady_clock::time_point deadline) {
        // done is checked after each Dispatch, since the handler sets it while dispatching. A wait
        // that ends at the deadline still dispatches once before the loop ends.
        while (!exchange.done && std::chrono::steady_clock::now() < deadline) {
            {
                std::unique_lock lock(m_wakeMutex);
                m_wakeCv.wait_until(lock, deadline, [&] { return m_woken; });
                // The flag is cleared under the lock before dispatching. A post made during
                // Dispatch sets it again, so the next wait returns at once.
                m_woken = false;
            }
            m_target.Dispatch();
        }
    }

private:
    std::mutex m_wakeMutex;
    std::condition_variable m_wakeCv;
    bool m_woken = false;
    // Declared after the mutex and condition variable, so those are built before the target's wake
    // callback exists and are destroyed after the target.
    MessageQueueTarget m_target;
};

// A failure the exchange itself shows (no answer, a refusal), before the
// command looks at what came back.
std::optional<CliResult> ExchangeFailure(const CliOptions& options, const Exchange& exchange) {
    // Not done means the deadline passed first. That is reported as a timeout with the unreachable
    // exit code.
    if (!exchange.done) return Fail(kExitUnreachable, WSAErrorText(WSAETIMEDOUT));
    // A leave succeeds once its request was sent without a network error, whatever the reply. This
    // test comes before the reply checks, so a leave needs no reply.
    if (options.command == CliCommand::Leave && exchange.sent && exchange.networkError.empty())
        return CliResult{};
    // A network error decides the result only when no reply arrived.
    if (!exchange.networkError.empty() && !exchange.replied)
        return Fail(kExitUnreachable, TerminalSafe(exchange.networkError));
    if (!exchange.replied || exchange.replyCode == 0) return Fail(kExitRefused, kNoAnswer);
    if (exchange.replyStatus != ST_OK) {
        const std::string said = ReplyStatusText(exchange.replyStatus);
        // Uses the text for the status when there is one, otherwise the bare status number.
        return Fail(kExitRefused, said.empty()
                                      ? "サーバーが状態 " + std::to_string(exchange.replyStatus) +
                                            " で応答しました"
                                      : said);
    }
    return std::nullopt;
}

// "who": everyone the filter text lets through, as columns or JSON.
CliResult WhoResult(const CliOptions& options, const CliView& view, const CClientCore& core,
                    const std::string& filterText) {
    // A missing list is accepted only when the status says there are no participants; otherwise
    // the answer counts as unreadable.
    if (!view.gotList && view.status != kTextNoParticipants)
        return Fail(kExitRefused, kUnreadableAnswer);
    std::vector<std::string> names;
    std::vector<std::string> places;
    NameFilter filter;
    filter.SetText(filterText);
    // Reads the core's name and place lists in step, indexing places by the names' positions.
    for (std::size_t i = 0; i < core.m_everyoneNames.size(); ++i) {
        const std::string& place = core.m_everyonePlaces[i];
        if (!filter.Matches(core.m_everyoneNames[i], place)) continue;
        names.push_back(core.m_everyoneNames[i]);
        places.push_back(place);
    }
    CliResult r;
    r.out = options.json ? WhoJson(names, places) : WhoColumns(names, places);
    return r;
}

CliResult VersionResult(const CliContext& context, const CliView& view, const Exchange& exchange) {
    // The reply must be a version answer. Both versions are shown on success and on mismatch, with
    // "?" for an unknown server version.
    if (exchange.replyCode != ANS_VERSION) return Fail(kExitRefused, kUnreadableAnswer);
    const std::string versions =
        " (サーバー " + (exchange.serverVersion ? VersionText(*exchange.serverVersion) : "?") +
        ", このプログラム " + VersionText(context.programVersion) + ")";
    if (view.status != kTextVersionOk) return Fail(kExitRefused, kTextVersionMismatch + versions);
    CliResult r;
    r.out = view.status + versions + "\n";
    return r;
}

// The command's result from what the exchange brought back.
CliResult CommandResult(const CliOptions& options, const CliContext& context, const CliView& view,
                        const CClientCore& core, const Exchange& exchange,
                        const std::string& text) {
    CliResult r;
    switch (options.command) {
        case CliCommand::Who:
            return WhoResult(options, view, core, text);
        case CliCommand::SetPlace:
            // Success is read from the core's joined state, which must be exactly 1.
            if (core.m_joined != 1) return Fail(kExitRefused, kUnreadableAnswer);
            return r;
        case CliCommand::Rename:
            if (exchange.replyCode != ANS_RENAME) return Fail(kExitRefused, kUnreadableAnswer);
            return r;
        case CliCommand::ClipPut:
            if (exchange.replyCode != ANS_CLIP_PUT) return Fail(kExitRefused, kUnreadableAnswer);
            return r;
        case CliCommand::VersionCheck:
            return VersionResult(context, view, exchange);
        case CliCommand::RootName:
            if (!view.rootName) return Fail(kExitRefused, kUnreadableAnswer);
            r.out = TerminalSafe(Utf8FromSjis(*view.rootName)) + "\n";
            return r;
        case CliCommand::ClipGet:
            if (!view.got || !view.got->hasText)
                return Fail(kExitRefused, "共有クリップボードに文字がありません");
            // The clipboard text is printed as received, without TerminalSafe and without an added
            // newline.
            r.out = view.got->text;
            return r;
        default:
            return r;
    }
}

}  // namespace

CliResult RunCli(const CliOptions& options, const CliContext& context) {
    // Help needs neither settings nor a connection.
    if (options.command == CliCommand::Help) {
        CliResult r;
        r.out = CliUsage(context.programName);
        return r;
    }

    // The window client's settings: the same store, key and ini file.
    ClientSettings settings;
    const ClientStorePaths paths = ClientStorePathsFor(
        FileInDirectory(context.programDirectory, "ZUVuviro"), context.programDirectory);
    LoadSettings(settings, paths, DefaultUserName());
    // Each step can end the run before any connection is made, in this order: options, command
    // text, then clip-put input.
    if (auto refused = ApplyOptions(options, settings)) return *refused;
    std::string text;
    if (auto refused = CommandText(options, text)) return *refused;
    CliView view;
    if (options.command == CliCommand::ClipPut) {
        if (auto refused = ReadClipInput(context, view)) return *refused;
    }

    Exchange exchange;
    // The core and the queue reach each other; the handler is set up once
    // both exist.
    MessageHandler handler;
    // The loop forwards to handler, which is assigned only after the core exists. The core needs
    // the loop's target, and the handler needs the core.
    CliMessageLoop loop([&](const WindowMessage& message) { return handler(message); });
    // No scratch metafile: the terminal takes text only.
    CClientCore core(settings, view, context.programVersion, std::string());
    // Notes the message first, then lets the core handle it, and marks the exchange done only
    // afterwards. That way the view and core state are final when RunUntil stops.
    handler = [&](const WindowMessage& message) -> MessageResult {
        NoteExchange(exchange, message);
        const MessageResult result = core.HandleMessage(message);
        if (std::holds_alternative<WM_SOCK_DONE>(message)) exchange.done = true;
        return result;
    };
    core.SetTarget(&loop.Target());
    // The receive timeout is in milliseconds: --timeout 30 gives 30000.
    core.Connector().SetReceiveTimeout(options.waitSeconds * 1000);
    QueueCommand(core, settings, options.command, text);

    // The overall deadline adds kConnectGraceSeconds: with the default wait, 30 + 15 = 45 seconds.
    loop.RunUntil(exchange, std::chrono::steady_clock::now() +
                                std::chrono::seconds(options.waitSeconds + kConnectGraceSeconds));
    // A worker still caught in a send to this thread is let go before the
    // core waits for it.
    core.DetachWindow();
    loop.Target().Close();
    // Results are judged only after the queue is closed, from what the handler recorded.
    if (auto failed = ExchangeFailure(options, exchange)) return *failed;
    return CommandResult(options, context, view, core, exchange, text);
}

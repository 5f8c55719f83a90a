// What the server window suites share: a client that sends raw request
// blocks over loopback, and a window in a scratch program directory.
#pragma once

#include <QTemporaryDir>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "loopback_client.h"  // FreeLoopbackPort: the window's field refuses port 0
#include "protocol.h"
#include "server_dlg.h"

// Sends one framed request block and reads the reply block (without its
// length prefix); none when the server closed without replying. Blocks for
// at most a few seconds; run it off the GUI thread.
std::optional<Block> Exchange(int port, const Block& request);
std::future<std::optional<Block>> ExchangeAsync(int port, Block request);

// Runs a request while the GUI thread keeps handling events; the reply.
std::optional<Block> Request(int port, const Block& request);

// Shift-JIS from UTF-8 literals of the tests.
std::string Sjis(const char* utf8);

// A program directory and per-user settings of its own for each window.
struct ServerWindowHarness {
    QTemporaryDir dir;
    ProgramInfo program;
    ServerSettings settings;
    std::unique_ptr<CServerDlg> window;

    ServerWindowHarness();
    // Opens a window for `settings` and shows it.
    CServerDlg& Open();
    // Opens a window and starts listening on a free port.
    CServerDlg& OpenListening();
    // Sets a participant's place over the wire; false when the server did not
    // answer as it answers a join (the caller's setup has failed).
    [[nodiscard]] bool Join(const char* nameUtf8, const char* placeUtf8);
    int Port() const { return settings.port; }
};

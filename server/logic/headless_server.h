// Running the server without any window: `DODarova --headless [--port N]`.
#pragma once

#include <optional>
#include <string>

struct HeadlessOptions {
    // Listen on this port for this run only (not saved). 0 lets the kernel
    // choose, which tests use; the chosen port is written to the log.
    std::optional<int> port;
    // Serve the web board on this port for this run only (0: any free port);
    // without it the "HttpPort" setting decides (0 there: no web board).
    std::optional<int> httpPort;
    // Where PERSONS.INI, CLIPDATA.YKS, DODarova.ini and the pictures live
    // (--data-dir); empty: beside the program, or the user's data folder for
    // an installed copy (program_location.h).
    std::string programDirectory;
    // Also log the lines of every request served (receiving, progress,
    // sending, "Ready"); without it only the lines that matter to an
    // operator are written.
    bool verbose = false;
};

struct CommandLine {
    enum class Action { Run, Help, Error };
    Action action = Action::Run;
    bool headless = false;  // --headless given
    bool listen = false;    // --listen: the window listens at once, this run only
    HeadlessOptions options;
    std::string error;  // what was wrong, with Action::Error
};

CommandLine ParseCommandLine(int argc, const char* const* argv);
std::string UsageText();

// Listens at once, serves requests until SIGINT, SIGTERM or SIGHUP, then
// saves the persons file (SavePersons 1) and the settings, as it does when
// the port cannot be listened on or listening ends by itself. While it runs
// with SavePersons 1, each change reaches the persons file within about a
// second. 0 after a requested stop; 1 when the port cannot be listened on,
// listening ends by itself or the persons file cannot be written at the
// end; 2 when the "Port" setting is no port (nothing is started then).
int RunHeadless(const HeadlessOptions& options);

// The line that announces the port, as tests and scripts look for it.
inline constexpr const char* kListeningLinePrefix = "listening on port ";

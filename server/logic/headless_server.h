// Running the server without any window: `DODarova --headless [--port N]`.
#pragma once

#include <optional>
#include <string>

struct HeadlessOptions {
    // Listen on this port for this run only (not saved). 0 lets the kernel
    // choose, which tests use; the chosen port is written to the log.
    std::optional<int> port;
    // Where PERSONS.INI, CLIPDATA.YKS and DODarova.ini live; empty means the
    // directory of the running program, as always outside tests.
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

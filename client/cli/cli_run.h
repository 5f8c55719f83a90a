// One command of the terminal client, from the command line to the exit
// status: the client's own request building and reply handling (CClientCore)
// run on this thread's message queue instead of a window's.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "cli_options.h"

// The most text --clip-put takes from standard input.
inline constexpr std::size_t kMaxClipInputBytes = 8 * 1024 * 1024;

struct CliResult {
    int exitCode = kExitDone;
    std::string out;  // for standard output, UTF-8
    std::string err;  // for standard error, UTF-8, one line per message
};

struct CliContext {
    std::string programDirectory;  // where the client's ZUVuviro.ini lives
    std::string programName;       // for --help
    std::uint32_t programVersion = 0;
    // Standard input, read only by --clip-put; none when it was too long
    // or could not be read.
    std::function<std::optional<std::string>()> readInput;
};

CliResult RunCli(const CliOptions& options, const CliContext& context);

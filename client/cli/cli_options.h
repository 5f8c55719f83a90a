// The command line of the terminal client: one command, and where and as
// whom to send it. Texts arrive as UTF-8 and are kept as given here; the run
// converts them to Shift-JIS.
#pragma once

#include <optional>
#include <string>
#include <vector>

// Exit statuses.
inline constexpr int kExitDone = 0;
inline constexpr int kExitRefused = 1;      // the server refused or reported an error
inline constexpr int kExitUsage = 2;        // the command line or its texts were unusable
inline constexpr int kExitUnreachable = 3;  // the server could not be reached

// How long one exchange may wait for the server by default, in seconds.
inline constexpr int kDefaultWaitSeconds = 30;
inline constexpr int kMaxWaitSeconds = 3600;

enum class CliCommand {
    None,
    Help,
    Who,
    SetPlace,
    Leave,
    Rename,
    VersionCheck,
    RootName,
    ClipGet,
    ClipPut
};

struct CliOptions {
    CliCommand command = CliCommand::None;
    std::string text;  // --who's filter, --set-place's place, --rename's new name (UTF-8)
    bool json = false;
    std::optional<std::string> host;  // --server HOST[:PORT]
    std::optional<int> port;
    std::optional<std::string> name;  // --name (UTF-8)
    int waitSeconds = kDefaultWaitSeconds;
};

struct CliParse {
    CliOptions options;
    std::string error;  // empty when the command line is usable
};

CliParse ParseCliArguments(const std::vector<std::string>& args);

// The text of --help.
std::string CliUsage(const std::string& program);

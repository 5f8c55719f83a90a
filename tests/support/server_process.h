// A program under test or measurement run as a child process: standard
// output and error go to a log file, from which the "listening on port N"
// line is read. Every wait is bounded; a child still running when its
// ServerProcess goes away is killed, so no test leaves one behind.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

class ServerProcess {
public:
    ServerProcess() = default;
    ~ServerProcess();  // SIGKILL if still running
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Starts `program` with `args`. Its per-user store lives under
    // `configHome` (made if missing) and it sees no display, so a server runs
    // without its window. `extraEnv` entries ("NAME=value") are added.
    bool Spawn(const std::string& program, const std::vector<std::string>& args,
               const std::string& logPath, const std::string& configHome,
               const std::vector<std::string>& extraEnv = {});
    // Copies `source` into `directory` (once), which then is its program
    // directory, and starts the copy there; the log is `directory`/server.log.
    bool StartCopy(const std::string& source, const std::string& directory,
                   const std::string& configHome, const std::vector<std::string>& args,
                   const std::vector<std::string>& extraEnv = {});

    // The port of the "listening on port N" line; none when the program ends
    // or nothing comes in time.
    std::optional<int> WaitForPort(std::chrono::milliseconds timeout);
    // The exit code, or 128 + the signal that ended it; none on timeout.
    std::optional<int> WaitForExit(std::chrono::milliseconds timeout);
    // Sends `signal`, then waits as WaitForExit does.
    std::optional<int> Stop(int signal, std::chrono::milliseconds timeout);
    bool Running();
    pid_t Pid() const { return pid_; }
    // Resident memory in KiB from /proc, 0 when unknown.
    long ResidentKiB() const;
    // Everything the program wrote so far.
    std::string Output() const;

private:
    pid_t pid_ = -1;
    std::optional<int> exit_;  // kept when Running() finds the program ended
    std::string logPath_;
};

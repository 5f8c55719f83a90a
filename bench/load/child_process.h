// A program under measurement, run as a child with its standard error in a
// file, from which the "listening on port N" line is read.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();  // SIGKILL if still running
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts `program` with `args`; standard error goes to `logPath` and the
    // per-user settings under `configHome`.
    bool Start(const std::string& program, const std::vector<std::string>& args,
               const std::string& logPath, const std::string& configHome);
    std::optional<int> WaitForPort(std::chrono::milliseconds timeout);
    // Sends `signal` and waits for the exit; the exit code or 128 + signal.
    std::optional<int> Stop(int signal, std::chrono::milliseconds timeout);
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::string logPath_;
};

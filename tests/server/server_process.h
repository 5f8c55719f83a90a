// The real server program as a child process, and raw exchanges with it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class ServerProcess {
public:
    ServerProcess() = default;
    ~ServerProcess();  // kills a server that is still running
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Copies the program into `directory` (its program directory) and starts
    // it there with `args`; its per-user store lives under `configHome`.
    // Standard output and error are both collected.
    bool Start(const std::string& directory, const std::string& configHome,
               const std::vector<std::string>& args);
    // The port of the "listening on port N" line; none when the program ends
    // or nothing comes in time.
    std::optional<int> WaitForPort(std::chrono::milliseconds timeout);
    // Sends a signal and waits for the exit status; none on timeout.
    std::optional<int> Stop(int signal, std::chrono::milliseconds timeout);
    std::optional<int> WaitForExit(std::chrono::milliseconds timeout);
    std::string Output();

private:
    void Drain(int fd);
    pid_t pid_ = -1;
    std::thread drain_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string output_;
    bool closed_ = false;
};

// Connects to 127.0.0.1:port, sends `bytes` and reads until the server
// closes. None when the connection fails or the server is silent too long.
std::optional<std::string> Exchange(int port, const std::string& bytes);

// The real server program as a child process in a directory of its own, and
// raw connections to it that may behave as no honest client would.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A temporary directory removed with everything in it.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::optional<std::string> ReadWholeFile(const std::string& path);
bool WriteWholeFile(const std::string& path, const std::string& data);

class BoardProcess {
public:
    BoardProcess() = default;
    ~BoardProcess();  // SIGKILL if still running
    BoardProcess(const BoardProcess&) = delete;
    BoardProcess& operator=(const BoardProcess&) = delete;

    // Copies the program into `directory` (once) and starts it there,
    // headless on a kernel-chosen port; standard error goes to a log file
    // in the directory. `extraEnv` entries ("NAME=value") are added.
    bool Start(const std::string& directory, const std::vector<std::string>& extraEnv = {});
    // The port it announced; none when it ends or stays silent.
    std::optional<int> WaitForPort(std::chrono::milliseconds timeout);
    std::optional<int> Stop(int signal, std::chrono::milliseconds timeout);
    bool Running();
    pid_t Pid() const { return pid_; }
    // Resident memory in KiB from /proc, 0 when unknown.
    long ResidentKiB() const;
    std::string Log() const;

private:
    pid_t pid_ = -1;
    std::string directory_;
};

// A connected socket to 127.0.0.1:port with send and receive limits, or -1.
int ConnectTo(int port, int timeoutSeconds = 10);
// Sends all bytes (false on failure).
bool SendBytes(int fd, const std::string& bytes);
// Reads until the peer closes; none on a reset or time-out.
std::optional<std::string> ReadToEnd(int fd);
// One whole exchange: connect, send, read until the server closes.
std::optional<std::string> Exchange(int port, const std::string& bytes);

// What goes on the wire: the length, then the block.
std::string Framed(const std::string& block);
// [code][flags] s0 NUL s1 NUL ...
std::string RequestBlock(std::uint32_t code, std::uint32_t flags,
                         const std::vector<std::string>& strings, const std::string& tail = "");
std::uint32_t WordAt(const std::string& bytes, std::size_t offset);
std::string Word(std::uint32_t value);
// Whether the server answers REQ_ROOT_NAME with a whole, well-formed reply.
bool AnswersRootName(int port);
// Names and places of a whole ANS_GET_ALL reply (length prefix included).
std::optional<std::vector<std::pair<std::string, std::string>>> ParseEveryone(const std::string& reply);

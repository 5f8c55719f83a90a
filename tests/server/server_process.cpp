/*
 * Runs the server program as a child process, gathers its combined output on a background thread,
 * and talks to it over loopback TCP. Start spawns the child with its output going into a pipe.
 * Drain appends everything read from the pipe to output_ under mutex_ and signals changed_, and
 * WaitForPort searches that text for the listening line. WaitForExit and Stop reap the child by
 * polling waitpid and then join the drain thread, so pid_ returns to -1 once the status is known.
 * Exchange is a separate one-shot client that sends bytes and reads to end of stream.
 */
#include "server_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <regex>

extern char** environ;

namespace {

// Interval between the non-blocking waitpid polls in WaitForExit.
constexpr auto kPollStep = std::chrono::milliseconds(5);

// Turns a waitpid status into a shell-style code: the exit code for a normal exit, 128 plus the
// signal number for a kill (SIGKILL gives 137), and -1 for anything else.
int ExitStatus(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

// SIGKILL cannot be caught, so the blocking waitpid returns. Reaping comes before the join because
// the drain thread only ends once the child's end of the pipe is closed.
ServerProcess::~ServerProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    if (drain_.joinable()) drain_.join();
}

bool ServerProcess::Start(const std::string& directory, const std::string& configHome,
                          const std::vector<std::string>& args) {
    namespace fs = std::filesystem;
    const std::string program = directory + "/DODarova";
    std::error_code ec;
    // An existing file at that path is kept and run as is, not replaced.
    if (!fs::exists(program)) {
        fs::copy_file(DODAROVA_PATH, program, ec);
        if (ec) return false;
    }

    int pipeFds[2];
    // O_CLOEXEC keeps both pipe ends out of the exec'd child, except where dup2 copies the write
    // end onto descriptors 1 and 2, which do not carry the flag.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return false;

    // Copies the parent environment without XDG_CONFIG_HOME and the display variables, so the
    // child sees no display and its store goes under configHome, which is appended last.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string_view entry = *e;
        if (entry.starts_with("XDG_CONFIG_HOME=") || entry.starts_with("DISPLAY=") ||
            entry.starts_with("WAYLAND_DISPLAY=")) {
            continue;
        }
        env.emplace_back(entry);
    }
    env.push_back("XDG_CONFIG_HOME=" + configHome);
    // envp and argv point into env and argStrings, so those vectors must stay unchanged until
    // posix_spawn returns.
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    std::vector<std::string> argStrings{program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output and standard error share the one pipe, so their text interleaves in output_
    // in the order the child writes it.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    const int rc =
        ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (rc != 0) {
        // Resetting pid_ keeps the destructor, WaitForExit and Stop from acting on a value
        // posix_spawn left behind.
        pid_ = -1;
        ::close(pipeFds[0]);
        return false;
    }
    // The read end now belongs to the thread, which closes it when it is done.
    drain_ = std::thread([this, fd = pipeFds[0]] { Drain(fd); });
    return true;
}

void ServerProcess::Drain(int fd) {
    char buffer[4096];
    for (;;) {
        // EINTR is retried; any other error, or 0 once every write end is closed, ends the stream.
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        std::lock_guard lock(mutex_);
        // closed_ is set under the lock and announced, so WaitForPort stops waiting as soon as the
        // output ends.
        if (n <= 0) {
            closed_ = true;
            changed_.notify_all();
            break;
        }
        output_.append(buffer, static_cast<std::size_t>(n));
        changed_.notify_all();
    }
    ::close(fd);
}

std::optional<int> ServerProcess::WaitForPort(std::chrono::milliseconds timeout) {
    // The trailing newline makes the match wait for a whole line, so a number arriving in pieces
    // (for example "102" before "4\n") is never read short.
    static const std::regex line("listening on port ([0-9]+)\n");
    std::unique_lock lock(mutex_);
    std::optional<int> port;
    // The predicate runs under the lock at the start and after each wake-up, so output that
    // arrived before the call counts. The result is empty if the output closes first or the
    // timeout passes.
    changed_.wait_for(lock, timeout, [&] {
        std::smatch m;
        if (std::regex_search(output_, m, line)) port = std::stoi(m[1]);
        return port.has_value() || closed_;
    });
    return port;
}

std::optional<int> ServerProcess::WaitForExit(std::chrono::milliseconds timeout) {
    // No child to wait for: either it was never started or it has already been reaped.
    if (pid_ <= 0) return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        // WNOHANG returns 0 while the child is still running; polling is what lets the timeout be
        // honoured.
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            pid_ = -1;
            // The drain thread is joined only after the child is reaped, so the join waits just
            // for the pipe to finish closing.
            if (drain_.joinable()) drain_.join();
            return ExitStatus(status);
        }
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(kPollStep);
    }
}

std::optional<int> ServerProcess::Stop(int signal, std::chrono::milliseconds timeout) {
    if (pid_ <= 0) return std::nullopt;
    ::kill(pid_, signal);
    return WaitForExit(timeout);
}

std::string ServerProcess::Output() {
    std::lock_guard lock(mutex_);
    // Returns a copy made under the lock, so the drain thread cannot append while it is being
    // taken.
    return output_;
}

std::optional<std::string> Exchange(int port, const std::string& bytes) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    // Ten-second limits on receive and send; a recv that runs out of time returns -1 and ends the
    // read loop.
    timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::optional<std::string> reply;
    // A partial send counts as a failure. MSG_NOSIGNAL makes a closed peer give an error return
    // instead of raising SIGPIPE.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(bytes.size())) {
        std::string received;
        char buffer[65536];
        for (;;) {
            // Only an orderly close (recv returning 0) gives a reply, which may be empty; errors
            // end the loop with none.
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                received.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n == 0) reply = std::move(received);  // a timeout leaves none
            break;
        }
    }
    ::close(fd);
    return reply;
}

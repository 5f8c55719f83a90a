/*
 * Runs a program as a child with a cleaned environment and its standard error in a log file, reads
 * the port it listens on from that log, and ends it. Start comes first: it records the log path
 * that WaitForPort polls and the pid that WaitForPort, Stop and the destructor use. pid_ becomes
 * -1 once the child has been reaped, which turns later Stop calls and the destructor's kill into
 * no-ops.
 */
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string_view>
#include <thread>

extern char** environ;

ChildProcess::~ChildProcess()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& args,
                         const std::string& logPath, const std::string& configHome)
{
    logPath_ = logPath;
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry = *e;
        // No display: the server must run without its window.
        if (entry.starts_with("XDG_CONFIG_HOME=") || entry.starts_with("DISPLAY=") ||
            entry.starts_with("WAYLAND_DISPLAY=")) {
            continue;
        }
        env.emplace_back(entry);
    }
    // XDG_CONFIG_HOME is dropped above and set again here, so the child's settings go to
    // configHome whatever the caller's environment held.
    env.push_back("XDG_CONFIG_HOME=" + configHome);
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
    // Descriptor 2 goes to the log, truncated at each start, which WaitForPort reads; standard
    // output is discarded.
    posix_spawn_file_actions_addopen(&actions, 2, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const int rc = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        pid_ = -1;
        return false;
    }
    return true;
}

std::optional<int> ChildProcess::WaitForPort(std::chrono::milliseconds timeout)
{
    // Rereads the whole log every 10 ms until "listening on port N" appears followed by a newline,
    // so a half-written line is not taken; the captured digits are the port.
    static const std::regex line("listening on port ([0-9]+)\n");
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(logPath_);
        std::stringstream text;
        text << in.rdbuf();
        const std::string s = text.str();
        std::smatch m;
        if (std::regex_search(s, m, line)) return std::stoi(m[1]);
        int status = 0;
        // A child that has already exited is reaped here and ends the wait at once.
        if (pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

std::optional<int> ChildProcess::Stop(int signal, std::chrono::milliseconds timeout)
{
    if (pid_ <= 0) return std::nullopt;
    ::kill(pid_, signal);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            if (WIFEXITED(status)) return WEXITSTATUS(status);
            // Death by a signal is reported as 128 plus its number, so SIGKILL (9) gives 137.
            if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
            return -1;
        }
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

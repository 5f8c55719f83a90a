#include "server_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string_view>
#include <thread>

#include "temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr auto kPollStep = std::chrono::milliseconds(5);

int ExitStatus(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// Our environment without a display or per-user store of its own.
std::vector<std::string> ChildEnvironment(const std::string& configHome,
                                          const std::vector<std::string>& extraEnv) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry = *e;
        if (entry.starts_with("XDG_CONFIG_HOME=") || entry.starts_with("DISPLAY=") ||
            entry.starts_with("WAYLAND_DISPLAY=")) {
            continue;
        }
        env.emplace_back(entry);
    }
    env.push_back("XDG_CONFIG_HOME=" + configHome);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    return env;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (auto& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

ServerProcess::~ServerProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

bool ServerProcess::Spawn(const std::string& program, const std::vector<std::string>& args,
                          const std::string& logPath, const std::string& configHome,
                          const std::vector<std::string>& extraEnv) {
    if (pid_ > 0) return false;
    logPath_ = logPath;
    exit_.reset();
    std::error_code ec;
    fs::create_directories(configHome, ec);

    std::vector<std::string> env = ChildEnvironment(configHome, extraEnv);
    std::vector<std::string> argStrings{program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> envp = Pointers(env);
    std::vector<char*> argv = Pointers(argStrings);

    // Both streams share one open file, so their lines interleave in order.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 2, 1);
    const int rc =
        ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) pid_ = -1;
    return rc == 0;
}

bool ServerProcess::StartCopy(const std::string& source, const std::string& directory,
                              const std::string& configHome, const std::vector<std::string>& args,
                              const std::vector<std::string>& extraEnv) {
    const std::string program = directory + "/" + fs::path(source).filename().string();
    std::error_code ec;
    if (!fs::exists(program, ec)) {
        fs::copy_file(source, program, ec);
        if (ec) return false;
    }
    return Spawn(program, args, directory + "/server.log", configHome, extraEnv);
}

std::optional<int> ServerProcess::WaitForPort(std::chrono::milliseconds timeout) {
    static const std::regex line("listening on port ([0-9]+)\n");
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Read the log before asking whether the program still runs, so a
        // line written just before it ended is not missed.
        const std::string log = Output();
        std::smatch m;
        if (std::regex_search(log, m, line)) return std::stoi(m[1]);
        if (!Running() || std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(kPollStep);
    }
}

std::optional<int> ServerProcess::WaitForExit(std::chrono::milliseconds timeout) {
    if (pid_ <= 0) return exit_;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            exit_ = ExitStatus(status);
            return exit_;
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

bool ServerProcess::Running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        exit_ = ExitStatus(status);
        return false;
    }
    return true;
}

long ServerProcess::ResidentKiB() const {
    if (pid_ <= 0) return 0;
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    std::string key;
    while (in >> key) {
        if (key == "VmRSS:") {
            long kib = 0;
            in >> kib;
            return kib;
        }
        std::string rest;
        std::getline(in, rest);
    }
    return 0;
}

std::string ServerProcess::Output() const {
    if (logPath_.empty()) return {};
    return ReadWholeFile(logPath_).value_or("");
}

/*
 * Runs a copy of the server program as a child process in its own directory and talks to it over
 * loopback TCP with hand-built messages. BoardProcess::Start spawns the child with standard error
 * sent to server.log, WaitForPort polls that log for the announced port, and Running, Stop and the
 * destructor reap the child through the shared pid_, which becomes -1 once reaped. Exchange chains
 * ConnectTo, SendBytes and ReadToEnd for one request per connection. Word, WordAt, Framed and
 * RequestBlock encode little-endian 32-bit words and length-prefixed blocks, which AnswersRootName
 * and ParseEveryone check in replies.
 */
#include "board_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string_view>
#include <thread>

// Start copies this process environment as the base for the child's.
extern char** environ;

namespace fs = std::filesystem;

ScratchDir::ScratchDir()
{
    // mkdtemp rewrites the trailing XXXXXX in place, so the pattern must sit in a writable buffer.
    std::string pattern = (fs::temp_directory_path() / "zv_faults.XXXXXX").string();
    // On failure path_ stays empty, so Path() is "" and the destructor removes nothing.
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

ScratchDir::~ScratchDir()
{
    std::error_code ec;
    // The error_code overload keeps removal failures from throwing out of the destructor.
    if (!path_.empty()) fs::remove_all(path_, ec);
}

std::optional<std::string> ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // An unopenable file gives none, while an empty file gives "".
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool WriteWholeFile(const std::string& path, const std::string& data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
    // The stream state covers both opening and writing, so either failure yields false.
    return static_cast<bool>(out);
}

BoardProcess::~BoardProcess()
{
    // The blocking waitpid after SIGKILL reaps the child so it is not left as a zombie.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

bool BoardProcess::Start(const std::string& directory, const std::vector<std::string>& extraEnv)
{
    directory_ = directory;
    const std::string program = directory + "/DODarova";
    std::error_code ec;
    // An existing copy is reused, so a second Start in the same directory skips the copy.
    if (!fs::exists(program)) {
        fs::copy_file(DODAROVA_PATH, program, ec);
        if (ec) return false;
    }
    fs::create_directories(directory + "/config", ec);

    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry = *e;
        // XDG_CONFIG_HOME is replaced below so configuration lands in the directory, and the
        // display variables are dropped so the child sees no display.
        if (entry.starts_with("XDG_CONFIG_HOME=") || entry.starts_with("DISPLAY=") ||
            entry.starts_with("WAYLAND_DISPLAY=")) {
            continue;
        }
        env.emplace_back(entry);
    }
    env.push_back("XDG_CONFIG_HOME=" + directory + "/config");
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    // These pointers point into env's strings, so env must stay alive and unchanged until
    // posix_spawn returns.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // Port 0 lets the kernel choose; the real port is only known from the log line WaitForPort
    // reads.
    std::vector<std::string> args{program, "--headless", "--port", "0"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    const std::string log = directory + "/server.log";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Truncating the log on each start keeps WaitForPort from matching a port announced by an
    // earlier run.
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const int rc = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // Resetting pid_ makes Running, Stop and the destructor treat the failed start as no child.
    if (rc != 0) pid_ = -1;
    return rc == 0;
}

std::string BoardProcess::Log() const
{
    // A missing log gives "", which WaitForPort treats as no announcement yet.
    return ReadWholeFile(directory_ + "/server.log").value_or("");
}

std::optional<int> BoardProcess::WaitForPort(std::chrono::milliseconds timeout)
{
    // Requiring the newline avoids matching a half-written line, such as "listening on port 4"
    // before "321\n" arrives.
    static const std::regex line("listening on port ([0-9]+)\n");
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string log = Log();
        std::smatch m;
        if (std::regex_search(log, m, line)) return std::stoi(m[1]);
        // The log is searched before this check, so a port announced just before the child exits
        // is still returned.
        if (!Running()) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
}

bool BoardProcess::Running()
{
    if (pid_ <= 0) return false;
    int status = 0;
    // Once reaped, pid_ is cleared so no later waitpid or kill targets a reused pid; a waitpid
    // error counts as still running.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

std::optional<int> BoardProcess::Stop(int signal, std::chrono::milliseconds timeout)
{
    if (pid_ <= 0) return std::nullopt;
    ::kill(pid_, signal);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            if (WIFEXITED(status)) return WEXITSTATUS(status);
            // A signal death maps to 128 plus the signal number, so SIGTERM (15) gives 143.
            if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
            return -1;
        }
        // On time-out pid_ stays set and the child may still run; the destructor later kills it.
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

long BoardProcess::ResidentKiB() const
{
    // With pid_ at -1 the file fails to open, the loop never runs and the result is 0.
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    std::string key;
    // The first word of each line is the key; the rest of a non-matching line is skipped.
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

int ConnectTo(int port, int timeoutSeconds)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // These limits bound every later send and recv, so ReadToEnd returns none when the server
    // stalls.
    timeval limit{timeoutSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Up to 50 attempts 20 ms apart allow about one second of refusals.
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
        // A full backlog under a burst refuses for a moment: try again.
        if (errno != ECONNREFUSED && errno != EAGAIN && errno != EINTR) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::close(fd);
    return -1;
}

bool SendBytes(int fd, const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would
        // end the test.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        // A zero return counts as failure, so the loop cannot spin without progress.
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

std::optional<std::string> ReadToEnd(int fd)
{
    std::string received;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            received.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // Only an orderly close returns data; bytes received before an error are discarded.
        if (n == 0) return received;
        return std::nullopt;
    }
}

std::optional<std::string> Exchange(int port, const std::string& bytes)
{
    const int fd = ConnectTo(port);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> reply;
    if (SendBytes(fd, bytes)) reply = ReadToEnd(fd);
    ::close(fd);
    return reply;
}

std::string Word(std::uint32_t value)
{
    std::string w(4, '\0');
    // Least significant byte first: 0x01020304 becomes bytes 04 03 02 01.
    for (int i = 0; i < 4; ++i) w[static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return w;
}

std::uint32_t WordAt(const std::string& bytes, std::size_t offset)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        // The caller must ensure offset + 4 does not exceed the size.
        value = (value << 8) | static_cast<unsigned char>(bytes[offset + static_cast<std::size_t>(i)]);
    }
    return value;
}

std::string Framed(const std::string& block)
{
    // The prefix counts only the block, so a whole message is the prefix value plus 4 bytes.
    return Word(static_cast<std::uint32_t>(block.size())) + block;
}

std::string RequestBlock(std::uint32_t code, std::uint32_t flags, const std::vector<std::string>& strings,
                         const std::string& tail)
{
    // Each string gets a NUL terminator, while the tail is appended raw.
    std::string block = Word(code) + Word(flags);
    for (const auto& s : strings) {
        block += s;
        block += '\0';
    }
    return block + tail;
}

bool AnswersRootName(int port)
{
    const auto reply = Exchange(port, Framed(RequestBlock(14, 0, {"probe"})));
    // A valid reply has length plus 4 equal to its size, code 15, a zero third word and a final
    // NUL, so its minimum is 12 header bytes plus one NUL.
    return reply && reply->size() >= 13 && WordAt(*reply, 0) + 4 == reply->size() &&
           WordAt(*reply, 4) == 15 && WordAt(*reply, 8) == 0 && reply->back() == '\0';
}

std::optional<std::vector<std::pair<std::string, std::string>>> ParseEveryone(const std::string& reply)
{
    if (reply.size() < 13 || WordAt(reply, 0) + 4 != reply.size() || WordAt(reply, 4) != 5 ||
        WordAt(reply, 8) != 0 || reply.back() != '\0') {
        return std::nullopt;
    }
    std::vector<std::pair<std::string, std::string>> entries;
    std::size_t at = 12;
    for (;;) {
        const std::size_t nameEnd = reply.find('\0', at);
        // After the 12-byte header, "ann\0home\0\0" yields the pair (ann, home) and stops on the
        // final empty string.
        if (nameEnd == at) break;  // the empty string that ends the list
        const std::size_t placeEnd = reply.find('\0', nameEnd + 1);
        if (placeEnd == std::string::npos) return std::nullopt;
        entries.emplace_back(reply.substr(at, nameEnd - at), reply.substr(nameEnd + 1, placeEnd - nameEnd - 1));
        at = placeEnd + 1;
    }
    // The terminating NUL must be the last byte, so any trailing bytes reject the reply.
    if (at + 1 != reply.size()) return std::nullopt;
    return entries;
}

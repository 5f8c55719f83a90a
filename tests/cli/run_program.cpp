/*
 * Runs a child program with fork and execve, feeds its standard input through one pipe and drains
 * its standard output and error through two more, all driven by poll until both output streams
 * reach EOF or the deadline passes. The child's environment is this process's, with the caller's
 * NAME=value entries replacing or adding to it. After the loop the child is reaped by polling
 * waitpid until the same deadline; one still alive then is killed with SIGKILL and gets no exit
 * code.
 */
#include "run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

extern char** environ;

namespace {

// A parent entry is dropped when any extra entry starts with its name followed by '='. Every extra
// is then appended, so extras override without duplicates. A parent entry with no '=' is compared
// by its whole text.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const std::string& x : extra) replaced = replaced || x.starts_with(name + "=");
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

}  // namespace

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::string>& env, const std::string& input,
                      std::chrono::milliseconds limit) {
    ProgramRun run;
    int in[2], out[2], err[2];
    // O_CLOEXEC keeps these pipe ends out of the executed program; the dup2 copies onto 0, 1 and 2
    // do not carry the flag, so only the standard descriptors survive execve.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        return run;
    // argv and envp point into program, args and envStrings, which must stay alive until execve
    // runs in the child.
    std::vector<std::string> envStrings = MergedEnvironment(env);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (pid < 0) {
        ::close(in[1]);
        ::close(out[0]);
        ::close(err[0]);
        return run;
    }
    ::signal(SIGPIPE, SIG_IGN);
    std::size_t written = 0;
    int inFd = in[1];
    // With no input, stdin is closed at once so the child reads EOF. Otherwise it is made
    // non-blocking, so a large write cannot stall the loop while output waits to be read.
    if (input.empty()) {
        ::close(inFd);
        inFd = -1;
    } else {
        ::fcntl(inFd, F_SETFL, O_NONBLOCK);
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int outFd = out[0], errFd = err[0];
    // The loop ends when both output pipes are at EOF; input still unwritten at that point is
    // closed after the loop.
    while ((outFd >= 0 || errFd >= 0) && std::chrono::steady_clock::now() < deadline) {
        // poll() passes over negative descriptors: streams at their end drop out.
        pollfd fds[3] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}, {inFd, POLLOUT, 0}};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // A timeout or a poll error simply goes round again, and the while condition stops at the
        // deadline. The remaining time is clamped at 0 because a negative timeout would make poll
        // wait forever.
        if (::poll(fds, 3, static_cast<int>(std::max<long long>(left.count(), 0))) <= 0) continue;
        char buffer[4096];
        for (int k = 0; k < 2; ++k) {
            if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            // A read of 0 (EOF) or an error closes that stream and sets its descriptor to -1, so
            // later polls skip it.
            const ssize_t n = ::read(fds[k].fd, buffer, sizeof buffer);
            if (n > 0) {
                (k == 0 ? run.out : run.err).append(buffer, static_cast<std::size_t>(n));
            } else {
                ::close(fds[k].fd);
                (k == 0 ? outFd : errFd) = -1;
            }
        }
        // POLLERR or POLLHUP also leads to a write; its failure then closes stdin.
        if (inFd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t n = ::write(inFd, input.data() + written, input.size() - written);
            if (n > 0) written += static_cast<std::size_t>(n);
            if (n < 0 || written == input.size()) {
                ::close(inFd);
                inFd = -1;
            }
        }
    }
    if (inFd >= 0) ::close(inFd);
    if (outFd >= 0) ::close(outFd);
    if (errFd >= 0) ::close(errFd);
    int status = 0;
    pid_t ended = 0;
    // Checks every 10 ms until the deadline, so a child that has closed its outputs but keeps
    // running is killed.
    while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline)
        ::usleep(10000);
    if (ended != pid) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return run;
    }
    // A child ended by a signal also leaves exitCode empty. A failed execve shows up as 127.
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    return run;
}

#include "responder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

// Reads exactly `size` bytes; false when the peer ends or fails first.
bool ReadExactly(int fd, std::uint8_t* into, std::size_t size) {
    std::size_t have = 0;
    while (have < size) {
        const ssize_t n = ::recv(fd, into + have, size - have, 0);
        if (n > 0) {
            have += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return false;
        }
    }
    return true;
}

void Serve(int fd, std::vector<std::uint8_t>& reply) {
    // A peer that stalls must not hold a serving thread for long.
    timeval limit{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    std::uint8_t prefix[4];
    if (!ReadExactly(fd, prefix, sizeof prefix)) return;
    const auto length = static_cast<std::int32_t>(prefix[0] | (prefix[1] << 8) | (prefix[2] << 16) |
                                                  (static_cast<std::uint32_t>(prefix[3]) << 24));
    if (length <= 0 || length > (1 << 20)) return;
    std::vector<std::uint8_t> block(static_cast<std::size_t>(length));
    if (!ReadExactly(fd, block.data(), block.size())) return;
    // [length][code][status 0], then the prebuilt bytes: only the code
    // byte is written per request (each thread has its own copy).
    reply[4] = static_cast<std::uint8_t>((block.size() >= 4 ? block[0] : 0u) + 1u);
    std::size_t sent = 0;
    while (sent < reply.size()) {
        const ssize_t n = ::send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

}  // namespace

int RunResponder(int threads, int maxSeconds, std::size_t replyBytes) {
    replyBytes = std::max<std::size_t>(12, replyBytes);
    std::vector<std::uint8_t> prebuilt(replyBytes, 0);
    const auto length = static_cast<std::uint32_t>(replyBytes - 4);
    for (int i = 0; i < 4; ++i) prebuilt[static_cast<std::size_t>(i)] = (length >> (8 * i)) & 0xFF;
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    const int listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listenFd < 0) return 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t size = sizeof address;
    if (::bind(listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd, SOMAXCONN) != 0 ||
        ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        std::perror("responder");
        return 1;
    }
    std::fprintf(stderr, "listening on port %d\n", ntohs(address.sin_port));
    std::fflush(stderr);

    std::atomic<bool> stop{false};
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i) {
        pool.emplace_back([&] {
            std::vector<std::uint8_t> reply = prebuilt;
            while (!stop.load()) {
                // Poll first so a stop is seen within a short while.
                pollfd p{listenFd, POLLIN, 0};
                if (::poll(&p, 1, 100) <= 0) continue;
                // The listening socket is non-blocking, so a lost race for
                // a connection never blocks; the accepted one is blocking.
                const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd < 0) continue;
                Serve(fd, reply);
                ::close(fd);
            }
        });
    }
    timespec limit{maxSeconds, 0};
    sigtimedwait(&stopSignals, nullptr, &limit);
    stop = true;
    for (auto& t : pool) t.join();
    ::close(listenFd);
    return 0;
}

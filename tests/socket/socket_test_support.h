// Windows that record what the socket objects tell them, and raw loopback
// peers that misbehave on purpose.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shared/message_target.h"
#include "shared/socket_layer.h"

namespace sockettest {

using namespace std::chrono_literals;

// Long enough for a loaded machine; only ever reached when a test fails.
constexpr auto kPatience = 20s;

struct Event {
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::string text;                 // copied text of a status or info message
    std::vector<std::uint8_t> bytes;  // copied block of a request or reply
    bool nullBlock = false;           // WM_SOCK_REPLY without a block
};

// A window on an event loop of its own that keeps every message it gets.
// `respond` answers WM_SERVER_REQUEST or WM_SOCK_BUILD as a test needs.
class RecordingWindow {
public:
    RecordingWindow(ProgramKind kind, MessageHandler respond = {})
        : kind_(kind),
          respond_(std::move(respond)),
          loop_(std::make_unique<EventLoopWindow>(
              [this](UINT msg, WPARAM w, LPARAM l) { return Handle(msg, w, l); })) {}
    ~RecordingWindow() { loop_.reset(); }

    IMessageTarget* target() { return loop_.get(); }

    std::vector<Event> Events() {
        std::lock_guard guard(mutex_);
        return events_;
    }

    // Waits (bounded) until `done` holds for the events so far.
    bool WaitFor(const std::function<bool(const std::vector<Event>&)>& done) {
        std::unique_lock guard(mutex_);
        return changed_.wait_for(guard, kPatience, [&] { return done(events_); });
    }

    bool WaitForMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
        return WaitFor([&](const std::vector<Event>& events) {
            for (const auto& e : events) {
                if (e.msg == msg && e.wParam == wParam && e.lParam == lParam) {
                    return true;
                }
            }
            return false;
        });
    }

    // Texts shown in place of a status index (errors and progress).
    std::vector<std::string> StatusTexts() {
        std::vector<std::string> texts;
        for (const auto& e : Events()) {
            if (e.msg == StatusMessage() && e.lParam != 0) {
                texts.push_back(e.text);
            }
        }
        return texts;
    }

    std::vector<Event> Only(UINT msg) {
        std::vector<Event> found;
        for (const auto& e : Events()) {
            if (e.msg == msg) {
                found.push_back(e);
            }
        }
        return found;
    }

private:
    UINT StatusMessage() const {
        return kind_ == ProgramKind::Server ? WM_SERVER_STATUS : WM_SOCK_STATUS;
    }

    LRESULT Handle(UINT msg, WPARAM w, LPARAM l) {
        Event e{msg, w, l, {}, {}, false};
        const bool server = kind_ == ProgramKind::Server;
        if (l != 0 && (msg == StatusMessage() || (server && msg == WM_SERVER_INFO && w != 1))) {
            e.text = reinterpret_cast<const char*>(l);
        }
        if (server && msg == WM_SERVER_REQUEST) {
            const auto* exchange = reinterpret_cast<REQUEST_EXCHANGE*>(l);
            e.bytes.assign(exchange->hRequest, exchange->hRequest + exchange->cbRequest);
        }
        if (!server && msg == WM_SOCK_REPLY) {
            e.nullBlock = l == 0;
            if (l != 0) {
                const auto* data = reinterpret_cast<const std::uint8_t*>(l);
                e.bytes.assign(data, data + w);
            }
        }
        const LRESULT result = respond_ ? respond_(msg, w, l) : 0;
        {
            std::lock_guard guard(mutex_);
            events_.push_back(std::move(e));
        }
        changed_.notify_all();
        return result;
    }

    ProgramKind kind_;
    MessageHandler respond_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Event> events_;
    std::unique_ptr<EventLoopWindow> loop_;  // last: stopped before the rest goes
};

// Server side answer used by most tests: the reply echoes the request's
// payload under the reply code, unless the request wants no reply.
inline LRESULT EchoRequest(UINT msg, WPARAM, LPARAM l) {
    if (msg != WM_SERVER_REQUEST) {
        return 0;
    }
    auto* exchange = reinterpret_cast<REQUEST_EXCHANGE*>(l);
    const BlockReader request({exchange->hRequest, exchange->cbRequest});
    if (!request.HasHeader() || (request.Second() & REQF_NO_REPLY) != 0) {
        return 0;
    }
    exchange->hReply = std::make_shared<const Block>(
        Frame(BuildRequest(request.Code() + 1, ST_OK, {}, request.Payload())));
    exchange->cbReply = static_cast<std::uint32_t>(exchange->hReply->size());
    return 0;
}

// Client side answer to WM_SOCK_BUILD: hands over a copy of `block`.
inline MessageHandler BuildWith(Block block, std::uint32_t flags = 0) {
    return [block = std::move(block), flags](UINT msg, WPARAM, LPARAM l) -> LRESULT {
        if (msg == WM_SOCK_BUILD) {
            auto* buffer = reinterpret_cast<RequestBuffer*>(l);
            buffer->hBlock = block;
            buffer->size = static_cast<std::uint32_t>(block.size());
            buffer->flags = flags;
        }
        return 0;
    };
}

// ---- raw peers ----

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { Reset(); }
    Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Fd& operator=(Fd&& other) noexcept {
        Reset();
        fd_ = other.fd_;
        other.fd_ = -1;
        return *this;
    }
    int get() const { return fd_; }
    void Reset() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = -1;
    }

private:
    int fd_;
};

inline sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A socket bound to 127.0.0.1 on a port the kernel chose; listening or not.
inline Fd BoundSocket(bool listening, std::uint16_t* port) {
    Fd fd(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in address = Loopback(0);
    ::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &size);
    *port = ntohs(address.sin_port);
    if (listening) {
        ::listen(fd.get(), 16);
    }
    return fd;
}

inline Fd Connect(std::uint16_t port) {
    Fd fd(::socket(AF_INET, SOCK_STREAM, 0));
    const sockaddr_in address = Loopback(port);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        fd.Reset();
    }
    return fd;
}

// A connection from another loopback address (127.0.0.0/8 is all loopback),
// as a client on another machine would make it.
inline Fd ConnectFrom(const char* source, std::uint16_t port) {
    Fd fd(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &from.sin_addr);
    const sockaddr_in address = Loopback(port);
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        fd.Reset();
    }
    return fd;
}

// Whether the peer ends the connection (bounded by kPatience) without
// sending anything first.
inline bool ClosedWithoutAByte(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kPatience).count())) != 1) {
        return false;
    }
    std::uint8_t byte = 0;
    return ::recv(fd, &byte, 1, 0) <= 0;
}

inline Fd Accept(int listening) {
    pollfd p{listening, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kPatience).count())) != 1) {
        return Fd();
    }
    return Fd(::accept(listening, nullptr, nullptr));
}

inline void SendBytes(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return;
        }
        sent += static_cast<std::size_t>(n);
    }
}

inline std::vector<std::uint8_t> Prefix(std::uint32_t length) {
    std::vector<std::uint8_t> bytes(4);
    PutU32(bytes.data(), length);
    return bytes;
}

// Everything the peer sends until it closes (bounded by kPatience).
inline std::vector<std::uint8_t> ReadToEnd(int fd) {
    std::vector<std::uint8_t> all;
    std::uint8_t buffer[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kPatience).count())) != 1) {
            return all;
        }
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            return all;
        }
        all.insert(all.end(), buffer, buffer + n);
    }
}

// Exactly `size` bytes, or fewer if the peer stops (bounded by kPatience).
inline std::vector<std::uint8_t> ReadExactly(int fd, std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    std::size_t have = 0;
    while (have < size) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kPatience).count())) != 1) {
            break;
        }
        const ssize_t n = ::recv(fd, bytes.data() + have, size - have, 0);
        if (n <= 0) {
            break;
        }
        have += static_cast<std::size_t>(n);
    }
    bytes.resize(have);
    return bytes;
}

// One length-prefixed message: its block.
inline std::vector<std::uint8_t> ReadMessage(int fd) {
    const auto prefix = ReadExactly(fd, 4);
    if (prefix.size() != 4) {
        return {};
    }
    return ReadExactly(fd, GetU32(prefix.data()));
}

// Polls `done` until it holds or patience runs out.
inline bool Eventually(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + kPatience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Starts `listener` on a port of the kernel's choice and waits until it is ready.
inline std::uint16_t StartOnAnyPort(CListener& listener, RecordingWindow& window) {
    listener.StartListening(window.target(), 0);
    const bool ready = window.WaitFor([](const std::vector<Event>& events) {
        for (const auto& e : events) {
            if (e.msg == WM_SERVER_STATUS && e.wParam == 5 && e.lParam == 0) {
                return true;
            }
        }
        return false;
    });
    return ready ? listener.BoundPort() : 0;
}

}  // namespace sockettest

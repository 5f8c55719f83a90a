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
#include <variant>
#include <vector>

#include "message_target.h"
#include "socket_layer.h"

namespace sockettest {

using namespace std::chrono_literals;

// Long enough for a loaded machine; only ever reached when a test fails.
constexpr auto kPatience = 20s;

struct Event {
    // What the window got. Texts and blocks it points to belonged to the
    // sender: read the copies below instead.
    WindowMessage message;
    std::string text;                 // copied text of a status or info message
    std::vector<std::uint8_t> bytes;  // copied block of a request or reply
    bool nullBlock = false;           // a reply without a block

    template <class Message>
    bool Is() const {
        return std::holds_alternative<Message>(message);
    }
    template <class Message>
    const Message& As() const {
        return std::get<Message>(message);
    }
    // A server status without a text of its own.
    bool IsStatus(ServerStatus status) const {
        return Is<WM_SERVER_STATUS>() && As<WM_SERVER_STATUS>().status == status;
    }
};

// The fixed states the window was shown, in order (texts left out).
inline std::vector<ServerStatus> ServerStatuses(const std::vector<Event>& events) {
    std::vector<ServerStatus> found;
    for (const auto& e : events) {
        if (e.Is<WM_SERVER_STATUS>() && e.As<WM_SERVER_STATUS>().status != ServerStatus::Text)
            found.push_back(e.As<WM_SERVER_STATUS>().status);
    }
    return found;
}

inline std::vector<ClientStatus> ClientStatuses(const std::vector<Event>& events) {
    std::vector<ClientStatus> found;
    for (const auto& e : events) {
        if (e.Is<WM_SOCK_STATUS>() && e.As<WM_SOCK_STATUS>().status != ClientStatus::Text)
            found.push_back(e.As<WM_SOCK_STATUS>().status);
    }
    return found;
}

inline int CountStatus(const std::vector<Event>& events, ServerStatus status) {
    int count = 0;
    for (const auto& e : events) count += e.IsStatus(status) ? 1 : 0;
    return count;
}

// A window on an event loop of its own that keeps every message it gets.
// `respond` answers WM_SERVER_REQUEST or WM_SOCK_BUILD as a test needs.
class RecordingWindow {
public:
    // The side only says which program's window this stands for.
    RecordingWindow(ProgramKind /*side*/, MessageHandler respond = {})
        : respond_(std::move(respond)),
          loop_(std::make_unique<EventLoopWindow>(
              [this](const WindowMessage& message) { return Handle(message); })) {}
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

    // Waits (bounded) for a message of type `Message` that `match` accepts.
    template <class Message, class Match>
    bool WaitForMessage(Match match) {
        return WaitFor([&](const std::vector<Event>& events) {
            for (const auto& e : events) {
                if (e.Is<Message>() && match(e.As<Message>())) {
                    return true;
                }
            }
            return false;
        });
    }

    bool WaitForDone(std::uint32_t requestCode) {
        return WaitForMessage<WM_SOCK_DONE>(
            [&](const WM_SOCK_DONE& done) { return done.requestCode == requestCode; });
    }
    bool WaitForStatus(ServerStatus status) {
        return WaitForMessage<WM_SERVER_STATUS>(
            [&](const WM_SERVER_STATUS& shown) { return shown.status == status; });
    }
    bool WaitForStarted(bool started) {
        return WaitForMessage<WM_SERVER_INFO>([&](const WM_SERVER_INFO& info) {
            return info.kind == ServerInfoKind::Started && info.started == started;
        });
    }

    // Texts shown in place of a fixed status (errors and progress).
    std::vector<std::string> StatusTexts() {
        std::vector<std::string> texts;
        for (const auto& e : Events()) {
            if (IsStatusText(e.message)) {
                texts.push_back(e.text);
            }
        }
        return texts;
    }

    template <class Message>
    std::vector<Event> Only() {
        std::vector<Event> found;
        for (const auto& e : Events()) {
            if (e.Is<Message>()) {
                found.push_back(e);
            }
        }
        return found;
    }

private:
    static bool IsStatusText(const WindowMessage& message) {
        if (const auto* status = std::get_if<WM_SERVER_STATUS>(&message))
            return status->status == ServerStatus::Text;
        if (const auto* status = std::get_if<WM_SOCK_STATUS>(&message))
            return status->status == ClientStatus::Text;
        return false;
    }

    MessageResult Handle(const WindowMessage& message) {
        Event e{message, {}, {}, false};
        std::visit(MessageVisitor{
                       [&](const WM_SERVER_STATUS& status) {
                           if (status.text != nullptr) e.text = status.text;
                       },
                       [&](const WM_SOCK_STATUS& status) {
                           if (status.text != nullptr) e.text = status.text;
                       },
                       [&](const WM_SERVER_INFO& info) {
                           if (info.text != nullptr) e.text = info.text;
                       },
                       [&](const WM_SERVER_REQUEST& request) {
                           const REQUEST_EXCHANGE& exchange = *request.exchange;
                           e.bytes.assign(exchange.hRequest,
                                          exchange.hRequest + exchange.cbRequest);
                       },
                       [&](const WM_SOCK_REPLY& reply) {
                           e.nullBlock = reply.block.data() == nullptr;
                           e.bytes.assign(reply.block.begin(), reply.block.end());
                       },
                       [](const auto&) {},
                   },
                   message);
        const MessageResult result = respond_ ? respond_(message) : 0;
        {
            std::lock_guard guard(mutex_);
            events_.push_back(std::move(e));
        }
        changed_.notify_all();
        return result;
    }

    MessageHandler respond_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Event> events_;
    std::unique_ptr<EventLoopWindow> loop_;  // last: stopped before the rest goes
};

// Server side answer used by most tests: the reply echoes the request's
// payload under the reply code, unless the request wants no reply.
inline MessageResult EchoRequest(const WindowMessage& message) {
    const auto* request = std::get_if<WM_SERVER_REQUEST>(&message);
    if (request == nullptr) {
        return 0;
    }
    REQUEST_EXCHANGE* exchange = request->exchange;
    const BlockReader block({exchange->hRequest, exchange->cbRequest});
    if (!block.HasHeader() || (block.Second() & REQF_NO_REPLY) != 0) {
        return 0;
    }
    exchange->hReply = std::make_shared<const Block>(
        Frame(BuildRequest(block.Code() + 1, ST_OK, {}, block.Payload())));
    exchange->cbReply = static_cast<std::uint32_t>(exchange->hReply->size());
    return 0;
}

// Client side answer to WM_SOCK_BUILD: hands over a copy of `block`.
inline MessageHandler BuildWith(Block block, std::uint32_t flags = 0) {
    return [block = std::move(block), flags](const WindowMessage& message) -> MessageResult {
        if (const auto* build = std::get_if<WM_SOCK_BUILD>(&message)) {
            build->buffer->hBlock = block;
            build->buffer->size = static_cast<std::uint32_t>(block.size());
            build->buffer->flags = flags;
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
    const bool ready = window.WaitForStatus(ServerStatus::Ready);
    return ready ? listener.BoundPort() : 0;
}

}  // namespace sockettest

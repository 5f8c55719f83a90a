#include "scripted_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace {

// Loops until size bytes have arrived. Each wait lasts at most 10 seconds, and a timeout, an error
// or the peer closing gives false.
bool ReadExactly(int socket, std::uint8_t* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        pollfd pfd{socket, POLLIN, 0};
        if (poll(&pfd, 1, 10000) <= 0) return false;
        const ssize_t n = recv(socket, data + done, size - done, 0);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::vector<std::uint8_t> Bytes(std::initializer_list<std::uint8_t> bytes) { return bytes; }

std::vector<std::uint8_t> U32Bytes(std::uint32_t value) {
    std::vector<std::uint8_t> bytes(4);
    PutU32(bytes.data(), value);
    return bytes;
}

// Eight bytes of code then status, then the payload, with the whole block wrapped by Frame.
ScriptedServer::Action ScriptedServer::ReplyBlock(std::uint32_t code, std::uint32_t status,
                                                  const std::vector<std::uint8_t>& payload) {
    std::vector<std::uint8_t> block(8);
    PutU32(block.data(), code);
    PutU32(block.data() + 4, status);
    block.insert(block.end(), payload.begin(), payload.end());
    return Reply(Frame(block));
}

ScriptedServer::ScriptedServer() {
    listenSocket_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, which getsockname reads back into port_.
    address.sin_port = 0;
    bind(listenSocket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listenSocket_, 64);
    socklen_t length = sizeof address;
    getsockname(listenSocket_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Run(); });
}

// stopping_ is set under the lock so that a Serve waiting on a Hold or Silent wakes. The thread is
// joined before the socket is closed, so Run never polls a closed descriptor.
ScriptedServer::~ScriptedServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    shutdown(listenSocket_, SHUT_RDWR);
    thread_.join();
    close(listenSocket_);
}

void ScriptedServer::Push(Action action) {
    std::lock_guard lock(mutex_);
    actions_.push_back(std::move(action));
}

void ScriptedServer::Release() {
    {
        std::lock_guard lock(mutex_);
        released_ = true;
    }
    changed_.notify_all();
}

std::vector<Block> ScriptedServer::Requests() {
    std::lock_guard lock(mutex_);
    return requests_;
}

bool ScriptedServer::WaitForRequests(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20),
                             [&] { return requests_.size() >= count; });
}

void ScriptedServer::Run() {
    for (;;) {
        pollfd pfd{listenSocket_, POLLIN, 0};
        // The 50 ms timeout makes the loop see stopping_ soon even when no client connects.
        const int ready = poll(&pfd, 1, 50);
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
        }
        if (ready <= 0) continue;
        const int socket = accept(listenSocket_, nullptr, nullptr);
        if (socket < 0) continue;
        Serve(socket);
        close(socket);
    }
}

void ScriptedServer::Serve(int socket) {
    std::uint8_t prefix[4];
    if (!ReadExactly(socket, prefix, 4)) return;
    const auto length = static_cast<std::int32_t>(GetU32(prefix));
    // The prefix is read as signed, so a length of zero, a negative length or one above 1 << 24
    // drops the connection unrecorded.
    if (length <= 0 || length > 1 << 24) return;
    Block block(static_cast<std::size_t>(length));
    if (!ReadExactly(socket, block.data(), block.size())) return;

    Action action;
    {
        std::unique_lock lock(mutex_);
        // The request is recorded before any Hold, so WaitForRequests sees requests whose answers
        // are still held back.
        requests_.push_back(block);
        changed_.notify_all();
        if (!actions_.empty()) {
            action = std::move(actions_.front());
            actions_.pop_front();
        }
        // released_ is never reset, so after one Release every later Hold passes at once. The
        // action after the Hold is taken at release time.
        if (action.kind == Action::Kind::Hold) {
            changed_.wait(lock, [&] { return released_ || stopping_; });
            if (stopping_) return;
            action = Action{};
            if (!actions_.empty()) {
                action = std::move(actions_.front());
                actions_.pop_front();
            }
        } else if (action.kind == Action::Kind::Silent) {
            changed_.wait(lock, [&] { return stopping_; });
            return;
        }
    }
    // A default or Close action sends nothing; Run then closes the socket.
    if (action.kind == Action::Kind::Reply) {
        send(socket, action.bytes.data(), action.bytes.size(), MSG_NOSIGNAL);
    }
}

// A stand-in server for the client's tests: listens on 127.0.0.1, reads one
// request per connection and answers it as the test scripted, byte for byte.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "protocol.h"

class ScriptedServer {
public:
    struct Action {
        enum class Kind { Reply, Close, Hold, Silent };
        Kind kind = Kind::Close;
        std::vector<std::uint8_t> bytes;  // Reply: sent as they are
    };
    static Action Reply(std::vector<std::uint8_t> bytes) {
        return {Action::Kind::Reply, std::move(bytes)};
    }
    // A framed reply block [code][status] + payload.
    static Action ReplyBlock(std::uint32_t code, std::uint32_t status,
                             const std::vector<std::uint8_t>& payload = {});
    static Action Close() { return {Action::Kind::Close, {}}; }
    // Keeps the connection open, unanswered, until Release(); then answers
    // with the next action.
    static Action Hold() { return {Action::Kind::Hold, {}}; }
    // Never answers (until the server stops).
    static Action Silent() { return {Action::Kind::Silent, {}}; }

    ScriptedServer();
    ~ScriptedServer();

    std::uint16_t Port() const { return port_; }
    // Actions for the coming connections, in order; when none is left the
    // connection is closed after the request has been read.
    void Push(Action action);
    void Release();
    // Requests received so far (blocks without their length prefix).
    std::vector<Block> Requests();
    // Waits (bounded) until `count` requests have arrived.
    bool WaitForRequests(std::size_t count);

private:
    void Run();
    void Serve(int socket);

    int listenSocket_ = -1;
    std::uint16_t port_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Action> actions_;
    std::vector<Block> requests_;
    bool released_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

std::vector<std::uint8_t> Bytes(std::initializer_list<std::uint8_t> bytes);
std::vector<std::uint8_t> U32Bytes(std::uint32_t value);

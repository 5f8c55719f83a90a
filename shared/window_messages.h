// What the socket objects tell their window: one payload type per message.
//
// A window receives a WindowMessage and looks at the alternative it holds.
// Each message is a struct named after it (WM_SOCK_REPLY) that holds its
// payload, so a handler cannot read one message's fields as another's, and a
// sender cannot hand over a payload the message does not carry. Texts and blocks a payload points
// to belong to the sender and are valid only while the message is being handled (a synchronous
// send); copy what must outlive it.
#pragma once

#include <cstdint>
#include <span>
#include <variant>

struct REQUEST_EXCHANGE;  // socket_layer.h
struct RequestBuffer;     // socket_layer.h

// ---- server ----

// The fixed states of the server's status line, in the order a start goes
// through them. `Text` stands for a text of the sender's own (an error, the
// bytes received so far).
enum class ServerStatus {
    GettingHostName,
    ResolvingHostName,
    CreatingSocket,
    Binding,
    Listening,
    Ready,
    Receiving,
    Text,
};

// What the listener tells about itself.
enum class ServerInfoKind {
    Address,   // `text`: the address it resolved for this machine
    Started,   // `started`: listening now, or not any more
    HostName,  // `text`: this machine's name
};

// The listener tells about itself.
struct WM_SERVER_INFO {
    ServerInfoKind kind = ServerInfoKind::Started;
    const char* text = nullptr;  // UTF-8, for Address and HostName
    bool started = false;        // for Started
};

// The server's status line: `text` (UTF-8) when the status is Text, else null.
struct WM_SERVER_STATUS {
    ServerStatus status = ServerStatus::Text;
    const char* text = nullptr;
};

// A request block has arrived: the window carries the request out and leaves
// its reply in the exchange.
struct WM_SERVER_REQUEST {
    REQUEST_EXCHANGE* exchange = nullptr;
};

// ---- client ----

// The fixed states of the client's status line. `Text` as for the server.
enum class ClientStatus {
    NotConnected,
    Ready,
    Connecting,
    CreatingSocket,
    SettingPlace,
    Text,
};

// The client's status line: `text` (UTF-8) when the status is Text, else null.
struct WM_SOCK_STATUS {
    ClientStatus status = ClientStatus::Text;
    const char* text = nullptr;
};

// Posted: the exchange for `requestCode` has ended. `exchange` is the number
// StartExchange gave it: the connector is free again before this message is
// handled, so a later exchange may already run when an earlier one's end
// arrives.
struct WM_SOCK_DONE {
    std::uint32_t requestCode = 0;
    std::uint64_t exchange = 0;
};

// The window fills `buffer` with the block for `requestCode`.
struct WM_SOCK_BUILD {
    std::uint32_t requestCode = 0;
    RequestBuffer* buffer = nullptr;
};

// The reply block without its length prefix; empty (and without data) when
// the server closed without one.
struct WM_SOCK_REPLY {
    std::span<const std::uint8_t> block;
};

// The request for `requestCode` has gone out whole.
struct WM_SOCK_SENT {
    std::uint32_t requestCode = 0;
};

// Bytes of the request sent so far, of `total`.
struct WM_SOCK_PROGRESS {
    std::uint32_t sent = 0;
    std::uint32_t total = 0;
};

// Posted by the client's window to itself: show the list that the last
// everyone reply brought.
struct WM_SHOW_EVERYONE {};

using WindowMessage =
    std::variant<WM_SERVER_INFO, WM_SERVER_STATUS, WM_SERVER_REQUEST, WM_SOCK_STATUS, WM_SOCK_DONE,
                 WM_SOCK_BUILD, WM_SOCK_REPLY, WM_SOCK_SENT, WM_SOCK_PROGRESS, WM_SHOW_EVERYONE>;

// What a handler returns to a synchronous sender (0 when nothing ran).
using MessageResult = std::intptr_t;

// Builds a visitor from lambdas, one per payload type a handler cares about.
template <class... Handlers>
struct MessageVisitor : Handlers... {
    using Handlers::operator()...;
};
template <class... Handlers>
MessageVisitor(Handlers...) -> MessageVisitor<Handlers...>;

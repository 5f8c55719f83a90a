// Raw connections to 127.0.0.1, written without the code under test so that
// they may behave as no honest client would. Every call is bounded in time.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// A port that was free a moment ago, for programs that refuse port 0.
int FreeLoopbackPort();
// A connected socket to 127.0.0.1:port with send and receive limits, or -1.
// A refusal is tried again up to `attempts` times, as a full backlog under a
// burst refuses for a moment.
int ConnectTo(int port, int timeoutSeconds = 10, int attempts = 50);
// Sends all bytes (false on failure).
bool SendBytes(int fd, std::string_view bytes);
// Fills `size` bytes (false when the peer closes first or a limit passes).
bool ReadExactly(int fd, void* data, std::size_t size);
// Reads until the peer closes; none on a reset or time-out.
std::optional<std::string> ReadToEnd(int fd);
// One whole exchange: connect, send, read until the server closes.
std::optional<std::string> Exchange(int port, const std::string& bytes);

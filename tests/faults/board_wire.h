// The real server program, headless in a scratch directory of its own, and
// request and reply bytes written out by hand for it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "loopback_client.h"
#include "server_process.h"
#include "temp_dir.h"

// Starts the program copied into `dir`, headless on a kernel-chosen port,
// with its per-user store in `dir`/config. `extraEnv` entries are added.
bool StartBoard(ServerProcess& server, const TempDir& dir,
                const std::vector<std::string>& extraEnv = {});

// What goes on the wire: the length, then the block.
std::string Framed(const std::string& block);
// [code][flags] s0 NUL s1 NUL ...
std::string RequestBlock(std::uint32_t code, std::uint32_t flags,
                         const std::vector<std::string>& strings, const std::string& tail = "");
std::uint32_t WordAt(const std::string& bytes, std::size_t offset);
std::string Word(std::uint32_t value);
// Whether the server answers REQ_ROOT_NAME with a whole, well-formed reply.
bool AnswersRootName(int port);
// Names and places of a whole ANS_GET_ALL reply (length prefix included).
std::optional<std::vector<std::pair<std::string, std::string>>> ParseEveryone(
    const std::string& reply);

/*
 * Builds request bytes for the server by hand and checks its replies. RequestBlock lays out code,
 * flags and NUL-terminated strings, and Framed puts the length in front. AnswersRootName and
 * ParseEveryone check the reply's length, code and status before reading it.
 */
#include "board_wire.h"

bool StartBoard(ServerProcess& server, const TempDir& dir,
                const std::vector<std::string>& extraEnv) {
    return server.StartCopy(DODAROVA_PATH, dir.Path(), dir.File("config"),
                            {"--headless", "--port", "0"}, extraEnv);
}

std::string Word(std::uint32_t value) {
    std::string w(4, '\0');
    // Little-endian: Word(14) gives the bytes 0E 00 00 00.
    for (int i = 0; i < 4; ++i)
        w[static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return w;
}

std::uint32_t WordAt(const std::string& bytes, std::size_t offset) {
    std::uint32_t value = 0;
    // The byte at offset+3 is the most significant; callers check the size first, so that offset+4
    // bytes exist.
    for (int i = 3; i >= 0; --i) {
        value =
            (value << 8) | static_cast<unsigned char>(bytes[offset + static_cast<std::size_t>(i)]);
    }
    return value;
}

std::string Framed(const std::string& block) {
    // The prefix counts only the block, so a whole reply is WordAt(reply, 0) + 4 bytes long.
    return Word(static_cast<std::uint32_t>(block.size())) + block;
}

std::string RequestBlock(std::uint32_t code, std::uint32_t flags,
                         const std::vector<std::string>& strings, const std::string& tail) {
    std::string block = Word(code) + Word(flags);
    for (const auto& s : strings) {
        block += s;
        block += '\0';
    }
    return block + tail;
}

bool AnswersRootName(int port) {
    const auto reply = Exchange(port, Framed(RequestBlock(14, 0, {"probe"})));
    // A root-name reply is the 12-byte header with code 15 and status 0, then text ending in NUL.
    return reply && reply->size() >= 13 && WordAt(*reply, 0) + 4 == reply->size() &&
           WordAt(*reply, 4) == 15 && WordAt(*reply, 8) == 0 && reply->back() == '\0';
}

std::optional<std::vector<std::pair<std::string, std::string>>> ParseEveryone(
    const std::string& reply) {
    if (reply.size() < 13 || WordAt(reply, 0) + 4 != reply.size() || WordAt(reply, 4) != 5 ||
        WordAt(reply, 8) != 0 || reply.back() != '\0') {
        return std::nullopt;
    }
    std::vector<std::pair<std::string, std::string>> entries;
    std::size_t at = 12;
    for (;;) {
        const std::size_t nameEnd = reply.find('\0', at);
        // After the header come name and place pairs; the body "a\0b\0\0" yields the single pair
        // (a, b).
        if (nameEnd == at) break;  // the empty string that ends the list
        const std::size_t placeEnd = reply.find('\0', nameEnd + 1);
        if (placeEnd == std::string::npos) return std::nullopt;
        entries.emplace_back(reply.substr(at, nameEnd - at),
                             reply.substr(nameEnd + 1, placeEnd - nameEnd - 1));
        at = placeEnd + 1;
    }
    // The NUL of the closing empty string must be the reply's last byte.
    if (at + 1 != reply.size()) return std::nullopt;
    return entries;
}

// Helpers shared by the fuzz targets: splitting one input into several
// pieces, and a scratch directory for the files a target writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

// Stops the run with a message when an invariant does not hold; libFuzzer
// and the replay runner both see the abort as a crash.
#define FUZZ_CHECK(cond)                                                                  \
    do {                                                                                  \
        if (!(cond)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                 \
        }                                                                                 \
    } while (0)

// Pieces of the input, each preceded by a two-byte little-endian length (a
// length beyond the end takes what is left).
inline std::vector<std::span<const std::uint8_t>> SplitPieces(const std::uint8_t* data,
                                                              std::size_t size) {
    std::vector<std::span<const std::uint8_t>> pieces;
    std::size_t at = 0;
    while (at + 2 <= size) {
        std::size_t length = data[at] | (static_cast<std::size_t>(data[at + 1]) << 8);
        at += 2;
        if (length > size - at) length = size - at;
        pieces.emplace_back(data + at, length);
        at += length;
    }
    return pieces;
}

// A directory of this process for files a target writes: in memory where
// the system offers it, so that the flushes of atomic saves stay cheap.
std::string ScratchDirectory();

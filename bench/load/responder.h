// The machine's limit for this protocol shape: accept, read one
// length-prefixed block, send a prebuilt reply, close. Nothing else.
#pragma once

#include <cstddef>

// Listens on 127.0.0.1 (kernel-chosen port), writes "listening on port N" to
// standard error and serves with `threads` accepting threads until SIGTERM or
// SIGINT, or until `maxSeconds` have passed. Every reply is `replyBytes` long
// (length prefix included, at least 12): [L][code + 1][0] and zero bytes, built
// once, so that a large reply costs only its sending. Returns the exit code.
int RunResponder(int threads, int maxSeconds, std::size_t replyBytes = 12);

// The machine's limit for this protocol shape: accept, read one
// length-prefixed block, send a fixed 12-byte reply, close. Nothing else.
#pragma once

// Listens on 127.0.0.1 (kernel-chosen port), writes "listening on port N" to
// standard error and serves with `threads` accepting threads until SIGTERM or
// SIGINT, or until `maxSeconds` have passed. Returns the exit code.
int RunResponder(int threads, int maxSeconds);

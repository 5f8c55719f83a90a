#!/bin/sh
# Starts the server and, with a display, a client beside it: the server
# listens at once and the client joins under the user's own name, for this
# run only (neither changes a saved setting).
# $1: the folder that holds the built programs.
bin="$1"
if [ -z "$DISPLAY" ] && [ -z "$WAYLAND_DISPLAY" ]; then
    echo "No display: starting the server without a window (Ctrl+C stops it)." >&2
    exec "$bin/DODarova" --headless
fi
"$bin/DODarova" --listen &
server=$!
# The client joins once the server listens: wait (at most about 5 s) for a
# listening socket of that process.
tries=0
while [ "$tries" -lt 50 ] && kill -0 "$server" 2>/dev/null &&
    ! ss -Hltnp 2>/dev/null | grep -q "pid=$server,"; do
    sleep 0.1
    tries=$((tries + 1))
done
"$bin/ZUVuviro" --join
wait "$server"

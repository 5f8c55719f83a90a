#!/bin/sh
# Starts the server and, with a display, a client beside it.
# $1: the folder that holds the built programs.
bin="$1"
if [ -z "$DISPLAY" ] && [ -z "$WAYLAND_DISPLAY" ]; then
    echo "No display: starting the server without a window (Ctrl+C stops it)." >&2
    exec "$bin/DODarova" --headless
fi
"$bin/DODarova" &
server=$!
sleep 1
"$bin/ZUVuviro"
wait "$server"

#!/bin/sh
# start: prepares $WINEPREFIX and keeps its Wine server running; stop: ends the server.
# The server and the programs that wineboot starts outlive this script, so their output
# goes to a log in the prefix instead of the test's own.
set -eu
log="$WINEPREFIX/session.log"
case "$1" in
start)
    mkdir -p "$WINEPREFIX"
    wineserver -k >/dev/null 2>&1 || true # a server left over from an earlier session
    wineserver -p >"$log" 2>&1
    wineboot -i >>"$log" 2>&1
    ;;
stop) # waits until no server is left, so a server that has gone already is stopped too
    wineserver -k 2>/dev/null || true
    wineserver -w
    ;;
esac

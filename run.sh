#!/bin/sh
# Installs what is missing, builds, and starts the host (default) or a contestant program (pad),
# or makes the Debian package (package).
set -e
. "$(cd "$(dirname "$0")" && pwd)/tools/setup.sh"
rush_install_missing
rush_build

what=${1:-host}
[ $# -gt 0 ] && shift

# The Debian package, into build/dist/; no display needed.
if [ "$what" = package ]; then
    (cd "$RUSH_BUILD" && cpack -G DEB -B "$RUSH_BUILD/dist")
    echo "Install it with:  sudo apt install $(ls -t "$RUSH_BUILD"/dist/rushbuzzer_*.deb | head -n 1)"
    exit 0
fi

started_display=""
if [ -z "$DISPLAY" ]; then
    rush_ensure_display
    started_display=yes
    echo "No display: running on the virtual display $DISPLAY."
    echo "Look at it with:  import -display $DISPLAY -window root shot.png"
fi

case "$what" in
    host) "$RUSH_BUILD/host/rushhost" "$@" ;;
    pad)
        if [ ! -x "$RUSH_BUILD/client/rushpad" ]; then
            echo "rushpad is not built yet" >&2; exit 1
        fi
        "$RUSH_BUILD/client/rushpad" "$@" ;;
    demo)
        if [ ! -x "$RUSH_BUILD/bench/rushload" ]; then
            echo "rushload is not built yet" >&2; exit 1
        fi
        # The simulated contestants wait for the host to listen, then log in; the host runs in
        # the foreground. When it ends, rushload prints its summary and ends as well.
        "$RUSH_BUILD/bench/rushload" --host 127.0.0.1 --count 5 --retry 30 "$@" &
        load_pid=$!
        "$RUSH_BUILD/host/rushhost" || true
        for _ in 1 2 3 4 5 6 7 8 9 10; do
            kill -0 "$load_pid" 2>/dev/null || break
            sleep 0.2
        done
        kill "$load_pid" 2>/dev/null || true
        wait "$load_pid" 2>/dev/null || true ;;
    *) echo "usage: ./run.sh [host|pad|demo|package]" >&2; exit 2 ;;
esac
status=$?
[ -n "$started_display" ] && [ -n "$RUSH_XVFB_PID" ] && kill "$RUSH_XVFB_PID" 2>/dev/null
exit $status

#!/bin/sh
# Installs what is missing, builds, and starts the host (default) or a contestant program (pad).
set -e
. "$(cd "$(dirname "$0")" && pwd)/tools/setup.sh"
rush_install_missing
rush_build

what=${1:-host}
[ $# -gt 0 ] && shift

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
        "$RUSH_BUILD/host/rushhost" &
        host_pid=$!
        sleep 1
        "$RUSH_BUILD/bench/rushload" --host 127.0.0.1 --count 5 "$@" || true
        wait "$host_pid" ;;
    *) echo "usage: ./run.sh [host|pad|demo]" >&2; exit 2 ;;
esac
status=$?
[ -n "$started_display" ] && [ -n "$RUSH_XVFB_PID" ] && kill "$RUSH_XVFB_PID" 2>/dev/null
exit $status

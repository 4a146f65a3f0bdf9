#!/bin/sh
# Installs what is missing, builds, and runs every test through ctest.
set -e
. "$(cd "$(dirname "$0")" && pwd)/tools/setup.sh"
rush_install_missing
rush_install_browser_test
rush_build

# Tests that need a real X server (hot key, end-to-end) use this display; the others run offscreen.
rush_ensure_display
status=0
(cd "$RUSH_BUILD" && ctest --output-on-failure --timeout 300 "$@") || status=$?
[ -n "$RUSH_XVFB_PID" ] && kill "$RUSH_XVFB_PID" 2>/dev/null
exit $status

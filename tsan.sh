#!/bin/sh
# Builds the tests that cross threads with ThreadSanitizer into build-tsan/ and runs them.
#   ./tsan.sh [ctest -R pattern, default: the wire, referee, rush, host window and web tests]
# TSAN_JOBS sets the build's parallel jobs (default 2).
set -e
ROOT=$(cd "$(dirname "$0")" && pwd)
BUILD="$ROOT/build-tsan"
PATTERN=${1:-'^(tst_wire|tst_referee|tst_rush|tst_service|tst_hostwindow|tst_mainwindow|tst_epolldispatcher|tst_webgate|tst_webbrowser)$'}

. "$ROOT/tools/setup.sh"
rush_install_missing

if [ ! -f "$BUILD/build.ninja" ]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRUSH_TSAN=ON
fi
cmake --build "$BUILD" -j "${TSAN_JOBS:-2}" --target tst_wire tst_referee tst_rush tst_service tst_hostwindow tst_epolldispatcher \
    tst_mainwindow tst_webgate tst_webbrowser
rush_install_browser_test

rush_ensure_display
# A report fails the test; Qt's own libraries are not built with the sanitizer, so what they do
# inside is not seen, but every access our code makes is.
# The web tests start other programs (node, zbarimg) through QProcess: the child only execs.
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 ignore_noninstrumented_modules=1 die_after_fork=0 ${TSAN_OPTIONS:-}"
status=0
(cd "$BUILD" && ctest --output-on-failure --timeout 600 -R "$PATTERN") || status=$?
[ -n "$RUSH_XVFB_PID" ] && kill "$RUSH_XVFB_PID" 2>/dev/null
exit $status

#!/bin/sh
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each for a bounded time.
#   ./fuzz.sh [seconds per target, default 60] [target ...]
# Each target starts from its committed corpus fuzz/corpus/<target>/ and works in
# build-fuzz/corpus/<target>/; afterwards the inputs that reach new code are merged into
# fuzz/corpus/<target>/, ready to commit. Crashing inputs land in build-fuzz/artifacts/.
# FUZZ_JOBS sets the build's parallel jobs (default 1), FUZZ_ARGS adds libFuzzer options.
set -e
ROOT=$(cd "$(dirname "$0")" && pwd)
BUILD="$ROOT/build-fuzz"
TIME=${1:-60}
[ $# -gt 0 ] && shift
TARGETS=${*:-fuzz_frame_decoder fuzz_broadcast_reaction fuzz_inifile fuzz_shortcut_text}

# The project's packages, plus clang and its runtimes (libFuzzer, sanitizers).
. "$ROOT/tools/setup.sh"
RUSH_PACKAGES="$RUSH_PACKAGES clang libclang-rt-dev"
rush_install_missing

if [ ! -f "$BUILD/build.ninja" ]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DRUSH_FUZZ=ON
fi
# shellcheck disable=SC2086
cmake --build "$BUILD" -j "${FUZZ_JOBS:-1}" --target $TARGETS

status=0
failed=""
for t in $TARGETS; do
    seeds="$ROOT/fuzz/corpus/$t"
    work="$BUILD/corpus/$t"
    artifacts="$BUILD/artifacts/$t"
    mkdir -p "$seeds" "$work" "$artifacts"
    echo "== $t: ${TIME}s"
    # shellcheck disable=SC2086
    if ! "$BUILD/fuzz/$t" -max_total_time="$TIME" -rss_limit_mb=2048 -timeout=10 \
        -print_final_stats=1 -artifact_prefix="$artifacts/" $FUZZ_ARGS "$work" "$seeds"; then
        status=1
        failed="$failed $t"
    fi
    # Only inputs that reach new code join the committed corpus (edges, not hit counts, so that it
    # stays small).
    "$BUILD/fuzz/$t" -merge=1 -use_counters=0 -rss_limit_mb=2048 -timeout=10 "$seeds" "$work" 2>&1 |
        grep -E "MERGE-OUTER: [0-9]+ new files" || true
    echo "== $t: $(ls "$seeds" | wc -l) inputs in fuzz/corpus/$t"
done
if [ $status -ne 0 ]; then
    echo "Failed:$failed (inputs in $BUILD/artifacts/)" >&2
fi
exit $status

# Shared by run.sh and test.sh: install what is missing, configure and build into build/.
# Sourced, not executed.

RUSH_ROOT=$(cd "$(dirname "$0")" && pwd)
RUSH_BUILD="$RUSH_ROOT/build"

RUSH_PACKAGES="cmake ninja-build g++ pkg-config qt6-base-dev qt6-multimedia-dev qt6-pdf-dev qt6-svg-dev \
libgl-dev libxcb1-dev libxcb-keysyms1-dev xvfb xauth xdotool x11-utils imagemagick fonts-wqy-zenhei qt6-translations-l10n \
qt6-webengine-dev qt6-image-formats-plugins gstreamer1.0-plugins-good gstreamer1.0-libav qt6-charts-dev \
qt6-httpserver-dev qt6-websockets-dev libqrencode-dev zbar-tools chromium nodejs \
dpkg-dev desktop-file-utils appstream"

rush_install_missing() {
    missing=""
    for p in $RUSH_PACKAGES; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
    done
    [ -z "$missing" ] && return 0
    echo "Installing:$missing"
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO=sudo
    $SUDO apt-get update -q
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q $missing
}

# The browser test's one npm package (puppeteer-core; the browser is Debian's chromium).
rush_install_browser_test() {
    dir="$RUSH_ROOT/tests/web/browser"
    [ -f "$dir/node_modules/puppeteer-core/package.json" ] && return 0
    (cd "$dir" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund)
}

rush_build() {
    if [ ! -f "$RUSH_BUILD/build.ninja" ]; then
        cmake -S "$RUSH_ROOT" -B "$RUSH_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
    fi
    cmake --build "$RUSH_BUILD"
}

# Starts Xvfb on a free display when there is none; sets DISPLAY and RUSH_XVFB_PID.
rush_ensure_display() {
    [ -n "$DISPLAY" ] && return 0
    for n in $(seq 99 140); do
        [ -e "/tmp/.X$n-lock" ] && continue
        [ -e "/tmp/.X11-unix/X$n" ] && continue
        Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
        RUSH_XVFB_PID=$!
        for _ in $(seq 1 50); do
            [ -e "/tmp/.X11-unix/X$n" ] && break
            sleep 0.1
        done
        if kill -0 "$RUSH_XVFB_PID" 2>/dev/null; then
            export DISPLAY=":$n"
            return 0
        fi
    done
    echo "Could not start Xvfb" >&2
    return 1
}

#!/bin/sh
# Makes the Debian package from the built tree with CPack and checks what an administrator gets:
# its control fields and computed dependencies, its files, valid desktop entries and AppStream
# metadata, and programs that start from an unpacked copy with --version and --help on a
# terminal without a display.
#
# usage: tst_package.sh BUILD_DIR VERSION
set -u
build=$1
version=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

started=$(date +%s)
if ! (cd "$build" && cpack -G DEB -B "$work/out") >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log" >&2
    echo "FAIL: cpack -G DEB" >&2
    exit 1
fi
set -- "$work"/out/rushbuzzer_*.deb
[ $# -eq 1 ] && [ -f "$1" ] || { echo "FAIL: expected one rushbuzzer_*.deb, found: $*" >&2; exit 1; }
deb=$1
echo "package: $(basename "$deb"), $(du -k "$deb" | cut -f1) KiB, made in $(($(date +%s) - started)) s"

# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
arch=$(dpkg --print-architecture)
[ "$(field Package)" = rushbuzzer ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)', not $arch"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
# A summary line, then the long description indented by one space.
field Description | tail -n +2 | grep -q '^ [^ ]' || fail "no long description"
field Description | tail -n +2 | grep -q '^  ' && fail "long description indented twice"
depends=$(field Depends)
echo "Depends: $depends"
# Computed from the binaries and the host's plugins by dpkg-shlibdeps: the Qt libraries each links,
# with versions.
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libqt6multimedia6 \
    libqt6multimediawidgets6 libqt6svg6 libxcb-keysyms1 libqt6webenginewidgets6 libqt6pdfwidgets6 libqt6charts6; do
    echo "$depends" | tr ',' '\n' | sed 's/^ *//' | awk -v want="$lib (>= " 'index($0, want) == 1 { found = 1 } END { exit !found }' ||
        fail "Depends lacks a versioned $lib"
done
echo "$depends" | grep -q 'fonts-wqy-zenhei' || fail "Depends lacks a Chinese font"
# Nothing of the build: no development package.
echo "$depends" | grep -Eq -- '-dev( |,|$)' && fail "Depends names a development package"

# Files.
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/files"
for size in 16x16 32x32 48x48 64x64 128x128 256x256; do
    for app in rushhost rushpad; do
        echo "/usr/share/icons/hicolor/$size/apps/$app.png"
    done
done >"$work/expected"
cat >>"$work/expected" <<'EOF'
/usr/bin/rushhost
/usr/bin/rushpad
/usr/bin/rushload
/usr/lib/rushbuzzer/viewers/librushviewer_web.so
/usr/lib/rushbuzzer/viewers/librushviewer_pdf.so
/usr/lib/rushbuzzer/viewers/librushviewer_chart.so
/usr/lib/rushbuzzer/viewers/librushviewer_media.so
/usr/share/applications/rushhost.desktop
/usr/share/applications/rushpad.desktop
/usr/share/metainfo/rushhost.metainfo.xml
/usr/share/metainfo/rushpad.metainfo.xml
/usr/share/icons/hicolor/scalable/apps/rushhost.svg
/usr/share/icons/hicolor/scalable/apps/rushpad.svg
/usr/share/rushbuzzer/sounds/prepare.wav
/usr/share/rushbuzzer/sounds/start.wav
/usr/share/rushbuzzer/sounds/foul.wav
/usr/share/rushbuzzer/sounds/tick.wav
/usr/share/rushbuzzer/sounds/winner.wav
/usr/share/rushbuzzer/sounds/timeup.wav
/usr/share/doc/rushbuzzer/README.md
/usr/share/doc/rushbuzzer/protocol.md
EOF
while read -r path; do
    grep -qxF "$path" "$work/files" || fail "package lacks $path"
done <"$work/expected"
# Everything under /usr.
outside=$(grep -v '/$' "$work/files" | grep -v '^/usr/')
[ -z "$outside" ] || fail "files outside /usr: $outside"

# Unpacked into a throwaway root.
root="$work/root"
dpkg -x "$deb" "$root" || { echo "FAIL: dpkg -x" >&2; exit 1; }
for program in rushhost rushpad rushload; do
    mode=$(stat -c %a "$root/usr/bin/$program")
    [ "$mode" = 755 ] || fail "$program has mode $mode"
    # Stripped, and found through the system's libraries rather than a build folder.
    readelf -d "$root/usr/bin/$program" | grep -Eq 'RPATH|RUNPATH' && fail "$program carries a run path"
    readelf -S "$root/usr/bin/$program" | grep -Eq '\.symtab|\.debug_info' && fail "$program is not stripped"
done

# Desktop entries: valid, naming an installed program and icon, in English and Chinese.
for app in rushhost rushpad; do
    entry="$root/usr/share/applications/$app.desktop"
    desktop-file-validate "$entry" || fail "$app.desktop does not validate"
    exec_line=$(sed -n 's/^Exec=//p' "$entry")
    program=${exec_line%% *}
    [ -x "$root/usr/bin/$program" ] || fail "$app.desktop starts '$program', which is not installed"
    icon=$(sed -n 's/^Icon=//p' "$entry")
    [ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "$app.desktop's icon $icon is not installed"
    for key in 'Name' 'Name\[zh_CN\]' 'Comment' 'Comment\[zh_CN\]'; do
        grep -q "^$key=." "$entry" || fail "$app.desktop has no $key"
    done
    grep -qx 'Categories=Education;Game;' "$entry" || fail "$app.desktop's categories"
    # The metadata: no errors; only the plain (not reverse-DNS) id, which matches the program's
    # desktop file name, is allowed as a warning.
    meta="$root/usr/share/metainfo/$app.metainfo.xml"
    appstreamcli validate --no-net "$meta" >"$work/appstream.log" 2>&1
    if grep -E '^ *[EW]:' "$work/appstream.log" | grep -qv 'cid-desktopapp-is-not-rdns'; then
        cat "$work/appstream.log" >&2
        fail "$app.metainfo.xml does not validate"
    fi
    grep -q "<launchable type=\"desktop-id\">$app.desktop</launchable>" "$meta" || fail "$app.metainfo.xml's launchable"
done
grep -q '^Exec=rushhost --user-folder$' "$root/usr/share/applications/rushhost.desktop" ||
    fail "the host's desktop entry does not start it in the user folder"

# The unpacked programs answer on a terminal without a display and without opening a window.
for program in rushhost rushpad rushload; do
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 20 "$root/usr/bin/$program" --version 2>"$work/err")
    status=$?
    [ $status -eq 0 ] || { cat "$work/err" >&2; fail "$program --version exits with $status"; }
    [ "$out" = "$program $version" ] || fail "$program --version prints '$out'"
done
for program in rushhost rushpad; do
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 20 "$root/usr/bin/$program" --help 2>"$work/err")
    status=$?
    [ $status -eq 0 ] || { cat "$work/err" >&2; fail "$program --help exits with $status"; }
    echo "$out" | grep -q "Usage: $program" || fail "$program --help has no usage line"
    echo "$out" | grep -q -- '--port <PORT>' || fail "$program --help lacks --port"
done
env -u DISPLAY timeout 20 "$root/usr/bin/rushhost" --help | grep -q -- '--user-folder' || fail "rushhost --help lacks --user-folder"
# A mistake is said on standard error with status 2, before any window; it needs no display
# when asked for help at the same time.
env -u DISPLAY -u QT_QPA_PLATFORM timeout 20 "$root/usr/bin/rushpad" --no-such-option --help >/dev/null 2>&1 ||
    fail "rushpad --no-such-option --help does not print the help"

if [ $failures -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "all package checks passed in $(($(date +%s) - started)) s"

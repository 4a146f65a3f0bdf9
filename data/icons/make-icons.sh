#!/bin/sh
# Renders the programs' SVG icons to the PNG sizes desktop environments look for, into
# hicolor/<size>x<size>/apps/. Run again after changing an SVG; needs rsvg-convert (librsvg2-bin).
set -e
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
for size in 16 32 48 64 128 256; do
    dir="$here/hicolor/${size}x${size}/apps"
    mkdir -p "$dir"
    rsvg-convert -w "$size" -h "$size" "$root/host/console/icons/rushhost.svg" -o "$dir/rushhost.png"
    rsvg-convert -w "$size" -h "$size" "$root/client/icons/rushpad.svg" -o "$dir/rushpad.png"
done

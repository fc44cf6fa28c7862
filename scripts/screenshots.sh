#!/usr/bin/env bash
# Pictures of the real program for the user guide, written into docs/images:
# builds the Windows programs, then guide_pictures.exe starts copies of the
# program under Wine in a fresh prefix with its own Xvfb display and drives
# them as a user would (the same way the end-to-end tests do): the main
# window playing, the caption-bar and playlist menus, the region picker, the
# overlay composer with its text dialog, the bookmark slots, the webcam
# chooser (the test-pattern device stands in for a webcam) and a client's
# received frame. Run it again after changing a window.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)
build=build/win64
bash scripts/setup.sh
cmake --preset win64 >/dev/null
cmake --build --preset win64 -j "$jobs" --target guide_pictures test_pattern_camera quorvelline_exe
sh tests/wine/make_playback_media.sh "$build/bin/playback_media"

prefix=$root/$build/pictures-prefix
export QV_WINEPREFIX=$prefix
launcher=$root/$build/wine-launcher.sh
source "$root/scripts/wine_prefix.sh"
fresh_prefix "$prefix"
trap 'stop_wine "$prefix"' EXIT
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
"$launcher" regsvr32 /s "$(windows_path "$root/$build/bin/test_pattern_camera.ax")"
mkdir -p docs/images
"$launcher" "$build/bin/guide_pictures.exe" "$root/docs/images"

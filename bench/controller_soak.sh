#!/usr/bin/env bash
# The controller's soak: a list of two one-second clips (an AVI through
# DirectShow, an MP4 through Media Foundation), the test-pattern webcam and
# the entire screen, with "Repeat playlist", played for MINUTES (default 10)
# by the controller in its own folder (<build>/controller-soak), while
# qv_controller_soak counts the entry starts and reads the controller's
# handles, GDI and USER objects and threads each minute. Wine answers
# GetProcessMemoryInfo for other processes with zeros, so the controller's
# private memory as Linux counts it is printed each minute beside that.
# Expects a built tree; QV_BUILD_DIR chooses it (default build/win64).
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:-10}
build=${QV_BUILD_DIR:-build/win64}
root=$PWD
export QV_WINEPREFIX=${QV_WINEPREFIX:-$root/$build/wineprefix}
launcher=$root/$build/wine-launcher.sh
soak=$root/$build/controller-soak
mkdir -p "$soak"
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

if [ ! -f "$soak/left_right.avi" ]; then
    ffmpeg -hide_banner -loglevel error -y -f lavfi -i color=c=0xFF0000:s=80x120:r=25:d=1 \
        -f lavfi -i color=c=0x0000FF:s=80x120:r=25:d=1 -filter_complex "[0][1]hstack" \
        -pix_fmt bgr24 -c:v rawvideo "$soak/left_right.avi"
    ffmpeg -hide_banner -loglevel error -y -f lavfi -i color=c=0x00FF00:s=160x60:r=25:d=1 \
        -f lavfi -i color=c=0xFFFFFF:s=160x60:r=25:d=1 -filter_complex "[0][1]vstack" \
        -c:v libx264 -pix_fmt yuv420p -bf 0 "$soak/top_bottom.mp4"
fi
cp "$build/bin/Quorvelline.exe" "$build/bin/Quorvelline.ax" "$soak/"
"$launcher" regsvr32 /s "$(windows_path "$soak/Quorvelline.ax")"
"$launcher" regsvr32 /s "$(windows_path "$root/$build/bin/test_pattern_camera.ax")"
rm -f "$soak/Quorvelline.dat"
"$launcher" "$build/bin/store_playlist.exe" --repeat "$(windows_path "$soak/Quorvelline.dat")" \
    "$(windows_path "$soak/left_right.avi")" "$(windows_path "$soak/top_bottom.mp4")" \
    "Cam:Quorvelline Test Pattern" Screen
(
    for _ in $(seq 0 $((minutes + 1))); do
        for pid in $(pgrep -u "$(id -u)" -f 'controller-soak.Quorvelline\.exe'); do
            tr '\0' '\n' < "/proc/$pid/environ" 2>/dev/null | grep -qx "WINEPREFIX=$QV_WINEPREFIX" || continue
            kb=$(awk '/^Private_(Clean|Dirty):/ {s += $2} END {print s}' "/proc/$pid/smaps_rollup" 2>/dev/null)
            echo "host memory $(date -u +%H:%M:%S) controller/$pid ${kb}kB"
        done
        sleep 60
    done
) &
sampler=$!
trap 'kill "$sampler" 2>/dev/null' EXIT
"$launcher" "$build/bin/qv_controller_soak.exe" "$minutes" "$(windows_path "$soak/Quorvelline.exe")"

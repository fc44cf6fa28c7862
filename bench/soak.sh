#!/usr/bin/env bash
# The camera's soak: the controller plays a clip over and over from its own
# folder (<build>/soak, module registered, playlist stored with "Repeat
# playlist") while qv_camera_soak runs four capture clients at 1920 x 1080
# for MINUTES (default 10) and prints what they received and the memory of
# every process. Expects a built tree; QV_BUILD_DIR chooses it (default build/win64).
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:-10}
build=${QV_BUILD_DIR:-build/win64}
root=$PWD
export QV_WINEPREFIX=${QV_WINEPREFIX:-$root/$build/wineprefix}
launcher=$root/$build/wine-launcher.sh
soak=$root/$build/soak
mkdir -p "$soak"
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

if [ ! -f "$soak/clip.avi" ]; then
    ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=s=1280x720:r=30:d=30 \
        -c:v mpeg4 -q:v 3 "$soak/clip.tmp.avi"
    mv "$soak/clip.tmp.avi" "$soak/clip.avi"
fi
cp "$build/bin/Quorvelline.exe" "$build/bin/Quorvelline.ax" "$soak/"
"$launcher" regsvr32 /s "$(windows_path "$soak/Quorvelline.ax")"
if [ ! -f "$soak/Quorvelline.dat" ]; then
    "$launcher" "$build/bin/store_playlist.exe" --repeat "$(windows_path "$soak/Quorvelline.dat")" \
        "$(windows_path "$soak/clip.avi")"
fi
# Wine answers GetProcessMemoryInfo for other processes with zeros, so the
# host's view is printed too: each minute, the private memory (kB) of the
# controller and the clients as Linux counts it.
(
    for _ in $(seq 0 $((minutes + 1))); do
        sleep 60
        line="memory $(date -u +%H:%M:%S)"
        for pid in $(pgrep -u "$(id -u)" -f 'capture_client\.exe|soak.Quorvelline\.exe'); do
            tr '\0' '\n' < "/proc/$pid/environ" 2>/dev/null | grep -qx "WINEPREFIX=$QV_WINEPREFIX" || continue
            name=$(tr '\0' ' ' < "/proc/$pid/cmdline" | grep -o 'capture_client\.exe\|Quorvelline\.exe' | head -1)
            kb=$(awk '/^Private_(Clean|Dirty):/ {s += $2} END {print s}' "/proc/$pid/smaps_rollup" 2>/dev/null)
            line="$line $name/$pid ${kb}kB"
        done
        echo "$line"
    done
) &
sampler=$!
trap 'kill "$sampler" 2>/dev/null' EXIT
"$launcher" "$build/bin/qv_camera_soak.exe" "$minutes" "$(windows_path "$soak/Quorvelline.exe")"

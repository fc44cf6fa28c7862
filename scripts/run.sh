#!/usr/bin/env bash
# Builds Quorvelline, makes a demo clip, and starts the controller under Wine
# playing that clip into the virtual camera: a copy of Quorvelline.exe in
# <build>/demo with its module registered and the clip in its playlist,
# started with "-autoplay", so the preview shows what the camera delivers.
# QV_BUILD_DIR chooses another build folder (default build/win64).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
build=${QV_BUILD_DIR:-build/win64}
root=$PWD

bash scripts/setup.sh
cmake --preset win64 -B "$build" >/dev/null
cmake --build "$build" -j "$jobs"

export QV_WINEPREFIX=${QV_WINEPREFIX:-$root/$build/wineprefix}
launcher=$root/$build/wine-launcher.sh
demo=$root/$build/demo
mkdir -p "$demo"
# Wine's drive Z: is the host's root folder.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# Twenty seconds of a moving test picture with a counter, MPEG-4 in AVI.
if [ ! -f "$demo/demo.avi" ]; then
    ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=s=640x360:r=25:d=20 \
        -c:v mpeg4 -q:v 3 "$demo/demo.tmp.avi"
    mv "$demo/demo.tmp.avi" "$demo/demo.avi"
fi

cp "$build/bin/Quorvelline.exe" "$build/bin/Quorvelline.ax" "$demo/"
# Registered before the first start, so the program starts playing instead
# of asking to install its filter.
"$launcher" regsvr32 /s "$(windows_path "$demo/Quorvelline.ax")"
if [ ! -f "$demo/Quorvelline.dat" ]; then
    "$launcher" "$build/bin/store_playlist.exe" --repeat "$(windows_path "$demo/Quorvelline.dat")" \
        "$(windows_path "$demo/demo.avi")"
fi

display=${DISPLAY:-}
if [ -z "$display" ] && [ -f "$QV_WINEPREFIX.display" ]; then
    read -r _ num < "$QV_WINEPREFIX.display"
    display=":$num (Xvfb; see it with: DISPLAY=:$num import -window root shot.png)"
fi
cat <<TEXT

Quorvelline.exe runs from $build/demo in a Wine virtual desktop on
display $display, playing demo.avi over and over ("Repeat playlist") into
the camera "Quorvelline"; its preview shows what the camera delivers. It
runs until its window is closed.

A client program can open the camera meanwhile, from another terminal:

  QV_WINEPREFIX=$QV_WINEPREFIX \\
    $build/wine-launcher.sh $build/bin/capture_client.exe size=640x480 frames=25 save=1 out='Z:\\tmp\\camera'

It reads 25 frames of 640 x 480 and writes /tmp/camera.txt (one line per
frame: arrival, time stamps, size) and /tmp/camera_0_0_<n>.bmp. Sizes are
those of the camera's list, 320x240 up to 1920x1080; subtype=I420 or
subtype=YUY2 asks for the layouts browsers prefer (the bitmaps are the
frames converted back to RGB).
TEXT
exec "$launcher" "$(windows_path "$demo/Quorvelline.exe")" -autoplay

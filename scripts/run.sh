#!/usr/bin/env bash
# Builds Quorvelline and runs what there is to run so far under Wine in Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

bash scripts/setup.sh
cmake --preset win64 >/dev/null
cmake --build --preset win64 -j "$jobs"

cat <<'TEXT'

Built into build/win64/bin. The controller and the filter module are not
there yet; what runs today is the frame channel:

  the channel benchmark (a 1920 x 1080 frame through the real channel):
TEXT
QV_WINEPREFIX=${QV_WINEPREFIX:-$PWD/build/win64/wineprefix} build/win64/wine-launcher.sh build/win64/bin/qv_channel_bench.exe

cat <<'TEXT'

The controller, Quorvelline.exe, in a Wine virtual desktop (without a
DISPLAY of your own it is the Xvfb display recorded in
build/win64/wineprefix.display). It runs until its window is closed:
TEXT
QV_WINEPREFIX=${QV_WINEPREFIX:-$PWD/build/win64/wineprefix} build/win64/wine-launcher.sh build/win64/bin/Quorvelline.exe

#!/usr/bin/env bash
# Installs what building, running and testing Quorvelline needs on a Debian
# machine (run as root, or with sudo available). Does nothing when all of it is there.
set -euo pipefail

packages=(
    cmake ninja-build g++ googletest zlib1g-dev
    g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix mingw-w64-tools libz-mingw-w64-dev
    wine wine64 wine32:i386 xvfb xauth xdotool imagemagick fonts-liberation fonts-wine
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
    gstreamer1.0-plugins-ugly gstreamer1.0-libav ffmpeg
    # 32-bit Wine decodes files with GStreamer plugins of its own architecture.
    gstreamer1.0-plugins-base:i386 gstreamer1.0-plugins-good:i386 gstreamer1.0-plugins-bad:i386
    gstreamer1.0-plugins-ugly:i386 gstreamer1.0-libav:i386
    zip unzip
    clang libclang-rt-dev
    # Benchmark peers only (bench/scaler_peers_bench.cpp); nothing else links them.
    libyuv-dev libswscale-dev pkg-config
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=
[ "$(id -u)" -eq 0 ] || sudo=sudo
echo "Installing: ${missing[*]}"
# 32-bit Wine (from the i386 architecture) runs the i686 build and 32-bit
# clients beside 64-bit ones in one prefix.
dpkg --print-foreign-architectures | grep -qx i386 || $sudo dpkg --add-architecture i386
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"

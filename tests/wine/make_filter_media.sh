#!/bin/sh
# Makes the media files the filter tests play: one picture of four coloured
# quadrants (red top left, green top right, blue bottom left, white bottom
# right, 160 x 120, 2 s at 25 frames per second) as uncompressed AVI,
# MPEG-4 part 2 in AVI and H.264 in Matroska.
set -eu
out=$1
mkdir -p "$out"
quadrants() {
    ffmpeg -hide_banner -loglevel error -y \
        -f lavfi -i color=c=0xFF0000:s=80x60:r=25:d=2 \
        -f lavfi -i color=c=0x00FF00:s=80x60:r=25:d=2 \
        -f lavfi -i color=c=0x0000FF:s=80x60:r=25:d=2 \
        -f lavfi -i color=c=0xFFFFFF:s=80x60:r=25:d=2 \
        -filter_complex "[0][1]hstack[t];[2][3]hstack[b];[t][b]vstack" "$@"
}
quadrants -pix_fmt bgr24 -c:v rawvideo "$out/pattern.tmp.avi" && mv "$out/pattern.tmp.avi" "$out/pattern.avi"
quadrants -pix_fmt yuv420p -c:v mpeg4 -q:v 2 "$out/mpeg4.tmp.avi" && mv "$out/mpeg4.tmp.avi" "$out/mpeg4.avi"
quadrants -pix_fmt yuv420p -c:v libx264 -preset veryfast -crf 12 "$out/h264.tmp.mkv" && mv "$out/h264.tmp.mkv" "$out/h264.mkv"

#!/bin/sh
# Makes the clips the playback tests play: two uncompressed AVI files of
# 160 x 120 at 25 frames per second, 1.5 s long, with patterns a reader can
# tell apart at any scale: "left_right.avi" red on the left and blue on the
# right, "top_bottom.avi" green above and white below; and a long 16:9 clip
# of both patterns for the bookmarks (below).
set -eu
out=$1
mkdir -p "$out"
make() {
    name=$1
    shift
    ffmpeg -hide_banner -loglevel error -y "$@" -pix_fmt bgr24 -c:v rawvideo "$out/$name.tmp.avi"
    mv "$out/$name.tmp.avi" "$out/$name.avi"
}
make left_right \
    -f lavfi -i color=c=0xFF0000:s=80x120:r=25:d=1.5 -f lavfi -i color=c=0x0000FF:s=80x120:r=25:d=1.5 \
    -filter_complex "[0][1]hstack"
make top_bottom \
    -f lavfi -i color=c=0x00FF00:s=160x60:r=25:d=1.5 -f lavfi -i color=c=0xFFFFFF:s=160x60:r=25:d=1.5 \
    -filter_complex "[0][1]vstack"
# "wide.avi" for the bookmarks: 16:9 (320 x 180), 123.6 s at 5 frames per
# second, so that a click at x on the 618-pixel position bar seeks to
# exactly 200 x ms; the left_right pattern for its first half, top_bottom
# after 61.8 s. MPEG-4 with every frame a key frame keeps it small and every
# seek exact.
colour() { echo "color=c=$1:s=$2:r=5:d=61.8"; }
ffmpeg -hide_banner -loglevel error -y \
    -f lavfi -i "$(colour 0xFF0000 160x180)" -f lavfi -i "$(colour 0x0000FF 160x180)" \
    -f lavfi -i "$(colour 0x00FF00 320x90)" -f lavfi -i "$(colour 0xFFFFFF 320x90)" \
    -filter_complex "[0][1]hstack[l];[2][3]vstack[t];[l][t]concat=n=2:v=1:a=0,format=yuv420p" \
    -c:v mpeg4 -g 1 -q:v 3 "$out/wide.tmp.avi"
mv "$out/wide.tmp.avi" "$out/wide.avi"

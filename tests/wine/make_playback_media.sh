#!/bin/sh
# Makes the clips the playback tests play: two uncompressed AVI files of
# 160 x 120 at 25 frames per second, 1.5 s long, with patterns a reader can
# tell apart at any scale: "left_right.avi" red on the left and blue on the
# right, "top_bottom.avi" green above and white below.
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

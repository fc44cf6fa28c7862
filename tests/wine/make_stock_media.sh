#!/bin/sh
# Makes the files of the Media Foundation tests, in the formats phones and
# screen recorders write:
# - "count.mp4": H.264 in MP4, 160 x 120 at 25 frames per second, 10 s, whose
#   frame n shows its number in two flat greys: the left half of luma
#   16 + 8 x (n / 10), the right half 16 + 20 x (n mod 10), so a reader tells
#   the frame number exactly from two pixels;
# - "left_right.mp4" and "TOP_BOTTOM.MOV" (capital letters, as cameras name
#   their files): the playback tests' two patterns, 1.5 s each;
# - "mpeg4.avi": MPEG-4 part 2 in AVI, the left_right pattern, which a stock
#   Windows' DirectShow cannot decode;
# - "bframes.mp4": 1 s of H.264 with B-frames, as encoders write by default
#   (Wine's decoder never gives the end of such a stream);
# - "top_bottom.avi": the other pattern, uncompressed, which DirectShow opens;
# - "truncated.mp4": left_right.mp4 cut in half (its index is at the end, so
#   it is lost), and "noise.mp4": random bytes.
set -eu
out=$1
mkdir -p "$out"
ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }
h264() { echo "-c:v libx264 -preset veryfast -pix_fmt yuv420p -g 25 -bf 0"; }
left_right="-f lavfi -i color=c=0xFF0000:s=80x120:r=25:d=1.5 -f lavfi -i color=c=0x0000FF:s=80x120:r=25:d=1.5"

# shellcheck disable=SC2046
ff -f lavfi -i "color=c=black:s=160x120:r=25:d=10" \
    -vf "geq=lum='if(lt(X,W/2),16+8*floor(N/10),16+20*mod(N,10))':cb=128:cr=128" \
    $(h264) -color_range tv "$out/count.tmp.mp4"
mv "$out/count.tmp.mp4" "$out/count.mp4"
# shellcheck disable=SC2046,SC2086
ff $left_right -filter_complex "[0][1]hstack" $(h264) "$out/left_right.tmp.mp4"
mv "$out/left_right.tmp.mp4" "$out/left_right.mp4"
# shellcheck disable=SC2046
ff -f lavfi -i color=c=0x00FF00:s=160x60:r=25:d=1.5 -f lavfi -i color=c=0xFFFFFF:s=160x60:r=25:d=1.5 \
    -filter_complex "[0][1]vstack" $(h264) -f mov "$out/top_bottom.tmp.mov"
mv "$out/top_bottom.tmp.mov" "$out/TOP_BOTTOM.MOV"
# shellcheck disable=SC2086
ff $left_right -filter_complex "[0][1]hstack,format=yuv420p" -c:v mpeg4 -q:v 3 "$out/mpeg4.tmp.avi"
mv "$out/mpeg4.tmp.avi" "$out/mpeg4.avi"
ff -f lavfi -i "testsrc2=s=320x240:r=30:d=1" -c:v libx264 -preset veryfast -pix_fmt yuv420p -bf 3 \
    "$out/bframes.tmp.mp4"
mv "$out/bframes.tmp.mp4" "$out/bframes.mp4"
# shellcheck disable=SC2046
ff -f lavfi -i color=c=0x00FF00:s=160x60:r=25:d=1.5 -f lavfi -i color=c=0xFFFFFF:s=160x60:r=25:d=1.5 \
    -filter_complex "[0][1]vstack" -pix_fmt bgr24 -c:v rawvideo "$out/top_bottom.tmp.avi"
mv "$out/top_bottom.tmp.avi" "$out/top_bottom.avi"
size=$(stat -c %s "$out/left_right.mp4")
head -c $((size / 2)) "$out/left_right.mp4" > "$out/truncated.mp4"
head -c 65536 /dev/urandom > "$out/noise.mp4"

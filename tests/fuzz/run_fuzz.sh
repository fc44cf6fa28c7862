#!/usr/bin/env bash
# Runs one fuzz target for a bounded time from a seed corpus made here.
#   run_fuzz.sh <fuzzer binary> <seconds> [extra libFuzzer options...]
# Seeds: small archives made by Info-ZIP's zip under the fuzz password, the
# language resources, a settings text, overlay and playlist records, and a
# stored bookmark's picture and position. New
# finds stay in a corpus folder beside the binary, so longer runs build on
# shorter ones.
set -euo pipefail
fuzzer=$1
seconds=$2
shift 2
name=$(basename "$fuzzer")
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
corpus=$(dirname "$fuzzer")/corpus/$name
mkdir -p "$corpus"

# One length-prefixed UTF-16LE record (lengths below 256 bytes).
record() {
    local length=$((${#1} * 2))
    printf "\\$(printf %03o "$length")\\0\\0\\0"
    printf '%s' "$1" | iconv -f UTF-8 -t UTF-16LE
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
case $name in
fuzz_zip_reader)
    if command -v zip >/dev/null; then
        (cd "$scratch" && mkdir -p thumbs/Clip &&
            printf '[SETTINGS]\r\nLeft=1\r\n' > settings.ini && printf '0123456789' > thumbs/Clip/0.bmp &&
            : > empty.txt &&
            zip -q -P fuzz "$corpus/seed-deflated.zip" settings.ini &&
            zip -q -0 -P fuzz "$corpus/seed-stored.zip" thumbs/Clip/0.bmp empty.txt &&
            zip -q -P fuzz "$corpus/seed-folders.zip" -r thumbs &&
            printf 'piped' | zip -q -P fuzz "$corpus/seed-piped.zip" -)
    fi
    ;;
fuzz_settings_ini)
    printf '[SETTINGS]\r\nLANGUAGE=Polski\r\nLeft=10\r\nKeepAspectRatio=1\r\nNearestNeighbor=0\r\n\r\n[Other]\r\n;c\r\nx\r\n' \
        > "$corpus/seed-settings.ini"
    printf '\xef\xbb\xbf[S]\r\nk=\xc5\x81\r\n' > "$corpus/seed-utf8.ini"
    printf '\xff\xfe[\0S\0]\0' > "$corpus/seed-utf16.ini"
    ;;
fuzz_lang_resource)
    cp "$source_dir"/resources/lang/*.txt "$corpus/"
    ;;
fuzz_overlay_stream)
    { record 'Hello|Arial|20|255|320|240'; record '"a|""b"|Tahoma|-8|-16777211|0|-1'; } > "$corpus/seed-overlay"
    ;;
fuzz_playlist)
    { record 'demo.avi|File|C:\clips\demo.avi'; record 'Camera: X|Cam|1'; record '"a|b"|"Region"|"1|2|3|4"'; } \
        > "$corpus/seed-playlist"
    ;;
fuzz_picture_file)
    cp "$source_dir"/resources/art/empty_frame_preview.bmp "$source_dir"/resources/art/play_normal.png "$corpus/"
    printf '\xff\xd8\xff\xc0\0\x0b\x08\x01\xe0\x02\x80\x01\x01\x11\0\xff\xda\0\x02' > "$corpus/seed.jpg"
    ;;
fuzz_bookmark_entries)
    cp "$source_dir"/resources/art/empty_frame_preview.bmp "$corpus/"
    printf '83400' > "$corpus/seed-position.txt"
    ;;
esac

# A claimed size must never turn into an allocation beyond the entry limit.
exec "$fuzzer" -max_total_time="$seconds" -rss_limit_mb=1024 -malloc_limit_mb=400 -max_len=65536 \
    -print_final_stats=1 "$@" "$corpus"

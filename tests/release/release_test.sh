#!/usr/bin/env bash
# The release packages as a user gets them, checked after scripts/package.sh
# wrote them: each zip holds exactly its folder's files, the guide is a text
# file Windows opens, the program is of the zip's architecture; the guide's
# pictures are there and are pictures; and the
# x86_64 zip, unpacked into a fresh prefix's user folder, installs the
# camera, plays to a client and uninstalls it (release_package_tests).
set -uo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
version=$(sed -n 's/^#define QV_VERSION_TEXT "\(.*\)"$/\1/p' core/version.h)
status=0
checks_failed=0
fail() { echo "release: $*" >&2; status=1; checks_failed=1; }
gtest_log=$(mktemp)

expected="Quorvelline/ Quorvelline/Notices.txt Quorvelline/Quorvelline.exe Quorvelline/User guide.txt "
for target in x64:pei-x86-64 x86:pei-i386; do
    arch=${target%%:*}
    format=${target#*:}
    zip=dist/Quorvelline-$version-windows-$arch.zip
    if [ ! -f "$zip" ]; then fail "$zip is missing"; continue; fi
    listed=$(unzip -Z1 "$zip" | sort | tr '\n' ' ')
    [ "$listed" = "$expected" ] || fail "$zip holds: $listed"
    [ "$(unzip -p "$zip" "Quorvelline/User guide.txt" | head -c 3 | od -An -tx1 | tr -d ' \n')" = efbbbf ] ||
        fail "the guide in $zip has no byte-order mark"
    for text in "User guide.txt" Notices.txt; do
        if unzip -p "$zip" "Quorvelline/$text" | grep -qv $'\r$'; then fail "a line of $text in $zip does not end in CRLF"; fi
    done
    unzip -p "$zip" Quorvelline/Notices.txt | grep -q "^zlib" || fail "the notices in $zip do not name zlib"
    unzip -p "$zip" Quorvelline/Quorvelline.exe > "$root/dist/check.exe"
    objdump -f "$root/dist/check.exe" 2>/dev/null | grep -q "file format $format" || fail "the program in $zip is not $format"
    rm -f "$root/dist/check.exe"
done

# The guide's pictures (scripts/screenshots.sh): each one the guide shows is
# there and is a picture, not a blank, and each one there is shown.
shown=$(grep -o 'images/[A-Za-z0-9_-]*\.png' docs/user-guide.md | sort -u)
for picture in $shown; do
    if [ ! -f "docs/$picture" ]; then fail "the guide shows $picture, which is missing"; continue; fi
    colours=$(identify -format %k "docs/$picture" 2>/dev/null || echo 0)
    [ "$colours" -gt 8 ] || fail "$picture is blank ($colours colours)"
done
for picture in docs/images/*.png; do
    echo "$shown" | grep -qx "${picture#docs/}" || fail "the guide does not show $picture"
done

# The x86_64 zip in a prefix that has never seen the camera.
prefix=$root/build/win64/release-prefix
export QV_WINEPREFIX=$prefix
launcher=$root/build/win64/wine-launcher.sh
source "$root/scripts/wine_prefix.sh"
fresh_prefix "$prefix"
trap 'stop_wine "$prefix"' EXIT
# The launcher makes the prefix on its first use.
"$launcher" "$root/build/win64/bin/release_package_tests.exe" --gtest_list_tests >/dev/null
home=$(find "$prefix/drive_c/users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -1)
if [ -z "$home" ]; then
    fail "the fresh prefix has no user folder"
else
    unzip -q "dist/Quorvelline-$version-windows-x64.zip" -d "$home" || fail "the x64 zip does not unpack"
    QV_RELEASE_FOLDER="C:\\users\\$(basename "$home")\\Quorvelline" \
        "$launcher" "$root/build/win64/bin/release_package_tests.exe" 2>&1 | tee "$gtest_log"
    [ "${PIPESTATUS[0]}" = 0 ] || status=1
fi

# The counts, for scripts/test.sh: the checks of this script count as one
# test, and each case of release_package_tests as one.
passed=0 failed=0 skipped=0
if [ "$checks_failed" = 0 ]; then passed=1; else failed=1; fi
# (A Windows program ends its lines with CR LF.)
cases() { tr -d '\r' < "$gtest_log" | grep -c "^\\[$1\\] .* ([0-9]* ms)\$"; }
passed=$((passed + $(cases '       OK ')))
failed=$((failed + $(cases '  FAILED  ')))
skipped=$((skipped + $(cases '  SKIPPED ')))
# A program that ended without a result of its own (it crashed, or did not start).
if [ "$status" != 0 ] && [ "$failed" = 0 ]; then
    echo "release: release_package_tests ended without passing"
    failed=1
fi
rm -f "$gtest_log"
[ "$status" = 0 ] && echo "release packages: passed"
echo "release: $passed passed, $failed failed, $skipped skipped"
exit "$status"

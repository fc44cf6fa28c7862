#!/usr/bin/env bash
# The release: builds both Windows programs in release mode and writes what a
# Windows user downloads,
#   dist/Quorvelline-<version>-windows-x64.zip  the x86_64 program, which
#                                               carries and installs both modules
#   dist/Quorvelline-<version>-windows-x86.zip  the i686 program, for 32-bit Windows
# each one folder "Quorvelline" holding the program, the user guide as a text
# file Windows opens (UTF-8 with a byte-order mark, CRLF line ends) and the
# notices of the third-party code linked in. The version is core/version.h's,
# the one the update check compares with.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)
bash scripts/setup.sh

version=$(sed -n 's/^#define QV_VERSION_TEXT "\(.*\)"$/\1/p' core/version.h)
[ -n "$version" ] || { echo "core/version.h names no version" >&2; exit 1; }

# The paragraph of licence NAME in a Debian copyright file, as plain text.
licence() {
    awk -v name="$2" '
        /^License: / { inside = ($0 == "License: " name); next }
        inside && /^ / { line = substr($0, 2); print (line == "." ? "" : line); printed = 1; next }
        inside { if (printed) exit; inside = 0 }' "$1"
}
crlf() { sed 's/\r$//; s/$/\r/'; }

notices() {
    cat <<TEXT
Quorvelline $version contains third-party code, linked into Quorvelline.exe and
its camera modules (Quorvelline.ax and the module of the other bitness).

zlib, the compression library of the data store
Copyright (C) 1995-2013 Jean-loup Gailly and Mark Adler

$(licence /usr/share/doc/zlib1g/copyright Zlib)


winpthreads, the threads library of the MinGW-w64 runtime
Copyright (c) 2011-2016 mingw-w64 project

$(licence /usr/share/doc/mingw-w64-common/copyright expat)

Parts of winpthreads (pthread.h, pthread_compat.h):
Copyright (c) 2010 Lockless Inc.

$(licence /usr/share/doc/mingw-w64-common/copyright BSD-3-clause-Lockless)


The C++ and C runtimes of GCC and MinGW-w64 (libstdc++, libgcc and the
MinGW-w64 startup code) are linked in under the GCC Runtime Library
Exception and the MinGW-w64 runtime licence, which ask for no notice.
TEXT
}

rm -rf dist
mkdir -p dist
for target in win64:x64 win32:x86; do
    preset=${target%%:*}
    arch=${target#*:}
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" --target quorvelline_exe -j "$jobs"
    stage=$(mktemp -d)
    mkdir "$stage/Quorvelline"
    cp "build/$preset/bin/Quorvelline.exe" "$stage/Quorvelline/"
    { printf '\xEF\xBB\xBF'; crlf < docs/user-guide.md; } > "$stage/Quorvelline/User guide.txt"
    notices | crlf > "$stage/Quorvelline/Notices.txt"
    zip_name="Quorvelline-$version-windows-$arch.zip"
    (cd "$stage" && zip -q -X -r "$root/dist/$zip_name" Quorvelline)
    rm -rf "$stage"
    echo "dist/$zip_name"
done

#!/usr/bin/env bash
# Runs one Windows program of the cross build under Wine, the way ctest's
# CMAKE_CROSSCOMPILING_EMULATOR calls it: wine-launcher.sh PROGRAM.exe ARGS...
#
# All programs of one test run share one Wine prefix (QV_WINEPREFIX, by default
# the build tree's "wineprefix"), made here on first use: wineboot, the font
# replacements that give stable text metrics, and a virtual desktop so that
# programs with windows get frames without a window manager. Without a DISPLAY
# the launcher starts an Xvfb for the prefix and keeps it for the later tests.
# scripts/test.sh removes the prefix before a run and stops the Xvfb after it.
set -u

prefix=${QV_WINEPREFIX:-@QV_DEFAULT_PREFIX@}
export WINEPREFIX=$prefix
# Quiet, but for Wine's errors in loading modules and starting processes:
# they are the only word on a program that ends before its main.
export WINEDEBUG=${WINEDEBUG:--all,err+module,err+process}
# No Mono or Gecko installers: they would try the network.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export WINEARCH=win64

mkdir -p "$(dirname "$prefix")"

# Debian's `wine` command prefers the 32-bit loader whenever 32-bit Wine is
# installed, even where the machine cannot run 32-bit programs at all (a
# kernel without IA-32 emulation answers "Exec format error"), and it hands a
# 64-bit program on to another process, so its caller would wait for the
# hand-over instead of the program. The prefix is 64-bit: Wine's own tools
# (wineboot, reg, cmd, regsvr32) and our x86_64 programs run on the 64-bit
# loader, and only i686 programs on the 32-bit one.
wine64=wine
[ -x /usr/lib/wine/wine64 ] && wine64=/usr/lib/wine/wine64

# Whether 32-bit programs run here, as scripts/test.sh decided it for the
# whole run (or decided now, for a program started by hand); the tests read
# the answer from the environment.
source "@PROJECT_SOURCE_DIR@/scripts/bitness.sh"
decide_32bit

ensure_display() {
    [ -n "${DISPLAY:-}" ] && return 0
    local state="$prefix.display"
    if [ -f "$state" ]; then
        local pid num
        read -r pid num < "$state"
        if kill -0 "$pid" 2>/dev/null; then
            export DISPLAY=":$num"
            return 0
        fi
    fi
    local fifo
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    setsid Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp 9>"$fifo" >/dev/null 2>&1 &
    local xpid=$!
    local num
    read -r -t 20 num < "$fifo" || num=
    rm -f "$fifo"
    if [ -z "$num" ]; then
        echo "wine-launcher: Xvfb did not start" >&2
        return 1
    fi
    echo "$xpid $num" > "$state"
    export DISPLAY=":$num"
}

make_prefix() {
    [ -f "$prefix/.qv-ready" ] && return 0
    rm -rf "$prefix"
    "$wine64" wineboot.exe -i >/dev/null 2>&1
    # The frame's caption buttons are glyphs of Wine's own Marlett, which
    # fonts-wine puts where this Wine does not look for fonts: without it
    # they come out as the letters "0 1 r".
    if [ -f /usr/share/wine/fonts/marlett.ttf ] && [ -d "$prefix/drive_c/windows/Fonts" ]; then
        ln -sf /usr/share/wine/fonts/marlett.ttf "$prefix/drive_c/windows/Fonts/marlett.ttf"
    fi
    # `wine reg` must not find a reg.exe of ours in the current folder.
    (
        cd / || exit 1
        reg() { "$wine64" reg add "$@" /f >/dev/null 2>&1; }
        reg 'HKCU\Software\Wine\Fonts\Replacements' /v 'Arial' /t REG_SZ /d 'Liberation Sans'
        reg 'HKCU\Software\Wine\Fonts\Replacements' /v 'Times New Roman' /t REG_SZ /d 'Liberation Serif'
        reg 'HKCU\Software\Wine\Fonts\Replacements' /v 'Courier New' /t REG_SZ /d 'Liberation Mono'
        reg 'HKCU\Software\Wine\Fonts\Replacements' /v 'Tahoma' /t REG_SZ /d 'Liberation Sans'
        reg 'HKCU\Software\Wine\Explorer' /v 'Desktop' /t REG_SZ /d 'Default'
        reg 'HKCU\Software\Wine\Explorer\Desktops' /v 'Default' /t REG_SZ /d '1024x768'
    )
    wineserver -w
    touch "$prefix/.qv-ready"
}

# Everything started under the lock closes fd 9 first: a daemon that kept it
# (the wineserver, Wine's services) would hold the lock for ever.
(
    flock 9
    ensure_display 9>&- || exit 1
    make_prefix 9>&-
    # A wineserver that outlives each program saves seconds per test. Wine's
    # own services (the desktop, devices) then live as long as it does, so
    # they are started here, away from the test's output: a program that ran
    # them would leave its output pipe open and its caller waiting.
    # Only a warm-up: should it fail, the program starts what it needs itself.
    if wineserver -p >/dev/null 2>&1 </dev/null 9>&-; then
        "$wine64" cmd /c exit >/dev/null 2>&1 </dev/null 9>&- ||
            echo "wine-launcher: starting the prefix's services failed (status $?); going on" >&2
    fi
    true
) 9>"$prefix.lock" || { echo "wine-launcher: no display or prefix for $1" >&2; exit 1; }

ensure_display || exit 1

# The PE header's machine field: 014c for i686, 8664 for x86_64.
pe_machine() {
    local offset
    offset=$(od -An -t u4 -j 60 -N 4 "$1" 2>/dev/null | tr -d ' ') || return 1
    [ -n "$offset" ] || return 1
    od -An -t x2 -j $((offset + 4)) -N 2 "$1" 2>/dev/null | tr -d ' '
}
loader=$wine64
[ "$(pe_machine "$1")" = 014c ] && loader=wine

# A Windows program hands its standard handles on to the processes it starts,
# and Wine starts some of its own on the way (the desktop on the first window)
# that live as long as the wineserver. A caller that reads our output from a
# pipe, as ctest does, would then wait for them long after the program ended.
# So the program writes into files that only this script reads from: the
# output is passed on while the program runs, and the script ends with it.
if [ -p /dev/stdout ] || [ -p /dev/stderr ]; then
    out=$(mktemp "${TMPDIR:-/tmp}/qv-wine-out.XXXXXX")
    err=$(mktemp "${TMPDIR:-/tmp}/qv-wine-err.XXXXXX")
    "$loader" "$@" >"$out" 2>"$err" &
    program=$!
    tail -c +1 -s 0.1 --pid="$program" -f "$out"
    wait "$program"
    status=$?
    cat "$err" >&2
    # A program that printed nothing at all did not get as far as its main;
    # when Wine had no error to report either, at least say that.
    [ "$status" -ne 0 ] && [ ! -s "$out" ] && [ ! -s "$err" ] &&
        echo "wine-launcher: $1 ended with status $status before printing anything" >&2
    rm -f "$out" "$err"
    exit "$status"
fi
exec "$loader" "$@"

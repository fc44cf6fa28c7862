# Sourced by scripts/test.sh and by the Wine launcher: whether this machine
# runs 32-bit Windows programs, decided once and exported, so that every test
# of a run takes the same answer instead of probing again (a probe that waits
# for a program can run out on a slow machine and turn a real fault into the
# expected result).
#
#   QV_RUNS_32BIT         1 or 0
#   QV_RUNS_32BIT_REASON  why not, when 0
#
# 32-bit Wine is a 32-bit Linux program: Debian's wine32 puts its loader at
# /usr/lib/wine/wine, and a kernel without IA-32 emulation refuses to start
# it ("Exec format error"). Starting the loader with --version needs no
# prefix and ends at once.
decide_32bit() {
    if [ "${QV_RUNS_32BIT:-}" = 1 ] || [ "${QV_RUNS_32BIT:-}" = 0 ]; then
        export QV_RUNS_32BIT QV_RUNS_32BIT_REASON=${QV_RUNS_32BIT_REASON:-}
        return 0
    fi
    local loader=${QV_WINE32_LOADER:-/usr/lib/wine/wine} answer
    QV_RUNS_32BIT=0
    if [ ! -e "$loader" ]; then
        QV_RUNS_32BIT_REASON="no 32-bit Wine loader ($loader is missing; scripts/setup.sh installs wine32:i386)"
    elif answer=$("$loader" --version 2>&1); then
        QV_RUNS_32BIT=1
        QV_RUNS_32BIT_REASON=
    elif printf '%s' "$answer" | grep -qi 'exec format error'; then
        QV_RUNS_32BIT_REASON="the kernel refuses 32-bit programs (no IA-32 emulation: $loader gives \"Exec format error\")"
    else
        QV_RUNS_32BIT_REASON="the 32-bit Wine loader $loader does not start: $(printf '%s' "$answer" | tail -n 1)"
    fi
    export QV_RUNS_32BIT QV_RUNS_32BIT_REASON
}

# Sourced by the scripts that run Windows programs in a Wine prefix of their
# own (the launcher makes the prefix, and an Xvfb for it, on first use).

# Ends the prefix's programs and the Xvfb the launcher started for it.
stop_wine() {
    local prefix=$1
    WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
    if [ -f "$prefix.display" ]; then
        local pid
        read -r pid _ < "$prefix.display" || true
        kill "$pid" 2>/dev/null || true
        rm -f "$prefix.display"
    fi
}

# Removes the prefix, so that the launcher's next use makes it anew.
fresh_prefix() {
    stop_wine "$1"
    rm -rf "$1" "$1.lock"
}

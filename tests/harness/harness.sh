#!/bin/bash
# Test harness for the Windows tests: a private Wine prefix in the build tree, an
# Xvfb display and a persistent wineserver. "up" starts them and records their
# process ids in state.env; "down" stops exactly those processes.
#   harness.sh up|down HARNESS_DIR WINE_LOADER
set -euo pipefail
cmd=$1 dir=$2 loader=$3
wineserver=/usr/lib/wine/wineserver64
export WINEPREFIX="$dir/prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
state="$dir/state.env"

make_prefix() {
    [ -f "$WINEPREFIX/.qdx-ready" ] && return 0
    rm -rf "$WINEPREFIX"
    mkdir -p "$dir"
    # An X display is not needed to create the prefix.
    env -u DISPLAY "$loader" wineboot -i >"$dir/wineboot.log" 2>&1
    # A virtual desktop gives windows a title bar and quick exits without a window
    # manager; the replacement font makes Chinese text readable.
    cat >"$dir/settings.reg" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\Explorer]
"Desktop"="Default"

[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]
"Default"="800x600"

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"SimSun"="WenQuanYi Micro Hei"
REG
    env -u DISPLAY "$loader" regedit /S "$dir/settings.reg" >>"$dir/wineboot.log" 2>&1
    "$wineserver" -w
    touch "$WINEPREFIX/.qdx-ready"
}

free_display() {
    local n
    for n in $(seq 91 140); do
        if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
            echo "$n"
            return 0
        fi
    done
    return 1
}

up() {
    [ -f "$state" ] && down
    make_prefix
    local n xpid spid
    n=$(free_display) || { echo "no free X display" >&2; exit 1; }
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >"$dir/xvfb.log" 2>&1 &
    xpid=$!
    for _ in $(seq 1 100); do
        DISPLAY=":$n" xdpyinfo >/dev/null 2>&1 && break
        sleep 0.05
    done
    DISPLAY=":$n" xdpyinfo >/dev/null 2>&1 || { kill "$xpid"; echo "Xvfb did not start" >&2; exit 1; }
    # A server left from an interrupted run of this prefix belongs to this tree.
    "$wineserver" -k 2>/dev/null || true
    "$wineserver" -f -p >"$dir/wineserver.log" 2>&1 &
    spid=$!
    printf 'DISPLAY=:%s\nXVFB_PID=%s\nWINESERVER_PID=%s\n' "$n" "$xpid" "$spid" >"$state"
    echo "harness up: display :$n, Xvfb $xpid, wineserver $spid"
}

down() {
    [ -f "$state" ] || return 0
    # shellcheck disable=SC1090
    . "$state"
    # Ends the Wine processes of this prefix (all started by these tests), then the server.
    "$wineserver" -k 2>/dev/null || true
    for pid in "$WINESERVER_PID" "$XVFB_PID"; do
        if kill -0 "$pid" 2>/dev/null; then
            kill "$pid" 2>/dev/null || true
            for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
            kill -9 "$pid" 2>/dev/null || true
        fi
    done
    rm -f "$state"
    echo "harness down"
}

case "$cmd" in
    up) up ;;
    down) down ;;
    *) echo "usage: $0 up|down HARNESS_DIR WINE_LOADER" >&2; exit 2 ;;
esac

#!/bin/bash
# Test harness for the Windows tests: a private Wine prefix in the build tree, an
# Xvfb display and a persistent wineserver. "up" starts them and records their
# process ids in state.env; "down" stops exactly those processes.
#   harness.sh up|down|prefix HARNESS_DIR WINE_LOADER [DESKTOP_KEEPER]
# "prefix" only makes the prefix, when it is missing. The wine64 and wineserver64
# beside WINE_LOADER make and serve the prefix: for the loader folder that runs
# 32-bit Wine through qemu-user, its 32-bit children then go through that folder too;
# for the Wine 10 folder (wine-select), they all run inside its root.
set -Eeuo pipefail
cmd=$1 dir=$2 loader=$3 keeper=${4:-}
bin=$(dirname "$loader")
wine64=$bin/wine64 wineserver=$bin/wineserver64
# A loader folder may bring the X server that goes with its Wine (the Wine 10 root's).
xvfb=Xvfb
[ -x "$bin/Xvfb" ] && xvfb=$bin/Xvfb
export WINEPREFIX="$dir/prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
state="$dir/state.env"

now_ms() { date +%s%3N; }

# Every Wine process here starts under "setarch -R": a fixed Unix address layout, which
# its children inherit. With randomization the loader's heap can land on the address
# Wine needs for its shared user data, and about one start in a few thousand then ends
# at once without a word ("failed to map the shared user data", c0000018, an err message
# that WINEDEBUG=-all hides). wine-run and run.sh start Wine the same way.

# The prefix's own settings. A virtual desktop gives windows a title bar and quick
# exits without a window manager. The window's "Trebuchet MS" is mapped to a font
# of the same widths (fonts-liberation2) instead of whatever fallback a machine
# happens to have; "MS Sans Serif" keeps Wine's own. The replacement for SimSun
# makes Chinese text readable.
write_settings() {
    cat <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\Explorer]
"Desktop"="Default"

[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]
"Default"="800x600"

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"SimSun"="WenQuanYi Micro Hei"
"Trebuchet MS"="Liberation Sans"
REG
}

make_prefix() {
    if [ ! -f "$WINEPREFIX/.qdx-ready" ]; then
        rm -rf "$WINEPREFIX"
        mkdir -p "$dir"
        # An X display is not needed to create the prefix.
        env -u DISPLAY setarch -R "$wine64" wineboot -i >"$dir/wineboot.log" 2>&1
        touch "$WINEPREFIX/.qdx-ready"
    fi
    # The settings are applied again whenever they change, also to a prefix that an
    # older checkout made.
    write_settings >"$dir/settings.reg"
    if ! cmp -s "$dir/settings.reg" "$WINEPREFIX/.qdx-settings"; then
        env -u DISPLAY setarch -R "$wine64" regedit /S "$dir/settings.reg" >>"$dir/wineboot.log" 2>&1
        # A desktop may run already: the settings count from the next server on.
        "$wineserver" -w
        cp "$dir/settings.reg" "$WINEPREFIX/.qdx-settings"
    fi
}

# The start time of a process (clock ticks since boot), empty when it is gone. Stored
# with the pid so that "down" never signals a process that merely reuses the number.
start_time() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
    # Fields after the command name, which is in parentheses and may hold spaces.
    set -- ${stat##*) }
    echo "${20}"
}

# True while the process runs. A zombie counts as ended: whoever adopted it after
# "up" exited may be slow to reap it.
running() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    set -- ${stat##*) }
    [ "$1" != Z ] && [ "$1" != X ]
}

# Ends one recorded process if it is still the same one: TERM, then KILL after 2.5 s.
stop_process() {
    local pid=$1 started=$2
    [ -n "$pid" ] || return 0
    running "$pid" || return 0
    [ "$(start_time "$pid")" = "$started" ] || return 0
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 50); do
        running "$pid" || return 0
        sleep 0.05
    done
    kill -9 "$pid" 2>/dev/null || true
}

start_xvfb() {
    # Xvfb picks a free display number itself and writes it once it accepts
    # connections: no race with other build trees starting theirs.
    local out="$dir/display.out" n=""
    rm -f "$out"
    "$xvfb" -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$out" >"$dir/xvfb.log" 2>&1 &
    xpid=$!
    for _ in $(seq 1 200); do
        n=$(head -n1 "$out" 2>/dev/null || true)
        [ -n "$n" ] && break
        running "$xpid" || break
        sleep 0.025
    done
    if [ -z "$n" ]; then
        kill "$xpid" 2>/dev/null || true
        echo "Xvfb did not start:" >&2
        cat "$dir/xvfb.log" >&2
        exit 1
    fi
    display=":$n"
}

# Under Wine 10 every program of the harness joins one mount namespace (wine10-enter.sh),
# held by a sleep that the root's folder runs: made here, before the first of them.
start_mounts() {
    local mpid
    rm -f "$QDX_WINE10_NS"
    QDX_WINE10_NS= "$bin/sleep" infinity </dev/null >/dev/null 2>&1 &
    mpid=$!
    printf 'MOUNTS_PID=%s\nMOUNTS_START=%s\n' "$mpid" "$(start_time "$mpid")" >>"$state"
    # Ready once its mounts are made and it runs sleep inside the root.
    for _ in $(seq 1 200); do
        case $(readlink "/proc/$mpid/exe" 2>/dev/null) in
            */sleep)
                echo "$mpid $(start_time "$mpid")" >"$QDX_WINE10_NS"
                return 0
                ;;
        esac
        running "$mpid" || break
        sleep 0.025
    done
    echo "the mount namespace of the Wine 10 root did not start" >&2
    return 1
}

start_wineserver() {
    # A server left from an interrupted run of this prefix belongs to this tree.
    "$wineserver" -k 2>/dev/null || true
    "$wineserver" -w
    "$wineserver" -f -p >"$dir/wineserver.log" 2>&1 &
    spid=$!
}

start_keeper() {
    local kpid
    DISPLAY="$display" setarch -R "$loader" "$keeper" </dev/null >"$dir/keeper.log" 2>&1 &
    kpid=$!
    printf 'KEEPER_PID=%s\nKEEPER_START=%s\n' "$kpid" "$(start_time "$kpid")" >>"$state"
    for _ in $(seq 1 1200); do
        grep -q '^ready' "$dir/keeper.log" 2>/dev/null && return 0
        running "$kpid" || break
        sleep 0.05
    done
    echo "the desktop keeper did not start:" >&2
    cat "$dir/keeper.log" >&2
    down
    exit 1
}

up() {
    [ -f "$state" ] && down
    local t0 t1 t2
    t0=$(now_ms)
    make_prefix
    t1=$(now_ms)
    local xpid="" spid display tx ts
    # The main job may show the window on the user's own display instead.
    if [ -n "${QDX_HARNESS_DISPLAY:-}" ]; then
        display=$QDX_HARNESS_DISPLAY
    else
        start_xvfb
    fi
    # From here on a step that fails stops what was started, by the recorded ids.
    printf 'DISPLAY=%s\nXVFB_PID=%s\nXVFB_START=%s\n' \
        "$display" "$xpid" "$([ -n "$xpid" ] && start_time "$xpid")" >"$state"
    trap 'echo "harness up failed" >&2; down' ERR
    tx=$(now_ms)
    if [ -n "${QDX_WINE10_NS:-}" ]; then
        start_mounts
    fi
    start_wineserver
    ts=$(now_ms)
    printf 'WINESERVER_PID=%s\nWINESERVER_START=%s\n' "$spid" "$(start_time "$spid")" >>"$state"
    # The first Wine process holds the desktop open until "down" (desktop_keeper.cpp
    # says why); no test runs before it does.
    if [ -n "$keeper" ]; then
        start_keeper
    fi
    # One Wine process now starts the prefix's services and its desktop on this display,
    # so the first test does not pay for them.
    DISPLAY="$display" timeout 180 setarch -R "$loader" cmd.exe /c exit 0 >"$dir/warmup.log" 2>&1 || {
        echo "the first Wine process in the prefix failed:" >&2
        cat "$dir/warmup.log" >&2
        down
        exit 1
    }
    running "$spid" || { echo "wineserver ended:" >&2; cat "$dir/wineserver.log" >&2; down; exit 1; }
    t2=$(now_ms)
    echo "harness up: display $display, Xvfb $xpid, wineserver $spid;" \
        "prefix $((t1 - t0)) ms, Xvfb $((tx - t1)) ms, wineserver $((ts - tx)) ms," \
        "first Wine process $((t2 - ts)) ms"
}

down() {
    [ -f "$state" ] || return 0
    local DISPLAY XVFB_PID="" XVFB_START="" WINESERVER_PID="" WINESERVER_START=""
    local KEEPER_PID="" KEEPER_START="" MOUNTS_PID="" MOUNTS_START=""
    # shellcheck disable=SC1090
    . "$state"
    # Ends the Wine processes of this prefix (all started by these tests), then the server.
    if running "$WINESERVER_PID"; then
        "$wineserver" -k 2>/dev/null || true
    fi
    stop_process "$KEEPER_PID" "$KEEPER_START"
    stop_process "$WINESERVER_PID" "$WINESERVER_START"
    stop_process "$XVFB_PID" "$XVFB_START"
    # The last one in the namespace: its mounts go with it.
    stop_process "$MOUNTS_PID" "$MOUNTS_START"
    [ -z "${QDX_WINE10_NS:-}" ] || rm -f "$QDX_WINE10_NS"
    rm -f "$state"
    echo "harness down"
}

case "$cmd" in
    up) up ;;
    down) down ;;
    prefix) make_prefix ;;
    *) echo "usage: $0 up|down|prefix HARNESS_DIR WINE_LOADER" >&2; exit 2 ;;
esac

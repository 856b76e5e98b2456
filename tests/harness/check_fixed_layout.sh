#!/bin/bash
# Every Wine process of the harness's prefix runs with a fixed Unix address layout
# (ADDR_NO_RANDOMIZE): those the harness started, those Wine started for them (the
# desktop), and a program started by wine-run. harness.sh says why.
#   check_fixed_layout.sh HARNESS_DIR WINE_RUN DESKTOP_KEEPER_EXE
set -uo pipefail
dir=$1 wine_run=$2 keeper=$3
. "$dir/state.env"
prefix="$dir/prefix"
ADDR_NO_RANDOMIZE=$((0x0040000))
work=$(mktemp -d /tmp/qdx-fixed-layout.XXXXXX)
second=""
trap '[ -n "$second" ] && kill "$second" 2>/dev/null; rm -rf "$work"' EXIT

# "pid personality command line" of each Wine process (a loader, or qemu running one)
# whose environment names this prefix.
wine_processes() {
    local p exe
    for p in /proc/[0-9]*; do
        exe=$(basename "$(readlink "$p/exe" 2>/dev/null)")
        case "$exe" in wine | wine64 | wine-preloader | wine64-preloader | qemu-i386) ;; *) continue ;; esac
        tr '\0' '\n' <"$p/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$prefix" || continue
        echo "${p#/proc/} $(cat "$p/personality" 2>/dev/null) $(tr '\0' ' ' <"$p/cmdline")"
    done
}

failures=0
# check LABEL: lists the Wine processes in $listing; each without the flag is a failure.
check() {
    local pid personality cmd
    listing=$(wine_processes)
    while read -r pid personality cmd; do
        [ -n "$pid" ] || continue
        if (((0x$personality & ADDR_NO_RANDOMIZE) == 0)); then
            echo "FAIL ($1): address layout randomized for $pid: $cmd"
            failures=$((failures + 1))
        fi
    done <<<"$listing"
}
# has PATTERN MESSAGE: some process in $listing matches, else a failure.
has() { grep -qE "$1" <<<"$listing" || { echo "FAIL: $2"; failures=$((failures + 1)); }; }

check "harness"
has "^$KEEPER_PID " "the desktop keeper $KEEPER_PID is not among the Wine processes"
has "explorer\.exe" "no desktop (explorer.exe) among the Wine processes"

"$wine_run" "$keeper" >"$work/second.out" 2>&1 &
for _ in $(seq 1 1200); do
    grep -q '^ready' "$work/second.out" && break
    sleep 0.1
done
grep -q '^ready' "$work/second.out" || { echo "FAIL: a keeper under wine-run did not start:"; cat "$work/second.out"; exit 1; }
check "wine-run"
second=$(awk -v first="$KEEPER_PID" '$1 != first && /qdx_desktop_keeper/ { print $1; exit }' <<<"$listing")
[ -n "$second" ] || { echo "FAIL: the keeper under wine-run is not among the Wine processes"; failures=$((failures + 1)); }
echo "$listing"
[ "$failures" -eq 0 ] && echo "every Wine process of the prefix has a fixed address layout"
[ "$failures" -eq 0 ]

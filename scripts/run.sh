#!/bin/bash
# The main job on Linux: builds the program, starts the simulated adaptor and the
# program under Wine, upgrades the adaptor and reports what happened.
#
# On your own X display (DISPLAY set and reachable) the window appears there and you
# press Upgrade yourself; close the window to finish. Otherwise it runs on a private
# Xvfb display with "/s", confirms the box itself and saves screenshots in out/run/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scripts/install-deps.sh

# The shipped build is the 32-bit one; it runs where the machine runs 32-bit code.
preset=windows-i686
loader=/usr/lib/wine/wine
if ! "$loader" --version >/dev/null 2>&1; then
    echo "note: this machine cannot run 32-bit code natively; running the 64-bit build" \
         "(the tests run the 32-bit one through qemu-user: see docs/testing.md, 32-bit Wine)."
    preset=windows-x86_64
    loader=/usr/lib/wine/wine64
fi
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --target quillodex-upgrade qdxsim uidriver

build=$root/build/$preset
harness=$build/wine-harness
out=$root/out/run
mkdir -p "$out"
rm -f "$out"/*.png "$out"/*.txt "$out"/*.out "$out"/traffic.* "$out"/flash.bin

interactive=0
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    interactive=1
    export QDX_HARNESS_DISPLAY=$DISPLAY
fi
tests/harness/harness.sh up "$harness" "$loader"
sim_pid=""
dpi_changed=0
cleanup() {
    # A simulator that is already gone must not end the clean-up through SIGPIPE.
    trap '' PIPE
    { echo quit >&3; } 2>/dev/null || true
    exec 3>&- 2>/dev/null || true
    [ "$dpi_changed" = 1 ] && set_dpi 96
    # Down first: a run that stopped half-way may leave the program holding the adaptor.
    tests/harness/harness.sh down "$harness" "$loader" >/dev/null || true
    [ -n "$sim_pid" ] && wait "$sim_pid" 2>/dev/null || true
}
trap cleanup EXIT

# shellcheck disable=SC1091
. "$harness/state.env"
export DISPLAY WINEPREFIX=$harness/prefix WINEARCH=win64 WINEDEBUG=-all \
    WINEDLLOVERRIDES="mscoree,mshtml="
# With a fixed address layout, as the tests start Wine (tests/harness/harness.sh says why).
wine() { setarch -R "$loader" "$@"; }
# The UI driver (tools/uidriver/README.md): --program is the program's main window,
# --id names its controls (version, phase, upgrade).
ui() { wine "$build/bin/uidriver.exe" "$@" 2>/dev/null; }
winpath() { echo "Z:${1//\//\\}"; }
# The driver's lines end in CR LF, as a Windows program writes them.
field() { tr -d '\r' | sed -n "s/^$1=//p"; }

rm -f "$WINEPREFIX/drive_c/upgrade.tmp"
wine "$build/bin/qdxsim.exe" --cleanup >/dev/null 2>&1 || true

# Starts a simulated adaptor with the given options; standard input on fd 3.
start_sim() {
    local name=$1 fifo
    shift
    fifo=$(mktemp -u) && mkfifo "$fifo"
    wine "$build/bin/qdxsim.exe" "$@" <"$fifo" >"$out/$name.out" 2>&1 &
    sim_pid=$!
    exec 3>"$fifo"
    rm -f "$fifo"
    for _ in $(seq 1 100); do grep -q '^ready' "$out/$name.out" && break; sleep 0.1; done
    grep -q '^ready' "$out/$name.out" || { echo "the simulated adaptor did not start" >&2; exit 1; }
}
stop_sim() {
    echo quit >&3
    exec 3>&-
    wait "$sim_pid" || true
    sim_pid=""
}

# A slow adaptor (20 ms a reply), so that the phases can be followed from outside.
start_sim sim --version 2C81 --reply-delay 20 --log "$(winpath "$out/traffic.log")" \
    --flash-out "$(winpath "$out/flash.bin")"
echo "simulated adaptor plugged in (reports version bytes 2C 81)"

phases=()
result=""
if [ "$interactive" = 1 ]; then
    echo "The window is on your display: press Upgrade, follow it, then close the window."
    wine "$build/bin/quillodex-upgrade.exe" || true
else
    wine "$build/bin/quillodex-upgrade.exe" /s &
    prog=$!
    ui find-box --timeout 20000 >"$out/box.txt" || { echo "no confirmation box" >&2; exit 1; }
    echo "confirmation box: $(field text <"$out/box.txt")"
    ui screenshot --program --file "$(winpath "$out/1-confirm.png")" >/dev/null
    shown=$(ui control --program --id version | field text)
    echo "window shows hardware version: ${shown:-<none>}"
    confirm_box=$(field box <"$out/box.txt")
    ui press --button OK --box "$confirm_box" >/dev/null
    # The phase texts as they change, until the result box opens.
    ui follow --program --id phase --except "$confirm_box" --timeout 120000 >"$out/box.txt" || true
    mapfile -t phases < <(field seen <"$out/box.txt")
    result=$(field text <"$out/box.txt")
    [ -f "$WINEPREFIX/drive_c/upgrade.tmp" ] && tmp_during=present || tmp_during=absent
    ui screenshot --program --file "$(winpath "$out/2-result.png")" >/dev/null
    ui press --button OK --box "$(field box <"$out/box.txt")" --wait 10000 >/dev/null
    # The run has ended once Upgrade is enabled again.
    ui wait-control --program --id upgrade --enabled 1 --timeout 20000 >/dev/null || true
    ui screenshot --program --file "$(winpath "$out/3-after.png")" >/dev/null
    after=$(ui control --program --id version | field text)
    ui close --program --wait 10000 >/dev/null || kill "$prog" 2>/dev/null || true
    wait "$prog" 2>/dev/null || true
fi
stop_sim

# The log is written by a Windows program: CR LF line ends.
log=$out/traffic.txt
tr -d '\r' <"$out/traffic.log" >"$log"
packets=$(grep '^> ' "$log" | awk 'NF == 11' | wc -l)
pages=$(grep '^> ' "$log" | awk 'NF == 513' | wc -l)
replies=$(grep -c '^< ' "$log" || true)
rejects=$(grep -c '^! ' "$log" || true)
echo
echo "=== what happened"
if [ "$interactive" = 0 ]; then
    # The window processes no message while it erases, so "Erase..." may pass unseen.
    echo "phases seen:           ${phases[*]:-<none>}"
    echo "result box:            ${result:-<none>}"
    echo "temp file at the box:  ${tmp_during:-?}; after the run: $([ -e "$WINEPREFIX/drive_c/upgrade.tmp" ] && echo present || echo gone)"
    echo "version after the run: ${after:-<none>}"
fi
echo "traffic log:           $packets packets, $pages pages of data, $replies replies, $rejects rejected"
if cmp -s -n 6656 "$out/flash.bin" firmware/default-image.bin; then
    echo "adaptor flash:         equals the image's pages 0-12"
else
    echo "adaptor flash:         differs from the image's pages 0-12"
fi
echo "files:                 $out (traffic.log, flash.bin, screenshots)"

[ "$interactive" = 1 ] && exit 0
# The pictures of the README and the user guide, each from a short run of its own: the window as it
# opens (the focus on Upgrade), and a run that the adaptor breaks off by being
# unplugged at page 7 of 13 of the programming pass.
# Grabs the screen once the window has settled, and crops the window out of it.
picture() {
    local shot=$1 file=$2 l t r b
    IFS=, read -r l t r b < <(ui screenshot --program --file "$(winpath "$shot")" | field rect)
    convert "$shot" -crop "$((r - l))x$((b - t))+$l+$t" +repage "$file"
}
# Starts the program and waits until its window shows the adaptor's version.
start_program() {
    wine "$build/bin/quillodex-upgrade.exe" &
    prog=$!
    ui wait-control --program --id version --timeout 20000 >/dev/null
}
stop_program() {
    ui close --program --wait 10000 >/dev/null || kill "$prog" 2>/dev/null || true
    wait "$prog" 2>/dev/null || true
}
start_sim picture-sim --version 2C81
start_program
picture "$out/4-window.png" "$out/window-present.png"
stop_program
stop_sim

# The same window at 150 % display scaling. Every Wine process reads the prefix's
# LogPixels as it starts; the value goes back to Wine's default 96 right after, or
# on the way out should the run stop here.
set_dpi() {
    if [ "$1" = 96 ]; then
        wine reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f >/dev/null 2>&1 || true
    else
        wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
    fi
}
start_sim picture-sim-144 --version 2C81
dpi_changed=1
set_dpi 144
start_program
picture "$out/4-window-144dpi.png" "$out/window-present-144dpi.png"
stop_program
set_dpi 96
dpi_changed=0
stop_sim

start_sim failure-sim --version 2C81 --fault unplug@2055:150
start_program
ui click --program --id upgrade >/dev/null
ui find-box --timeout 10000 >"$out/box.txt"
confirm_box=$(field box <"$out/box.txt")
ui press --button OK --box "$confirm_box" >/dev/null
ui follow --program --id phase --except "$confirm_box" --timeout 60000 >"$out/box.txt"
picture "$out/5-failure.png" "$out/upgrade-failure.png"
ui press --button OK --box "$(field box <"$out/box.txt")" --wait 10000 >/dev/null
# The run has ended once the window shows the adaptor gone.
ui wait-control --program --id version --text "" --timeout 10000 >/dev/null || true
stop_program
stop_sim
echo "pictures:              $out/window-present.png, $out/window-present-144dpi.png," \
    "$out/upgrade-failure.png (those of the README and docs/user-guide.md)"

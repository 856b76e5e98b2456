#!/bin/bash
# A harness start that fails half-way stops what it had started: here a stand-in
# wineserver fails once Xvfb is up. No Xvfb of this start may be left running.
#   check_failed_up.sh HARNESS_SCRIPT
set -uo pipefail
harness=$1
work=$(mktemp -d /tmp/qdx-harness-failed-up.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/h/prefix"
touch "$work/h/prefix/.qdx-ready"
# The stand-in Wine: every call succeeds, except the wineserver's once Xvfb has
# written its display number.
printf '#!/bin/sh\nexit 0\n' >"$work/bin/wine64"
printf '#!/bin/sh\n[ -s "$WINEPREFIX/../display.out" ] && exit 1\nexit 0\n' >"$work/bin/wineserver64"
cp "$work/bin/wine64" "$work/bin/wine"
chmod +x "$work/bin/"*

cd "$work"
if "$harness" up "$work/h" "$work/bin/wine" >"$work/up.log" 2>&1; then
    echo "harness up succeeded with a failing wineserver"
    exit 1
fi
[ -s "$work/h/display.out" ] || { echo "Xvfb never started: the failure came too early"; cat "$work/up.log"; exit 1; }
left=""
for p in $(pgrep -x Xvfb); do
    [ "$(readlink "/proc/$p/cwd")" = "$work" ] && left="$left $p"
done
if [ -n "$left" ]; then
    echo "Xvfb left running after the failed start:$left"
    kill $left
    exit 1
fi
[ ! -e "$work/h/state.env" ] || { echo "state.env left behind"; exit 1; }
echo "the failed start stopped its Xvfb"

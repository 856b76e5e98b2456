#!/bin/bash
# The harness's Wine desktop stays open while no test process runs: Wine closes a
# virtual desktop about a second after its last user ends, and a process starting
# just then dies on a window that is gone. The same desktop window must still be
# there after a pause three times that long.
#   check_desktop_kept.sh HARNESS_DIR
set -euo pipefail
. "$1/state.env"
# The desktop is the X window of Wine's explorer.exe that has the virtual desktop's
# size (harness.sh sets 800x600); its title differs from one Wine to another.
desktop() {
    DISPLAY=$DISPLAY xwininfo -root -children |
        awk '/\("explorer\.exe" "explorer\.exe"\)/ && / 800x600\+/ { print $1; exit }'
}
before=$(desktop)
[ -n "$before" ] || { echo "no Wine desktop window on $DISPLAY"; exit 1; }
sleep 3
after=$(desktop)
if [ "$after" != "$before" ]; then
    echo "the Wine desktop window $before closed while no test ran (now: ${after:-none})"
    exit 1
fi
echo "the Wine desktop window $before stayed open"

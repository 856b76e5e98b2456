#!/bin/bash
# The icon and the connected picture in src/app are what their generators write:
# a change to either side alone would ship artwork nobody can make again.
set -euo pipefail
python=$1 source=$2 scratch=$3
rm -rf "$scratch"
mkdir -p "$scratch"
status=0
for pair in make_icon.py:app.ico make_connected_bitmap.py:connected.bmp; do
    generator=${pair%%:*} file=${pair#*:}
    "$python" "$source/tools/artwork/$generator" "$scratch/$file"
    if cmp -s "$scratch/$file" "$source/src/app/$file"; then
        echo "ok: src/app/$file is what tools/artwork/$generator writes"
    else
        echo "FAIL: src/app/$file differs from what tools/artwork/$generator writes"
        status=1
    fi
done
exit $status

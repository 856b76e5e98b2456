#!/bin/bash
# Configures a scratch build of the source tree with firmware images of 8191, 8193,
# 0 and 8192 bytes and with a missing one: every wrong image stops the configure
# with a message that names the file and gives its size; the right one passes the
# check and gets its resource script.
#   size_check_at_configure.sh CMAKE SOURCE_DIR TOOLCHAIN_FILE WORK_DIR
set -uo pipefail
cmake=$1 source=$2 toolchain=$3 work=$4
rm -rf "$work"
mkdir -p "$work"
build="$work/build"
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

image() { # image SIZE -> path of a new file of SIZE random bytes
    local path="$work/image-$1.bin"
    head -c "$1" /dev/urandom >"$path"
    echo "$path"
}

# True when the log holds the text; cmake wraps long messages over lines.
said() { # said LOG TEXT
    tr -s ' \n' '  ' <"$1" | grep -qF -- "$2"
}

configure_args() { # configure_args IMAGE
    printf '%s\n' -S "$source" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DQUILLODEX_FIRMWARE="$1"
}

# The wrong images first: the first run leaves the compiler checks in the cache.
for size in 8191 8193 0; do
    bad=$(image "$size")
    log="$work/$size.log"
    mapfile -t args < <(configure_args "$bad")
    if "$cmake" "${args[@]}" >"$log" 2>&1; then
        fail "configure with a $size-byte image succeeded"
    fi
    if ! said "$log" "Firmware image $bad is $size bytes; it must be exactly 8192 bytes"; then
        fail "no size message for a $size-byte image:"
        cat "$log"
    fi
    if [ -f "$build/firmware.rc" ]; then
        fail "firmware.rc written for a $size-byte image"
    fi
done

missing="$work/no-such-image.bin"
mapfile -t args < <(configure_args "$missing")
if "$cmake" "${args[@]}" >"$work/missing.log" 2>&1; then
    fail "configure with a missing image succeeded"
fi
said "$work/missing.log" "Firmware image not found: $missing" ||
    fail "no message for a missing image"

# The right size. The rest of the configure (GoogleTest, every area) takes ~20 s and
# is not what is checked here: it is stopped once the resource script exists.
good=$(image 8192)
log="$work/8192.log"
mapfile -t args < <(configure_args "$good")
"$cmake" "${args[@]}" >"$log" 2>&1 &
pid=$!
for _ in $(seq 1 600); do
    [ -f "$build/firmware.rc" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
sleep 0.2 # the script is written in one go; let it be closed
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
if said "$log" "Firmware image"; then
    fail "8192-byte image refused:"
    cat "$log"
fi
if [ ! -f "$build/firmware.rc" ]; then
    fail "no firmware.rc after configuring with an 8192-byte image:"
    cat "$log"
elif ! grep -qFx 'LANGUAGE 0, 0' "$build/firmware.rc" ||
    ! grep -qFx "U QDX \"$good\"" "$build/firmware.rc" ||
    ! grep -qF "$(sha256sum "$good" | cut -d' ' -f1)" "$build/firmware.rc"; then
    fail "firmware.rc does not embed the image as U/QDX, language neutral, with its hash:"
    cat "$build/firmware.rc"
fi

[ "$failures" -eq 0 ] && echo "size check: all cases as expected"
exit $((failures != 0))

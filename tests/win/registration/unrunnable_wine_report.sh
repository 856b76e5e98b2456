#!/bin/bash
# Configures a scratch build of the source tree whose Wine is taken as unable to run
# (QDX_WINE_ASSUME_UNRUNNABLE), then runs its CTest: every Windows test group must be
# there as one test named GROUP.not_run, reported skipped in a 32-bit build and failed
# in a 64-bit one; no harness and no test of a group may be registered.
#   unrunnable_wine_report.sh CMAKE CTEST SOURCE_DIR TOOLCHAIN_FILE WORK_DIR EXPECTED
# EXPECTED is "Skipped" or "Failed".
set -uo pipefail
cmake=$1 ctest=$2 source=$3 toolchain=$4 work=$5 expected=$6
rm -rf "$work"
mkdir -p "$work"
build="$work/build"
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

if ! "$cmake" -S "$source" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DQDX_WINE_ASSUME_UNRUNNABLE=ON >"$work/configure.log" 2>&1; then
    cat "$work/configure.log"
    exit 1
fi
tr -s ' \n' '  ' <"$work/configure.log" | grep -qF "cannot run (assumed unrunnable)" ||
    fail "the configure did not warn that Wine cannot run"

"$ctest" --test-dir "$build" -L wine >"$work/ctest.log" 2>&1
lines=$(grep -E '^ *[0-9]+/[0-9]+ Test +#[0-9]+: ' "$work/ctest.log")
groups=$(grep -c . <<<"$lines")
[ "$groups" -ge 9 ] || fail "$groups Wine test groups reported, expected at least 9"
while read -r line; do
    name=$(sed -E 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) .*/\1/' <<<"$line")
    [[ $name == *.not_run ]] || fail "a test of a group that cannot run is registered: $name"
    if [ "$expected" = Skipped ]; then
        grep -qE '\*\*\*Skipped +[0-9.]+ sec$' <<<"$line" || fail "not skipped: $line"
    else
        grep -qE '\*\*\*Failed +[0-9.]+ sec$' <<<"$line" || fail "not failed: $line"
    fi
done <<<"$lines"
"$ctest" --test-dir "$build" -N -R '^harness\.' | grep -q 'Total Tests: 0' ||
    fail "the Wine harness is registered though Wine cannot run"

if [ "$failures" -eq 0 ]; then
    echo "unrunnable Wine: $groups groups reported as $expected, each by name"
fi
exit $((failures != 0))

#!/bin/bash
# Builds every configuration and runs every test: the portable core natively with
# sanitizers, the Windows builds under Wine (unit, Windows and end-to-end tests).
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh || exit 1

mkdir -p build
presets=(host windows-x86_64 windows-i686)
for p in "${presets[@]}"; do
    echo "=== build: $p"
    cmake --preset "$p" >"build/$p.configure.log" 2>&1 || { cat "build/$p.configure.log"; exit 1; }
    rm -f "build/$p.configure.log"
    cmake --build --preset "$p" || exit 1
done

passed=0 failed=0 status=0
for p in "${presets[@]}"; do
    echo "=== test: $p"
    log=$(mktemp)
    ctest --preset "$p" 2>&1 | tee "$log"
    rc=${PIPESTATUS[0]}
    line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -1)
    if [ -n "$line" ]; then
        total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
        f=$(sed -E 's/.*passed, ([0-9]+) tests failed.*/\1/' <<<"$line")
        passed=$((passed + total - f))
        failed=$((failed + f))
    fi
    [ "$rc" -eq 0 ] || status=1
    rm -f "$log"
done
echo "total: $passed passed, $failed failed"
exit $status

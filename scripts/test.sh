#!/bin/bash
# Builds every configuration and runs every test: the portable core natively with
# sanitizers, the Windows builds under Wine (unit, Windows and end-to-end tests).
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh || exit 1

mkdir -p build
# Each phase's wall time, so that a slow build or a slow group shows in the log.
since() { echo "($(($(date +%s) - $1)) s)"; }

presets=(host windows-x86_64 windows-i686)
for p in "${presets[@]}"; do
    echo "=== build: $p"
    t0=$(date +%s)
    cmake --preset "$p" >"build/$p.configure.log" 2>&1 || { cat "build/$p.configure.log"; exit 1; }
    # The configure's warnings (e.g. Wine that cannot run here) stay visible.
    grep -A4 '^CMake Warning' "build/$p.configure.log" || true
    rm -f "build/$p.configure.log"
    cmake --build --preset "$p" || exit 1
    echo "=== built: $p $(since "$t0")"
done

# Counted from CTest's line per test: "Passed", "***Skipped" (a group that cannot
# run on this machine, or a test that skipped itself), anything else failed.
passed=0 failed=0 skipped=0 status=0
for p in "${presets[@]}"; do
    echo "=== test: $p"
    t0=$(date +%s)
    log=$(mktemp)
    ctest --preset "$p" 2>&1 | tee "$log"
    rc=${PIPESTATUS[0]}
    lines=$(grep -E '^ *[0-9]+/[0-9]+ Test +#[0-9]+: ' "$log")
    p_ok=$(grep -cE ' Passed +[0-9.]+ sec$' <<<"$lines" || true)
    p_skip=$(grep -cE '\*\*\*(Skipped|Not Run \(Disabled\)) +[0-9.]+ sec$' <<<"$lines" || true)
    p_all=$(grep -c . <<<"$lines" || true)
    p_fail=$((p_all - p_ok - p_skip))
    # CTest failing with no failed test (no test found, a listing that failed)
    # still counts as one failure.
    if [ "$rc" -ne 0 ] && [ "$p_fail" -eq 0 ]; then
        echo "ctest --preset $p failed (exit code $rc) outside any test"
        p_fail=1
    fi
    passed=$((passed + p_ok))
    failed=$((failed + p_fail))
    skipped=$((skipped + p_skip))
    [ "$rc" -eq 0 ] || status=1
    echo "=== tested: $p $(since "$t0")"
    rm -f "$log"
done
echo "total: $passed passed, $failed failed, $skipped skipped"
exit $status

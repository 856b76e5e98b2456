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

# Runs one tree's tests into build/PRESET.test.log and writes its counts to
# build/PRESET.test.counts: passed, failed, skipped, seconds. Counted from CTest's
# JUnit file (scripts/lib/junit_counts.py says how).
run_tests() {
    local p=$1 t0 rc counts
    local log="build/$p.test.log" junit="$PWD/build/$p.junit.xml"
    t0=$(date +%s)
    rm -f "$junit"
    ctest --preset "$p" --output-junit "$junit" >"$log" 2>&1
    rc=$?
    # No counts file when the counting itself fails: the tree then counts as failed.
    if counts=$(python3 scripts/lib/junit_counts.py "$junit" "$rc" 2>>"$log"); then
        echo "$counts $(($(date +%s) - t0))" >"build/$p.test.counts"
    fi
}

# The host tests first; then the two Windows trees side by side. Each has its own
# prefix, display and wineserver, and the 32-bit one, when it runs through qemu,
# keeps a core busy while the 64-bit one mostly waits on its windows. The 64-bit
# log is followed as it runs; the 32-bit one is shown once both have ended.
# The logs are emptied first: tail may open the 64-bit one before CTest rewrites it, and
# would show the previous run's log.
rm -f build/*.test.counts
for p in "${presets[@]}"; do : >"build/$p.test.log"; done
run_tests host
cat build/host.test.log
run_tests windows-i686 &
i686=$!
run_tests windows-x86_64 &
x86_64=$!
tail -n +1 -f --pid="$x86_64" build/windows-x86_64.test.log
wait "$x86_64" "$i686"
cat build/windows-i686.test.log

passed=0 failed=0 skipped=0
for p in "${presets[@]}"; do
    if ! read -r p_ok p_fail p_skip secs <"build/$p.test.counts"; then
        echo "no counts from the $p tests"
        p_ok=0 p_fail=1 p_skip=0 secs=?
    fi
    echo "=== tested: $p: $p_ok passed, $p_fail failed, $p_skip skipped ($secs s)"
    passed=$((passed + p_ok))
    failed=$((failed + p_fail))
    skipped=$((skipped + p_skip))
done
echo "total: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]

#!/bin/bash
# Builds every configuration and runs every test: the portable core natively with
# sanitizers, the Windows builds under Wine (unit, Windows and end-to-end tests), the
# 64-bit build on both Wines: the system's Wine 8 and Wine 10 in its own root.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh || exit 1

mkdir -p build
# Each phase's wall time, so that a slow build or a slow group shows in the log.
since() { echo "($(($(date +%s) - $1)) s)"; }

# The Wine 10 root is made (once; scripts/wine10-root.sh keeps it) while the builds
# run: it waits mostly on the network and on dpkg.
(
    t0=$(date +%s)
    scripts/wine10-root.sh make && echo "wine10-root: ready $(since "$t0")"
) >build/wine10-root.log 2>&1 &
wine10_root=$!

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

# The host tests first; then the 32-bit tree beside the 64-bit one, which runs on
# Wine 8 and then on Wine 10. Each has its own prefix, display and wineserver, and the
# 32-bit one, when it runs through qemu, keeps a core busy while the 64-bit one mostly
# waits on its windows. The 64-bit logs are followed as they run; the 32-bit one is
# shown once all have ended. The logs are emptied first: tail may open one before
# CTest rewrites it, and would show the previous run's log.
tested=(host windows-x86_64 windows-x86_64-wine10 windows-i686)
rm -f build/*.test.counts
for p in "${tested[@]}"; do : >"build/$p.test.log"; done
run_tests host
cat build/host.test.log
run_tests windows-i686 &
i686=$!
run_tests windows-x86_64 &
x86_64=$!
tail -n +1 -f --pid="$x86_64" build/windows-x86_64.test.log
wait "$x86_64"
echo "=== Wine 10 root"
if wait "$wine10_root"; then
    cat build/wine10-root.log
    run_tests windows-x86_64-wine10 &
    x86_64=$!
    tail -n +1 -f --pid="$x86_64" build/windows-x86_64-wine10.test.log
    wait "$x86_64"
else
    # No counts: the Wine 10 tree then counts as failed.
    cat build/wine10-root.log
fi
wait "$i686"
cat build/windows-i686.test.log
# The shipped 32-bit build does not run on Wine 10 here (docs/testing.md says why):
# each of its Wine tests counts as skipped, with the reason.
wine10_i686=$(ctest --test-dir build/windows-i686 -N -L wine 2>/dev/null | sed -n 's/^Total Tests: //p')
echo "=== skipped: windows-i686 on Wine 10: ${wine10_i686:-0} Wine tests; Debian's Wine 10 runs" \
    "32-bit programs only through its i386 wine32, and this machine executes no 32-bit Linux code"

passed=0 failed=0 skipped=${wine10_i686:-0}
for p in "${tested[@]}"; do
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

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
rm -f build/wine10-root.done
(
    t0=$(date +%s)
    scripts/wine10-root.sh make && echo "wine10-root: ready $(since "$t0")"
    echo $? >build/wine10-root.done
) >build/wine10-root.log 2>&1 &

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

# The host tests first; then two lanes side by side: the 32-bit tree, which through
# qemu keeps a core busy, and the 64-bit one, which mostly waits on its windows, on
# Wine 8 and then on Wine 10. Each tree has its own prefix, display and wineserver for
# each Wine. The 64-bit logs are followed as they run; the 32-bit one is shown once all
# have ended. The logs are emptied first: tail may open one before CTest rewrites it,
# and would show the previous run's log.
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
# Without the root the Wine 10 tree has no counts, and counts as failed.
while [ ! -f build/wine10-root.done ]; do sleep 1; done
cat build/wine10-root.log
if [ "$(cat build/wine10-root.done)" = 0 ]; then
    run_tests windows-x86_64-wine10 &
    x86_64=$!
    tail -n +1 -f --pid="$x86_64" build/windows-x86_64-wine10.test.log
    wait "$x86_64"
fi
wait "$i686"
cat build/windows-i686.test.log
# The shipped 32-bit build runs on Wine 10 too (ctest --preset windows-i686-wine10),
# but through qemu it would add about half an hour here, beyond what CI allows: its
# Wine tests count as skipped, by number and with that reason.
i686_wine10=$(ctest --preset windows-i686 -N -L wine 2>/dev/null | sed -n 's/^Total Tests: //p')
echo "=== skipped: windows-i686-wine10: ${i686_wine10:-0} Wine tests; they run with" \
    "'ctest --preset windows-i686-wine10', but through qemu-user they would take about" \
    "30 more minutes than the CI time allows"

passed=0 failed=0 skipped=${i686_wine10:-0}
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

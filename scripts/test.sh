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
    # The loader folder runs the root's 32-bit Wine through qemu-user where needed.
    scripts/wine10-root.sh make && scripts/wine10-root.sh qemu &&
        echo "wine10-root: ready $(since "$t0")"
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

# Runs one tree's tests (or those CTest's further arguments select) into
# build/PRESET.test.log and writes its counts to build/PRESET.test.counts: passed,
# failed, skipped, seconds. Counted from CTest's JUnit file (scripts/lib/junit_counts.py
# says how).
run_tests() {
    local p=$1 t0 rc counts
    shift
    local log="build/$p.test.log" junit="$PWD/build/$p.junit.xml"
    t0=$(date +%s)
    rm -f "$junit"
    ctest --preset "$p" --output-junit "$junit" "$@" >"$log" 2>&1
    rc=$?
    # No counts file when the counting itself fails: the tree then counts as failed.
    if counts=$(python3 scripts/lib/junit_counts.py "$junit" "$rc" 2>>"$log"); then
        echo "$counts $(($(date +%s) - t0))" >"build/$p.test.counts"
    fi
}

# The host tests first; then two lanes side by side: the 32-bit tree, which through
# qemu keeps a core busy, on Wine 8 and then the groups of it that differ by bitness on
# Wine 10 (below), and the 64-bit one, which mostly waits on its windows, on Wine 8
# and then on Wine 10. Each tree has its own prefix, display and wineserver for each
# Wine. The 64-bit logs are followed as they run; the 32-bit ones are shown once all
# have ended. The logs are emptied first: tail may open one before CTest rewrites it,
# and would show the previous run's log.
tested=(host windows-x86_64 windows-x86_64-wine10 windows-i686 windows-i686-wine10)
# The 32-bit tree on Wine 10 runs what differs by bitness: the SetupAPI records and the
# discovery, the overlapped port (link), the window's own code (app) and the run end
# to end (upgrade): 63 tests, through qemu-user about 4 minutes here (247 s, and about
# 50 s more to make the prefix). All its Wine tests would take about 33 (an end-to-end
# test about 10 s), beyond what the CI time allows beside the 32-bit tree on Wine 8
# (about 17) in the same lane.
i686_wine10_labels='^(link|app|upgrade)$'

rm -f build/*.test.counts
for p in "${tested[@]}"; do : >"build/$p.test.log"; done
run_tests host
cat build/host.test.log
(
    run_tests windows-i686
    while [ ! -f build/wine10-root.done ]; do sleep 1; done
    if [ "$(cat build/wine10-root.done)" = 0 ]; then
        run_tests windows-i686-wine10 -L "$i686_wine10_labels"
    fi
) &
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
cat build/windows-i686.test.log build/windows-i686-wine10.test.log
# Named, not counted: these are not run here, so they are neither passed nor skipped.
echo "=== not run in this suite: windows-i686-wine10 beyond the labels" \
    "$i686_wine10_labels (toolkit, resources, window, simulator, static, release and the" \
    "e2e tests other than upgrade: about 29 minutes through qemu-user, measured at about" \
    "10 s an end-to-end test); run them with 'ctest --preset windows-i686-wine10 -L e2e'" \
    "or '-L toolkit' etc."

passed=0 failed=0 skipped=0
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

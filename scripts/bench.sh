#!/bin/bash
# Builds what the benchmarks need, starts the Wine harness of the x86_64 tree (and
# stops it again, by the process ids it recorded), runs the host benchmark and the
# Windows benchmarks, and writes every figure of this one run to docs/benchmarks.md
# (and prints it). The start-up and upgrade benchmarks run once more in the i686
# tree: natively where the machine runs 32-bit code, else through qemu-user
# (scripts/qemu-wine32.sh), labelled as emulated and without a goal.
#   scripts/bench.sh   build trees under build/bench: QDX_BENCH_BUILD_ROOT moves them all,
#                      QDX_BENCH_HOST_DIR / QDX_BENCH_X64_DIR / QDX_BENCH_I686_DIR one each;
#                      QDX_BENCH_REPORT writes the page elsewhere;
#                      QDX_BENCH_BUILD_NICE (default 10) is the builds' niceness: the
#                      measurements run at the caller's own priority;
#                      QDX_BENCH_STARTUP_ARGS / QDX_BENCH_STARTUP_ARGS_EMULATED and
#                      QDX_BENCH_IO_RUNS change how many pairs the benchmarks run.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
root=${QDX_BENCH_BUILD_ROOT:-$repo/build/bench}
jobs=${QDX_BENCH_JOBS:-2}
host=${QDX_BENCH_HOST_DIR:-$root/host-bench}
x64=${QDX_BENCH_X64_DIR:-$root/windows-x86_64}
i686=${QDX_BENCH_I686_DIR:-$root/windows-i686}
report=${QDX_BENCH_REPORT:-$repo/docs/benchmarks.md}
build_nice=${QDX_BENCH_BUILD_NICE:-10}
# Start-up: pairs until the start-up ratio is settled (see startup_bench.cpp), each
# pair keeping the quicker of two starts of each kind. Through qemu a start takes
# several times longer: fewer pairs, one start each, no goal.
startup_args=${QDX_BENCH_STARTUP_ARGS:---min-pairs 15 --max-pairs 40 --seconds 120 --repeats 2 --traced-runs 8}
startup_args_emulated=${QDX_BENCH_STARTUP_ARGS_EMULATED:---min-pairs 10 --max-pairs 10 --repeats 1 --traced-runs 4}
io_runs=${QDX_BENCH_IO_RUNS:-21}
loader=/usr/lib/wine/wine64
logs=$root/logs
mkdir -p "$logs"
rm -f "$logs"/*.out "$logs"/*.err "$logs/figures.txt" "$logs/meta.txt"

began=$(date +%s)
load_start=$(cut -d' ' -f1-3 /proc/loadavg)
# What is measured: the commit, and whether the tree differs from it (this page aside).
commit=$(git -C "$repo" rev-parse HEAD 2>/dev/null || echo unknown)
changed=$(git -C "$repo" status --porcelain 2>/dev/null | awk '{print $NF}' |
    grep -vx 'docs/benchmarks.md' | paste -sd' ' - || true)

"$repo/scripts/install-deps.sh"

build() { # preset dir targets...
    local preset=$1 dir=$2
    shift 2
    echo "== building $preset in $dir" >&2
    cmake --preset "$preset" -S "$repo" -B "$dir" >"$logs/configure-$preset.log" 2>&1 ||
        { cat "$logs/configure-$preset.log" >&2; return 1; }
    nice -n "$build_nice" cmake --build "$dir" -j"$jobs" --target "$@" >"$logs/build-$preset.log" 2>&1 ||
        { tail -30 "$logs/build-$preset.log" >&2; return 1; }
}

host_ok=1
build host-bench "$host" bench_upgrade_host || host_ok=0
build windows-x86_64 "$x64" quillodex-upgrade qdxsim bench_upgrade_io bench_pingpong_server \
    bench_startup bench_bare_window bench_same_work bench_traced_program bench_responsiveness
# The 32-bit loader: native, else the qemu-user loader folder; none leaves the
# i686 rows unmeasured.
loader32="" how32=""
if /usr/lib/wine/wine --version >/dev/null 2>&1; then
    loader32=/usr/lib/wine/wine how32=native
elif "$repo/build/wine32-qemu/lib/wine/wine" --version >/dev/null 2>&1; then
    loader32=$repo/build/wine32-qemu/lib/wine/wine how32=emulated
fi
i686_targets=(quillodex-upgrade)
[ -n "$loader32" ] && i686_targets+=(qdxsim bench_upgrade_io bench_pingpong_server bench_startup
    bench_bare_window bench_same_work bench_traced_program)
# A failed 32-bit build leaves its rows unmeasured, and the page says why.
build windows-i686 "$i686" "${i686_targets[@]}" || { loader32="" how32="not built (see $logs/build-windows-i686.log)"; }
built=$(date +%s)

# Other work on the machine shows in every timing: noted on the page.
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
collect() { # log whose FIGURE lines are kept, build name
    grep '^FIGURE ' "$1" | awk -v b="$2" '{print b, $2, $3}' >>"$logs/figures.txt" || true
}
harness=""
harness_loader=""
harness_down() {
    if [ -n "$harness" ]; then
        "$repo/tests/harness/harness.sh" down "$harness" "$harness_loader" >&2
    fi
    harness=""
}
trap harness_down EXIT
run_benches() { # build tree, its loader, build name, then "benchmark args..." words
    local tree=$1 name=$3 b args
    harness=$tree/wine-harness harness_loader=$2
    if ! "$repo/tests/harness/harness.sh" up "$harness" "$harness_loader" >&2; then
        echo "the Wine harness of $tree did not start: its rows are not measured" >&2
        harness=""
        return 1
    fi
    shift 3
    for b in "$@"; do
        args=""
        if [[ $b == *" "* ]]; then
            args=${b#* }
        fi
        b=${b%% *}
        echo "== $b $args ($tree)" >&2
        # shellcheck disable=SC2086 # the arguments are words
        if timeout 1800 "$tree/wine-run" "$tree/bin/$b.exe" $args >"$logs/$name-$b.out" 2>"$logs/$name-$b.err"; then
            collect "$logs/$name-$b.out" "$name"
        else
            echo "$b failed; see $logs/$name-$b.err" >&2
        fi
        grep -v 'trace:\|fixme:\|^LOADS' "$logs/$name-$b.out" >&2 || true
    done
    harness_down
}
run_benches "$x64" "$loader" x86_64 "bench_upgrade_io $io_runs" "bench_startup $startup_args" \
    bench_responsiveness
if [ -n "$loader32" ]; then
    i686_startup_args=$startup_args
    [ "$how32" = emulated ] && i686_startup_args=$startup_args_emulated
    run_benches "$i686" "$loader32" i686 "bench_upgrade_io $io_runs" "bench_startup $i686_startup_args" ||
        how32="$how32, its harness did not start"
fi

host_time=""
if [ $host_ok = 1 ] && [ -x "$host/bench/host/bench_upgrade_host" ]; then
    echo "== bench_upgrade_host" >&2
    "$host/bench/host/bench_upgrade_host" --benchmark_filter=BM_UpgradeExchanges \
        --benchmark_color=false >"$logs/bench_upgrade_host.out" 2>"$logs/bench_upgrade_host.err" || true
    # "BM_UpgradeExchanges/real_time   2.90 us   2.38 us   177633 ...": the real time per run.
    # Colour codes stripped: the benchmark's own reporter may print them anyway.
    host_time=$(sed 's/\x1b\[[0-9;]*m//g' "$logs/bench_upgrade_host.out" |
        awk '/^BM_UpgradeExchanges/ {print $2 " " $3; exit}')
fi
measured=$(date +%s)

size_of() { [ -f "$1" ] && stat -c %s "$1" || echo ""; }
size_i686=$(size_of "$i686/bin/quillodex-upgrade.exe")
# For information: the same file without its symbol tables.
stripped=$(mktemp)
i686-w64-mingw32-strip -o "$stripped" "$i686/bin/quillodex-upgrade.exe" 2>/dev/null || true
size_i686_stripped=$(size_of "$stripped")
rm -f "$stripped"
size_x64=$(size_of "$x64/bin/quillodex-upgrade.exe")
# DLLs that come with Windows itself; anything else would have to be shipped.
windows_dlls='^(kernel32|user32|gdi32|comctl32|msimg32|advapi32|shell32|ole32|oleaut32|msvcrt|ntdll|version|shlwapi|comdlg32|uxtheme)\.dll$'
imports_of() {
    "$1" -p "$2" 2>/dev/null | awk '/DLL Name:/ {print tolower($3)}' | sort -u | paste -sd' ' -
}
imports_i686=$(imports_of i686-w64-mingw32-objdump "$i686/bin/quillodex-upgrade.exe")
imports_x64=$(imports_of x86_64-w64-mingw32-objdump "$x64/bin/quillodex-upgrade.exe")
foreign=0
for d in $imports_i686 $imports_x64; do
    [[ $d =~ $windows_dlls ]] || foreign=$((foreign + 1))
done

cpu=$(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo)
{
    echo "repo=$repo"
    echo "logs=$logs"
    echo "commit=$commit"
    echo "changed=$changed"
    echo "date=$(date -u '+%Y-%m-%d %H:%M UTC')"
    echo "cpu=${cpu:-unknown CPU}"
    echo "cores=$(nproc)"
    echo "load_start=$load_start"
    echo "load_before=$load_before"
    echo "load_after=$(cut -d' ' -f1-3 /proc/loadavg)"
    echo "nice=$(nice)"
    echo "build_nice=$build_nice"
    echo "wine=$("$loader" --version 2>/dev/null || echo unknown)"
    echo "how32=${how32:-not run}"
    echo "loader32=$loader32"
    echo "seconds_build=$((built - began))"
    echo "seconds_measure=$((measured - built))"
    echo "host_time=$host_time"
    echo "size_i686=$size_i686"
    echo "size_i686_stripped=$size_i686_stripped"
    echo "size_x64=$size_x64"
    echo "imports_i686=$imports_i686"
    echo "imports_x64=$imports_x64"
    echo "foreign_imports=$foreign"
    echo "startup_args=$startup_args"
    echo "startup_args_i686=${i686_startup_args:-}"
    echo "io_runs=$io_runs"
} >"$logs/meta.txt"
echo "seconds_total=$(($(date +%s) - began))" >>"$logs/meta.txt"

python3 "$repo/scripts/lib/bench_report.py" --meta "$logs/meta.txt" --figures "$logs/figures.txt" \
    --startup-log "x86_64=$logs/x86_64-bench_startup.out" \
    --startup-log "i686=$logs/i686-bench_startup.out" --out "$report"
echo
echo "bench: wrote $report; the run took $(($(date +%s) - began)) s" \
    "(builds $((built - began)) s, measurements $((measured - built)) s)"

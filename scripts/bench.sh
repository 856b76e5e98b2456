#!/bin/bash
# Builds what the benchmarks need, starts the Wine harness of the x86_64 tree (and
# stops it again, by the process ids it recorded), runs the host benchmark and the
# Windows benchmarks, and prints one table of figures against their goals. The
# start-up and upgrade benchmarks run once more in the i686 tree: natively where
# the machine runs 32-bit code, else through qemu-user (scripts/qemu-wine32.sh),
# labelled as emulated and without a goal.
#   scripts/bench.sh   build trees under build/bench: QDX_BENCH_BUILD_ROOT moves them all,
#                      QDX_BENCH_HOST_DIR / QDX_BENCH_X64_DIR / QDX_BENCH_I686_DIR one each
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
root=${QDX_BENCH_BUILD_ROOT:-$repo/build/bench}
jobs=${QDX_BENCH_JOBS:-2}
host=${QDX_BENCH_HOST_DIR:-$root/host-bench}
x64=${QDX_BENCH_X64_DIR:-$root/windows-x86_64}
i686=${QDX_BENCH_I686_DIR:-$root/windows-i686}
loader=/usr/lib/wine/wine64
logs=$root/logs
mkdir -p "$logs"

"$repo/scripts/install-deps.sh"

build() { # preset dir targets...
    local preset=$1 dir=$2
    shift 2
    echo "== building $preset in $dir" >&2
    cmake --preset "$preset" -S "$repo" -B "$dir" >"$logs/configure-$preset.log" 2>&1 ||
        { cat "$logs/configure-$preset.log" >&2; return 1; }
    cmake --build "$dir" -j"$jobs" --target "$@" >"$logs/build-$preset.log" 2>&1 ||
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
build windows-i686 "$i686" "${i686_targets[@]}"

# Other work on the machine shows in every timing: noted with the table.
load=$(cut -d' ' -f1-3 /proc/loadavg)
declare -A fig
collect() { # log whose FIGURE lines are kept, name prefix
    while read -r _ name value _; do
        fig[$2$name]=$value
    done < <(grep '^FIGURE ' "$1" || true)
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
run_benches() { # build tree, its loader, figure prefix, benchmarks...
    local tree=$1 prefix=$3 b
    harness=$tree/wine-harness harness_loader=$2
    "$repo/tests/harness/harness.sh" up "$harness" "$harness_loader" >&2
    shift 3
    for b in "$@"; do
        echo "== $b ($tree)" >&2
        if timeout 1800 "$tree/wine-run" "$tree/bin/$b.exe" >"$logs/$prefix$b.out" 2>"$logs/$prefix$b.err"; then
            collect "$logs/$prefix$b.out" "$prefix"
        else
            echo "$b failed; see $logs/$prefix$b.err" >&2
        fi
        cat "$logs/$prefix$b.out" >&2
    done
    harness_down
}
run_benches "$x64" "$loader" "" bench_upgrade_io bench_startup bench_responsiveness
if [ -n "$loader32" ]; then
    run_benches "$i686" "$loader32" i686_ bench_upgrade_io bench_startup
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

row() { # figure measured ratio goal met
    printf '| %-46s | %-24s | %-7s | %-8s | %-4s |\n' "$1" "$2" "$3" "$4" "$5"
}
met() { # value limit -> yes/no (value <= limit); "-" when not measured
    [ -n "$1" ] || { echo "-"; return; }
    awk -v v="$1" -v l="$2" 'BEGIN {print (v <= l) ? "yes" : "no"}'
}
ms() { [ -n "${1:-}" ] && printf '%.2f ms' "$1" || echo "not measured"; }
x() { [ -n "${1:-}" ] && printf '%.2f' "$1" || echo "-"; }
kb() { [ -n "${1:-}" ] && printf '%.0f KB' "$1" || echo "not measured"; }

cpu=$(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo)
echo
echo "Machine: ${cpu:-unknown CPU}, $(nproc) cores; $("$loader" --version 2>/dev/null);" \
    "load average before the runs: $load"
echo "Figures are of the x86_64 build, except the rows marked i686 (the shipped build;" \
    "${how32:-not run here}${loader32:+, $loader32}); emulated figures have no goal."
echo
row "Figure" "Measured" "Ratio" "Goal" "Met?"
row "----------------------------------------------" "------------------------" "-------" "--------" "----"
row "Host: upgrade exchanges, in-memory adaptor" "${host_time:-not measured}" "-" "-" "-"
row "Upgrade over Wine I/O: program path (median)" "$(ms "${fig[upgrade_io_program_ms]:-}")" \
    "$(x "${fig[upgrade_io_ratio]:-}")" "<= 1.1" "$(met "${fig[upgrade_io_ratio]:-}" 1.1)"
row "  bare ping-pong, same bytes (median)" "$(ms "${fig[upgrade_io_bare_ms]:-}")" "1" "-" "-"
row "  exchange code over the bare server" "$(ms "${fig[upgrade_io_code_on_bare_ms]:-}")" \
    "$(x "${fig[upgrade_io_code_on_bare_ratio]:-}")" "<= 1.1" \
    "$(met "${fig[upgrade_io_code_on_bare_ratio]:-}" 1.1)"
row "Upgrade over Wine I/O, i686 (${how32:-not run})" "$(ms "${fig[i686_upgrade_io_program_ms]:-}")" \
    "$(x "${fig[i686_upgrade_io_ratio]:-}")" "-" "-"
row "  bare ping-pong, i686 (median)" "$(ms "${fig[i686_upgrade_io_bare_ms]:-}")" "1" "-" "-"
row "Start-up to window + version (median)" "$(ms "${fig[startup_program_ms]:-}")" \
    "$(x "${fig[startup_same_work_ratio]:-}")" "<= 1.05" "$(met "${fig[startup_same_work_ratio]:-}" 1.05)"
row "  same work in plain C (median)" "$(ms "${fig[startup_same_work_ms]:-}")" "1" "-" "-"
row "  against a bare Win32 window" "" "$(x "${fig[startup_ratio]:-}")" "<= 1.2" \
    "$(met "${fig[startup_ratio]:-}" 1.2)"
row "  bare Win32 window (median)" "$(ms "${fig[startup_bare_ms]:-}")" "1" "-" "-"
row "Start-up to window + version, i686 (${how32:-not run})" "$(ms "${fig[i686_startup_program_ms]:-}")" \
    "$(x "${fig[i686_startup_ratio]:-}")" "-" "-"
row "  bare Win32 window, i686 (median)" "$(ms "${fig[i686_startup_bare_ms]:-}")" "1" "-" "-"
row "Peak working set (median)" "$(kb "${fig[peak_ws_program_kb]:-}")" \
    "$(x "${fig[peak_ws_ratio]:-}")" "<= 1.5" "$(met "${fig[peak_ws_ratio]:-}" 1.5)"
row "  bare Win32 window" "$(kb "${fig[peak_ws_bare_kb]:-}")" "1" "-" "-"
row "Shipped .exe size, i686" "$(kb "${size_i686:+$((size_i686 / 1024))}")" "-" "<= 300 KB" \
    "$(met "${size_i686:+$((size_i686 / 1024))}" 300)"
row "  the same, stripped (information)" "$(kb "${size_i686_stripped:+$((size_i686_stripped / 1024))}")" \
    "-" "<= 300 KB" "$(met "${size_i686_stripped:+$((size_i686_stripped / 1024))}" 300)"
row ".exe size, x86_64" "$(kb "${size_x64:+$((size_x64 / 1024))}")" "-" "<= 300 KB" \
    "$(met "${size_x64:+$((size_x64 / 1024))}" 300)"
row "DLL imports outside Windows" "$foreign" "-" "0" "$( [ "$foreign" = 0 ] && echo yes || echo no)"
row "Longest gap without messages, outside erase" "$(ms "${fig[max_gap_outside_erase_ms]:-}")" "-" \
    "-" "-"
row "  the same across the erase pass (by design)" "$(ms "${fig[max_gap_erase_pass_ms]:-}")" "-" "-" "-"
echo
echo "Start-up phases of the program (traced copy, median of each phase's own time):"
for phase in entry application lock components connected version form-created shown; do
    printf '  %-17s %s\n' "$phase" "$(ms "${fig[startup_phase_${phase}_ms]:-}")"
done
echo "The same work in plain C (traced copy):"
for phase in entry controls-library version window shown; do
    printf '  %-17s %s\n' "$phase" "$(ms "${fig[startup_same_phase_${phase}_ms]:-}")"
done
echo
echo "Imports, i686: ${imports_i686:-?}"
echo "Imports, x86_64: ${imports_x64:-?}"

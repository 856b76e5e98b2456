#!/bin/bash
# Runs CTest on scratch projects whose tests end in every way CTest knows, and checks
# what scripts/lib/junit_counts.py counts from their JUnit files.
#   check_junit_counts.sh CMAKE CTEST PYTHON COUNTER WORK_DIR
set -uo pipefail
cmake=$1 ctest=$2 python=$3 counter=$4 work=$5
rm -rf "$work"
mkdir -p "$work/all" "$work/empty"
failures=0
# expect NAME "PASSED FAILED SKIPPED" JUNIT CTEST_EXIT_CODE
expect() {
    local got
    got=$("$python" "$counter" "$3" "$4" 2>"$work/$1.err")
    if [ "$got" = "$2" ]; then
        echo "ok: $1: $got"
    else
        echo "FAIL: $1: counted '$got', expected '$2' ($(cat "$work/$1.err"))"
        failures=$((failures + 1))
    fi
}

cat >"$work/all/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.21)
project(counts NONE)
enable_testing()
add_test(NAME passes COMMAND true)
# Output that is no valid XML text as it stands.
add_test(NAME passes_noisily COMMAND printf "\\033[31m<&>\\377\\n")
add_test(NAME fails COMMAND false)
add_test(NAME times_out COMMAND sleep 10)
set_tests_properties(times_out PROPERTIES TIMEOUT 1)
add_test(NAME skips_by_code COMMAND sh -c "exit 77")
set_tests_properties(skips_by_code PROPERTIES SKIP_RETURN_CODE 77)
add_test(NAME skips_by_output COMMAND echo "[  SKIPPED ] x")
set_tests_properties(skips_by_output PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
add_test(NAME disabled COMMAND true)
set_tests_properties(disabled PROPERTIES DISABLED TRUE)
add_test(NAME setup_fails COMMAND false)
set_tests_properties(setup_fails PROPERTIES FIXTURES_SETUP broken)
add_test(NAME needs_broken_fixture COMMAND true)
set_tests_properties(needs_broken_fixture PROPERTIES FIXTURES_REQUIRED broken)
add_test(NAME no_executable COMMAND /nonexistent/program)
add_test(NAME no_required_file COMMAND true)
set_tests_properties(no_required_file PROPERTIES REQUIRED_FILES /nonexistent/file)
CMAKE
"$cmake" -S "$work/all" -B "$work/all/build" >"$work/all.configure.log" 2>&1 || {
    cat "$work/all.configure.log"
    exit 1
}
"$ctest" --test-dir "$work/all/build" --output-junit "$work/all.xml" >"$work/all.log" 2>&1
rc=$?
# Not run for a failed fixture, a missing executable or file: failed, as CTest counts them.
expect every_ending "2 6 3" "$work/all.xml" "$rc"
"$ctest" --test-dir "$work/all/build" -R '^(passes|skips_by_code|disabled)$' \
    --output-junit "$work/some.xml" >"$work/some.log" 2>&1
expect passed_and_skipped "1 0 2" "$work/some.xml" "$?"

printf 'cmake_minimum_required(VERSION 3.21)\nproject(none NONE)\nenable_testing()\n' \
    >"$work/empty/CMakeLists.txt"
"$cmake" -S "$work/empty" -B "$work/empty/build" >/dev/null 2>&1 || exit 1
"$ctest" --test-dir "$work/empty/build" --no-tests=error --output-junit "$work/empty.xml" \
    >"$work/empty.log" 2>&1
expect no_tests_found "0 1 0" "$work/empty.xml" "$?"
expect no_junit_file "0 1 0" "$work/missing.xml" 0
printf '<testsuite><testcase name="a" status="run">' >"$work/cut.xml"
expect cut_junit_file "0 1 0" "$work/cut.xml" 0
exit $((failures != 0))

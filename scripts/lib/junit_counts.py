#!/usr/bin/env python3
"""Counts one CTest run from its JUnit file (ctest --output-junit FILE).

    junit_counts.py FILE CTEST_EXIT_CODE

Prints "PASSED FAILED SKIPPED". A test that skipped itself (SKIP_RETURN_CODE,
SKIP_REGULAR_EXPRESSION) or is disabled counts as skipped. Any other test that did not
run (a fixture that failed, a missing executable or file) counts as failed, as CTest's
own summary counts it. CTest failing with no failed test (no test found, a listing
that failed, no readable file) counts as one failure, said on standard error.
"""
import sys
import xml.etree.ElementTree as ET

# The <skipped message> CTest gives a test that skipped itself.
SELF_SKIPPED = ("SKIP_RETURN_CODE=", "SKIP_REGULAR_EXPRESSION_MATCHED")


def counts(path):
    passed = failed = skipped = 0
    for case in ET.parse(path).getroot().iter("testcase"):
        status = case.get("status")
        if status == "run":
            passed += 1
        elif status == "disabled":
            skipped += 1
        elif status == "notrun":
            why = case.find("skipped")
            message = "" if why is None else why.get("message", "")
            if message.startswith(SELF_SKIPPED):
                skipped += 1
            else:
                failed += 1
        else:
            failed += 1
    return passed, failed, skipped


def main(argv):
    if len(argv) != 3:
        print("usage: junit_counts.py FILE CTEST_EXIT_CODE", file=sys.stderr)
        return 2
    path, rc = argv[1], int(argv[2])
    try:
        passed, failed, skipped = counts(path)
    except (OSError, ET.ParseError) as e:
        print(f"no test results read from {path}: {e}", file=sys.stderr)
        passed = failed = skipped = 0
        rc = rc or 1
    if rc != 0 and failed == 0:
        print(f"ctest failed (exit code {rc}) outside any test", file=sys.stderr)
        failed = 1
    print(passed, failed, skipped)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

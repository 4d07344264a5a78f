"""Counts the test cases of one ctest run for scripts/test: prints "PASSED FAILED".

Each GoogleTest suite is one CTest test (cmake/TavoSuites.cmake), which writes beside each
program how many cases each of its suites has. A passed suite counts its cases; a failed one
counts the cases that failed in it (at least one, for a suite that crashed or ran out of time)
and the rest as passed. A test of another kind counts one.

Usage: count_cases.py LOG BUILD_FOLDER
"""

import glob
import re
import sys

RESULT = re.compile(r"Test +#\d+: (\S+) \.*\s*\**(.*?)\s+[0-9.]+ sec$")
# gtest's line for a failed case as it ends (the summary repeats it without the time).
FAILED_CASE = re.compile(r"^\[  FAILED  \] ([^ .]+)\.(\S+).*\(\d+ ms\)$")


def main(log, build):
    cases = {}
    for listed in glob.glob(build + "/**/*_suites.txt", recursive=True):
        with open(listed) as f:
            for line in f:
                name, _, n = line.strip().rpartition(" ")
                if name:
                    cases[name] = int(n)
    results, failing = [], {}
    with open(log, errors="replace") as f:
        for line in f:
            m = RESULT.search(line)
            if m:
                results.append((m.group(1), m.group(2).startswith("Passed")))
                continue
            m = FAILED_CASE.match(line)
            if m:
                failing.setdefault(m.group(1), set()).add(m.group(2))
    passed = failed = 0
    for name, ok in results:
        n = cases.get(name, 1)
        suite = name.partition("/")[2]
        bad = 0 if ok else min(n, max(1, len(failing.get(suite, ()))))
        passed += n - bad
        failed += bad
    print(passed, failed)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])

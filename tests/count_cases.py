"""Counts the test cases of one ctest run for scripts/test: prints "PASSED FAILED".

Each GoogleTest suite is one CTest test (cmake/TavoSuites.cmake), which writes beside each
program how many cases each of its suites has. A passed suite counts its cases as passed. A
failed one counts as passed the cases its output (which follows its result line in the log,
--output-on-failure) reports passed, and the rest as failed, at least one: the cases of a suite
that crashed or ran out of time before it ran them count as failed. A test of another kind
counts one.

Usage: count_cases.py LOG BUILD_FOLDER
"""

import glob
import re
import sys

RESULT = re.compile(r"Test +#\d+: (\S+) \.*\s*\**(.*?)\s+[0-9.]+ sec$")
# gtest's line for a case that passed.
PASSED_CASE = re.compile(r"^\[       OK \] (\S+) \(\d+ ms\)$")


def count(log_lines, cases):
    """(passed, failed) of a ctest log; cases: the number of cases of each test by name."""
    results = []  # [name, ok, the cases its output reports passed]
    for line in log_lines:
        line = line.rstrip("\n")
        m = RESULT.search(line)
        if m:
            results.append([m.group(1), m.group(2).startswith("Passed"), set()])
            continue
        m = PASSED_CASE.match(line)
        if m and results:
            results[-1][2].add(m.group(1))
    passed = failed = 0
    for name, ok, passed_cases in results:
        n = cases.get(name, 1)
        bad = 0 if ok else max(1, n - len(passed_cases))
        passed += n - bad
        failed += bad
    return passed, failed


def main(log, build):
    cases = {}
    for listed in glob.glob(build + "/**/*_suites.txt", recursive=True):
        with open(listed) as f:
            for line in f:
                name, _, n = line.strip().rpartition(" ")
                if name:
                    cases[name] = int(n)
    with open(log, errors="replace") as f:
        print(*count(f, cases))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])

"""tests/count_cases.py: the cases scripts/test counts from small ctest logs."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "count_cases.py")
# The cases of each test, as the build folder lists them beside a program.
SUITES = "prog/Five 5\nprog/Three 3\nprog/Values/Param 2\n"


def count(lines):
    with tempfile.TemporaryDirectory() as build:
        with open(os.path.join(build, "prog_suites.txt"), "w") as f:
            f.write(SUITES)
        path = os.path.join(build, "test-unit.log")
        with open(path, "w") as f:
            f.writelines(lines)
        out = subprocess.run([sys.executable, SCRIPT, path, build], check=True,
                             capture_output=True, text=True).stdout
    return tuple(int(n) for n in out.split())


def log(*lines):
    return [line + "\n" for line in lines]


PASSED_THREE = " 1/3 Test  #1: prog/Three .......................   Passed    0.10 sec"


class CountCasesTest(unittest.TestCase):
    def test_counts(self):
        table = [
            ("a passed suite counts its cases", log(PASSED_THREE), (3, 0)),
            (
                "a failed case of a suite that ran on",
                log(
                    " 2/3 Test  #2: prog/Five ........................***Failed    0.20 sec",
                    "[       OK ] Five.A (0 ms)",
                    "[  FAILED  ] Five.B (1 ms)",
                    "[       OK ] Five.C (0 ms)",
                    "[       OK ] Five.D (2 ms)",
                    "[       OK ] Five.E (0 ms)",
                    "[  FAILED  ] Five.B",
                ),
                (4, 1),
            ),
            (
                "a suite that crashed: its cases that never ran fail",
                log(
                    "      Start  2: prog/Five",
                    " 2/3 Test  #2: prog/Five ........................***Exception: SegFault  0.30 sec",
                    "[ RUN      ] Five.A",
                    "[       OK ] Five.A (0 ms)",
                    "[ RUN      ] Five.B",
                    PASSED_THREE,
                ),
                (1 + 3, 4),
            ),
            (
                "a suite that ran out of time before its cases",
                log(" 2/3 Test  #2: prog/Five ........................***Timeout 120.00 sec"),
                (0, 5),
            ),
            (
                "a suite that failed after all its cases passed (a leak) fails once",
                log(
                    " 3/3 Test  #3: prog/Values/Param ................***Failed    0.20 sec",
                    "[       OK ] Values/Param.Case/0 (0 ms)",
                    "[       OK ] Values/Param.Case/1 (0 ms)",
                    "ERROR: LeakSanitizer: detected memory leaks",
                ),
                (1, 1),
            ),
            (
                "a test of another kind counts one",
                log(" 1/1 Test  #9: format ...........................***Failed    1.00 sec"),
                (0, 1),
            ),
        ]
        for what, lines, expected in table:
            with self.subTest(what):
                self.assertEqual(count(lines), expected)


if __name__ == "__main__":
    unittest.main()

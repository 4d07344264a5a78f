"""scripts/progress.bash: the line that scripts/test and scripts/demo rewrite on a terminal,
from small build and ctest outputs."""

import os
import subprocess
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                      "progress.bash")
CLEAR = "\r\033[K"

CTEST = [
    "Test project /build",
    "    Start 1: prog/Three",
    "1/3 Test #1: prog/Three .......................   Passed    0.10 sec",
    "2/3 Test #2: prog/Five ........................***Failed    0.20 sec",
    "[  FAILED  ] Five.Case (3 ms)",
    " 3/3 Test #3: prog/Slow ........................***Timeout 120.01 sec",
    "67% tests passed, 2 tests failed out of 3",
]
BUILD = [
    "[0/2] Re-checking globbed directories...",
    "warning: something",
    "[1/2] Building CXX object a.o",
    "[2/2] Linking CXX executable prog",
]


def shown(call, lines):
    """What the call wrote, split at each rewrite of the line: [text before the first, each
    text shown]."""
    text = "\n".join(lines) + "\n"
    out = subprocess.run(["bash", "-c", f'source "{SCRIPT}"; {call}'], input=text.encode(),
                         capture_output=True, check=True).stdout
    return out.decode().split(CLEAR)


class ProgressTest(unittest.TestCase):
    def test_lines(self):
        table = [
            ("each ctest result counts; what did not pass counts as failed",
             'progress_ctest 80 "unit tests"', CTEST,
             ["", "unit tests: starting", "unit tests: 1/3 done, 0 failed",
              "unit tests: 2/3 done, 1 failed", "unit tests: 3/3 done, 2 failed", ""]),
            ("the line is cut to the width", 'progress_ctest 12 "unit tests"', CTEST[:3],
             ["", "unit tests:", "unit tests:", ""]),
            ("no terminal: nothing shows", 'progress_ctest 0 "unit tests"', CTEST, [""]),
            ("the build's steps but its check of its files, the first line once",
             'progress_build 30 "build " "building"', BUILD,
             ["building\n", "build [1/2] Building CXX obje", "build [2/2] Linking CXX execu",
              ""]),
            ("no terminal: only the first line", 'progress_build 0 "build " "building"', BUILD,
             ["building\n"]),
            ("a build with nothing to build shows nothing", 'progress_build 80 "" "building"',
             BUILD[:2], [""]),
        ]
        for name, call, lines, expected in table:
            with self.subTest(name):
                self.assertEqual(shown(call, lines), expected)


if __name__ == "__main__":
    unittest.main()

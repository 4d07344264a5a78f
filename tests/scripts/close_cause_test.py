"""scripts/close_cause.awk: why the client closed, as scripts/demo reads it from the client's log."""

import os
import subprocess
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                      "close_cause.awk")


def cause(*texts):
    """The cause read from log lines of these texts, each written as the client's log writes it."""
    log = "".join("2026/01/02  10:11:%02d  %s\n" % (i, text) for i, text in enumerate(texts))
    return subprocess.run(["awk", "-f", SCRIPT], input=log, check=True, capture_output=True,
                          text=True).stdout.rstrip("\n")


BOX = "message box gone: answered 确定 (1 text, the first: 本桌已达到局数上限); "


class CloseCauseTest(unittest.TestCase):
    def test_cause(self):
        table = [
            ("a close without asking", ("closing without asking: the connection to the server is lost",),
             "without asking: the connection to the server is lost"),
            ("a box that closes the main window", (BOX + "it closes the main window",),
             "as a message box went: answered 确定 (1 text, the first: 本桌已达到局数上限)"),
            ("a box the close ended asks for no close", (BOX + "the main window's close ends it",), ""),
            ("a player's own close", ("the close begins: the player clicked 离开",
                                     "the player leaves the table"), ""),
            ("the first cause after the last close called off",
             ("closing without asking: the main window was destroyed by another program",
              "the close is called off: the player plays on",
              BOX + "it closes the main window",
              "closing without asking: the connection to the server is lost"),
             "as a message box went: answered 确定 (1 text, the first: 本桌已达到局数上限)"),
            ("a server's text quoted in another line",
             ("request 7 failed: closing without asking: the table was sold",),
             ""),
            ("a box's text that quotes a close's words",
             ("message box: closing without asking: the table was sold",
              "message box: x; it closes the main window"),
             ""),
            ("a text that quotes a close called off",
             (BOX + "it closes the main window",
              "message box: the close is called off: the player plays on"),
             "as a message box went: answered 确定 (1 text, the first: 本桌已达到局数上限)"),
        ]
        for name, lines, expected in table:
            with self.subTest(name):
                self.assertEqual(cause(*lines), expected)


if __name__ == "__main__":
    unittest.main()

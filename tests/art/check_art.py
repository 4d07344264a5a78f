#!/usr/bin/env python3
"""Checks of tools/art that need no C++:

    check_art.py list ART_PY DOC     the list in DOC (between its list markers) is what
                                     ART_PY --list prints
    check_art.py same ART_PY DIR     a new run of ART_PY writes exactly the files of DIR
"""

import filecmp
import os
import subprocess
import sys
import tempfile


def check_list(art_py, doc):
    made = subprocess.run([sys.executable, art_py, "--list"], check=True, capture_output=True,
                          text=True).stdout
    with open(doc, encoding="utf-8") as f:
        text = f.read()
    start = text.index("<!-- list start")
    start = text.index("\n", start) + 1
    end = text.index("<!-- list end")
    if text[start:end].strip() != made.strip():
        print("docs/art.md does not hold the list that tools/art/art.py --list prints: "
              "replace its list section with that output")
        return 1
    return 0


def check_same(art_py, folder):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "art")
        subprocess.run([sys.executable, art_py, "--out", out], check=True)
        differ = []
        for root in (folder, out):
            for dirpath, _, files in os.walk(root):
                for name in files:
                    rel = os.path.relpath(os.path.join(dirpath, name), root)
                    a, b = os.path.join(folder, rel), os.path.join(out, rel)
                    if not (os.path.isfile(a) and os.path.isfile(b)) or \
                            not filecmp.cmp(a, b, shallow=False):
                        differ.append(rel)
        for rel in sorted(set(differ)):
            print("differs between two runs: " + rel)
        return 1 if differ else 0


def main():
    mode, art_py, arg = sys.argv[1:4]
    return check_list(art_py, arg) if mode == "list" else check_same(art_py, arg)


if __name__ == "__main__":
    sys.exit(main())

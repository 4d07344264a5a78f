#!/usr/bin/env python3
"""Lays the made art out in a program folder (the folder of an executable), as links:

    program/skins, program/sound, program/Tavo.ini  -> the art folder's
    program/res/<kind>/<file>                        -> the art folder's res/<kind>/<file> and
                                                        the repository's res/<kind>/<file>

With --copy the same files are copied instead (an installed client's folder, which must stand
on its own): files already there are replaced, except a Tavo.ini the client has rewritten.

A file of the program folder that is not a link (a Tavo.ini the client has rewritten, for
example) is left as it is. Links into the art folder or the repository that no longer lead
anywhere are removed. A resource that both the repository and the art folder hold is an error.
"""

import argparse
import filecmp
import os
import shutil
import sys


def link(target, path):
    if os.path.islink(path):
        if os.readlink(path) == target:
            return
        os.remove(path)
    elif os.path.exists(path):
        return  # the program's own file: keep it
    os.makedirs(os.path.dirname(path), exist_ok=True)
    os.symlink(target, path)


def copy(source, path):
    """Copies a file or a folder (whole) to path; a Tavo.ini that differs is the client's."""
    if os.path.islink(path):
        os.remove(path)
    if os.path.isdir(source):
        shutil.copytree(source, path, dirs_exist_ok=True)
        return
    if os.path.exists(path):
        if os.path.basename(path) == "Tavo.ini" and not filecmp.cmp(source, path, shallow=False):
            return  # the client's own settings: keep them
    os.makedirs(os.path.dirname(path), exist_ok=True)
    shutil.copyfile(source, path)


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--art", required=True)
    ap.add_argument("--res", required=True, help="the repository's res folder")
    ap.add_argument("--program", required=True)
    ap.add_argument("--stamp")
    ap.add_argument("--copy", action="store_true", help="copy the files instead of linking them")
    args = ap.parse_args()
    place = copy if args.copy else link
    art, res, program = (os.path.abspath(p) for p in (args.art, args.res, args.program))

    for name in sorted(os.listdir(art)):
        if name not in ("res", "platform"):
            place(os.path.join(art, name), os.path.join(program, name))

    wanted = {}
    for base in (res, os.path.join(art, "res")):
        if not os.path.isdir(base):
            continue
        for kind in sorted(os.listdir(base)):
            folder = os.path.join(base, kind)
            if not os.path.isdir(folder):
                continue
            for name in sorted(os.listdir(folder)):
                if name == "README.md":
                    continue
                key = os.path.join(kind, name)
                if key in wanted:
                    print("stage: res/%s is both in the repository and made by tools/art" % key,
                          file=sys.stderr)
                    return 1
                wanted[key] = os.path.join(folder, name)
    for key, target in sorted(wanted.items()):
        place(target, os.path.join(program, "res", key))
    # links that lead nowhere any more (a resource removed from either side)
    res_dir = os.path.join(program, "res")
    for dirpath, _, files in os.walk(res_dir):
        for name in files:
            path = os.path.join(dirpath, name)
            if os.path.islink(path) and os.path.relpath(path, res_dir) not in wanted:
                os.remove(path)
    if args.stamp:
        with open(args.stamp, "w") as f:
            f.write("%d resources\n" % len(wanted))
    return 0


if __name__ == "__main__":
    sys.exit(main())

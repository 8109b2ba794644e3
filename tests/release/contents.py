#!/usr/bin/env python3
"""What an unpacked download holds: the song modules the disk names (the Windows and Linux ones
beside the program, the web one in its folder), a README.txt that names every song and hidden
track by title and module, and LICENSES/ with a licence file for every module, named in
LICENSES/README.txt with where its source is.

    contents.py FOLDER DISK_JSON"""
import json
import os
import re
import sys


def main():
    folder, disk_json = sys.argv[1:]
    with open(disk_json, encoding="utf-8") as f:
        disk = json.load(f)
    problems = []
    readme = open(os.path.join(folder, "README.txt"), encoding="utf-8").read()
    index = open(os.path.join(folder, "LICENSES", "README.txt"), encoding="utf-8").read()
    for kind in ("songs", "hidden"):
        for row in disk[kind]:
            module = row["module"]
            if kind == "songs" and not os.path.isfile(os.path.join(folder, module)):
                problems.append("%s is not in the folder" % module)
            for text in (row["title"], module):
                if text not in readme:
                    problems.append("README.txt does not name %s" % text)
            lines = [l for l in index.splitlines() if l.startswith(module + " ")]
            if not lines:
                problems.append("LICENSES/README.txt does not name %s" % module)
                continue
            # "MODULE (TITLE): LICENCE, modules/FILE.txt; WHERE"
            found = re.search(r", (modules/[^;]+\.txt); ", lines[0])
            name = found.group(1) if found else "(none named)"
            if not os.path.isfile(os.path.join(folder, "LICENSES", name)):
                problems.append("%s: its licence LICENSES/%s is missing" % (module, name))
    for name in ("korvath.txt", "libopenmpt.txt", "GPL-3.txt"):
        if not os.path.isfile(os.path.join(folder, "LICENSES", name)):
            problems.append("LICENSES/%s is missing" % name)
    for p in problems:
        print(p)
    print("%s: %d problems" % (folder, len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())

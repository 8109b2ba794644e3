#!/usr/bin/env python3
"""The native program's first frame: how long after its start the first frame is shown, from the
program's own "-v" line, over RUNS starts of the disk on a virtual display (SDL's dummy audio).
Printed, not asserted: the figure depends on the machine and its load.

    first_frame.py --disk build/disk [--runs 5]
"""

import argparse
import os
import re
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from xdisplay import Display  # noqa: E402


def one_start(disk):
    display = Display(800, 600, depth=24)
    env = dict(display.env, SDL_AUDIODRIVER="dummy")
    program = subprocess.Popen([os.path.join(disk, "korvath"), "-v"], cwd=disk, env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    try:
        time.sleep(1.5)
        program.terminate()  # the orderly end writes the -v lines
        err = program.communicate(timeout=10)[1]
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()
        display.close()
    m = re.search(r"video: the first frame shown (\d+) ms after the program started", err)
    if not m:
        raise SystemExit("no first-frame line in stderr %r" % err)
    return int(m.group(1))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--disk", required=True, help="the assembled disk's folder")
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    disk = os.path.abspath(args.disk)
    times = [one_start(disk) for _ in range(args.runs)]
    print("first frame after start over %d starts on Xvfb 800x600x24: median %d ms, %d to %d ms "
          "(goal <= 100 ms); load average %.1f" % (args.runs, statistics.median(times), min(times),
                                                   max(times), os.getloadavg()[0]))
    print("  each: %s ms" % ", ".join(str(t) for t in times))
    return 0


if __name__ == "__main__":
    sys.exit(main())

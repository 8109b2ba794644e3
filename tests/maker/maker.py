#!/usr/bin/env python3
"""A disk of one's own, made as a maker makes it: in a folder outside the clone, built through
scripts/disk.sh (the path `run.sh --disk` takes), played under Xvfb and looked at.

    maker.py --disktool PATH --build DIR --out DIR CASE

own_art: a description naming 13 + 2 Debian modules that are not the shipped disk's, and
    full-colour PNG art this test draws; song 1's panel on the screen equals its converted GIF
    through the 5-6-5 colour table, a ring click shows song 5's; the disk folder holds the
    program and the 13 modules, nothing else.
new: `disktool new`'s starter disk, unchanged: the templates' sizes, then the same checks.
stale: one description built, then its song modules renamed and built again into the same
    build folder: the disk folder holds only the second one's modules.
layout: docs/layout.png is what `disktool layout` draws now.
"""

import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

sys.dont_write_bytecode = True  # the imports below are source files of the clone
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, os.path.join(ROOT, "tests", "web"))
import e2e  # noqa: E402
import fixtures  # noqa: E402
import places  # noqa: E402
from e2e import Failure, check, ring_point  # noqa: E402
from page_test import read_png  # noqa: E402
from xdisplay import Display  # noqa: E402

SLOW = e2e.SLOW
PANEL_X, PANEL_Y, PANEL_W, PANEL_H = 178, 10, 160, 230
CLOCK_ROWS = range(19, 28)  # the clock covers the panel's top right in these frame rows

HEROES = "/usr/share/games/heroes/mod/"
TECNO = "/usr/share/games/tecnoballz/musics/"
DROID = "/usr/share/games/freedroid/sound/"
# Thirteen songs and two hidden tracks none of which the shipped disk plays.
OWN_SONGS = [("gardien.mod", TECNO + "gardien-go.mod"), ("h08.xm", HEROES + "heroes08.xm"),
             ("hiscore.mod", TECNO + "high-score.mod"),
             ("beret.mod", DROID + "dreamfish-green_beret.mod"),
             ("ingame.mod", TECNO + "in-game-music-1_reg.mod"), ("h02.xm", HEROES + "heroes02.xm"),
             ("area4.mod", TECNO + "area4-game.mod"), ("area5.mod", TECNO + "area5-game.mod"),
             ("h04.xm", HEROES + "heroes04.xm"), ("area12.mod", TECNO + "area1-game2.mod"),
             ("h06.xm", HEROES + "heroes06.xm"), ("anarchy.mod", DROID + "AnarchyMenu1.mod"),
             ("intro.xm", HEROES + "intro.xm")]
OWN_HIDDEN = [("deep.mo3", TECNO + "termigator_reg-zbb.mod"),
              ("under.mo3", DROID + "android-commando_hiscore.mod")]


# PNG files written with zlib alone: 8-bit RGB or RGBA, filter 0 on every row.
def png_bytes(width, height, pixels, alpha=False):
    channels = 4 if alpha else 3
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        for p in pixels[y * width:(y + 1) * width]:
            raw += bytes(p[:channels])

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I",
                                                                        zlib.crc32(kind + body))
    head = struct.pack(">IIBBBBB", width, height, 8, 6 if alpha else 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) + chunk(b"IDAT", zlib.compress(raw, 6)) +
            chunk(b"IEND", b""))


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    check(head[:8] == b"\x89PNG\r\n\x1a\n", "%s is not a PNG" % path)
    return struct.unpack(">II", head[16:24])


def panel_art(k):
    """Full colour, a different picture for each k: thousands of colours per picture."""
    return [((x * 3 + k * 40) % 256, (y + k * 19) % 256, ((x ^ y) * 2 + k * 61) % 256)
            for y in range(230) for x in range(160)]


def dial_art():
    """Opaque on the ring, transparent (alpha 0) in the hub and the corners; a faint ring just
    inside the hub (alpha 100, under one half) is transparent too."""
    import math
    out = []
    for y in range(256):
        for x in range(256):
            dx, dy = x - 127.5, y - 127.5
            r = math.hypot(dx, dy)
            a = math.atan2(dx, -dy) % (2 * math.pi)
            colour = (int(a * 40) % 256, int(r * 2) % 256, 255 - int(a * 40) % 256)
            alpha = 255 if 88 <= r <= 127 else 100 if 80 <= r < 88 else 0
            out.append(colour + (alpha,))
    return out


def write_own_disk(folder):
    """The description (relative art paths, absolute module paths) and its PNG art."""
    art = os.path.join(folder, "art")
    os.makedirs(art)

    def put(name, data):
        with open(os.path.join(art, name), "wb") as f:
            f.write(data)

    lines = ["# A disk made outside the clone", "title Outside Lights", ""]
    for k, (module, source) in enumerate(OWN_SONGS):
        lines.append("song %s s%02d.gif %s" % (module, k, source))
        put("s%02d.png" % k, png_bytes(160, 230, panel_art(k)))
    for k, (module, source) in enumerate(OWN_HIDDEN):
        lines.append("hidden %s h%d.gif %s" % (module, k, source))
        put("h%d.png" % k, png_bytes(160, 230, panel_art(20 + k)))
    for k in range(len(OWN_SONGS)):
        lines.append("credit s%02d.gif | Song %d | Someone | MOD | GPL-2+ | Debian" % (k, k + 1))
    for k in range(len(OWN_HIDDEN)):
        lines.append("credit h%d.gif | Hidden %d | Someone | MOD | GPL-2+ | Debian" % (k, k + 1))
    for k in range(5):
        put("g%d.png" % k, png_bytes(160, 230, panel_art(30 + k)))
        lines.append("art greets%d.gif art/g%d.png" % (k, k))
    for k in range(len(OWN_SONGS)):
        lines.append("art s%02d.gif art/s%02d.png" % (k, k))
    for k in range(len(OWN_HIDDEN)):
        lines.append("art h%d.gif art/h%d.png" % (k, k))
    put("bg.png", png_bytes(350, 250, [(x * 255 // 349, y * 255 // 249, (x + y) % 256)
                                        for y in range(250) for x in range(350)]))
    put("dial.png", png_bytes(256, 256, dial_art(), alpha=True))
    put("digits.png", png_bytes(63, 9, [(250, 240 - y * 9, 40 + x) if (x % 6) in (1, 2, 3) else
                                        (10, 10, 30 + y) for y in range(9) for x in range(63)]))
    lines += ["art tlorin.gif art/bg.png", "art clock.gif art/dial.png",
              "art numbers.gif art/digits.png", ""]
    description = os.path.join(folder, "disk.txt")
    with open(description, "w") as f:
        f.write("\n".join(lines))
    return description


def build(args, description):
    """The disk folder scripts/disk.sh builds the description into."""
    result = subprocess.run(["bash", os.path.join(ROOT, "scripts", "disk.sh"), description],
                            env=dict(os.environ, BUILD_DIR=args.build), capture_output=True,
                            text=True)
    check(result.returncode == 0, "scripts/disk.sh %s failed (code %d):\n%s" %
          (description, result.returncode, result.stderr[-3000:]))
    return result.stdout.strip().splitlines()[-1]


def disk_json(path):
    import json
    result = subprocess.run([fixtures.DISKTOOL, "disk", path], capture_output=True, text=True)
    check(result.returncode == 0, "disktool disk %s: %s" % (path, result.stderr))
    return json.loads(result.stdout)


def holds_exactly(disk, description):
    modules = [row["module"] for row in disk_json(description)["songs"]]
    present = sorted(os.listdir(disk))
    wanted = sorted(["korvath"] + modules)
    check(present == wanted, "the disk folder %s holds %r, not %r" % (disk, present, wanted))
    return modules


def expected_panel(args, disk, picture, work):
    """Song picture PICTURE as the archive in the disk's program holds it, decoded by the disk's
    own decoder, as the screen shows it: each pixel's colour through the 5-6-5 table."""
    subprocess.run([args.disktool, "extract", os.path.join(disk, "korvath"), work, picture],
                   check=True, stdout=subprocess.DEVNULL)
    out = os.path.join(work, picture + ".png")
    subprocess.run([args.disktool, "decode", os.path.join(work, picture), out], check=True,
                   stdout=subprocess.DEVNULL)
    width, height, rows = read_png(out)
    check((width, height) == (PANEL_W, PANEL_H), "%s is %dx%d" % (picture, width, height))
    return [[e2e.on_screen(c, 0) for c in row] for row in rows]


def panel_differences(run, shot, expected):
    """Panel pixels that differ from the expected picture, outside the clock's rows."""
    wx, wy = run.window[1:3]
    bad = []
    for y in range(PANEL_H):
        if PANEL_Y + y in CLOCK_ROWS:
            continue
        for x in range(PANEL_W):
            got = shot.pixel(wx + PANEL_X + x, wy + PANEL_Y + y)
            if got != expected[y][x]:
                bad.append((x, y, got, expected[y][x]))
    return bad


def wait_panel(run, expected, what, timeout=8):
    end = time.time() + timeout * SLOW
    while True:
        bad = panel_differences(run, run.display.screenshot(), expected)
        if not bad:
            return
        if time.time() > end:
            path = run.save("timeout")
            raise Failure("the panel does not show %s: %d pixels differ, e.g. %r (saved as %s)" %
                          (what, len(bad), bad[:3], path))
        time.sleep(0.2)


def plays(args, description, disk, out, case):
    """The built disk shows song 1's converted picture, then song 5's after a ring click."""
    work = tempfile.mkdtemp(prefix="korvath-maker-pics-")
    songs = disk_json(description)["songs"]
    first = expected_panel(args, disk, songs[0]["picture"], work)
    fifth = expected_panel(args, disk, songs[4]["picture"], work)
    check(first != fifth, "songs 1 and 5 have the same picture")
    display = Display(depth=24)
    run = places.PlacedRun(description, display, out, case, os.path.join(disk, "korvath"), disk)
    try:
        wid = run.wait_window()[0]
        check(run.window[3:] == (350, 250), "the window is %dx%d" % run.window[3:])
        wait_panel(run, first, "song 1's converted picture")
        run.save("song1")
        run.click(ring_point(4 * fixtures.SEGMENT))
        wait_panel(run, fifth, "song 5's converted picture after a ring click")
        run.save("song5")
        display.key(wid, "Escape")
        check(run.wait_exit(5) == 0, "exit code after Escape")
        check("panic" not in run.stderr(), "stderr: %r" % run.stderr())
    finally:
        run.finish()
        display.close()
        shutil.rmtree(work, ignore_errors=True)


def case_own_art(args, out, folder):
    description = write_own_disk(folder)
    shipped = {row["source"] for kind in ("songs", "hidden")
               for row in disk_json(os.path.join(ROOT, "content", "disk.txt"))[kind]}
    ours = {source for _, source in OWN_SONGS + OWN_HIDDEN}
    check(len(ours) == 15 and not ours & shipped, "the test's modules overlap the shipped disk's")
    disk = build(args, description)
    try:
        holds_exactly(disk, description)
        plays(args, description, disk, out, "own_art")
    finally:
        shutil.rmtree(os.path.dirname(disk), ignore_errors=True)


def new_disk(args, folder):
    mine = os.path.join(folder, "mydisk")
    result = subprocess.run([args.disktool, "new", mine], capture_output=True, text=True)
    check(result.returncode == 0, "disktool new: %s" % result.stderr)
    return mine, os.path.join(mine, "disk.txt")


def case_new(args, out, folder):
    mine, description = new_disk(args, folder)
    sizes = {"background.png": (350, 250), "dial.png": (256, 256), "digits.png": (63, 9)}
    for name in ["song%02d.png" % k for k in range(1, 14)] + ["hidden1.png", "hidden2.png"] + \
            ["greets%d.png" % k for k in range(5)]:
        sizes[name] = (160, 230)
    check(sorted(os.listdir(os.path.join(mine, "art"))) == sorted(sizes),
          "art/ holds %r" % sorted(os.listdir(os.path.join(mine, "art"))))
    for name, size in sizes.items():
        got = png_size(os.path.join(mine, "art", name))
        check(got == size, "art/%s is %dx%d, not %dx%d" % (name, *got, *size))
    again = subprocess.run([args.disktool, "new", mine], capture_output=True, text=True)
    check(again.returncode != 0 and "exists" in again.stderr,
          "a second disktool new over the same folder: %r" % again.stderr)
    disk = build(args, description)
    try:
        holds_exactly(disk, description)
        plays(args, description, disk, out, "new")
    finally:
        shutil.rmtree(os.path.dirname(disk), ignore_errors=True)


def case_stale(args, out, folder):
    _, description = new_disk(args, folder)
    disk = build(args, description)
    try:
        before = holds_exactly(disk, description)
        with open(description) as f:
            text = f.read()
        count = iter(range(13))
        text, n = re.subn(r"(?m)^song(\s+)\S+\.(\w+)",
                          lambda m: "song%snew%02d.%s" % (m.group(1), next(count), m.group(2)),
                          text)
        check(n == 13, "renamed %d song rows" % n)
        with open(description, "w") as f:
            f.write(text)
        again = build(args, description)
        check(again == disk, "the second build went to %s, not %s" % (again, disk))
        after = holds_exactly(disk, description)
        check(not set(before) & set(after), "the module names did not change")
    finally:
        shutil.rmtree(os.path.dirname(disk), ignore_errors=True)


def case_layout(args, out, folder):
    drawn = os.path.join(folder, "layout.png")
    subprocess.run([args.disktool, "layout", drawn], check=True)
    with open(drawn, "rb") as a, open(os.path.join(ROOT, "docs", "layout.png"), "rb") as b:
        check(a.read() == b.read(), "docs/layout.png is not what disktool layout draws now: "
              "run build/tools/disktool/disktool layout docs/layout.png")


CASES = {"own_art": case_own_art, "new": case_new, "stale": case_stale, "layout": case_layout}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--disktool", required=True)
    parser.add_argument("--build", required=True, help="the Linux build the disks link with")
    parser.add_argument("--out", required=True, help="folder for screenshots")
    parser.add_argument("case", choices=sorted(CASES))
    args = parser.parse_args()
    args.disktool = os.path.abspath(args.disktool)
    args.build = os.path.abspath(args.build)
    fixtures.DISKTOOL = args.disktool
    os.makedirs(args.out, exist_ok=True)
    folder = tempfile.mkdtemp(prefix="korvath-maker-")  # outside the clone
    try:
        CASES[args.case](args, args.out, folder)
    except Failure as e:
        print("FAIL %s: %s" % (args.case, e))
        return 1
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print("ok %s" % args.case)
    return 0


if __name__ == "__main__":
    sys.exit(main())

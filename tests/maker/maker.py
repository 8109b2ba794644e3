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
engines: two different descriptions give programs that are the engine byte for byte with
    different archives after it; so is the build's own disk.
shell_names: the own_art disk in a folder named with a shell's marks ("Bob's disk (2024) &
    $HOME #1; ünï"), its description, art and modules there: scripts/disk.sh assembles it and it
    plays; `disktool play` plays it and removes its folder after Escape, a SIGTERM and Ctrl+C;
    a build's dependency file (disktool assemble --depfile) read by ninja assembles it again
    after an edited PNG or module and not otherwise.
"""

import argparse
import os
import re
import shutil
import signal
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


def write_own_disk(folder, copy_modules=False):
    """The description (relative art paths, absolute module paths) and its PNG art; with
    `copy_modules`, the modules copied into the folder (mods/) and named relative to it."""
    art = os.path.join(folder, "art")
    os.makedirs(art)
    if copy_modules:
        os.makedirs(os.path.join(folder, "mods"))

    def source_of(path):
        if not copy_modules:
            return path
        shutil.copy(path, os.path.join(folder, "mods", os.path.basename(path)))
        return "mods/" + os.path.basename(path)

    def put(name, data):
        with open(os.path.join(art, name), "wb") as f:
            f.write(data)

    lines = ["# A disk made outside the clone", "title Outside Lights", ""]
    for k, (module, source) in enumerate(OWN_SONGS):
        lines.append("song %s s%02d.gif %s" % (module, k, source_of(source)))
        put("s%02d.png" % k, png_bytes(160, 230, panel_art(k)))
    for k, (module, source) in enumerate(OWN_HIDDEN):
        lines.append("hidden %s h%d.gif %s" % (module, k, source_of(source)))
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


def build(args, description, *into):
    """The disk folder scripts/disk.sh assembles the description into (its own, or `into`)."""
    result = subprocess.run(["bash", os.path.join(ROOT, "scripts", "disk.sh"), description, *into],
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


def engine_part(program):
    """The program's bytes before the archive appended to it (archive/format.h: a 16-byte
    trailer of entry count, data size and "korvath,", after 28-byte directory entries)."""
    with open(program, "rb") as f:
        data = f.read()
    check(data[-8:] == b"korvath,", "%s carries no archive" % program)
    count, size = struct.unpack("<II", data[-16:-8])
    return data[:len(data) - 16 - 28 * count - size], data[len(data) - 16 - 28 * count - size:]


def case_engines(args, out, folder):
    engine = os.path.join(args.build, "player", "korvath")
    with open(engine, "rb") as f:
        want = f.read()
    own = write_own_disk(os.path.join(folder, "own"))
    _, starter = new_disk(args, folder)
    archives = []
    for label, description in (("own", own), ("starter", starter)):
        disk = build(args, description, os.path.join(folder, "disk-" + label))
        program, archive = engine_part(os.path.join(disk, "korvath"))
        check(program == want, "the %s disk's program is not the engine %s byte for byte (%d "
              "bytes before its archive, the engine has %d)" % (label, engine, len(program),
                                                                 len(want)))
        archives.append(archive)
    check(archives[0] != archives[1], "two descriptions gave the same archive")
    shipped = os.path.join(args.build, "disk", "korvath")
    check(engine_part(shipped)[0] == want, "the build's disk %s is not its engine with the "
          "archive after it" % shipped)


SHELL_NAME = "Bob's disk (2024) & $HOME #1; \u00fcn\u00ef"


def plays_through_play(args, description, disk, out, case, tmp, stop):
    """`disktool play` shows song 1's and song 5's converted pictures; `stop` ends it (Escape, a
    signal); it exits with 0 and leaves nothing in the temporary folder."""
    work = tempfile.mkdtemp(prefix="korvath-maker-pics-")
    songs = disk_json(description)["songs"]
    first = expected_panel(args, disk, songs[0]["picture"], work)
    fifth = expected_panel(args, disk, songs[4]["picture"], work)
    shutil.rmtree(work, ignore_errors=True)
    display = Display(depth=24)
    env = dict(display.env, SDL_AUDIODRIVER="dummy", TMPDIR=tmp)
    run = places.PlacedRun(description, display, out, case, description, folder_of(description),
                           wrap=[args.disktool, "play"], env=env)
    try:
        wid = run.wait_window(20)[0]
        wait_panel(run, first, "song 1's converted picture")
        run.click(ring_point(4 * fixtures.SEGMENT))
        wait_panel(run, fifth, "song 5's converted picture after a ring click")
        run.save("song5")
        stop(run, display, wid)
        code = run.wait_exit(10)
        check(code == 0, "disktool play ended with %r; stderr %r" % (code, run.stderr()))
        check("panic" not in run.stderr(), "stderr: %r" % run.stderr())
        check(os.listdir(tmp) == [], "disktool play left %r in the temporary folder" %
              os.listdir(tmp))
    finally:
        run.finish()
        display.close()


def folder_of(path):
    return os.path.dirname(path)


def ctrl_c(args, description, out, tmp):
    """Ctrl+C on the terminal disktool play runs in: the program and disktool get SIGINT from
    the terminal; the program ends, the folder goes, exit code 0."""
    import fcntl
    import termios
    master, slave = os.openpty()
    display = Display(depth=24)
    env = dict(display.env, SDL_AUDIODRIVER="dummy", TMPDIR=tmp)
    err = tempfile.TemporaryFile()

    def terminal():  # a session of its own, the pseudo-terminal its controlling terminal
        os.setsid()
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)

    process = subprocess.Popen([args.disktool, "play", description], stdin=slave, stdout=slave,
                               stderr=err, env=env, preexec_fn=terminal)
    os.close(slave)
    try:
        title = disk_json(description)["title"]
        check(display.wait_window(title, 20 * SLOW) is not None, "disktool play showed no window")
        time.sleep(1)
        os.write(master, b"\x03")
        code = process.wait(10 * SLOW)
        err.seek(0)
        text = err.read().decode(errors="replace")
        check(code == 0, "disktool play ended with %r after Ctrl+C; stderr %r" % (code, text))
        check(os.listdir(tmp) == [], "disktool play left %r after Ctrl+C" % os.listdir(tmp))
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        os.close(master)
        display.close()


def ninja_escape(text):
    return text.replace("$", "$$").replace(" ", "$ ").replace(":", "$:")


def depfile_build(args, description, folder):
    """A build that assembles the disk with a depfile, as the build's own disk/ is: done again
    after an edited PNG or module, and not when nothing changed."""
    import shlex
    build_dir = os.path.join(folder, "ninja")
    os.makedirs(build_dir)
    out = os.path.join(build_dir, "disk")
    command = " ".join(shlex.quote(a) for a in [
        args.disktool, "assemble", description, "--engine",
        os.path.join(args.build, "player", "korvath"), "--out", out, "--depfile",
        os.path.join(build_dir, "disk.d")])
    with open(os.path.join(build_dir, "build.ninja"), "w") as f:
        f.write("rule assemble\n  command = %s\n  depfile = %s\n  deps = gcc\n"
                "build %s: assemble\n" % (ninja_escape(command),
                                         ninja_escape(os.path.join(build_dir, "disk.d")),
                                         ninja_escape(os.path.join(out, "korvath"))))

    def ninja():
        r = subprocess.run(["ninja", "-C", build_dir], capture_output=True, text=True)
        check(r.returncode == 0, "ninja: %s%s" % (r.stdout, r.stderr))
        return "no work to do" not in r.stdout

    def edit(path):  # the time of the save, as an editor's gives: newer than the last build
        built = os.stat(os.path.join(out, "korvath")).st_mtime
        while time.time() <= built:
            time.sleep(0.01)
        now = time.time()
        os.utime(path, (now, now))

    weird = os.path.dirname(description)
    check(ninja(), "the first build did not assemble the disk")
    check(not ninja(), "a second build assembled the disk again, though nothing changed")
    for path in (os.path.join(weird, "art", "s03.png"), os.path.join(weird, "mods", "intro.xm")):
        edit(path)
        check(ninja(), "an edited %s did not assemble the disk again" % path)
        check(not ninja(), "the build after the one for %s assembled the disk again" % path)


def case_shell_names(args, out, folder):
    weird = os.path.join(folder, SHELL_NAME)
    os.makedirs(weird)
    description = write_own_disk(weird, copy_modules=True)
    disk = build(args, description, os.path.join(weird, "built disk"))
    check(disk == os.path.join(weird, "built disk"), "disk.sh assembled into %s" % disk)
    holds_exactly(disk, description)
    plays(args, description, disk, out, "shell_names")
    tmp = os.path.join(folder, "tmp")
    os.makedirs(tmp)

    def escape(run, display, wid):
        display.key(wid, "Escape")

    def terminate(run, display, wid):  # to disktool alone, which passes it on
        run.process.send_signal(signal.SIGTERM)

    plays_through_play(args, description, disk, out, "play-escape", tmp, escape)
    plays_through_play(args, description, disk, out, "play-sigterm", tmp, terminate)
    ctrl_c(args, description, out, tmp)
    depfile_build(args, description, folder)


CASES = {"own_art": case_own_art, "new": case_new, "stale": case_stale, "layout": case_layout,
         "engines": case_engines, "shell_names": case_shell_names}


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

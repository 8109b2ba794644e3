#!/usr/bin/env python3
"""End-to-end tests: the real program under Xvfb, worked through real X input.

Each case makes small test content under the names of the disk's description (pictures, short
synthetic modules) in a fresh folder, copies the program there (without an appended archive, so
every name is read from disk), runs it and checks what the screen shows against what the
pictures and colour tables predict: background corners, the dial's segments, the panel and the
clock's digits.

    e2e.py --program PATH --disk content/disk.txt --disktool PATH --out DIR CASE
"""

import argparse
import math
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fixtures  # noqa: E402
from xdisplay import Display  # noqa: E402

SEGMENT = fixtures.SEGMENT
CENTRE = (40, 180)
# Generous: the suite also runs under ThreadSanitizer.
SLOW = float(os.environ.get("KORVATH_E2E_SLOW", "1"))

BUTTONS = {
    "next": (108, 190),
    "previous": (50, 112),
    "greets": (120, 30),
    "page_down": (293, 226),
    "close": (309, 226),
    "page_up": (326, 226),
    "hidden": (349, 249),
}


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


# Colours: what the frame's 5-6-5 value looks like on the screen.
def to565(c):
    r, g, b = c
    return r >> 3, g >> 2, b >> 3


def on_screen(c, row):
    """Screen colour of palette colour c; exact for converter row 0 (the two-table sum), else
    the ideal scaling (SDL's own 16-bit conversions and 16-bit screens differ by a few units)."""
    r5, g6, b5 = to565(c)
    if row == 0:
        p = (r5 << 11) | (g6 << 5) | b5
        lo, hi = p & 0xFF, p >> 8
        return (((hi >> 3) * 255) // 31, ((lo >> 5) * 255) // 63 + (((hi & 7) * 8) * 255) // 63,
                ((lo & 31) * 255) // 31)
    return (round(r5 * 255 / 31), round(g6 * 255 / 63), round(b5 * 255 / 31))


class Palettes:
    def __init__(self, row):
        self.row = row
        self.tolerance = 0 if row == 0 else 6
        panel = fixtures.panel_palette()
        self.panel = {key: on_screen(panel[i], row) for key, i in fixtures.PANEL.items()}
        dial = fixtures.dial_palette()
        self.dial = {k: on_screen(dial[1 + k], row) for k in range(13)}
        bg = fixtures.bg_palette()
        self.bg = {i: on_screen(bg[i], row) for i in range(1, 5)}

    def same(self, a, b):
        return all(abs(x - y) <= self.tolerance for x, y in zip(a, b))

    def which(self, table, colour):
        for key, c in table.items():
            if self.same(c, colour):
                return key
        return None


class Run:
    """The program in a folder of its own with the test content."""

    def __init__(self, args, disk, display, out, case, remove=(), options=(), replace=None,
                 env=None):
        self.display, self.out, self.case = display, out, case
        self.folder = tempfile.mkdtemp(prefix="korvath-e2e-")
        self.title, self.songs, self.hidden = fixtures.write_disk(self.folder, disk)
        for name in remove:
            os.remove(os.path.join(self.folder, name))
        for name, data in (replace or {}).items():
            with open(os.path.join(self.folder, name), "wb") as f:
                f.write(data)
        program = os.path.join(self.folder, "korvath")
        shutil.copy(args.program, program)
        self.stderr_path = os.path.join(self.folder, "stderr.txt")
        # `env` adds variables to the display's, or takes them away (None).
        env = {k: v for k, v in {**display.env, "SDL_AUDIODRIVER": "dummy", **(env or {})}.items()
               if v is not None}
        self.err = open(self.stderr_path, "w")
        self.process = subprocess.Popen([program, *options], cwd=self.folder, env=env,
                                        stdout=subprocess.DEVNULL, stderr=self.err)
        self.window = None
        self.shots = 0

    def stderr(self):
        # A damaged archive's names may be any bytes: read them without failing the read.
        with open(self.stderr_path, errors="backslashreplace") as f:
            return f.read()

    def wait_window(self, timeout=10):
        found = self.display.wait_window(self.title, timeout * SLOW)
        check(found is not None, "no window named %r appeared; windows %r, exit code %r, "
              "stderr %r" % (self.title, self.display.windows(), self.process.poll(),
                             self.stderr()))
        self.window = found
        self.display.focus(found[0])
        time.sleep(0.3)  # let the program take the focus before the test sends any key
        return found

    def wait_exit(self, timeout):
        try:
            return self.process.wait(timeout * SLOW)
        except subprocess.TimeoutExpired:
            return None

    def finish(self):
        """Ends the program if it still runs; a sanitizer's report on its standard error fails
        the case."""
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.err.close()
        text = self.stderr()
        shutil.rmtree(self.folder, ignore_errors=True)
        for marker in ("WARNING: ThreadSanitizer", "ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
                       "runtime error:"):
            if marker in text:
                # The caller's display.close() after finish() is skipped by the raise.
                self.display.close()
                raise Failure("sanitizer report:\n" + text)

    def save(self, label):
        self.shots += 1
        path = os.path.join(self.out, "%s-%02d-%s.png" % (self.case, self.shots, label))
        self.display.save(path)
        return path

    # Reading the frame back from the screen, in frame pixels: the centre of the pixel's square
    # in the frame's place in the window.
    def to_window(self, x, y):
        rx, ry, rw, rh = frame_place(self.window[3], self.window[4])
        return rx + (2 * x + 1) * rw // 700, ry + (2 * y + 1) * rh // 500

    def frame_pixel(self, shot, x, y):
        wx, wy = self.window[1:3]
        px, py = self.to_window(x, y)
        return shot.pixel(wx + px, wy + py)

    def region(self, shot, x0, y0, x1, y1):
        return {self.frame_pixel(shot, x, y) for y in range(y0, y1) for x in range(x0, x1)}

    def click(self, name_or_point):
        """A click on a frame point (or a named button), where the window shows it."""
        x, y = BUTTONS.get(name_or_point, name_or_point) if isinstance(name_or_point, str) \
            else name_or_point
        self.display.click(self.window[0], *self.to_window(x, y))

    def click_window(self, x, y):
        """A click on a window point, wherever the frame is."""
        self.display.click(self.window[0], x, y)


# The frame's place (x, y, width, height) in a window or screen of each size the tests use: the
# largest scale that fits, centred; a whole scale when it comes within 90%.
FRAME_PLACES = {
    (350, 250): (0, 0, 350, 250),
    (700, 500): (0, 0, 700, 500),
    (1050, 750): (0, 0, 1050, 750),
    (800, 600): (0, 14, 800, 571),
    (1280, 720): (136, 0, 1008, 720),
    (1024, 768): (0, 18, 1024, 731),
    (900, 500): (100, 0, 700, 500),
}


def frame_place(width, height):
    check((width, height) in FRAME_PLACES, "no frame place known for a %dx%d window" %
          (width, height))
    return FRAME_PLACES[(width, height)]


def ring_point(angle, radius=100):
    """Screen point at `angle` clockwise from straight up around the dial's centre."""
    return (round(CENTRE[0] + radius * math.sin(angle)), round(CENTRE[1] - radius * math.cos(angle)))


class View:
    """What one screenshot shows: the panel's picture, the dial's segments, the clock."""

    def __init__(self, run, pal):
        self.run, self.pal = run, pal
        self.shot = run.display.screenshot()

    def panel(self):
        colours = self.run.region(self.shot, 180, 40, 336, 238)
        if len(colours) != 1:
            return None
        return self.pal.which(self.pal.panel, colours.pop())

    def segment_at(self, angle):
        x, y = ring_point(angle)
        return self.pal.which(self.pal.dial, self.run.frame_pixel(self.shot, x, y))

    def clock(self):
        """Seconds shown, or None when the clock is not drawn as m:ss."""
        cells = []
        for x in (310, 316, 319, 325):
            colours = self.run.region(self.shot, x, 19, x + 3, 28)
            cells.append(self.pal.which(self.pal.panel, colours.pop()) if len(colours) == 1
                         else None)
        if cells[1] != ("colon", 0) or any(c is None or c[0] != "digit"
                                            for c in (cells[0], cells[2], cells[3])):
            return None
        return cells[0][1] * 60 + cells[2][1] * 10 + cells[3][1]

    def background_corners(self):
        pal = self.pal
        corners = {(0, 0, 8, 8): 1, (342, 0, 350, 8): 2, (342, 242, 350, 250): 4,
                   (168, 0, 175, 8): 1}
        for (x0, y0, x1, y1), index in corners.items():
            colours = self.run.region(self.shot, x0, y0, x1, y1)
            if len(colours) != 1 or not pal.same(colours.pop(), pal.bg[index]):
                return False
        return True


def wait_view(run, pal, predicate, timeout, what):
    end = time.time() + timeout * SLOW
    while True:
        view = View(run, pal)
        if predicate(view):
            return view
        if time.time() > end:
            path = run.save("timeout")
            raise Failure("timed out waiting for %s; the screen shows panel %r, dial top %r, "
                          "clock %r (saved as %s)" % (what, view.panel(), view.segment_at(0),
                                                      view.clock(), path))
        time.sleep(0.1)


def song_shown(k):
    return lambda v: v.panel() == ("song", k)


# Cases ------------------------------------------------------------------------------------------

def case_window(args, out):
    """Window, title, first frame, clock, ring click, greetings, next order at the last order,
    Escape. 24-bit screen, the default (surface) path with converter row 0."""
    display = Display(depth=24)
    run = Run(args, args.disk, display, out, "window", options=["-v"])
    try:
        pal = Palettes(0)
        wid, x, y, w, h = run.wait_window()
        check((w, h) == (350, 250), "client area is %dx%d" % (w, h))
        view = wait_view(run, pal, lambda v: v.panel() == ("song", 0), 5, "song 0's picture")
        run.save("start")
        check(view.background_corners(), "background corners differ from tlorin.gif's palette")
        check(view.segment_at(0) == 0, "dial segment at the top is %r" % view.segment_at(0))
        first = view.clock()
        check(first is not None and first <= 2, "clock reads %r at the start" % first)
        wait_view(run, pal, lambda v: v.panel() == ("song", 0) and (v.clock() or 0) >= first + 2,
                  5, "the clock to advance")
        check("video: surface windowed, converter row 0" in run.stderr(),
              "-v line: %r" % run.stderr())

        # A click on the ring picks the segment under it and turns it to the top.
        # (Segments 0 to 4 of the ring lie inside the frame while the dial is at rest.)
        run.click(ring_point(4 * SEGMENT))
        view = wait_view(run, pal, song_shown(4), 3, "song 4 after the ring click")
        check(view.segment_at(0) == 4, "dial top after the ring click: %r" % view.segment_at(0))
        check((view.clock() or 0) <= 1, "clock did not restart: %r" % view.clock())
        run.save("ring")

        # Covered by another window and uncovered: the whole frame is painted again.
        display.cover(x, y, w, h)
        view = wait_view(run, pal, lambda v: v.panel() == ("song", 4) and
                         v.background_corners() and v.segment_at(0) == 4, 3,
                         "the frame painted again after it was covered")

        # Greetings: on, page up twice, page down, close.
        run.click("greets")
        view = wait_view(run, pal, lambda v: v.panel() == ("greets", 0), 3, "greetings page 0")
        check(view.clock() is None, "the clock is drawn over the greetings")
        run.click("page_down")  # at page 0: nothing
        time.sleep(0.3)
        run.click("page_up")
        wait_view(run, pal, lambda v: v.panel() == ("greets", 1), 3, "greetings page 1")
        run.click("page_up")
        wait_view(run, pal, lambda v: v.panel() == ("greets", 2), 3, "greetings page 2")
        run.click("page_down")
        wait_view(run, pal, lambda v: v.panel() == ("greets", 1), 3, "greetings page 1 again")
        run.save("greets")
        run.click("close")
        view = wait_view(run, pal, lambda v: v.panel() in (("song", 4), ("song", 5)), 3,
                         "the song's picture after closing the greetings")

        # Next order at the last (only) order: the next song, the dial one segment on.
        current = view.panel()[1]
        run.click("next")
        view = wait_view(run, pal, song_shown((current + 1) % 13), 3, "the next song")
        check(view.segment_at(0) == (current + 1) % 13,
              "dial top after next order: %r" % view.segment_at(0))

        # Escape: the program ends with code 0 within a second, without a box; a tap released
        # before the next pass looked at the keys counts too.
        start = time.time()
        display.key(wid, "Escape", hold=0)
        code = run.wait_exit(5)
        took = time.time() - start
        check(code == 0, "exit code after Escape: %r" % code)
        check(took < 1.0 * SLOW, "Escape took %.2f s" % took)
        check("korvath" not in display.windows(), "a box appeared")
        check("panic" not in run.stderr(), "stderr: %r" % run.stderr())
    finally:
        run.finish()
        display.close()


def case_orders(args, out):
    """Next and previous order inside the song of four orders, then next order at its last
    order: the next song, the dial one segment on."""
    display = Display(depth=24)
    run = Run(args, args.disk, display, out, "orders")
    try:
        pal = Palettes(0)
        run.wait_window()
        wait_view(run, pal, song_shown(0), 5, "song 0")
        k = fixtures.MULTI_ORDER_SONG
        run.click(ring_point(k * SEGMENT))
        view = wait_view(run, pal, song_shown(k), 3, "song %d" % k)
        # A quarter segment on, the point 3/8 of a segment right of the top changes segment.
        probe = 0.375 * SEGMENT
        check(view.segment_at(probe) == k, "order 0: %r" % view.segment_at(probe))
        run.click("next")
        wait_view(run, pal, lambda v: v.segment_at(probe) == k + 1, 3,
                  "the dial after next order")
        run.click("previous")
        wait_view(run, pal, lambda v: v.segment_at(probe) == k, 3,
                  "the dial after previous order")
        for _ in range(3):
            run.click("next")
            time.sleep(0.4)
        run.click("next")
        view = wait_view(run, pal, song_shown(k + 1), 3, "the next song after the last order")
        check(view.segment_at(0) == k + 1, "dial top after the last order: %r" %
              view.segment_at(0))
        run.save("orders")
        display.key(run.window[0], "Escape")
        check(run.wait_exit(5) == 0, "exit code")
    finally:
        run.finish()
        display.close()


def case_hidden(args, out):
    """Hidden track 1 from the bottom-right pixel, hidden track 2 from Shift with Control, the
    song selected before coming back after each, song 0 ending into song 1 with the dial one
    segment on, and closing the window from outside."""
    display = Display(depth=24)
    run = Run(args, args.disk, display, out, "hidden")
    try:
        pal = Palettes(0)
        wid = run.wait_window()[0]
        wait_view(run, pal, song_shown(0), 5, "song 0")
        run.click("hidden")
        view = wait_view(run, pal, lambda v: v.panel() == ("hidden", 0), 3, "hidden picture 1")
        check(view.segment_at(0) == 0, "dial moved for the hidden track")
        check((view.clock() or 0) <= 1, "clock did not restart: %r" % view.clock())
        run.save("hidden1")
        wait_view(run, pal, song_shown(0), 6, "song 0 after hidden track 1")

        display.run("xdotool", "mousemove", "--window", str(wid), "200", "5")
        display.keydown("Shift_L", "Control_L")
        time.sleep(0.3)
        display.keyup("Control_L", "Shift_L")
        wait_view(run, pal, lambda v: v.panel() == ("hidden", 1), 3, "hidden picture 2")
        view = wait_view(run, pal, song_shown(0), 6, "song 0 after hidden track 2")
        check(view.segment_at(0) == 0, "dial moved after the hidden track")

        # Song 0 (6 s) ends on its own: song 1, the dial one segment on.
        view = wait_view(run, pal, song_shown(1), 10, "song 1 after song 0 ended")
        check(view.segment_at(0) == 1, "dial top after the song ended: %r" % view.segment_at(0))
        run.save("ended")

        display.close_window(wid)
        code = run.wait_exit(5)
        check(code == 0, "exit code after closing the window: %r" % code)
        check("korvath" not in display.windows(), "a box appeared")
    finally:
        run.finish()
        display.close()


def dismiss_box(run, display, timeout, window_expected=True):
    box = display.wait_window("korvath system panic", timeout * SLOW)
    check(box is not None, "no box; stderr: %r" % run.stderr())
    run.save("box")
    check((run.title in display.windows()) == window_expected,
          "the program's window %s" % ("is gone" if window_expected else "was shown"))
    check(run.process.poll() is None, "the program ended before the box was answered")
    display.run("xdotool", "key", "--window", str(box[0]), "Return")
    return box


def case_missing_picture(args, out):
    display = Display(depth=24)
    _, songs, _ = fixtures.read_disk(args.disk)
    missing = songs[7][1]
    run = Run(args, args.disk, display, out, "missing_picture", remove=[missing])
    try:
        dismiss_box(run, display, 10, window_expected=False)
        check(run.wait_exit(5) == 0, "exit code")
        text = "l_loadfile: %s not found" % missing
        check(text in run.stderr(), "stderr %r lacks %r" % (run.stderr(), text))
    finally:
        run.finish()
        display.close()


def case_missing_module(args, out):
    display = Display(depth=24)
    _, songs, _ = fixtures.read_disk(args.disk)
    missing = songs[1][0]
    run = Run(args, args.disk, display, out, "missing_module", remove=[missing])
    try:
        pal = Palettes(0)
        run.wait_window()
        wait_view(run, pal, song_shown(0), 5, "song 0")
        check(display.wait_window("korvath system panic", 3) is None, "box before song 1")
        dismiss_box(run, display, 10)
        check(run.wait_exit(5) == 0, "exit code")
        text = "bass: can't play file %s" % missing
        check(text in run.stderr(), "stderr %r lacks %r" % (run.stderr(), text))
    finally:
        run.finish()
        display.close()


def case_paths(args, out):
    """The presentation paths on a 16-bit and a 24-bit screen, checked by the -v line and by
    the colours on the screen."""
    cases = [
        # depth, options, -v line, converter row for the colours, full screen
        (16, ["-v"], "video: surface windowed, converter row 6", 6, False),
        (24, ["/GDI", "-v"], "video: gdi windowed, converter row -1", -1, False),
        (16, ["-fullscreen", "-v"], "video: surface fullscreen, converter row 6", 6, True),
        (24, ["-Windowed", "-fullscreen", "-v"], "video: surface windowed, converter row 0", 0,
         False),
    ]
    for depth, options, line, row, full in cases:
        display = Display(depth=depth)
        run = Run(args, args.disk, display, out, "paths%d" % depth, options=options)
        try:
            pal = Palettes(row)
            wid, x, y, w, h = run.wait_window()
            if full:
                check((x, y, w, h) == (0, 0, display.width, display.height),
                      "full-screen window at %r" % ((x, y, w, h),))
            else:
                check((w, h) == (350, 250), "client area %dx%d" % (w, h))
            view = wait_view(run, pal, song_shown(0), 5, "song 0 with %s" % options)
            check(view.background_corners(), "background corners with %s" % options)
            check(view.segment_at(0) == 0, "dial with %s" % options)
            check(line in run.stderr(), "%s: stderr %r lacks %r" % (options, run.stderr(), line))
            run.save("%s" % "".join(o.strip("-/") for o in options))
            display.key(wid, "Escape")
            check(run.wait_exit(5) == 0, "exit code with %s" % options)
        finally:
            run.finish()
            display.close()


def case_display_lost(args, out):
    """The display goes away under the running program (the X server ends): the program ends
    within a few seconds with code 0 instead of hanging."""
    display = Display(depth=24)
    run = Run(args, args.disk, display, out, "display_lost")
    try:
        pal = Palettes(0)
        run.wait_window()
        wait_view(run, pal, song_shown(0), 5, "song 0")
        display.server.kill()
        display.server.wait()
        code = run.wait_exit(5)
        check(code == 0, "exit code after the display went away: %r; stderr %r" %
              (code, run.stderr()))
    finally:
        run.finish()
        display.close()


def case_signals(args, out):
    """SIGTERM and SIGINT end the playing disk as closing the window does (exit code 0 within a
    second, no box); with the fatal box up they end the program at once, also with code 0."""
    for sig in (signal.SIGTERM, signal.SIGINT):
        display = Display(depth=24)
        run = Run(args, args.disk, display, out, "signals")
        try:
            pal = Palettes(0)
            run.wait_window()
            wait_view(run, pal, song_shown(0), 5, "song 0")
            start = time.time()
            run.process.send_signal(sig)
            code = run.wait_exit(5)
            took = time.time() - start
            check(code == 0, "exit code after %s: %r" % (sig.name, code))
            check(took < 1.0 * SLOW, "%s took %.2f s" % (sig.name, took))
            check("korvath" not in display.windows(), "a box appeared")
        finally:
            run.finish()
            display.close()

    _, songs, _ = fixtures.read_disk(args.disk)
    for sig in (signal.SIGTERM, signal.SIGINT):
        display = Display(depth=24)
        run = Run(args, args.disk, display, out, "signals_box", remove=[songs[7][1]])
        try:
            box = display.wait_window("korvath system panic", 10 * SLOW)
            check(box is not None, "no box; stderr: %r" % run.stderr())
            start = time.time()
            run.process.send_signal(sig)
            code = run.wait_exit(5)
            took = time.time() - start
            check(code == 0, "exit code after %s with the box up: %r" % (sig.name, code))
            check(took < 1.0 * SLOW, "%s with the box up took %.2f s" % (sig.name, took))
            end = time.time() + 2 * SLOW
            while "korvath system panic" in display.windows() and time.time() < end:
                time.sleep(0.05)
            check("korvath system panic" not in display.windows(), "the box outlived the program")
        finally:
            run.finish()
            display.close()


def border_black(run, shot):
    """Every sampled screen pixel around the frame's place in the window is black."""
    wid, wx, wy, ww, wh = run.window
    rx, ry, rw, rh = frame_place(ww, wh)
    points = [(x, y) for x in range(0, ww, 7) for y in range(0, wh, 7)
              if not (rx <= x < rx + rw and ry <= y < ry + rh)]
    check(points, "no border around the frame in a %dx%d window" % (ww, wh))
    bad = [(x, y) for x, y in points if shot.pixel(wx + x, wy + y) != (0, 0, 0)]
    check(not bad, "border pixels not black, e.g. %r" % bad[:3])


def ring_clicks(run, pal, start):
    """Three clicks on the ring at the frame's scaled positions, each picking the segment under
    it; returns the song then playing."""
    current = start
    for step in (4, 1, 3):
        run.click(ring_point(step * SEGMENT))
        current = (current + step) % 13
        view = wait_view(run, pal, song_shown(current), 3, "song %d after a ring click" % current)
        check(view.segment_at(0) == current, "dial top %r" % view.segment_at(0))
    return current


def case_fullscreen(args, out):
    """Full screen on 16:9 and 4:3 screens without a 350 x 250 display mode, on the surface path
    and on the gdi path: the frame at the largest scale that fits, centred, black around it; ring
    clicks at the scaled positions pick their songs; a click on the border (where the unscaled
    frame would have a button or the ring) does nothing; Escape ends it with code 0."""
    # screen, a border point that is the greetings button or the ring in unscaled frame pixels,
    # options, the path's name and converter row
    cases = [((1280, 720), (122, 123), [], "surface", 0),
             ((1024, 768), (120, 10), ["-gdi"], "gdi", -1)]
    for (sw, sh), border, extra, path, row in cases:
        display = Display(sw, sh, depth=24)
        display.grey_root()
        run = Run(args, args.disk, display, out, "fullscreen%d" % sw,
                  options=["-fullscreen", "-v", *extra])
        try:
            pal = Palettes(row)
            wid, x, y, w, h = run.wait_window()
            check((x, y, w, h) == (0, 0, sw, sh), "full-screen window at %r" % ((x, y, w, h),))
            view = wait_view(run, pal, song_shown(0), 5, "song 0")
            check(view.background_corners(), "background corners on %dx%d" % (sw, sh))
            check(view.segment_at(0) == 0, "dial at rest: %r" % view.segment_at(0))
            border_black(run, view.shot)
            rw = frame_place(sw, sh)[2]
            line = "video: %s fullscreen, converter row %d, scale %.2f" % (path, row, rw / 350)
            check(line in run.stderr(), "stderr %r lacks %r" % (run.stderr(), line))
            run.save("start")
            current = ring_clicks(run, pal, 0)
            run.click_window(*border)
            time.sleep(0.5)
            view = View(run, pal)
            check(view.panel() == ("song", current) and view.segment_at(0) == current,
                  "a click on the border changed the panel to %r" % (view.panel(),))
            run.save("clicked")
            display.key(wid, "Escape")
            check(run.wait_exit(5) == 0, "exit code on %dx%d" % (sw, sh))
        finally:
            run.finish()
            display.close()


def case_wrong_size(args, out):
    """A picture of another size than the program draws it at: a box naming the picture and the
    size expected, no window, exit code 0."""
    _, songs, _ = fixtures.read_disk(args.disk)
    cases = [("tlorin.gif", "350 x 250"), ("clock.gif", "256 x 256"),
             ("numbers.gif", "63 x 9"), (songs[5][1], "160 x 230"), ("greets4.gif", "160 x 230")]
    display = Display(depth=24)
    try:
        for name, size in cases:
            small = fixtures.gif_bytes(10, 10, [1] * 100, fixtures.panel_palette())
            run = Run(args, args.disk, display, out, "wrong_size", replace={name: small})
            try:
                dismiss_box(run, display, 10, window_expected=False)
                check(run.wait_exit(5) == 0, "exit code with a 10 x 10 %s" % name)
                text = "load_assets: %s is 10 x 10, expected %s" % (name, size)
                check(text in run.stderr(), "stderr %r lacks %r" % (run.stderr(), text))
            finally:
                run.finish()
    finally:
        display.close()


def resize(run, width, height):
    """Resizes the window as a user dragging its edge would, and waits until it has that size."""
    run.display.run("xdotool", "windowsize", str(run.window[0]), str(width), str(height))
    end = time.time() + 5 * SLOW
    while time.time() < end:
        found = run.display.windows().get(run.title)
        if found and found[3:] == (width, height):
            run.window = found
            time.sleep(0.3)  # a frame or two at the new size
            return
        time.sleep(0.05)
    raise Failure("the window did not become %dx%d: %r" % (width, height,
                                                             run.display.windows().get(run.title)))


def case_resize(args, out):
    """A window opened twice the size with -zoom 2, then resized by the user to 350 x 250, to
    700 x 500 and to a wider shape: the frame keeps its shape, black beside it, and ring clicks map the same at
    every size; a click beside the frame does nothing."""
    display = Display(1280, 720, depth=24)
    display.grey_root()
    run = Run(args, args.disk, display, out, "resize", options=["-zoom", "2", "-v"])
    try:
        pal = Palettes(0)
        wid, x, y, w, h = run.wait_window()
        check((w, h) == (700, 500), "-zoom 2 window is %dx%d" % (w, h))
        line = "video: surface windowed, converter row 0, scale 2.00"
        check(line in run.stderr(), "stderr %r lacks %r" % (run.stderr(), line))
        view = wait_view(run, pal, song_shown(0), 5, "song 0")
        check(view.background_corners(), "background corners at 700x500")
        current = ring_clicks(run, pal, 0)
        run.save("zoom2")

        resize(run, 350, 250)
        view = wait_view(run, pal, song_shown(current), 3, "song %d at 350x250" % current)
        check(view.background_corners(), "background corners at 350x250")
        run.click(ring_point(2 * SEGMENT))
        current = (current + 2) % 13
        wait_view(run, pal, song_shown(current), 3, "song %d after a click at 350x250" % current)

        resize(run, 700, 500)
        view = wait_view(run, pal, lambda v: v.panel() == ("song", current) and
                         v.background_corners(), 3, "the frame at 700x500")
        run.click(ring_point(1 * SEGMENT))
        current = (current + 1) % 13
        wait_view(run, pal, song_shown(current), 3, "song %d after a click at 700x500" % current)

        resize(run, 900, 500)
        view = wait_view(run, pal, lambda v: v.panel() == ("song", current) and
                         v.background_corners(), 3, "the frame at its place in 900x500")
        border_black(run, view.shot)
        current = ring_clicks(run, pal, current)
        run.click_window(95, 100)  # beside the frame: unscaled, that is on the ring
        time.sleep(0.5)
        check(View(run, pal).panel() == ("song", current), "a click beside the frame acted")
        run.save("wide")
        display.key(wid, "Escape")
        check(run.wait_exit(5) == 0, "exit code")
    finally:
        run.finish()
        display.close()


def case_alt_release(args, out):
    """Shift pressed, then Alt, Shift released before Alt: Shift is up, so Control alone
    afterwards does not start hidden track 2."""
    display = Display(depth=24)
    run = Run(args, args.disk, display, out, "alt_release")
    try:
        pal = Palettes(0)
        wid = run.wait_window()[0]
        wait_view(run, pal, song_shown(0), 5, "song 0")
        display.run("xdotool", "mousemove", "--window", str(wid), "200", "5")
        display.keydown("Shift_L")
        time.sleep(0.2)
        display.keydown("Alt_L")
        time.sleep(0.2)
        display.keyup("Shift_L")
        time.sleep(0.2)
        display.keyup("Alt_L")
        time.sleep(0.2)
        display.keydown("Control_L")
        time.sleep(0.3)
        display.keyup("Control_L")
        # Song 0 may end meanwhile on a slow (sanitizer) run and song 1 follow: what must never
        # show is the second hidden track's picture.
        end = time.time() + 1.5 * SLOW
        while time.time() < end:
            panel = View(run, pal).panel()
            check(panel != ("hidden", 1), "the panel shows %r after Control alone" % (panel,))
            time.sleep(0.1)
        display.key(wid, "Escape")
        check(run.wait_exit(5) == 0, "exit code")
    finally:
        run.finish()
        display.close()


def frame_rate(run):
    """Frames shown per second from the -v line the program writes at its end."""
    m = re.search(r"video: (\d+) frames in ([\d.]+) s, ([\d.]+) per second, (.*)", run.stderr())
    check(m is not None, "no frame count in stderr %r" % run.stderr())
    return float(m.group(3)), m.group(4)


def case_pace(args, out):
    """Frames are paced by the display's refresh (60 Hz under Xvfb): never more than 65 shown per
    second while playing; -nopace lets the loop run as fast as presentation allows."""
    for options, paced in ((["-v"], True), (["-v", "-nopace"], False)):
        display = Display(depth=24)
        run = Run(args, args.disk, display, out, "pace", options=options)
        try:
            pal = Palettes(0)
            wid = run.wait_window()[0]
            wait_view(run, pal, song_shown(0), 5, "song 0")
            time.sleep(4)
            display.key(wid, "Escape")
            check(run.wait_exit(5) == 0, "exit code with %s" % options)
            rate, how = frame_rate(run)
            # Pacing caps the rate at the display's; how far below it a run falls depends on
            # the machine's load (and on a sanitizer build), so the floor only shows that frames
            # keep coming. The frame rate band itself is measured by bench/cpu_play.py.
            if paced:
                check(20 / SLOW <= rate <= 65 and how == "paced at 60 Hz",
                      "%.1f frames per second, %s" % (rate, how))
            else:
                check(how == "not paced" and (SLOW > 1 or rate > 65),
                      "-nopace: %.1f frames per second, %s" % (rate, how))
        finally:
            run.finish()
            display.close()


CASES = {
    "pace": case_pace,
    "resize": case_resize,
    "fullscreen": case_fullscreen,
    "window": case_window,
    "orders": case_orders,
    "hidden": case_hidden,
    "missing_picture": case_missing_picture,
    "missing_module": case_missing_module,
    "paths": case_paths,
    "display_lost": case_display_lost,
    "signals": case_signals,
    "wrong_size": case_wrong_size,
    "alt_release": case_alt_release,
}


def main(cases=None):
    """Runs the case named on the command line, from `cases` (this file's by default)."""
    cases = cases or CASES
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--disk", required=True)
    parser.add_argument("--disktool", required=True, help="reads the disk's description")
    parser.add_argument("--out", required=True, help="folder for screenshots")
    parser.add_argument("case", choices=sorted(cases))
    args = parser.parse_args()
    fixtures.DISKTOOL = args.disktool
    os.makedirs(args.out, exist_ok=True)
    try:
        cases[args.case](args, args.out)
    except Failure as e:
        print("FAIL %s: %s" % (args.case, e))
        return 1
    print("ok %s" % args.case)
    return 0


if __name__ == "__main__":
    sys.exit(main())

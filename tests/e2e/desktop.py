#!/usr/bin/env python3
"""End-to-end tests of the disk among the desktop's media controls: MPRIS on a session bus of
the test's own (run under dbus-run-session), driven with playerctl and busctl as a desktop
drives it; pause with the sound captured by SDL's disk driver; the arrow and media keys; and a
disk without a session bus.

    desktop.py --program PATH --disk content/disk.txt --disktool PATH --out DIR CASE
"""

import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
import fixtures  # noqa: E402
from e2e import SEGMENT, Failure, Palettes, View, check, ring_point, song_shown, wait_view  # noqa: E402
from xdisplay import Display  # noqa: E402

SLOW = e2e.SLOW
NAME = "org.mpris.MediaPlayer2.korvath"
PATH = "/org/mpris/MediaPlayer2"
PLAYER = "org.mpris.MediaPlayer2.Player"


def need_bus():
    check(os.environ.get("DBUS_SESSION_BUS_ADDRESS"),
          "no session bus: this case runs under dbus-run-session")


def playerctl(*args):
    result = subprocess.run(["playerctl", "-p", "korvath", *args], capture_output=True,
                            text=True, timeout=10)
    return result.stdout.strip()


def busctl_json(*args):
    """busctl's answer as JSON; None when it prints nothing (a method without a result)."""
    result = subprocess.run(["busctl", "--user", "--json=short", *args], capture_output=True,
                            text=True, timeout=10)
    check(result.returncode == 0, "busctl %s: %s" % (" ".join(args), result.stderr.strip()))
    return json.loads(result.stdout) if result.stdout.strip() else None


def prop(iface, name):
    return busctl_json("get-property", NAME, PATH, iface, name)["data"]


def metadata():
    return {k: v["data"] for k, v in prop(PLAYER, "Metadata").items()}


def wait_for(what, probe, timeout):
    end = time.time() + timeout * SLOW
    while True:
        value = probe()
        if value:
            return value
        check(time.time() < end, "timed out waiting for %s" % what)
        time.sleep(0.1)


def wait_title(title, timeout=5):
    return wait_for("the title %r on the bus (it says %r)" % (title, metadata().get("xesam:title")),
                    lambda: metadata() if metadata().get("xesam:title") == title else None,
                    timeout)


class Monitor:
    """The player's signals on the bus, as busctl monitor prints them (one JSON per line)."""

    def __init__(self):
        self.file = tempfile.TemporaryFile(mode="w+")
        self.process = subprocess.Popen(["busctl", "--user", "--json=short", "monitor", NAME],
                                        stdout=self.file, stderr=subprocess.DEVNULL, text=True)
        time.sleep(0.5)

    def changed_titles(self):
        """xesam:title of each PropertiesChanged with Metadata, in order."""
        self.file.seek(0)
        titles = []
        for line in self.file.read().splitlines():
            try:
                message = json.loads(line)
            except ValueError:
                continue
            if message.get("member") != "PropertiesChanged":
                continue
            payload = message.get("payload", {}).get("data", [])
            if len(payload) < 2 or payload[0] != PLAYER or "Metadata" not in payload[1]:
                continue
            titles.append(payload[1]["Metadata"]["data"].get("xesam:title", {}).get("data"))
        return titles

    def wait_changed(self, title, timeout=5):
        wait_for("PropertiesChanged with the title %r (seen %r)" % (title, self.changed_titles()),
                 lambda: title in self.changed_titles(), timeout)

    def close(self):
        self.process.terminate()
        self.process.wait()
        self.file.close()


def png_rgba(path):
    """The pixels of an 8-bit RGBA PNG without interlace whose rows use filter 0 (as the
    program writes them)."""
    with open(path, "rb") as f:
        data = f.read()
    check(data[:8] == b"\x89PNG\r\n\x1a\n", "%s is not a PNG" % path)
    at, idat, header = 8, b"", None
    while at < len(data):
        length = int.from_bytes(data[at:at + 4], "big")
        kind, body = data[at + 4:at + 8], data[at + 8:at + 8 + length]
        crc = int.from_bytes(data[at + 8 + length:at + 12 + length], "big")
        check(zlib.crc32(kind + body) == crc, "bad CRC in %s's %r chunk" % (path, kind))
        if kind == b"IHDR":
            header = body
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    w, h = int.from_bytes(header[0:4], "big"), int.from_bytes(header[4:8], "big")
    check(header[8:13] == bytes([8, 6, 0, 0, 0]), "PNG header %r" % header)
    raw = zlib.decompress(idat)
    check(len(raw) == h * (1 + 4 * w), "PNG data of %d bytes" % len(raw))
    rows = []
    for y in range(h):
        row = raw[y * (1 + 4 * w):(y + 1) * (1 + 4 * w)]
        check(row[0] == 0, "row %d uses filter %d" % (y, row[0]))
        rows.append([tuple(row[1 + 4 * x:5 + 4 * x]) for x in range(w)])
    return w, h, rows


def bus_env(folder, desktop_entry=False):
    """The runtime folder of a run (where the art goes), and data folders that hold the desktop
    entry korvath.desktop or nothing."""
    runtime = os.path.join(folder, "runtime")
    os.makedirs(runtime, mode=0o700)
    data = os.path.join(folder, "data-entry" if desktop_entry else "data")
    os.makedirs(os.path.join(data, "applications"), exist_ok=True)
    if desktop_entry:
        with open(os.path.join(data, "applications", "korvath.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=korvath\nExec=korvath\n")
    return {"XDG_RUNTIME_DIR": runtime, "XDG_DATA_HOME": data, "XDG_DATA_DIRS": data}


# Cases ------------------------------------------------------------------------------------------

def case_mpris(args, out):
    """The name on the bus, song 1's metadata and art, the song's end, Next, a ring click,
    Previous, Quit."""
    need_bus()
    display = Display(depth=24)
    scratch = tempfile.mkdtemp(prefix="korvath-mpris-")
    env = bus_env(scratch, desktop_entry=True)
    run = e2e.Run(args, args.disk, display, out, "mpris", options=["-v"], env=env)
    monitor = None
    try:
        pal = Palettes(0)
        run.wait_window()
        view = wait_view(run, pal, song_shown(0), 5, "song 0")
        title, credits, hidden = fixtures.read_disk(args.disk, credits=True)
        wait_for("the name on the bus", lambda: "korvath" in playerctl("-l").split()
                 or None, 5)
        check("mpris: on the session bus as %s" % NAME in run.stderr(),
              "-v says: %r" % run.stderr())
        check(prop("org.mpris.MediaPlayer2", "Identity") == title, "Identity")
        check(prop("org.mpris.MediaPlayer2", "DesktopEntry") == "korvath", "DesktopEntry")
        for name, want in (("CanGoNext", True), ("CanGoPrevious", True), ("CanPause", True),
                           ("CanPlay", True), ("CanSeek", False), ("CanControl", True)):
            check(prop(PLAYER, name) == want, "%s is %r" % (name, prop(PLAYER, name)))
        check(prop(PLAYER, "PlaybackStatus") == "Playing", "status")
        meta = metadata()
        check(meta.get("xesam:title") == credits[0][0], "title %r" % meta.get("xesam:title"))
        check(meta.get("xesam:artist") == [credits[0][1]], "artist %r" % meta.get("xesam:artist"))
        check(meta.get("xesam:album") == title, "album %r" % meta.get("xesam:album"))
        check(abs(meta.get("mpris:length", 0) - 6000000) < 100000,
              "length %r µs of a 6 s song" % meta.get("mpris:length"))
        check(playerctl("metadata", "xesam:title") == credits[0][0], "playerctl's title")

        # The art: the panel picture through the 5-6-5 colour table, as the window shows it.
        url = meta.get("mpris:artUrl", "")
        check(url.startswith("file://" + env["XDG_RUNTIME_DIR"] + "/"), "art URL %r" % url)
        w, h, rows = png_rgba(url[len("file://"):])
        check((w, h) == (160, 230), "art is %dx%d" % (w, h))
        want = pal.panel[("song", 0)]
        shown = run.frame_pixel(view.shot, 200, 100)
        check(shown == want, "panel shows %r, the palette says %r" % (shown, want))
        wrong = [(x, y) for y in range(h) for x in range(w) if rows[y][x] != (*want, 255)]
        check(not wrong, "%d art pixels differ from %r, the first at %r: %r" %
              (len(wrong), want, wrong[:1], wrong and rows[wrong[0][1]][wrong[0][0]]))

        # The player's signals from here on: song 0 (6 s) may end while the second disk below
        # starts on a loaded machine.
        monitor = Monitor()

        # A second disk on the same bus takes the name with its process number after it.
        # Without the desktop entry installed, it names none.
        other = dict(env, **{k: v for k, v in bus_env(os.path.join(scratch, "second")).items()
                             if k != "XDG_RUNTIME_DIR"})
        second = e2e.Run(args, args.disk, display, out, "mpris2", options=["-v"], env=other)
        try:
            instance = "korvath.instance%d" % second.process.pid
            wait_for("%s on the bus" % instance, lambda: instance in playerctl("-l").split(), 10)
            entry = subprocess.run(["busctl", "--user", "get-property",
                                    "org.mpris.MediaPlayer2." + instance, PATH,
                                    "org.mpris.MediaPlayer2", "DesktopEntry"],
                                   capture_output=True, text=True, timeout=10)
            check(entry.returncode != 0, "DesktopEntry without the entry: %r" % entry.stdout)
            second.process.terminate()
            check(second.wait_exit(5) == 0, "the second disk's exit code")
            check("mpris: on the session bus as org.mpris.MediaPlayer2.%s" % instance in
                  second.stderr(), "the second disk's -v: %r" % second.stderr())
        finally:
            second.finish()

        # Song 0 ends on its own (6 s): the bus says so.
        wait_view(run, pal, song_shown(1), 10, "song 1 after song 0's end")
        monitor.wait_changed(credits[1][0])
        wait_title(credits[1][0])

        # Next: the next ring segment, on the panel and the dial, and in the signal.
        playerctl("next")
        view = wait_view(run, pal, song_shown(2), 3, "song 2 after Next")
        check(view.segment_at(0) == 2, "dial top after Next: %r" % view.segment_at(0))
        run.save("next")
        monitor.wait_changed(credits[2][0])
        meta = wait_title(credits[2][0])
        check(meta.get("xesam:artist") == [credits[2][1]], "artist after Next")
        check(meta.get("mpris:trackid") == "/org/korvath/track/3", "trackid %r" %
              meta.get("mpris:trackid"))

        # A ring click changes the metadata.
        run.click(ring_point(2 * SEGMENT))  # two segments on from the top: song 4
        wait_view(run, pal, song_shown(4), 3, "song 4 after the ring click")
        wait_title(credits[4][0])

        # Previous: the segment before.
        playerctl("previous")
        view = wait_view(run, pal, song_shown(3), 3, "song 3 after Previous")
        check(view.segment_at(0) == 3, "dial top after Previous: %r" % view.segment_at(0))
        wait_title(credits[3][0])

        # The hidden track shows as itself.
        run.click("hidden")
        wait_view(run, pal, lambda v: v.panel() == ("hidden", 0), 3, "hidden track 1")
        wait_title(hidden[0][0])

        # Quit ends the disk as Escape does; the pictures go with it.
        busctl_json("call", NAME, PATH, "org.mpris.MediaPlayer2", "Quit")
        code = run.wait_exit(5)
        check(code == 0, "exit code after Quit: %r" % code)
        check(os.listdir(env["XDG_RUNTIME_DIR"]) == [], "left behind: %r" %
              os.listdir(env["XDG_RUNTIME_DIR"]))
    finally:
        if monitor:
            monitor.close()
        run.finish()
        display.close()
        shutil.rmtree(scratch, ignore_errors=True)


def sound_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def held_still(run, pal, press, release):
    """Pauses with `press`, checks the silence and the clock, plays on with `release`."""
    press()
    wait_for("PlaybackStatus Paused", lambda: playerctl("status") == "Paused", 3)
    time.sleep(0.5)  # what the device had taken before the pause is out
    first = View(run, pal).clock()
    start = len(sound_bytes(run.sound))
    time.sleep(2.0)
    data = sound_bytes(run.sound)[start:]
    check(len(data) >= 4 * 44100, "only %d bytes of sound in 2 s of pause" % len(data))
    check(data.count(0) == len(data), "%d of %d bytes are not silence while paused" %
          (len(data) - data.count(0), len(data)))
    held = View(run, pal).clock()
    check(first is not None and held == first, "the clock moved while paused: %r, then %r" %
          (first, held))
    released = time.time()
    release()
    wait_for("PlaybackStatus Playing", lambda: playerctl("status") == "Playing", 3)
    # From the same place: the clock goes on from where it held, not from 0.
    now = View(run, pal).clock()
    most = held + 1 + int(time.time() - released)
    check(now is not None and held <= now <= most, "the clock after playing on: %r (held %r)" %
          (now, held))
    time.sleep(0.5)
    start = len(sound_bytes(run.sound))
    time.sleep(0.5)
    data = sound_bytes(run.sound)[start:]
    check(data.count(0) < len(data) // 2, "silence after playing on")
    wait_view(run, pal, lambda v: (v.clock() or 0) > held, 3, "the clock going on")


def case_pause(args, out):
    """PlayPause over the bus, then Space: silence while paused, the clock held, then on."""
    need_bus()
    display = Display(depth=24)
    scratch = tempfile.mkdtemp(prefix="korvath-pause-")
    env = bus_env(scratch)
    sound = os.path.join(scratch, "sound.raw")
    env.update(SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=sound)
    replace = {}
    # Song 0 long enough for two pauses: 40 s.
    title, songs, _ = fixtures.read_disk(args.disk)
    replace[songs[0][0]] = fixtures.mod_bytes(4, 10.0)
    run = e2e.Run(args, args.disk, display, out, "pause", env=env, replace=replace)
    run.sound = sound
    try:
        pal = Palettes(0)
        run.wait_window()
        wait_view(run, pal, lambda v: v.panel() == ("song", 0) and (v.clock() or 0) >= 3, 8,
                  "song 0 playing for 3 s")
        wait_for("the name on the bus", lambda: "korvath" in playerctl("-l").split() or None, 5)
        check(sound_bytes(sound).count(0) < len(sound_bytes(sound)), "silent before the pause")
        held_still(run, pal, lambda: playerctl("play-pause"), lambda: playerctl("play-pause"))
        key = lambda: display.key(run.window[0], "space")
        held_still(run, pal, key, key)
        check(View(run, pal).panel() == ("song", 0), "the song changed")
        display.key(run.window[0], "Escape")
        check(run.wait_exit(5) == 0, "exit code")
    finally:
        run.finish()
        display.close()
        shutil.rmtree(scratch, ignore_errors=True)


def case_keys(args, out):
    """Right and Left, and the keyboard's next and previous track keys, step the ring."""
    display = Display(depth=24)
    run = e2e.Run(args, args.disk, display, out, "keys")
    try:
        pal = Palettes(0)
        wid = run.wait_window()[0]
        wait_view(run, pal, song_shown(0), 5, "song 0")
        for key, song in (("Right", 1), ("Right", 2), ("Left", 1), ("Left", 0), ("Left", 12),
                          ("XF86AudioNext", 0), ("XF86AudioNext", 1), ("XF86AudioPrev", 0)):
            display.key(wid, key)
            view = wait_view(run, pal, song_shown(song), 3, "song %d after %s" % (song, key))
            check(view.segment_at(0) == song, "dial top after %s: %r" % (key, view.segment_at(0)))
        run.save("keys")
        display.key(wid, "Escape")
        check(run.wait_exit(5) == 0, "exit code")
    finally:
        run.finish()
        display.close()


def case_no_bus(args, out):
    """Without a session bus the disk plays as before; -v says it is not on one."""
    display = Display(depth=24)
    scratch = tempfile.mkdtemp(prefix="korvath-nobus-")
    env = dict(bus_env(scratch), DBUS_SESSION_BUS_ADDRESS=None)
    run = e2e.Run(args, args.disk, display, out, "no_bus", options=["-v"], env=env)
    try:
        pal = Palettes(0)
        wid = run.wait_window()[0]
        view = wait_view(run, pal, song_shown(0), 5, "song 0")
        first = view.clock()
        wait_view(run, pal, lambda v: (v.clock() or 0) >= first + 2, 5, "the clock to advance")
        display.key(wid, "Right")
        wait_view(run, pal, song_shown(1), 3, "song 1 after Right")
        display.key(wid, "Escape")
        check(run.wait_exit(5) == 0, "exit code")
        lines = [l for l in run.stderr().splitlines() if l.startswith("mpris")]
        check(lines == ["mpris: not on a session bus (no session bus)"], "-v says %r" % lines)
        check(os.listdir(env["XDG_RUNTIME_DIR"]) == [], "files in the runtime folder")
    finally:
        run.finish()
        display.close()
        shutil.rmtree(scratch, ignore_errors=True)


def case_no_libdbus(args, out):
    """On a system without libdbus-1 the disk starts and plays on a session bus, without MPRIS;
    -v says why. The library is hidden by a preloaded dlopen that refuses it
    (KORVATH_HIDE_LIBDBUS, built from hide_libdbus.cpp: a system's libdbus cannot be taken
    away, and on Debian SDL's PulseAudio has it loaded already)."""
    need_bus()
    hide = os.environ.get("KORVATH_HIDE_LIBDBUS", "")
    check(os.path.isfile(hide), "KORVATH_HIDE_LIBDBUS names no library: %r" % hide)
    display = Display(depth=24)
    run = e2e.Run(args, args.disk, display, out, "no_libdbus", options=["-v"],
                  env={"LD_PRELOAD": hide})
    try:
        pal = Palettes(0)
        wid = run.wait_window()[0]
        wait_view(run, pal, song_shown(0), 5, "song 0")
        names = busctl_json("list")
        check(not any(n.get("name", "").startswith(NAME) for n in names),
              "the disk is on the bus without libdbus: %r" % names)
        display.key(wid, "Right")
        wait_view(run, pal, song_shown(1), 3, "song 1 after Right")
        display.key(wid, "Escape")
        check(run.wait_exit(5) == 0, "exit code")
        lines = [l for l in run.stderr().splitlines() if l.startswith("mpris")]
        check(lines == ["mpris: not on a session bus (libdbus-1.so.3 cannot be loaded)"],
              "-v says %r" % lines)
    finally:
        run.finish()
        display.close()


def case_held(args, out):
    """A key held past the keyboard's auto-repeat acts once: Space held pauses (and held again
    plays on), Right held steps one segment, Left held one back."""
    display = Display(depth=24)
    title, songs, _ = fixtures.read_disk(args.disk)
    # Song 0 long enough for the whole case: 40 s.
    run = e2e.Run(args, args.disk, display, out, "held",
                  replace={songs[0][0]: fixtures.mod_bytes(4, 10.0)})
    try:
        pal = Palettes(0)
        wid = run.wait_window()[0]
        wait_view(run, pal, lambda v: v.panel() == ("song", 0) and (v.clock() or 0) >= 1, 8,
                  "song 0 playing")
        # The X server repeats a held key after 660 ms, 25 times a second: 1.5 s held is about
        # twenty repeats.
        for paused in (True, False):
            display.key(wid, "space", hold=1.5)
            first = View(run, pal).clock()
            time.sleep(2.0)
            later = View(run, pal).clock()
            check(first is not None and later is not None, "no clock: %r, %r" % (first, later))
            check((later == first) == paused, "Space held: the clock went %r, then %r (%s wanted)"
                  % (first, later, "paused" if paused else "playing"))
        for key, song in (("Right", 1), ("Left", 0)):
            display.key(wid, key, hold=1.5)
            wait_view(run, pal, song_shown(song), 3, "song %d after %s held" % (song, key))
            time.sleep(0.5)
            view = View(run, pal)
            check(view.panel() == ("song", song), "after %s held the panel shows %r" %
                  (key, view.panel()))
        display.key(wid, "Escape", hold=1.5)
        check(run.wait_exit(5) == 0, "exit code")
    finally:
        run.finish()
        display.close()


def bus_socket_address(address):
    """The socket address of a unix:path= or unix:abstract= D-Bus address."""
    for part in address.split(";"):
        kind, _, rest = part.partition(":")
        fields = dict(f.split("=", 1) for f in rest.split(",") if "=" in f)
        if kind == "unix" and "path" in fields:
            return fields["path"]
        if kind == "unix" and "abstract" in fields:
            return "\0" + fields["abstract"]
    raise Failure("no unix socket in the bus address %r" % address)


class StuckBus:
    """A session bus that stops answering once the disk runs: the first connection (SDL's own,
    made while its video starts, before the window) is relayed to the test's bus; every later one
    is taken and never answered."""

    def __init__(self, path, real_address):
        self.real = bus_socket_address(real_address)
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(path)
        self.listener.listen(8)
        self.address = "unix:path=" + path
        self.relayed, self.held = [], []
        threading.Thread(target=self.take, daemon=True).start()

    @staticmethod
    def pump(source, sink):
        try:
            while True:
                data = source.recv(65536)
                if not data:
                    break
                sink.sendall(data)
        except OSError:
            pass
        for s in (source, sink):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def take(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            if self.relayed:
                self.held.append(connection)  # held open, never read nor written
                continue
            real = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            real.connect(self.real)
            self.relayed.append((connection, real))
            for a, b in ((connection, real), (real, connection)):
                threading.Thread(target=self.pump, args=(a, b), daemon=True).start()

    def close(self):
        self.listener.close()
        for c in self.held + [s for pair in self.relayed for s in pair]:
            c.close()


def case_stuck_bus(args, out):
    """The session bus stops answering: the disk plays on, and Escape ends it at once rather
    than when libdbus gives up waiting (if ever)."""
    need_bus()
    display = Display(depth=24)
    scratch = tempfile.mkdtemp(prefix="korvath-stuck-")
    bus = StuckBus(os.path.join(scratch, "bus"), os.environ["DBUS_SESSION_BUS_ADDRESS"])
    env = dict(bus_env(scratch), DBUS_SESSION_BUS_ADDRESS=bus.address)
    run = e2e.Run(args, args.disk, display, out, "stuck_bus", env=env)
    try:
        pal = Palettes(0)
        wid = run.wait_window()[0]
        view = wait_view(run, pal, song_shown(0), 5, "song 0")
        wait_for("the disk's own connection to the bus", lambda: bus.held or None, 5)
        first = view.clock()
        wait_view(run, pal, lambda v: (v.clock() or 0) >= (first or 0) + 1, 5, "the clock going on")
        display.key(wid, "Escape")
        pressed = time.time()
        code = run.wait_exit(30)
        took = time.time() - pressed
        check(code == 0, "exit code %r, %.1f s after Escape" % (code, took))
        # A bound far above the moment leaving takes and below libdbus's 25 s: a hang, not a
        # speed test.
        check(took < 3 * SLOW, "Escape took %.1f s to end the disk" % took)
        check(os.listdir(env["XDG_RUNTIME_DIR"]) == [], "left in the runtime folder: %r" %
              os.listdir(env["XDG_RUNTIME_DIR"]))
    finally:
        run.finish()
        display.close()
        bus.close()
        shutil.rmtree(scratch, ignore_errors=True)


CASES = {
    "mpris": case_mpris,
    "no_libdbus": case_no_libdbus,
    "pause": case_pause,
    "keys": case_keys,
    "no_bus": case_no_bus,
    "held": case_held,
    "stuck_bus": case_stuck_bus,
}

if __name__ == "__main__":
    sys.exit(e2e.main(CASES))

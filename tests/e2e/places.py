#!/usr/bin/env python3
"""End-to-end tests of where the disk finds its files and of what it says when it stops: the
program started from another folder, through a symbolic link and from a very long path; an
archive damaged at its end; a song table cut short; song modules that cannot be played; a
background outside the GIF subset; no display at all.

    places.py --program PATH --disk content/disk.txt --disktool PATH --out DIR CASE
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
import fixtures  # noqa: E402
from e2e import Failure, Palettes, check, dismiss_box, ring_point, song_shown, wait_view  # noqa: E402
from xdisplay import Display  # noqa: E402


class PlacedRun(e2e.Run):
    """The program started as `start` (a path, maybe a link) from the working folder `cwd`,
    optionally through `wrap` (as another user). The caller places the files and removes them."""

    def __init__(self, disk, display, out, case, start, cwd, wrap=(), env=None):
        self.display, self.out, self.case = display, out, case
        self.title, self.songs, self.hidden = fixtures.read_disk(disk)
        self.err_folder = tempfile.mkdtemp(prefix="korvath-err-")
        self.stderr_path = os.path.join(self.err_folder, "stderr.txt")
        self.err = open(self.stderr_path, "w")
        env = env if env is not None else dict(display.env, SDL_AUDIODRIVER="dummy")
        self.process = subprocess.Popen([*wrap, start], cwd=cwd, env=env,
                                        stdout=subprocess.DEVNULL, stderr=self.err)
        self.window = None
        self.shots = 0

    def finish(self):
        self.folder = self.err_folder  # the only folder the run itself made
        super().finish()


def place(source, program, tail=b""):
    """The program copied to `program`, with `tail` appended."""
    os.makedirs(os.path.dirname(program), exist_ok=True)
    with open(source, "rb") as f:
        image = f.read()
    with open(program, "wb") as f:
        f.write(image + tail)
    os.chmod(program, 0o755)


def disk_folder(disk):
    folder = tempfile.mkdtemp(prefix="korvath-places-")
    fixtures.write_disk(folder, disk)
    return folder


def plays(run, display):
    """The window opens, song 1's picture shows, the clock runs, a click on the ring plays song 5
    (another module from the program's folder), and Escape ends the program with code 0."""
    pal = Palettes(0)
    wid = run.wait_window()[0]
    view = wait_view(run, pal, song_shown(0), 5, "song 1")
    first = view.clock()
    wait_view(run, pal, lambda v: v.panel() == ("song", 0) and (v.clock() or 0) >= (first or 0) + 2,
              5, "the clock to advance")
    run.click(ring_point(4 * fixtures.SEGMENT))
    wait_view(run, pal, song_shown(4), 3, "song 5 after the ring click")
    display.key(wid, "Escape")
    check(run.wait_exit(5) == 0, "exit code after Escape")
    check("panic" not in run.stderr(), "stderr: %r" % run.stderr())


def case_elsewhere(args, out):
    """Started from another working folder, by its path and through a symbolic link."""
    folder = disk_folder(args.disk)
    elsewhere = tempfile.mkdtemp(prefix="korvath-cwd-")
    links = tempfile.mkdtemp(prefix="korvath-links-")
    program = os.path.join(folder, "korvath")
    link = os.path.join(links, "disk")
    place(args.program, program)
    os.symlink(program, link)
    try:
        for label, start in (("path", program), ("link", link)):
            display = Display(depth=24)
            run = PlacedRun(args.disk, display, out, "elsewhere-" + label, start, elsewhere)
            try:
                plays(run, display)
            finally:
                run.finish()
                display.close()
    finally:
        for d in (folder, elsewhere, links):
            shutil.rmtree(d, ignore_errors=True)


def case_long_path(args, out):
    """A program path longer than the 511 bytes the player asks for: said on standard error,
    and the disk still plays from its working folder."""
    folder = disk_folder(args.disk)
    program = os.path.join(folder, *(["d" * 200] * 3), "korvath")
    place(args.program, program)
    display = Display(depth=24)
    run = PlacedRun(args.disk, display, out, "long_path", program, folder)
    try:
        plays(run, display)
        line = "s_exepath: the program's path is longer than 511 bytes"
        check(line in run.stderr(), "stderr %r lacks %r" % (run.stderr(), line))
    finally:
        run.finish()
        display.close()
        shutil.rmtree(folder, ignore_errors=True)


# The archive as the reader expects it at the end of the program (see archive/format.h).
def archive(entries):
    data, directory = b"", b""
    for name, body in entries:
        directory += struct.pack("<13sBxxIII", name.encode(), 0, len(data), len(body), len(body))
        data += body
    key, scrambled = 0xA7, bytearray()
    for b in directory:
        scrambled.append(b ^ key)
        key = (key + 0x3B) & 0xFF
    return data + bytes(scrambled) + struct.pack("<II", len(entries), len(data)) + b"korvath,"


def case_damaged_archive(args, out):
    """The program's archive cut short or with a flipped byte: standard error says that it is
    damaged and why, and the disk plays from its folder."""
    good = archive([("readme.txt", b"not used by the disk"), ("extra.bin", b"\x00" * 40)])
    cases = [
        ("intact", good, None),
        ("cut", good[:-1], "the file ends 1 bytes early, inside the trailer's magic"),
        ("magic", good[:-3] + b"X" + good[-2:], "1 of the trailer's 8 magic bytes are wrong"),
        ("count", good[:-16] + bytes([good[-16] ^ 0xFF]) + good[-15:],
         "the archive is damaged (directory entry 0 of 253 "),
    ]
    folder = disk_folder(args.disk)
    program = os.path.join(folder, "korvath")
    try:
        for label, tail, notice in cases:
            place(args.program, program, tail)
            display = Display(depth=24)
            run = PlacedRun(args.disk, display, out, "archive-" + label, program, folder)
            try:
                plays(run, display)
                text = run.stderr()
                if notice is None:
                    check("damaged" not in text, "%s: stderr %r" % (label, text))
                else:
                    check("open_archive: " + program + ": " in text and notice in text,
                          "%s: stderr %r lacks %r" % (label, text, notice))
            finally:
                run.finish()
                display.close()
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def case_damaged_table(args, out):
    """The song table beside the program cut short: the system's message naming the table and
    what is wrong, then the reason naming the file, no window, exit code 0."""
    folder = disk_folder(args.disk)
    table = os.path.join(folder, fixtures.TABLE)
    with open(table, "rb") as f:
        data = f.read()
    with open(table, "wb") as f:
        f.write(data[:200])
    program = os.path.join(folder, "korvath")
    place(args.program, program)
    display = Display(depth=24)
    run = PlacedRun(args.disk, display, out, "damaged_table", program, folder)
    try:
        dismiss_box(run, display, 10, window_expected=False)  # before the window opens
        check(run.wait_exit(5) == 0, "exit code")
        lines = run.stderr().splitlines()
        panics = [i for i, line in enumerate(lines) if line.startswith("korvath system panic: ")]
        check(panics, "no message in %r" % lines)
        message = lines[panics[0]]
        check(message.startswith("korvath system panic: load_table: disk.tbl: cut short in ")
              and message.endswith(" (the table ends at byte 200)"), "the message is %r" % message)
        check(lines[panics[0] + 1:][:1] == ["reason: %s: 200 bytes" % os.path.realpath(table)],
              "the line after the message is %r" % lines[panics[0] + 1:][:1])
    finally:
        run.finish()
        display.close()
        shutil.rmtree(folder, ignore_errors=True)


def case_module_reasons(args, out):
    """Song 1's module is a folder, a pipe, 200 MB of zeros, not a module, or unreadable to the
    user the program runs as: the system's message, then the reason, exit code 0."""
    _, songs, _ = fixtures.read_disk(args.disk)
    module = songs[0][0]

    def folder_module(path):
        os.mkdir(path)

    def fifo(path):
        os.mkfifo(path)

    def zeros(path):
        with open(path, "wb") as f:
            f.truncate(200 * 1000 * 1000)  # sparse: nothing is written

    def text(path):
        with open(path, "w") as f:
            f.write("these are the words of a song, not a tracker module\n" * 20)

    def unreadable(path):
        with open(path, "wb") as f:
            f.write(fixtures.song_module(0))
        os.chmod(path, 0)

    # Root reads a file of mode 000, so that case runs as the user nobody.
    nobody = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"]
    cases = [
        ("folder", folder_module, "Is a directory", ()),
        ("fifo", fifo, "not a regular file", ()),
        ("zeros", zeros, "too large (200000000 bytes; a module may have 67108864)", ()),
        ("text", text, "libopenmpt: ", ()),
        ("unreadable", unreadable, "Permission denied", nobody if os.geteuid() == 0 else ()),
    ]
    for label, make, reason, wrap in cases:
        folder = disk_folder(args.disk)
        os.chmod(folder, 0o755)
        os.remove(os.path.join(folder, module))
        path = os.path.join(folder, module)
        make(path)
        program = os.path.join(folder, "korvath")
        place(args.program, program)
        display = Display(depth=24)
        run = PlacedRun(args.disk, display, out, "module-" + label, program, folder, wrap=wrap)
        try:
            run.wait_window()
            dismiss_box(run, display, 10)
            check(run.wait_exit(5) == 0, "%s: exit code" % label)
            lines = run.stderr().splitlines()
            message = "korvath system panic: bass: can't play file %s" % module
            check(message in lines, "%s: stderr %r lacks %r" % (label, lines, message))
            after = lines[lines.index(message) + 1:]
            expected = "reason: %s: %s" % (os.path.realpath(path), reason)
            check(after and after[0].startswith(expected),
                  "%s: the line after the message is %r, not %r" % (label, after[:1], expected))
        finally:
            run.finish()
            display.close()
            shutil.rmtree(folder, ignore_errors=True)


def case_picture_reasons(args, out):
    """The background is a GIF outside the decoder's subset (an extension block before the image,
    a PNG under the GIF's name, a local colour table): the system's message as it always was,
    then a reason naming the rule the file breaks, exit code 0."""
    def extension(gif, at):
        return b"GIF89a" + gif[6:at] + bytes([0x21, 0xF9, 4, 1, 0, 0, 0, 0]) + gif[at:]

    def png(gif, at):
        return b"\x89PNG\r\n\x1a\n" + bytes(100)

    def local_table(gif, at):  # 256 light grey entries after the image descriptor
        return gif[:at + 9] + bytes([gif[at + 9] | 0x87]) + bytes([0xF0] * 768) + gif[at + 10:]

    cases = [
        ("extension", extension, "an extension block at byte {at} (GIF89a transparency, "
         "animation or a comment; the image must follow the colour table directly)"),
        ("png", png, "a PNG picture, not a GIF file"),
        ("local_table", local_table, "a local colour table (in the image descriptor at byte {at})"),
    ]
    for label, make, reason in cases:
        folder = disk_folder(args.disk)
        path = os.path.join(folder, "tlorin.gif")
        with open(path, "rb") as f:
            gif = f.read()
        at = 13 + 3 * (2 << (gif[10] & 7))  # the image descriptor, right after the table
        with open(path, "wb") as f:
            f.write(make(gif, at))
        program = os.path.join(folder, "korvath")
        place(args.program, program)
        display = Display(depth=24)
        run = PlacedRun(args.disk, display, out, "picture-" + label, program, folder)
        try:
            dismiss_box(run, display, 10, window_expected=False)  # before the window opens
            check(run.wait_exit(5) == 0, "%s: exit code" % label)
            lines = run.stderr().splitlines()
            panics = [i for i, line in enumerate(lines) if line.startswith("korvath system panic: ")]
            check(panics, "%s: no message in %r" % (label, lines))
            after = lines[panics[0] + 1:]
            expected = "reason: tlorin.gif: " + reason.format(at=at)
            check(after[:1] == [expected],
                  "%s: the line after the message is %r, not %r" % (label, after[:1], expected))
        finally:
            run.finish()
            display.close()
            shutil.rmtree(folder, ignore_errors=True)


def case_no_display(args, out):
    """No display at all: the window class message, and the reason."""
    folder = disk_folder(args.disk)
    program = os.path.join(folder, "korvath")
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY",
                                                            "SDL_VIDEODRIVER")}
    env["SDL_AUDIODRIVER"] = "dummy"

    class NoDisplay:
        def close(self):
            pass

    place(args.program, program)
    run = PlacedRun(args.disk, NoDisplay(), out, "no_display", program, folder, env=env)
    try:
        check(run.wait_exit(10) == 0, "exit code without a display")
        lines = run.stderr().splitlines()
        check(lines[-2:] == ["korvath system panic: WinMain: RegisterClass failed",
                             "reason: no display (DISPLAY is not set)"], "stderr %r" % lines)
    finally:
        run.finish()
        shutil.rmtree(folder, ignore_errors=True)


CASES = {
    "elsewhere": case_elsewhere,
    "long_path": case_long_path,
    "damaged_archive": case_damaged_archive,
    "damaged_table": case_damaged_table,
    "module_reasons": case_module_reasons,
    "picture_reasons": case_picture_reasons,
    "no_display": case_no_display,
}


if __name__ == "__main__":
    sys.exit(e2e.main(CASES))

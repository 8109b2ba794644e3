#!/usr/bin/env python3
"""The maker's kit as a maker meets it: unpacked into an empty folder outside the clone and run
with a clean environment (env -i) whose PATH starts with stand-ins for the compilers, CMake,
Ninja, make, emscripten, Wine and mingw-w64 that fail loudly, in a mount namespace of its own
where Debian's game music and its licences (/usr/share/games, /usr/share/doc) and the libraries
the kit carries are hidden. Each CASE is one step; they share WORK and run in this order:

make      `disktool new`, the test's own PNG art in place of the templates, other modules than
          the shipped disk's (six of Debian's and nine MOD files the test writes) in place of
          the starter's, `disk --check`, `release`: the four downloads, the source and a
          SHA256SUMS that checks; no stand-in was called
linux     the Linux download, unpacked, plays under Xvfb: the maker's song 1 picture in the panel,
          a ring click shows song 5's
windows   the Windows x64 download under Wine: its window shows the maker's song 1 picture and a
          ring click picks song 4 (tests/release/wine_click.sh)
web       the web download in headless Chromium: after the click that starts it, the canvas's
          panel shows the maker's song 1 picture
shipped   content/disk.txt released by the kit equals what scripts/release.sh made (DIST): the
          same bytes in every file, and SHA256SUMS the same but for the kit's own line

    kit_test.py CASE KIT_TARBALL WORK DISKTOOL DIST
DISKTOOL is the clone's build's (to decode pictures for the comparisons); DIST scripts/release.sh's
output folder.
"""
import glob
import os
import shutil
import struct
import subprocess
import sys

sys.dont_write_bytecode = True  # the imports below are source files of the clone
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "maker"))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, os.path.join(ROOT, "tests", "web"))
import fixtures  # noqa: E402
import maker  # noqa: E402
from e2e import Failure, check  # noqa: E402

STANDINS = ["cc", "c++", "gcc", "g++", "clang", "clang++", "cmake", "ninja", "make", "emcc",
            "em++", "emcmake", "wine", "wine64"] + [
    "%s-w64-mingw32-%s%s" % (arch, tool, posix) for arch in ("x86_64", "i686")
    for tool in ("gcc", "g++", "c++") for posix in ("", "-posix")]
# Hidden in the maker's namespace: what a machine without Debian's game packages and without
# the kit's libraries lacks.
HIDDEN_FOLDERS = ["/usr/share/games", "/usr/share/doc"]
HIDDEN_LIBRARIES = ["libopenmpt.so.0", "libimagequant.so.0", "libmpg123.so.0", "libgomp.so.1"]
DEBIAN_MUSIC = ["/usr/share/games/tecnoballz/musics/" + name for name in (
    "area1-game2.mod", "area4-game.mod", "area5-game.mod", "gardien-go.mod", "high-score.mod",
    "in-game-music-1_reg.mod")]
# Marks a file name cannot keep (folded away in the downloads' names); ASCII, as Wine gives the
# window of a title outside it only an _NET_WM_NAME, which xdotool does not search.
TITLE = "Kit Lights (test) & #1"


class Paths:
    def __init__(self, work, kit_tarball):
        self.work = work
        self.kit_tarball = kit_tarball
        self.root = os.path.join(work, "kit")          # the empty folder the kit is unpacked in
        self.home = os.path.join(work, "home")          # the maker's home folder
        self.mydisk = os.path.join(self.home, "mydisk")
        self.standins = os.path.join(work, "standins")
        self.called = os.path.join(work, "standins-called.txt")

    def kit(self):
        found = glob.glob(os.path.join(self.root, "korvath-maker-*"))
        check(len(found) == 1, "the kit unpacks into %r" % found)
        return found[0]


def mod_file(k):
    """A small ProTracker module of the test's own: one looped square-wave sample, two
    patterns of a few notes, different for each k."""
    length = 32 + 8 * k  # words
    header = ("kit tune %d" % k).encode().ljust(20, b"\0")
    header += b"square".ljust(22, b"\0") + struct.pack(">HBBHH", length, 0, 64, 0, length)
    header += b"\0" * 30 * 30
    header += bytes([2, 127]) + bytes([0, 1] + [0] * 126) + b"M.K."
    periods = [428, 381, 339, 320, 285, 254, 226, 214]
    patterns = b""
    for p in range(2):
        for row in range(64):
            for channel in range(4):
                if channel == 0 and row % 16 == 0:
                    period = periods[(k + p * 4 + row // 16) % len(periods)]
                    patterns += struct.pack(">BBBB", 0x00 | (period >> 8), period & 255, 0x10, 0)
                else:
                    patterns += b"\0\0\0\0"
    half = 4 + k % 5
    sample = bytes((100 if (i // half) % 2 else 156) for i in range(length * 2))
    return header + patterns + sample


def write_own_disk(paths):
    """Replaces the starter's art, modules and description by the test's own: full-colour PNGs
    (tests/maker's), modules that are not the shipped disk's, its own title and credits."""
    art, songs = os.path.join(paths.mydisk, "art"), os.path.join(paths.mydisk, "songs")
    os.makedirs(songs)
    for name in os.listdir(art):
        os.remove(os.path.join(art, name))

    def put(folder, name, data):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)

    modules = []
    for k in range(15):
        if k < len(DEBIAN_MUSIC):
            name = os.path.basename(DEBIAN_MUSIC[k])
            shutil.copy(DEBIAN_MUSIC[k], os.path.join(songs, name))
        else:
            name = "tune-%02d.mod" % k
            put(songs, name, mod_file(k))
        modules.append(name)
    lines = ["title " + TITLE]
    for k in range(13):
        lines.append("song t%02d.mod song%02d.gif songs/%s" % (k, k, modules[k]))
        put(art, "s%02d.png" % k, maker.png_bytes(160, 230, maker.panel_art(k)))
    for k in range(2):
        lines.append("hidden h%d.mo3 hidden%d.gif songs/%s" % (k + 1, k + 1, modules[13 + k]))
        put(art, "h%d.png" % k, maker.png_bytes(160, 230, maker.panel_art(20 + k)))
    for k in range(13):
        source = "tecnoballz-data" if k < len(DEBIAN_MUSIC) else "the kit test"
        lines.append("credit song%02d.gif | Tune %d | Someone | MOD | GPL-3+ | %s" %
                     (k, k + 1, source))
    for k in range(2):
        lines.append("credit hidden%d.gif | Hidden %d | Someone | MOD | CC0 | the kit test" %
                     (k + 1, k + 1))
    lines.append("licence tecnoballz-data | licences/tecnoballz-data.txt | Debian's "
                 "tecnoballz-data package | Debian's source package tecnoballz")
    for k in range(5):
        put(art, "g%d.png" % k, maker.png_bytes(160, 230, maker.panel_art(30 + k)))
        lines.append("art greets%d.gif art/g%d.png" % (k, k))
    for k in range(13):
        lines.append("art song%02d.gif art/s%02d.png" % (k, k))
    for k in range(2):
        lines.append("art hidden%d.gif art/h%d.png" % (k + 1, k))
    put(art, "bg.png", maker.png_bytes(350, 250, [(x * 255 // 349, y * 255 // 249, (x + y) % 256)
                                                  for y in range(250) for x in range(350)]))
    put(art, "dial.png", maker.png_bytes(256, 256, maker.dial_art(), alpha=True))
    put(art, "digits.png", maker.png_bytes(63, 9, [
        (250, 240 - y * 9, 40 + x) if (x % 6) in (1, 2, 3) else (10, 10, 30 + y)
        for y in range(9) for x in range(63)]))
    lines += ["art tlorin.gif art/bg.png", "art clock.gif art/dial.png",
              "art numbers.gif art/digits.png", ""]
    with open(os.path.join(paths.mydisk, "disk.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


def make_standins(paths):
    os.makedirs(paths.standins, exist_ok=True)
    for name in STANDINS:
        path = os.path.join(paths.standins, name)
        with open(path, "w") as f:
            f.write("#!/bin/sh\necho \"STAND-IN: %s was called: $*\" >&2\n"
                    "echo \"%s $*\" >>'%s'\nexit 97\n" % (name, name, paths.called))
        os.chmod(path, 0o755)


def as_maker(paths, *command):
    """COMMAND run from the kit's folder as a maker with the kit runs it: a clean environment,
    the stand-ins first on PATH, Debian's music and licences and the kit's libraries hidden."""
    hide = ["mount -t tmpfs none %s" % folder for folder in HIDDEN_FOLDERS]
    for lib in HIDDEN_LIBRARIES:
        real = os.path.realpath(os.path.join("/usr/lib/x86_64-linux-gnu", lib))
        check(os.path.isfile(real), "no %s to hide" % real)
        hide.append("mount --bind /dev/null '%s'" % real)
    script = " && ".join(hide) + ' && cd "$1" && shift && exec "$@"'
    env = ["env", "-i", "PATH=%s:/usr/bin:/bin" % paths.standins, "HOME=" + paths.home,
           "LANG=C.UTF-8"]
    return subprocess.run(["unshare", "-rm", "sh", "-c", script, "maker", paths.kit(), *env,
                           *command], capture_output=True, text=True)


def case_make(paths, args):
    shutil.rmtree(paths.work, ignore_errors=True)
    os.makedirs(paths.root)
    os.makedirs(paths.home)
    subprocess.run(["tar", "-xzf", paths.kit_tarball, "-C", paths.root], check=True)
    make_standins(paths)
    new = as_maker(paths, "./disktool", "new", paths.mydisk)
    check(new.returncode == 0, "disktool new: %s" % new.stderr)
    for folder, count in (("art", 23), ("music", 15), ("licences", 3)):
        found = os.listdir(os.path.join(paths.mydisk, folder))
        check(len(found) == count, "new wrote %r into %s/" % (found, folder))
    check_starter = as_maker(paths, "./disktool", "disk", paths.mydisk + "/disk.txt", "--check")
    check(check_starter.returncode == 0, "the starter as it is: %s" % check_starter.stderr)
    write_own_disk(paths)
    checked = as_maker(paths, "./disktool", "disk", paths.mydisk + "/disk.txt", "--check")
    check(checked.returncode == 0, "disk --check: %s" % checked.stderr)
    released = as_maker(paths, "./disktool", "release", paths.mydisk + "/disk.txt")
    check(released.returncode == 0, "disktool release: %s" % released.stderr)
    check(not os.path.exists(paths.called), "a stand-in was called: %s" %
          (open(paths.called).read() if os.path.exists(paths.called) else ""))
    dist = os.path.join(paths.mydisk, "dist")
    names = sorted(os.listdir(dist))
    version = os.path.basename(paths.kit()).split("-")[2]
    base = "kit-lights-test-1-" + version
    check(names == sorted([base + "-linux-x86_64.tar.gz", base + "-windows-x64.zip",
                           base + "-windows-x86.zip", base + "-web.zip",
                           "korvath-%s-source.tar.gz" % version, "SHA256SUMS"]),
          "dist/ holds %r" % names)
    sums = subprocess.run(["sha256sum", "-c", "SHA256SUMS"], cwd=dist, capture_output=True,
                          text=True)
    check(sums.returncode == 0, "sha256sum -c: %s" % sums.stdout + sums.stderr)
    return "%d files in %s" % (len(names), dist)


def unpacked(paths, suffix):
    """The download whose name ends in SUFFIX, unpacked into an empty folder of its own."""
    found = glob.glob(os.path.join(paths.mydisk, "dist", "*-" + suffix))
    check(len(found) == 1, "no one download ends in %s: %r" % (suffix, found))
    folder = os.path.join(paths.work, "unpacked-" + suffix)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    if suffix.endswith(".zip"):
        subprocess.run(["unzip", "-q", found[0], "-d", folder], check=True)
    else:
        subprocess.run(["tar", "-xzf", found[0], "-C", folder], check=True)
    inside = os.listdir(folder)
    check(len(inside) == 1, "%s unpacks into %r" % (found[0], inside))
    return os.path.join(folder, inside[0])


def pictures(paths, args):
    """The maker's pictures as the disk carries them (from the Linux program's archive)."""
    folder = os.path.join(paths.work, "pictures")
    if not os.path.isdir(folder):
        linux = unpacked(paths, "linux-x86_64.tar.gz")
        subprocess.run([args.disktool, "extract", os.path.join(linux, "korvath"), folder],
                       check=True, stdout=subprocess.DEVNULL)
    return folder


def case_linux(paths, args):
    disk = unpacked(paths, "linux-x86_64.tar.gz")
    out = os.path.join(paths.work, "screens")
    os.makedirs(out, exist_ok=True)
    maker.plays(args, os.path.join(paths.mydisk, "disk.txt"), disk, out, "kit")
    return "song 1's picture, then song 5's after a ring click"


def case_windows(paths, args):
    disk = unpacked(paths, "windows-x64.zip")
    result = subprocess.run(["bash", os.path.join(HERE, "wine_click.sh"), disk,
                             pictures(paths, args), os.path.join(paths.work, "wine"), TITLE],
                            capture_output=True, text=True)
    check(result.returncode == 0, "wine_click.sh: %s" % (result.stdout + result.stderr)[-2000:])
    return result.stdout.strip().splitlines()[-1]


def case_web(paths, args):
    import page_test
    from cdp import Browser
    folder = unpacked(paths, "web.zip")
    work = os.path.join(paths.work, "web")
    os.makedirs(work, exist_ok=True)
    song1 = page_test.decode_picture(args.disktool, pictures(paths, args), "song00.gif", work)
    server = page_test.Server(folder)
    browser = Browser()
    try:
        page_test.open_page(browser, server.url)
        page_test.wait_panel(browser, song1, "the page's panel does not show the maker's song 1")
    except page_test.Failure as e:
        raise Failure(str(e))
    finally:
        browser.close()
        server.close()
    return "the panel shows the maker's song 1 picture"


def case_shipped(paths, args):
    out = os.path.join(paths.work, "shipped")
    shutil.rmtree(out, ignore_errors=True)
    description = os.path.join(ROOT, "content", "disk.txt")
    # The shipped disk's modules and licences are Debian's: nothing is hidden here but the
    # environment and the tools.
    env = ["env", "-i", "PATH=%s:/usr/bin:/bin" % paths.standins, "HOME=" + paths.home]
    result = subprocess.run([*env, "./disktool", "release", description, "--out", out],
                            cwd=paths.kit(), capture_output=True, text=True)
    check(result.returncode == 0, "disktool release of the shipped disk: %s" % result.stderr)
    check(not os.path.exists(paths.called), "a stand-in was called")
    ours = sorted(os.listdir(out))
    theirs = sorted(n for n in os.listdir(args.dist) if not n.startswith("korvath-maker-"))
    check(ours == theirs, "the kit made %r, scripts/release.sh %r" % (ours, theirs))
    for name in ours:
        if name == "SHA256SUMS":
            continue
        with open(os.path.join(out, name), "rb") as a, open(os.path.join(args.dist, name),
                                                             "rb") as b:
            check(a.read() == b.read(), "%s differs from scripts/release.sh's" % name)
    with open(os.path.join(out, "SHA256SUMS")) as a, open(os.path.join(args.dist,
                                                                       "SHA256SUMS")) as b:
        kit_lines = a.read().splitlines()
        release_lines = [l for l in b.read().splitlines() if "korvath-maker-" not in l]
    check(kit_lines == release_lines, "SHA256SUMS differ: %r vs %r" % (kit_lines, release_lines))
    return "%d files, the same bytes" % len(ours)


CASES = {"make": case_make, "linux": case_linux, "windows": case_windows, "web": case_web,
         "shipped": case_shipped}


class Args:
    pass


def main():
    if len(sys.argv) != 6 or sys.argv[1] not in CASES:
        print(__doc__, file=sys.stderr)
        return 2
    case = sys.argv[1]
    args = Args()
    kit_tarball, work, args.disktool, args.dist = (os.path.abspath(a) for a in sys.argv[2:])
    fixtures.DISKTOOL = args.disktool
    try:
        said = CASES[case](Paths(work, kit_tarball), args)
    except Failure as e:
        print("FAIL kit %s: %s" % (case, e))
        return 1
    print("ok kit %s: %s" % (case, said))
    return 0


if __name__ == "__main__":
    sys.exit(main())

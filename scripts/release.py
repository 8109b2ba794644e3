#!/usr/bin/env python3
"""Packs one platform's download from a folder scripts/release.sh has filled: adds README.txt and
LICENSES/ and writes the archive, byte for byte the same from the same inputs (entries sorted,
every time the last commit's, owners 0, modes 644 or 755, gzip without a name or time).

  release.py PLATFORM PAYLOAD DISK_JSON ARCHIVE --name N --version V --epoch SECONDS --commit HASH

PLATFORM is linux, windows-x64, windows-x86 or web; PAYLOAD the folder to ship (its files become
the archive's folder NAME-VERSION-PLATFORM/); DISK_JSON what `disktool disk` printed; ARCHIVE ends
in .tar.gz or .zip."""

import argparse
import gzip
import io
import json
import os
import subprocess
import sys
import tarfile
import time
import zipfile

DOC = "/usr/share/doc"
COMMON = "/usr/share/common-licenses"
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# What each platform's program carries besides the engine, by the Debian package whose copyright
# file is its licence: (file in LICENSES/, package, what it is).
LINKED = {
    "linux": [],  # the carried libraries are found from lib/ (carried_libraries)
    "windows": [
        ("mingw-w64-runtime.txt", "mingw-w64-common",
         "the mingw-w64 run-time, linked in (CRT, winpthreads): ZPL-2.1, public domain, MIT"),
        ("gcc-runtime.txt", "gcc-mingw-w64-base",
         "GCC's libgcc and libstdc++, linked in: GPL-3 with the GCC Runtime Library Exception"),
    ],
    "web": [
        ("emscripten.txt", "emscripten",
         "emscripten's run-time, compiled in (musl libc, libc++, libc++abi, compiler-rt, the "
         "JavaScript glue): MIT and University of Illinois/NCSA"),
    ],
}


def fail(message):
    sys.exit("release: " + message)


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def package_of(path):
    """The Debian package that installed PATH (or the file it links to), or None. With /usr
    merged, dpkg may know a library under /lib rather than /usr/lib."""
    real = os.path.realpath(path)
    for candidate in (real, path, real.replace("/usr/lib/", "/lib/", 1),
                      real.replace("/lib/", "/usr/lib/", 1)):
        result = subprocess.run(["dpkg-query", "-S", candidate], capture_output=True, text=True)
        if result.returncode == 0:
            return result.stdout.split(":")[0].strip()
    return None


def copyright_of(package):
    if not package:
        return None
    path = os.path.join(DOC, package, "copyright")
    return path if os.path.isfile(path) else None


def carried_libraries(payload):
    """(LICENSES file, package, what) for each shared library shipped in lib/."""
    out = []
    lib = os.path.join(payload, "lib")
    for name in sorted(os.listdir(lib)) if os.path.isdir(lib) else []:
        package = package_of("/usr/lib/x86_64-linux-gnu/" + name)
        if package == "libopenmpt0":
            continue  # libopenmpt's licence is there for every platform
        if not copyright_of(package):
            fail("no licence found for lib/%s (package %s)" % (name, package))
        out.append((package + ".txt", package, "lib/%s, from Debian's %s" % (name, package)))
    return out


def source_of(package):
    """Debian's source package of PACKAGE and its version: "tecnoballz 0.93.1-10"."""
    result = subprocess.run(["dpkg-query", "-W", "-f=${source:Package} ${source:Version}",
                             package], capture_output=True, text=True)
    return result.stdout.strip() if result.returncode == 0 and result.stdout.strip() else package


def module_licences(disk):
    """One row per module: (module, title, licence, where its source is, LICENSES file or None,
    the package whose copyright file that is)."""
    rows = []
    for kind in ("songs", "hidden"):
        for row in disk[kind]:
            package = row.get("from", "")
            if not copyright_of(package):
                package = package_of(row["source"]) or ""
            if copyright_of(package):
                where = "from Debian's %s package (file %s); its source: Debian's source " \
                    "package %s (apt-get source %s)" % (package, row["source"], source_of(package),
                                                       package)
                if kind == "hidden":
                    where += ", converted to MO3 by disktool"
                rows.append((row["module"], row["title"], row["licence"], where,
                             "modules/%s.txt" % package, package))
            else:
                where = row.get("from") or "not named in the disk's description"
                rows.append((row["module"], row["title"], row["licence"], where,
                             "modules/%s.txt" % row["module"], None))
    return rows


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def licences(platform, payload, disk, commit):
    base = "windows" if platform.startswith("windows") else platform
    folder = os.path.join(payload, "LICENSES")
    texts = set()
    index = ["The licences of everything in this download", "",
             "korvath (the engine and the program), GPL-3.0-or-later: korvath.txt",
             "  (built from commit %s; its source is" % commit,
             "  korvath-VERSION-source.tar.gz, published beside this download)"]
    write(os.path.join(folder, "korvath.txt"), read(os.path.join(ROOT, "LICENSE")))
    pieces = [("libopenmpt.txt", "libopenmpt0",
               "libopenmpt, which plays the modules: BSD-3-Clause")]
    pieces += LINKED[base] + (carried_libraries(payload) if base == "linux" else [])
    for name, package, what in pieces:
        path = copyright_of(package)
        if not path:
            fail("no licence for %s: %s/%s/copyright is missing" % (what, DOC, package))
        write(os.path.join(folder, name), read(path))
        index.append("%s: %s\n  (%s)" % (what, name, path))
        texts.add(read(path))
    index += ["", "The modules (the songs), their licences and where their sources are:"]
    for module, title, licence, where, name, package in module_licences(disk):
        target = os.path.join(folder, name)
        if package:
            write(target, read(copyright_of(package)))
            texts.add(read(copyright_of(package)))
        elif not os.path.exists(target):
            write(target, "%s (%s)\nLicence: %s\nSource: %s\n" % (module, title, licence, where))
        index.append("%s (%s): %s, %s; %s" % (module, title, licence, name, where))
        index.append("")
        texts.add(licence)
    # The full texts the copyright files above refer to by name.
    joined = "\n".join(texts)
    common = [("GPL-2", "GPL-2"), ("LGPL-2.1", "LGPL-2.1"), ("LGPL-2", "LGPL-2.1")]
    full = ["GPL-3"]
    write(os.path.join(folder, "GPL-3.txt"), read(os.path.join(COMMON, "GPL-3")))
    for key, text in common:
        if key in joined and text not in full:
            write(os.path.join(folder, text + ".txt"), read(os.path.join(COMMON, text)))
            full.append(text)
    index.append("The full texts of the licences the files above name: " +
                 ", ".join(t + ".txt" for t in full))
    write(os.path.join(folder, "README.txt"), "\n".join(index) + "\n")


HOW = {
    "linux": """How to run it
-------------
Unpack it anywhere and run ./korvath in its folder (from any folder, or through a link to it).
It needs SDL2, which most desktops have (Debian and Ubuntu: the package libsdl2-2.0-0); libopenmpt
and the libraries it needs are in lib/, found from the program's own folder.

  ./install.sh                  puts it in the desktop's menu, with `korvath` on the PATH
                                (into ~/.local; --prefix DIR for another place)
  ~/.local/share/korvath/uninstall.sh    removes exactly what install.sh put there
""",
    "windows": """How to run it
-------------
Unzip it anywhere and run korvath.exe. Nothing else needs to be installed; keep the song modules
beside the program.
""",
    "web": """How to put it on the web
------------------------
The folder is plain static files: copy it as it is to any static web host (a web server's
folder, GitHub Pages, an object store's website bucket) and open its index.html there. The host
should serve .wasm as application/wasm (most do). Opened from file:// it cannot load its files;
to try it on your own machine:  python3 -m http.server --directory FOLDER  and then open
http://127.0.0.1:8000/ . Browsers let a page make sound only after a click: click to start.
""",
}

USING = """Using it
--------
- Click a number on the dial's ring to play that song; the song at the top, under the pointer, is
  the one playing, and the dial turns on by one segment over each song.
- The two buttons in the dial's hub step to the previous and the next order of the playing song.
- The greetings button (top) shows and hides the pages of credits and greetings.
- The Left and Right arrows and the media keys step to the previous and the next song; Space
  (or the play/pause key) pauses and plays on.
- Escape quits%s. Two hidden tracks are left for you to find.
"""

OPTIONS = """Options
-------
Words on the command line after the program's name, each with - or / in front, any letter case:
  -windowed      a 350 x 250 window (the default); drag its edges to make it larger
  -fullscreen    the whole screen
  -zoom N        the window opens at N times the frame, N from 1 to 8
  -gdi           the plain presentation path (scaled by %s)
  -nopace        frames as fast as presentation allows, for measurements
  -v             says which presentation path was chosen, and the frame rate at the end
  -help          what the program is and these options
  -version       the version
"""


def readme(platform, payload, disk, version, commit):
    title = disk["title"]
    base = "windows" if platform.startswith("windows") else platform
    what = {"linux": "Linux (x86_64)", "windows-x64": "Windows (64-bit, x64)",
            "windows-x86": "Windows (32-bit, x86)", "web": "the web (any browser with WebAssembly)"}
    lines = [title, "=" * max(len(title), 3), "",
             "A music disk: thirteen tracker songs played around a turning dial, each with its",
             "picture, and two hidden ones. Built with korvath %s (commit %s) for %s." % (
                 version, commit[:12], what[platform]), "", HOW[base]]
    lines.append(USING % (" (on the page: stops the music; a click starts it again)"
                          if base == "web" else ""))
    if base != "web":
        lines.append(OPTIONS % ("SDL's renderer" if base == "linux" else "GDI's StretchBlt"))
    lines += ["Songs", "-----"]
    for i, row in enumerate(disk["songs"]):
        lines.append("%2d. %s - %s (%s; %s, %s; from %s)" % (
            i + 1, row["title"], row["composer"], row["module"], row["format"], row["licence"],
            row["from"]))
    lines += ["", "Hidden tracks (inside the program)", "----------------------------------"]
    for row in disk["hidden"]:
        lines.append("    %s - %s (%s; %s, %s; from %s)" % (
            row["title"], row["composer"], row["module"], row["format"], row["licence"],
            row["from"]))
    lines += ["", "Licences", "--------",
              "korvath is free software under the GNU General Public License, version 3 or (at your",
              "option) any later version (GPL-3.0-or-later). LICENSES/ holds the licence of every",
              "piece this download carries, and LICENSES/README.txt says which is which and where",
              "each module's source is.", ""]
    write(os.path.join(payload, "README.txt"), "\n".join(lines))


def entries(payload):
    """Every file and folder under PAYLOAD, relative, sorted."""
    out = []
    for here, dirs, files in os.walk(payload):
        for name in dirs + files:
            out.append(os.path.relpath(os.path.join(here, name), payload))
    return sorted(out)


def mode_of(path):
    if os.path.isdir(path) or os.access(path, os.X_OK):
        return 0o755
    return 0o644


def pack(payload, top, archive, epoch):
    items = entries(payload)
    if archive.endswith(".tar.gz"):
        raw = io.BytesIO()
        with tarfile.open(fileobj=raw, mode="w", format=tarfile.GNU_FORMAT) as tar:
            for rel in [""] + items:
                path = os.path.join(payload, rel)
                info = tarfile.TarInfo(top + ("/" + rel if rel else ""))
                info.mtime, info.mode, info.uid, info.gid = epoch, mode_of(path), 0, 0
                info.uname = info.gname = ""
                if os.path.isdir(path):
                    info.type = tarfile.DIRTYPE
                    tar.addfile(info)
                else:
                    info.size = os.path.getsize(path)
                    with open(path, "rb") as f:
                        tar.addfile(info, f)
        with open(archive, "wb") as f:
            with gzip.GzipFile(filename="", mode="wb", fileobj=f, mtime=epoch,
                               compresslevel=9) as gz:
                gz.write(raw.getvalue())
    elif archive.endswith(".zip"):
        stamp = time.gmtime(max(epoch, 315532800))[:6]  # zip cannot hold times before 1980
        with zipfile.ZipFile(archive, "w") as z:
            for rel in [""] + items:
                path = os.path.join(payload, rel)
                name = top + ("/" + rel if rel else "")
                info = zipfile.ZipInfo(name + ("/" if os.path.isdir(path) else ""), stamp)
                info.create_system = 3  # Unix, so the modes below are read
                info.external_attr = (mode_of(path) | (0o40000 if os.path.isdir(path) else
                                                       0o100000)) << 16
                if os.path.isdir(path):
                    info.external_attr |= 0x10
                    z.writestr(info, b"")
                else:
                    info.compress_type = zipfile.ZIP_DEFLATED
                    with open(path, "rb") as f:
                        z.writestr(info, f.read(), compresslevel=9)
    else:
        fail("unknown archive kind: " + archive)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("platform", choices=["linux", "windows-x64", "windows-x86", "web"])
    p.add_argument("payload")
    p.add_argument("disk_json")
    p.add_argument("archive")
    p.add_argument("--name", required=True)
    p.add_argument("--version", required=True)
    p.add_argument("--epoch", type=int, required=True)
    p.add_argument("--commit", required=True)
    a = p.parse_args()
    with open(a.disk_json, encoding="utf-8") as f:
        disk = json.load(f)
    readme(a.platform, a.payload, disk, a.version, a.commit)
    licences(a.platform, a.payload, disk, a.commit)
    top = os.path.basename(a.archive)
    top = top[:-len(".tar.gz")] if top.endswith(".tar.gz") else os.path.splitext(top)[0]
    pack(a.payload, top, a.archive, a.epoch)


if __name__ == "__main__":
    main()

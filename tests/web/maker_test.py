#!/usr/bin/env python3
"""The maker's page (build-web/maker/) in headless Chromium over its DevTools protocol, served
from another folder as its download places it (korvath-maker-web/ under the server's root):

sound     a disk of the test's own (`disktool new`, then its own PNG art, modules and
          description, as the kit's test makes it) given to korvathMaker.load: no mistake
mistakes  the same disk with a PNG of the wrong size, a module left out and one damaged: load
          resolves to
          exactly the lines `disktool disk disk.txt --check` prints for that folder
release   korvathMaker.release() and the page's button (Browser.setDownloadBehavior): the
          downloads and SHA256SUMS, the same names as `disktool release` of the same folder with
          the page's engines; each archive unpacked and compared file for file (bytes, and the
          program's mode); the archives' own bytes compared too, and said when they differ; the
          progress bar told of disktool's steps one by one to the last
preview   korvathMaker.play() resolves with the disk's first frame on korvathMaker.canvas: the
          maker's song 1 picture in the panel, and pixel for pixel the first frame of the Linux
          program `disktool release` made of the same folder (under Xvfb); then the folder is
          given again with a module, and then a panel PNG, replaced, and play() timed each time
          with its steps (printed, not asserted), called at once after load() and, for another
          panel PNG, 3 s after it (the preview assembled meanwhile); then release() gives the
          downloads of `disktool release` of that last folder (what the page kept from its runs
          before is what disktool makes anew)
starter   korvathMaker.starter(): a zip of `disktool new`'s folder, file for file; that folder
          given to the page and released, timed (printed, not asserted)
offline   once the page was loaded and a disk checked, with the page's server stopped the page
          loads again (its service worker), checks the disk and makes the same downloads
The disks are served by a server of their own (another origin, allowing the page's fetches).

    maker_test.py MAKER_DIR DISKTOOL WORK [--case NAME]
MAKER_DIR is the page's folder with engines/ (scripts/maker.sh); DISKTOOL the Linux build's.
"""
import base64
import hashlib
import io
import os
import re
import shutil
import subprocess
import sys
import tarfile
import time
import zipfile

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "maker"))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, os.path.join(ROOT, "tests", "release"))
sys.path.insert(0, HERE)
import cdp  # noqa: E402
import kit_test  # noqa: E402
import maker  # noqa: E402
import page_test  # noqa: E402
import fixtures  # noqa: E402
import places  # noqa: E402
from xdisplay import Display  # noqa: E402
from page_test import Failure, check  # noqa: E402


class Disk:
    """A disk folder of the test's own, as kit_test's write_own_disk makes it."""

    def __init__(self, folder):
        self.mydisk = folder


def make_disks(disktool, work):
    good = os.path.join(work, "host", "disks", "good")
    os.makedirs(os.path.dirname(good))
    subprocess.run([disktool, "new", good], check=True, stdout=subprocess.DEVNULL)
    kit_test.write_own_disk(Disk(good))
    bad = os.path.join(work, "host", "disks", "bad")
    shutil.copytree(good, bad)
    # A song picture of the wrong size, and song 3's module left out.
    with open(os.path.join(bad, "art", "s03.png"), "wb") as f:
        f.write(maker.png_bytes(100, 80, [(x, y, 0) for y in range(80) for x in range(100)]))
    missing = os.path.join(bad, "songs", os.path.basename(kit_test.DEBIAN_MUSIC[2]))
    os.remove(missing)
    # Song 4's module damaged: the sound layer refuses it (the web engine's, in the page).
    with open(os.path.join(bad, "songs", os.path.basename(kit_test.DEBIAN_MUSIC[3])), "wb") as f:
        f.write(b"not a module " * 40)
    # `disktool new`'s starter as it is.
    subprocess.run([disktool, "new", os.path.join(work, "host", "disks", "starter")], check=True,
                   stdout=subprocess.DEVNULL)
    # The good disk given again with one file replaced: a song's module, or a panel picture.
    module = os.path.join(work, "host", "disks", "module")
    shutil.copytree(good, module)
    with open(os.path.join(module, "songs", "tune-12.mod"), "wb") as f:
        f.write(kit_test.mod_file(40))
    for name, k in (("panel", 45), ("panel-later", 46)):
        panel = os.path.join(work, "host", "disks", name)
        shutil.copytree(good, panel)
        with open(os.path.join(panel, "art", "s05.png"), "wb") as f:
            f.write(maker.png_bytes(160, 230, maker.panel_art(k)))
    return good, bad


def files_of(folder):
    out = []
    for top, _, names in os.walk(folder):
        for name in names:
            out.append(os.path.relpath(os.path.join(top, name), folder))
    return sorted(out)


def give(browser, url, folder):
    """korvathMaker.load of FOLDER's files (fetched from the server, named by their paths in
    it): its answer."""
    names = files_of(folder)
    return browser.eval("""(async () => {
        const names = %s;
        const files = await Promise.all(names.map(async (n) => {
            const r = await fetch(%s + n.split('/').map(encodeURIComponent).join('/'));
            return new File([await r.blob()], n);
        }));
        return await window.korvathMaker.load(files);
    })()""" % (repr(names), repr(url)))


def native_check(disktool, folder):
    """`disktool disk disk.txt --check` in FOLDER: (its mistakes, its warnings)."""
    run = subprocess.run([disktool, "disk", "disk.txt", "--check"], cwd=folder,
                         capture_output=True, text=True)
    lines = run.stderr.splitlines()
    warnings = [line for line in lines if line.startswith("disktool: warning: ")]
    lines = [line for line in lines if line not in warnings]
    if run.returncode == 0:
        return [], warnings
    check(lines and "mistake" in lines[-1], "disktool's last line counts: %r" % lines[-1:])
    return lines[:-1], warnings


def native_mistakes(disktool, folder):
    mistakes, _ = native_check(disktool, folder)
    check(mistakes, "disktool --check refused the damaged disk")
    return mistakes


def case_sound(browser, url, good, disktool):
    expect, warnings = native_check(disktool, good)
    check(expect == [], "disktool finds no mistake in the test's own disk: %r" % expect)
    mistakes = give(browser, url + "good/", good)
    check(mistakes == [], "the test's own disk has no mistakes in the page: %r" % mistakes)
    # Warnings are shown, not returned.
    shown = browser.eval("document.getElementById('warnings').textContent")
    for line in warnings:
        check(line[len("disktool: "):] in shown, "the page shows the warning %r" % line)


def case_mistakes(browser, url, bad, disktool):
    expect = native_mistakes(disktool, bad)
    check(any("s03.png" in line for line in expect) and
          any("area5-game.mod" in line for line in expect) and
          any("gardien-go.mod" in line for line in expect),
          "disktool names the PNG and the module: %r" % expect)
    got = give(browser, url + "bad/", bad)
    check(len(got) == len(expect), "the page's mistakes are disktool's:\n  page %r\n  disktool %r"
          % (got, expect))
    for page, native in zip(got, expect):
        if page == native:
            continue
        # A module libopenmpt gives up on by throwing: the web build has no C++ exceptions, so
        # the web engine's sound layer stops and says so in its own words; the file, the rule and
        # the role are disktool's.
        trap = re.match(r"(.*): the sound layer cannot open it \(libopenmpt: not a module it can "
                        r"read \(.*\)\); (.*)$", page)
        told = re.match(r"(.*): the sound layer cannot open it \(libopenmpt: .*\); (.*)$", native)
        check(trap and told and trap.groups() == told.groups(),
              "the page's mistake is disktool's:\n  page %r\n  disktool %r" % (page, native))
        print("maker: libopenmpt's reason is the web engine's for %s: %r" % (told.group(1), page))
    shown = browser.eval("document.getElementById('mistakes').textContent")
    for line in got:
        check(line.split(": ", 1)[1] in shown, "the page lists %r" % line)


def unpack(name, data):
    """{path: (bytes, executable)} of an archive's files."""
    out = {}
    if name.endswith(".zip"):
        with zipfile.ZipFile(io.BytesIO(data)) as z:
            for info in z.infolist():
                if not info.is_dir():
                    out[info.filename] = (z.read(info), bool((info.external_attr >> 16) & 0o111))
    else:
        with tarfile.open(fileobj=io.BytesIO(data)) as t:
            for member in t.getmembers():
                if member.isfile():
                    out[member.name] = (t.extractfile(member).read(), bool(member.mode & 0o111))
    return out


def compare_downloads(page, native, what):
    check(sorted(page) == sorted(native), "%s: the page's downloads %r, disktool's %r" %
          (what, sorted(page), sorted(native)))
    differ = []
    for name in sorted(native):
        if name == "SHA256SUMS" or page[name] == native[name]:
            continue
        differ.append(name)
        if name.endswith((".zip", ".tar.gz")):
            a, b = unpack(name, page[name]), unpack(name, native[name])
            check(sorted(a) == sorted(b), "%s: %s holds %r, disktool's %r" %
                  (what, name, sorted(a), sorted(b)))
            for path in b:
                check(a[path] == b[path], "%s: %s: %s differs from disktool's" % (what, name, path))
        else:
            check(False, "%s: %s differs from disktool's" % (what, name))
    if differ:
        print("maker: %s: the archives' bytes differ from disktool's (their files do not): %s" %
              (what, ", ".join(differ)))
        sums = page["SHA256SUMS"].decode()
        for name in differ:
            check(hashlib.sha256(page[name]).hexdigest() + "  " + name in sums,
                  "%s: SHA256SUMS holds %s's sum" % (what, name))
    else:
        check(page["SHA256SUMS"] == native["SHA256SUMS"], "%s: SHA256SUMS differs" % what)
        print("maker: %s: every download byte for byte disktool's" % what)


def native_release(disktool, good, maker_dir, work):
    """`disktool release` of the disk with the page's engines: {name: bytes}."""
    native_dir = os.path.join(work, "native-dist" + ("" if os.path.basename(good) == "good" else
                                                     "-" + os.path.basename(good)))
    if not os.path.isdir(native_dir):
        subprocess.run([disktool, "release", "disk.txt", "--engines",
                        os.path.join(maker_dir, "engines"), "--out", native_dir], cwd=good,
                       check=True, stdout=subprocess.DEVNULL)
    return {n: open(os.path.join(native_dir, n), "rb").read() for n in os.listdir(native_dir)}


def released(browser):
    """korvathMaker.release()'s downloads: {name: bytes}."""
    listed = browser.eval("""(async () => {
        const out = [];
        for (const f of await window.korvathMaker.release()) {
            const b = new Uint8Array(await f.blob.arrayBuffer());
            let s = '';
            for (let i = 0; i < b.length; i += 0x8000)
                s += String.fromCharCode.apply(null, b.subarray(i, i + 0x8000));
            out.push([f.name, btoa(s)]);
        }
        return out;
    })()""")
    return {n: base64.b64decode(b) for n, b in listed}


def case_release(browser, url, good, disktool, maker_dir, work):
    native = native_release(disktool, good, maker_dir, work)
    give(browser, url + "good/", good)
    started = time.time()
    page = released(browser)
    print("maker: release() took %.1f s" % (time.time() - started))
    compare_downloads(page, native, "release()")
    # The progress bar followed disktool's steps to the last.
    steps = [p for p in browser.eval("window.korvathMaker.progress") if "written" in p[2] or
             p[2] in ("art converted", "downloads packed")]
    check([p[0] for p in steps] == sorted({p[0] for p in steps}) and steps and
          steps[-1][:3] == [steps[-1][1], steps[-1][1], "downloads written"] and
          any(p[2] == "art converted" for p in steps),
          "release()'s progress went step by step to the last: %r" % steps)

    # The page's button, its downloads saved by the browser.
    saved = os.path.join(work, "downloads")
    os.makedirs(saved)
    try:
        browser.call("Browser.setDownloadBehavior", behavior="allow", downloadPath=saved)
    except OSError:
        browser.call("Page.setDownloadBehavior", behavior="allow", downloadPath=saved)
    browser.eval("document.getElementById('release').click()")
    deadline = time.time() + 120
    while True:
        done = [n for n in os.listdir(saved) if not n.endswith(".crdownload")]
        if sorted(done) == sorted(native):
            break
        check(time.time() < deadline, "the button's downloads: %r" % sorted(os.listdir(saved)))
        time.sleep(0.2)
    time.sleep(0.5)
    compare_downloads({n: open(os.path.join(saved, n), "rb").read() for n in native}, native,
                      "the button")


def play(browser):
    """korvathMaker.play() as from a click (browsers start sound only from one): the seconds it
    took to the first frame."""
    started = time.time()
    result = browser.call("Runtime.evaluate", expression="window.korvathMaker.play().then(() => "
                          "true)", userGesture=True, awaitPromise=True, returnByValue=True)
    if "exceptionDetails" in result:
        raise Failure("play(): %s" % result["exceptionDetails"].get("exception", {})
                      .get("description", result["exceptionDetails"].get("text")))
    return time.time() - started


def case_preview(browser, url, good, disktool, maker_dir, work):
    give(browser, url + "good/", good)
    first = play(browser)
    frame = page_test.read_frame(browser, "window.korvathMaker.canvas")
    check(len(frame) == 350 * 250 * 4, "the canvas is the frame's size")
    # The maker's song 1 picture (song00.gif, converted by the native disktool) in the panel.
    art = os.path.join(work, "native-art")
    subprocess.run([disktool, "art", "disk.txt", art], cwd=good, check=True)
    picture = page_test.decode_picture(disktool, art, "song00.gif", work)
    check(page_test.panel_matches(frame, picture[2]),
          "the preview's first frame shows the maker's song 1 picture in the panel")
    # The same first frame as the native program's: the Linux download of `disktool release`.
    native = native_first_frame(disktool, good, maker_dir, work)
    check(all(frame[i] == 255 for i in range(3, len(frame), 4)), "the canvas is opaque")
    differ = [(p % page_test.W, p // page_test.W) for p in range(page_test.W * page_test.H)
              if native[3 * p:3 * p + 3] != frame[4 * p:4 * p + 3]]
    # The Linux program's frame is grabbed from the screen a moment after it shows song 1: on a
    # busy machine its clock may have reached 00:01 by then. Only the clock's digits may differ.
    check(all(page_test.in_clock(x, y) for x, y in differ),
          "the preview's first frame differs from the Linux program's at %d pixels, e.g. %r"
          % (len(differ), differ[:5]))
    print("maker: the preview's first frame is the Linux program's, pixel for pixel%s" %
          (" but the clock's digits (a second later there)" if differ else ""))
    print("maker: play() to the first frame: %.1f s" % first)
    print_steps(browser)
    # Played again after the files are given again with one replaced: measured, not asserted.
    # Played at once after load(), and then as a maker does, who reads the check's answer first.
    for what, name, wait in (("a module", "module", 0), ("a panel PNG", "panel", 0),
                             ("a panel PNG", "panel-later", 3)):
        started = time.time()
        check(give(browser, url + name + "/", os.path.join(os.path.dirname(good), name)) == [],
              "the disk with %s replaced checks sound" % what)
        loaded = time.time() - started
        time.sleep(wait)
        again = play(browser)
        print("maker: %s replaced: load() %.1f s, then %s play() to the first frame %.1f s" %
              (what, loaded, "%d s later" % wait if wait else "at once", again))
        print_steps(browser)
    # What the page kept from the runs before is what disktool makes of this folder anew.
    panel = os.path.join(os.path.dirname(good), "panel-later")
    compare_downloads(released(browser), native_release(disktool, panel, maker_dir, work),
                      "release() after the replacements")


def native_first_frame(disktool, good, maker_dir, work):
    """The Linux download `disktool release` makes of the disk, run under Xvfb: its first frame
    showing song 1 (RGB bytes, rows top to bottom)."""
    native = native_release(disktool, good, maker_dir, work)
    name = next(n for n in native if n.endswith("-linux-x86_64.tar.gz"))
    folder = os.path.join(work, "native-linux")
    shutil.rmtree(folder, ignore_errors=True)
    with tarfile.open(fileobj=io.BytesIO(native[name])) as t:
        t.extractall(folder)
    top = os.path.join(folder, os.listdir(folder)[0])
    song1 = maker.expected_panel(Args(disktool), top, "song00.gif", work)
    fixtures.DISKTOOL = disktool
    display = Display(depth=24)
    try:
        run = places.PlacedRun(os.path.join(good, "disk.txt"), display, work, "native",
                               os.path.join(top, "korvath"), top)
    except BaseException:
        display.close()
        raise
    try:
        run.wait_window(20)
        check(run.window[3:] == (page_test.W, page_test.H), "the Linux program's window is "
              "%dx%d" % run.window[3:])
        maker.wait_panel(run, song1, "song 1's picture in the Linux program")
        shot = display.screenshot()
    finally:
        run.finish()
        display.close()
    x, y = run.window[1:3]
    return b"".join(shot.raw[3 * ((y + row) * shot.width + x):
                             3 * ((y + row) * shot.width + x + page_test.W)]
                    for row in range(page_test.H))


class Args:
    def __init__(self, disktool):
        self.disktool = disktool


def print_steps(browser):
    """The last play()'s steps, as the page measured them."""
    for what, ms in browser.eval("window.korvathMaker.playSteps"):
        print("maker:   %6d ms  %s" % (ms, what))


def case_starter(browser, url, starter, disktool, work):
    native = os.path.join(work, "native-new")
    subprocess.run([disktool, "new", native], check=True, stdout=subprocess.DEVNULL)
    text = browser.eval("""(async () => {
        const b = new Uint8Array(await (await window.korvathMaker.starter()).arrayBuffer());
        let s = '';
        for (let i = 0; i < b.length; i += 0x8000)
            s += String.fromCharCode.apply(null, b.subarray(i, i + 0x8000));
        return btoa(s);
    })()""")
    with zipfile.ZipFile(io.BytesIO(base64.b64decode(text))) as z:
        got = {n.split("/", 1)[1]: z.read(n) for n in z.namelist() if not n.endswith("/")}
    want = files_of(native)
    check(sorted(got) == want, "the starter zip holds %r, disktool new %r" % (sorted(got), want))
    for name in want:
        check(got[name] == open(os.path.join(native, name), "rb").read(),
              "the starter zip's %s is disktool new's" % name)
    # The starter given to the page as it is and released: timed on its own (not asserted).
    check(give(browser, url + "starter/", starter) == [], "the starter checks sound")
    started = time.time()
    names = browser.eval("window.korvathMaker.release().then(files => files.map(f => f.name))")
    print("maker: release() of the starter took %.1f s" % (time.time() - started))
    check(len(names) == 6 and "SHA256SUMS" in names, "the starter's downloads: %r" % names)


def case_offline(browser, page, server, disks_url, good, disktool, maker_dir, work):
    browser.wait("navigator.serviceWorker.controller !== null || "
                 "(location.reload(), false)", 30, "the page's service worker to control it")
    check(give(browser, disks_url + "good/", good) == [], "the disk checks sound")
    browser.wait("caches.open('korvath-maker').then(c => c.keys()).then(k => k.length >= %d)" %
                 (len(open(os.path.join(work, "host", "korvath-maker-web", "kit.txt")).read()
                      .split()) + 6), 60, "the kit's files kept")
    native = native_release(disktool, good, maker_dir, work)
    server.close()
    browser.call("Page.navigate", url=page)
    browser.wait("typeof window.korvathMaker === 'object'", 30, "the page from its service worker")
    check(give(browser, disks_url + "good/", good) == [], "offline, the disk checks sound")
    listed = browser.eval("""(async () => {
        const out = [];
        for (const f of await window.korvathMaker.release())
            out.push([f.name, Array.from(new Uint8Array(await crypto.subtle.digest('SHA-256',
                await f.blob.arrayBuffer()))).map(b => b.toString(16).padStart(2, '0')).join('')]);
        return out;
    })()""")
    got = dict(listed)
    check(sorted(got) == sorted(native), "offline, the downloads %r" % sorted(got))
    sums = native["SHA256SUMS"].decode()
    for name in got:
        if name != "SHA256SUMS":
            check("%s  %s" % (got[name], name) in sums, "offline, %s is disktool's" % name)


class Shared(page_test.Quiet):
    """The disks' server: any page may fetch from it."""

    def end_headers(self):
        self.send_header("Access-Control-Allow-Origin", "*")
        super().end_headers()


class DiskServer(page_test.Server):
    def __init__(self, folder):
        import functools
        import http.server
        import threading
        handler = functools.partial(Shared, directory=folder)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.url = "http://127.0.0.1:%d/" % self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()


CASES = ["sound", "mistakes", "release", "preview", "starter", "offline"]


def main():
    args = sys.argv[1:]
    only = None
    if len(args) == 5 and args[3] == "--case":
        only = args[4]
        args = args[:3]
    if len(args) != 3 or (only and only not in CASES):
        print(__doc__, file=sys.stderr)
        return 2
    maker_dir, disktool, work = (os.path.abspath(a) for a in args)
    if not os.path.isfile(os.path.join(maker_dir, "engines", "release", "engines.txt")):
        print("maker: FAILED: no engines in %s (scripts/maker.sh stages them from the four "
              "engines' builds)" % maker_dir, file=sys.stderr)
        return 1
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    good, bad = make_disks(disktool, work)
    # Served as its download places it: a folder of its own under the server's root.
    shutil.copytree(maker_dir, os.path.join(work, "host", "korvath-maker-web"))
    server = page_test.Server(os.path.join(work, "host"))
    disks = DiskServer(os.path.join(work, "host", "disks"))
    browser = cdp.Browser()
    failed = []
    try:
        page = server.url + "korvath-maker-web/"
        for case in CASES:
            if only and case != only:
                continue
            browser.call("Page.navigate", url=page)
            browser.wait("typeof window.korvathMaker === 'object'", 30, "the maker's page")
            started = time.time()
            try:
                if case == "sound":
                    case_sound(browser, disks.url, good, disktool)
                elif case == "mistakes":
                    case_mistakes(browser, disks.url, bad, disktool)
                elif case == "release":
                    case_release(browser, disks.url, good, disktool, maker_dir, work)
                elif case == "preview":
                    case_preview(browser, disks.url, good, disktool, maker_dir, work)
                elif case == "starter":
                    case_starter(browser, disks.url, os.path.join(os.path.dirname(good), "starter"),
                                 disktool, work)
                elif case == "offline":
                    case_offline(browser, page, server, disks.url, good, disktool, maker_dir, work)
                print("maker: %s passed (%.1f s)" % (case, time.time() - started))
            except (Failure, AssertionError, OSError) as e:
                failed.append(case)
                print("maker: %s FAILED: %s" % (case, e))
    finally:
        browser.close()
        server.close()
        disks.close()
    wasm = os.path.getsize(os.path.join(maker_dir, "disktool.wasm"))
    print("maker: the page's own wasm (disktool.wasm) is %d bytes" % wasm)
    if wasm > 1_500_000:
        failed.append("size")
        print("maker: size FAILED: disktool.wasm is more than 1.5 MB")
    print("maker: %d passed, %d failed" % (len([c for c in CASES if not only or c == only]) -
                                           len([f for f in failed if f != "size"]), len(failed)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

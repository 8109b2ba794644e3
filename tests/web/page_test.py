"""The disk's web page in headless Chromium, driven over the DevTools protocol: the frame on the
canvas against the disk's pictures, a click on the ring at the page's scale, the first five
seconds of sound against libopenmpt's own render, Escape and the click that starts the disk
afresh (after a ring click, a hidden track and an advance), the songs advancing while the page is
hidden in a background tab, songs named with '#' and '%', the Media Session (credits, artwork,
next and previous track, pause), and a missing module's message on the page.

    page_test.py [--case NAME] PAGE_DIR DISKTOOL PICTURES_DIR WORK_DIR NAMED_PAGE_DIR

--case runs that case alone (after the first, "disk", when it goes on from it); a case that
cannot run fails.

NAMED_PAGE_DIR holds the page of tests/web/named_disk.txt (index.html, the engine's files and
korvath.dat, the archive with its song table); it is served with PAGE_DIR's songs under its
names.
"""
import base64
import ctypes
import ctypes.util
import functools
import http.server
import json
import math
import os
import re
import shutil
import struct
import sys
import threading
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cdp import Browser  # noqa: E402

W, H = 350, 250
PANEL = (178, 10, 160, 230)     # x, y, width, height of the song's picture
CLOCK = (300, 19, 335, 28)      # x0, y0, x1, y1 around the clock's digits
DIAL_CENTRE = (40, 180)
NEXT_ORDER = (108, 190)         # a frame pixel of the next-order button, off the ring
SEGMENT = 2 * math.pi / 13
RATE, CAPTURE_FRAMES = 44100, 5 * 44100
# The page and the engine's files: the program and its sound thread.
PAGE_FILES = ("index.html", "korvath.js", "korvath.wasm", "korvath-sound.js", "korvath-sound.wasm",
              "service-worker.js", "manifest.webmanifest", "icon-192.png", "icon-512.png")


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


# ---- pictures: disktool's PNG of a picture, and what the canvas shows for it

def read_png(path):
    """8-bit RGB or grey PNG, not interlaced: (width, height, rows of (r, g, b))."""
    data = open(path, "rb").read()
    check(data[:8] == b"\x89PNG\r\n\x1a\n", "%s is not a PNG" % path)
    pos, idat, width = 8, b"", 0
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            check(depth == 8 and colour in (0, 2) and interlace == 0, "%s: unusual PNG" % path)
            channels = 3 if colour == 2 else 1
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        prev = line
        if channels == 1:
            rows.append([(v, v, v) for v in line])
        else:
            rows.append([tuple(line[3 * x:3 * x + 3]) for x in range(width)])
    return width, height, rows


def on_canvas(colour):
    """The canvas bytes of a palette colour: its 5-6-5 value (the colour table keeps the top
    bits), widened by the converter (red and blue x 255 / 31, green in two three-bit halves)."""
    r, g, b = colour[0] >> 3, colour[1] >> 2, colour[2] >> 3
    return (r * 255 // 31, (g & 7) * 255 // 63 + (g & 0x38) * 255 // 63, b * 255 // 31)


def decode_picture(disktool, pictures, name, work):
    out = os.path.join(work, name + ".png")
    if not os.path.exists(out):
        import subprocess
        subprocess.run([disktool, "decode", os.path.join(pictures, name), out], check=True,
                       stdout=subprocess.DEVNULL)
    return read_png(out)


def in_clock(x, y):
    return CLOCK[0] <= x < CLOCK[2] and CLOCK[1] <= y < CLOCK[3]


def background_points():
    """Frame pixels only the background covers while the dial is at rest: right of the dial's
    square and outside the panel and the clock, and above the dial's square."""
    px, py, pw, ph = PANEL
    for y in range(H):
        for x in range(W):
            in_panel = px <= x < px + pw and py <= y < py + ph
            if (x >= 168 or y < 52) and not in_panel and not in_clock(x, y):
                yield x, y


def compare(frame, expect_at, points, what, limit=5):
    bad = []
    for x, y in points:
        i = 4 * (y * W + x)
        got = tuple(frame[i:i + 4])
        want = expect_at(x, y) + (255,)
        if got != want:
            bad.append((x, y, got, want))
            if len(bad) >= limit:
                break
    check(not bad, "%s: canvas differs at %s" % (what, bad))


def panel_points():
    px, py, pw, ph = PANEL
    return [(x, y) for y in range(py, py + ph) for x in range(px, px + pw) if not in_clock(x, y)]


def panel_matches(frame, pic):
    px, py, pw, ph = PANEL
    for x, y in panel_points():
        i = 4 * (y * W + x)
        if tuple(frame[i:i + 3]) != on_canvas(pic[y - py][x - px]) or frame[i + 3] != 255:
            return False
    return True


# ---- sound: libopenmpt's own render, as the sound layer asks for it

def openmpt():
    return ctypes.CDLL(ctypes.util.find_library("openmpt") or "libopenmpt.so.0")


def module_orders(module_path):
    """A module's length in orders, as the sound layer counts them, and its last order's length
    in seconds."""
    lib = openmpt()
    lib.openmpt_module_create_from_memory2.restype = ctypes.c_void_p
    lib.openmpt_module_create_from_memory2.argtypes = [ctypes.c_char_p, ctypes.c_size_t] + \
        [ctypes.c_void_p] * 7
    lib.openmpt_module_get_num_orders.argtypes = [ctypes.c_void_p]
    lib.openmpt_module_get_duration_seconds.argtypes = [ctypes.c_void_p]
    lib.openmpt_module_get_duration_seconds.restype = ctypes.c_double
    lib.openmpt_module_set_position_order_row.argtypes = [ctypes.c_void_p, ctypes.c_int32,
                                                          ctypes.c_int32]
    lib.openmpt_module_set_position_order_row.restype = ctypes.c_double
    lib.openmpt_module_destroy.argtypes = [ctypes.c_void_p]
    data = open(module_path, "rb").read()
    module = lib.openmpt_module_create_from_memory2(data, len(data), *([None] * 7))
    check(module, "libopenmpt could not load %s" % module_path)
    orders = lib.openmpt_module_get_num_orders(module)
    last = lib.openmpt_module_get_duration_seconds(module) - \
        lib.openmpt_module_set_position_order_row(module, orders - 1, 0)
    lib.openmpt_module_destroy(module)
    return orders, last


@functools.lru_cache(maxsize=None)
def native_render(module_path, frames):
    """The first `frames` stereo frames of a module as the sound layer asks libopenmpt for them
    (played once, undithered): little-endian 16-bit samples."""
    lib = openmpt()

    class Ctl(ctypes.Structure):
        _fields_ = [("ctl", ctypes.c_char_p), ("value", ctypes.c_char_p)]

    lib.openmpt_module_create_from_memory2.restype = ctypes.c_void_p
    lib.openmpt_module_create_from_memory2.argtypes = [
        ctypes.c_char_p, ctypes.c_size_t, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p,
        ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p, ctypes.POINTER(Ctl)]
    lib.openmpt_module_ctl_set_integer.argtypes = [ctypes.c_void_p, ctypes.c_char_p,
                                                   ctypes.c_int64]
    lib.openmpt_module_set_repeat_count.argtypes = [ctypes.c_void_p, ctypes.c_int32]
    lib.openmpt_module_read_interleaved_stereo.restype = ctypes.c_size_t
    lib.openmpt_module_read_interleaved_stereo.argtypes = [
        ctypes.c_void_p, ctypes.c_int32, ctypes.c_size_t, ctypes.POINTER(ctypes.c_int16)]
    lib.openmpt_module_destroy.argtypes = [ctypes.c_void_p]
    data = open(module_path, "rb").read()
    ctls = (Ctl * 2)(Ctl(b"play.at_end", b"stop"), Ctl(None, None))
    module = lib.openmpt_module_create_from_memory2(data, len(data), None, None, None, None,
                                                    None, None, ctls)
    check(module, "libopenmpt could not load %s" % module_path)
    lib.openmpt_module_set_repeat_count(module, 0)
    lib.openmpt_module_ctl_set_integer(module, b"dither", 0)
    out = bytearray()
    chunk = (ctypes.c_int16 * (2 * 1024))()
    while len(out) < frames * 4:
        got = lib.openmpt_module_read_interleaved_stereo(module, RATE, 1024, chunk)
        if got == 0:
            break
        out += bytes(chunk)[:got * 4]
    lib.openmpt_module_destroy(module)
    return bytes(out[:frames * 4])


@functools.lru_cache(maxsize=None)
def native_hash(module_path):
    out = native_render(module_path, CAPTURE_FRAMES)
    h = 0xCBF29CE484222325
    for byte in out:
        h = ((h ^ byte) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return "%016x" % h, len(out) // 4


# ---- the page

class Server:
    """The page's folder on 127.0.0.1, as any static host serves it (on PORT, else any)."""

    def __init__(self, folder, port=0):
        handler = functools.partial(Quiet, directory=folder)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
        self.url = "http://127.0.0.1:%d/" % self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class Quiet(http.server.SimpleHTTPRequestHandler):
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map,
                          **{".wasm": "application/wasm", ".js": "text/javascript",
                             ".webmanifest": "application/manifest+json"})

    def log_message(self, *args):
        pass


def open_page(browser, url):
    """The page loaded and, once it says "Click to start", clicked (not when it has stopped with
    a message before that: a damaged archive stops it while it loads)."""
    browser.call("Page.navigate", url=url)
    browser.wait("typeof Module !== 'undefined' && (Module.korvathReady === true || "
                 "!!Module.korvathMessage)", 30, "the page to fetch its files")
    if not browser.eval("Module.korvathReady === true"):
        return
    x, y = browser.eval("(() => { const r = document.getElementById('start')"
                        ".getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()")
    browser.click(x, y)


def read_frame(browser, canvas="document.getElementById('screen')"):
    """The frame's pixels (RGBA) from the canvas the JavaScript expression `canvas` names."""
    text = browser.eval("""(() => {
        const c = %s;
        const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
        let s = '';
        for (let i = 0; i < d.length; i += 0x8000)
            s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
        return btoa(s);
    })()""" % canvas)
    return base64.b64decode(text)


def wait_panel(browser, picture, failure):
    """Waits up to 5 s for the canvas's panel to show `picture` (a decoded picture)."""
    _, _, pixels = picture
    deadline = time.time() + 5
    while not panel_matches(read_frame(browser), pixels):
        check(time.time() < deadline, failure)
        time.sleep(0.1)


def frame_point_on_page(browser, fx, fy):
    """Page coordinates of the centre of frame pixel (fx, fy) on the scaled canvas."""
    r = browser.eval("(() => { const r = document.getElementById('screen')"
                     ".getBoundingClientRect(); return [r.x, r.y, r.width, r.height]; })()")
    return r[0] + (fx + 0.5) * r[2] / W, r[1] + (fy + 0.5) * r[3] / H, r


def click_frame(browser, fx, fy):
    """A click on frame pixel (fx, fy), then a wait until the frame routine has taken it: a
    button's pass presents nothing, the next one does."""
    shown = browser.eval("Module.korvathFrames")
    x, y, _ = frame_point_on_page(browser, fx, fy)
    browser.click(x, y)
    browser.wait("Module.korvathFrames >= %d" % (shown + 2), 5, "frames after a click")
    return x, y


def differs_outside_clock(frame, reference):
    """The first frame pixel outside the clock where the two frames differ, or None."""
    for y in range(H):
        row = 4 * y * W
        if frame[row:row + 4 * W] == reference[row:row + 4 * W]:
            continue
        for x in range(W):
            i = row + 4 * x
            if not in_clock(x, y) and frame[i:i + 4] != reference[i:i + 4]:
                return x, y, tuple(frame[i:i + 4]), tuple(reference[i:i + 4])
    return None


def where(x, y):
    px, py, pw, ph = PANEL
    if px <= x < px + pw and py <= y < py + ph:
        return "the panel"
    return "the dial" if x < 168 and y >= 52 else "the background"


def wasm_sizes(page):
    """The .wasm files the page loads, and their sizes together."""
    sizes = {name: os.path.getsize(os.path.join(page, name))
             for name in PAGE_FILES if name.endswith(".wasm")}
    return "%s bytes together (%s)" % (format(sum(sizes.values()), ","), ", ".join(
        "%s %s" % (name, format(size, ",")) for name, size in sorted(sizes.items())))


def case_disk(browser, url, pics, module1, work, state, results):
    open_page(browser, url)
    browser.wait("Module.korvathFrames >= 3", 10, "the first frames")
    first_ms = browser.eval("Module.korvathFirstFrameMs")
    steps = browser.eval("Module.korvathStartSteps || {}")
    results["first frame after the click (ms)"] = "%d (%s)" % (round(first_ms), ", ".join(
        "%s %d" % (step, ms) for step, ms in sorted(steps.items(), key=lambda s: s[1])))
    frame = read_frame(browser)
    check(len(frame) == W * H * 4, "canvas is not %d x %d" % (W, H))
    _, _, bg = pics["tlorin.gif"]
    compare(frame, lambda x, y: on_canvas(bg[y][x]), background_points(), "background")
    _, _, song1 = pics["song00.gif"]
    px, py = PANEL[0], PANEL[1]
    compare(frame, lambda x, y: on_canvas(song1[y - py][x - px]), panel_points(),
            "song 1's panel")
    results["frame"] = "background and song 1's panel equal the pictures through the converter"
    # The start's whole frame (song 1, the dial at segment 1 while the first order plays): what
    # a start after Escape must show again.
    state["start frame"] = frame

    # Twice the frame's size on this 900 x 700 window, the frame's shape kept.
    _, _, rect = frame_point_on_page(browser, 0, 0)
    check(abs(rect[2] - 2 * W) < 0.5 and abs(rect[3] - 2 * H) < 0.5,
          "canvas shown at %r, not 700 x 500" % rect)

    # The first five seconds the page fed WebAudio.
    sound = browser.wait("Module.korvathSound", 15, "five seconds of sound")
    want, frames = native_hash(module1)
    check(frames == CAPTURE_FRAMES, "native render gave %d frames" % frames)
    check(sound["frames"] == CAPTURE_FRAMES and sound["fnv1a64"] == want,
          "sound fed to WebAudio %r, libopenmpt's own render %s" % (sound, want))
    results["sound"] = ("first 5 s of song 1, made in %s, equal libopenmpt's native render "
                        "(FNV-1a %s)" % (browser.eval("Module.korvathSoundThread"), want))


# What the page's sound output plays, recorded inside the page: every node the page connects to
# the speakers is also connected to a recorder on the audio thread, which keeps its samples (as
# 16-bit, the exact inverse of the page's scaling) until the test asks for them.
RECORDER = """
class KorvathRecorder extends AudioWorkletProcessor {
  constructor() {
    super();
    this.chunks = [];
    this.port.onmessage = () => {
      let n = 0;
      for (const c of this.chunks) n += c.length;
      const all = new Int16Array(n);
      n = 0;
      for (const c of this.chunks) { all.set(c, n); n += c.length; }
      this.port.postMessage(all, [all.buffer]);
    };
  }
  process(inputs) {
    const input = inputs[0];
    if (input.length) {
      const left = input[0], right = input[1] || input[0], c = new Int16Array(2 * left.length);
      for (let i = 0; i < left.length; i++) {
        c[2 * i] = Math.round(left[i] * 32768);
        c[2 * i + 1] = Math.round(right[i] * 32768);
      }
      this.chunks.push(c);
    }
    return true;
  }
}
registerProcessor("korvath-recorder", KorvathRecorder);
"""
RECORD_SOUND = """
(() => {
  const url = URL.createObjectURL(new Blob([%s], {type: "text/javascript"}));
  const connect = AudioNode.prototype.connect;
  AudioNode.prototype.connect = function (target, ...rest) {
    const result = connect.call(this, target, ...rest);
    if (target instanceof AudioDestinationNode) {
      const source = this, context = this.context;
      context.korvathRecorderModule = context.korvathRecorderModule ||
                                      context.audioWorklet.addModule(url);
      context.korvathRecorderModule.then(() => {
        const recorder = new AudioWorkletNode(context, "korvath-recorder");
        connect.call(source, recorder);
        connect.call(recorder, context.destination); // it outputs silence
        window.korvathRecorder = recorder;
      });
    }
    return result;
  };
})();
""" % json.dumps(RECORDER)


def recorded_sound(browser):
    """The page's recorded output: little-endian 16-bit stereo samples."""
    return base64.b64decode(browser.eval("""(async () => {
        const r = window.korvathRecorder;
        const all = await new Promise(done => {
            r.port.onmessage = e => done(e.data);
            r.port.postMessage("get");
        });
        const b = new Uint8Array(all.buffer);
        let s = '';
        for (let i = 0; i < b.length; i += 0x8000)
            s += String.fromCharCode.apply(null, b.subarray(i, i + 0x8000));
        return btoa(s);
    })()"""))


def first_difference(heard, render):
    """Where the sound heard (from its first sound on) leaves the render: (frames from the first
    sound, frames heard that are not the music in order, frames of the music skipped); None
    when it never does. The heard stream is found in the render by its first 1,024 frames."""
    start = next((i for i in range(0, len(heard), 4) if heard[i:i + 4] != bytes(4)), None)
    check(start is not None, "the page played only silence")
    heard = heard[start:]

    def find(piece, after=0):
        at = render.find(piece, after)
        while at >= 0 and at % 4:
            at = render.find(piece, at + 1)
        return at

    at = find(heard[:4096])
    check(at >= 0, "the first sound heard is nowhere in libopenmpt's render of song 1")
    n = min(len(heard), len(render) - at)
    if heard[:n] == render[at:at + n]:
        return None
    i = next(i for i in range(0, n, 4) if heard[i:i + 4] != render[at + i:at + i + 4])
    # Where the music goes on: the first 256 frames heard after the difference that are the
    # render's again, later in it.
    for j in range(i, len(heard) - 1024, 512):
        resumed = find(heard[j:j + 1024], at + i)
        if resumed >= 0:
            return i // 4, (j - i) // 4, (resumed - (at + j)) // 4
    return i // 4, (len(heard) - i) // 4, 0


def case_busy(browser, url, module1, results):
    """A 300 ms busy loop on the page's thread while song 1 plays: the sound heard (recorded
    inside the page) goes on without a gap, equal to libopenmpt's own render."""
    script = browser.call("Page.addScriptToEvaluateOnNewDocument", source=RECORD_SOUND)
    try:
        open_page(browser, url)
        browser.wait("Module.korvathFrames >= 3 && !!window.korvathRecorder", 10,
                     "the first frames and the recorder")
        time.sleep(1.5)
        browser.eval("(() => { const end = performance.now() + 300;"
                     " while (performance.now() < end) {} })()")
        time.sleep(1.5)
        heard = recorded_sound(browser)
    finally:
        browser.call("Page.removeScriptToEvaluateOnNewDocument", identifier=script["identifier"])
    seconds = len(heard) / 4 / RATE
    render = native_render(module1, int((seconds + 2) * RATE))
    gap = first_difference(heard, render)
    check(gap is None, "with a 300 ms busy loop on the page's thread the sound heard leaves "
          "libopenmpt's render %.3f s after its first sound: %.0f ms that are not the music in "
          "order (silence or a repeat), then it goes on %.0f ms further into the music"
          % (gap[0] / RATE, 1000 * gap[1] / RATE, 1000 * gap[2] / RATE) if gap else "")
    results["busy page"] = ("%.1f s of sound recorded in the page through a 300 ms busy loop on "
                            "its thread: no gap, equal to libopenmpt's render" % seconds)


def touch(browser, points, hold=0.0):
    """Fingers (a list of page points) put on the screen together, held `hold` seconds, lifted."""
    fingers = [{"x": x, "y": y, "id": i} for i, (x, y) in enumerate(points)]
    for n in range(1, len(fingers) + 1):
        browser.call("Input.dispatchTouchEvent", type="touchStart" if n == 1 else "touchMove",
                     touchPoints=fingers[:n])
    if hold:
        time.sleep(hold)
    browser.call("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])


def stage_box(browser):
    return browser.eval("""(() => {
        const r = document.getElementById('screen').getBoundingClientRect();
        const s = document.scrollingElement;
        return {x: r.x, y: r.y, w: r.width, h: r.height, vw: innerWidth, vh: innerHeight,
                scroll: [s.scrollWidth, s.scrollHeight, scrollX, scrollY],
                zoom: visualViewport.scale};
    })()""")


# Phones and tablets in DevTools' mobile emulation (CSS size, device pixel ratio), portrait then
# landscape.
SCREENS = [("portrait phone", 390, 844, 3), ("landscape phone", 844, 390, 3),
           ("portrait tablet", 768, 1024, 2)]


def case_phone(browser, url, pics, results):
    """A phone: the disk fills the screen with the frame's shape (its pixels square), taps and
    a pen act as clicks, a double tap neither zooms nor scrolls, and two fingers held for a
    second start the second hidden track."""
    try:
        browser.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)
        seen = []
        for name, w, h, ratio in SCREENS:
            browser.call("Emulation.setDeviceMetricsOverride", width=w, height=h,
                         deviceScaleFactor=ratio, mobile=True)
            if not seen:
                browser.call("Page.navigate", url=url)
                browser.wait("typeof Module !== 'undefined' && Module.korvathReady === true", 30,
                             "the page to fetch its files")
                r = browser.eval("(() => { const r = document.getElementById('start')"
                                 ".getBoundingClientRect(); return [r.x + r.width / 2,"
                                 " r.y + r.height / 2]; })()")
                touch(browser, [r])
                browser.wait("Module.korvathFrames >= 3", 10, "the first frames after a tap")
            time.sleep(0.3)
            box = stage_box(browser)
            check(abs(box["h"] - box["w"] * H / W) < 0.5, "%s: the canvas is %.1f x %.1f, not "
                  "the frame's shape" % (name, box["w"], box["h"]))
            check(abs(box["w"] - w) < 1 or abs(box["h"] - h) < 1,
                  "%s: the canvas (%.1f x %.1f) does not fill the %d x %d screen" %
                  (name, box["w"], box["h"], w, h))
            check(box["x"] >= -0.5 and box["y"] >= -0.5 and box["x"] + box["w"] <= w + 0.5 and
                  box["y"] + box["h"] <= h + 0.5, "%s: the canvas %r leaves the screen" %
                  (name, box))
            check(box["scroll"][0] <= w and box["scroll"][1] <= h,
                  "%s: the page scrolls (%r)" % (name, box["scroll"]))
            seen.append("%s %dx%d: %.0fx%.0f" % (name, w, h, box["w"], box["h"]))
        # A tap on the ring's segment 4: song 4.
        angle = 3 * SEGMENT
        fx, fy = (round(DIAL_CENTRE[0] + 100 * math.sin(angle)),
                  round(DIAL_CENTRE[1] - 100 * math.cos(angle)))
        x, y, _ = frame_point_on_page(browser, fx, fy)
        touch(browser, [(x, y)])
        wait_panel(browser, pics["song03.gif"], "song 4's picture not shown after a tap on the ring")
        # A double tap on the picture: no zoom, no scroll.
        px, py, _ = frame_point_on_page(browser, 250, 120)
        for _ in range(2):
            touch(browser, [(px, py)])
            time.sleep(0.1)
        time.sleep(0.5)
        box = stage_box(browser)
        check(box["zoom"] == 1 and box["scroll"][2:] == [0, 0],
              "a double tap zoomed or scrolled: %r" % box)
        # Two fingers held on the picture for a second: hidden track 2.
        touch(browser, [(px, py), (px + 30, py + 40)], hold=1.3)
        wait_panel(browser, pics["hidden2.gif"],
                   "hidden track 2's picture not shown after two fingers held for a second")
    finally:
        browser.call("Emulation.setTouchEmulationEnabled", enabled=False)
        browser.call("Emulation.setDeviceMetricsOverride", width=900, height=700,
                     deviceScaleFactor=1, mobile=False)
    # A pen's press on the hidden spot (a tablet's pen; the emulation's touch is off again):
    # hidden track 1.
    time.sleep(0.3)
    x, y, _ = frame_point_on_page(browser, W - 1, H - 1)
    for kind in ("mousePressed", "mouseReleased"):
        browser.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left",
                     clickCount=1, pointerType="pen")
    wait_panel(browser, pics["hidden1.gif"], "hidden track 1's picture not shown after a pen's "
               "press on (349, 249)")
    results["phone"] = ("%s; a tap on the ring picks song 4, a double tap neither zooms nor "
                        "scrolls, two fingers held for a second start hidden track 2, a pen's "
                        "press on the hidden spot starts hidden track 1" % "; ".join(seen))


def case_file(browser, page, pics, module1, results):
    """The folder opened as a file (a double-click on index.html): within 5 s the page says it
    cannot read its files and what to do (choose the folder, or serve it: the command); with
    the folder chosen, it plays."""
    url = "file://" + os.path.join(page, "index.html")
    browser.call("Page.navigate", url=url)
    opened = time.time()
    browser.wait("typeof Module !== 'undefined' && Module.korvathLocal === true", 5,
                 "the page's word on being opened as a file")
    said = time.time() - opened
    text = browser.eval("document.getElementById('local').innerText")
    shown = browser.eval("!document.getElementById('local').hidden && "
                         "document.getElementById('start').hidden")
    check(shown, "the page opened as a file shows %r" % browser.eval(
        "document.getElementById('stage').innerText"))
    command = browser.eval("document.getElementById('serve').textContent")
    check("http.server" in command and page in command,
          "the command to serve the folder is %r" % command)
    check("Choose this folder" in text, "the page says %r" % text)
    # The listener chooses the folder: the page plays from the files picked.
    document = browser.call("DOM.getDocument")
    node = browser.call("DOM.querySelector", nodeId=document["root"]["nodeId"],
                        selector="#folder")["nodeId"]
    browser.call("DOM.setFileInputFiles", nodeId=node, files=[page])
    browser.wait("Module.korvathReady === true", 20, "the page to read the chosen folder")
    x, y = browser.eval("(() => { const r = document.getElementById('start')"
                        ".getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()")
    browser.click(x, y)
    browser.wait("Module.korvathFrames >= 3", 10, "the first frames from the chosen folder")
    wait_panel(browser, pics["song00.gif"], "song 1's picture not shown from the chosen folder")
    sound = browser.wait("Module.korvathSound", 15, "five seconds of sound")
    want, _ = native_hash(module1)
    check(sound["fnv1a64"] == want, "from the chosen folder song 1 played %r, not %s" %
          (sound, want))
    results["opened as a file"] = (
        "said in %.1f s: %r; the command: %s; with the folder chosen song 1 plays as libopenmpt "
        "renders it (the sound made in %s)" % (said, text.split("\n")[0], command,
                                      browser.eval("Module.korvathSoundThread")))


def worker_cache(browser):
    """The names of the page's service worker's caches, and the addresses the disk's holds."""
    return browser.eval("""(async () => {
        const names = await caches.keys();
        const mine = names.filter(n => n.startsWith('korvath '));
        const held = mine.length ? (await (await caches.open(mine[mine.length - 1])).keys())
                                       .map(r => r.url) : [];
        return {names: mine, held: held};
    })()""")


def worker_files(folder):
    text = open(os.path.join(folder, "service-worker.js"), encoding="utf-8").read()
    version = re.search(r'var VERSION = "([0-9a-f]+)";', text).group(1)
    files = json.loads("[" + re.search(r"var FILES = \[(.*)\];", text).group(1) + "]")
    return version, files


def case_offline(browser, page, disktool, module1, work, results):
    """After a first visit the page plays with its server stopped (its service worker keeps the
    page and every file of the disk); a new release served at the same address replaces the
    old files. The manifest names the disk and its icons; Chromium finds the page installable."""
    title, _, _ = disk_credits(disktool)
    version, files = worker_files(page)
    # Every file the page loads (a release adds README.txt and LICENSES/, which it does not).
    wanted = set(PAGE_FILES + tuple(page_files(page))) - {"service-worker.js"}
    check(files[0] == "./" and wanted <= set(files[1:]) and
          all(os.path.isfile(os.path.join(page, f)) for f in files[1:]),
          "the service worker keeps %r, the folder holds %r" % (files, sorted(os.listdir(page))))
    server = Server(page)
    url = server.url
    try:
        open_page(browser, url)
        browser.wait("Module.korvathFrames >= 3", 10, "the first frames")
        browser.wait("navigator.serviceWorker.ready.then(r => !!r.active)", 20,
                     "the service worker to be active")
        deadline = time.time() + 30
        while len(worker_cache(browser)["held"]) < len(files):
            check(time.time() < deadline, "the service worker keeps %d of %d files" %
                  (len(worker_cache(browser)["held"]), len(files)))
            time.sleep(0.2)
        cache = worker_cache(browser)
        check(cache["names"] == ["korvath %s %s" % (url, version)],
              "the service worker's caches: %r" % cache["names"])
        manifest = browser.call("Page.getAppManifest")
        check(not manifest.get("errors"), "the manifest: %r" % manifest.get("errors"))
        parsed = json.loads(manifest["data"])
        check(parsed["name"] == title and [i["sizes"] for i in parsed["icons"]] ==
              ["192x192", "512x512"], "the manifest says %r" % parsed)
        for icon in parsed["icons"]:
            data = open(os.path.join(page, icon["src"]), "rb").read()
            size = struct.unpack(">II", data[16:24])
            check(data[:8] == b"\x89PNG\r\n\x1a\n" and "%dx%d" % size == icon["sizes"],
                  "%s is not a %s PNG" % (icon["src"], icon["sizes"]))
        errors = browser.call("Page.getInstallabilityErrors").get("installabilityErrors", [])
        check(not errors, "Chromium does not find the page installable: %r" % errors)
    finally:
        server.close()
    port = int(url.rsplit(":", 1)[1].strip("/"))

    # The server gone: the page, its program and the disk come from the service worker.
    browser.call("Page.navigate", url=url)
    browser.wait("typeof Module !== 'undefined' && Module.korvathReady === true", 30,
                 "the page to load with its server stopped")
    x, y = browser.eval("(() => { const r = document.getElementById('start')"
                        ".getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()")
    browser.click(x, y)
    browser.wait("Module.korvathFrames >= 3", 10, "the first frames with the server stopped")
    sound = browser.wait("Module.korvathSound", 15, "five seconds of sound")
    want, _ = native_hash(module1)
    check(sound["fnv1a64"] == want, "offline, song 1 played %r, not %s" % (sound, want))
    made_in = browser.eval("Module.korvathSoundThread")
    check(browser.eval("fetch('missing.txt').then(() => 'fetched', () => 'refused')") ==
          "refused", "the server still answers")

    # A new release at the same address (another page title, so another version): after a
    # visit the service worker holds its files only, and the next visit shows it.
    new = os.path.join(work, "new-release")
    shutil.rmtree(new, ignore_errors=True)
    os.makedirs(new)
    for name in os.listdir(page):
        if name not in ("index.html", "service-worker.js"):
            os.symlink(os.path.join(page, name), os.path.join(new, name))
    index = open(os.path.join(page, "index.html"), encoding="utf-8").read()
    marked = title + " (new)"
    open(os.path.join(new, "index.html"), "w", encoding="utf-8").write(
        index.replace("<title>%s</title>" % html_escape(title), "<title>%s</title>" %
                      html_escape(marked)))
    worker = open(os.path.join(page, "service-worker.js"), encoding="utf-8").read()
    new_version = "%016x" % (int(version, 16) ^ 1)
    open(os.path.join(new, "service-worker.js"), "w", encoding="utf-8").write(
        worker.replace('"%s"' % version, '"%s"' % new_version))
    server = Server(new, port)
    try:
        browser.call("Page.navigate", url=url)
        deadline = time.time() + 30
        while worker_cache(browser)["names"] != ["korvath %s %s" % (url, new_version)] or \
                len(worker_cache(browser)["held"]) < len(files):
            check(time.time() < deadline, "after a new release the caches are %r" %
                  worker_cache(browser)["names"])
            time.sleep(0.2)
        browser.call("Page.navigate", url=url)
        browser.wait("document.title === %s" % json.dumps(marked), 10, "the new release's page")
    finally:
        server.close()
    results["offline"] = (
        "the service worker keeps the %d files (version %s); with the server stopped the page "
        "loads and song 1 plays as libopenmpt renders it (made in %s); a new release (version "
        "%s) replaces them; the manifest names %r with icons 192 and 512; installable" %
        (len(files), version, made_in, new_version, title))


def html_escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace(
        '"', "&quot;")


def restart(browser, state, after, results):
    """Escape: the music stops and the page says the disk has ended; a click starts it again,
    afresh: the frame equals the first start's (song 1's panel, the dial at segment 1), the
    clock aside."""
    browser.key(27, "Escape")
    browser.wait("Module.korvathEnded === true", 5, "the disk to end after Escape")
    check(browser.eval("Module.korvathNode === null"), "the sound output is still connected")
    check(browser.eval("Module.korvathSilence.paused"), "the silent media element plays on")
    check(browser.eval("!document.getElementById('ended').hidden"), "no 'ended' notice")
    shown = browser.eval("Module.korvathFrames")
    time.sleep(0.3)
    check(browser.eval("Module.korvathFrames") == shown, "frames kept coming after Escape")
    x, y, _ = frame_point_on_page(browser, W // 2, H // 2)
    browser.click(x, y)
    browser.wait("Module.korvathEnded === false && Module.korvathFrames > %d" % (shown + 3), 5,
                 "frames after the click that starts the disk again")
    check(browser.eval("Module.korvathNode !== null"), "no sound output after the restart")
    browser.wait("!Module.korvathSilence.paused", 3, "the silent media element to play again")
    # Song 1's first order lasts seconds: the dial is at rest meanwhile.
    deadline = time.time() + 2
    while True:
        bad = differs_outside_clock(read_frame(browser), state["start frame"])
        if not bad:
            break
        check(time.time() < deadline,
              "after %s, Escape and the restart: %s differs from the first start's at (%d, %d): "
              "%r, not %r" % (after, where(bad[0], bad[1]), bad[0], bad[1], bad[2], bad[3]))
        time.sleep(0.1)
    results["restart after " + after] = ("Escape ends the disk (sound off, notice shown); a "
                                         "click starts it afresh: song 1, the dial at segment 1")


def case_restart_ring(browser, pics, work, state, results):
    # A click on the ring's segment numbered 4 at the page's scale: song 4's picture.
    angle = 3 * SEGMENT
    fx = round(DIAL_CENTRE[0] + 100 * math.sin(angle))
    fy = round(DIAL_CENTRE[1] - 100 * math.cos(angle))
    x, y, _ = frame_point_on_page(browser, fx, fy)
    browser.click(x, y)
    wait_panel(browser, pics["song03.gif"], "song 4's picture not shown after the ring click")
    results["click"] = "segment 4 of the ring clicked at (%d, %d) on the page: song 4's panel" % (x, y)
    shot = browser.call("Page.captureScreenshot", format="png")["data"]
    with open(os.path.join(work, "page.png"), "wb") as f:
        f.write(base64.b64decode(shot))
    restart(browser, state, "a ring click", results)


def case_restart_hidden(browser, pics, state, results):
    # The hidden spot, the frame's last pixel: hidden track 1 and its picture.
    x, y, _ = frame_point_on_page(browser, W - 1, H - 1)
    browser.click(x, y)
    wait_panel(browser, pics["hidden1.gif"], "hidden track 1's picture not shown after (349, 249)")
    results["hidden"] = "a click on (349, 249) shows hidden track 1"

    # Shift and Control held together: hidden track 2.
    for code, key, modifiers in ((16, "Shift", 8), (17, "Control", 10)):
        browser.call("Input.dispatchKeyEvent", type="rawKeyDown", windowsVirtualKeyCode=code,
                     key=key, modifiers=modifiers)
    wait_panel(browser, pics["hidden2.gif"],
               "hidden track 2's picture not shown after Shift+Control")
    for code, key in ((17, "Control"), (16, "Shift")):
        browser.call("Input.dispatchKeyEvent", type="keyUp", windowsVirtualKeyCode=code, key=key)
    results["hidden"] += "; Shift with Control, hidden track 2"
    restart(browser, state, "a hidden track", results)


def order(browser):
    return browser.eval("Module._snd_web_position() & 0xFFFF")


def to_last_order(browser, pics, orders, last):
    """From song 1's first order to its last (`orders` of them, the last `last` seconds long):
    the next-order button up to the one before the last, then the music's own advance, so no
    click can land after it and pass the last."""
    wait_panel(browser, pics["song00.gif"], "song 1 is not playing")
    while order(browser) < orders - 2:
        click_frame(browser, *NEXT_ORDER)
    browser.wait("(Module._snd_web_position() & 0xFFFF) == %d" % (orders - 1), 2 * last + 5,
                 "song 1's last order")


def case_restart_advance(browser, pics, module1, state, results):
    # The next-order button at song 1's last order: song 2.
    orders, last = module_orders(module1)
    to_last_order(browser, pics, orders, last)
    click_frame(browser, *NEXT_ORDER)
    wait_panel(browser, pics["song01.gif"], "song 2's picture not shown after song 1's %d orders"
               % orders)
    restart(browser, state, "an advance", results)


def case_background(browser, pics, module1, results):
    """A hidden page (another tab in front) goes on: song 1 ends and song 2 starts, shown on
    the canvas; in front again, it is paced by animation frames again."""
    orders, last = module_orders(module1)
    to_last_order(browser, pics, orders, last)
    browser.to_background()
    try:
        hidden_at = time.time()
        check(browser.eval("document.hidden") is True, "the page is not hidden behind another tab")
        frames = browser.eval("Module.korvathFrames")
        _, _, song2 = pics["song01.gif"]
        limit = last + 5
        while not panel_matches(read_frame(browser), song2):
            check(time.time() - hidden_at < limit,
                  "hidden page: song 2 not shown %.1f s after song 1's last order (%.1f s long) "
                  "began; %d frames meanwhile" % (limit, last,
                                                  browser.eval("Module.korvathFrames") - frames))
            time.sleep(0.25)
        shown_after = time.time() - hidden_at
        time.sleep(2)
        check(browser.eval("document.hidden") is True, "the page came to the front by itself")
        passes = browser.eval("Module.korvathFrames") - frames
        seconds = time.time() - hidden_at
    finally:
        browser.to_front()
    check(browser.eval("document.hidden") is False, "the page is still hidden")
    before = browser.eval("Module.korvathFrames")
    time.sleep(1)
    front = browser.eval("Module.korvathFrames") - before
    check(front >= 20, "in front again, %d frames in 1 s" % front)
    results["hidden page"] = (
        "behind another tab (document.hidden): %d frames in %.1f s (%.1f a second); song 2 shown "
        "%.1f s after the last order of song 1 (%.1f s long) began; in front again, %d frames in "
        "1 s" % (passes, seconds, passes / seconds, shown_after, last, front))


def page_files(folder):
    """The files a page's index.html fetches, in its order: the archive, then the songs."""
    text = open(os.path.join(folder, "index.html"), encoding="utf-8").read()
    return json.loads("[" + re.search(r"var files = \[(.*)\];", text).group(1) + "]")


def case_named(browser, page, named, pics, module1, work, results):
    """The named disk's page and archive, served with the disk's songs under its names ('#',
    '%' and every other mark a name may hold): every file reaches the program, song 1 plays."""
    folder = os.path.join(work, "named-page")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for name in PAGE_FILES:
        os.symlink(os.path.join(named, name), os.path.join(folder, name))
    served, names = page_files(page), page_files(named)
    check(len(served) == len(names) == 14, "files: %r and %r" % (served, names))
    sizes = {}
    for source, name in zip(served, names):
        # The archive carries the song table, so it is the named page's own.
        origin = os.path.join(named, name) if name == "korvath.dat" else os.path.join(page, source)
        os.symlink(origin, os.path.join(folder, name))
        sizes[name] = os.path.getsize(origin)
    server = Server(folder)
    try:
        browser.console.clear()
        open_page(browser, server.url)
        browser.wait("Module.korvathFrames >= 3 || Module.korvathMessage", 10, "the first frames")
        message = browser.eval("Module.korvathMessage || ''")
        check(not message, "the named page says %r" % message)
        missing = browser.eval("(() => { const want = %s; return Object.keys(want).filter(n => {"
                               " try { return FS.stat('/' + n).size !== want[n]; }"
                               " catch (e) { return true; } }); })()" % json.dumps(sizes))
        check(not missing, "files not fetched whole: %r" % missing)
        wait_panel(browser, pics["song00.gif"], "song 1's picture not shown on the named page")
        sound = browser.wait("Module.korvathSound", 15, "five seconds of sound")
        want, _ = native_hash(module1)
        check(sound["fnv1a64"] == want, "song 1 as %s played %r, not %s" % (names[1], sound, want))
        results["names"] = ("%s fetched whole (%s); song 1 as %s plays as libopenmpt renders it"
                            % (", ".join(names[1:7]), "14 files", names[1]))
    finally:
        server.close()


# The page's Media Session: the handlers the page gives it, kept where the test can call them
# as the browser's media controls would.
RECORD_ACTIONS = """
  window.korvathActions = {};
  if (navigator.mediaSession) {
    const set = navigator.mediaSession.setActionHandler.bind(navigator.mediaSession);
    navigator.mediaSession.setActionHandler = (name, handler) => {
      window.korvathActions[name] = handler;
      return set(name, handler);
    };
  }
"""


def disk_credits(disktool):
    """The disk's title and the (title, composer) of its songs and hidden tracks, as the
    description the page was built from says (KORVATH_DISK_TXT, else content/disk.txt)."""
    import json
    import subprocess
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    disk = os.environ.get("KORVATH_DISK_TXT", os.path.join(root, "content", "disk.txt"))
    out = subprocess.run([disktool, "disk", disk], check=True, capture_output=True).stdout
    d = json.loads(out.decode("utf-8"))
    rows = lambda kind: [(r["title"], r["composer"]) for r in d[kind]]
    return d["title"], rows("songs"), rows("hidden")


def media_metadata(browser):
    return browser.eval("""(() => {
        const m = navigator.mediaSession.metadata;
        return m && {title: m.title, artist: m.artist, album: m.album,
                     artwork: m.artwork.map(a => ({src: a.src, sizes: a.sizes, type: a.type})),
                     state: navigator.mediaSession.playbackState};
    })()""")


def wait_metadata(browser, title, what):
    deadline = time.time() + 5
    while True:
        meta = media_metadata(browser)
        if meta and meta["title"] == title:
            return meta
        check(time.time() < deadline, "%s: the Media Session says %r" % (what, meta))
        time.sleep(0.1)


def png_rgba_rows(data):
    """An 8-bit RGBA PNG whose rows use filter 0, as the program writes its artwork."""
    check(data[:8] == b"\x89PNG\r\n\x1a\n", "the artwork is not a PNG")
    pos, idat = 8, b""
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            width, height = struct.unpack(">II", body[:8])
            check(body[8:13] == bytes([8, 6, 0, 0, 0]), "artwork header %r" % body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    raw = zlib.decompress(idat)
    stride = 1 + 4 * width
    check(len(raw) == stride * height, "artwork data of %d bytes" % len(raw))
    return width, height, [[tuple(raw[y * stride + 1 + 4 * x:y * stride + 5 + 4 * x])
                            for x in range(width)] for y in range(height)]


def case_media(browser, url, pics, disktool, results):
    """The Media Session: the song's credits and the disk's title, the panel picture as
    artwork, next and previous track as the ring's segments (and the arrow keys), pause and
    play, a hidden track as itself."""
    title, songs, hidden = disk_credits(disktool)
    browser.call("Page.addScriptToEvaluateOnNewDocument", source=RECORD_ACTIONS)
    open_page(browser, url)
    browser.wait("Module.korvathFrames >= 3", 10, "the first frames")
    meta = wait_metadata(browser, songs[0][0], "song 1")
    check(meta["artist"] == songs[0][1] and meta["album"] == title, "song 1: %r" % meta)
    check(meta["state"] == "playing", "playback state %r" % meta["state"])
    # The browser gives the lock screen's controls to a page whose media element plays.
    browser.wait("!Module.korvathSilence.paused && Module.korvathSilence.duration >= 5", 3,
                 "a media element of five seconds to play beside the sound")
    check(len(meta["artwork"]) == 1 and meta["artwork"][0]["sizes"] == "160x230" and
          meta["artwork"][0]["type"] == "image/png", "artwork %r" % meta["artwork"])
    art = base64.b64decode(browser.eval("""(async () => {
        const b = new Uint8Array(await (await fetch(%s)).arrayBuffer());
        let s = '';
        for (let i = 0; i < b.length; i += 0x8000)
            s += String.fromCharCode.apply(null, b.subarray(i, i + 0x8000));
        return btoa(s);
    })()""" % repr(meta["artwork"][0]["src"])))
    w, h, rows = png_rgba_rows(art)
    _, _, song1 = pics["song00.gif"]
    check((w, h) == (160, 230), "artwork of %d x %d" % (w, h))
    bad = [(x, y) for y in range(h) for x in range(w)
           if rows[y][x] != on_canvas(song1[y][x]) + (255,)]
    check(not bad, "%d artwork pixels differ from the panel picture, the first at %r" %
          (len(bad), bad[:1]))
    results["media session"] = ("song 1's credits and the disk's title; artwork = panel picture; "
                                "a silent media element of 5 s plays beside the sound")

    actions = browser.eval("Object.keys(window.korvathActions).sort()")
    check(actions == ["nexttrack", "pause", "play", "previoustrack"], "actions %r" % actions)
    steps = (
        ("window.korvathActions.nexttrack()", "song01.gif", songs[1], "nexttrack"),
        ("window.korvathActions.previoustrack()", "song00.gif", songs[0], "previoustrack"),
        ("window.korvathActions.previoustrack()", "song12.gif", songs[12], "previoustrack"),
        ("window.korvathActions.nexttrack()", "song00.gif", songs[0], "nexttrack"),
        ("ArrowRight", "song01.gif", songs[1], "Right"),
        ("ArrowLeft", "song00.gif", songs[0], "Left"),
    )
    for action, picture, credit, what in steps:
        if action.startswith("Arrow"):
            browser.key(39 if action == "ArrowRight" else 37, action)
        else:
            browser.eval(action)
        wait_panel(browser, pics[picture], "%s did not show %s" % (what, picture))
        meta = wait_metadata(browser, credit[0], what)
        check(meta["artist"] == credit[1], "%s: artist %r" % (what, meta["artist"]))
    results["media actions"] = "nexttrack, previoustrack and the arrows step the ring"

    # A held arrow steps once, however often it repeats.
    browser.held_key(39, "ArrowRight", 20)
    wait_panel(browser, pics["song01.gif"], "Right held did not show song01.gif")
    time.sleep(0.5)
    meta = wait_metadata(browser, songs[1][0], "Right held")
    browser.key(37, "ArrowLeft")
    wait_panel(browser, pics["song00.gif"], "Left did not show song00.gif")
    wait_metadata(browser, songs[0][0], "Left after Right held")
    results["media held key"] = "Right held through 20 repeats steps one segment"

    # Pause holds the clock; play goes on.
    def clock():
        frame = read_frame(browser)
        return bytes(frame[4 * (y * W + x) + c] for y in range(CLOCK[1], CLOCK[3])
                     for x in range(CLOCK[0], CLOCK[2]) for c in range(3))
    browser.eval("window.korvathActions.pause()")
    browser.wait("navigator.mediaSession.playbackState === 'paused'", 3, "the paused state")
    time.sleep(0.3)
    held = clock()
    time.sleep(1.6)
    check(clock() == held, "the clock moved while paused")
    browser.eval("window.korvathActions.play()")
    browser.wait("navigator.mediaSession.playbackState === 'playing'", 3, "the playing state")
    deadline = time.time() + 3
    while clock() == held:
        check(time.time() < deadline, "the clock did not go on after play")
        time.sleep(0.1)
    results["media pause"] = "pause holds the clock, play goes on"

    # A hidden track shows as itself.
    x, y, _ = frame_point_on_page(browser, W - 1, H - 1)
    browser.click(x, y)
    wait_panel(browser, pics["hidden1.gif"], "hidden track 1's picture")
    meta = wait_metadata(browser, hidden[0][0], "hidden track 1")
    check(meta["artist"] == hidden[0][1], "hidden track 1: artist %r" % meta["artist"])
    results["media hidden"] = "hidden track 1 as itself"

    # Escape: the browser's media controls let go of the disk.
    browser.key(27, "Escape")
    browser.wait("Module.korvathEnded === true", 5, "the disk to end after Escape")
    browser.wait("navigator.mediaSession.playbackState === 'none'", 3,
                 "the playback state 'none' after Escape")
    check(browser.eval("navigator.mediaSession.metadata === null"),
          "metadata after Escape: %r" % media_metadata(browser))
    left = browser.eval("Object.keys(window.korvathActions).filter("
                        "k => window.korvathActions[k] !== null).sort()")
    check(left == [], "actions still handled after Escape: %r" % left)
    results["media end"] = "Escape: playback state 'none', no metadata, no actions"


def damage_archive(folder):
    """The archive's last two bytes (its trailer's magic) changed."""
    path = os.path.join(folder, "korvath.dat")
    data = bytearray(open(path, "rb").read())
    os.unlink(path)
    data[-1] ^= 0x55
    data[-2] ^= 0x55
    open(path, "wb").write(data)


def damage_module(folder):
    """Song 1's module replaced by bytes no player reads as a module."""
    path = os.path.join(folder, "heroes01.xm")
    os.unlink(path)
    open(path, "wb").write(bytes(range(256)) * 4)


BAD_FOLDERS = [
    # name, file left out, change to the folder, the message, a console line it leads to
    ("missing module", "heroes01.xm", None,
     "korvath system panic: bass: can't play file heroes01.xm", None),
    ("damaged archive", None, damage_archive, "korvath system panic: ", "archive is damaged"),
    ("damaged module", None, damage_module,
     "korvath system panic: bass: can't play file heroes01.xm", "libopenmpt"),
]


def case_bad_folder(browser, page, work, case, results):
    name, left_out, change, message_start, console_part = case
    folder = os.path.join(work, name.replace(" ", "-"))
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for entry in os.listdir(page):
        if entry != left_out:
            os.symlink(os.path.join(page, entry), os.path.join(folder, entry))
    if change:
        change(folder)
    server = Server(folder)
    try:
        browser.console.clear()
        open_page(browser, server.url)
        message = browser.wait("Module.korvathMessage", 10, "the system's message")
        check(message.startswith(message_start), "message: %r" % message)
        check(browser.eval("!document.getElementById('box').hidden"), "the box is not shown")
        check(message in browser.console, "console: %r" % browser.console[-3:])
        if console_part:
            check(any(console_part in line for line in browser.console),
                  "no %r in the console: %r" % (console_part, browser.console[-3:]))
        check(browser.eval("Module.korvathNode === null || Module.korvathNode === undefined"),
              "sound still connected")
        reason = [line for line in browser.console if line.startswith("reason: ")]
        results[name] = message + ("; " + reason[-1] if reason else "")
    finally:
        server.close()


def main():
    args = sys.argv[1:]
    only = None
    if len(args) == 7 and args[0] == "--case":
        only, args = args[1], args[2:]
    if len(args) != 5:
        print(__doc__, file=sys.stderr)
        return 2
    page, disktool, pictures, work, named = (os.path.abspath(a) for a in args)
    results = {"the page's wasm": None}
    os.makedirs(work, exist_ok=True)
    for name in PAGE_FILES + ("korvath.dat", "heroes01.xm"):
        check(os.path.exists(os.path.join(page, name)), "%s is not in %s" % (name, page))
    for name in PAGE_FILES + ("korvath.dat",):
        check(os.path.exists(os.path.join(named, name)), "%s is not in %s" % (name, named))
    pics = {name: decode_picture(disktool, pictures, name, work)
            for name in ("tlorin.gif", "song00.gif", "song01.gif", "song03.gif", "song12.gif",
                         "hidden1.gif", "hidden2.gif")}
    module1 = os.path.join(page, "heroes01.xm")
    results["the page's wasm"] = wasm_sizes(page)
    state = {}
    server = Server(page)
    browser = Browser()
    failed = False
    try:
        # One page, case after case: each starts where the one before left the disk.
        cases = [
            ("disk", lambda: case_disk(browser, server.url, pics, module1, work, state, results)),
            ("restart after a ring click",
             lambda: case_restart_ring(browser, pics, work, state, results)),
            ("restart after a hidden track",
             lambda: case_restart_hidden(browser, pics, state, results)),
            ("restart after an advance",
             lambda: case_restart_advance(browser, pics, module1, state, results)),
            ("hidden page", lambda: case_background(browser, pics, module1, results)),
            ("names with '#' and '%'",
             lambda: case_named(browser, page, named, pics, module1, work, results)),
            ("busy page", lambda: case_busy(browser, server.url, module1, results)),
            ("phone", lambda: case_phone(browser, server.url, pics, results)),
            ("opened as a file", lambda: case_file(browser, page, pics, module1, results)),
            ("offline", lambda: case_offline(browser, page, disktool, module1, work, results)),
            ("media session", lambda: case_media(browser, server.url, pics, disktool, results)),
        ]
        cases += [(bad[0], functools.partial(case_bad_folder, browser, page, work, bad, results))
                  for bad in BAD_FOLDERS]
        if only:
            # The case asked for, after the first (which starts the disk) when it needs it.
            chosen = [c for c in cases if c[0] == only]
            check(chosen, "no case %r: %s" % (only, ", ".join(c[0] for c in cases)))
            goes_on = ("restart after a ring click", "restart after a hidden track",
                       "restart after an advance", "hidden page")
            cases = cases[:1] + chosen if only in goes_on else chosen
        for name, case in cases:
            try:
                case()
                print("web: %s: ok" % name)
            except (Failure, AssertionError, OSError) as e:
                failed = True
                print("web: %s: FAILED: %s" % (name, e))
    finally:
        browser.close()
        server.close()
    for key, value in results.items():
        print("web:   %s: %s" % (key, value))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

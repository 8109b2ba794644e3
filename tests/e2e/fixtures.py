"""Small test content for the end-to-end tests: pictures as GIF files in the decoder's subset
(one global colour table, the image right after it, no extensions), short synthetic MOD
modules, under the names the disk's description gives, and its song table (disk.tbl)."""

import json
import math
import struct
import subprocess

SEGMENT = 2 * math.pi / 13

# Colour levels that survive 5-6-5 quantisation well apart from each other.
LEVELS = (0, 96, 176, 248)


def colour_grid():
    return [(r, g, b) for r in LEVELS for g in LEVELS for b in LEVELS]


# The shared palette of the panel pictures and the font (song 12's palette): one colour per
# song, greetings page, hidden picture and digit.
GRID = colour_grid()
PANEL = {}
for k in range(13):
    PANEL[("song", k)] = 1 + k
for k in range(5):
    PANEL[("greets", k)] = 20 + k
for k in range(2):
    PANEL[("hidden", k)] = 30 + k
for d in range(10):
    PANEL[("digit", d)] = 40 + d
PANEL[("colon", 0)] = 50


def panel_palette():
    pal = [(0, 0, 0)] * 256
    for i, index in enumerate(sorted(PANEL.values())):
        pal[index] = GRID[(i * 7 + 5) % len(GRID)]
    return pal


# Background: four quadrants; the dial: thirteen segments in a ring, transparent elsewhere.
def bg_palette():
    pal = [(0, 0, 0)] * 256
    pal[1], pal[2], pal[3], pal[4] = (248, 0, 0), (0, 248, 0), (0, 0, 248), (248, 248, 0)
    return pal


def dial_palette():
    pal = [(0, 0, 0)] * 256
    for k in range(13):
        pal[1 + k] = GRID[(k * 11 + 3) % len(GRID)]
    return pal


def bg_index(x, y):
    return 1 + (x >= 175) + 2 * (y >= 125)


def dial_index(px, py):
    """Texel at (px, py) measured from the dial's centre (y down): 0 outside the ring."""
    r = math.hypot(px, py)
    if r < 60 or r > 126:
        return 0
    phi = math.atan2(px, -py)  # clockwise from the picture's top
    return 1 + round(phi / SEGMENT) % 13


def gif_bytes(width, height, pixels, palette):
    """A GIF87a file: global table of 256 entries, one image, 9-bit codes with a clear code
    every 254 pixels so the code width never grows."""
    out = bytearray(b"GIF87a")
    out += struct.pack("<HHBBB", width, height, 0xF7, 0, 0)
    for r, g, b in palette:
        out += bytes((r, g, b))
    out += b"," + struct.pack("<HHHHB", 0, 0, width, height, 0)
    out.append(8)
    codes = []
    for i, p in enumerate(pixels):
        if i % 254 == 0:
            codes.append(256)
        codes.append(p)
    codes.append(257)
    data = bytearray()
    acc = bits = 0
    for c in codes:
        acc |= c << bits
        bits += 9
        while bits >= 8:
            data.append(acc & 0xFF)
            acc >>= 8
            bits -= 8
    if bits:
        data.append(acc & 0xFF)
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        out.append(len(chunk))
        out += chunk
    out += b"\x00;"
    return bytes(out)


def mod_bytes(orders, seconds_per_order):
    """A 4-channel M.K. module: one square-wave sample, `orders` orders of one pattern each;
    each pattern sets speed and breaks so it lasts `seconds_per_order` at 125 BPM (20 ms/tick)."""
    speed = max(1, min(31, round(seconds_per_order / 0.02 / 50)))
    rows = max(1, min(64, round(seconds_per_order / 0.02 / speed)))
    sample = bytes([0x40] * 16 + [0xC0] * 16) * 2
    out = bytearray(b"korvath test".ljust(20, b"\0"))
    out += b"square".ljust(22, b"\0") + struct.pack(">HBBHH", len(sample) // 2, 0, 32, 0,
                                                   len(sample) // 2)
    for _ in range(30):
        out += bytes(22) + struct.pack(">HBBHH", 0, 0, 0, 0, 1)
    out += bytes([orders, 127]) + bytes(range(orders)).ljust(128, b"\0") + b"M.K."
    for p in range(orders):
        pattern = bytearray(64 * 16)
        # row 0: note C-2 (period 428) on channel 0 with sample 1; speed on channel 1
        pattern[0:4] = bytes([0x01, 0xAC, 0x10, 0x00])
        pattern[4:8] = bytes([0x00, 0x00, 0x0F, speed])
        cell = (rows - 1) * 16 + 8  # pattern break on the last row, channel 2
        pattern[cell:cell + 4] = bytes([0x00, 0x00, 0x0D, 0x00])
        out += pattern
    out += sample
    return bytes(out)


def panel_picture(kind, k):
    return [PANEL[(kind, k)]] * (160 * 230)


def font_picture():
    pix = []
    for r in range(9):
        for c in range(63):
            pix.append(PANEL[("digit", c // 6)] if c < 60 else PANEL[("colon", 0)])
    return pix


# The disktool that reads the disk's description: the tests ask it rather than read the file.
DISKTOOL = None


def read_disk(path, credits=False):
    """Title, the 13 (module, picture) rows and the 2 hidden (module, picture) rows, as
    `disktool disk` reads them; with `credits`, (title, composer) rows instead."""
    if not DISKTOOL:
        raise RuntimeError("fixtures.DISKTOOL is not set (--disktool)")
    result = subprocess.run([DISKTOOL, "disk", path], capture_output=True)
    if result.returncode != 0:
        raise RuntimeError("%s disk %s: %s" % (DISKTOOL, path,
                                               result.stderr.decode(errors="replace").strip()))
    disk = json.loads(result.stdout.decode("utf-8"))
    keys = ("title", "composer") if credits else ("module", "picture")
    rows = lambda kind: [(r[keys[0]], r[keys[1]]) for r in disk[kind]]
    return disk["title"], rows("songs"), rows("hidden")


# Lengths: song 0 is one order of 6 s (it ends on its own in the tests), song 3 has four
# orders of 5 s (for stepping through orders), every other song one order of 8 s. Songs with
# one order keep the dial still while they play.
MULTI_ORDER_SONG = 3


def song_module(k):
    if k == 0:
        return mod_bytes(1, 6.0)
    if k == MULTI_ORDER_SONG:
        return mod_bytes(4, 5.0)
    return mod_bytes(1, 8.0)


def write_disk(folder, disk_txt):
    import os
    title, songs, hidden = read_disk(disk_txt)
    pal = panel_palette()

    def put(name, data):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)

    for k, (module, picture) in enumerate(songs):
        put(module, song_module(k))
        put(picture, gif_bytes(160, 230, panel_picture("song", k), pal))
    for k, (module, picture) in enumerate(hidden):
        put(module, mod_bytes(1, 2.0))
        put(picture, gif_bytes(160, 230, panel_picture("hidden", k), pal))
    for k in range(5):
        put("greets%d.gif" % k, gif_bytes(160, 230, panel_picture("greets", k), pal))
    put("numbers.gif", gif_bytes(63, 9, font_picture(), pal))
    put("tlorin.gif", gif_bytes(350, 250, [bg_index(x, y) for y in range(250)
                                            for x in range(350)], bg_palette()))
    put("clock.gif", gif_bytes(256, 256, [dial_index(x - 127.5, y - 127.5) for y in range(256)
                                           for x in range(256)], dial_palette()))
    write_table(disk_txt, os.path.join(folder, TABLE))
    return title, songs, hidden


# The song table's entry (player/table.h): a program without an archive reads it from its folder.
TABLE = "disk.tbl"


def write_table(disk_txt, path):
    """The description's song table, as disktool writes it into a disk's archive."""
    result = subprocess.run([DISKTOOL, "table", disk_txt, path], capture_output=True)
    if result.returncode != 0:
        raise RuntimeError("%s table %s: %s" % (DISKTOOL, disk_txt,
                                                result.stderr.decode(errors="replace").strip()))

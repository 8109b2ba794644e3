"""A virtual X display for the end-to-end tests, and what the tests do on it: find windows,
take screenshots, click, press keys and ask a window to close, all through the real X server."""

import ctypes
import os
import re
import subprocess
import time


class Display:
    """An Xvfb server of the given size and depth, on a free display number. It does not reset
    when its last client leaves: a reset refuses new clients for a moment, and every xwininfo or
    xdotool call here is a client that comes and goes."""

    def __init__(self, width=800, height=600, depth=24):
        self.width, self.height = width, height
        r, w = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", "%dx%dx%d" % (width, height, depth),
             "-nolisten", "tcp", "-noreset"], pass_fds=(w,), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(w)
        number = b""
        with os.fdopen(r, "rb") as f:
            while not number.endswith(b"\n"):
                chunk = f.read(1)
                if not chunk:
                    raise RuntimeError("Xvfb did not start")
                number += chunk
        self.name = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.name)
        # Ready when a client gets through; a busy machine can take seconds.
        end = time.time() + 30
        while subprocess.run(["xwininfo", "-root"], env=self.env,
                             capture_output=True).returncode != 0:
            if time.time() > end:
                self.server.terminate()
                raise RuntimeError("Xvfb on %s accepts no client" % self.name)
            time.sleep(0.05)

    def close(self):
        if getattr(self, "root_client", None):
            x, dpy = self.root_client
            x.XCloseDisplay(dpy)
            self.root_client = None
        self.server.terminate()
        self.server.wait()

    def run(self, *args):
        return subprocess.run(list(args), env=self.env, capture_output=True, text=True).stdout

    # Windows: name -> (id, x, y, width, height), from the server's window tree.
    def windows(self):
        found = {}
        for line in self.run("xwininfo", "-root", "-tree").splitlines():
            m = re.match(r'\s*(0x[0-9a-f]+) "(.*)": .* (\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)',
                         line)
            if m:
                wid, name, w, h, x, y = m.groups()
                found.setdefault(name, (int(wid, 16), int(x), int(y), int(w), int(h)))
        return found

    def wait_window(self, name, timeout, gone=False):
        end = time.time() + timeout
        while time.time() < end:
            present = name in self.windows()
            if present != gone:
                return self.windows().get(name)
            time.sleep(0.05)
        return None

    def screenshot(self):
        raw = subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:-"],
                             env=self.env, capture_output=True, check=True).stdout
        return Screen(raw, self.width, self.height)

    def save(self, path):
        subprocess.run(["import", "-window", "root", path], env=self.env, check=False)

    def click(self, window, x, y):
        self.run("xdotool", "mousemove", "--window", str(window), str(x), str(y), "click", "1")

    def key(self, window, *keys, hold=0.2):
        """Presses the keys together and holds them a moment, as a hand does: the program
        looks at the key state once per frame."""
        self.run("xdotool", "mousemove", "--window", str(window), "200", "5", "keydown",
                 "+".join(keys), "sleep", str(hold), "keyup", "+".join(keys))

    def focus(self, window):
        """There is no window manager to give the window the keyboard focus: give it directly."""
        self.run("xdotool", "windowfocus", "--sync", str(window))

    def keydown(self, *keys):
        self.run("xdotool", "keydown", *keys)

    def keyup(self, *keys):
        self.run("xdotool", "keyup", *keys)

    def grey_root(self):
        """Paints the root window grey, so that a part of a window the program leaves unpainted
        is not mistaken for black."""
        x = ctypes.cdll.LoadLibrary("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XSetWindowBackground.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong]
        x.XClearWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XFlush.argtypes = x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        dpy = x.XOpenDisplay(self.name.encode())
        if not dpy:
            self.close()  # the caller has no display to close yet
            raise RuntimeError("cannot open display " + self.name)
        root = x.XDefaultRootWindow(dpy)
        x.XSetWindowBackground(dpy, root, 0x808080)
        x.XClearWindow(dpy, root)
        x.XFlush(dpy)
        # Kept open: the server resets the root window when its last client leaves.
        self.root_client = (x, dpy)

    def cover(self, x, y, width, height, seconds=0.3):
        """Shows a white window over the given part of the screen for a moment, then takes it
        away: what lay under it is exposed and must be painted again."""
        x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XCreateSimpleWindow.restype = ctypes.c_ulong
        x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                            ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                                            ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
        x11.XMapRaised.argtypes = x11.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        dpy = x11.XOpenDisplay(self.name.encode())
        if not dpy:
            self.close()  # the caller has no display to close yet
            raise RuntimeError("cannot open display " + self.name)
        w = x11.XCreateSimpleWindow(dpy, x11.XDefaultRootWindow(dpy), x, y, width, height, 0, 0,
                                    0xFFFFFF)
        x11.XMapRaised(dpy, w)
        x11.XSync(dpy, 0)
        time.sleep(seconds)
        x11.XDestroyWindow(dpy, w)
        x11.XSync(dpy, 0)
        x11.XCloseDisplay(dpy)

    def close_window(self, window):
        """What a window manager's close box does: WM_DELETE_WINDOW through WM_PROTOCOLS."""
        x = ctypes.cdll.LoadLibrary("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                 ctypes.c_void_p]
        x.XFlush.argtypes = x.XCloseDisplay.argtypes = [ctypes.c_void_p]

        class ClientMessage(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                        ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                        ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                        ("format", ctypes.c_int), ("data", ctypes.c_long * 5),
                        ("pad", ctypes.c_long * 12)]

        dpy = x.XOpenDisplay(self.name.encode())
        event = ClientMessage()
        event.type = 33  # ClientMessage
        event.window = window
        event.message_type = x.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
        event.format = 32
        event.data[0] = x.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
        x.XSendEvent(dpy, window, 0, 0, ctypes.byref(event))
        x.XFlush(dpy)
        x.XCloseDisplay(dpy)


class Screen:
    def __init__(self, raw, width, height):
        self.raw, self.width, self.height = raw, width, height

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.raw[i:i + 3])

"""A small client for Chromium's DevTools protocol over a WebSocket, standard library only, and
the headless Chromium it drives."""
import base64
import json
import os
import re
import shutil
import socket
import struct
import subprocess
import tempfile
import time
import urllib.request


class WebSocket:
    """Client side of RFC 6455: text frames out (masked), whole messages in."""

    def __init__(self, url, timeout=30):
        m = re.match(r"ws://([^:/]+):(\d+)(/.*)", url)
        host, port, path = m.group(1), int(m.group(2)), m.group(3)
        self.sock = socket.create_connection((host, port), timeout=timeout)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall(("GET %s HTTP/1.1\r\nHost: %s:%d\r\nUpgrade: websocket\r\n"
                           "Connection: Upgrade\r\nSec-WebSocket-Key: %s\r\n"
                           "Sec-WebSocket-Version: 13\r\n\r\n" % (path, host, port, key)).encode())
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = self.sock.recv(1)
            if not chunk:
                raise OSError("websocket: connection closed during the handshake")
            head += chunk
        if b" 101 " not in head.split(b"\r\n")[0]:
            raise OSError("websocket: handshake refused: %r" % head[:80])

    def _read(self, n):
        out = b""
        while len(out) < n:
            chunk = self.sock.recv(n - len(out))
            if not chunk:
                raise OSError("websocket: connection closed")
            out += chunk
        return out

    def send(self, text):
        data = text.encode()
        head = bytes([0x81])
        n = len(data)
        if n < 126:
            head += bytes([0x80 | n])
        elif n < 65536:
            head += bytes([0x80 | 126]) + struct.pack(">H", n)
        else:
            head += bytes([0x80 | 127]) + struct.pack(">Q", n)
        mask = os.urandom(4)
        self.sock.sendall(head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(data)))

    def recv(self):
        message = b""
        while True:
            b0, b1 = self._read(2)
            n = b1 & 0x7F
            if n == 126:
                n = struct.unpack(">H", self._read(2))[0]
            elif n == 127:
                n = struct.unpack(">Q", self._read(8))[0]
            payload = self._read(n)
            opcode = b0 & 0x0F
            if opcode == 8:
                raise OSError("websocket: closed by the browser")
            if opcode in (0, 1, 2):
                message += payload
                if b0 & 0x80:
                    return message.decode()

    def close(self):
        self.sock.close()


class Browser:
    """Headless Chromium with a fresh profile; one page, driven over its DevTools WebSocket."""

    def __init__(self):
        chromium = shutil.which("chromium")
        if not chromium:
            raise OSError("chromium is not installed (scripts/setup.sh web)")
        self.profile = tempfile.mkdtemp(prefix="korvath-chromium-")
        self.log = os.path.join(self.profile, "stderr.txt")
        self.proc = subprocess.Popen(
            [chromium, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
             "--no-first-run", "--disable-background-networking", "--disable-component-update",
             "--disable-sync", "--mute-audio",
             "--user-data-dir=" + self.profile,
             "--remote-debugging-port=0", "--window-size=900,700", "about:blank"],
            stdout=subprocess.DEVNULL, stderr=open(self.log, "w"))
        url = None
        deadline = time.time() + 30
        while not url and time.time() < deadline and self.proc.poll() is None:
            time.sleep(0.05)
            m = re.search(r"DevTools listening on (ws://\S+)", open(self.log).read())
            url = m and m.group(1)
        if not url:
            self.close()
            raise OSError("chromium did not start its DevTools server")
        port = re.match(r"ws://[^:]+:(\d+)/", url).group(1)
        self.http = "http://127.0.0.1:%s/json/" % port
        targets = json.load(urllib.request.urlopen(self.http + "list"))
        page = next(t for t in targets if t["type"] == "page")
        self.page_id = page["id"]
        self.other_tab = None
        self.ws = WebSocket(page["webSocketDebuggerUrl"])
        self.next_id = 0
        self.console = []
        self.call("Runtime.enable")
        self.call("Page.enable")
        # A 900 x 700 page, one device pixel per CSS pixel.
        self.call("Emulation.setDeviceMetricsOverride", width=900, height=700,
                  deviceScaleFactor=1, mobile=False)

    def call(self, method, **params):
        self.next_id += 1
        self.ws.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.ws.recv())
            if message.get("id") == self.next_id:
                if "error" in message:
                    raise OSError("%s: %s" % (method, message["error"]))
                return message.get("result", {})
            if message.get("method") == "Runtime.consoleAPICalled":
                args = message["params"]["args"]
                self.console.append(" ".join(str(a.get("value", "")) for a in args))

    def eval(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=True)
        if "exceptionDetails" in result:
            raise OSError("page: %s" % result["exceptionDetails"].get("text"))
        return result["result"].get("value")

    def wait(self, expression, timeout, what):
        deadline = time.time() + timeout
        while time.time() < deadline:
            value = self.eval(expression)
            if value:
                return value
            time.sleep(0.05)
        raise AssertionError("timed out after %g s waiting for %s" % (timeout, what))

    def click(self, x, y):
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left",
                      clickCount=1)

    def key(self, code, key):
        for kind in ("rawKeyDown", "keyUp"):
            self.call("Input.dispatchKeyEvent", type=kind, windowsVirtualKeyCode=code, key=key)

    def held_key(self, code, key, repeats):
        """A key held down: its press, `repeats` auto-repeats (KeyboardEvent.repeat), its
        release."""
        self.call("Input.dispatchKeyEvent", type="rawKeyDown", windowsVirtualKeyCode=code, key=key)
        for _ in range(repeats):
            self.call("Input.dispatchKeyEvent", type="rawKeyDown", windowsVirtualKeyCode=code,
                      key=key, autoRepeat=True)
        self.call("Input.dispatchKeyEvent", type="keyUp", windowsVirtualKeyCode=code, key=key)

    def to_background(self):
        """A blank tab opened and brought to the front: the page is hidden, as in a background
        tab (document.hidden)."""
        request = urllib.request.Request(self.http + "new?about:blank", method="PUT")
        self.other_tab = json.load(urllib.request.urlopen(request))["id"]
        urllib.request.urlopen(self.http + "activate/" + self.other_tab).read()

    def to_front(self):
        """The page brought to the front again, the blank tab closed."""
        urllib.request.urlopen(self.http + "activate/" + self.page_id).read()
        if self.other_tab:
            urllib.request.urlopen(self.http + "close/" + self.other_tab).read()
            self.other_tab = None

    def close(self):
        try:
            if getattr(self, "ws", None):
                self.ws.close()
        finally:
            if self.proc.poll() is None:
                self.proc.terminate()
                try:
                    self.proc.wait(10)
                except subprocess.TimeoutExpired:
                    self.proc.kill()
                    self.proc.wait()
            shutil.rmtree(self.profile, ignore_errors=True)

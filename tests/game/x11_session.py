"""An X server of the test's own for the client's real window: Xvfb on a free display with the
atoms the client's frame asks for, screenshots with imagemagick's import, pointer clicks with
xdotool, and the run folder's logs as the chain writes them."""

import itertools
import os
import struct
import subprocess
import time
import zlib

from screenshot_x11_test import free_display, shoot

TOOLS = ("Xvfb", "import", "xdotool", "xprop")


def read_logs(folder, prefix):
    """The folder's logs whose names start with prefix, in name order (GBK text)."""
    if not os.path.isdir(folder):
        return ""
    return "".join(open(os.path.join(folder, name), encoding="gbk", errors="replace").read()
                   for name in sorted(os.listdir(folder)) if name.startswith(prefix) and name.endswith(".log"))


def wait_until(predicate, seconds, step=0.1):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return predicate()


class XvfbSession:
    def __init__(self, width, height):
        self.width, self.height = width, height
        n = free_display()
        self.display = f":{n}"
        self.xvfb = subprocess.Popen(["Xvfb", self.display, "-screen", "0", f"{width}x{height}x24", "-nolisten",
                                      "tcp", "-noreset"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.env = dict(os.environ, DISPLAY=self.display)
        self.env.pop("LM_DISPLAY", None)
        if not wait_until(lambda: os.path.exists(f"/tmp/.X11-unix/X{n}"), 15, 0.05):
            self.close()
            raise RuntimeError("Xvfb did not start")
        subprocess.run(["xprop", "-display", self.display, "-root", "-f", "LM_KNOWN_ATOMS", "32a", "-set",
                        "LM_KNOWN_ATOMS", "_MOTIF_WM_HINTS"], check=True, timeout=20)

    def table_area(self):
        """The table area of the fitted window: 4 px in from the left and bottom, below the 25 px
        caption strip, left of the splitter (6 px) and the 250 px side bar with its 4 px edge."""
        return 4, 25, self.width - 250 - 4 - 6, self.height - 4

    def shoot(self, path):
        """Rows of RGB triples of the whole screen, saved at path."""
        return shoot(self.display, path)[2]

    def grab_raw(self):
        """The screen's RGB bytes, row by row: quick enough to catch what shows for a moment."""
        raw = subprocess.run(["import", "-display", self.display, "-window", "root", "-depth", "8", "rgb:-"],
                             capture_output=True, check=True, timeout=20).stdout
        if len(raw) != self.width * self.height * 3:
            raise RuntimeError(f"import gave {len(raw)} bytes for a {self.width}x{self.height} screen")
        return raw

    def count_raw(self, raw, box, colour, slack=1):
        """Pixels of the colour (each channel within slack) inside box, counted on the bytes."""
        x0, y0, x1, y1 = box
        w = self.width
        area = b"|".join(raw[(y * w + x0) * 3:(y * w + x1) * 3] for y in range(y0, y1))
        steps = range(-slack, slack + 1)
        shades = {tuple(min(255, max(0, c + d)) for c, d in zip(colour, delta))
                  for delta in itertools.product(steps, steps, steps)}
        return sum(area.count(bytes(shade)) for shade in shades)

    def save_raw(self, raw, path):
        """The bytes of grab_raw as a PNG."""
        w, h = self.width, self.height
        rows = b"".join(b"\0" + raw[y * w * 3:(y + 1) * w * 3] for y in range(h))

        def chunk(tag, body):
            return struct.pack(">I", len(body)) + tag + body + struct.pack(">I", zlib.crc32(tag + body))

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
                    chunk(b"IDAT", zlib.compress(rows, 6)) + chunk(b"IEND", b""))

    def click(self, x, y):
        subprocess.run(["xdotool", "mousemove", "--sync", str(int(x)), str(int(y))], env=self.env, check=True,
                       timeout=20)
        time.sleep(0.15)
        subprocess.run(["xdotool", "click", "1"], env=self.env, check=True, timeout=20)

    def close(self):
        if self.xvfb.poll() is None:
            self.xvfb.terminate()
            self.xvfb.wait(timeout=10)

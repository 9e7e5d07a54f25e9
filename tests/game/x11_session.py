"""An X server of the test's own for the client's real window: Xvfb on a free display with the
atoms the client's frame asks for, screenshots with imagemagick's import, pointer clicks with
xdotool, and the run folder's logs as the chain writes them."""

import os
import subprocess
import time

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

    def click(self, x, y):
        subprocess.run(["xdotool", "mousemove", "--sync", str(int(x)), str(int(y))], env=self.env, check=True,
                       timeout=20)
        time.sleep(0.15)
        subprocess.run(["xdotool", "click", "1"], env=self.env, check=True, timeout=20)

    def close(self):
        if self.xvfb.poll() is None:
            self.xvfb.terminate()
            self.xvfb.wait(timeout=10)

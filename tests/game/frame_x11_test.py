#!/usr/bin/env python3
"""The client's own window frame on a real X server (Xvfb) under openbox with the test's own
settings, on a 1280 x 1024 and an 800 x 600 screen: the window starts fitted to the work area; a
close while the random-seat room still holds the player shows the server's refusal as a table
message whose count goes down and which closes when it ran out; the hall's show-player record
(hallsim's wait-file, then send-show) opens the player-details panel beside the pointer and a
right click closes it; a double click on the caption restores it; an xdotool drag of the caption
moves it by the pointer's delta; the fit button fits it again; the splitter's arrow folds (or
unfolds) the side bar; the minimise button iconifies it (WM_STATE Iconic) and activating it
restores it; once the hold is over the close button leaves with one state report to the hall.
Screenshots of the window at each step are left in RUNS_DIR.

frame_x11_test.py BUILD_DIR RUNS_DIR
"""

import json
import os
import re
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.dont_write_bytecode = True  # the shared helpers are imported from the source tree
sys.path.insert(0, HERE)
from screenshot_x11_test import free_display, read_png  # noqa: E402

# The skin's caption buttons (tools/skin/manifest.py) and the frame's fixed sizes.
CLOSE_W = FIT_W = MIN_W = 22
INSET = 4
CAPTION = 25
EDGE = 4
SPLITTER_W = 6

# The server holds a random-seat player this long; a close before then is refused with a table
# message counting 5 (server/program/tableserver.ini [Room]).
STAY_SECONDS = 20
MESSAGE_COUNT = 5
# The table message's count is drawn in 0x2C5858 (red and green 0x58, blue 0x2C), smoothed: its
# pixels keep red equal to green and blue well below; the box's black text and the green table
# do not.
# The player-details panel's picture (tools/skin/manifest.py), opened beside the pointer.
DETAILS_W, DETAILS_H = 300, 190


class Failure(Exception):
    pass


def wait_until(predicate, seconds, step=0.1):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return predicate()


class Screen:
    def __init__(self, display, runs, tag):
        self.display, self.runs, self.tag = display, runs, tag
        self.env = dict(os.environ, DISPLAY=display)
        self.env.pop("LM_DISPLAY", None)

    def tool(self, *args, check=True):
        return subprocess.run(list(args), env=self.env, capture_output=True, text=True, timeout=20,
                              check=check).stdout

    def geometry(self, window):
        info = self.tool("xwininfo", "-id", window)
        value = lambda name: int(re.search(rf"{name}:\s+(-?\d+)", info).group(1))
        return (value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height"))

    def wm_state(self, window):
        return self.tool("xprop", "-id", window, "WM_STATE", check=False)

    def grab(self, window, step):
        """The window's picture saved, not read: reading one takes longer than a second."""
        path = os.path.join(self.runs, f"{self.tag}-{step}.png")
        self.tool("import", "-display", self.display, "-window", window, "-depth", "8", "png24:" + path)
        return path

    def shot(self, window, step):
        return read_png(self.grab(window, step))[2]

    def click(self, x, y, repeat=1):
        self.tool("xdotool", "mousemove", "--sync", str(x), str(y))
        self.tool("xdotool", "click", "--repeat", str(repeat), "--delay", "120", "1")


def expect_geometry(screen, window, wanted, what, seconds=15):
    got = wait_until(lambda: screen.geometry(window) == wanted and wanted, seconds)
    if not got:
        raise Failure(f"{screen.tag}: {what}: window at {screen.geometry(window)}, expected {wanted}")


def count_pixels(shot, box):
    """The positions of the count's colour inside box (left, top, right, bottom)."""
    left, top, right, bottom = box
    def counting(r, g, b):
        return abs(r - g) <= 6 and r - b >= 25
    return {(x, y) for y in range(top, bottom) for x in range(left, right) if counting(*shot[y][x])}


def changed_share(shot, before, box):
    """The share of the pixels inside box that differ between the two shots."""
    left, top, right, bottom = box
    changed = sum(shot[y][x] != before[y][x] for y in range(top, bottom) for x in range(left, right))
    return changed / ((right - left) * (bottom - top))


def fitted_layout(width):
    """The splitter's centre x when fitted, and whether the side bar starts unfolded."""
    if width <= 800:
        return width - EDGE - SPLITTER_W + SPLITTER_W // 2, False
    side = 282 if width >= 1280 else max(250, width * 2 // 9)
    return width - side - EDGE - SPLITTER_W + SPLITTER_W // 2, True


def run_screen(build, runs, width, height):
    tag = f"{width}x{height}"
    n = free_display()
    display = f":{n}"
    xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp",
                             "-noreset"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    screen = Screen(display, runs, tag)
    wm = run = None
    folder = os.path.join(runs, tag)
    try:
        if not wait_until(lambda: os.path.exists(f"/tmp/.X11-unix/X{n}"), 15):
            raise Failure("Xvfb did not start")
        wm = subprocess.Popen(["openbox", "--sm-disable", "--config-file", os.path.join(HERE, "openbox", "rc.xml")],
                              env=screen.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not wait_until(lambda: "window id" in screen.tool("xprop", "-root", "_NET_SUPPORTING_WM_CHECK",
                                                             check=False), 10):
            raise Failure("openbox did not start")
        run = subprocess.Popen([sys.executable, os.path.join(ROOT, "tools", "run"), "--build", build, "--folder",
                                folder, "--hall-timeout", "120", "--server-set", "Options=8",
                                # No robots join: the table keeps the look it had when fitted.
                                "--server-set", "RobotWaitMs=600000", "--server-set",
                                f"RandomSeatStaySeconds={STAY_SECONDS}", "--scenario",
                                f"wait-file {os.path.join(folder, 'show-details')}", "--scenario", "send-show 1001"],
                               env=screen.env, stdout=open(os.path.join(runs, "run.out"), "w"),
                               stderr=subprocess.STDOUT, text=True)
        logs = lambda: "".join(open(os.path.join(folder, name), encoding="gbk", errors="replace").read()
                               for name in os.listdir(folder) if name.startswith("TableServer")) \
            if os.path.isdir(folder) else ""
        if not wait_until(lambda: "user 1001 sits at table 3" in logs(), 60):
            raise Failure(f"{tag}: the client did not enter")
        seated = time.monotonic()
        found = wait_until(lambda: screen.tool("xdotool", "search", "--name", "^pxjt$", check=False).split(), 10)
        if not found:
            raise Failure(f"{tag}: no pxjt window")
        window = found[0]
        time.sleep(0.5)

        # Fitted: the whole work area (openbox has no panels: the screen).
        expect_geometry(screen, window, (0, 0, width, height), "fitted at start")
        fitted = screen.shot(window, "1-fitted")
        table_row = fitted[height // 2]
        if fitted[CAPTION // 2][width // 2] == table_row[width // 3]:
            raise Failure(f"{tag}: no caption bar drawn over the table")

        # A close while the server still holds the player: its refusal as a table message in the
        # middle of the table, with a count that goes down, and gone once the count ran out.
        if time.monotonic() - seated > STAY_SECONDS - MESSAGE_COUNT:
            raise Failure(f"{tag}: too slow to see the table message within the {STAY_SECONDS} s hold")
        screen.click(width - CLOSE_W // 2 - INSET, CAPTION // 2)
        middle = (width // 2 - 150, height // 2 - 80, width // 2 + 150, height // 2 + 80)
        paths = []
        for step in ("1a-message", "1b-message-1s", "1c-message-2s"):
            time.sleep(0.4 if not paths else 1.0)
            paths.append(screen.grab(window, step))
        counts = []
        for path in paths:
            shot = read_png(path)[2]
            if changed_share(shot, fitted, middle) > 0.3 and count_pixels(shot, middle):
                counts.append(count_pixels(shot, middle))
        if not counts:
            raise Failure(f"{tag}: no table message with a count after the refused close")
        if len(counts) < 2 or counts[0] == counts[-1]:
            raise Failure(f"{tag}: the table message's count did not change")

        # The hall's show-player record: the details panel opens beside the pointer.
        px, py = 60, 80
        screen.tool("xdotool", "mousemove", "--sync", str(px), str(py))
        before_details = screen.shot(window, "1d-before-details")
        open(os.path.join(folder, "show-details"), "w").close()
        panel = (px + 10, py + 10, px + DETAILS_W // 2, py + DETAILS_H // 2)
        opened = lambda: changed_share(screen.shot(window, "1e-details"), before_details, panel) > 0.9
        if not wait_until(opened, 15):
            raise Failure(f"{tag}: no details panel beside the pointer at ({px}, {py})")
        # A right click on the panel closes it.
        screen.tool("xdotool", "mousemove", "--sync", str(px + 40), str(py + 40))
        screen.tool("xdotool", "click", "3")
        closed = lambda: changed_share(screen.shot(window, "1f-details-closed"), before_details, panel) < 0.01
        if not wait_until(closed, 15):
            raise Failure(f"{tag}: the details panel stayed after a right click")

        # The message closes when its count ran out.
        gone = lambda: changed_share(screen.shot(window, "1g-message-gone"), fitted, middle) < 0.01
        if not wait_until(gone, 10):
            raise Failure(f"{tag}: the table message stayed after its count ran out")

        # The caption's double click restores: the smallest window at (100, 100).
        restored_w = 1050 if width >= 1280 else 800
        screen.click(width // 3, 10, repeat=2)
        expect_geometry(screen, window, (100, 100, restored_w, 600), "restored by the double click")
        screen.shot(window, "2-restored")

        # A drag of the caption moves the window by the pointer's delta.
        x0, y0 = 100 + 200, 100 + 10
        screen.tool("xdotool", "mousemove", "--sync", str(x0), str(y0))
        screen.tool("xdotool", "mousedown", "1")
        for step in range(1, 7):
            screen.tool("xdotool", "mousemove", "--sync", str(x0 + 10 * step), str(y0 + 5 * step))
            time.sleep(0.05)
        screen.tool("xdotool", "mouseup", "1")
        expect_geometry(screen, window, (160, 130, restored_w, 600), "moved by (60, 30)")
        screen.shot(window, "3-dragged")

        # The fit button fits it again (on the small screen the moved window's buttons are off
        # the screen: the caption's double click then).
        gx, gy, gw, _ = screen.geometry(window)
        if gx + gw <= width:
            screen.click(gx + gw - CLOSE_W - FIT_W // 2 - INSET, gy + CAPTION // 2)
        else:
            screen.click(gx + 200, gy + 10, repeat=2)
        expect_geometry(screen, window, (0, 0, width, height), "fitted again")
        before = screen.shot(window, "4-fit")

        # The splitter's arrow folds (or, on the small screen, unfolds) the side bar.
        at, unfolded = fitted_layout(width)
        mid = CAPTION + (height - CAPTION - EDGE + 1) // 2
        screen.click(at, mid)
        if unfolded:
            later = width - EDGE - SPLITTER_W + SPLITTER_W // 2
        else:
            later = width - 250 - EDGE - SPLITTER_W + SPLITTER_W // 2
        step = "5-folded" if unfolded else "5-unfolded"
        moved = lambda shot: shot[mid][later] != before[mid][later] and shot[mid][at] != before[mid][at]
        if not wait_until(lambda: moved(screen.shot(window, step)), 15):
            raise Failure(f"{tag}: the splitter did not move from x {at} to x {later}")

        # The minimise button iconifies; activating the window brings it back.
        screen.click(width - CLOSE_W - FIT_W - MIN_W // 2 - INSET, CAPTION // 2)
        if not wait_until(lambda: "Iconic" in screen.wm_state(window), 15):
            raise Failure(f"{tag}: not iconic after the minimise button: {screen.wm_state(window)}")
        screen.tool("xdotool", "windowactivate", "--sync", window, check=False)
        if not wait_until(lambda: "Normal" in screen.wm_state(window), 15):
            raise Failure(f"{tag}: not restored after activation: {screen.wm_state(window)}")
        time.sleep(0.5)
        screen.shot(window, "6-back")
        expect_geometry(screen, window, (0, 0, width, height), "fitted after the restore")

        # The hold is over by now (else the close would be refused again).
        time.sleep(max(0.0, seated + STAY_SECONDS + 1 - time.monotonic()))

        # The close button leaves the table: one state report (type 2) reaches the hall.
        screen.click(width - CLOSE_W // 2 - INSET, CAPTION // 2)
        hall_log = os.path.join(folder, "hallsim.log")

        def reports():
            with open(hall_log, encoding="utf-8", errors="replace") as f:
                lines = [json.loads(line) for line in f if line.strip().startswith("{")]
            return [line for line in lines if line.get("kind") == "copydata" and line.get("type") == 2]
        if not wait_until(lambda: reports(), 10):
            raise Failure(f"{tag}: no state report in the hall's log after the close button")
        time.sleep(0.5)
        if len(reports()) != 1:
            raise Failure(f"{tag}: {len(reports())} state reports after the close button")
        return f"{tag} ok"
    finally:
        if run is not None:
            run.terminate()
            try:
                run.wait(timeout=20)
            except subprocess.TimeoutExpired:
                run.kill()
                run.wait()
        if wm is not None:
            wm.kill()
            wm.wait()
        xvfb.kill()
        xvfb.wait()


def main():
    build, runs = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    for program in ("Xvfb", "import", "xdotool", "openbox", "xprop", "xwininfo"):
        if not shutil.which(program):
            print(f"{program} missing (tools/packages.txt)")
            return 1
    if os.path.isdir(runs):
        shutil.rmtree(runs)
    os.makedirs(runs)
    results = []
    try:
        for width, height in ((1280, 1024), (800, 600)):
            results.append(run_screen(build, runs, width, height))
    except Failure as failure:
        print(f"FAILED {failure}; screenshots in {runs}")
        with open(os.path.join(runs, "run.out"), errors="replace") as out:
            print(out.read()[-3000:])
        return 1
    print(f"{'; '.join(results)}; screenshots in {runs}")
    return 0


if __name__ == "__main__":
    sys.exit(main())

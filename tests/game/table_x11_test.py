#!/usr/bin/env python3
"""The game's table in the client on a real X server (Xvfb) at two screen sizes: once the robots
sat down, the four seat boards lie at the table's edges and the start button three quarters
down the middle; a press on it with xdotool sends the ready request 201160 (the server's
request log). Screenshots are left in RUNS_DIR.

table_x11_test.py BUILD_DIR RUNS_DIR
"""

import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
from screenshot_x11_test import shoot  # noqa: E402
from x11_session import TOOLS, XvfbSession, read_logs  # noqa: E402

TILE = 64  # the felt's pattern repeats every 64 px


def covered(rows, x, y, towards):
    """Something lies over the felt at (x, y): it differs from the felt one and two tiles away
    (towards -1: to the left, 1: to the right)."""
    row = rows[y]
    return row[x] != row[x + towards * TILE] and row[x] != row[x + towards * 2 * TILE]


def covered_near(rows, x, y, rx, ry, towards):
    return sum(1 for yy in range(y - ry, y + ry + 1) for xx in range(x - rx, x + rx + 1)
               if covered(rows, xx, yy, towards))


def run_screen(build, runs, w, h):
    tag = f"{w}x{h}"
    x = XvfbSession(w, h)
    display, env = x.display, x.env
    run = None
    folder = os.path.join(runs, tag)
    try:
        # Logs of an earlier run must not count as this one's.
        shutil.rmtree(folder, ignore_errors=True)
        run = subprocess.Popen([sys.executable, os.path.join(ROOT, "tools", "run"), "--build", build, "--folder",
                                folder, "--server-set", "LogRequests=1", "--server-set", "RobotWaitMs=500",
                                "--hall-timeout", "60"],
                               env=env, stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT)
        logs = lambda: read_logs(folder, "TableServer")
        end = time.monotonic() + 45
        while time.monotonic() < end and logs().count(" sits at table 3 chair") < 4:
            time.sleep(0.1)
        if logs().count(" sits at table 3 chair") < 4:
            return f"{tag}: the table did not fill"
        # The table area: 4 px in from the left and bottom, below the 25 px caption strip, left
        # of the splitter (6 px) and the 250 px side bar with its 4 px edge.
        L, T, R, B = 4, 25, w - 250 - 4 - 6, h - 4
        cx, cy = L + (R - L) // 2, T + (B - T) // 2
        boards = {"own": (cx, B - 14, -1), "left": (L + 14, cy, 1), "top": (cx, T + 14, -1),
                  "right": (R - 14, cy, -1)}
        missing = lambda rows: [name for name, (x, y, towards) in boards.items()
                                if covered_near(rows, x, y, 8, 4, towards) < 20]
        # The client hears of the robots a moment after the server seated them.
        end = time.monotonic() + 15
        while True:
            _, _, rows = shoot(display, os.path.join(runs, f"table-{tag}.png"))
            if not missing(rows) or time.monotonic() > end:
                break
            time.sleep(0.3)
        if missing(rows):
            return f"{tag}: no seat board at {', '.join(missing(rows))}"
        sx, sy = cx, T + 3 * (B - T) // 4
        if covered_near(rows, sx, sy, 30, 8, -1) < 200:
            return f"{tag}: no start button at ({sx}, {sy})"
        subprocess.run(["xdotool", "mousemove", str(sx), str(sy)], env=env, check=True, timeout=20)
        time.sleep(0.3)
        subprocess.run(["xdotool", "click", "1"], env=env, check=True, timeout=20)
        end = time.monotonic() + 10
        while time.monotonic() < end and "request 201160 from" not in logs():
            time.sleep(0.1)
        if "request 201160 from" not in logs():
            return f"{tag}: the start button's press sent no 201160"
        return None
    finally:
        if run:
            run.terminate()
            try:
                run.wait(timeout=15)
            except subprocess.TimeoutExpired:
                run.kill()
        x.close()


def main():
    build, runs = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    for tool in TOOLS:
        if not shutil.which(tool):
            print(f"{tool} missing (tools/packages.txt)")
            return 1
    os.makedirs(runs, exist_ok=True)
    for w, h in ((1024, 768), (1600, 900)):
        problem = run_screen(build, runs, w, h)
        if problem:
            print(f"FAILED {problem}; screenshots in {runs}")
            return 1
    print(f"boards and start button at both sizes, 201160 sent; screenshots in {runs}")
    return 0


if __name__ == "__main__":
    sys.exit(main())

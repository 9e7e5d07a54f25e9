#!/usr/bin/env python3
"""A game played in the client's real window on Xvfb: tools/run --play-games 1 without the
automatic start press; xdotool clicks the start button where the client's log says it shows.
The client's --snapshot-dir pictures must then show the dealt own hand face up along the bottom
(deal.png), thrown faces at two seats' throw places (trick.png) and the settlement box in the
middle (result.png). Pictures and the run folder are left in RUNS_DIR.

play_round_x11_test.py BUILD_DIR RUNS_DIR
"""

import os
import re
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
from screenshot_x11_test import read_png  # noqa: E402
from x11_session import TOOLS, XvfbSession, read_logs  # noqa: E402

W, H = 1024, 768
START_LINE = re.compile(r"start button shown at screen (-?\d+),(-?\d+)")


def client_log(folder):
    return read_logs(folder, "Game")


def server_log(folder):
    return read_logs(folder, "TableServer")


def click_start(folder, env, deadline):
    """Clicks the start button at its last logged place until the ready request arrives."""
    while time.monotonic() < deadline:
        spots = START_LINE.findall(client_log(folder))
        if spots and server_log(folder).count(" sits at table 3 chair") >= 4:
            x, y = spots[-1]
            subprocess.run(["xdotool", "mousemove", x, y], env=env, check=True, timeout=20)
            time.sleep(0.2)
            subprocess.run(["xdotool", "click", "1"], env=env, check=True, timeout=20)
            end = time.monotonic() + 3
            while time.monotonic() < end:
                if "request 201160 from" in server_log(folder):
                    return None
                time.sleep(0.1)
        time.sleep(0.2)
    if not START_LINE.search(client_log(folder)):
        return "the client never logged its start button"
    return "clicks on the logged start button sent no 201160"


def main():
    build, runs = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    for tool in TOOLS:
        if not shutil.which(tool):
            print(f"{tool} missing (tools/packages.txt)")
            return 1
    os.makedirs(runs, exist_ok=True)
    folder = os.path.join(runs, "run")
    shots = os.path.join(runs, "snapshots")
    shutil.rmtree(shots, ignore_errors=True)
    x = XvfbSession(W, H)
    env = x.env
    run = None
    try:
        out = open(os.path.join(runs, "run.out"), "w")
        run = subprocess.Popen([sys.executable, os.path.join(ROOT, "tools", "run"), "--build", build, "--folder",
                                folder, "--play-games", "1", "--no-press-start", "--snapshot-dir", shots,
                                "--server-set", "LogRequests=1"],
                               env=env, stdout=out, stderr=subprocess.STDOUT)
        started = time.monotonic()
        # A fresh run folder: the earlier run's logs are gone once the server wrote its port.
        time.sleep(1.0)
        problem = click_start(folder, env, started + 60)
        if problem:
            print(f"FAILED {problem}; logs in {folder}")
            return 1
        try:
            code = run.wait(timeout=max(10, 165 - (time.monotonic() - started)))
        except subprocess.TimeoutExpired:
            print(f"FAILED the game did not end in time; logs in {folder}")
            return 1
        out.close()
        summary = open(os.path.join(runs, "run.out")).read()
        if code != 0:
            print(f"FAILED tools/run answered {code}:\n{summary}")
            return 1
        problems = check_snapshots(shots, client_log(folder))
        if problems:
            print("FAILED " + "; ".join(problems) + f"; pictures in {shots}")
            return 1
        print(f"a game in the window; deal, trick and result pictures as expected in {shots}")
        return 0
    finally:
        if run and run.poll() is None:
            run.terminate()
            try:
                run.wait(timeout=15)
            except subprocess.TimeoutExpired:
                run.kill()
        x.close()


def kinds(rows, x0, y0, x1, y1):
    """Fractions of white, blue and red pixels in the box: card faces are mostly white with red
    or black marks, backs blue and white."""
    white = blue = red = 0
    for y in range(y0, y1):
        for r, g, b in rows[y][x0:x1]:
            if r > 225 and g > 225 and b > 225:
                white += 1
            elif b > r + 60 and b > g + 30:
                blue += 1
            elif r > 170 and g < 90 and b < 90:
                red += 1
    n = (x1 - x0) * (y1 - y0)
    return white / n, blue / n, red / n


def faces(rows, x0, y0, x1, y1, least):
    white, blue, _ = kinds(rows, x0, y0, x1, y1)
    return white >= least and blue < 0.05


def check_snapshots(shots, log):
    problems = []
    pictures = {}
    for name in ("deal.png", "trick.png", "result.png"):
        path = os.path.join(shots, name)
        if not os.path.isfile(path):
            problems.append(f"no {name}")
            continue
        if log.count(f"snapshot {name} written") != 1:
            problems.append(f"{name} not written exactly once")
        pictures[name] = read_png(path)
    if problems:
        return problems
    w, h, deal = pictures["deal.png"]
    # The table area: below the caption strip, left of the side bar and its splitter.
    L, T, R, B = 4, 25, w - 250 - 4 - 6, h - 4
    cx, cy = L + (R - L) // 2, T + (B - T) // 2
    # The own hand along the bottom, face up; the seat across holds its cards face down.
    _, _, red = kinds(deal, L + 40, B - 130, R - 70, B - 50)
    if not faces(deal, L + 40, B - 130, R - 70, B - 50, 0.45) or red < 0.005:
        problems.append("deal.png: no face-up hand along the bottom")
    if faces(deal, cx - 120, T + 45, cx + 120, T + 100, 0.45):
        problems.append("deal.png: the seat across shows faces (the picture test cannot tell faces from backs)")
    # Throw places left, right, above and below the middle.
    _, _, trick = pictures["trick.png"]
    places = {"left": (cx - 200, cy - 40), "right": (cx + 110, cy - 40), "top": (cx - 50, cy - 235),
              "bottom": (cx - 50, cy + 80)}
    shown = [k for k, (x, y) in places.items() if faces(trick, x, y, x + 90, y + 80, 0.35)]
    if len(shown) < 2:
        problems.append(f"trick.png: faces at {shown or 'no'} throw place, two expected")
    # The settlement box covers the middle, where the felt showed at the deal.
    _, _, result = pictures["result.png"]
    x0, y0, x1, y1 = cx - 110, cy - 80, cx + 110, cy + 80
    changed = sum(1 for y in range(y0, y1) for x in range(x0, x1)
                  if sum(abs(a - b) for a, b in zip(result[y][x], deal[y][x])) > 60)
    if changed < 0.85 * (x1 - x0) * (y1 - y0):
        problems.append("result.png: no box over the middle of the table")
    return problems


if __name__ == "__main__":
    sys.exit(main())

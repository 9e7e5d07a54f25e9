#!/usr/bin/env python3
"""The client on a real X server (Xvfb): while the version check waits 4 s the wait notice is
shown in the middle of the screen and its bar moves (the waiting UI thread keeps it drawn); once
the client entered, its borderless window covers the work area, carries the game's icon, is
drawn from the skin with the table's halo three sevenths down the table area, and the notice is
gone. imagemagick's import takes the screenshots (left in RUNS_DIR/x11).

screenshot_x11_test.py BUILD_DIR RUNS_DIR
"""

import os
import random
import re
import shutil
import struct
import subprocess
import sys
import time
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def read_png(path):
    """Width, height and rows of RGB triples of an 8-bit truecolour PNG."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    at, idat, width, height, kind = 8, b"", 0, 0, 0
    while at < len(data):
        length, tag = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if tag == b"IHDR":
            width, height, depth, kind, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and kind in (2, 6) and interlace == 0, "8-bit RGB(A) expected"
        elif tag == b"IDAT":
            idat += body
        at += 12 + length
    bpp = 3 if kind == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        f, cur = line[0], bytearray(line[1:])
        for x in range(stride):
            a = cur[x - bpp] if x >= bpp else 0
            b = prev[x]
            c = prev[x - bpp] if x >= bpp else 0
            if f == 1:
                cur[x] = (cur[x] + a) & 255
            elif f == 2:
                cur[x] = (cur[x] + b) & 255
            elif f == 3:
                cur[x] = (cur[x] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                cur[x] = (cur[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(cur[i:i + 3]) for i in range(0, stride, bpp)])
        prev = cur
    return width, height, rows


def check_table(rows, w, h):
    """The window is drawn from the skin, and the table's halo is centred at (L + W/2, T + 3H/7)
    of the table area. The area: 4 px in from the left and bottom, below the 25 px caption strip,
    up to the splitter (the skin's, 6 px) left of the 250 px side bar and its 4 px edge."""
    green = (0x22, 0xB1, 0x4C)  # what a frame piece without its picture shows
    caption = [rows[10][x] for x in range(0, w, 7)]
    if sum(1 for p in caption if p == green) > len(caption) // 2:
        return "the caption is plain green: the window is not on the skin"
    left, top, right, bottom = 4, 25, w - 250 - 4 - 6, h - 4
    want_x = left + (right - left) // 2
    want_y = top + 3 * (bottom - top) // 7
    # The table pattern tiles every 64 px: its average over a 64 x 64 box is the same
    # everywhere, so the box averages peak where the halo's centre is.
    box = 64
    integral = [[0] * (w + 1) for _ in range(h + 1)]
    for y in range(h):
        run_sum, row, above, here = 0, rows[y], integral[y], integral[y + 1]
        for x in range(w):
            r, g, b = row[x]
            run_sum += r + g + b
            here[x + 1] = above[x + 1] + run_sum
    margin = 48  # clear of the table's corner pieces
    # The table's start button, three quarters down, outshines the halo: look above it. The
    # deal stacks lie on the halo's centre (two 50 px cards side by side), so the halo is found
    # on both sides of them: each side's brightest box sits level with the centre, at the same
    # distance from it.
    lowest = top + 5 * (bottom - top) // 8 - box
    deck = 90

    def brightest(x_from, x_to):
        best, at = -1, None
        for y in range(top + margin, min(bottom - margin - box, lowest)):
            for x in range(max(left + margin, x_from), min(right - margin - box, x_to)):
                s = integral[y + box][x + box] - integral[y][x + box] - integral[y + box][x] + integral[y][x]
                if s > best:
                    best, at = s, (x + box // 2, y + box // 2)
        return at

    west = brightest(0, want_x - deck - box)
    east = brightest(want_x + deck, w)
    if west is None or east is None:
        return "no room for the halo beside the deal stacks"
    for at in (west, east):
        if abs(at[1] - want_y) > 3:
            return f"the halo's brightest box beside the stacks is at {at}, not level with y {want_y}"
    if abs((want_x - west[0]) - (east[0] - want_x)) > 3:
        return f"the halo's two sides {west} and {east} are not centred on x {want_x}"
    return None


def free_display():
    # A wide, random range: servers killed by earlier runs leave their files behind, and tests
    # running side by side must not pick the same number.
    start = random.randrange(300, 3000)
    for k in range(0, 2000, 7):
        n = 300 + (start - 300 + k) % 2700
        if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"):
            return n
    raise RuntimeError("no free X display number")


def shoot(display, path):
    subprocess.run(["import", "-display", display, "-window", "root", "-depth", "8", "png24:" + path],
                   check=True, timeout=20)
    return read_png(path)


def main():
    build, runs = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    if not shutil.which("Xvfb") or not shutil.which("import"):
        print("Xvfb or imagemagick's import missing (tools/packages.txt)")
        return 1
    folder = os.path.join(runs, "x11")
    os.makedirs(runs, exist_ok=True)
    n = free_display()
    display = f":{n}"
    xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    run = None
    try:
        for _ in range(100):
            if os.path.exists(f"/tmp/.X11-unix/X{n}"):
                break
            time.sleep(0.05)
        # With no window manager the hints atom is unknown and SDL would leave the hint out.
        subprocess.run(["xprop", "-display", display, "-root", "-f", "LM_KNOWN_ATOMS", "32a", "-set",
                        "LM_KNOWN_ATOMS", "_MOTIF_WM_HINTS"], check=True, timeout=20)
        env = dict(os.environ, DISPLAY=display)
        env.pop("LM_DISPLAY", None)
        run = subprocess.Popen([sys.executable, os.path.join(ROOT, "tools", "run"), "--build", build, "--folder",
                                folder, "--server-set", "ReplyDelay=201001:4000", "--hall-timeout", "20"],
                               env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        # A loaded machine starts the client slowly: look until the notice is up.
        end = time.monotonic() + 15
        while True:
            w, h, waiting = shoot(display, os.path.join(runs, "wait-notice.png"))
            centre, corner = waiting[h // 2][w // 2], waiting[2][2]
            if centre != corner or time.monotonic() > end:
                break
            time.sleep(0.2)
        if centre == corner:
            print(f"no wait notice in the middle of the screen: {centre} as the corner")
            return 1
        moved = 0
        for _ in range(5):
            time.sleep(0.3)
            _, _, later = shoot(display, os.path.join(runs, "wait-notice-later.png"))
            # Gone is the screen's own colour at the centre (the skinned notice's text, which
            # animates too, runs through the centre).
            if later[h // 2][w // 2] == corner:
                break
            moved = sum(1 for y in range(h // 2, h * 3 // 4) for x in range(w) if waiting[y][x] != later[y][x])
            if moved:
                break
        if moved == 0:
            print("the wait notice did not animate while the version check waited")
            return 1
        logs = lambda: "".join(open(os.path.join(folder, name), encoding="gbk", errors="replace").read()
                               for name in os.listdir(folder) if name.startswith("TableServer"))
        end = time.monotonic() + 30
        while time.monotonic() < end and "user 1001 sits at table 3" not in logs():
            time.sleep(0.1)
        if "user 1001 sits at table 3" not in logs():
            print("the client did not enter")
            return 1
        time.sleep(1.0)
        _, _, entered = shoot(display, os.path.join(runs, "window.png"))
        if entered[h // 2][w // 2] == centre:
            print("the wait notice is still shown after the enter")
            return 1
        tree = subprocess.run(["xwininfo", "-display", display, "-root", "-tree"], capture_output=True,
                              text=True, timeout=20).stdout
        found = re.search(r"(0x[0-9a-f]+) \"pxjt\".*?(\d+)x(\d+)\+(-?\d+)\+(-?\d+)", tree)
        if not found or found.group(2, 3, 4, 5) != (str(w), str(h), "0", "0"):
            print(f"the main window does not cover the work area:\n{tree}")
            return 1
        props = subprocess.run(["xprop", "-display", display, "-id", found.group(1), "_NET_WM_ICON",
                                "_MOTIF_WM_HINTS"], capture_output=True, text=True, timeout=20).stdout
        if "32 x 32" not in props:
            print(f"the main window has no 32x32 icon:\n{props[:400]}")
            return 1
        hints = re.search(r"_MOTIF_WM_HINTS\(\w+\) = (0x[0-9a-f]+), (0x[0-9a-f]+), (0x[0-9a-f]+)", props)
        if not hints or not int(hints.group(1), 16) & 2 or int(hints.group(3), 16) != 0:
            print(f"the main window is not borderless:\n{props[-400:]}")
            return 1
        problem = check_table(entered, w, h)
        if problem:
            print(problem)
            return 1
        print(f"screenshots in {runs}: notice {centre} at the centre while waiting, then the window")
        return 0
    finally:
        if run is not None:
            run.terminate()
            run.wait()
        xvfb.kill()
        xvfb.wait()


if __name__ == "__main__":
    sys.exit(main())

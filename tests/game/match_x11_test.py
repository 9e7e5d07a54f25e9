#!/usr/bin/env python3
"""The client in match mode on a real X server (Xvfb), on the server's scripted course: once the
result came, its dialog stands in the middle of the table, which is dimmed around it. imagemagick's
import takes the screenshots (left in RUNS_DIR: match-ranks.png after the rank list,
match-result.png after the result).

match_x11_test.py BUILD_DIR RUNS_DIR
"""

import os
import shutil
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from screenshot_x11_test import free_display, shoot  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
STEP_MS = 3000


def server_log(folder):
    text = ""
    if not os.path.isdir(folder):
        return text
    for name in sorted(os.listdir(folder)):
        if name.startswith("TableServer") and name.endswith(".log"):
            with open(os.path.join(folder, name), encoding="gbk", errors="replace") as f:
                text += f.read()
    return text


def wait_log(folder, needle, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if needle in server_log(folder):
            return True
        time.sleep(0.1)
    return needle in server_log(folder)


def brightness(rows, box):
    left, top, right, bottom = box
    total = count = 0
    for y in range(top, bottom, 3):
        for x in range(left, right, 3):
            total += sum(rows[y][x])
            count += 1
    return total / max(1, count)


def changed(a, b, box):
    left, top, right, bottom = box
    return sum(1 for y in range(top, bottom, 2) for x in range(left, right, 2) if a[y][x] != b[y][x])


def main():
    build, runs = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    if not shutil.which("Xvfb") or not shutil.which("import"):
        print("Xvfb or imagemagick's import missing (tools/packages.txt)")
        return 1
    folder = os.path.join(runs, "match")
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
        env = dict(os.environ, DISPLAY=display)
        env.pop("LM_DISPLAY", None)
        run = subprocess.Popen([sys.executable, os.path.join(ROOT, "tools", "run"), "--build", build, "--folder",
                                folder, "--match", "--server-set", "Users=1001", "--server-set", "StartSeconds=4",
                                "--server-set", f"ScriptStepMs={STEP_MS}", "--hall-timeout", "60"],
                               env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if not wait_log(folder, "match 1 begins", 40):
            print("the match did not begin")
            return 1
        # The course: chairs, ranks, tables left, then the end and the result, a step apart.
        time.sleep(2.5 * STEP_MS / 1000)
        w, h, ranks = shoot(display, os.path.join(runs, "match-ranks.png"))
        if not wait_log(folder, "match 1 ended", 20):
            print("the match did not end")
            return 1
        time.sleep(2.0)
        _, _, result = shoot(display, os.path.join(runs, "match-result.png"))
        # The table area: left of the side bar (250 px and its edges), below the caption strip.
        table = (4, 25, w - 260, h - 4)
        middle = ((table[0] + table[2]) // 2 - 60, h // 2 - 60, (table[0] + table[2]) // 2 + 60, h // 2 + 60)
        if changed(ranks, result, middle) == 0:
            print("nothing new in the middle of the table once the result came")
            return 1
        corner = (table[0] + 10, table[1] + 10, table[0] + 110, table[1] + 110)
        before, after = brightness(ranks, corner), brightness(result, corner)
        if not after < before:
            print(f"the table is not dimmed under the result: {before:.0f} then {after:.0f}")
            return 1
        print(f"screenshots in {runs}: the ranks, then the result over the table dimmed from {before:.0f} "
              f"to {after:.0f}")
        return 0
    finally:
        if run is not None:
            run.terminate()
            run.wait()
        xvfb.kill()
        xvfb.wait()


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""lmdemo as a user meets it: its options and their errors, the headless display, screenshots,
and a resize that keeps the table filled."""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

lmdemo = sys.argv[1]
failures = 0


def check(ok, what):
    global failures
    if not ok:
        failures += 1
        print("FAIL:", what)


def run(args, display):
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    env.pop("LM_DISPLAY", None)
    if display:
        env["LM_DISPLAY"] = display
    return subprocess.run([lmdemo] + args, capture_output=True, text=True, env=env, timeout=60)


def read_png(path):
    """(width, height, rows of (r, g, b)) of an 8-bit RGB or RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour in (2, 6), "unexpected PNG format"
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    bpp = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * bpp:x * bpp + 3]) for x in range(width)])
        prev = line
    return width, height, rows


# Options and their errors: (arguments, LM_DISPLAY, exit code, text expected on stdout + stderr).
cases = [
    (["--help"], None, 0, "usage: lmdemo"),
    (["-h"], None, 0, "cards"),
    (["--run-ms", "abc"], "headless", 2, "not 'abc'"),
    (["--run-ms", "-5"], "headless", 2, "not '-5'"),
    (["--run-ms"], "headless", 2, "needs a value"),
    (["--resize", "12by4", "--run-ms", "10"], "headless", 2, "not '12by4'"),
    (["--scene", "nosuch", "--run-ms", "10"], "headless", 2, "no scene 'nosuch'"),
    (["--bogus"], None, 2, "unknown option '--bogus'"),
    (["--run-ms", "50"], None, 1, "no display"),
    ([], "headless", 2, "give --run-ms"),
    (["--scene", "cards", "--run-ms", "50"], "headless", 0, ""),
]
with tempfile.TemporaryDirectory() as tmp:
    for args, display, code, text in cases:
        r = run(args, display)
        out = r.stdout + r.stderr
        check(r.returncode == code and text in out,
              f"lmdemo {' '.join(args)} (LM_DISPLAY={display}): exit {r.returncode}, said {out!r}")
        check("ALSA lib" not in out, f"lmdemo {' '.join(args)}: ALSA's own errors reached the user")

    r = run(["--run-ms", "200", "--screenshot", os.path.join(tmp, "missing", "shot.png")], "headless")
    check(r.returncode == 1 and "cannot write" in r.stderr and "No such file" in r.stderr,
          f"unwritable screenshot: exit {r.returncode}, said {r.stderr!r}")

    # After a resize the whole new table is green: the fill follows the new back buffer.
    shot = os.path.join(tmp, "resized.png")
    r = run(["--run-ms", "600", "--resize", "960x640", "--screenshot", shot], "headless")
    check(r.returncode == 0 and os.path.isfile(shot), f"resized run: exit {r.returncode}, {r.stderr!r}")
    if os.path.isfile(shot):
        width, height, rows = read_png(shot)
        check((width, height) == (960, 640), f"resized frame is {width}x{height}")
        corners = [rows[y][x] for x, y in ((2, 2), (width - 3, 2), (2, height - 3), (width - 3, height - 3))]
        check(all(c == corners[0] and c[1] > c[0] and c[1] > c[2] for c in corners),
              f"the resized table is not filled green: {corners}")
        # The five cards stay centred in the new size.
        centre = rows[height // 2][width // 2]
        check(min(centre) > 200, f"no card at the centre after the resize: {centre}")

print("lmdemo checks:", "all passed" if failures == 0 else f"{failures} failed")
sys.exit(1 if failures else 0)

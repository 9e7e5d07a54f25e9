#!/usr/bin/env python3
"""Round trips through the fixture tools: raw pixels -> ppsconv -> .pps -> ppsconv -x -> raw,
for every codec and picture kind; zvrpack packages listed back with the keys the engine makes
(hashes computed here from the rules, GBK names included)."""
import os
import random
import subprocess
import sys
import tempfile

ppsconv, zvrpack = sys.argv[1], sys.argv[2]
random.seed(11)
failures = 0


def run(*args):
    return subprocess.run(list(args), capture_output=True, check=False)


def check(ok, what):
    global failures
    if not ok:
        failures += 1
        print("FAIL:", what)


def rs_hash(data):
    h, a = 0, 63689
    for b in data:
        c = b - 256 if b >= 128 else b
        h = (h * a + c) & 0xFFFFFFFF
        a = (a * 378551) & 0xFFFFFFFF
    return h & 0x7FFFFFFF


with tempfile.TemporaryDirectory() as tmp:
    w, h, frames = 13, 7, 3
    kinds = {"rgba": 4, "rgb": 4, "indexed": 1, "indexed-alpha": 2}
    palette = os.path.join(tmp, "pal.rgb")
    with open(palette, "wb") as f:
        f.write(bytes(random.randrange(256) for _ in range(3 * 40)))
    for kind, bpp in kinds.items():
        raw = bytearray()
        for i in range(w * h * frames * bpp):
            raw.append(random.randrange(4) if i % 5 else random.randrange(256))
        if kind == "rgb":
            for i in range(3, len(raw), 4):
                raw[i] = 255  # the format stores no alpha for these
        src = os.path.join(tmp, kind + ".raw")
        with open(src, "wb") as f:
            f.write(raw)
        for codec in (1, 3, 4, 5, 6):
            pps = os.path.join(tmp, "%s-%d.pps" % (kind, codec))
            out = os.path.join(tmp, "%s-%d.out" % (kind, codec))
            r = run(ppsconv, "-s", "%dx%d" % (w, h), "-f", str(frames), "-k", kind, "-c", str(codec),
                    "-p", palette, "-d", "10,20,30", src, pps)
            check(r.returncode == 0, "%s codec %d: %s" % (kind, codec, r.stderr))
            check(run(ppsconv, "-x", pps, out).returncode == 0, "%s codec %d extract" % (kind, codec))
            with open(out, "rb") as f:
                check(f.read() == bytes(raw), "%s codec %d pixels" % (kind, codec))
            info = run(ppsconv, "-i", pps).stdout.decode()
            check("codec %d " % codec in info and "delay 30" in info, "%s codec %d info" % (kind, codec))
    check(run(ppsconv, "-s", "2x2", "-k", "rgba", os.path.join(tmp, "rgb.raw"),
              os.path.join(tmp, "x.pps")).returncode != 0, "a raw file of the wrong size is refused")

    names = ["Btn.PNG", "牌背.pps", "Hit.wav", "Notes.txt"]
    paths = []
    for n in names:
        p = os.path.join(tmp, n)
        with open(p, "wb") as f:
            f.write(n.encode("utf-8"))
        paths.append(p)
    package = os.path.join(tmp, "skin.zvr")
    check(run(zvrpack, package, *paths).returncode == 0, "zvrpack")
    listing = run(zvrpack, "-l", package).stdout.decode()
    for key_name in ["Btn.imge", "牌背.imge", "Hit.sound", "Notes.text"]:
        check("0x%08x" % rs_hash(key_name.encode("gbk")) in listing, "key of " + key_name)
    check(run(zvrpack, "-l", palette).returncode != 0, "a file that is no package is refused")

print("%d failures" % failures)
sys.exit(1 if failures else 0)

#!/usr/bin/env python3
"""Round trips through the fixture tools: raw pixels -> ppsconv -> .pps -> ppsconv -x -> raw,
for every codec and picture kind; zvrpack packages listed back with the keys the engine makes
(hashes computed here from the rules, GBK names included)."""
import os
import random
import struct
import subprocess
import sys
import tempfile
import zlib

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


def unpack_runs(data, size):
    out, r = bytearray(), 0
    while r < len(data):
        c = data[r]; r += 1
        op, n = c & 3, c >> 2
        if op >= 2:
            n += 64 * data[r]; r += 1
        if op in (0, 2):
            out += data[r:r + size] * n; r += size
        else:
            out += data[r:r + n * size]; r += n * size
    return bytes(out)


def read_pps(data):
    """Decodes a .pps file from the layout rules alone: (header fields, pixels, delays, slices)."""
    magic, codec, flags, frames, w, h, z14, transparent, total, length, pal, z30 = struct.unpack_from(
        "<3sBIHHHHIIIHH", data, 0)
    assert magic == b"pps" and z14 == 0 and z30 == 0 and length == len(data)
    at = 32 + (32 if flags & 2 else pal * 3 if flags & 4 else 0)
    n = w * h
    pixels, delays, previous = bytearray(), [], None
    for _ in range(frames):
        fflags, delay, clen, alen, dlen = struct.unpack_from("<IIIII", data, at)
        at += 20
        colour, alpha = data[at:at + clen], data[at + clen:at + clen + alen]
        at += clen + alen
        paletted, has_alpha = bool(fflags & 1), bool(fflags & 4)
        size = 1 if paletted else 3
        if codec == 1:
            frame = bytearray(colour[:dlen])
        else:
            runs = codec in (3, 4) or (codec == 6 and not fflags & 0x20)
            plane = unpack_runs(colour, size) if runs else zlib.decompress(colour)
            aplane = b""
            if has_alpha:
                aplane = unpack_runs(alpha, 1) if codec == 3 else zlib.decompress(alpha)
            frame = bytearray()
            for i in range(n):
                frame += plane[i * size:(i + 1) * size]
                if has_alpha:
                    frame.append(aplane[i])
                elif not paletted:
                    frame.append(255)
        if previous is not None and fflags & 0x40:
            for i in range(len(frame)):
                if paletted or has_alpha or codec == 1 or i % 4 != 3:
                    frame[i] ^= previous[i]
        assert len(frame) == dlen
        pixels += frame
        delays.append(delay)
        previous = frame
    slices = struct.unpack_from("<hh", data, at)[::-1] if flags & 0x20 else None
    assert at + (4 if flags & 0x20 else 0) == len(data) and total == len(pixels)
    return (codec, flags, frames, w, h, transparent), bytes(pixels), delays, slices


def png_rgba(width, height, rgba):
    """An 8-bit RGBA PNG written here from the PNG rules (filter 0 on every row)."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + bytes(rgba[y * width * 4:(y + 1) * width * 4]) for y in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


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
            with open(pps, "rb") as f:
                head, pixels, delays, slices = read_pps(f.read())
            check(pixels == bytes(raw) and delays == [10, 20, 30] and head[0] == codec,
                  "%s codec %d read from the layout rules" % (kind, codec))
    # Frames that differ little are stored as deltas (codecs 3 to 6), read back from the rules.
    for kind, bpp in (("rgba", 4), ("indexed-alpha", 2), ("indexed", 1)):
        first = bytes(random.randrange(256) for _ in range(w * h * bpp))
        second = bytearray(first)
        second[5] ^= 1
        src = os.path.join(tmp, kind + "-delta.raw")
        with open(src, "wb") as f:
            f.write(first + bytes(second) * 2)
        for codec in (3, 4, 5, 6):
            pps = os.path.join(tmp, "%s-delta-%d.pps" % (kind, codec))
            check(run(ppsconv, "-s", "%dx%d" % (w, h), "-f", "3", "-k", kind, "-c", str(codec), "-p", palette,
                      src, pps).returncode == 0, "%s delta codec %d" % (kind, codec))
            with open(pps, "rb") as f:
                data = f.read()
            check(read_pps(data)[1] == first + bytes(second) * 2, "%s delta codec %d pixels" % (kind, codec))
            heads = run(ppsconv, "-i", pps).stdout.decode()
            frame_flags = [int(line.split()[3], 16) for line in heads.splitlines() if line.startswith("frame ")]
            check([bool(f & 0x40) for f in frame_flags] == [False, True, True],
                  "%s codec %d: later frames are deltas: %s" % (kind, codec, heads))

    # The trailer: bytes 0-1 sliceY, bytes 2-3 sliceX, negative margins kept.
    pps = os.path.join(tmp, "slices.pps")
    check(run(ppsconv, "-s", "%dx%d" % (w, h), "-f", "3", "-k", "rgba", "--slices", "-3,7",
              os.path.join(tmp, "rgba.raw"), pps).returncode == 0, "slices")
    with open(pps, "rb") as f:
        data = f.read()
    check(read_pps(data)[3] == (-3, 7) and data[-4:] == struct.pack("<hh", 7, -3), "slice trailer")
    check(run(ppsconv, "-s", "2x2", "-k", "rgba", os.path.join(tmp, "rgb.raw"),
              os.path.join(tmp, "x.pps")).returncode != 0, "a raw file of the wrong size is refused")

    # A PNG input is decoded as the paint module decodes it: B, G, R, A pixels with their alpha.
    pw, ph = 5, 3
    rgba = [random.randrange(256) for _ in range(pw * ph * 4)]
    png = os.path.join(tmp, "Chip.png")
    with open(png, "wb") as f:
        f.write(png_rgba(pw, ph, rgba))
    for codec in (1, 6):
        pps = os.path.join(tmp, "chip-%d.pps" % codec)
        out = os.path.join(tmp, "chip-%d.out" % codec)
        r = run(ppsconv, "-c", str(codec), png, pps)
        check(r.returncode == 0, "png codec %d: %s" % (codec, r.stderr))
        check(run(ppsconv, "-x", pps, out).returncode == 0, "png codec %d extract" % codec)
        bgra = bytearray()
        for i in range(0, len(rgba), 4):
            bgra += bytes([rgba[i + 2], rgba[i + 1], rgba[i], rgba[i + 3]])
        with open(out, "rb") as f:
            check(f.read() == bytes(bgra), "png codec %d pixels" % codec)
        info = run(ppsconv, "-i", pps).stdout.decode()
        check("size %dx%d" % (pw, ph) in info and "flags 0x8 " in info, "png codec %d info: %s" % (codec, info))
    broken = os.path.join(tmp, "Broken.png")
    with open(broken, "wb") as f:
        f.write(b"\x89PNG not really")
    check(run(ppsconv, broken, os.path.join(tmp, "b.pps")).returncode != 0, "a damaged PNG is refused")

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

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
    # Back to PNG: the picture comes out with its colours and alpha, and converts again to the
    # same pixels.
    pps = os.path.join(tmp, "chip-6.pps")
    again_png = os.path.join(tmp, "Again.png")
    r = run(ppsconv, "-x", pps, again_png)
    check(r.returncode == 0, "extract to PNG: %s" % r.stderr)
    again_pps, first_raw, again_raw = (os.path.join(tmp, n) for n in ("again.pps", "first.out", "again.out"))
    check(run(ppsconv, again_png, again_pps).returncode == 0, "the extracted PNG converts again")
    run(ppsconv, "-x", pps, first_raw)
    run(ppsconv, "-x", again_pps, again_raw)
    with open(first_raw, "rb") as f1, open(again_raw, "rb") as f2:
        check(f1.read() == f2.read(), "PNG round trip keeps every pixel")
    # An indexed picture goes to PNG through its palette, the transparent index clear.
    pal_bytes = bytes([10, 20, 30, 200, 100, 50])
    pal2 = os.path.join(tmp, "two.rgb")
    with open(pal2, "wb") as f:
        f.write(pal_bytes)
    idx_raw = os.path.join(tmp, "idx.raw")
    with open(idx_raw, "wb") as f:
        f.write(bytes([0, 1, 1, 0]))
    idx_pps, idx_png, idx_back = (os.path.join(tmp, n) for n in ("idx.pps", "Idx.png", "idxback.out"))
    check(run(ppsconv, "-s", "2x2", "-k", "indexed", "-p", pal2, "-t", "1", idx_raw, idx_pps).returncode == 0,
          "indexed picture")
    check(run(ppsconv, "-x", idx_pps, idx_png).returncode == 0, "indexed picture to PNG")
    check(run(ppsconv, idx_png, os.path.join(tmp, "idxback.pps")).returncode == 0, "indexed PNG back")
    run(ppsconv, "-x", os.path.join(tmp, "idxback.pps"), idx_back)
    with open(idx_back, "rb") as f:
        back = f.read()
    check(back == bytes([30, 20, 10, 255, 50, 100, 200, 0, 50, 100, 200, 0, 30, 20, 10, 255]),
          "indexed PNG pixels: %r" % back)

    # Errors name what is wrong: (arguments, text expected on stderr).
    raw4 = os.path.join(tmp, "rgba.raw")
    errors = [
        (["-s", "12by4", raw4, "o.pps"], "not '12by4'"),
        (["-s", "13x7", "-f", "0", raw4, "o.pps"], "-f wants"),
        (["-s", "13x7", "-k", "cmyk", raw4, "o.pps"], "not 'cmyk'"),
        (["-c", "2", png, "o.pps"], "-c wants"),
        (["-s", "5x3", png, "o.pps"], "-s is for raw input only"),
        (["-k", "rgb", "-f", "2", png, "o.pps"], "-k, -f are for raw input only"),
        (["-q", png, "o.pps"], "unknown option '-q'"),
        (["-s"], "-s needs a value"),
        (["-i", png], "is a picture file, not a .pps"),
        (["-i", raw4], "not a readable .pps"),
        (["-i", os.path.join(tmp, "none.pps")], "No such file"),
        (["-x", pps, os.path.join(tmp, "no", "x.png")], "cannot write"),
        ([raw4, "o.pps"], "need their size"),
    ]
    for args, text in errors:
        r = run(ppsconv, *args)
        err = r.stderr.decode()
        check(r.returncode != 0 and text in err, "ppsconv %s: exit %d, said %r" % (" ".join(args), r.returncode, err))
        check(err.count("\n") <= 1, "ppsconv %s: one line, not the whole usage: %r" % (" ".join(args), err))
    help_run = run(ppsconv, "--help")
    check(help_run.returncode == 0 and b"usage: ppsconv" in help_run.stdout, "ppsconv --help")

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
    # zvrpack's own packages list their names and sizes; packing names every file.
    lines = [l.split() for l in listing.splitlines()[2:]]
    check([(l[5], l[7]) for l in lines] ==
          [(str(len(n.encode("utf-8"))), n) for n in names], "names and sizes listed: %s" % listing)
    packed = run(zvrpack, os.path.join(tmp, "again.zvr"), *paths).stdout.decode()
    for key_name in ["Btn.imge", "牌背.imge", "Hit.sound", "Notes.text"]:
        check(key_name in packed, "packing names %s: %s" % (key_name, packed))

    # A package without names (written from the format alone) is named by a name list.
    plain = os.path.join(tmp, "plain.zvr")
    with open(package, "rb") as f:
        data = f.read()
    count = struct.unpack_from("<I", data, 104)[0]
    end = max(sum(struct.unpack_from("<6I", data, 176 + 32 * i)[3:5]) for i in range(count))
    with open(plain, "wb") as f:
        f.write(data[:end])
    unnamed = run(zvrpack, "-l", plain).stdout.decode()
    check(all(l.split()[-1] == "?" for l in unnamed.splitlines()[2:]), "no names invented: %s" % unnamed)
    name_list = os.path.join(tmp, "names.txt")
    with open(name_list, "w", encoding="utf-8") as f:
        f.write("Hit.wav\r\n牌背.pps\n\nOther.png\n")
    named = run(zvrpack, "-l", plain, name_list).stdout.decode()
    check([l.split()[-1] for l in named.splitlines()[2:]] == ["?", "牌背.pps", "Hit.wav", "?"],
          "a name list names the entries it matches: %s" % named)

    # -d walks subfolders and names the files it skips.
    skin = os.path.join(tmp, "skin")
    os.makedirs(os.path.join(skin, "cards"))
    for rel, body in (("Back.png", b"p"), ("cards/Ace.png", b"ace"), ("readme.xyz", b"?"), ("Click.wav", b"w")):
        with open(os.path.join(skin, rel), "wb") as f:
            f.write(body)
    r = run(zvrpack, os.path.join(tmp, "skin.zvr"), "-d", skin)
    out = r.stdout.decode()
    check(r.returncode == 0 and "Ace.imge" in out and "skipped" in out and "readme.xyz" in out,
          "zvrpack -d: %s" % out)
    listed = run(zvrpack, "-l", os.path.join(tmp, "skin.zvr")).stdout.decode()
    check(sorted(l.split()[-1] for l in listed.splitlines()[2:]) == ["Ace.png", "Back.png", "Click.wav"],
          "zvrpack -d entries: %s" % listed)

    for args, text in ((["-q"], "first argument"), ([os.path.join(tmp, "x.zvr"), "-q"], "unknown option '-q'"),
                       ([os.path.join(tmp, "x.zvr"), os.path.join(tmp, "none.png")], "No such file"),
                       ([os.path.join(tmp, "x.zvr"), "-d"], "-d needs a folder")):
        r = run(zvrpack, *args)
        err = r.stderr.decode()
        check(r.returncode != 0 and text in err, "zvrpack %s: said %r" % (" ".join(args), err))

print("%d failures" % failures)
sys.exit(1 if failures else 0)

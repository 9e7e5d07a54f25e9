#!/usr/bin/env python3
"""Checks the generated skin.

    skin_test.py cards DATA PPSCONV ZVRPACK SHEET.png   faces distinct, red only where it belongs
    skin_test.py contents DATA PPSCONV ZVRPACK          every manifest entry is in its package
    skin_test.py voices DATA ZVRPACK                    voice clips last 0.2 to 3 s, the sounds decode
    skin_test.py same DATA GENERATOR PPSCONV ZVRPACK    a second generation gives the same bytes
    skin_test.py names SOURCE_ROOT                      resource literals of frame/ and game/ are listed
    skin_test.py engine DATA SKINLOAD                   the engine's resource module finds them all
    skin_test.py names-probe                            the name check finds a missing literal
    skin_test.py missing-tool GENERATOR                 a missing program names its Debian package
"""
import hashlib
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import manifest  # noqa: E402

from PIL import Image  # noqa: E402

failures = []


def fail(text):
    failures.append(text)


def s32(b):
    return b - 256 if b >= 128 else b


def rs_hash(data):
    h, a = 0, 63689
    for b in data:
        h = (h * a + (s32(b) & 0xFFFFFFFF)) & 0xFFFFFFFF
        a = (a * 378551) & 0xFFFFFFFF
    return h & 0x7FFFFFFF


def js_hash(data):
    h = 1315423911
    for b in data:
        h ^= ((h << 5) + (h >> 2) + (s32(b) & 0xFFFFFFFF)) & 0xFFFFFFFF
        h &= 0xFFFFFFFF
    return h & 0x7FFFFFFF


def h31_hash(data):
    h = 0
    for b in data:
        h = (h * 31 + b) & 0xFFFFFFFF
    return h


def key_of(name):
    data = name.encode("gbk")
    return (rs_hash(data), js_hash(data), h31_hash(data))


class Package:
    """A package read through zvrpack's listing: key -> bytes."""

    def __init__(self, path, zvrpack):
        listing = subprocess.run([zvrpack, "-l", path], check=True, stdout=subprocess.PIPE).stdout.decode()
        with open(path, "rb") as f:
            blob = f.read()
        self.entries = {}
        for line in listing.splitlines()[2:]:
            parts = line.split()
            rs, js, h31 = (int(x, 16) for x in parts[1:4])
            offset, size = int(parts[4]), int(parts[5])
            self.entries.setdefault((rs, js, h31), blob[offset:offset + size])

    def get(self, name, suffix):
        return self.entries.get(key_of(name + suffix))


def packages(data, zvrpack):
    return {p: Package(os.path.join(data, "skins", p), zvrpack) for p in manifest.PACKAGES}


def stored_name(entry):
    name = entry["name"]
    for ext in (".ogg", ".mp3", ".text"):
        if name.endswith(ext):
            return name[: -len(ext)], ".text" if ext == ".text" else ".sound"
    kind = entry["kind"]
    return name, ".sound" if kind in ("sound", "mp3", "voice", "music") else ".imge"


def decode_frames(pps_bytes, w, h, ppsconv, work):
    src = os.path.join(work, "in.pps")
    raw = os.path.join(work, "out.raw")
    with open(src, "wb") as f:
        f.write(pps_bytes)
    subprocess.run([ppsconv, "-x", src, raw], check=True, stdout=subprocess.DEVNULL)
    with open(raw, "rb") as f:
        data = f.read()
    frame_bytes = w * h * 4
    frames = []
    for k in range(len(data) // frame_bytes):
        img = Image.frombytes("RGBA", (w, h), data[k * frame_bytes:(k + 1) * frame_bytes])
        b, g, r, a = img.split()
        frames.append(Image.merge("RGBA", (r, g, b, a)))
    return frames


def red_pixels(img):
    n = 0
    for r, g, b, a in img.getdata():
        if a > 128 and r > 150 and g < 110 and b < 110:
            n += 1
    return n


def check_cards(data, ppsconv, zvrpack, sheet_path):
    common = Package(os.path.join(data, "skins", "common.zvr"), zvrpack)
    rows = []
    with tempfile.TemporaryDirectory() as work:
        for w, h in manifest.CARD_SIZES:
            face = common.get("牌正面%dx%d" % (w, h), ".imge")
            back = common.get("牌背面%dx%d" % (w, h), ".imge")
            if face is None or back is None:
                fail("card pictures of %dx%d missing" % (w, h))
                continue
            faces = decode_frames(face, w, h, ppsconv, work)
            backs = decode_frames(back, w, h, ppsconv, work)
            if len(faces) != 54:
                fail("%dx%d has %d faces, not 54" % (w, h, len(faces)))
                continue
            digests = {hashlib.sha256(f.tobytes()).hexdigest() for f in faces}
            if len(digests) != 54:
                fail("%dx%d: only %d distinct faces" % (w, h, len(digests)))
            for k, img in enumerate(faces):
                red = red_pixels(img)
                # Frames 0..12 hearts, 13..25 diamonds, 52 the small joker, 53 the big one.
                want_red = k < 26 or k == 53
                if want_red and red < w * h // 50:
                    fail("%dx%d face %d should be red (%d red pixels)" % (w, h, k, red))
                if not want_red and red:
                    fail("%dx%d face %d has %d red pixels" % (w, h, k, red))
                # The rank corner: ink within the strip a fanned hand leaves visible.
                strip = img.crop((0, 0, 16, h // 3)).convert("L")
                if sum(1 for v in strip.getdata() if v < 160) < 12:
                    fail("%dx%d face %d shows no rank in its left 16 pixels" % (w, h, k))
            if red_pixels(backs[0]):
                fail("%dx%d back has red" % (w, h))
            rows.append((w, h, faces + backs))
        corner = common.get("牌角", ".imge")
        corners = decode_frames(corner, 16, 20, ppsconv, work) if corner else []
        if len(corners) != 54 or len({c.tobytes() for c in corners}) != 54:
            fail("牌角 needs 54 distinct 16x20 frames, has %d" % len(corners))
    if rows:
        per_row = 14
        width = max(per_row * (w + 4) for w, h, _ in rows) + 8
        height = sum(((len(f) + per_row - 1) // per_row) * (h + 4) + 8 for w, h, f in rows) + 60
        sheet = Image.new("RGBA", (width, height), (20, 100, 50, 255))
        y = 4
        for w, h, faces in rows:
            for i, img in enumerate(faces):
                sheet.alpha_composite(img, (4 + (i % per_row) * (w + 4), y + (i // per_row) * (h + 4)))
            y += ((len(faces) + per_row - 1) // per_row) * (h + 4) + 8
        for i, img in enumerate(corners):
            sheet.alpha_composite(img, (4 + (i % 27) * 20, y + (i // 27) * 24))
        sheet.convert("RGB").save(sheet_path)
        print("contact sheet: " + sheet_path)


def check_contents(data, ppsconv, zvrpack):
    packs = packages(data, zvrpack)
    with tempfile.TemporaryDirectory() as work:
        for entry in manifest.entries():
            name, suffix = stored_name(entry)
            blob = packs[entry["package"]].get(name, suffix)
            if blob is None:
                fail("%s: %s missing" % (entry["package"], entry["name"]))
                continue
            # Sizes and frame counts are checked through the engine (engine mode); here the
            # manifest's own rules and the dialog skins' alpha.
            if entry["kind"] == "anim" and entry["frames"] < 2:
                fail("animation %s has one frame" % entry["name"])
            if entry["kind"] == "digits" and entry["frames"] != len(entry["glyphs"]):
                fail("%s lists %d frames for %d glyphs" % (entry["name"], entry["frames"], len(entry["glyphs"])))
            if entry["kind"] == "panel":
                w, h = entry["size"]
                frames = decode_frames(blob, w, h, ppsconv, work)
                alpha = frames[0].getchannel("A")
                if alpha.getpixel((w // 2, h // 2)) or not alpha.getpixel((w // 2, 2)) \
                        or not alpha.getpixel((2, h // 2)):
                    fail("dialog skin %s needs a border around a transparent hole" % entry["name"])
    for rel in manifest.LOOSE:
        if not os.path.isfile(os.path.join(data, rel)):
            fail("loose file %s missing" % rel)
    # The skin ini: colours are three blank-separated decimals, the wait notice's bitmap exists.
    ini = {}
    with open(os.path.join(data, "skins", "skin.ini"), encoding="ascii") as f:
        for line in f:
            if "=" in line:
                key, value = line.strip().split("=", 1)
                ini[key] = value
    for key in ("AdvHeader", "AdvText", "AdvBk", "AdvGrid", "PlayerViewHeader", "PlayerViewText",
                "TitleText", "WaitBarfg", "WaitBarbg"):
        if not re.fullmatch(r"\d{1,3} \d{1,3} \d{1,3}", ini.get(key, "")):
            fail("skin.ini %s=%r is not 'red green blue'" % (key, ini.get(key)))
    if not os.path.isfile(os.path.join(data, "skins", ini.get("CommDlgBK", "-"))):
        fail("skin.ini names a missing CommDlgBK bitmap")
    # The character pictures are asymmetric, so a mirrored drawing shows.
    for cid in manifest.CHARACTER_IDS:
        img = Image.open(os.path.join(data, "Share/Image/Character/%d/48x48.png" % cid)).convert("RGBA")
        if img.tobytes() == img.transpose(Image.FLIP_LEFT_RIGHT).tobytes():
            fail("character %d is symmetric" % cid)
    index = packs["聊天框资源包.zvr"].get("表情索引", ".text")
    if index is not None:
        items = index.decode("gbk").split("|")
        if [i.split("=")[0] for i in items] != manifest.EMOTICONS:
            fail("the emoticon index does not list the 77 codes in order")


def ogg_seconds(blob):
    """Length of an Ogg Vorbis stream: the last page's granule over the identification's rate."""
    at = blob.find(b"\x01vorbis")
    if at < 0:
        return None
    rate = int.from_bytes(blob[at + 12:at + 16], "little")
    last = blob.rfind(b"OggS")
    granule = int.from_bytes(blob[last + 6:last + 14], "little")
    return granule / rate if rate else None


def wav_seconds(blob):
    """Length of a PCM WAVE file from its fmt and data chunks; None when it is not one."""
    if len(blob) < 12 or blob[:4] != b"RIFF" or blob[8:12] != b"WAVE":
        return None
    at, rate, frame = 12, 0, 0
    while at + 8 <= len(blob):
        tag, size = blob[at:at + 4], int.from_bytes(blob[at + 4:at + 8], "little")
        if tag == b"fmt ":
            rate = int.from_bytes(blob[at + 12:at + 16], "little")
            frame = int.from_bytes(blob[at + 20:at + 22], "little")
        elif tag == b"data" and rate and frame:
            return min(size, len(blob) - at - 8) / float(rate * frame)
        at += 8 + size + (size & 1)
    return None


def check_voices(data, zvrpack):
    peiyin = Package(os.path.join(data, "skins", "peiyin.zvr"), zvrpack)
    packs = packages(data, zvrpack)
    for entry in manifest.entries():
        if entry["kind"] == "sound":
            seconds = wav_seconds(packs[entry["package"]].get(entry["name"], ".sound") or b"")
            if seconds is None or not 0.02 <= seconds <= 3.0:
                fail("sound %s lasts %s s" % (entry["name"], seconds))
        elif entry["kind"] == "mp3":
            blob = packs[entry["package"]].get(stored_name(entry)[0], ".sound") or b""
            if len(blob) < 400 or blob[0] != 0xFF or (blob[1] & 0xE0) != 0xE0:
                fail("%s is no MPEG audio stream" % entry["name"])
    count = 0
    for entry in manifest.entries():
        if entry["kind"] != "voice":
            continue
        count += 1
        blob = peiyin.get(stored_name(entry)[0], ".sound")
        seconds = ogg_seconds(blob) if blob else None
        if seconds is None or not 0.2 <= seconds <= 3.0:
            fail("voice %s lasts %s s" % (entry["name"], seconds))
    if count != 114:
        fail("%d voices, not 114" % count)


def tree_digest(root):
    out = {}
    for folder, _, files in os.walk(root):
        for f in files:
            path = os.path.join(folder, f)
            with open(path, "rb") as fh:
                out[os.path.relpath(path, root)] = hashlib.sha256(fh.read()).hexdigest()
    return out


def check_same(data, generator, ppsconv, zvrpack):
    with tempfile.TemporaryDirectory() as work:
        again = os.path.join(work, "data")
        subprocess.run([sys.executable, generator, "--out", again, "--ppsconv", ppsconv,
                        "--zvrpack", zvrpack], check=True, stdout=subprocess.DEVNULL)
        first, second = tree_digest(data), tree_digest(again)
        for rel in sorted(set(first) | set(second)):
            if first.get(rel) != second.get(rel):
                fail("%s differs between two generations" % rel)
        if not first:
            fail("no skin in " + data)


# Calls whose string-literal argument names a picture, sound, voice or package.
RESOURCE_CALL = re.compile(
    r'\b(GetResFrame|GetResFrameInfo|PlaySound|PlayMusic|StopMusic|PlayFrames|CreateButton|'
    r'CreateGlowButton|SetPicture|SetFrames|SetDigits|LoadPackageFile|CreateAnimation|'
    r'CreateFromResource|DrawResFrame|HasResFrame|ShowStatusPicture|ShowCentreAnimation|'
    r'ReadResText|LoadResText|Frame)\s*\(([^;]*?)"((?:[^"\\]|\\.)+)"')


def check_names(source_root):
    known = set()
    for entry in manifest.entries():
        known.add(entry["name"])
    for package in manifest.PACKAGES:
        known.add("skins\\\\" + package)
        known.add("skins/" + package)
    checked = 0
    for layer in ("frame", "game"):
        top = os.path.join(source_root, layer)
        for folder, _, files in os.walk(top):
            for f in sorted(files):
                if not f.endswith((".cpp", ".h")):
                    continue
                path = os.path.join(folder, f)
                with open(path, encoding="utf-8", errors="replace") as fh:
                    for no, line in enumerate(fh, 1):
                        for match in RESOURCE_CALL.finditer(line):
                            literal = match.group(3)
                            if "%" in literal:
                                continue
                            checked += 1
                            if literal not in known:
                                fail("%s:%d: resource \"%s\" is not in the skin manifest"
                                     % (os.path.relpath(path, source_root), no, literal))
    print("%d resource literals checked" % checked)


def check_names_probe():
    """The name check itself: a missing literal is reported with its file and line."""
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "game", "view"))
        with open(os.path.join(root, "game", "view", "Probe.cpp"), "w", encoding="utf-8") as f:
            f.write('void F()\n{\n    GetResFrame("btnThrow");\n    PlaySound("NoSuchSound", 1, 0);\n'
                    '    CreateButton("woman_%s.ogg");\n}\n')
        before = len(failures)
        check_names(root)
        found = failures[before:]
        del failures[before:]
    if found != ['game/view/Probe.cpp:4: resource "NoSuchSound" is not in the skin manifest']:
        fail("the name check reported %r" % found)


def check_missing_tool(generator):
    """Without the programs on PATH the generator stops and names the package to install."""
    with tempfile.TemporaryDirectory() as work:
        result = subprocess.run([sys.executable, generator, "--out", os.path.join(work, "data"),
                                 "--ppsconv", "ppsconv", "--zvrpack", "zvrpack"],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                env=dict(os.environ, PATH=work))
        text = result.stderr.decode(errors="replace")
        if result.returncode == 0 or "(Debian package sox)" not in text:
            fail("a missing sox gave exit %d and %r" % (result.returncode, text))
        if os.path.exists(os.path.join(work, "data")):
            fail("the generator wrote output without its tools")


def check_engine(data, skinload):
    """The engine's own resource module finds every entry; pictures have the listed geometry."""
    with tempfile.TemporaryDirectory() as work:
        listing = os.path.join(work, "list.txt")
        with open(listing, "w", encoding="utf-8") as f:
            for entry in manifest.entries():
                name, suffix = stored_name(entry)
                w, h = entry["size"]
                frames = 0
                if suffix == ".imge":
                    frames = 4 if entry["kind"] == "button" else entry["frames"]
                else:
                    w = h = 0
                f.write("%s\t%s\t%s\t%d %d %d\n" % (entry["package"], name, suffix, w, h, frames))
        result = subprocess.run([skinload, data, listing], stdout=subprocess.PIPE)
        out = result.stdout.decode("utf-8", errors="replace")
        print(out.strip().splitlines()[-1] if out.strip() else "")
        if result.returncode != 0:
            for line in out.splitlines():
                if line.startswith("FAIL: "):
                    fail(line[6:])
            if not failures:
                fail("skinload exited %d" % result.returncode)


def main():
    mode, args = sys.argv[1], sys.argv[2:]
    {"cards": check_cards, "contents": check_contents, "voices": check_voices,
     "same": check_same, "names": check_names,
     "names-probe": check_names_probe, "missing-tool": check_missing_tool,
     "engine": check_engine}[mode](*args)
    for text in failures:
        print("FAIL: " + text)
    if failures:
        print("%d failures" % len(failures))
        sys.exit(1)
    print("ok")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Generates the client's skin: every picture, sound, voice and music resource, packed.

    make_skin.py --out DATA --ppsconv PPSCONV --zvrpack ZVRPACK [--work DIR] [--jobs N]

DATA receives skins/*.zvr, skins/skin.ini and its bitmaps, skins/skin1/, the character
pictures under Share/Image/Character/ and share/Image/common/replayico.ico. The output is
the same bytes on every run: pictures are drawn from fixed seeds, sox runs repeatable (-R),
espeak-ng and lame carry no dates, and packages keep the manifest's order.
"""
import argparse
import concurrent.futures
import hashlib
import os
import random
import shutil
import struct
import subprocess
import sys
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import manifest  # noqa: E402

try:
    from PIL import Image, ImageDraw, ImageFont
except ImportError:
    sys.exit("make_skin: python3 PIL is missing (Debian package python3-pil)")

FONT_PATH = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"
TOOLS = [("sox", "sox"), ("lame", "lame"), ("espeak-ng", "espeak-ng")]

RED = (200, 20, 30)
BLACK = (20, 20, 20)
GREY = (120, 120, 120)
SUIT_COLOURS = [RED, RED, BLACK, BLACK]   # 0 heart, 1 diamond, 2 spade, 3 club
RANKS = ["2", "3", "4", "5", "6", "7", "8", "9", "10", "J", "Q", "K", "A"]

_fonts = {}


def font(size):
    if size not in _fonts:
        _fonts[size] = ImageFont.truetype(FONT_PATH, size)
    return _fonts[size]


def seed_of(name):
    return int.from_bytes(hashlib.sha256(name.encode("utf-8")).digest()[:8], "little")


def palette_of(name):
    rnd = random.Random(seed_of(name))
    base = (rnd.randrange(40, 200), rnd.randrange(60, 200), rnd.randrange(40, 200))
    # Keep generated chrome away from pure reds so red stays a card-suit colour.
    if base[0] > base[1] + 40 and base[0] > base[2] + 40:
        base = (base[1], base[0], base[2])
    return base


def shade(colour, f):
    return tuple(max(0, min(255, int(c * f))) for c in colour)


def fit_font(text, w, h, largest=None):
    size = max(6, min(largest or h, h - 2 if h > 8 else h))
    while size > 6:
        box = font(size).getbbox(text)
        if box[2] - box[0] <= w - 2 and box[3] - box[1] <= h - 2:
            break
        size -= 1
    return font(size)


def centred_text(draw, text, w, h, fill, ox=0, oy=0, largest=None):
    if not text:
        return
    f = fit_font(text, w, h, largest)
    box = draw.textbbox((0, 0), text, font=f)
    x = ox + (w - (box[2] - box[0])) // 2 - box[0]
    y = oy + (h - (box[3] - box[1])) // 2 - box[1]
    draw.text((x, y), text, font=f, fill=fill)


# ---- pictures ------------------------------------------------------------------------------------

# Tiled, stretched or border pieces carry no label.
QUIET = ("Frame_", "Pattern", "Patten", "Corner", "_bg", "Back", "select_", "ChatBox", "Divide", "jf_line",
         "框线", "语音框", "SystemBar", "UserListBlock", "MatchListBlock", "InputBoxBkg", "SystemInputBar",
         "卷轴", "底框", "bitHistoryTitle", "CommDlgBK", "ExchAct_")


def halo_frames(w, h, frames):
    out = []
    for k in range(frames):
        img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
        px = img.load()
        strength = 0.7 + 0.3 * k / max(1, frames - 1)
        for y in range(h):
            for x in range(w):
                dx, dy = (x - w / 2) / (w / 2), (y - h / 2) / (h / 2)
                r = (dx * dx + dy * dy) ** 0.5
                if r < 1.0:
                    px[x, y] = (255, 250, 200, int(150 * strength * (1.0 - r) ** 1.5))
        out.append(img)
    return out


def pattern_frame(w, h):
    """Faint dots every 16 px on a clear ground: the felt shows through, every 64 px box alike."""
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    px = img.load()
    for y in range(0, h, 16):
        for x in range(0, w, 16):
            for dy in range(2):
                for dx in range(2):
                    if x + dx < w and y + dy < h:
                        px[x + dx, y + dy] = (255, 255, 255, 40)
    return img


def bubble_frame(w, h, k):
    """A speech bubble; the frames point their tail down-left, down-right, up, left and right."""
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    m = 12
    fill, line = (255, 255, 250, 235), (90, 90, 90, 255)
    d.rounded_rectangle([m, m, w - 1 - m, h - 1 - m], radius=10, fill=fill, outline=line)
    tails = [[(30, h - m - 1), (48, h - m - 1), (22, h - 1)], [(w - 48, h - m - 1), (w - 30, h - m - 1), (w - 22, h - 1)],
             [(w // 2 - 9, m), (w // 2 + 9, m), (w // 2, 0)], [(m, h // 2 - 9), (m, h // 2 + 9), (0, h // 2)],
             [(w - 1 - m, h // 2 - 9), (w - 1 - m, h // 2 + 9), (w - 1, h // 2)]]
    d.polygon(tails[k % 5], fill=fill, outline=line)
    return img


def plain_frame(name, w, h, k, frames, label):
    if label is None and any(q in name for q in QUIET):
        label = ""
    base = palette_of(name)
    img = Image.new("RGBA", (w, h), base + (255,))
    d = ImageDraw.Draw(img)
    f = 1.0 + 0.25 * k / max(1, frames - 1) if frames > 1 else 1.0
    top, bottom = shade(base, 1.25 * f), shade(base, 0.8 * f)
    for y in range(h):
        t = y / max(1, h - 1)
        d.line([(0, y), (w, y)], fill=tuple(int(a + (b - a) * t) for a, b in zip(top, bottom)) + (255,))
    if w > 4 and h > 4:
        d.rectangle([0, 0, w - 1, h - 1], outline=shade(base, 0.5) + (255,))
    text = label if label is not None else (name if w >= 40 and h >= 14 else "")
    if frames > 1 and text and label is None:
        text = "%s %d" % (text, k)
    centred_text(d, text, w, h, (255, 255, 255, 255), largest=min(h - 2, 24))
    return img


def button_frame(name, w, h, k, label):
    base = palette_of(name)
    factor = [1.0, 1.25, 0.8, 0.55][k]
    colour = shade(base, factor)
    if k == 3:
        grey = sum(colour) // 3
        colour = (grey, grey, grey)
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    r = max(1, min(w, h) // 4)
    d.rounded_rectangle([0, 0, w - 1, h - 1], radius=r, fill=colour + (255,),
                        outline=shade(colour, 0.5) + (255,))
    if w > 6 and h > 6:
        d.line([(r, 1), (w - 1 - r, 1)], fill=shade(colour, 1.4) + (255,))
    text = label if label is not None else ""
    off = 1 if k == 2 else 0
    centred_text(d, text, w, h, (255, 255, 255, 255) if k != 3 else (200, 200, 200, 255), off, off,
                 largest=min(h - 4, 16))
    return img


def panel_frames(name, w, h):
    base = palette_of(name)
    border = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    d = ImageDraw.Draw(border)
    d.rounded_rectangle([0, 0, w - 1, h - 1], radius=6, fill=base + (255,), outline=shade(base, 0.5) + (255,))
    d.rectangle([0, 0, w - 1, 27], fill=shade(base, 1.2) + (255,))
    d.rectangle([6, 28, w - 7, h - 7], fill=(0, 0, 0, 0))
    d.rectangle([5, 27, w - 6, h - 6], outline=shade(base, 0.6) + (255,))
    d.rectangle([6, 28, w - 7, h - 7], fill=(0, 0, 0, 0))
    face = Image.new("RGBA", (w, h), (236, 244, 238, 255))
    return [border, face]


def glyph_frame(name, w, h, glyph):
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    colour = shade(palette_of(name), 1.3)
    # A dark outline keeps the glyph readable on any table colour.
    f = fit_font(glyph, w, h)
    box = d.textbbox((0, 0), glyph, font=f)
    x = (w - (box[2] - box[0])) // 2 - box[0]
    y = (h - (box[3] - box[1])) // 2 - box[1]
    d.text((x, y), glyph, font=f, fill=colour + (255,), stroke_width=1, stroke_fill=(30, 30, 30, 255))
    return img


def anim_frame(name, w, h, k, frames, label):
    img = plain_frame(name, w, h, k, frames, label if label is not None else name)
    d = ImageDraw.Draw(img)
    # A dot that walks along the bottom shows the frames apart.
    x = int((w - 8) * k / max(1, frames - 1)) if frames > 1 else 0
    d.ellipse([x, h - 8, x + 6, h - 2], fill=(255, 255, 0, 255))
    return img


def emoticon_frame(code, w, h, k):
    rnd = random.Random(seed_of("face" + code))
    face = (rnd.randrange(200, 256), rnd.randrange(170, 230), rnd.randrange(0, 90))
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    d.ellipse([1, 1, w - 2, h - 2], fill=face + (255,), outline=(120, 80, 0, 255))
    eye = max(1, w // 12)
    blink = k % 2 == 1
    for ex in (w * 0.33, w * 0.67):
        if blink:
            d.line([(ex - eye, h * 0.35), (ex + eye, h * 0.35)], fill=(40, 20, 0, 255), width=max(1, eye // 2))
        else:
            d.ellipse([ex - eye, h * 0.35 - eye, ex + eye, h * 0.35 + eye], fill=(40, 20, 0, 255))
    if w >= 40:
        centred_text(d, code, w, h // 2, (60, 30, 0, 255), 0, h // 2 - 2, largest=h // 4)
    else:
        d.arc([w * 0.3, h * 0.45, w * 0.7, h * 0.8], 20, 160, fill=(60, 30, 0, 255), width=1)
    return img


# ---- cards ---------------------------------------------------------------------------------------

def draw_suit(d, suit, cx, cy, s, colour):
    """A suit sign of size s centred at (cx, cy), drawn from shapes."""
    c = colour + (255,)
    if suit == 0:    # heart
        r = s * 0.27
        d.ellipse([cx - 2 * r, cy - s * 0.42, cx, cy - s * 0.42 + 2 * r], fill=c)
        d.ellipse([cx, cy - s * 0.42, cx + 2 * r, cy - s * 0.42 + 2 * r], fill=c)
        d.polygon([(cx - 2 * r + 0.5, cy - s * 0.42 + r * 1.2), (cx + 2 * r - 0.5, cy - s * 0.42 + r * 1.2),
                   (cx, cy + s * 0.48)], fill=c)
    elif suit == 1:  # diamond
        d.polygon([(cx, cy - s / 2), (cx + s * 0.38, cy), (cx, cy + s / 2), (cx - s * 0.38, cy)], fill=c)
    elif suit == 2:  # spade
        r = s * 0.25
        d.polygon([(cx, cy - s * 0.5), (cx + 2 * r - 0.5, cy + s * 0.05), (cx - 2 * r + 0.5, cy + s * 0.05)],
                  fill=c)
        d.ellipse([cx - 2 * r, cy - s * 0.12, cx, cy - s * 0.12 + 2 * r], fill=c)
        d.ellipse([cx, cy - s * 0.12, cx + 2 * r, cy - s * 0.12 + 2 * r], fill=c)
        d.polygon([(cx, cy + s * 0.1), (cx + s * 0.18, cy + s * 0.5), (cx - s * 0.18, cy + s * 0.5)], fill=c)
    else:            # club
        r = s * 0.21
        d.ellipse([cx - r, cy - s * 0.5, cx + r, cy - s * 0.5 + 2 * r], fill=c)
        d.ellipse([cx - 2.1 * r, cy - s * 0.18, cx, cy - s * 0.18 + 2 * r], fill=c)
        d.ellipse([cx, cy - s * 0.18, cx + 2.1 * r, cy - s * 0.18 + 2 * r], fill=c)
        d.rectangle([cx - r * 0.5, cy - s * 0.2, cx + r * 0.5, cy + s * 0.1], fill=c)
        d.polygon([(cx, cy + s * 0.05), (cx + s * 0.2, cy + s * 0.5), (cx - s * 0.2, cy + s * 0.5)], fill=c)


def rank_glyph(text, w, h, colour):
    """The rank at the full corner height, squeezed sideways when it is wider than the corner."""
    f = font(h + 2)
    box = f.getbbox(text)
    tw, th = box[2] - box[0], box[3] - box[1]
    glyph = Image.new("RGBA", (tw + 2, th + 2), (0, 0, 0, 0))
    ImageDraw.Draw(glyph).text((1 - box[0], 1 - box[1]), text, font=f, fill=colour + (255,))
    scale = min(1.0, w / glyph.width, h / glyph.height)
    gw = max(1, int(glyph.width * min(1.0, w / glyph.width)))
    gh = max(1, int(glyph.height * min(1.0, h / glyph.height)))
    if scale < 1.0 or gw != glyph.width:
        glyph = glyph.resize((gw, gh), Image.LANCZOS)
    out = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    out.alpha_composite(glyph, ((w - glyph.width) // 2, (h - glyph.height) // 2))
    return out


def card_face(frame, w, h):
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    d.rounded_rectangle([0, 0, w - 1, h - 1], radius=max(3, w // 12), fill=(255, 255, 255, 255),
                        outline=(90, 90, 90, 255))
    # The corner stays inside the 16 to 22 pixels a hand shows of each overlapped card.
    corner_w = max(13, int(w * 0.2))
    rank_h = max(14, int(h * 0.22))
    if frame >= 52:
        big = frame == 53
        colour = RED if big else GREY
        f = fit_font("王", corner_w, rank_h)
        for i, ch in enumerate("大王" if big else "小王"):
            d.text((3, 2 + i * rank_h), ch, font=f, fill=colour + (255,))
        # The centre: a crown of three points over a band, and the word again.
        cx, cy = w * 0.58, h * 0.55
        s = w * 0.42
        d.polygon([(cx - s / 2, cy), (cx - s / 2, cy - s * 0.6), (cx - s / 4, cy - s * 0.25),
                   (cx, cy - s * 0.7), (cx + s / 4, cy - s * 0.25), (cx + s / 2, cy - s * 0.6),
                   (cx + s / 2, cy)], fill=colour + (255,))
        d.rectangle([cx - s / 2, cy + s * 0.08, cx + s / 2, cy + s * 0.22], fill=colour + (255,))
        return img
    suit, rank = divmod(frame, 13)
    colour = SUIT_COLOURS[suit]
    img.alpha_composite(rank_glyph(RANKS[rank], corner_w, rank_h, colour), (2, 2))
    ss = corner_w * 0.8
    draw_suit(d, suit, 2 + corner_w / 2, 4 + rank_h + ss / 2, ss, colour)
    # The same corner turned, bottom right.
    corner = img.crop((0, 0, corner_w + 3, int(4 + rank_h + ss + 2))).rotate(180)
    img.alpha_composite(corner, (w - corner.width, h - corner.height))
    big = min(w, h) * 0.5
    draw_suit(d, suit, w / 2 + w * 0.06, h / 2, big, colour)
    return img


def card_corner(frame, w, h):
    img = Image.new("RGBA", (w, h), (255, 255, 255, 255))
    d = ImageDraw.Draw(img)
    d.rectangle([0, 0, w - 1, h - 1], outline=(120, 120, 120, 255))
    if frame >= 52:
        colour = RED if frame == 53 else GREY
        centred_text(d, "王", w, h, colour + (255,))
        return img
    suit, rank = divmod(frame, 13)
    colour = SUIT_COLOURS[suit]
    img.alpha_composite(rank_glyph(RANKS[rank], w - 2, h // 2 - 1, colour), (1, 1))
    draw_suit(d, suit, w / 2, h * 0.77, h * 0.36, colour)
    return img


def card_back(w, h):
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    d.rounded_rectangle([0, 0, w - 1, h - 1], radius=max(3, w // 12), fill=(255, 255, 255, 255),
                        outline=(90, 90, 90, 255))
    m = max(3, w // 16)
    d.rectangle([m, m, w - 1 - m, h - 1 - m], fill=(30, 70, 150, 255))
    step = max(4, w // 8)
    for x in range(-h, w, step):
        d.line([(x, m), (x + h, m + h)], fill=(70, 120, 200, 255))
        d.line([(x + h, m), (x, m + h)], fill=(70, 120, 200, 255))
    d.rectangle([0, 0, w - 1, h - 1], outline=(90, 90, 90, 255))
    # Clear what the lines drew outside the inner panel.
    inner = img.crop((m, m, w - m, h - m))
    out = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    ImageDraw.Draw(out).rounded_rectangle([0, 0, w - 1, h - 1], radius=max(3, w // 12),
                                          fill=(255, 255, 255, 255), outline=(90, 90, 90, 255))
    out.alpha_composite(inner, (m, m))
    return out


def frames_of(entry):
    kind, name = entry["kind"], entry["name"]
    w, h = entry["size"]
    n = entry["frames"]
    label = entry.get("label")
    if kind == "face":
        return [card_face(k, w, h) for k in range(n)]
    if kind == "back":
        return [card_back(w, h)]
    if kind == "corner":
        return [card_corner(k, w, h) for k in range(n)]
    if kind == "panel":
        return panel_frames(name, w, h)
    if kind == "bubble":
        return [bubble_frame(w, h, k) for k in range(n)]
    if kind == "halo":
        return halo_frames(w, h, n)
    if kind == "pattern":
        return [pattern_frame(w, h)]
    if kind == "button":
        return [button_frame(name, w, h, k, label) for k in range(4)]
    if kind == "digits":
        return [glyph_frame(name, w, h, g) for g in entry["glyphs"]]
    if kind == "anim":
        return [anim_frame(name, w, h, k, n, label) for k in range(n)]
    if kind == "emoticon":
        code = name[4:] if name.startswith("zvfs") else name[3:]
        return [emoticon_frame(code, w, h, k) for k in range(n)]
    return [plain_frame(name, w, h, k, n, label) for k in range(n)]


def write_pps(entry, frames, work, ppsconv):
    w, h = entry["size"]
    raw = bytearray()
    for img in frames:
        r, g, b, a = img.convert("RGBA").split()
        raw += Image.merge("RGBA", (b, g, r, a)).tobytes()
    stem = os.path.join(work, "pic_%s" % hashlib.sha1(entry["name"].encode("utf-8")).hexdigest()[:16])
    with open(stem + ".raw", "wb") as f:
        f.write(bytes(raw))
    args = [ppsconv, "-s", "%dx%d" % (w, h), "-f", str(len(frames)), "-k", "rgba"]
    if len(frames) > 1:
        args += ["-d", ",".join(["120"] * len(frames))]
    run(args + [stem + ".raw", stem + ".pps"])
    os.remove(stem + ".raw")
    return stem + ".pps"


# ---- sounds --------------------------------------------------------------------------------------

SOUND_STYLES = {
    "tick": ["synth", "0.04", "sine", "1800", "fade", "0", "0.04", "0.03"],
    "click": ["synth", "0.07", "square", "900", "fade", "0", "0.07", "0.05", "vol", "0.4"],
    "blip": ["synth", "0.15", "sine", "660", "fade", "0", "0.15", "0.1"],
    "chime": ["synth", "0.5", "sine", "880", "sine", "1320", "fade", "0", "0.5", "0.45", "vol", "0.5"],
    "sweep": ["synth", "0.4", "sine", "400-1600", "fade", "0", "0.4", "0.2"],
    "swish": ["synth", "0.18", "pinknoise", "fade", "0.02", "0.18", "0.12", "vol", "0.5"],
    "boom": ["synth", "0.8", "brownnoise", "synth", "0.8", "sine", "mix", "60", "fade", "0", "0.8", "0.7"],
    "fanfare": ["synth", "1.0", "triangle", "523", "triangle", "659", "fade", "0", "1.0", "0.5",
                "vol", "0.5"],
}


def sound_file(entry, work):
    path = os.path.join(work, "snd_%s.wav" % hashlib.sha1(entry["name"].encode()).hexdigest()[:16])
    effect = SOUND_STYLES[entry["style"]]
    run(["sox", "-R", "-n", "-r", "22050", "-c", "1", "-b", "16", path] + effect)
    return path


def mp3_file(entry, work):
    wav = os.path.join(work, "score.wav")
    run(["sox", "-R", "-n", "-r", "22050", "-c", "1", "-b", "16", wav, "synth", "0.6", "sine", "660-1320",
         "fade", "0", "0.6", "0.3", "vol", "0.6"])
    mp3 = os.path.join(work, "score.mp3")
    run(["lame", "--quiet", "-b", "64", "--noreplaygain", "-t", wav, mp3])
    return mp3


def voice_file(entry, work):
    stem = os.path.join(work, "voice_%s" % hashlib.sha1(entry["name"].encode("utf-8")).hexdigest()[:16])
    voice = "cmn+f3" if entry["voice"] == "f" else "cmn+m3"
    pitch = "70" if entry["voice"] == "f" else "35"
    run(["espeak-ng", "-v", voice, "-p", pitch, "-s", "190", "-w", stem + ".wav", entry["text"]])
    # Trim the silence espeak leaves at the end; a long phrase is sped up (pitch kept) so that
    # every clip stays within 3 s, and a short one gets a little air around it.
    with wave.open(stem + ".wav", "rb") as w:
        seconds = w.getnframes() / float(w.getframerate())
    tempo = ["tempo", "-s", "%.3f" % (seconds / 2.5)] if seconds > 2.5 else []
    run(["sox", "-R", stem + ".wav", "-r", "22050", "-c", "1", "-C", "3", stem + ".ogg",
         "reverse", "silence", "1", "0.02", "0.5%", "reverse"] + tempo + ["pad", "0.05", "0.1"])
    os.remove(stem + ".wav")
    return stem + ".ogg"


def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(out))


def midi_file(work):
    """A loop of a small pentatonic tune: format 0, one track, 480 ticks a beat."""
    tune = [67, 69, 72, 74, 72, 69, 67, 64, 62, 64, 67, 69, 67, 64, 62, 60]
    bass = [48, 55, 53, 55]
    ev = bytearray()
    ev += b"\x00\xff\x51\x03" + (600000).to_bytes(3, "big")   # 100 beats a minute
    ev += b"\x00\xc0\x00" + b"\x00\xc1\x20"                   # piano, bass
    ev += b"\x00\xb0\x07\x50" + b"\x00\xb1\x07\x46"
    for bar in range(2):
        for i, note in enumerate(tune):
            if i % 4 == 0:
                ev += b"\x00" + bytes([0x91, bass[(i // 4) % 4], 0x48])
            ev += b"\x00" + bytes([0x90, note, 0x58])
            ev += vlq(480) + bytes([0x80, note, 0x00])
            if i % 4 == 3:
                ev += b"\x00" + bytes([0x81, bass[(i // 4) % 4], 0x00])
    ev += b"\x00\xff\x2f\x00"
    data = b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480) + b"MTrk" + struct.pack(">I", len(ev)) + bytes(ev)
    path = os.path.join(work, "default.mid")
    with open(path, "wb") as f:
        f.write(data)
    return path


def text_file(work):
    text = "|".join("%s=%d" % (code, i) for i, code in enumerate(manifest.EMOTICONS))
    path = os.path.join(work, "emoticon_index.txt")
    with open(path, "wb") as f:
        f.write(text.encode("gbk"))
    return path


# ---- loose files ---------------------------------------------------------------------------------

SKIN_INI = """[CommColors]
AdvHeader=8 88 53
AdvText=0 0 0
AdvBk=225 241 229
AdvGrid=216 230 217
PlayerViewHeader=0 0 0
PlayerViewText=0 0 0
TitleText=255 255 255
WaitBarfg=46 70 26
WaitBarbg=115 148 66

[BitmapResource]
CommDlgBK=commdlg.bmp
"""


def character_picture(cid, w, h):
    rnd = random.Random(seed_of("character%d" % cid))
    body = (rnd.randrange(40, 220), rnd.randrange(40, 220), rnd.randrange(120, 240))
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    s = w / 32.0
    tall = h > w
    head = (w * 0.5, h * (0.18 if tall else 0.32))
    hr = w * (0.16 if tall else 0.22)
    d.ellipse([head[0] - hr, head[1] - hr, head[0] + hr, head[1] + hr], fill=(245, 205, 170, 255))
    top = head[1] + hr
    d.polygon([(w * 0.2, h - 1), (w * 0.8, h - 1), (w * 0.68, top), (w * 0.32, top)], fill=body + (255,))
    # One raised arm and a flag on the right make the picture asymmetric.
    d.line([(w * 0.7, top + 2 * s), (w * 0.92, top - 4 * s)], fill=body + (255,), width=max(2, int(3 * s)))
    d.polygon([(w * 0.92, top - 4 * s), (w * 0.92, top - 10 * s), (w - 1, top - 7 * s)], fill=(250, 200, 0, 255))
    d.ellipse([head[0] + hr * 0.2, head[1] - hr * 0.2, head[0] + hr * 0.45, head[1] + hr * 0.05],
              fill=(30, 30, 30, 255))
    if w >= 48:
        centred_text(d, str(cid), w // 3, int(h * 0.2), (255, 255, 255, 255), int(w * 0.33), int(h * 0.7))
    return img


def write_ico(img, path):
    sizes = [16, 32]
    images = []
    for s in sizes:
        buf = _png_bytes(img.resize((s, s), Image.LANCZOS))
        images.append((s, buf))
    head = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    dirs, blobs = b"", b""
    for s, buf in images:
        dirs += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(buf), offset + len(blobs))
        blobs += buf
    with open(path, "wb") as f:
        f.write(head + dirs + blobs)


def _png_bytes(img):
    import io
    out = io.BytesIO()
    img.save(out, "PNG", optimize=False)
    return out.getvalue()


def write_loose(out):
    os.makedirs(os.path.join(out, "skins", "skin1"), exist_ok=True)
    with open(os.path.join(out, "skins", "skin.ini"), "wb") as f:
        f.write(SKIN_INI.replace("\n", "\r\n").encode("ascii"))
    with open(os.path.join(out, "skins", "skin1", "skin.ini"), "wb") as f:
        f.write("[Skin]\r\nName=skin1\r\n".encode("ascii"))
    plain_frame("CommDlgBK", 280, 60, 0, 1, "").convert("RGB").save(os.path.join(out, "skins", "commdlg.bmp"))
    # h35exchange: the prize-exchange panel writes its own title over the top bitmap.
    for side, w, h in [("Top", 580, 30), ("Bottom", 580, 8), ("Left", 8, 460), ("Right", 8, 460)]:
        plain_frame("ExchAct_" + side, w, h, 0, 1, "").convert("RGB").save(
            os.path.join(out, "skins", "skin1", "ExchAct_%s.bmp" % side))
    for cid in manifest.CHARACTER_IDS:
        folder = os.path.join(out, "Share", "Image", "Character", str(cid))
        os.makedirs(folder, exist_ok=True)
        for fname, w, h in manifest.CHARACTER_FILES:
            with open(os.path.join(folder, fname), "wb") as f:
                f.write(_png_bytes(character_picture(cid, w, h)))
    common = os.path.join(out, "share", "Image", "common")
    os.makedirs(common, exist_ok=True)
    icon = Image.new("RGBA", (64, 64), (0, 0, 0, 0))
    d = ImageDraw.Draw(icon)
    d.rounded_rectangle([2, 2, 61, 61], radius=10, fill=(30, 110, 60, 255))
    d.polygon([(22, 16), (48, 32), (22, 48)], fill=(255, 255, 255, 255))
    write_ico(icon, os.path.join(common, "replayico.ico"))


# ---- driver --------------------------------------------------------------------------------------

def run(args):
    result = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            env=dict(os.environ, LC_ALL="C.UTF-8"))
    if result.returncode != 0:
        sys.exit("make_skin: %s failed: %s" % (" ".join(args[:3]), result.stderr.decode(errors="replace")))


def check_tools():
    for program, package in TOOLS:
        if shutil.which(program) is None:
            sys.exit("make_skin: %s is missing (Debian package %s)" % (program, package))
    if not os.path.exists(FONT_PATH):
        sys.exit("make_skin: %s is missing (Debian package fonts-wqy-microhei)" % FONT_PATH)
    probe = subprocess.run(["espeak-ng", "--voices=cmn"], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if b"cmn" not in probe.stdout:
        sys.exit("make_skin: espeak-ng has no Mandarin voice (Debian package espeak-ng-data)")


def build_entry(entry, work, ppsconv):
    kind = entry["kind"]
    if kind == "sound":
        return sound_file(entry, work), "wav"
    if kind == "mp3":
        return mp3_file(entry, work), "mp3"
    if kind == "voice":
        return voice_file(entry, work), "ogg"
    if kind == "music":
        return midi_file(work), "mid"
    if kind == "text":
        return text_file(work), "txt"
    return write_pps(entry, frames_of(entry), work, ppsconv), "pps"


def title_of(entry):
    """The name zvrpack stores: a name carrying its own extension loses it (the kind is added)."""
    name = entry["name"]
    for ext in (".ogg", ".mp3", ".text"):
        if name.endswith(ext):
            return name[: -len(ext)]
    return name


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    parser.add_argument("--ppsconv", required=True)
    parser.add_argument("--zvrpack", required=True)
    parser.add_argument("--work")
    parser.add_argument("--jobs", type=int, default=4)
    args = parser.parse_args()
    check_tools()
    out = os.path.abspath(args.out)
    work = os.path.abspath(args.work or out + ".work")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    # Only what this run writes stays: a resource dropped from the manifest leaves no stale file.
    for sub in ("skins", "Share", "share"):
        shutil.rmtree(os.path.join(out, sub), ignore_errors=True)
    os.makedirs(os.path.join(out, "skins"), exist_ok=True)

    entries = manifest.entries()
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        built = list(pool.map(lambda e: build_entry(e, work, args.ppsconv), entries))
    by_package = {p: [] for p in manifest.PACKAGES}
    for entry, (path, ext) in zip(entries, built):
        by_package[entry["package"]].append((title_of(entry), path, ext))
    for package, items in by_package.items():
        target = os.path.join(out, "skins", package)
        cmd = [args.zvrpack, target]
        for title, path, ext in items:
            named = path if path.endswith("." + ext) else path + "." + ext
            cmd += ["-n", title, named]
        run(cmd)
    write_loose(out)
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Writes the seed corpora of the image decoder, text layout, proxy reply and frame notification
fuzz targets (tests/fuzz/seeds/<target>/). Pictures are made with Pillow (Debian python3-pil);
the rest is written byte by byte. Run from the repository root; the output is reproducible.
Arguments name the targets to write (all when none)."""
import io
import os
import struct
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'fuzz', 'seeds')

# The image target's first byte picks the declared format in this order.
GIF, WBMP, BMP, PNG, JPEG, ICO, TIFF, TGA, PCX = range(9)


def write(target, name, data):
    folder = os.path.join(ROOT, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)


def saved(image, fmt, **options):
    out = io.BytesIO()
    image.save(out, fmt, **options)
    return out.getvalue()


def image_seeds():
    from PIL import Image
    rgb = Image.new('RGB', (5, 4))
    rgb.putdata([((x * 60) % 256, (y * 70) % 256, (x * y * 30) % 256) for y in range(4) for x in range(5)])
    rgba = rgb.convert('RGBA')
    rgba.putpixel((0, 0), (255, 0, 0, 0))
    rgba.putpixel((1, 0), (0, 255, 0, 128))
    pal = Image.new('P', (5, 4))
    pal.putpalette([255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9])
    pal.putdata([(x + y) % 4 for y in range(4) for x in range(5)])
    seeds = {
        'rgb.bmp': (BMP, saved(rgb, 'BMP')),
        'pal.bmp': (BMP, saved(pal, 'BMP')),
        'rgb.png': (PNG, saved(rgb, 'PNG')),
        'rgba.png': (PNG, saved(rgba, 'PNG')),
        'pal.png': (PNG, saved(pal, 'PNG', transparency=2)),
        'rgb.jpg': (JPEG, saved(rgb, 'JPEG', quality=90)),
        'progressive.jpg': (JPEG, saved(rgb, 'JPEG', quality=50, progressive=True)),
        'icon.ico': (ICO, saved(rgba.resize((16, 16)), 'ICO', sizes=[(16, 16)])),
        'rgb.tif': (TIFF, saved(rgb, 'TIFF')),
        'packbits.tif': (TIFF, saved(rgb, 'TIFF', compression='packbits')),
        'rgb.tga': (TGA, saved(rgb, 'TGA')),
        'rle.tga': (TGA, saved(rgb, 'TGA', compression='tga_rle')),
        'pal.tga': (TGA, saved(pal, 'TGA')),
        'rgb.pcx': (PCX, saved(rgb, 'PCX')),
        'pal.pcx': (PCX, saved(pal, 'PCX')),
        'still.gif': (GIF, saved(pal, 'GIF', transparency=2, optimize=False)),
    }
    # Frames of differing rectangles and each disposal method, as animated chat emoticons have.
    frames = []
    for i in range(4):
        f = pal.copy()
        f.putdata([(x + y + i) % 4 for y in range(4) for x in range(5)])
        frames.append(f)
    for disposal in (1, 2, 3):
        seeds['anim-disposal%d.gif' % disposal] = (GIF, saved(
            frames[0], 'GIF', save_all=True, append_images=frames[1:], duration=[40, 80, 0, 120],
            transparency=2, loop=0, disposal=disposal, optimize=False))
    seeds['anim-optimised.gif'] = (GIF, saved(frames[0], 'GIF', save_all=True, append_images=frames[1:],
                                              duration=60, loop=0, disposal=2, optimize=True))
    # WBMP type 0: width 10, height 3, rows padded to bytes.
    seeds['bits.wbmp'] = (WBMP, bytes([0, 0, 10, 3]) + bytes([0xA5, 0x40, 0xFF, 0xC0, 0x00, 0x00]))
    for name, (fmt, data) in sorted(seeds.items()):
        write('image_decoder', name, bytes([fmt]) + data)


def text_seeds():
    lines = [
        u'玩家甲: 你好 <c=255>红字</c> 再见',
        u'<size=16;bold>公告</bold></size> 今晚八点比赛 <rgb=0,128,255>蓝色</color>',
        u'<pitch=3;rowspace=4;leftmargin=6;rightmargin=2>很长的一行文字会在这里换行然后继续写下去</pitch>',
        u'<underline>下划线</underline> <italic>斜体</italic> <fontname=宋体>字体</fontname>',
        u'<script>第一行</script><// 注释> <break> 下一行\r\n第三行\n第四行',
        u'<c=255;size=999;pitch=-50>过大的字</size><rgb=1,2>不完整<c=',
        u'ASCII only, wrapping at the margin of a narrow box: abcdefghijklmnopqrstuvwxyz',
    ]
    for i, line in enumerate(lines):
        # width, height, x, y, fixed size, then the GBK text.
        head = bytes([40 + i * 3, 30 + i * 4, 16 + i, 16 + 2 * i, (i * 7) % 40])
        write('text_layout', 'line-%d' % i, head + line.encode('gbk'))


def proxy_seeds():
    SOCKS4, SOCKS4A, SOCKS5, HTTP = 0, 1, 2, 3
    BIND, CREDENTIALS, BY_NAME = 4, 8, 16
    socks4_ok = bytes([0, 90]) + struct.pack('>H', 8080) + bytes([10, 0, 0, 2])
    socks5_v4 = bytes([5, 0, 0, 1, 10, 0, 0, 2]) + struct.pack('>H', 8080)
    socks5_name = bytes([5, 0, 0, 3, 11]) + b'example.org' + struct.pack('>H', 80)
    socks5_v6 = bytes([5, 0, 0, 4]) + bytes(range(16)) + struct.pack('>H', 443)
    seeds = {
        'socks4-granted': bytes([SOCKS4]) + socks4_ok + b'tunnel data',
        'socks4-refused': bytes([SOCKS4]) + bytes([0, 91, 0, 0, 0, 0, 0, 0]),
        'socks4a-by-name': bytes([SOCKS4A | BY_NAME]) + socks4_ok,
        'socks4-bind': bytes([SOCKS4 | BIND]) + socks4_ok + socks4_ok,
        'socks5-no-auth': bytes([SOCKS5]) + bytes([5, 0]) + socks5_v4,
        'socks5-password': bytes([SOCKS5 | CREDENTIALS]) + bytes([5, 2, 1, 0]) + socks5_name,
        'socks5-password-refused': bytes([SOCKS5 | CREDENTIALS]) + bytes([5, 2, 1, 1]),
        'socks5-ipv6': bytes([SOCKS5 | BY_NAME]) + bytes([5, 0]) + socks5_v6,
        'socks5-bind': bytes([SOCKS5 | BIND]) + bytes([5, 0]) + socks5_v4 + socks5_v4,
        'socks5-no-method': bytes([SOCKS5]) + bytes([5, 0xFF]),
        'http-ok': bytes([HTTP]) + b'HTTP/1.1 200 Connection established\r\nProxy-Agent: test\r\n\r\nafter',
        'http-auth': bytes([HTTP | CREDENTIALS]) + b'HTTP/1.0 200 OK\r\n\r\n',
        'http-refused': bytes([HTTP]) + b'HTTP/1.1 407 Proxy Authentication Required\r\n\r\n',
    }
    for name, data in sorted(seeds.items()):
        write('proxy_replies', name, data)


# The frame's ids in the order of the fuzz target's table (its selector byte picks one).
FRAME_IDS = [
    60031, 201200, 201210, 201212, 201213, 210530, 211000, 211010, 211011, 211020, 211025, 211028,
    211030, 211110, 211120, 211130, 211132, 211134, 211136, 211137, 211138, 211150, 211170, 211190,
    211191, 211199, 211200, 211201, 211202, 211203, 211204, 211205, 211206, 211210, 211220, 211230,
    211241, 211242, 211243, 211400, 211410, 211430, 211440, 211510, 211600, 211601, 211700, 211800,
    211900, 211910, 211920, 211930, 211931, 214100, 214101, 214102, 214103, 214110]


def frame_notification_seeds():
    def words(*pairs, size=0):
        out = bytearray(size)
        for at, value in pairs:
            if len(out) < at + 4:
                out.extend(bytes(at + 4 - len(out)))
            out[at:at + 4] = struct.pack('<i', value)
        return bytes(out)

    def text(at, value, size=0):
        data = value.encode('gbk') + b'\0'
        out = bytearray(max(size, at + len(data)))
        out[at:at + len(data)] = data
        return bytes(out)

    info = struct.pack('<iiiii', 4004, 0, 0, 3, 3) + bytes(12) + b'new'.ljust(32, b'\0')
    info = info.ljust(136, b'\0')
    entry = struct.pack('<16xiiiii', 2002, 0, 10, 20, 3) + u'举人'.encode('gbk').ljust(16, b'\0')
    rank = struct.pack('<iiii', 2002, 900, 50, 1).ljust(64, b'\0')
    seeds = {
        'seated': (211011, 0, info),
        'seated-while-running': (211011, 32, info),
        'left-own-agreed': (211010, 0, words((0, 1001), (4, 1), (28, 3), (32, 1))),
        'left-watching': (211010, 4, words((0, 1001), (4, 1), (28, 3))),
        'table-players': (211028, 0, words((4, 6), (8, 1), size=64) + info + b'tail'),
        'players-info': (211030, 0, struct.pack('<i', 1) + entry),
        'open-hours': (211137, 0, words((8, 2), (28, 830), (32, 2005), (60, 1730), (64, 2359))),
        'called': (201200, 0, words((0, 2002), (16, 1001), size=40)),
        'quit-refused': (201213, 0, words((0, 2002), (16, 1001), (20, 0))),
        'idle-warning': (211800, 0, words((0, 1001), (4, 1), (8, 3))),
        'room-notice': (211400, 0, text(32, u'http://n.example/公告')),
        'match-over': (211410, 0, text(32, u'成绩|再见')),
        'match-over-trail-bar': (211410, 0, bytes(32) + b'\x81|x|y\0'),
        'rank-list': (211170, 16, words((4, 1), size=24) + rank),
        'sign-up-failed': (211205, 16, text(16, u'满员')),
        'server-box': (210530, 1, u'维护中'.encode('gbk')),
        'end-text': (211138, 0, text(8, u'<b>终局')),
        'sign-up-count': (211242, 16, words((0, 17))),
        'game-ended': (211000, 0, b''),
    }
    for name, (note, bits, body) in sorted(seeds.items()):
        head = bytes([FRAME_IDS.index(note)]) + struct.pack('<i', note) + bytes([bits])
        write('frame_notifications', name, head + body)
    # Ids outside the table go in raw.
    write('frame_notifications', 'raw-unknown', bytes([0x80]) + struct.pack('<i', 123456) + bytes([0]) + b'abc')


TARGETS = {
    'image_decoder': image_seeds,
    'text_layout': text_seeds,
    'proxy_replies': proxy_seeds,
    'frame_notifications': frame_notification_seeds,
}

if __name__ == '__main__':
    for target in sys.argv[1:] or sorted(TARGETS):
        TARGETS[target]()
    sys.exit(0)

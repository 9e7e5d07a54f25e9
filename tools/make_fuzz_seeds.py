#!/usr/bin/python3
"""Writes the seed corpora of the image decoder, text layout and proxy reply fuzz targets
(tests/fuzz/seeds/<target>/). Pictures are made with Pillow (Debian python3-pil); the rest is
written byte by byte. Run from the repository root; the output is reproducible."""
import io
import os
import struct
import sys

from PIL import Image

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


if __name__ == '__main__':
    image_seeds()
    text_seeds()
    proxy_seeds()
    sys.exit(0)

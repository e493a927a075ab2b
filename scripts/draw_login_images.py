#!/usr/bin/env python3
"""Draws the sign-in success page's images and the application icon.

Run once by hand; the results are committed. ImageMagick (/usr/bin/convert)
draws every picture; this script only pads each PNG to its fixed byte size
with a tEXt chunk before IEND, and assembles the icon: a 256-pixel PNG image
and 128, 48, 32, 24 and 16-pixel 32-bit bitmaps with their AND masks.

Writes src/sign_in/login_success/{tavro_logo,login_success,discord_logo}.png and
web/public/favicon.ico (the front end's icon and the page's are one file).
Usage: scripts/draw_login_images.py
"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
OUT = os.path.join(ROOT, 'src', 'lib', 'login_success')
CONVERT = '/usr/bin/convert'
VIOLET = '#5b3df2'
INK = '#11121e'

# The bars of the sound-wave mark, as heights relative to the mark's size.
BARS = [0.22, 0.42, 0.62, 0.36, 0.52, 0.28]


def convert(*args):
    subprocess.run([CONVERT, *args], check=True)


def wave_mark(size, background=VIOLET, bar=' white'):
    """Draw commands of a rounded square holding the sound-wave bars."""
    radius = size * 0.22
    commands = ['-fill', background, '-draw',
                f'roundrectangle 0,0 {size - 1},{size - 1} {radius},{radius}', '-fill', bar.strip()]
    width = size * 0.075
    step = size * 0.118
    left = (size - (len(BARS) - 1) * step - width) / 2
    for i, height in enumerate(BARS):
        x0 = left + i * step
        top = (size - height * size) / 2
        r = width / 2
        commands += ['-draw', f'roundrectangle {x0:.2f},{top:.2f} {x0 + width:.2f},{top + height * size:.2f} {r:.2f},{r:.2f}']
    return commands


def png_chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)


def pad_png(data, size):
    """`data` grown to exactly `size` bytes by a tEXt chunk before IEND."""
    overhead = 12 + len(b'Comment\0')
    missing = size - len(data)
    if missing < overhead:
        sys.exit(f'a PNG of {len(data)} bytes cannot be padded to {size}')
    iend = data.rindex(b'IEND') - 4
    chunk = png_chunk(b'tEXt', b'Comment\0' + b' ' * (missing - overhead))
    padded = data[:iend] + chunk + data[iend:]
    assert len(padded) == size
    return padded


def draw_png(name, width, height, size, commands):
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, name)
        convert('-size', f'{width}x{height}', 'xc:none', *commands,
                '-define', 'png:color-type=6', '-define', 'png:exclude-chunks=date,time',
                '-strip', f'PNG32:{path}')
        with open(path, 'rb') as f:
            data = f.read()
    with open(os.path.join(OUT, name), 'wb') as f:
        f.write(pad_png(data, size))


def draw_logo():
    mark = 110
    commands = wave_mark(mark)
    commands = ['(', '-size', f'{mark}x{mark}', 'xc:none', *commands, ')', '-geometry', '+6+6', '-composite',
                '-font', 'DejaVu-Sans-Bold', '-pointsize', '92', '-fill', INK, '-annotate', '+140+95', 'Tavro']
    draw_png('tavro_logo.png', 466, 122, 14_813, commands)


def draw_success():
    # A soft violet disc, a white ring and a check mark.
    commands = ['-fill', '#efedff', '-draw', 'circle 116,116 116,2',
                '-fill', VIOLET, '-draw', 'circle 116,116 116,34',
                '-fill', 'none', '-stroke', 'white', '-strokewidth', '16',
                '-draw', 'stroke-linecap round stroke-linejoin round polyline 78,118 104,144 156,90']
    draw_png('login_success.png', 232, 232, 12_580, commands)


def draw_chat_mark():
    # A speech bubble with two dots: the community button's mark.
    commands = ['-fill', '#8065ff', '-draw', 'roundrectangle 1,1 31,19 7,7',
                '-draw', 'polygon 8,18 8,24 15,18',
                '-fill', 'white', '-draw', 'circle 11,10 11,13', '-draw', 'circle 21,10 21,13']
    draw_png('discord_logo.png', 33, 25, 1_143, commands)


def rgba_pixels(size):
    """The icon's mark at `size` pixels, as rows of RGBA bytes, top row first."""
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, 'mark.rgba')
        convert('-size', f'{size}x{size}', 'xc:none', *wave_mark(size), '-depth', '8', f'rgba:{path}')
        with open(path, 'rb') as f:
            return f.read()


def bitmap_entry(size):
    """A 32-bit DIB with its AND mask, as an icon holds it."""
    rgba = rgba_pixels(size)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, size * size * 4, 0, 0, 0, 0)
    rows = []
    for y in range(size - 1, -1, -1):
        row = rgba[y * size * 4:(y + 1) * size * 4]
        rows.append(b''.join(row[i + 2:i + 3] + row[i + 1:i + 2] + row[i:i + 1] + row[i + 3:i + 4]
                             for i in range(0, len(row), 4)))
    mask_row = ((size + 31) // 32) * 4
    return header + b''.join(rows) + b'\0' * (mask_row * size)


def draw_icon():
    total = 104_410
    sizes = [256, 128, 48, 32, 24, 16]
    bitmaps = {size: bitmap_entry(size) for size in sizes[1:]}
    directory = 6 + 16 * len(sizes)
    png_size = total - directory - sum(len(b) for b in bitmaps.values())
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, 'icon256.png')
        convert('-size', '256x256', 'xc:none', *wave_mark(256), '-strip', f'PNG32:{path}')
        with open(path, 'rb') as f:
            images = {256: pad_png(f.read(), png_size)}
    images.update(bitmaps)
    out = struct.pack('<HHH', 0, 1, len(sizes))
    offset = directory
    for size in sizes:
        side = 0 if size == 256 else size
        out += struct.pack('<BBBBHHII', side, side, 0, 0, 1, 32, len(images[size]), offset)
        offset += len(images[size])
    out += b''.join(images[size] for size in sizes)
    assert len(out) == total
    with open(os.path.join(ROOT, 'web', 'public', 'favicon.ico'), 'wb') as f:
        f.write(out)


if __name__ == '__main__':
    os.makedirs(OUT, exist_ok=True)
    draw_logo()
    draw_success()
    draw_chat_mark()
    draw_icon()

#!/usr/bin/env python3
"""Draws the setup's artwork and writes it as Windows image files.

setup.bmp: the dialog picture, 205 x 154 pixels, 16 colours, uncompressed.
setup.ico: the program icon, 16 x 16 and 32 x 32, each in 16 and 256 colours.

The pictures are drawn here from simple shapes (a two-pane file window and a
folder), so the repository keeps only this source. Usage:
    make_artwork.py OUTPUT_FOLDER
"""
import os
import struct
import sys

# The 16 colours of the standard Windows palette, as (red, green, blue).
VGA = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, MAROON, GREEN, OLIVE, NAVY, PURPLE, TEAL, SILVER = range(8)
GREY, RED, LIME, YELLOW, BLUE, FUCHSIA, AQUA, WHITE = range(8, 16)


class Canvas:
    def __init__(self, width, height, fill):
        self.width = width
        self.height = height
        self.pixels = [[fill] * width for _ in range(height)]

    def rect(self, x0, y0, x1, y1, colour):
        """Fills the rectangle from (x0, y0) to (x1, y1), both included."""
        for y in range(max(0, y0), min(self.height, y1 + 1)):
            row = self.pixels[y]
            for x in range(max(0, x0), min(self.width, x1 + 1)):
                row[x] = colour

    def frame(self, x0, y0, x1, y1, light, dark):
        """A raised 3-D edge: light on top and left, dark on bottom and right."""
        self.rect(x0, y0, x1, y0, light)
        self.rect(x0, y0, x0, y1, light)
        self.rect(x0, y1, x1, y1, dark)
        self.rect(x1, y0, x1, y1, dark)

    def triangle_right(self, x, y, size, colour):
        """An arrow head pointing right with its tip at (x + size, y)."""
        for i in range(size + 1):
            self.rect(x + i, y - (size - i), x + i, y + (size - i), colour)


def draw_folder(c, x, y, w, h, body, edge, tab):
    """A folder: a tab on the upper left and a body below it."""
    tab_w = max(3, w * 2 // 5)
    tab_h = max(1, h // 6)
    c.rect(x, y, x + tab_w, y + tab_h, tab)
    c.rect(x, y + tab_h, x + w - 1, y + h - 1, body)
    c.frame(x, y + tab_h, x + w - 1, y + h - 1, WHITE if body != WHITE else SILVER, edge)


def draw_pane(c, x0, y0, x1, y1, rows, seed):
    """One file pane: white list with a header and rows of names."""
    c.rect(x0, y0, x1, y1, WHITE)
    c.frame(x0, y0, x1, y1, GREY, WHITE)
    c.rect(x0 + 1, y0 + 1, x1 - 1, y0 + 8, SILVER)
    c.rect(x0 + 1, y0 + 9, x1 - 1, y0 + 9, GREY)
    y = y0 + 13
    for i in range(rows):
        if y + 6 > y1 - 2:
            break
        kind = (i * 7 + seed) % 5
        if kind in (0, 3):
            draw_folder(c, x0 + 4, y, 9, 7, YELLOW, OLIVE, YELLOW)
        else:
            c.rect(x0 + 5, y, x0 + 11, y + 6, WHITE)
            c.frame(x0 + 5, y, x0 + 11, y + 6, GREY, GREY)
            c.rect(x0 + 7, y + 2, x0 + 9, y + 2, BLUE if kind == 1 else TEAL)
            c.rect(x0 + 7, y + 4, x0 + 9, y + 4, BLUE if kind == 1 else TEAL)
        name_len = 18 + ((i * 13 + seed * 5) % 5) * 5
        c.rect(x0 + 16, y + 2, min(x1 - 6, x0 + 16 + name_len), y + 4, GREY)
        if i == 2 + seed % 2:
            c.rect(x0 + 2, y - 1, x1 - 2, y + 7, NAVY)
            c.rect(x0 + 16, y + 2, min(x1 - 6, x0 + 16 + name_len), y + 4, WHITE)
        y += 10


def picture():
    """The dialog picture: a two-pane file window on a teal ground."""
    c = Canvas(205, 154, TEAL)
    # A soft diagonal band behind the window.
    for y in range(154):
        for x in range(205):
            if (x + 2 * y) % 23 == 0:
                c.pixels[y][x] = GREEN
    # The window.
    c.rect(8, 10, 196, 143, SILVER)
    c.frame(8, 10, 196, 143, WHITE, BLACK)
    c.frame(9, 11, 195, 142, SILVER, GREY)
    # Title bar with a small folder and three caption buttons.
    c.rect(11, 13, 193, 24, NAVY)
    draw_folder(c, 13, 15, 9, 8, YELLOW, OLIVE, YELLOW)
    c.rect(25, 18, 70, 20, WHITE)
    for i in range(3):
        bx = 160 + i * 11
        c.rect(bx, 15, bx + 8, 22, SILVER)
        c.frame(bx, 15, bx + 8, 22, WHITE, BLACK)
    # Tool bar.
    for i in range(6):
        bx = 13 + i * 14
        c.frame(bx, 28, bx + 11, 38, WHITE, GREY)
        c.rect(bx + 3, 31, bx + 8, 35, (BLUE, GREEN, MAROON, TEAL, PURPLE, OLIVE)[i])
    # The two panes and the copy arrow between them.
    draw_pane(c, 12, 42, 99, 127, 9, 0)
    draw_pane(c, 105, 42, 192, 127, 9, 1)
    c.rect(94, 82, 104, 86, RED)
    c.triangle_right(104, 84, 6, RED)
    # Status line.
    c.frame(12, 131, 192, 139, GREY, WHITE)
    c.rect(15, 134, 60, 136, GREY)
    return c


def icon(size, shaded):
    """The program icon: a folder carrying a two-pane window."""
    c = Canvas(size, size, None)
    s = size / 32.0

    def sc(v):
        return int(round(v * s))

    draw_folder(c, 0, sc(4), size, size - sc(4), YELLOW, OLIVE, OLIVE if shaded else YELLOW)
    # The window on the folder.
    x0, y0, x1, y1 = sc(5), sc(11), size - 1 - sc(5), size - 1 - sc(4)
    c.rect(x0, y0, x1, y1, WHITE)
    c.frame(x0, y0, x1, y1, NAVY, NAVY)
    c.rect(x0, y0, x1, y0 + max(1, sc(3)), NAVY)
    mid = (x0 + x1) // 2
    c.rect(mid, y0, mid, y1, NAVY)
    if size >= 32:
        for row in range(y0 + 6, y1 - 1, 3):
            c.rect(x0 + 2, row, mid - 3, row, GREY)
            c.rect(mid + 2, row, x1 - 3, row, GREY)
    return c


def bmp_rows_4bpp(c):
    """Bottom-up rows, two pixels a byte, each row padded to 4 bytes."""
    out = bytearray()
    stride = ((c.width * 4 + 31) // 32) * 4
    for y in range(c.height - 1, -1, -1):
        row = bytearray(stride)
        for x in range(c.width):
            value = c.pixels[y][x] or 0
            if x % 2 == 0:
                row[x // 2] |= value << 4
            else:
                row[x // 2] |= value
        out += row
    return out


def bmp_rows_8bpp(c, mapping):
    out = bytearray()
    stride = ((c.width * 8 + 31) // 32) * 4
    for y in range(c.height - 1, -1, -1):
        row = bytearray(stride)
        for x in range(c.width):
            value = c.pixels[y][x]
            row[x] = mapping(x, y, value) if value is not None else 0
        out += row
    return out


def and_mask(c):
    """1 bit a pixel, set where the icon is transparent."""
    out = bytearray()
    stride = ((c.width + 31) // 32) * 4
    for y in range(c.height - 1, -1, -1):
        row = bytearray(stride)
        for x in range(c.width):
            if c.pixels[y][x] is None:
                row[x // 8] |= 0x80 >> (x % 8)
        out += row
    return out


def palette_bytes(colours):
    return b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in colours)


def info_header(width, height, bits, colours, image_size):
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, image_size, 0, 0, colours, 0)


def write_bmp(path, c):
    pixels = bmp_rows_4bpp(c)
    palette = palette_bytes(VGA)
    header = info_header(c.width, c.height, 4, 16, len(pixels))
    offset = 14 + len(header) + len(palette)
    file_header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    with open(path, "wb") as f:
        f.write(file_header + header + palette + pixels)


def palette_256():
    """The 16 standard colours, then yellow and navy ramps for shading, then
    grey steps to fill the table."""
    colours = list(VGA)
    for i in range(16):
        colours.append((255 - i * 6, 235 - i * 8, 40 + i * 4))  # 16..31: folder yellows
    for i in range(16):
        colours.append((10 + i * 6, 20 + i * 8, 110 + i * 9))  # 32..47: title blues
    while len(colours) < 256:
        v = (len(colours) - 48) * 255 // 207
        colours.append((v, v, v))
    return colours


def shade(size):
    """Maps a 16-colour pixel to a shaded 256-colour one: the folder's yellow
    and the window's navy darken towards the lower right."""
    def mapping(x, y, value):
        step = min(15, (x + y) * 16 // (2 * size))
        if value == YELLOW:
            return 16 + step
        if value == NAVY:
            return 32 + 15 - step
        return value
    return mapping


def icon_image(c, bits):
    if bits == 4:
        pixels = bmp_rows_4bpp(c)
        palette = palette_bytes(VGA)
        colours = 16
    else:
        pixels = bmp_rows_8bpp(c, shade(c.width))
        palette = palette_bytes(palette_256())
        colours = 256
    mask = and_mask(c)
    header = info_header(c.width, c.height * 2, bits, colours, len(pixels) + len(mask))
    return header + palette + pixels + mask


def write_ico(path, images):
    count = len(images)
    directory = struct.pack("<HHH", 0, 1, count)
    offset = 6 + 16 * count
    blobs = []
    for size, bits, data in images:
        colour_count = 16 if bits == 4 else 0
        directory += struct.pack("<BBBBHHII", size, size, colour_count, 0, 1, bits, len(data), offset)
        offset += len(data)
        blobs.append(data)
    with open(path, "wb") as f:
        f.write(directory + b"".join(blobs))


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: make_artwork.py OUTPUT_FOLDER\n")
        return 2
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    write_bmp(os.path.join(out, "setup.bmp"), picture())
    images = []
    for size in (16, 32):
        for bits in (4, 8):
            images.append((size, bits, icon_image(icon(size, bits == 8), bits)))
    write_ico(os.path.join(out, "setup.ico"), images)
    return 0


if __name__ == "__main__":
    sys.exit(main())

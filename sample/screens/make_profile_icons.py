# make_profile_icons.py -- writes the 25 profile icon pairs of the menus' art: mc_empty_icon.png
# and mc_empty_icon_l.png for a slot without a profile, and mc_icon<n>.png and mc_icon<n>_l.png
# for the icons 1 to 24: a badge in the icon's colour with its number, 24 x 24 for the lists and
# 48 x 48 for the view screen's carousel, on a clear ground. Run it from this folder after
# changing them (python3 make_profile_icons.py). The files are stored uncompressed, as the disc
# tools read them.
import colorsys
import struct
import zlib

# 3 x 5 digits, a row a string.
DIGITS = {
    '0': ["###", "#.#", "#.#", "#.#", "###"], '1': [".#.", "##.", ".#.", ".#.", "###"],
    '2': ["###", "..#", "###", "#..", "###"], '3': ["###", "..#", "###", "..#", "###"],
    '4': ["#.#", "#.#", "###", "..#", "..#"], '5': ["###", "#..", "###", "..#", "###"],
    '6': ["###", "#..", "###", "#.#", "###"], '7': ["###", "..#", "..#", "..#", "..#"],
    '8': ["###", "#.#", "###", "#.#", "###"], '9': ["###", "#.#", "###", "..#", "###"],
}
SMALL, LARGE = 24, 48


def picture(size, number):
    """A badge: a rounded square in the icon's hue with its number in white; the empty icon is
    a dim outline."""
    scale = size // 12  # pixels per glyph cell
    text = str(number) if number else ''
    width = len(text) * 4 - 1 if text else 0
    x0 = (size - width * scale) // 2
    y0 = (size - 5 * scale) // 2
    if number:
        r, g, b = colorsys.hsv_to_rgb((number - 1) / 24.0, 0.65, 0.85)
        fill = (int(r * 255), int(g * 255), int(b * 255))
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            edge = min(x, y, size - 1 - x, size - 1 - y)
            corner = min(x, size - 1 - x) + min(y, size - 1 - y) < size // 6
            if corner:
                row += bytes((0, 0, 0, 0))
                continue
            if not number:
                row += bytes((90, 90, 110, 255)) if edge < scale else bytes((0, 0, 0, 0))
                continue
            gx, gy = (x - x0) // scale, (y - y0) // scale
            ink = False
            if 0 <= gy < 5 and x >= x0 and 0 <= gx < len(text) * 4:
                digit, column = divmod(gx, 4)
                ink = column < 3 and DIGITS[text[digit]][gy][column] == '#'
            if ink:
                row += bytes((255, 255, 255, 255))
            elif edge < scale:
                row += bytes((20, 20, 30, 255))
            else:
                row += bytes(fill) + b'\xff'
        rows.append(bytes(row))
    return rows


def png(size, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body))
    raw = b''.join(b'\x00' + r for r in rows)
    header = struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(raw, 0)) +
            chunk(b'IEND', b''))


for number in range(25):
    stem = 'mc_icon%d' % number if number else 'mc_empty_icon'
    for suffix, size in (('', SMALL), ('_l', LARGE)):
        with open(stem + suffix + '.png', 'wb') as out:
            out.write(png(size, picture(size, number)))

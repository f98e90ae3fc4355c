# make_buttons.py -- writes the controller set-up's button pictures gc_<letter>_btn.png: a round
# button in the pad's colour with its letter, 32 x 32, on a clear ground. Run it from this folder
# after changing them (python3 make_buttons.py). The files are stored uncompressed, as the disc
# tools read them.
from png_file import png

# 5 x 7 letters, a row a string.
LETTERS = {
    'A': [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    'B': ["####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."],
    'X': ["#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"],
    'Y': ["#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."],
    'R': ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    'Z': ["#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"],
    'L': ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
}
# The buttons in the order of the pictures' collection, each with its colour.
BUTTONS = [('A', (40, 170, 90)), ('X', (150, 150, 160)), ('B', (200, 50, 50)),
           ('Y', (150, 150, 160)), ('R', (110, 110, 120)), ('Z', (110, 60, 170)),
           ('L', (110, 110, 120))]
SIZE = 32


def picture(letter, colour):
    rows = []
    glyph = LETTERS[letter]
    for y in range(SIZE):
        row = bytearray()
        for x in range(SIZE):
            dx, dy = x - 15.5, y - 15.5
            d = (dx * dx + dy * dy) ** 0.5
            if d > 15.5:
                row += bytes((0, 0, 0, 0))
                continue
            gx, gy = (x - 8) // 3, (y - 5) // 3
            ink = 0 <= gx < 5 and 0 <= gy < 7 and glyph[gy][gx] == '#'
            if ink:
                row += bytes((255, 255, 255, 255))
            elif d > 13.5:
                row += bytes((20, 20, 20, 255))
            else:
                row += bytes(colour) + b'\xff'
        rows.append(bytes(row))
    return rows


for letter, colour in BUTTONS:
    with open('gc_%s_btn.png' % letter.lower(), 'wb') as out:
        out.write(png(SIZE, SIZE, picture(letter, colour)))

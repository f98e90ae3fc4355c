#!/usr/bin/env python3
"""Draws the adventure's sample pictures (PNG, RGBA) into this folder: the HUD's panels, compass,
needle and arrow, the weekday and currency pictures, the mini frame, the map's pictures and
markers, the sample region's name and the time-progression pictures.

Run it again after changing it: the pictures are kept beside it so the build needs no Python.
It draws with the puzzle mode's picture helpers.
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', 'puzzle', 'art'))
import make_art as puzzle_art  # noqa: E402
from make_art import Picture, word  # noqa: E402

# The helpers write beside the module that names HERE: here.
puzzle_art.HERE = HERE

GOLD = (250, 200, 60, 255)
BRONZE = (150, 100, 40, 255)
PANEL = (30, 26, 40, 210)
EDGE = (200, 160, 70, 255)


def save(p, name):
    p.save(name)


def hud():
    # The clock panel: a left cap, a middle strip the HUD stretches, a right cap.
    for name, w in (('hud_clock_left', 8), ('hud_clock_middle', 8), ('hud_clock_right', 16)):
        p = Picture(w, 64, PANEL)
        p.rect(0, 0, w, 3, EDGE)
        p.rect(0, 61, w, 64, EDGE)
        if name == 'hud_clock_left':
            p.rect(0, 0, 3, 64, EDGE)
        if name == 'hud_clock_right':
            p.rect(13, 0, 16, 64, EDGE)
        save(p, name + '.png')
    p = Picture(128, 32, PANEL)
    p.border(0, 0, 128, 32, 2, EDGE)
    save(p, 'hud_name_panel.png')
    # The compass dial with its four points, and the needle pointing up (north) over it.
    p = Picture(128, 128)
    p.disc(64, 64, 60, (40, 34, 52, 200))
    p.disc(64, 64, 60, EDGE, ring=4)
    for a in range(4):
        x = 64 + 50 * math.sin(a * math.pi / 2)
        y = 64 - 50 * math.cos(a * math.pi / 2)
        p.disc(x, y, 5, GOLD if a == 0 else BRONZE)
    save(p, 'hud_compass.png')
    p = Picture(128, 128)
    for y in range(20, 108):
        half = max(1, int((y - 20) / 88 * 6)) if y < 64 else max(1, int((108 - y) / 44 * 6))
        p.rect(64 - half, y, 64 + half, y + 1, (220, 40, 40, 255) if y < 64 else (230, 230, 230, 255))
    save(p, 'hud_needle.png')
    # The objective arrow: it points down at its place.
    p = Picture(32, 32)
    for y in range(4, 28):
        half = int((28 - y) / 24 * 13)
        p.rect(16 - half, y, 16 + half + 1, y + 1, GOLD)
    save(p, 'hud_arrow.png')
    p = Picture(64, 64)
    p.border(0, 0, 64, 64, 3, EDGE)
    save(p, 'hud_miniframe.png')
    for d, name in enumerate(('SUN', 'MON', 'TUE', 'WED', 'THU', 'FRI', 'SAT')):
        save(word(name, 2, GOLD), 'hud_day_%d.png' % d)
    for c, colour in enumerate(((230, 190, 60), (200, 200, 210), (190, 110, 50), (80, 200, 120),
                                (120, 140, 240), (220, 80, 200))):
        p = Picture(16, 16)
        p.disc(8, 8, 7, colour + (255,))
        p.disc(8, 8, 7, (60, 40, 20, 255), ring=1.5)
        save(p, 'hud_currency_%d.png' % c)


def map_art():
    # The sample region's map: a green valley with a road and a river, 512 pixels square.
    p = Picture(512, 512, (70, 120, 60, 255))
    p.rect(240, 0, 272, 512, (170, 150, 110, 255))
    p.rect(0, 300, 512, 320, (60, 90, 170, 255))
    p.border(0, 0, 512, 512, 6, BRONZE)
    save(p, 'map_region_1.png')
    p = Picture(128, 256, (40, 34, 52, 255))
    p.border(0, 0, 128, 256, 3, EDGE)
    save(p, 'map_legend.png')
    for name, colour in (('map_hero', (240, 240, 240, 255)), ('map_objective', GOLD),
                         ('map_portal', (120, 160, 255, 255))):
        p = Picture(32, 32)
        for y in range(6, 26):
            half = int((y - 6) / 20 * 9)
            p.rect(16 - half, y, 16 + half + 1, y + 1, colour)
        save(p, name + '.png')
    for r in range(1, 7):
        p = Picture(32, 32)
        p.disc(16, 16, 12, (90 + 25 * r, 200 - 20 * r, 120, 255))
        save(p, 'map_relic_%d.png' % r)
        p = Picture(32, 32)
        p.disc(16, 16, 12, (90, 90, 90, 255), ring=2)
        save(p, 'map_relic_%d_missing.png' % r)


def region():
    save(word('VALLEY', 3, GOLD), 'region_1_name.png')


def progression():
    # The two pictures of a time progression: the valley by day, then years later by night.
    for name, sky, body, label in (('a', (90, 140, 210, 255), (250, 220, 90, 255), 'SPRING'),
                                   ('b', (20, 24, 60, 255), (220, 220, 235, 255), 'WINTER')):
        p = Picture(128, 64, sky)
        p.rect(0, 44, 128, 64, (60, 90, 50, 255))
        p.disc(100, 16, 9, body)
        p.text(label, 6, 50, 1, GOLD, (40, 20, 0, 255))
        save(p, 'time_progression_%s.png' % name)


if __name__ == '__main__':
    hud()
    map_art()
    region()
    progression()

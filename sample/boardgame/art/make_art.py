#!/usr/bin/env python3
"""Draws the board game's sample pictures (PNG, RGBA) into this folder.

Run it again after changing it: the pictures are kept beside it so the build needs no Python.
The drawing helpers and the pixel alphabet are the puzzle art's (sample/puzzle/art/make_art.py).
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', 'puzzle', 'art'))
import make_art as puzzle_art  # noqa: E402

Picture = puzzle_art.Picture
GOLD = (250, 200, 60, 255)
BLUE = (60, 110, 235, 255)
RED = (220, 50, 50, 255)
GREEN = (60, 190, 70, 255)
DARK = (20, 20, 28, 255)


def save(picture, name):
    picture.save(name)
    # Picture.save writes beside the puzzle's module: move it here.
    src = os.path.join(puzzle_art.HERE, name)
    os.replace(src, os.path.join(HERE, name))


def word(text, scale, colour, outline=(40, 20, 0, 255)):
    return puzzle_art.word(text, scale, colour, outline)


def panels():
    # The side panels' borders, 160 x 64, in the side's colour.
    for name, colour in (('BLUE_BORDER', BLUE), ('RED_BORDER', RED)):
        p = Picture(160, 64, (0, 0, 0, 120))
        p.border(0, 0, 160, 64, 3, colour)
        save(p, name.lower() + '.png')
    p = Picture(128, 16, (0, 0, 0, 0))
    p.border(0, 0, 128, 16, 2, (200, 200, 200, 255))
    save(p, 'powerbar_frame.png')
    for name, colour in (('powerbar_fill_red', RED), ('powerbar_fill_green', GREEN)):
        p = Picture(8, 8, colour)
        save(p, name + '.png')
    for name, text, colour in (('plyr_one_turn', 'PLAYER 1', BLUE), ('plyr_two_turn', 'PLAYER 2', RED)):
        save(word(text, 3, colour[:3] + (255,), DARK), name + '.png')


def spell_list():
    for name, colour in (('spell_list_top', (90, 70, 40, 255)), ('spell_list_bottom', (90, 70, 40, 255)),
                         ('spell_list_bgnd', (40, 30, 20, 200)),
                         ('spell_list_greyed_out', (80, 80, 80, 160)),
                         ('spell_list_highlight', (250, 220, 120, 160)),
                         ('spellcast_roll', (160, 120, 60, 255)),
                         ('spellcast_paper', (230, 215, 170, 255))):
        save(Picture(64, 16, colour), name + '.png')


def icons():
    # A class icon each: a disc in the class's colour with its number.
    colours = [(150, 150, 150), (60, 160, 220), (220, 160, 60), (170, 80, 220), (80, 200, 160),
               (250, 200, 60)]
    for k, c in enumerate(colours):
        p = Picture(32, 32)
        p.disc(16, 16, 15, c + (255,))
        p.text(str(k), 14, 9, 2, DARK)
        save(p, 'class_icon_%d.png' % k)


def messages():
    for name, text in (('five_msg', '5'), ('four_msg', '4'), ('three_msg', '3'), ('two_msg', '2'),
                       ('one_msg', '1'), ('forfeit_msg', 'FORFEIT'), ('turn_lost_msg', 'TURN LOST'),
                       ('finalmatch_msg', 'FINAL MATCH'), ('ready_msg', 'READY'),
                       ('disarmed_msg', 'DISARMED')):
        save(word(text, 4, GOLD), name + '.png')
    save(word('BOARD', 6, GOLD), 'board_title_logo.png')
    save(word('FIGHT', 6, RED), 'dragon_logo.png')


def banners():
    # The capture fight's advantage banners and its fight picture (the in-fight art).
    for name, text, colour in (('on_power_cell', 'ON POWER CELL', GREEN),
                               ('rvc_in_game_attacker_bonus', 'ASSAILANT', GOLD),
                               ('rvc_power_cell_bonus_25', 'POWER CELL', GREEN)):
        save(word(text, 3, colour), name + '.png')
    save(word('FIGHT', 6, RED), 'rvc_in_game_fight.png')


def game_over():
    # The result square of a capture fight and of the game over (in-fight art), and the statistics
    # screen's two backgrounds and its two badges.
    # 192 x 64: the in-fight art's slot holds no more beside the banners and the fight picture.
    p = Picture(192, 64, (0, 0, 0, 160))
    p.border(0, 0, 192, 64, 4, GOLD)
    save(p, 'win_square.png')
    for name, w in (('chess_stat_a', 512), ('chess_stat_b', 128)):
        p = Picture(w, 512, (24, 20, 36, 255))
        p.border(0, 0, w, 512, 6, GOLD)
        save(p, name + '.png')
    save(word('FLAWLESS', 4, GOLD), 'chess_flawless.png')
    save(word('ANNIHILATION', 4, RED), 'chess_annihilation.png')


def portraits():
    # The characters' portraits: a head in the costume's colour.
    for name, colour in (('port_red', (150, 36, 32)), ('port_blue', (36, 64, 150))):
        p = Picture(32, 32, colour + (255,))
        p.disc(16, 13, 8, (214, 164, 122, 255))
        p.rect(12, 12, 14, 14, DARK)
        p.rect(18, 12, 20, 14, DARK)
        save(p, name + '.png')


if __name__ == '__main__':
    panels()
    spell_list()
    icons()
    messages()
    banners()
    game_over()
    portraits()

#!/usr/bin/env python3
"""Writes the hero's sample animations (animtool's key text) into this folder: standing, walking,
running, the punch, sitting down, rising, being knocked down, the two side-steps toward a doorway
and the portal's arms raised, on the adventure's 16-bone skeleton (docs/adventure.md); and the
vault visitor's standing and walking, for his smaller build (models/trv_wanderer.model). Keys swing
the limbs about x (forward and back), the side-steps' legs about z (out to the side).

Run it again after changing it: the texts are kept beside it so the build needs no Python.
"""
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
HIPS_Y = 3.13
# The vault's visitor is made at 0.3 of the hero's size.
WANDERER_HIPS_Y = HIPS_Y * 0.3


def quat_x(a):
    return (math.sin(a / 2), 0.0, 0.0, math.cos(a / 2))


def quat_z(a):
    return (0.0, 0.0, math.sin(a / 2), math.cos(a / 2))


def write(name, frames, comment, rotations, hips=None, axis=None):
    """rotations: {bone: [(frame, angle)]}; hips: [(frame, x, y, z)]; axis: {bone: quat_z} for
    bones that turn about z."""
    lines = ['# %s' % comment, 'name %s' % name, 'frames %d' % frames, '']
    if hips:
        lines.append('channel pos bone 0')
        for f, x, y, z in hips:
            lines.append('  %-3d %.4f %.4f %.4f' % (f, x, y, z))
        lines.append('')
    for bone in sorted(rotations):
        lines.append('channel quat bone %d' % bone)
        for f, a in rotations[bone]:
            q = (axis or {}).get(bone, quat_x)(a)
            lines.append('  %-3d %.4f %.4f %.4f %.4f' % ((f,) + q))
        lines.append('')
    with open(os.path.join(HERE, name + '.txt'), 'w') as out:
        out.write('\n'.join(lines))


def side_step(name, sign, comment):
    """One sideways step of 0.5 along x (sign +1 or -1) in 31 frames: the leading leg out, then
    the other one after it."""
    lead, trail = (3, 4) if sign > 0 else (4, 3)
    rotations = {lead: [(0, 0.0), (10, sign * 0.35), (20, 0.0), (30, 0.0)],
                 trail: [(0, 0.0), (10, 0.0), (20, -sign * 0.35), (30, 0.0)]}
    hips = [(0, 0, HIPS_Y, 0), (10, sign * 0.2, HIPS_Y - 0.05, 0),
            (20, sign * 0.4, HIPS_Y - 0.05, 0), (30, sign * 0.5, HIPS_Y, 0)]
    write(name, 31, comment, rotations, hips, {lead: quat_z, trail: quat_z})


def gait(name, frames, swing, bob, comment):
    half = (frames - 1) // 2
    legs, arms = {}, {}
    for bone, sign in ((3, 1), (4, -1)):
        legs[bone] = [(0, sign * swing), (half, -sign * swing), (frames - 1, sign * swing)]
    for bone, sign in ((5, 1), (6, -1)):
        legs[bone] = [(0, 0.0), (half // 2, 0.5 * swing * (1 + sign)), (half, 0.0),
                      (half + half // 2, 0.5 * swing * (1 - sign)), (frames - 1, 0.0)]
    for bone, sign in ((11, -1), (12, 1)):
        arms[bone] = [(0, sign * swing * 0.8), (half, -sign * swing * 0.8),
                      (frames - 1, sign * swing * 0.8)]
    hips = [(0, 0, HIPS_Y, 0), (half // 2, 0, HIPS_Y - bob, 0), (half, 0, HIPS_Y, 0),
            (half + half // 2, 0, HIPS_Y - bob, 0), (frames - 1, 0, HIPS_Y, 0)]
    write(name, frames, comment, {**legs, **arms}, hips)


def walk_with_feet_down(name, frames, downs, swing, bob, hips_y, comment):
    """A looped walk whose feet come down at the two frames of `downs` (legs furthest apart, hips
    lowest there); the first and last frames lie between the second step and the first, where
    the loop joins."""
    d0, d1 = downs
    loop = frames - 1
    t = (loop - d1) / float(loop - d1 + d0)  # how far the loop's join lies from d1 toward d0

    def keys(at_d0, at_d1):
        join = at_d1 + (at_d0 - at_d1) * t
        return [(0, join), (d0, at_d0), (d1, at_d1), (loop, join)]

    rotations = {3: keys(swing, -swing), 4: keys(-swing, swing),
                 11: keys(-swing * 0.8, swing * 0.8), 12: keys(swing * 0.8, -swing * 0.8)}
    mid = (d0 + d1) // 2
    hips = [(0, 0, hips_y, 0), (d0, 0, hips_y - bob, 0), (mid, 0, hips_y, 0),
            (d1, 0, hips_y - bob, 0), (loop, 0, hips_y, 0)]
    write(name, frames, comment, rotations, hips)


if __name__ == '__main__':
    write('hero_stand', 61, 'Standing, breathing. 60 frames, looped.',
          {2: [(0, 0.0), (30, 0.04), (60, 0.0)], 11: [(0, 0.05), (60, 0.05)],
           12: [(0, 0.05), (60, 0.05)]},
          [(0, 0, HIPS_Y, 0), (30, 0, HIPS_Y - 0.03, 0), (60, 0, HIPS_Y, 0)])
    gait('hero_walk', 81, 0.35, 0.06, 'Walking: a stride each 40 frames, the feet down at 20 and 60.')
    gait('hero_run', 45, 0.7, 0.15, 'Running: a stride each 22 frames, the feet down at 15 and 37.')
    write('hero_punch', 21, 'The punch: the right arm thrown forward by frame 8, back by 20.',
          {12: [(0, 0.0), (8, -1.5), (14, -1.5), (20, 0.0)],
           14: [(0, -1.2), (8, 0.0), (14, 0.0), (20, -1.2)],
           1: [(0, 0.0), (8, 0.15), (20, 0.0)]})
    write('hero_sit', 41, 'Sitting down cross-legged to meditate: down by frame 40, held after.',
          {3: [(0, 0.0), (40, -1.5)], 4: [(0, 0.0), (40, -1.5)],
           5: [(0, 0.0), (40, 2.6)], 6: [(0, 0.0), (40, 2.6)],
           11: [(0, 0.0), (40, -0.6)], 12: [(0, 0.0), (40, -0.6)]},
          [(0, 0, HIPS_Y, 0), (40, 0, 0.6, 0)])
    write('hero_rise', 41, 'Rising from meditation: standing by frame 40.',
          {3: [(0, -1.5), (40, 0.0)], 4: [(0, -1.5), (40, 0.0)],
           5: [(0, 2.6), (40, 0.0)], 6: [(0, 2.6), (40, 0.0)],
           11: [(0, -0.6), (40, 0.0)], 12: [(0, -0.6), (40, 0.0)]},
          [(0, 0, 0.6, 0), (40, 0, HIPS_Y, 0)])
    write('hero_knocked', 61, 'Punched: thrown back onto the ground by frame 30, lying after.',
          {0: [(0, 0.0), (30, -1.5), (60, -1.5)], 11: [(0, 0.0), (30, -2.0), (60, -2.0)],
           12: [(0, 0.0), (30, -2.0), (60, -2.0)]},
          [(0, 0, HIPS_Y, 0), (30, 0, 0.5, -2.0), (60, 0, 0.5, -2.0)])
    side_step('hero_step_left', -1, 'A side-step to the left toward a doorway: 0.5 along -x by frame 30.')
    side_step('hero_step_right', 1, 'A side-step to the right toward a doorway: 0.5 along x by frame 30.')
    write('hero_portal', 41, 'Through a portal: the arms raised overhead and the body stretched by '
          'frame 40, held after; played backward it is the arrival.',
          {11: [(0, 0.0), (40, -2.8)], 12: [(0, 0.0), (40, -2.8)],
           13: [(0, 0.0), (40, -0.3)], 14: [(0, 0.0), (40, -0.3)], 1: [(0, 0.0), (40, 0.15)]},
          [(0, 0, HIPS_Y, 0), (40, 0, HIPS_Y + 0.2, 0)])
    write('wanderer_stand', 61, 'The vault visitor standing, breathing. 60 frames, looped.',
          {2: [(0, 0.0), (30, 0.04), (60, 0.0)], 11: [(0, 0.05), (60, 0.05)],
           12: [(0, 0.05), (60, 0.05)]},
          [(0, 0, WANDERER_HIPS_Y, 0), (30, 0, WANDERER_HIPS_Y - 0.01, 0),
           (60, 0, WANDERER_HIPS_Y, 0)])
    walk_with_feet_down('wanderer_walk', 76, (20, 60), 0.35, 0.02, WANDERER_HIPS_Y,
                        'The vault visitor walking: 76 frames, the feet down at 20 and 60.')

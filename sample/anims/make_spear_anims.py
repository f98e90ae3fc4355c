#!/usr/bin/env python3
"""Writes the spear's animations as key text (spear_*.txt) from the punch and the hit of this
folder: the thrower's throw, follow-through and pull, and the victim's clips that the spear's
reactions play from the thrower's table (stuck, jerked and dragged in).

Run it again after changing it or its sources: the texts are kept beside it.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def read(name):
    channels, head = [], None
    for line in open(os.path.join(HERE, name + '.txt')):
        line = line.rstrip('\n')
        if line.startswith('channel'):
            head = [line, []]
            channels.append(head)
        elif head and line.strip() and not line.startswith('#'):
            t, *values = line.split()
            head[1].append((int(t), values))
    return channels


def value_at(keys, t):
    # The key value at source frame t, linear between keys (close enough for these short clips).
    for (t0, a), (t1, b) in zip(keys, keys[1:]):
        if t0 <= t <= t1:
            s = (t - t0) / (t1 - t0) if t1 > t0 else 0.0
            return ['%.4f' % (float(x) + (float(y) - float(x)) * s) for x, y in zip(a, b)]
    return keys[-1][1]


def write(name, comment, source, frames, times, root=True):
    """A clip of `frames` frames whose key i is the source's pose at source frame times[i][1],
    placed at frame times[i][0]; the root's position channel is left out unless `root`."""
    out = ['# ' + line for line in comment.split('\n')]
    out += ['# Written by make_spear_anims.py.', 'name ' + name, 'frames %d' % frames, '']
    for head, keys in read(source):
        if not root and head.startswith('channel pos'):
            continue
        out.append(head)
        for at, src in times:
            out.append('  %-3d %s' % (at, ' '.join(value_at(keys, src))))
        out.append('')
    with open(os.path.join(HERE, name + '.txt'), 'w') as f:
        f.write('\n'.join(out).rstrip('\n') + '\n')


# The punch: guard at 0, cocked at 5, landed at 9. Thrown from where he stands (no step).
write('spear_throw', 'The spear thrown: the right arm drawn back by 6 and thrust out at 12, where\n'
      'the spear leaves the hand; held out to the end.', 'punch', 16,
      [(0, 0), (6, 5), (12, 9), (15, 9)], root=False)
write('spear_follow', 'After the throw: the arm held out along the chain, then eased half back.',
      'punch', 14, [(0, 9), (8, 9), (13, 16)], root=False)
write('spear_pull', 'The tug on the chain: the arm out, yanked back past the guard by 8, back to\n'
      'the guard at 15.', 'punch', 16, [(0, 9), (8, 4), (15, 0)], root=False)
# The hit: thrown back at 4, recovering by 24.
write('spear_stuck', 'The spear stuck in him: thrown back at 4 and held there, recovering from 80\n'
      'to 89 (the reaction waits for frame 83).', 'hit', 90, [(0, 0), (4, 4), (80, 10), (89, 24)])
write('spear_jerked', 'Jerked by the chain: thrown back, then pitched toward the thrower.', 'hit',
      15, [(0, 10), (5, 4), (14, 0)])
write('spear_dragged', 'Dragged in on the chain: leaning back against it.', 'hit', 25,
      [(0, 4), (12, 10), (24, 4)])

// mt_reference.h -- a plain, independent model of the game's random generator for tests: the
// seeding, the write-back draw and the twist written out step by step, with a copyable state so
// tests can look ahead for the draws that hit a range's edges.
#pragma once

#include "platform/types.h"

struct MtReference {
  u32 mt[624] = {};
  s32 mti = 0;
  u32 reseed = 0;

  void seed(u32 s) {
    if (s == 0) s = 0x12345678u;
    mt[0] = s;
    for (int i = 1; i < 624; ++i) mt[i] = mt[i - 1] * 69069u;
    u32 x = 373737u;
    for (int i = 1; i < 624; ++i) {
      mt[i] ^= x;
      const u32 t = x * 5531u + 81547u;
      x = t ^ (t >> 9) ^ (t << 19);
    }
    mti = 624;
  }

  u32 draw() {
    if (mti == 624) {
      reseed = 1;
      mti = 0;
    }
    u32 y = mt[mti];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    mt[mti] = y;
    mti += 1;
    if (mti == 624) {
      reseed = 1;
      mti = 0;
    }
    return y;
  }

  void reload() {
    auto twist = [&](int k, int next, int far) {
      const u32 y = (mt[k] & 0x80000000u) | (mt[next] & 0x7FFFFFFFu);
      mt[k] = mt[far] ^ (y >> 1) ^ ((y & 1u) ? 0x9908B0DFu : 0u);
    };
    for (int k = 0; k <= 226; ++k) twist(k, k + 1, k + 397);
    for (int k = 227; k <= 622; ++k) twist(k, k + 1, k - 227);
    twist(623, 0, 396);
    mti = 0;
    reseed = 0;
  }

  // The 16-bit value of the next two draws: the first gives the low byte.
  u32 draw_u16() {
    const u32 lo = draw() & 0xFF;
    return ((draw() & 0xFF) << 8) | lo;
  }

  // How many single draws to skip so that the following pair gives the wanted 16-bit value
  // (no regeneration in between).
  u32 draws_until_u16(u32 wanted) const {
    MtReference r = *this;
    u32 prev = r.draw();
    for (u32 skipped = 0;; ++skipped) {
      const u32 next = r.draw();
      if (((next & 0xFF) << 8 | (prev & 0xFF)) == wanted) return skipped;
      prev = next;
    }
  }
};

// mtrand2.cpp -- the MT19937 generator with its own seeding, write-back draws and regeneration
// left to the caller that sees the flag, and the range helpers over a 16-bit draw.

#include "kernel/math/mtrand2.h"

#include <cmath>

namespace {

constexpr int kN = 624;
constexpr int kM = 397;
constexpr u32 kUpperMask = 0x80000000u;
constexpr u32 kLowerMask = 0x7FFFFFFFu;
constexpr u32 mag01[2] = {0u, 0x9908B0DFu};

u32 mt[kN];
s32 mti = 0;  // the block is all zero until the start-up sequence seeds it

u16 script[RANDOM_SCRIPT_MAX];
u32 script_next = 0;
u32 script_count = 0;

// End of a pass: ask for regeneration and go on from word 0 meanwhile.
inline void wrap() {
  reseed_rnd_tbl = 1;
  mti = 0;
}

// ((second & 0xFF) << 8) | (first & 0xFF) of two successive draws.
inline u32 draw_u16() {
  if (script_next < script_count) return script[script_next++];
  const u32 first = genlrand();
  const u32 second = genlrand();
  return ((second & 0xFFu) << 8) | (first & 0xFFu);
}

// A float from 0 to 1, both ends included.
inline f32 draw_unit() { return static_cast<f32>(draw_u16()) / 65535.0f; }

}  // namespace

u32 reseed_rnd_tbl = 0;

void sgenrand(u32 seed) {
  if (seed == 0) seed = 0x12345678u;
  mt[0] = seed;
  for (int i = 1; i < kN; ++i) mt[i] = mt[i - 1] * 69069u;
  // A second pass stirs words 1..623 with a shift-register sequence.
  u32 s = 373737u;
  for (int i = 1; i < kN; ++i) {
    mt[i] ^= s;
    const u32 t = s * 5531u + 81547u;
    s = t ^ (t >> 9) ^ (t << 19);
  }
  mti = kN;
}

u32 genlrand() {
  if (mti >= kN) wrap();  // first draw after seeding (or before any seeding)
  u32 y = mt[mti];
  y ^= y >> 11;
  y ^= (y << 7) & 0x9D2C5680u;
  y ^= (y << 15) & 0xEFC60000u;
  y ^= y >> 18;
  mt[mti] = y;
  if (++mti == kN) wrap();
  return y;
}

void reload_rnd_tbl() {
  int k = 0;
  for (; k < kN - kM; ++k) {
    const u32 y = (mt[k] & kUpperMask) | (mt[k + 1] & kLowerMask);
    mt[k] = mt[k + kM] ^ (y >> 1) ^ mag01[y & 1u];
  }
  for (; k < kN - 1; ++k) {
    const u32 y = (mt[k] & kUpperMask) | (mt[k + 1] & kLowerMask);
    mt[k] = mt[k + (kM - kN)] ^ (y >> 1) ^ mag01[y & 1u];
  }
  const u32 y = (mt[kN - 1] & kUpperMask) | (mt[0] & kLowerMask);
  mt[kN - 1] = mt[kM - 1] ^ (y >> 1) ^ mag01[y & 1u];
  mti = 0;
  reseed_rnd_tbl = 0;
}

void random_script(const u16* values, u32 count) {
  script_count = count < RANDOM_SCRIPT_MAX ? count : RANDOM_SCRIPT_MAX;
  script_next = 0;
  for (u32 i = 0; i < script_count; ++i) script[i] = values[i];
}

u32 rv_random() { return genlrand(); }

f32 frand(f32 x) { return std::fabs(x) * draw_unit(); }

f32 sfrand(f32 x) { return frand(2.0f * x) - x; }

f32 sfrand_ab(f32 a, f32 b) {
  const f32 lo = a < b ? a : b;
  const f32 hi = a < b ? b : a;
  return lo + (hi - lo) * draw_unit();
}

s32 random_percent(f32 p) { return draw_unit() <= p ? 1 : 0; }

u16 randu0(u32 n) { return static_cast<u16>(((n & 0xFFFFu) * draw_u16()) >> 16); }

s32 signrand(s32 n) {
  const u32 span = (2u * static_cast<u32>(n) + 1u) & 0xFFFFu;
  return static_cast<s32>((span * draw_u16()) >> 16) -
         static_cast<s32>(static_cast<u32>(n) & 0xFFFFu);
}

const u32* rnd_state(s32* next) {
  if (next) *next = mti;
  return mt;
}

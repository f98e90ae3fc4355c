// mtrand2_test.cpp -- the game's random generator against a plain model written out in the test
// and against the standard MT19937 twist, the pass and regeneration points, and the edges of
// every range helper.

#include "kernel/math/mtrand2.h"

#include "tests/kernel/math/mt_reference.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace {

// Seeds both the generator and the model.
MtReference seed_both(u32 seed) {
  sgenrand(seed);
  reload_rnd_tbl();  // a known flag and index, as the frame's render leaves them
  sgenrand(seed);
  MtReference ref;
  ref.seed(seed);
  return ref;
}

void skip(MtReference& ref, u32 draws) {
  for (u32 i = 0; i < draws; ++i) {
    ref.draw();
    rv_random();
  }
}

TEST(MtRand, MatchesTheModelAcrossPassesAndRegenerations) {
  for (u32 seed : {1u, 0xDEADBEEFu, 0x12345678u, 4357u}) {
    MtReference ref = seed_both(seed);
    // Regenerate whenever the flag is seen, but only every third check, so that draws also
    // run on past the end of a pass before the block is regenerated.
    int checks = 0;
    for (int i = 0; i < 5000; ++i) {
      ASSERT_EQ(genlrand(), ref.draw()) << "seed " << seed << " draw " << i;
      ASSERT_EQ(reseed_rnd_tbl, ref.reseed);
      if (reseed_rnd_tbl && (++checks % 3 == 0 || i > 4000)) {
        reload_rnd_tbl();
        ref.reload();
        EXPECT_EQ(reseed_rnd_tbl, 0u);
      }
    }
  }
}

TEST(MtRand, TwistAndTemperingAreStandardMt19937) {
  // Hand the seeded block to the standard engine: its first 624 outputs are the draws that
  // follow one regeneration.
  MtReference ref = seed_both(20261214u);
  std::stringstream state;
  for (u32 w : ref.mt) state << w << ' ';
  state << 624;
  std::mt19937 standard;
  state >> standard;
  ASSERT_FALSE(state.fail());
  reload_rnd_tbl();
  for (int i = 0; i < 624; ++i) ASSERT_EQ(genlrand(), standard()) << i;
}

TEST(MtRand, SeedingPassesAndTheFlag) {
  // 0 stands for 0x12345678.
  sgenrand(0);
  u32 a[8];
  for (u32& v : a) v = genlrand();
  sgenrand(0x12345678u);
  for (u32 v : a) EXPECT_EQ(genlrand(), v);

  // The first draw after seeding raises the flag and takes word 0 (the seed, tempered).
  reload_rnd_tbl();
  sgenrand(77);
  EXPECT_EQ(reseed_rnd_tbl, 0u);  // seeding leaves the flag alone
  MtReference ref;
  ref.seed(77);
  const u32 first = genlrand();
  EXPECT_EQ(reseed_rnd_tbl, 1u);
  EXPECT_EQ(first, ref.draw());
  u32 y = 77;  // word 0 holds the seed itself
  y ^= y >> 11;
  y ^= (y << 7) & 0x9D2C5680u;
  y ^= (y << 15) & 0xEFC60000u;
  y ^= y >> 18;
  EXPECT_EQ(first, y);

  // Clearing the flag by regeneration and drawing a whole pass: the 624th draw raises it.
  sgenrand(77);
  reload_rnd_tbl();
  for (int i = 0; i < 623; ++i) genlrand();
  EXPECT_EQ(reseed_rnd_tbl, 0u);
  genlrand();
  EXPECT_EQ(reseed_rnd_tbl, 1u);
  // Without regeneration the next draw takes word 0 again, tempered a second time.
  sgenrand(77);
  reload_rnd_tbl();
  const u32 word0_once = genlrand();
  for (int i = 0; i < 623; ++i) genlrand();
  u32 again = word0_once;
  again ^= again >> 11;
  again ^= (again << 7) & 0x9D2C5680u;
  again ^= (again << 15) & 0xEFC60000u;
  again ^= again >> 18;
  EXPECT_EQ(genlrand(), again);
  EXPECT_NE(again, word0_once);

  // Seeded alike and drawn alike, with regeneration at the same points: identical.
  std::vector<u32> run1, run2;
  for (std::vector<u32>* run : {&run1, &run2}) {
    sgenrand(99);
    for (int i = 0; i < 2000; ++i) {
      run->push_back(rv_random());
      if (i % 700 == 0) reload_rnd_tbl();
    }
  }
  EXPECT_EQ(run1, run2);
}

TEST(MtRand, EachHelperTakesTwoDrawsOfSixteenBits) {
  MtReference ref = seed_both(5);
  EXPECT_EQ(rv_random(), ref.draw());
  struct Helper {
    const char* name;
    double (*call)();
    double (*expect)(u32 u16);
  } helpers[] = {
      {"frand", [] { return double(frand(-3.0f)); },
       [](u32 u) { return double(3.0f * (f32(u) / 65535.0f)); }},
      {"sfrand", [] { return double(sfrand(2.0f)); },
       [](u32 u) { return double(4.0f * (f32(u) / 65535.0f) - 2.0f); }},
      {"sfrand_ab", [] { return double(sfrand_ab(5.0f, 1.0f)); },
       [](u32 u) { return double(1.0f + 4.0f * (f32(u) / 65535.0f)); }},
      {"random_percent", [] { return double(random_percent(0.25f)); },
       [](u32 u) { return f32(u) / 65535.0f <= 0.25f ? 1.0 : 0.0; }},
      {"randu0", [] { return double(randu0(1000)); },
       [](u32 u) { return double((1000 * u) >> 16); }},
      {"signrand", [] { return double(signrand(7)); },
       [](u32 u) { return double(s32((15 * u) >> 16) - 7); }},
  };
  for (int round = 0; round < 200; ++round) {
    for (const Helper& h : helpers)
      ASSERT_EQ(h.call(), h.expect(ref.draw_u16())) << h.name << " round " << round;
  }
}

// Runs fn right where the next 16-bit value is `wanted`.
template <class Fn>
auto at_u16(u32 seed, u32 wanted, Fn fn) {
  MtReference ref = seed_both(seed);
  skip(ref, ref.draws_until_u16(wanted));
  return fn();
}

TEST(MtRand, RangeEdgesOfEveryHelper) {
  // The float helpers reach both ends exactly.
  EXPECT_EQ(at_u16(1, 0, [] { return frand(-2.0f); }), 0.0f);
  EXPECT_EQ(at_u16(1, 65535, [] { return frand(-2.0f); }), 2.0f);
  EXPECT_EQ(at_u16(2, 0, [] { return sfrand(3.0f); }), -3.0f);
  EXPECT_EQ(at_u16(2, 65535, [] { return sfrand(3.0f); }), 3.0f);
  EXPECT_EQ(at_u16(3, 0, [] { return sfrand_ab(5.0f, 1.0f); }), 1.0f);
  EXPECT_EQ(at_u16(3, 65535, [] { return sfrand_ab(5.0f, 1.0f); }), 5.0f);
  EXPECT_EQ(at_u16(3, 65535, [] { return sfrand_ab(1.0f, 5.0f); }), 5.0f);

  // random_percent(0) answers 1 only for a zero draw.
  EXPECT_EQ(at_u16(4, 0, [] { return random_percent(0.0f); }), 1);
  EXPECT_EQ(at_u16(4, 1, [] { return random_percent(0.0f); }), 0);
  EXPECT_EQ(at_u16(4, 65535, [] { return random_percent(1.0f); }), 1);
  EXPECT_EQ(at_u16(4, 0, [] { return random_percent(-0.1f); }), 0);

  // randu0 tops out at m - 1, with m = n mod 65536; m = 0 gives 0.
  EXPECT_EQ(at_u16(5, 65535, [] { return randu0(10); }), 9);
  EXPECT_EQ(at_u16(5, 65535, [] { return randu0(70000); }), 4463);
  EXPECT_EQ(at_u16(5, 65535, [] { return randu0(65535); }), 65534);
  EXPECT_EQ(at_u16(5, 65535, [] { return randu0(65536); }), 0);
  EXPECT_EQ(at_u16(5, 65535, [] { return randu0(0); }), 0);
  EXPECT_EQ(at_u16(5, 0, [] { return randu0(10); }), 0);

  // signrand spans -n..n.
  EXPECT_EQ(at_u16(6, 0, [] { return signrand(100); }), -100);
  EXPECT_EQ(at_u16(6, 65535, [] { return signrand(100); }), 100);
  EXPECT_EQ(at_u16(6, 65535, [] { return signrand(32767); }), 32767);
  EXPECT_EQ(at_u16(6, 0, [] { return signrand(32767); }), -32767);
}

TEST(MtRand, RangesOverManyDraws) {
  sgenrand(31337);
  bool top = false, bottom = false;
  for (int i = 0; i < 20000; ++i) {
    if (reseed_rnd_tbl) reload_rnd_tbl();
    EXPECT_EQ(randu0(0), 0);
    EXPECT_EQ(randu0(1), 0);
    EXPECT_EQ(randu0(65536), 0);
    EXPECT_EQ(signrand(0), 0);
    EXPECT_EQ(random_percent(1.0f), 1);
    EXPECT_EQ(random_percent(-0.1f), 0);
    const u16 r = randu0(6);
    ASSERT_LE(r, 5);
    top |= r == 5;
    bottom |= r == 0;
    const s32 s = signrand(3);
    ASSERT_TRUE(s >= -3 && s <= 3) << s;
    const f32 f = frand(-2.0f);
    ASSERT_TRUE(f >= 0.0f && f <= 2.0f) << f;
    const f32 g = sfrand_ab(5.0f, 1.0f);
    ASSERT_TRUE(g >= 1.0f && g <= 5.0f) << g;
  }
  EXPECT_TRUE(top && bottom);
  // randu0(70000) is randu0(4464) drawn from the same state.
  sgenrand(8);
  std::vector<u16> wide;
  for (int i = 0; i < 300; ++i) wide.push_back(randu0(70000));
  sgenrand(8);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(randu0(4464), wide[i]);
}

// A script replaces the next draws one for one and the generator then goes on where it stood.
TEST(Mtrand2, ScriptedDrawsComeFirstThenTheGeneratorResumes) {
  sgenrand(5);
  const u16 first = randu0(6);
  sgenrand(5);
  const u16 drawn[] = {randu0_draw(6, 5), randu0_draw(6, 0), randu0_draw(100, 33), 0xFFFF};
  random_script(drawn, 4);
  EXPECT_EQ(randu0(6), 5);
  EXPECT_EQ(randu0(6), 0);
  EXPECT_EQ(randu0(100), 33);
  EXPECT_FLOAT_EQ(frand(1.0f), 1.0f);
  EXPECT_EQ(randu0(6), first);
  for (u32 n : {2u, 3u, 7u, 100u, 65535u})
    for (u32 k : {0u, n / 2, n - 1}) EXPECT_EQ(randu0_draw(n, k) * n >> 16, k) << n << " " << k;
}

}  // namespace

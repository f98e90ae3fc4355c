// spear_test.cpp -- the spear thrown between two bare fighters, stepped frame by frame: straight
// ahead with the opponent behind, the miss that returns beyond squared range 200, the block that
// flashes and springs back at 2.25 times the speed, the returning spear that ends when the
// thrower turns; the chain's wave laid from the spear to the hand.

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/finishers/moves/spear_fixture.h"

extern "C" hsl_sound_handle __wrap__Z7snd_reqi(s32 id) {
  sounds.push_back(id);
  return 0x77;
}

TEST_F(Spear, TheThrowGoesTowardTheOpponentOrStraightAhead) {
  const struct {
    RVVECTOR him;
    f32 heading;
    RVVECTOR expected;
  } cases[] = {
      {{1.0f, 0.0f, 0.0f}, kHalfPi, {0.15f, 0.0f, 0.0f}},
      {{-1.0f, 0.0f, 3.0f}, kHalfPi, {0.15f, 0.0f, 0.0f}},  // square beside: not ahead
      {{-3.0f, 0.0f, 0.0f}, kHalfPi, {0.15f, 0.0f, 0.0f}},  // behind: straight ahead
      {{-3.0f, 0.0f, 1.0f}, 0.0f, {0.0f, 0.0f, 0.0f}},      // ahead and aside of one facing +z
  };
  for (const auto& c : cases) {
    obj[1]->pos = c.him;
    become(0);
    obj[0]->ang.y = c.heading;
    rvproc* p = start_vexmire_spear(9);
    exit_plyr_proc();
    ASSERT_TRUE(p);
    const RVVECTOR& v = the_spear->pos_vel;
    // The last case: toward (-2, 1) normalised.
    if (c.heading == 0.0f) {
      EXPECT_NEAR(v.x, -0.15f * 2.0f / std::sqrt(5.0f), 1e-4f);
      EXPECT_NEAR(v.z, 0.15f / std::sqrt(5.0f), 1e-4f);
    } else {
      EXPECT_NEAR(v.x, c.expected.x, 1e-4f) << c.him.x << " " << c.him.z;
      EXPECT_NEAR(v.z, c.expected.z, 1e-4f) << c.him.x << " " << c.him.z;
    }
    rvhdr_destroy(as_rvhdr(p));
  }
  EXPECT_EQ(aux_states.front(), (std::pair<s32, s32>{1, 25}));  // character 0's thrown table
}

TEST_F(Spear, AMissFliesOnUntilOutOfRangeThenReturnsToTheHand) {
  obj[1]->pos = {1.0f, 0.0f, 4.0f};  // off the line: never reached
  rvproc* p = throw_scripted(0);
  ASSERT_TRUE(p);
  step(3);  // the first sleep of 2, then the throw's turn
  EXPECT_EQ(sounds, (std::vector<s32>{SND_VN_SPEAR_THROW}));
  EXPECT_TRUE(find_rvproc_pid(PID_VN_SPEAR_CHAIN));
  s32 frames = 0;
  f32 last_distance = 0.0f;
  while (rvproc_lives(p) && p->pid == PID_VN_SPEAR && frames < 400) {
    const f32 dx = the_spear->pos.x - obj[0]->pos.x, dz = the_spear->pos.z - obj[0]->pos.z;
    last_distance = dx * dx + dz * dz;
    step();
    ++frames;
  }
  EXPECT_FALSE(find_rvproc_pid(PID_VN_SPEAR));
  // The tick that ends it finds it past the range, one tick's flight (about 4.3) at most.
  EXPECT_GT(last_distance, 200.0f);
  EXPECT_LE(last_distance, 204.5f);
  EXPECT_FALSE(find_rvproc_pid(PID_VN_SPEAR_CHAIN));
  EXPECT_EQ(aux_states.back(), (std::pair<s32, s32>{0, 24}));  // back in hand
  EXPECT_EQ(r[0]->projectile_word, 0);
}

TEST_F(Spear, ABlockedSpearFlashesThenSpringsBack) {
  r[0]->collision_result = 2;
  rvproc* p = throw_scripted(1);
  ASSERT_TRUE(p);
  s32 frames = 0;
  while (!(pdata_of_proc(p) &&
           (reinterpret_cast<vn_spear_pdata*>(pdata_of_proc(p))->flags & VN_SPEAR_BLOCKED)) &&
         frames++ < 40)
    step();
  auto* d = reinterpret_cast<vn_spear_pdata*>(pdata_of_proc(p));
  ASSERT_TRUE(d->flags & VN_SPEAR_BLOCKED);
  EXPECT_EQ(sounds.back(), SND_VN_SPEAR_BLOCK);
  // Eight turns 3 ticks apart, the spear still, then back at 2.25 times its speed.
  std::vector<s32> blinks;
  for (s32 t = 0; t < 24; ++t) {
    blinks.push_back(d->blink);
    EXPECT_FALSE(the_spear->motion & RVOBJ_POS_VEL) << t;
    step();
  }
  EXPECT_EQ(blinks.front(), 7);
  EXPECT_EQ(blinks.back(), 0);
  EXPECT_EQ(std::count(blinks.begin(), blinks.end(), 4), 3);
  step();
  EXPECT_TRUE(the_spear->motion & RVOBJ_POS_VEL);
  EXPECT_NEAR(the_spear->pos_vel.x, -2.25f * VN_SPEAR_SPEED, 1e-5f);
  EXPECT_EQ(the_spear->pos_vel.y, 0.0f);
  // It flies home and is caught within squared reach 1.5.
  for (s32 f = 0; f < 60 && find_rvproc_pid(PID_VN_SPEAR); ++f) step();
  EXPECT_FALSE(find_rvproc_pid(PID_VN_SPEAR));
  EXPECT_GE(grabs, 2);  // caught: back in the hand
}

TEST_F(Spear, ASpearThatCannotStickEndsAtOnce) {
  // Bare objects have no bones for the matcher that would hold the spear in the victim.
  r[0]->collision_result = 1;
  rvproc* p = throw_scripted(1);
  ASSERT_TRUE(p);
  for (s32 f = 0; f < 40 && find_rvproc_pid(PID_VN_SPEAR); ++f) step();
  EXPECT_FALSE(find_rvproc_pid(PID_VN_SPEAR));
  EXPECT_EQ(sounds.back(), SND_VN_SPEAR_STICK);
  EXPECT_EQ(aux_states.back(), (std::pair<s32, s32>{0, 24}));
}

// A spear pulled back from x 3 toward its thrower, ending as `ending` says: 0 the thrower turns
// away, 1 he turns a little and then past the limit. (The catch within squared reach 1.5 ends the
// blocked spear's test.)
void returning_spear(Spear* t, s32 ending) {
  t->obj[1]->pos = {1.0f, 0.0f, 4.0f};  // off the line: the spear flies on
  rvproc* p = t->throw_scripted(0);
  ASSERT_TRUE(p);
  Spear::step(30);  // out to x 3
  ASSERT_TRUE(find_rvproc_pid(PID_VN_SPEAR));
  xfer_spearproc_to_retract(p);
  Spear::step(2);
  ASSERT_TRUE(find_rvproc_pid(PID_VN_SPEAR));
  EXPECT_NEAR(the_spear->pos_vel.x, -2.25f * VN_SPEAR_SPEED, 1e-5f);
  if (ending == 0) {
    t->face(0, -kHalfPi);  // turned away: dot -1
  } else if (ending == 1) {
    t->face(0, kHalfPi - 0.6f);  // turned a little: dot cos(0.6) above 0.75
    Spear::step();
    ASSERT_TRUE(find_rvproc_pid(PID_VN_SPEAR));
    t->face(0, kHalfPi - 0.8f);  // dot cos(0.8) below 0.75
  }
  Spear::step();
  if (ending == 2) {
    for (s32 f = 0; f < 20 && find_rvproc_pid(PID_VN_SPEAR); ++f) Spear::step();
    const f32 dx = the_spear->pos.x - t->obj[0]->pos.x;
    EXPECT_LT(dx * dx, 1.5f + 0.5f) << the_spear->pos.x;
  }
  EXPECT_FALSE(find_rvproc_pid(PID_VN_SPEAR));
}

TEST_F(Spear, AReturningSpearEndsWhenTheThrowerTurnsAway) { returning_spear(this, 0); }
TEST_F(Spear, AReturningSpearEndsOnlyPastTheFacingLimit) { returning_spear(this, 1); }

TEST_F(Spear, TheChainLiesBetweenTheSpearAndTheHandAndItsWaveDies) {
  vn_spear_chain c{};
  c.amplitude = 1.0f;
  c.decay = 0.975f;
  c.growth = 0.96f;
  c.waves = 5;
  c.steps = 1;
  const RVVECTOR spear = {4.0f, 1.0f, 0.0f}, hand = {0.0f, 1.5f, 0.0f};
  RVVECTOR out[VN_SPEAR_CHAIN_PARTICLES];
  f32 first_amplitude = 0.0f;
  for (s32 tick = 1; tick <= 120; ++tick) {
    c.running_time = f32(tick);
    const s32 n = vn_spear_lay_chain(&c, &spear, &hand, false, 1.0f, out, VN_SPEAR_CHAIN_PARTICLES);
    ASSERT_GT(n, 0);
    for (s32 i = 0; i < n; ++i) {
      EXPECT_LE(out[i].x, spear.x);
      EXPECT_GE(out[i].x, hand.x - 0.2f);
      EXPECT_EQ(out[i].z, 0.0f);
    }
    if (tick == 1) first_amplitude = c.amplitude;
  }
  // The wave advances every second tick at 60 Hz and decays by 0.975 each time.
  EXPECT_EQ(first_amplitude, 1.0f);
  EXPECT_NEAR(c.amplitude, std::pow(0.975f, 60.0f), 1e-3f);
  EXPECT_GT(c.waves, 5);
  // Blocked: the chain lies straight at the spear's height.
  const s32 n = vn_spear_lay_chain(&c, &spear, &hand, true, 1.0f, out, VN_SPEAR_CHAIN_PARTICLES);
  for (s32 i = 0; i < n; ++i) EXPECT_EQ(out[i].y, spear.y);
  // No amplitude: particles every 0.05 toward the hand.
  c.amplitude = 0.0f;
  const s32 straight = vn_spear_lay_chain(&c, &spear, &hand, false, 1.0f, out, 100);
  EXPECT_EQ(straight, 80);
  EXPECT_NEAR(out[0].x, 3.95f, 1e-3f);
  EXPECT_NEAR(out[straight - 1].y, 1.0f + 0.5f * (4.0f - 0.0f - 0.05f * 0.0f) / 4.0f, 0.01f);
}

TEST_F(Spear, NoSpearNoThrow) {
  moves_services.spear_obj = [](rvpdata_plyr*) { return static_cast<rvobj*>(nullptr); };
  EXPECT_EQ(throw_scripted(0), nullptr);
  EXPECT_FALSE(find_rvproc_pid(PID_VN_SPEAR));
  EXPECT_EQ(vn_spear_table(28, 1), 22);
  EXPECT_EQ(vn_spear_table(26, 0), 2);
  EXPECT_EQ(vn_spear_table(3, 1), -1);
}

// attack_test.cpp -- the puzzle attack verb on the sample stage: the distance fudged before the
// swing, the hit test from the hit frame, the opponent's activity afterwards, walk first.

#include <cmath>

#include "combat/motion/motion.h"
#include "puzzle/fighters/fighters_local.h"
#include "tests/puzzle/fighters/fighters_fixture.h"

namespace {

// A blow of a 30-frame animation played fast: hit frame 10, watched to frame 20.
pz_attack_desc blow(f32 desired, f32 hit_distance, u32 mode = 0) {
  pz_attack_desc d = {};
  d.attack_end_frame = 2.0f;
  d.blend = 1.0f;
  d.speed = 1.0f;
  d.desired_distance = desired;
  d.hit_distance = hit_distance;
  d.anim_end_frame = 20.0f;
  d.hit_frame = 10.0f;
  d.mode = mode;
  return d;
}

}  // namespace

TEST_F(PzFighters, AttackHitsOnlyALandingMoveWithinReach) {
  anim_script* anim = animation(30);
  ASSERT_TRUE(anim);
  struct Row {
    u32 landing, mode;
    f32 hit_distance;
    bool hit;
    s32 activity_after;
  };
  const Row rows[] = {
      {PZ_LANDS, 0, 5.0f, true, PZ_ACT_HIT},
      {PZ_LANDS, 0, 0.5f, false, PZ_ACT_FREE},  // out of reach: a miss
      {PZ_LANDS, 2, 5.0f, false, PZ_ACT_FREE},  // mode 2 never lands
      {0, 0, 5.0f, false, PZ_ACT_WATCHING},     // not landing: his code left alone
  };
  for (const Row& r : rows) {
    place(0, -0.5f);
    place(1, 0.5f);
    hold(1);
    E.current = {};
    E.current.landing = r.landing | PZ_KEEP_DISTANCE;
    E.activity[1] = PZ_ACT_WATCHING;
    record[1]->state = 0x800;
    pz_last_reaction = -1;
    const pz_attack_desc d = blow(1.0f, r.hit_distance, r.mode);
    // Read as the verb returns: a hit opponent's own reaction may end in the same pass.
    s32 activity = -1, state = -1;
    EXPECT_GE(run(0,
                  [&] {
                    pz_fighter_attack(anim, &d, 12);
                    activity = E.activity[1];
                    state = record[1]->state;
                  }),
              0);
    EXPECT_EQ(pz_last_reaction, r.hit ? 12 : -1) << r.mode << " " << r.hit_distance;
    EXPECT_EQ(activity, r.activity_after) << r.mode << " " << r.hit_distance;
    EXPECT_EQ(state & 0x800, 0);
  }
}

TEST_F(PzFighters, AttackFudgesTheDistanceFirst) {
  anim_script* anim = animation(30);
  ASSERT_TRUE(anim);
  struct Row {
    f32 apart;  // linear
    u32 keep;
    f32 expect;  // squared distance after the swing's first tick; < 0: changed toward 0.8
  };
  const Row rows[] = {
      {std::sqrt(0.85f), 0, 0.8f},                  // snapped exactly
      {std::sqrt(0.85f), PZ_KEEP_DISTANCE, 0.85f},  // kept
      {std::sqrt(3.0f), 0, 3.0f},                   // too far: nothing
  };
  for (const Row& r : rows) {
    place(0, -r.apart / 2);
    place(1, r.apart / 2);
    E.current = {};
    E.current.landing = r.keep;
    f32 seen = 0.0f;
    pz_attack_desc d = blow(0.8f, 0.0f, 2);
    d.anim_end_frame = 1.0f;
    d.hit_frame = 1.0f;
    run(0, [&] {
      pz_fighter_startup_attack(anim, 0, 0, 3, 2, 1.0f, 1.0f, 1.0f, 0.0f, d.desired_distance);
      seen = xz_distance_between_players();
    });
    EXPECT_NEAR(seen, r.expect, 1e-4f) << r.apart;
  }
  // At 1.5 the attacker is pushed forward along his heading (toward +x here) at
  // (sqrt 1.5 - sqrt 0.8) / 5 a tick.
  place(0, -std::sqrt(1.5f) / 2);
  place(1, std::sqrt(1.5f) / 2);
  obj[0]->ang.y = 1.5707963f;
  E.current = {};
  RVVECTOR velocity = {};
  run(0, [&] {
    pz_fighter_startup_attack(anim, 0, 0, 3, 2, 2.0f, 1.0f, 1.0f, 0.0f, 0.8f);
    velocity = obj[0]->pos_vel;
  });
  EXPECT_NEAR(velocity.x, (std::sqrt(1.5f) - std::sqrt(0.8f)) / 5.0f, 1e-3f);
  EXPECT_NEAR(velocity.z, 0.0f, 1e-3f);
}

TEST_F(PzFighters, WalkFirstWithBreakoutEndsBeforeTheAttack) {
  anim_script* anim = animation(30);
  ASSERT_TRUE(anim);
  place(0, -0.4f);
  place(1, 0.4f);  // 0.64: already within fighting distance, so no walk
  E.current = {};
  E.current.landing = PZ_LANDS;
  E.breakout = 1;
  pz_attack_desc d = blow(0.8f, 5.0f);
  d.walk_first = 1;
  pz_last_reaction = -1;
  bool after = false;
  run(0, [&] {
    pz_fighter_attack(anim, &d, 12);
    after = true;
  });
  EXPECT_FALSE(after);
  EXPECT_EQ(pz_last_reaction, -1);
  EXPECT_NE(body_of(0), pz_test_hold);  // the move ended: back into the entry
  // The interruptible word and the continuation window follow the description.
  E.breakout = 0;
  E.current.cont[0] = PZ_CONT_ALLOWED;
  d.interruptible = 1;
  d.walk_first = 0;
  d.mode = 2;
  run(0, [&] { pz_fighter_attack(anim, &d, 12); });
  EXPECT_EQ(E.current.interruptible, 1u);
  EXPECT_TRUE(E.current.cont[1] & PZ_CONT_OPEN);
  EXPECT_EQ(E.force_repel, 0u);
}

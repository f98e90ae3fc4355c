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

// The room-making commands and the step throw, each watched through the animation it plays (test
// animations put in the shared tables for the steps, the tables restored afterwards).
class PzRoom : public PzFighters {
 protected:
  void SetUp() override {
    PzFighters::SetUp();
    if (HasFatalFailure()) return;
    for (s32 n : {PZ_ANI_UPPERCUT, PZ_ANI_FLIP, PZ_ANI_SHOVE}) {
      saved_pz_.push_back({n, pz_shared_ani[n]});
      pz_shared_ani[n] = animation(80);
    }
    saved_fight_ = shared_ani[FIGHT_ANI_STEP_THROW];
    shared_ani[FIGHT_ANI_STEP_THROW] = animation(20);
  }
  void TearDown() override {
    for (const auto& [n, a] : saved_pz_) pz_shared_ani[n] = a;
    shared_ani[FIGHT_ANI_STEP_THROW] = saved_fight_;
    PzFighters::TearDown();
  }
  // Runs the command in player 0's process; the animation he plays as it returns (and before it),
  // and his state.
  const anim_script* played(void (*command)(), s32* state = nullptr,
                            const anim_script** before = nullptr) {
    const anim_script* seen = nullptr;
    EXPECT_GE(run(0,
                  [&] {
                    if (before) *before = get_my_plyr_anim_pdata()->cur.anim.get();
                    command();
                    seen = get_my_plyr_anim_pdata()->cur.anim.get();
                    if (state) *state = record[0]->state;
                  }),
              0);
    return seen;
  }
  static constexpr s32 PZ_ANI_UPPERCUT = 9, PZ_ANI_FLIP = 14, PZ_ANI_SHOVE = 20;
  static constexpr s32 FIGHT_ANI_STEP_THROW = 12;
  std::vector<std::pair<s32, addr32<anim_script>>> saved_pz_;
  addr32<anim_script> saved_fight_;
};

TEST_F(PzRoom, RoomIsMadeByAFlipNearTheHomePostElseByABrushBackOfTheRoll) {
  struct Row {
    f32 x0;  // player 0's place; player 1 stands at x0 + gap
    f32 gap;
    u32 roll;
    s32 anim;  // the shared puzzle animation he plays, -1 none
  };
  const Row rows[] = {
      {-0.5f, 1.0f, 10, PZ_ANI_FLIP},     // at his home post: the back flip
      {2.0f, 1.0f, 10, PZ_ANI_UPPERCUT},  // away from it: the roll chooses
      {2.0f, 1.0f, 29, PZ_ANI_UPPERCUT},
      {2.0f, 1.0f, 30, PZ_ANI_SHOVE},
      {2.0f, 1.3f, 90, -1},  // more than 1.5 (squared) apart: nothing
  };
  for (const Row& r : rows) {
    place(0, r.x0);
    place(1, r.x0 + r.gap);
    hold(1);
    E.home_post[0] = {-0.5f, 0.0f, 0.0f};
    E.current = {};
    rolls({r.roll});
    const anim_script* before = nullptr;
    const anim_script* seen = played(pz_fighter_create_space_between_fighters, nullptr, &before);
    if (r.anim < 0)
      EXPECT_EQ(seen, before) << r.roll;
    else
      EXPECT_EQ(seen, pz_shared_ani[r.anim].get()) << r.roll << " " << r.x0;
  }
}

TEST_F(PzRoom, RoomForASpecialMoveShovesFarFromTheHomePostOnly) {
  place(0, -0.5f);
  place(1, 0.5f);
  hold(1);
  E.home_post[0] = {5.0f, 0.0f, 0.0f};  // more than 6.0 (squared) away
  E.current = {};
  EXPECT_EQ(played(pz_fighter_create_space_between_fighters_for_special_moves),
            pz_shared_ani[PZ_ANI_SHOVE].get());
  EXPECT_TRUE(E.current.landing & PZ_LANDS);
}

TEST_F(PzRoom, TheStepThrowTurnsBothFightersToFaceEachOther) {
  place(0, -0.5f);
  place(1, 0.5f);
  hold(1);
  E.current = {};
  for (rvobj* o : obj) o->behaviour &= u8(~RVOBJ_FACE_OPPONENT);
  pz_last_reaction = -1;
  s32 state = 0;
  EXPECT_EQ(played(pz_fighter_step_throw_into_check, &state),
            shared_ani[FIGHT_ANI_STEP_THROW].get());
  EXPECT_EQ(state, 0x120c);
  EXPECT_EQ(pz_last_reaction, -1);  // its blow never lands
  for (rvobj* o : obj) EXPECT_TRUE(o->behaviour & RVOBJ_FACE_OPPONENT);
}

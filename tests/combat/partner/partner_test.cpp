// partner_test.cpp -- the partner moves of a partner pair on bare fighter objects: the switch that
// a busy fighter refuses, one move of a player ending the last, the watchdog, the weights of the
// incoming partner, each move's placement, and the direction u between fighters on one spot.

#include "combat/partner/partner.h"

#include "combat/states/states.h"
#include "fight/game/game_info.h"
#include "scene/anim/rv_anim.h"
#include "tests/fight/collision/fighter_collision_fixture.h"

namespace {

class Partner : public FighterCollisionTest {
 protected:
  void SetUp() override {
    FighterCollisionTest::SetUp();
    if (HasFatalFailure()) return;
    g_game_info.flags[0] = 0;
    record[0]->plyr_num = 0;
    record[0]->his_obj = obj[1];
    record[0]->his_pdata = record[1];
    record[0]->state = 0;
    record[0]->has_sidekick = 1;
    obj[0]->pos = {1, 0, 0};
    obj[1]->pos = {-1, 0, 0};
    partner = get_rvobj_frame(0x1234, nullptr);
    ASSERT_NE(partner, nullptr);
    partner->pos = {0, 0, 5};
    hide_obj(partner);
    item_set(&record[0]->sidekick_obj, as_rvhdr(partner));
    rvpdata_anim* state = nullptr;
    rvproc* p = create_rvproc_anim(PID_PLYR_ANIM, p_anim_idle, &state);
    ASSERT_NE(p, nullptr);
    item_set(&state->obj, as_rvhdr(partner));
    item_set(&record[0]->sidekick_anim_proc, as_rvhdr(p));
    anim = state;
  }
  static bool hidden(const rvobj* o) { return (o->frame_flags & RVOBJ_HIDDEN) != 0; }
  static void ticks(int n) {
    for (int i = 0; i < n; ++i) rvproc_dispatch();
  }
  rvobj* partner = nullptr;
  rvpdata_anim* anim = nullptr;
};

TEST_F(Partner, ASwitchPressedWhileTheFighterIsBusyEndsAtOnce) {
  record[0]->state = 0x0100;  // attacking
  item it;
  item_set(&it, as_rvhdr(start_partner_move(record[0], p_plyr_sidekick_switch)));
  ticks(2);
  EXPECT_EQ(item_check(&it), nullptr);
  EXPECT_TRUE(hidden(partner));
  EXPECT_EQ(partner->pos.z, 5.0f);  // not placed
}

TEST_F(Partner, TheSwitchPlacesThePartnerBehindAndTheWatchdogHidesHimAfter300Ticks) {
  for (bool airborne : {false, true}) {
    obj[1]->pos_vel = {0, airborne ? 0.1f : 0.0f, 0};
    obj[1]->gravity = airborne ? -0.01f : 0.0f;
    hide_obj(partner);
    start_partner_move(record[0], p_plyr_sidekick_switch);
    ticks(1);
    EXPECT_NEAR(partner->pos.x, 3.5f, 1e-4f);  // 2.5 along u from the fighter
    EXPECT_EQ(anim->cur.move_weight, airborne ? 3.0f : 2.0f);
    EXPECT_EQ(anim->cur.root_weight, 0.0f);
    ticks(1);
    EXPECT_FALSE(hidden(partner));
    ticks(298);
    EXPECT_FALSE(hidden(partner));
    ticks(3);
    EXPECT_TRUE(hidden(partner)) << airborne;
  }
}

TEST_F(Partner, ASecondPartnerMoveEndsTheFirst) {
  item first;
  item_set(&first, as_rvhdr(start_partner_move(record[0], p_plyr_sidekick_intro)));
  ticks(3);
  ASSERT_NE(item_check(&first), nullptr);
  EXPECT_FALSE(hidden(partner));
  const RVVECTOR left_at = partner->pos;
  item second;
  item_set(&second, as_rvhdr(start_partner_move(record[0], p_plyr_sidekick_charge)));
  EXPECT_EQ(item_check(&first), nullptr);
  EXPECT_NE(item_check(&second), nullptr);
  EXPECT_EQ(partner->pos.x, left_at.x);  // as the first left it until the new one places it
}

// Each move places the partner from the fighter along u (fighter minus opponent, here +x) and
// across it along p = (u.z, 0, -u.x), the side by which of the two stands on the left, at its
// height from the floor, with the fighter's angles and the move's object weight.
TEST_F(Partner, EachMovePlacesThePartnerByItsRowOfTheTable) {
  g_game_info.bgnd.ground_height = 0.0f;  // the floor the fighters stand on
  obj[0]->ang = {0, -RV_PI / 2, 0};
  const bool left = am_i_on_the_left2(obj[0], obj[1]) != 0;
  const f32 s = left ? 1.0f : -1.0f;  // the side offsets' sign on the left
  const struct {
    const char* name;
    rvproc_entry* body;
    f32 opponent_x;  // the fighter stands at x = 1
    f32 along, side, height, weight;
  } kRows[] = {
      {"intro", p_plyr_sidekick_intro, -1.0f, 0.35f, 0.55f * s, 0.0f, 0.5f},
      {"projectile close", p_plyr_sidekick_projectile, -1.0f, 1.2f, 0.0f, 0.0f, 0.75f},
      {"projectile far", p_plyr_sidekick_projectile, -3.0f, 1.5f, 0.0f, 0.0f, 2.0f},
      {"double charge", p_plyr_sidekick_charge, -1.0f, 0.5f, 0.45f * s, 0.0f, 1.0f},
      {"rising entrance", p_plyr_hazeth_entrance, -1.0f, -0.2f, -0.7f * s, -2.5f, 1.0f},
      {"dropping entrance", p_plyr_umbrel_entrance, -1.0f, -0.2f, -0.7f * s, 6.535f, 1.0f},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.name);
    obj[1]->pos = {row.opponent_x, 0, 0};
    partner->pos = {0, 0, 5};
    partner->pos_vel = {0, 0, 0};
    start_partner_move(record[0], row.body);
    ticks(1);
    // p = (u.z, 0, -u.x) = (0, 0, -1) for u = +x.
    EXPECT_NEAR(partner->pos.x, 1.0f + row.along, 1e-4f);
    EXPECT_NEAR(partner->pos.z, -row.side, 1e-4f);
    EXPECT_NEAR(partner->pos.y, row.height, 0.07f);  // the rising one may have started to rise
    EXPECT_NEAR(ang_sub_ang(norm_angle(partner->ang.y), norm_angle(obj[0]->ang.y)), 0.0f, 1e-5f);
    EXPECT_EQ(anim->cur.move_weight, row.weight);
    EXPECT_EQ(anim->cur.root_weight, 0.0f);
    destroy_rvprocs_pid(PID_PLYR_SIDEKICK);
  }
}

TEST_F(Partner, FightersOnOneSpotHaveNoDirectionBetweenThem) {
  obj[1]->pos = obj[0]->pos;
  const RVVECTOR u = partner_u(obj[0], obj[1]);
  EXPECT_EQ(u.x, 0.0f);
  EXPECT_EQ(u.z, 0.0f);
  obj[1]->pos = {-2, 0, 0};
  EXPECT_NEAR(partner_u(obj[0], obj[1]).x, 1.0f, 1e-6f);
}

TEST_F(Partner, TheProjectileRequestIsReadOnce) {
  plyr_pdata = record[0];
  record[0]->flags |= PLYR_PARTNER_PROJECTILE;
  EXPECT_EQ(umbrelhazeth_fire_projectile_request(), 1);
  EXPECT_EQ(umbrelhazeth_fire_projectile_request(), 0);
  plyr_pdata = nullptr;
}

}  // namespace

// partner_test.cpp -- the partner moves of a partner pair on bare fighter objects: the switch that
// a busy fighter refuses, one move of a player ending the last, the watchdog, the weights of the
// incoming partner, and the direction u between fighters on one spot.

#include "combat/partner/partner.h"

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

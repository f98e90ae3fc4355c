// process_test.cpp -- the hero's state process on the started sample disc, with a bare object
// and held animations of known length: a punch that returns to standing, a knock-down during a
// punch that keeps its reaction and pops the hit-reaction mode at the end of getting up, the
// sit-down that starts the meditation and its ramp; the head turning after the camera; a punch
// aimed at the NPC in front landing on it during its frames 6 to 8 while he turns toward it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "adventure/hero/hero.h"
#include "adventure/npc/npc.h"
#include "adventure/tarvel/tarvel.h"
#include "fight/camera/camera.h"
#include "fight/collision/collision.h"
#include "fight/game/game_info.h"
#include "fight/loop/main_loop.h"
#include "kernel/proc/rv_mem.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/rv_services.h"
#include "scene/anim/rv_anim.h"
#include "scene/glue/gcdisplay.h"
#include "scene/obj/rv_obj.h"
#include "tests/adventure/npc/npc_fixture.h"
#include "tests/adventure/mode_record.h"
#include "tests/game_started.h"

namespace {

class HeroProcess : public OnModeRecord<GameOnSampleDisc> {
 protected:
  void SetUp() override {
    OnModeRecord::SetUp();
    if (HasFatalFailure()) return;
    record_.port = 0;
    tarvel_push_game_mode(TGM_FREE_ROAM);
    set_tarvel_time_units(1.0f);
    original_game_speed = rv_game_speed();
    reset_game_state();
    push_game_state(GAME_STATE_ADVENTURE);
    // The entries the hero's own code plays, through the portal animation.
    make_hero([](s32) { return 30; });
    if (HasFatalFailure()) return;
    g_game_info.flags[1] |= GI1_CONTROLLERS_OFF;  // the stick reads centred
  }
  void TearDown() override {
    destroy_rvprocs_pid(PID_SPEED_RAMP);
    destroy_rvprocs_pid(PID_MEDITATION_MONITOR);
    destroy_hero();
    reset_game_speed();
    tarvel_pdata = nullptr;
    reset_game_state();
    g_game_info.flags[1] &= u8(~GI1_CONTROLLERS_OFF);
    OnModeRecord::TearDown();
  }
  // Runs frames until the state is `s` (true) or `limit` frames went by (false).
  bool run_until_state(s32 s, s32 limit) {
    for (s32 i = 0; i < limit; ++i) {
      if (record_.hero_state == s) return true;
      game_frame_logic();
    }
    return record_.hero_state == s;
  }
};

TEST_F(HeroProcess, APunchPlaysToItsFrameAndReturnsToStanding) {
  game_frame_logic();
  ASSERT_EQ(request_hero_state(HERO_PUNCH), 1);
  game_frame_logic();
  game_frame_logic();
  EXPECT_EQ(record_.hero_state, HERO_PUNCH);
  EXPECT_EQ(request_hero_state(HERO_WALK), 0);
  // Frame 14 at half speed: about thirty ticks.
  EXPECT_TRUE(run_until_state(HERO_STAND, 60));
  EXPECT_EQ(get_tarvel_game_mode(), TGM_FREE_ROAM);
}

TEST_F(HeroProcess, AKnockDownDuringAPunchKeepsItsReactionAndPopsTheMode) {
  game_frame_logic();
  ASSERT_EQ(request_hero_state(HERO_PUNCH), 1);
  for (int i = 0; i < 4; ++i) game_frame_logic();
  ASSERT_EQ(record_.hero_state, HERO_PUNCH);
  record_.hero_state = HERO_PUNCHED;  // an NPC's punch
  game_frame_logic();
  game_frame_logic();
  EXPECT_EQ(record_.hero_state, HERO_PUNCHED);
  EXPECT_EQ(get_tarvel_game_mode(), TGM_PUNCHED);
  // The animations are shorter than frame 50: their end closes the reaction.
  EXPECT_TRUE(run_until_state(HERO_GET_UP, 200));
  EXPECT_TRUE(run_until_state(HERO_STAND, 200));
  EXPECT_EQ(get_tarvel_game_mode(), TGM_FREE_ROAM);
}

// The NPC and its model object, in the low arena as the handles need.
npc_data_row g_punched_row;
rvobj g_punched_model;
npc_process_data g_punched_pdata;

TEST_F(HeroProcess, APunchAimedAtTheNpcInFrontLandsAndTurnsHimTowardIt) {
  struct Case {
    f32 x, z, reach;  // the NPC's place and its punched slot's reach
    s32 hits;
    f32 heading;  // his heading when the punch has ended
  } cases[] = {
      {0.0f, 1.4f, 1.5f, 1, 0.0f},                                         // straight ahead
      {1.4f * std::sin(0.5f), 1.4f * std::cos(0.5f), 1.5f, 1, 0.5f},       // half a radian off
      {-1.4f * std::sin(1.15f), 1.4f * std::cos(1.15f), 1.5f, 1, -1.15f},  // to his left
      {0.0f, 3.2f, 5.0f, 0, 0.0f},  // beyond the aim's 3 units, whatever its reach
      {1.4f * std::sin(1.25f), 1.4f * std::cos(1.25f), 1.5f, 0, 0.0f},  // beyond 1.2 radians
      {0.0f, 1.6f, 1.5f, 0, 0.0f},  // aimed at, out of the slot's reach
  };
  npc_manager_start();
  for (const Case& c : cases) {
    g_punched_row = npc_data_row{};
    g_punched_row.pos[0] = c.x;
    g_punched_row.pos[2] = c.z;
    tarvel_npc_struct* npc = add_npc(&g_punched_row);
    ASSERT_TRUE(npc);
    npc->flags |= NPC_SHOWN | NPC_IN_WORLD;
    npc->slots[NPC_EV_PUNCHED] = {0, c.reach, 1};
    g_punched_model = rvobj{};
    g_punched_model.pos = {c.x, 0.0f, c.z};
    g_punched_pdata = npc_process_data{};
    give_model(npc, &g_punched_model, &g_punched_pdata);
    npc_manager_pdata->near_list = {npc};
    RVVECTOR at{0.0f, 0.0f, 0.0f}, ang{0.0f, 0.0f, 0.0f};
    obj_set_pos(hero_, &at);
    obj_set_ang(hero_, &ang);
    update_rvobj(hero_);

    game_frame_logic();
    ASSERT_EQ(request_hero_state(HERO_PUNCH), 1);
    EXPECT_TRUE(run_until_state(HERO_STAND, 60)) << c.z;
    EXPECT_EQ(npc->punch_counter, c.hits) << c.x << ", " << c.z;
    EXPECT_EQ(npc->event, c.hits ? NPC_EV_PUNCHED : NPC_EV_NORMAL) << c.z;
    EXPECT_NEAR(norm_angle(hero_->ang.y), norm_angle(c.heading), 1e-4f) << c.x;
    npc_list_reset();
  }
  cleanup_npc_manager();
}

// The ramp process itself, stepped by hand: the speed-up draws a motion trail that lengthens by
// 30 a step; the slow-down shortens it and ends it exactly on the base speed.
TEST_F(HeroProcess, TheSpeedUpRampDrawsAMotionTrailThatTheSlowDownEnds) {
  use_feedback_effect = 0;
  auto run = [](speed_ramp ramp) {
    rvproc* p = start_speed_ramp(ramp);
    EXPECT_NE(p, nullptr);
    apdata = p ? first_rvptr(&p->data_list)->target.get() : nullptr;
    s32 sleeps = 0;
    while (apdata && p_ramp_game_speed() > 0.0f && sleeps < 20) ++sleeps;
    destroy_rvprocs_pid(PID_SPEED_RAMP);
    apdata = nullptr;
    return sleeps;
  };
  const f32 base = original_game_speed;
  const speed_ramp up = hero_speed_up_ramp();
  EXPECT_EQ(run(up), 5);
  EXPECT_EQ(rv_game_speed(), up.target_multiple * base);
  EXPECT_EQ(use_feedback_effect, 1);
  EXPECT_EQ(feedback_blendrate, FEEDBACK_START + 5 * FEEDBACK_STEP);  // one rise a step
  EXPECT_EQ(run(hero_slow_down_ramp()), 5);
  EXPECT_EQ(rv_game_speed(), base);
  EXPECT_EQ(feedback_blendrate, FEEDBACK_START);
  EXPECT_EQ(use_feedback_effect, 0);
}

TEST_F(HeroProcess, TheSitDownStartsTheMeditationAndItsRamp) {
  game_frame_logic();
  ASSERT_EQ(tarvel_meditate_press(0), 1);
  EXPECT_TRUE(run_until_state(HERO_MEDITATE, 60));
  EXPECT_EQ(get_tarvel_game_mode(), TGM_MEDITATION);
  EXPECT_TRUE(find_rvproc_pid(PID_SPEED_RAMP));
  EXPECT_TRUE(find_rvproc_pid(PID_MEDITATION_MONITOR));
  EXPECT_TRUE(hero_->extra & RVOBJ_FIXED_SPEED);
  EXPECT_FALSE(hero_->frame_flags & HERO_STANDING);
}

TEST_F(HeroProcess, TheHeadFollowsTheTurnedCamera) {
  rvobj* cam = camera_object();
  ASSERT_TRUE(cam);
  const RVVECTOR saved = cam->ang;
  hero_->ang.y = 0.0f;
  // Latch clear: the head relaxes toward 0 and stays once within a step.
  EXPECT_FLOAT_EQ(head_tracking_step(0.3f), 0.22f);
  EXPECT_FLOAT_EQ(head_tracking_step(0.05f), 0.05f);
  // The camera turned 1 radian: within pi/3 the head takes the difference, 0.08 a tick.
  record_.camera_turned = 1;
  cam->ang.y = 1.0f;
  EXPECT_FLOAT_EQ(head_tracking_step(0.0f), 0.08f);
  EXPECT_EQ(record_.hero_state, HERO_STAND);
  // Past pi/3 he turns his head to that side (state 4) and the head aims at d - pi/2.
  cam->ang.y = 2.0f;
  EXPECT_FLOAT_EQ(head_tracking_step(0.0f), 0.08f);
  EXPECT_EQ(record_.hero_state, HERO_HEAD_TURN);
  // The other way, from holding the first side's turn.
  record_.hero_state = HERO_HEAD_HOLD;
  cam->ang.y = -2.0f;
  EXPECT_FLOAT_EQ(head_tracking_step(0.0f), -0.08f);
  EXPECT_EQ(record_.hero_state, HERO_HEAD_TURN_OTHER);
  cam->ang = saved;
}

TEST_F(HeroProcess, CollisionsPushHimBackOutAlongHisMovement) {
  col_shape post{};
  const RVVECTOR base{0.0f, -1.0f, 2.0f};
  build_col_shape_vertical_cylinder(&post, &base, 0.5f, 4.0f);
  ASSERT_TRUE(add_shape_to_global_collision_list(&post, 0));
  set_monk_position(0.0f, 0.0f, 0.0f, 0.0f);
  collide_monk_step();
  EXPECT_FLOAT_EQ(hero_->pos.z, 0.0f);     // standing clear of the post: no push
  EXPECT_FLOAT_EQ(hero_->ground_y, 0.0f);  // no floor quad under him
  // A step into the post is pushed back toward where he came from.
  const RVVECTOR into{0.0f, 0.0f, 1.8f};
  obj_set_pos(hero_, &into);
  collide_monk_step();
  EXPECT_LT(hero_->pos.z, 1.6f);
  EXPECT_FLOAT_EQ(old_hero_position.z, hero_->pos.z);
  // While teleporting nothing is tested.
  const RVVECTOR again{0.0f, 0.0f, 1.9f};
  obj_set_pos(hero_, &again);
  tarvel_push_game_mode(TGM_TELEPORT);
  collide_monk_step();
  EXPECT_FLOAT_EQ(hero_->pos.z, 1.9f);
  purge_global_collision_list();
}

}  // namespace

// scenes_test.cpp -- the background shake, the move lists, the present and the projectile on the
// sample stage, stepped frame by frame.

#include <cmath>
#include <cstring>
#include <vector>

#include "fight/loop/main_loop.h"
#include "kernel/proc/rv_proc.h"
#include "puzzle/fighters/fighters_local.h"
#include "scene/anim/rv_anim.h"
#include "scene/obj/rv_obj.h"
#include "scene/twod/twod.h"
#include "tests/puzzle/fighters/fighters_fixture.h"

namespace {

// Two board backgrounds standing in for the screen's, at heights 100 and 200.
struct Backgrounds {
  rvhdr* picture[2] = {};
  explicit Backgrounds(pz_ctrl* ctrl) {
    for (s32 i = 0; i < 2; ++i) {
      picture[i] = get_rvhdr_generic(sizeof(rvpdata_screen_obj));
      reinterpret_cast<rvpdata_screen_obj*>(picture[i])->y = 100 * (i + 1);
      item_set(&ctrl->board_backgrounds[i], picture[i]);
    }
  }
  ~Backgrounds() {
    for (rvhdr* p : picture) vdestroy_rvhdr_generic(p);
  }
  s32 y(s32 i) const { return reinterpret_cast<rvpdata_screen_obj*>(picture[i])->y; }
};

void step(s32 ticks) {
  for (s32 i = 0; i < ticks; ++i) game_frame_logic();
}

}  // namespace

TEST_F(PzFighters, BackgroundShakesOnceAtATimeByTruncatedOffset) {
  Backgrounds bg(&ctrl);
  g_pz_cam_already_shaking = 0;
  pz_fighter_shake_camera(2, 0.01f);
  EXPECT_EQ(g_pz_cam_already_shaking, 1u);
  pz_fighter_shake_camera(5, 0.5f);  // a second one only shakes the fight camera
  step(2);                           // the shake's first sleep, then the offset
  EXPECT_EQ(bg.y(0), 103);           // 340 x 0.01 = 3.4, truncated
  EXPECT_EQ(bg.y(1), 203);
  step(3);
  EXPECT_EQ(bg.y(0), 100);
  step(3);
  EXPECT_EQ(bg.y(0), 103);  // the second of two cycles
  step(6);
  EXPECT_EQ(bg.y(0), 100);
  EXPECT_EQ(g_pz_cam_already_shaking, 0u);
  step(20);
  EXPECT_EQ(bg.y(0), 100);  // the second request never moved them
}

TEST_F(PzFighters, BackgroundShakeThatCannotStartLeavesTheNextFree) {
  Backgrounds bg(&ctrl);
  g_pz_cam_already_shaking = 0;
  constexpr s32 kFiller = 0x7e51;
  while (_create_rvproc_generic_tinystack(kFiller, 31, p_idle, 16, nullptr)) {
  }
  pz_fighter_shake_camera(1, 0.1f);
  EXPECT_EQ(g_pz_cam_already_shaking, 0u);
  destroy_rvprocs_pid(kFiller);
  step(1);                           // the pass lets go of the dead fillers' list entries
  pz_fighter_shake_camera(1, 0.1f);  // starts now
  EXPECT_EQ(g_pz_cam_already_shaking, 1u);
  step(2);
  EXPECT_EQ(bg.y(0), 134);
  step(8);
}

TEST_F(PzFighters, MoveListsKeepFifteenAndIgnoreBadIndexes) {
  g_pz_fighter_tables = {};
  for (u32 i = 0; i < 16; ++i) pz_fighter_register_move(100 + i, 1, 50, 1, 3);
  const pz_move_list& l = g_pz_fighter_tables.lists[3];
  ASSERT_EQ(l.count, 15u);
  for (u32 i = 0; i < 15; ++i) EXPECT_EQ(l.entries[i].function, 100 + i);
  const pz_fighter_tables before = g_pz_fighter_tables;
  pz_fighter_register_move(7, 1, 50, 1, 14);          // past the last list
  pz_fighter_register_move(7, 1, 50, 1, 0xffffffff);  // from script data
  pz_fighter_register_move(7, 2, 50, 1, 0);           // no such kind
  EXPECT_EQ(std::memcmp(&before, &g_pz_fighter_tables, sizeof before), 0);
  pz_fighter_register_move(9, 0, 0, 0, 99);  // the general list takes no list index
  EXPECT_EQ(g_pz_fighter_tables.general_count, 1u);
  EXPECT_EQ(g_pz_fighter_tables.general[0], 9u);
  g_pz_fighter_tables = {};
}

TEST_F(PzFighters, ScriptedMoveChoiceFallsBack) {
  pz_move_list l = {};
  l.count = 3;
  l.entries[0] = {11, 30, 2};
  l.entries[1] = {12, 70, 1};
  l.entries[2] = {13, 100, 4};
  struct Row {
    u32 roll, cls, expect;
  };
  const Row rows[] = {
      {10, 2, 11},  // first bound above the roll with the class
      {40, 1, 12},
      {40, 4, 13},
      {40, 2, 12},  // no entry for class 2 above 40: the first with mask bit 1
  };
  for (const Row& r : rows) EXPECT_EQ(pz_fighter_choose_move(&l, r.roll, r.cls), r.expect);
  l.entries[1].mask = 2;
  EXPECT_EQ(pz_fighter_choose_move(&l, 90, 2), 11u);  // nothing with bit 1: the first entry
  l.count = 0;
  EXPECT_EQ(pz_fighter_choose_move(&l, 0, 1), 0u);
}

TEST_F(PzFighters, PresentPassesOverInFiveRunsAndExplodes) {
  rvobj* prop = get_rvobj_frame(0x7e52, nullptr);
  ASSERT_TRUE(prop);
  item_set(&E.props[PZ_PRESENT_PROP], as_rvhdr(prop));
  run(0, [] { pz_fighter_function(0); });
  pz_present_record* p = pz_present();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->state, PZ_PRESENT_ON_GIVER);
  EXPECT_EQ(p->giver.get(), record[0]);
  step(1);
  RVVECTOR a, b;
  get_bone_world_pos(obj[0], 26, &a);
  get_bone_world_pos(obj[0], 27, &b);
  EXPECT_NEAR(prop->pos.x, (a.x + b.x) / 2, 1e-4f);
  run(0, [] { pz_fighter_function(3); });  // out of the table: nothing
  EXPECT_EQ(p->state, PZ_PRESENT_ON_GIVER);
  pz_fighter_present_given();
  EXPECT_EQ(p->state, PZ_PRESENT_GIVEN);
  for (s32 i = 0; i < 4; ++i) {
    step(1);
    EXPECT_EQ(p->state, PZ_PRESENT_PASSING) << i;
  }
  step(1);
  EXPECT_EQ(p->state, PZ_PRESENT_ON_RECEIVER);
  step(1);
  get_bone_world_pos(obj[1], 26, &a);
  get_bone_world_pos(obj[1], 27, &b);
  EXPECT_NEAR(prop->pos.x, (a.x + b.x) / 2, 1e-4f);
  run(0, [] { pz_fighter_function(2); });
  step(1);
  EXPECT_EQ(pz_present(), nullptr);
  EXPECT_EQ(find_rvproc_pid(PID_PZ_SMALL), nullptr);
  item_clear(&E.props[PZ_PRESENT_PROP]);
}

TEST_F(PzFighters, PresentIsRemovedByEveryReactionButItsOwn) {
  for (s32 reaction : {45, 17}) {
    run(0, [] { pz_fighter_present_on_attackers_hand(); });
    ASSERT_TRUE(pz_present());
    run(0, [&] { pz_fighter_reaction_xfer_him(reaction); });
    step(1);
    if (reaction == 45) {
      ASSERT_TRUE(pz_present());
      pz_fighter_kill_present();
      step(1);
    }
    EXPECT_EQ(pz_present(), nullptr) << reaction;
  }
  pz_fighter_kill_present();  // no present: nothing
  EXPECT_EQ(pz_present(), nullptr);
}

namespace {
// A projectile model standing in for the disc's, for player n.
rvobj* projectile_model(pz_fighters_engine& E, s32 n) {
  rvobj* model = get_rvobj_frame(0x7e53 + n, nullptr);
  if (model) item_set(&E.projectile_model[n], as_rvhdr(model));
  return model;
}
}  // namespace

TEST_F(PzFighters, ProjectileFliesOnReleaseOrAfterItsCountdown) {
  struct Row {
    s32 thrower;
    bool release;
  };
  for (const Row& r : {Row{0, true}, Row{1, true}, Row{0, false}}) {
    place(0, -3.0f);
    place(1, 3.0f);
    rvobj* model = projectile_model(E, r.thrower);
    ASSERT_TRUE(model);
    pz_projectile_record* p = nullptr;
    if (r.thrower == 1) xfer_proc(proc[0], p_idle);  // only player 1 takes the verb
    run(r.thrower, [&] { p = pz_fighter_launch_projectile(); });
    hold(0);
    ASSERT_TRUE(p);
    EXPECT_EQ(g_global_projectile, p);
    step(1);
    RVVECTOR hand;
    get_bone_world_pos(obj[r.thrower], 27, &hand);
    EXPECT_NEAR(model->pos.x, hand.x, 1e-4f);
    if (r.release) {
      p->released = 1;
      step(2);  // the run that sees the release, then the launch
    } else {
      step(4997);  // runs 2 to 4999; the first came with the throw
      EXPECT_EQ(p->state, PZ_PROJECTILE_HELD);
      step(1);
    }
    EXPECT_EQ(p->state, PZ_PROJECTILE_FLYING);
    EXPECT_FLOAT_EQ(p->velocity.x, r.thrower == 1 ? -0.18f : 0.18f);
    const f32 x = model->pos.x;
    step(1);
    EXPECT_NEAR(model->pos.x - x, r.thrower == 1 ? -0.18f : 0.18f, 1e-4f);
    pz_fighter_kill_global_projectile();
    step(1);
    EXPECT_EQ(g_global_projectile, nullptr);
  }
}

TEST_F(PzFighters, ProjectileHitsPastBoneNineOrEndsAfterThreeHundredTicks) {
  rvobj* model = projectile_model(E, 0);
  ASSERT_TRUE(model);
  // Missing: the target stands beyond the flight's reach (300 x 0.18).
  place(0, 0.0f);
  place(1, 60.0f);
  pz_projectile_record* p = nullptr;
  run(0, [&] { p = pz_fighter_launch_projectile(); });
  ASSERT_TRUE(p);
  p->released = 1;
  pz_last_reaction = -1;
  step(2);
  ASSERT_EQ(p->state, PZ_PROJECTILE_FLYING);
  step(299);
  EXPECT_EQ(g_global_projectile, p);
  step(1);
  EXPECT_EQ(g_global_projectile, nullptr);
  EXPECT_EQ(pz_last_reaction, -1);
  // Hitting: player 1 in front is put into reaction 4 by the thrower.
  place(0, -0.5f);
  place(1, 0.5f);
  hold(1);
  run(0, [&] { p = pz_fighter_launch_projectile(); });
  p->released = 1;
  for (s32 t = 0; t < 40 && g_global_projectile; ++t) step(1);
  EXPECT_EQ(g_global_projectile, nullptr);
  EXPECT_EQ(pz_last_reaction, 4);  // only with the thrower's record as the attacker
}

namespace {
s32 holds() { return 1; }
s32 never() { return 0; }
}  // namespace

TEST_F(PzFighters, WalkDoesNothingWhenItsConditionHolds) {
  record[0]->state = 0;
  const RVVECTOR before = obj[0]->pos;
  s32 state = -1;
  EXPECT_EQ(run(0,
                [&] {
                  pz_fighter_walk_FB_true(holds, 120, 1);
                  state = record[0]->state;
                }),
            0);  // returned in the tick it started
  EXPECT_EQ(state, 0);
  EXPECT_EQ(obj[0]->pos.x, before.x);
}

TEST_F(PzFighters, WalkWhoseLimitPassesInTheStepSkipsTheLoop) {
  // A moveset of held steps and loops of known lengths.
  static moveset style = {};
  anim_script* step_anim = animation(40);
  anim_script* loop_anim = animation(30);
  ASSERT_TRUE(step_anim && loop_anim);
  style.anims[30] = step_anim;
  style.anims[31] = step_anim;
  style.anims[34] = loop_anim;
  style.anims[35] = loop_anim;
  record[0]->active_moveset = &style;
  anim_script* playing = nullptr;
  s32 state = 0;
  f32 frame = 0.0f;
  run(0, [&] {
    pz_fighter_walk_FB_true(never, 1, 1);
    playing = get_my_plyr_anim_pdata()->cur.anim.get();
    frame = get_my_plyr_anim_pdata()->cur.frame;
    state = record[0]->state;
  });
  EXPECT_EQ(state, 0x2000);
  EXPECT_EQ(playing, step_anim);  // the step finished, the loop never entered
  EXPECT_GE(frame, anim_script_lastframe(step_anim) - 10.0f);
  // Without the limit passing in the step the loop runs until it does.
  const s32 ticks = run(0, [&] { pz_fighter_walk_FB_true(never, 200, 0); });
  EXPECT_GE(ticks, 199);
  EXPECT_LE(ticks, 215);
  record[0]->active_moveset = nullptr;
}

TEST_F(PzFighters, WalkHomeStopsOnceItPassesItsPoint) {
  struct Row {
    s32 state;
    f32 d;  // signed distance from the desired point
    s32 stop;
  };
  // Player 0's desired point lies at x = -0.5 (the start); moving him changes his distance.
  f32 d0 = 0.0f, d1 = 0.0f;
  const Row rows[] = {
      {0x2000, 0.3f, 0}, {0x2000, -0.3f, 1}, {0x2001, 0.3f, 1}, {0x2001, -0.3f, 0}, {0, 0.005f, 1}};
  for (const Row& r : rows) {
    record[0]->state = r.state;
    s32 stop = -1;
    f32 seen = 0.0f;
    // Find a place whose signed distance has the row's sign and size.
    for (f32 x = -2.0f; x <= 1.0f; x += 0.0005f) {
      place(0, x);
      pz_fighters_calc_distance_to_desired_idle_pos(&d0, &d1);
      if ((r.d > 0) == (d0 > 0) && std::abs(std::abs(d0) - std::abs(r.d)) < 0.004f) break;
    }
    run(0, [&] {
      stop = pz_fighter_walk_until_danger_or_in_wrong_direction();
      pz_fighters_calc_distance_to_desired_idle_pos(&seen, &d1);
    });
    EXPECT_EQ(stop, r.stop) << r.state << " " << r.d << " at " << seen;
  }
}

TEST_F(PzFighters, RoundEndTurnsAQuarterAndBack) {
  for (s32 n : {0, 1}) {
    const f32 start = obj[n]->ang.y;
    f32 furthest = 0.0f;
    xfer_proc(proc[n], pz_fighter_round_failure);
    for (s32 t = 0; t < 300 && body_of(n) == pz_fighter_round_failure; ++t) {
      step(1);
      const f32 turned = obj[n]->ang.y - start;
      if (std::abs(turned) > std::abs(furthest)) furthest = turned;
    }
    // 32 ticks of pi/64: player 1 turns one way, player 0 the other; then 16 of pi/32 back.
    EXPECT_NEAR(furthest, n == 1 ? 1.5708f : -1.5708f, 1e-3f) << n;
    EXPECT_NE(body_of(n), pz_fighter_round_failure);
    hold(n);
  }
}

// jaws_test.cpp -- the crusher and the chomper: the random slams and the birds that send the far
// side slamming, the parts' motion and its 0.13 window, the slam cycle and its rest, the crusher's
// opening display, the preparation's blows and pointing by distance, its wait and the kill's
// length, the crusher's slam by height and the chomper's lift, slam and heart.

#include "audio/game/game_sound.h"
#include "fight/loop/main_loop.h"
#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_mem.h"
#include "puzzle/hazards/hazards.h"
#include "scene/obj/rv_obj.h"
#include "tests/puzzle/hazards/hazard_fixture.h"

namespace {

struct Kind {
  u32 kind;
  rvproc_entry* controller;
  u32 bird_in_100;
  f32 spot_offset;  // the loser's spot: his post moved this far toward the centre
  const char* name;
};
const Kind kCrusher = {PZ_HAZARD_CRUSHER, p_chomper2_controller, 20, 0.05f, "crusher"};
const Kind kChomper = {PZ_HAZARD_CHOMPER, p_chomper_controller, 5, 0.5f, "chomper"};

class PzJaws : public PzHazard {
 protected:
  // The kind of each case comes with its controller.
  PzJaws() : PzHazard(PZ_HAZARD_GRINDER) {}
  pz_hazard_controller* controller(const Kind& k) { return fresh_controller(k.kind, k.controller); }
  // Part n of a side at `height`.
  rvsobj* jaw_at(s32 side, s32 n, f32 height) { return part(side, n, 0.0f, height); }
};

}  // namespace

TEST_F(PzJaws, LoadersMakeTheirControllersWithoutTheirArt) {
  for (const Kind& k : {kCrusher, kChomper}) {
    cleanup_pz_endstrike_stuff();
    hold(1);
    ASSERT_GE(run_loading(
                  0, [&] { g_endstrikeTable.rows[k.kind].loader(&g_endstrikeTable.rows[k.kind]); }),
              0);
    EXPECT_EQ(E.hazard_kind, k.kind) << k.name;
    pz_hazard_controller* c = pz_hazard_ctrl();
    ASSERT_TRUE(c) << k.name;
    rvproc* p = find_rvproc_pid(PID_PZ_HAZARD);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->entry.get(), k.controller) << k.name;
    pz_fighters_endstrike_unload();
    step(1);
    EXPECT_EQ(find_rvproc_pid(PID_PZ_HAZARD), nullptr) << k.name;
  }
}

TEST_F(PzJaws, ABirdSendsTheFarSideSlamming) {
  struct Row {
    const Kind* kind;
    u32 side_draw;  // below 50: side 1's event
    u32 bird_draw;
    s32 event_side;
    bool bird;
  };
  const Row rows[] = {
      {&kCrusher, 10, 19, 1, true}, {&kCrusher, 60, 0, 0, true}, {&kCrusher, 10, 20, 1, false},
      {&kChomper, 49, 4, 1, true},  {&kChomper, 50, 4, 0, true}, {&kChomper, 50, 5, 0, false},
  };
  for (const Row& r : rows) {
    pz_hazard_controller* c = controller(*r.kind);
    ASSERT_TRUE(c);
    const u16 draws[] = {randu0_draw(1000, 9), randu0_draw(100, r.side_draw),
                         randu0_draw(100, r.bird_draw)};
    random_script(draws, 3);
    pz_jaws_round_turn(c, r.kind->bird_in_100);
    random_script(nullptr, 0);
    const s32 far = 1 - r.event_side;
    if (!r.bird) {
      EXPECT_EQ(c->jaws.state[r.event_side], PZ_JAW_RISING) << r.kind->name;
      EXPECT_EQ(c->jaws.state[far], PZ_JAW_IDLE);
      continue;
    }
    EXPECT_EQ(c->jaws.state[r.event_side], PZ_JAW_BIRD_FLYING) << r.kind->name;
    EXPECT_EQ(c->jaws.state[far], PZ_JAW_IDLE);
    // The bird arrives at 50 (side 1's) or 580 (side 0's) after 120 ticks, and the far side
    // slams; the side that sent it waits.
    c->fighting = 1;
    s32 arrived = -1;
    bool slammed = false;
    for (s32 t = 1; t <= 125; ++t) {
      step(1);
      if (arrived < 0 && c->jaws.state[far] != PZ_JAW_IDLE) arrived = t;
      slammed = slammed || c->jaws.state[far] == PZ_JAW_SLAMMING;
    }
    EXPECT_GE(arrived, 120) << r.kind->name << " " << r.event_side;
    EXPECT_LE(arrived, 121) << r.kind->name << " " << r.event_side;
    EXPECT_TRUE(slammed) << r.kind->name << " " << r.event_side;
    EXPECT_EQ(c->jaws.state[r.event_side], PZ_JAW_BIRD_FLYING) << r.kind->name;
  }
  // The arrival's side by x: beyond 300 side 1.
  pz_hazard_controller* c = controller(kCrusher);
  ASSERT_TRUE(c);
  pz_fighters_endstrike_bird_in_place(300.0f);
  EXPECT_EQ(c->jaws.state[0], PZ_JAW_BIRD_AT_0);
  pz_fighters_endstrike_bird_in_place(301.0f);
  EXPECT_EQ(c->jaws.state[1], PZ_JAW_BIRD_AT_1);
}

TEST_F(PzJaws, NoRandomEventWhileASideIsBusy) {
  pz_hazard_controller* c = controller(kCrusher);
  ASSERT_TRUE(c);
  c->jaws.state[1] = PZ_JAW_RESTING;
  c->preround_ticks = 500;
  const u16 draws[] = {0, 0, 0};  // an event, side 1's, a bird: were anything drawn
  random_script(draws, 3);
  pz_jaws_round_turn(c, 20);
  EXPECT_EQ(c->jaws.state[0], PZ_JAW_IDLE);
  EXPECT_EQ(c->jaws.state[1], PZ_JAW_RESTING);
  EXPECT_EQ(c->preround_ticks, 499);
}

TEST_F(PzJaws, APartWithinItsWindowArrives) {
  struct Row {
    f32 height, target, speed;
    s32 changed;
    f32 vel, speed_after;
  };
  const Row rows[] = {
      {0.14f, 0.0f, -0.2f, 0, -0.2f, -0.2f},  // still above the window
      {0.13f, 0.0f, -0.2f, 0, 0.0f, 0.0f},    // within: arrived
      {2.36f, 2.5f, 0.06f, 0, 0.06f, 0.06f},  // below by 0.14
      {2.38f, 2.5f, 0.06f, 0, 0.0f, 0.0f},    // below by 0.12
      {2.5f, 0.0f, 0.2f, 1, -0.2f, -0.2f},    // a change turns a speed above its target down
      {2.5f, 0.0f, 0.2f, 0, 0.0f, 0.0f},      // without one it moves the wrong way: stops
      {0.0f, 2.5f, -0.06f, 0, 0.0f, 0.0f},    // below its target moving down: stops
  };
  for (const Row& r : rows) {
    pz_hazard_controller* c = controller(kCrusher);
    ASSERT_TRUE(c);
    rvsobj* b = jaw_at(0, 0, r.height);
    ASSERT_TRUE(b);
    c->jaws.target[0] = r.target;
    c->jaws.speed[0] = r.speed;
    // One turn of the motion alone.
    c->jaws.state[0] = c->jaws.state[1] = PZ_JAW_RESTING;
    c->preround_ticks = 100;
    if (r.changed) c->jaws.state[1] = PZ_JAW_BIRD_AT_1;  // a start: a change this turn
    pz_jaws_round_turn(c, 20);
    EXPECT_FLOAT_EQ(b->pos_vel.y, r.vel) << r.height << " " << r.target;
    EXPECT_FLOAT_EQ(c->jaws.speed[0], r.speed_after) << r.height << " " << r.target;
  }
}

TEST_F(PzJaws, TheSlamCycleRestsThenIdles) {
  for (const Kind* k : {&kCrusher, &kChomper}) {
    pz_hazard_controller* c = controller(*k);
    ASSERT_TRUE(c);
    rvsobj* b = jaw_at(1, 0, 2.5f);
    ASSERT_TRUE(b);
    c->jaws.state[0] = PZ_JAW_RESTING;  // side 0 out of the way, without a rest running
    c->jaws.state[1] = PZ_JAW_BIRD_AT_1;
    std::vector<s32> states;
    f32 lowest = 10.0f;
    s32 ticks = 0;
    const u16 rest = randu0_draw(250, 100);
    while (c->jaws.state[1] != PZ_JAW_RESTING && ticks < 200) {
      random_script(&rest, 1);
      pz_jaws_round_turn(c, k->bird_in_100);
      move_parts();
      if (states.empty() || states.back() != c->jaws.state[1]) states.push_back(c->jaws.state[1]);
      lowest = std::min(lowest, b->pos.y);
      ++ticks;
    }
    random_script(nullptr, 0);
    EXPECT_EQ(states, (std::vector<s32>{PZ_JAW_RISING, PZ_JAW_SLAMMING, PZ_JAW_RISING_BACK,
                                        PZ_JAW_RESTING}))
        << k->name;
    EXPECT_LT(lowest, 0.13f) << k->name;  // slammed to the floor
    EXPECT_NEAR(b->pos.y, 2.5f, 0.13f) << k->name;
    EXPECT_EQ(c->preround_ticks, 349) << k->name;  // 250 + 100, a tick gone
    for (s32 i = 0; i < 348; ++i) pz_jaws_round_turn(c, k->bird_in_100);
    EXPECT_EQ(c->jaws.state[1], PZ_JAW_RESTING);
    pz_jaws_round_turn(c, k->bird_in_100);
    EXPECT_EQ(c->jaws.state[0], PZ_JAW_IDLE) << k->name;
    EXPECT_EQ(c->jaws.state[1], PZ_JAW_IDLE) << k->name;
  }
}

TEST_F(PzJaws, PreRoundSlamsEachSideThenTheCrusherOpens) {
  for (const Kind* k : {&kCrusher, &kChomper}) {
    pz_hazard_controller* c = controller(*k);
    ASSERT_TRUE(c);
    rvsobj* b0 = jaw_at(0, 0, 2.5f);
    rvsobj* b1 = jaw_at(1, 0, 2.5f);
    ASSERT_TRUE(b0 && b1);
    pz_fighters_endstrike_preround_event();
    EXPECT_EQ(c->pre_round, 1u);
    EXPECT_EQ(c->jaws.step, 0);
    s32 first_low = -1, second_low = -1, ticks = 0;
    while (c->pre_round == 1 && ticks < 600) {
      step(1);
      move_parts();
      if (first_low < 0 && b0->pos.y < 0.13f) first_low = ticks;
      if (second_low < 0 && b1->pos.y < 0.13f) second_low = ticks;
      ++ticks;
    }
    EXPECT_LT(ticks, 600) << k->name;
    EXPECT_GE(first_low, 0) << k->name;
    EXPECT_GT(second_low, first_low) << k->name;  // one after the other
    EXPECT_EQ(c->jaws.state[0], PZ_JAW_IDLE);
    EXPECT_EQ(c->jaws.state[1], PZ_JAW_IDLE);
    if (k == &kCrusher) {
      EXPECT_LE(b0->pos.x, -0.6f + 1e-4f);
      EXPECT_GE(b1->pos.x, 0.6f - 1e-4f);
    } else {
      EXPECT_FLOAT_EQ(b0->pos.x, 0.0f);  // the chomper does not open
    }
    c->unload = 1;
  }
}

TEST_F(PzJaws, PreparationShovesThenPointsOnceInPlace) {
  // Player 0 wins; player 1 is brought under his side's crusher or chomper.
  E.endstrike_winner = 0;
  E.endstrike_loser = 1;
  struct Row {
    const Kind* kind;
    f32 off;  // the loser's distance inside his spot
    f32 winner_x;
    s32 loser_state;
    rvproc_entry* winner_body;
    rvproc_entry* loser_body;
    s32 stage;
  };
  const Row rows[] = {
      // Far, then near: the huge shove, the medium one.
      {&kCrusher, 1.2f, -1.0f, 0, pz_fighter_endstrike_huge_shove, pz_test_hold, 0},
      {&kCrusher, 1.1f, -1.0f, 0, pz_fighter_endstrike_medium_shove, pz_test_hold, 0},
      {&kCrusher, 0.15f, -1.0f, 0, pz_fighter_endstrike_medium_shove, pz_test_hold, 0},
      // In place: the winner points, backflipping first when close.
      {&kCrusher, 0.1f, -1.0f, 0, pz_fighter_execute_point,
       pz_fighter_execute_point_reaction_no_space, 1},
      {&kCrusher, 0.1f, 0.0f, 0, pz_fighter_backflip_and_point,
       pz_fighter_execute_point_reaction_no_space, 1},
      // In place but busy: both back to stance.
      {&kCrusher, 0.1f, -1.0f, 0x600, pz_fighter_exit_body, pz_fighter_exit_body, 0},
      {&kChomper, 1.2f, -1.0f, 0, pz_fighter_endstrike_huge_shove, pz_test_hold, 0},
      {&kChomper, 0.6f, -1.0f, 0, pz_fighter_endstrike_medium_shove, pz_test_hold, 0},
      {&kChomper, 0.1f, -1.5f, 0, pz_fighter_perform_taunt, pz_test_hold, 1},
      {&kChomper, 0.1f, -0.4f, 0, pz_fighter_just_backflip, pz_test_hold, 1},
      {&kChomper, 0.1f, -1.0f, 0x600, pz_fighter_exit_body, pz_fighter_exit_body, 0},
  };
  for (const Row& r : rows) {
    ASSERT_TRUE(controller(*r.kind));
    idle_fighters();
    record[1]->state = r.loser_state;
    pz_dizzy_request(record[1]) = 0;
    E.move_in_progress = 0;
    E.breakout = 1;
    H.stage = 0;
    const f32 spot = 1.6f - r.kind->spot_offset;
    place(1, spot - r.off);
    place(0, r.winner_x);
    pz_fighters_endstrike_prep_chores();
    EXPECT_EQ(body_of(0), r.winner_body) << r.kind->name << " " << r.off << " " << r.winner_x;
    EXPECT_EQ(body_of(1), r.loser_body) << r.kind->name << " " << r.off;
    EXPECT_EQ(H.stage, r.stage) << r.kind->name << " " << r.off;
    if (r.loser_state != 0) {
      EXPECT_EQ(record[1]->state, 0) << r.kind->name;
    }
    if (r.stage == 0 && r.loser_state == 0) {
      EXPECT_EQ(E.move_in_progress, 1u);
      EXPECT_EQ(E.breakout, 0u);
      // Only the chomper marks the loser before a shove.
      EXPECT_EQ(pz_dizzy_request(record[1]), r.kind == &kChomper ? 1 : 0) << r.kind->name;
    }
    EXPECT_EQ(E.endstrike_in_progress, 0u);
  }
  // In place and idle, but the crusher still sliding in: nothing yet.
  ASSERT_TRUE(controller(kCrusher));
  rvsobj* block = jaw_at(1, 0, 1.0f);  // below 2.3: it rises first
  ASSERT_TRUE(block);
  idle_fighters();
  H.stage = 0;
  place(1, 1.55f - 0.1f);
  pz_fighters_endstrike_prep_chores();
  EXPECT_FLOAT_EQ(block->pos_vel.y, 0.1f);
  EXPECT_EQ(H.stage, 0);
  EXPECT_EQ(body_of(0), pz_test_hold);
  block->pos.y = 2.3f;
  pz_fighters_endstrike_prep_chores();
  EXPECT_EQ(H.stage, 1);
}

TEST_F(PzJaws, TheWaitAfterPointingAndTheKillsLength) {
  E.endstrike_winner = 0;
  E.endstrike_loser = 1;
  // The crusher: the loser busy keeps the finish back 102 ticks (the countdown runs out below 0).
  ASSERT_TRUE(controller(kCrusher));
  idle_fighters();
  H.stage = 1;
  H.jaws.countdown = 100;
  record[1]->state = 0x600;
  s32 ticks = 0;
  while (H.stage == 1 && ticks < 200) {
    pz_fighters_endstrike_prep_chores();
    ++ticks;
  }
  EXPECT_EQ(ticks, 102);
  EXPECT_EQ(E.endstrike_in_progress, 1u);
  EXPECT_EQ(E.hazard_countdown, PZ_CRUSHER_KILL_TICKS);
  // The loser idle: at once; the winner busy: never.
  E.endstrike_in_progress = 0;
  H.stage = 1;
  H.jaws.countdown = 100;
  record[1]->state = 0;
  record[0]->state = 0x600;
  pz_fighters_endstrike_prep_chores();
  EXPECT_EQ(H.stage, 1);
  record[0]->state = 0;
  pz_fighters_endstrike_prep_chores();
  EXPECT_EQ(H.stage, 2);

  // The chomper: 35 ticks, then the heart in a draw below 30.
  for (u32 draw : {29u, 30u}) {
    ASSERT_TRUE(controller(kChomper));
    H.stage = 1;
    H.jaws.countdown = 35;
    E.endstrike_in_progress = 0;
    const u16 d = randu0_draw(100, draw);
    for (s32 i = 0; i < 34; ++i) pz_fighters_endstrike_prep_chores();
    EXPECT_EQ(H.stage, 1);
    random_script(&d, 1);
    pz_fighters_endstrike_prep_chores();
    EXPECT_EQ(H.stage, 2);
    EXPECT_EQ(E.endstrike_in_progress, 1u);
    EXPECT_EQ(E.hazard_countdown, draw < 30 ? PZ_CHOMPER_HEART_KILL_TICKS : PZ_CHOMPER_KILL_TICKS);
    EXPECT_FLOAT_EQ(E.hazard_value, draw < 30 ? 1.0f : 0.0f);
  }
}

TEST_F(PzJaws, TheCrusherSlamsByHeightAndKillsOnce) {
  for (s32 loser : {0, 1}) {
    ASSERT_TRUE(controller(kCrusher));
    E.endstrike_loser = u32(loser);
    E.endstrike_winner = u32(1 - loser);
    idle_fighters();
    rvsobj* block = jaw_at(loser, 0, 3.3f);
    ASSERT_TRUE(block);
    H.stage = 2;
    pz_fighters_endstrike_in_progress();
    EXPECT_FLOAT_EQ(block->pos_vel.y, 0.07f);
    block->pos.y = 3.4f;
    pz_fighters_endstrike_in_progress();
    EXPECT_EQ(H.stage, 3);
    EXPECT_FLOAT_EQ(block->pos_vel.y, 0.0f);
    struct Row {
      f32 h, vel;
      rvproc_entry* loser_body;
    };
    const Row rows[] = {
        {3.4f, -0.45f, pz_test_hold},
        {1.61f, -0.45f, pz_test_hold},
        {1.6f, -0.45f, pz_fighter_chomper2_victim_crushed},  // the kill starts
        {0.7f, -0.45f, pz_test_hold},                        // and only once
        {0.6f, -0.14f, pz_test_hold},
        {0.16f, -0.14f, pz_test_hold},
    };
    for (const Row& r : rows) {
      hold(0);
      hold(1);
      block->pos.y = r.h;
      pz_fighters_endstrike_in_progress();
      EXPECT_FLOAT_EQ(block->pos_vel.y, r.vel) << r.h;
      EXPECT_EQ(body_of(loser), r.loser_body) << r.h;
      if (r.loser_body != pz_test_hold) {
        EXPECT_EQ(body_of(1 - loser), pz_fighter_wipe_blood_off);
      }
    }
    block->pos.y = 0.15f;
    obj[loser]->pos_vel.y = -0.3f;
    pz_fighters_endstrike_in_progress();
    EXPECT_EQ(H.stage, 4);
    EXPECT_FLOAT_EQ(block->pos_vel.y, 0.0f);
    EXPECT_FLOAT_EQ(obj[loser]->pos_vel.y, 0.0f);
    obj[loser]->pos_vel.y = 0.0f;
  }
}

TEST_F(PzJaws, TheChompersLiftHoldsFallsThenSlams) {
  ASSERT_TRUE(controller(kChomper));
  E.endstrike_winner = 0;
  E.endstrike_loser = 1;
  idle_fighters();
  const u8 motion = obj[1]->motion, behaviour = obj[1]->behaviour;
  rvsobj* jaw = jaw_at(1, 0, 3.9f);
  ASSERT_TRUE(jaw);
  H.stage = 3;
  pz_fighters_endstrike_in_progress();
  EXPECT_FLOAT_EQ(jaw->pos_vel.y, 0.12f);
  EXPECT_FLOAT_EQ(obj[1]->pos_vel.y, 0.09f);
  jaw->pos.y = 3.95f;
  pz_fighters_endstrike_in_progress();  // at the top: the timer starts at 200
  EXPECT_FLOAT_EQ(jaw->pos_vel.y, 0.0f);
  EXPECT_FLOAT_EQ(obj[1]->pos_vel.y, 0.0f);
  s32 gravity_on = -1, gravity_off = -1, slam = -1;
  for (s32 t = 1; t <= 250 && slam < 0; ++t) {
    pz_fighters_endstrike_in_progress();
    if (gravity_on < 0 && (obj[1]->motion & RVOBJ_GRAVITY)) gravity_on = t;
    if (gravity_on > 0 && gravity_off < 0 && !(obj[1]->motion & RVOBJ_GRAVITY)) gravity_off = t;
    if (H.stage == 4) slam = t;
  }
  EXPECT_EQ(gravity_on, 80);                // hangs 80 ticks
  EXPECT_EQ(gravity_off - gravity_on, 50);  // falls 50
  EXPECT_FLOAT_EQ(obj[1]->gravity, 0.0f);
  EXPECT_EQ(body_of(1), pz_fighter_victim_endstrike_bouncy);
  EXPECT_EQ(slam - gravity_off, 69);  // then the slam
  obj[1]->motion = motion;
  obj[1]->behaviour = behaviour;
  obj[1]->pos_vel = {};
}

TEST_F(PzJaws, TheHeartRisesWithTheJawAndBouncesWhenDropped) {
  rvobj* heart = get_rvobj_frame(0x7e61, nullptr);
  ASSERT_TRUE(heart);
  item_set(&E.props[PZ_HEART_PROP], as_rvhdr(heart));
  ASSERT_TRUE(controller(kChomper));
  E.endstrike_winner = 1;
  E.endstrike_loser = 0;
  E.hazard_value = 1.0f;
  idle_fighters();
  rvsobj* jaw = jaw_at(0, 0, 0.3f);
  ASSERT_TRUE(jaw);
  H.stage = 4;
  pz_fighters_endstrike_in_progress();  // at the bottom: the heart is placed
  EXPECT_EQ(H.stage, 5);
  EXPECT_EQ(body_of(0), pz_fighter_chomper_victim_crushed);
  EXPECT_FLOAT_EQ(heart->pos.x, -1.62f);
  EXPECT_FLOAT_EQ(heart->pos.y, 0.2f);
  s32 ticks = 0;
  while (H.stage == 5 && ticks < 100) {
    pz_fighters_endstrike_in_progress();
    jaw->pos.y += jaw->pos_vel.y;
    ++ticks;
  }
  EXPECT_EQ(H.stage, 6);
  EXPECT_GE(jaw->pos.y, 3.95f);
  rvproc* p = find_rvproc_pid(PID_PZ_FLESHCHUNK);
  ASSERT_TRUE(p);
  EXPECT_LT(heart->pos_vel.y, 0.0f);     // dropped: it falls first
  EXPECT_EQ(dropped_heart_snd_cb(), 0);  // its landings let it bounce on
  s32 bounces = 0;
  for (s32 t = 0; t < 2000 && find_rvproc_pid(PID_PZ_FLESHCHUNK) == p; ++t) {
    const f32 before = heart->pos_vel.y;
    game_frame_logic();
    update_rvobj(heart);
    const bool resting = find_rvproc_pid(PID_PZ_FLESHCHUNK) != p;
    if (!resting && before <= 0.0f && heart->pos_vel.y > 0.0f) ++bounces;
  }
  EXPECT_EQ(find_rvproc_pid(PID_PZ_FLESHCHUNK), nullptr);
  EXPECT_EQ(bounces, 4);                // 0.05 x 0.7 to the n: the fifth would leave below 0.01
  EXPECT_FLOAT_EQ(heart->pos.y, 0.1f);  // at rest on the floor
  E.props[PZ_HEART_PROP] = {};
}

TEST_F(PzJaws, WithoutAHeartDropTheJawStaysUp) {
  ASSERT_TRUE(controller(kChomper));
  E.endstrike_loser = 0;
  E.hazard_value = 0.0f;
  rvsobj* jaw = jaw_at(0, 0, 3.95f);
  ASSERT_TRUE(jaw);
  H.stage = 5;
  for (s32 i = 0; i < 20; ++i) pz_fighters_endstrike_in_progress();
  EXPECT_EQ(H.stage, 5);
  EXPECT_EQ(find_rvproc_pid(PID_PZ_FLESHCHUNK), nullptr);
}

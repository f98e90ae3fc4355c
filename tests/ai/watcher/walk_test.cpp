// walk_test.cpp -- the computer opponent's stop tests by distance and facing, and its walks run in
// the fighter process until the stop test or the tick limit.

#include <functional>

#include "combat/anim/anim_verbs.h"
#include "combat/hits/hits.h"
#include "combat/stance/stance.h"
#include "fight/collision/collision.h"
#include "combat/states/states.h"
#include "fight/pads/pads.h"
#include "kernel/proc/rv_mem.h"
#include "scene/obj/rv_obj.h"
#include "tests/ai/watcher/watcher_fixture.h"

namespace {

class Walk : public WatcherTest {
 protected:
  void SetUp() override {
    with_stacks = true;
    WatcherTest::SetUp();
    if (HasFatalFailure()) return;
    for (s32 n = 0; n < 2; ++n) {
      become(n);
      face_opponent_now();
    }
    exit_plyr_proc();
  }
  // Player 2's fighter process in `entry`, run a tick at a time until it leaves it (`until`
  // says so, when given); `each` is called before every tick with its number. The ticks.
  s32 ticks_in(rvproc_entry* entry, const std::function<void(s32)>& each = {},
               const std::function<bool()>& until = {}) {
    xfer_proc(proc[1], entry);
    for (s32 n = 0; n < 1000; ++n) {
      if (each) each(n);
      ++game_tick_ctr;
      ++exec_tick_ctr;
      proc[1]->sleep = 0.0f;
      aux->sleep = 1000.0f;
      rvproc_dispatch();
      if (until ? until() : proc[1]->entry.get() != entry) return n;
    }
    return -1;
  }
  // What the game's object update and grounding pass do, which the fixture's bare objects lack,
  // for player 2: his object moves by its velocity under its gravity and, down on the floor
  // (height 0), stops falling unless it is on its way up.
  void move_and_ground() {
    rvobj* o = obj[1];
    update_rvobj(o);
    if (o->pos.y >= 0.0f) return;
    o->pos.y = 0.0f;
    if ((o->motion & RVOBJ_POS_VEL) && o->pos_vel.y > 0.0f) return;
    o->pos_vel.y = 0.0f;
    o->motion &= u8(~RVOBJ_GRAVITY);
  }
  // An upright post of radius 0.5 (or a ball of that radius) on the obstacle list, at `at`
  // relative to player 2.
  void post(const RVVECTOR& at, u32 id, bool ball = false) {
    const RVVECTOR base = {obj[1]->pos.x + at.x, obj[1]->pos.y + at.y - 1.0f, obj[1]->pos.z + at.z};
    col_shape shape{};
    if (ball) {
      shape.sphere = {{base.x, obj[1]->pos.y, base.z}, 0.5f};
      shape.kind = COL_SPHERE;
    } else {
      ASSERT_TRUE(build_col_shape_vertical_cylinder(&shape, &base, 0.5f, 4.0f));
    }
    ASSERT_TRUE(add_shape_to_background_obstacle_list(&shape, id));
  }
};

TEST_F(Walk, StopTestsByDistanceAndFacing) {
  struct {
    f32 x;
    s32 reach, reach2, close;
  } const cases[] = {
      {-1.0f + 1.2191f, 1, 1, 0}, {-1.0f + 1.2193f, 0, 1, 0}, {-1.0f + 0.999f, 1, 1, 1},
      {-1.0f + 1.8287f, 0, 1, 0}, {-1.0f + 1.8289f, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    obj[1]->pos.x = c.x;
    become(1);
    EXPECT_EQ(InAttackRange(), c.reach);
    EXPECT_EQ(InAttackRange2(), c.reach2);
    EXPECT_EQ(InAttackRange_close(), c.close);
  }
  // Facing me he is not turned away; turned by more than about 30.7 degrees he is.
  obj[1]->pos.x = 1.0f;
  become(1);
  EXPECT_EQ(HeIsNotFacing(), 0);
  obj[0]->ang.y += 0.5f;
  EXPECT_EQ(HeIsNotFacing(), 0);
  obj[0]->ang.y += 0.1f;
  EXPECT_EQ(HeIsNotFacing(), 1);
}

TEST_F(Walk, WalkBackForTheStreamsTicksCappedAt200) {
  // 4.0 apart, out of reach: the walk runs its whole time.
  struct {
    f32 walk_ticks;
    s32 ticks;
  } const cases[] = {{0.0f, 0}, {-3.0f, 0}, {30.0f, 30}, {500.0f, 200}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.walk_ticks);
    ai().walk_ticks = c.walk_ticks;
    EXPECT_EQ(ticks_in(walk_backward_walk_ticks_jexit), c.ticks);
    EXPECT_EQ(ai().walk_ticks, c.walk_ticks > 0.0f ? 0.0f : c.walk_ticks);
  }
}

TEST_F(Walk, WalkForwardEndsOnItsStopTest) {
  // Already within reach: it does not walk.
  obj[1]->pos.x = 0.0f;
  EXPECT_EQ(ticks_in(walk_forward_attackdist_with_jexit), 0);
  // Out of reach it walks its 60 ticks, unless he comes within reach on the way.
  obj[1]->pos.x = 1.0f;
  EXPECT_EQ(ticks_in(walk_forward_attackdist_with_jexit), 60);
}

TEST_F(Walk, SideStepLocksTheSideStepMove) {
  character_record boss{};
  boss.flags = CHAR_BIG_BOSS;
  struct {
    character_record* character;
    s32 lock;
  } const cases[] = {{nullptr, 40}, {&boss, 120}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lock);
    r[1]->char_record = c.character;
    r[1]->disabled_moves[0] = {0, 0};
    const s32 first_tick = game_tick_ctr + 1;  // the start phase ends on the first tick
    EXPECT_GT(ticks_in(side_step_to_center_with_jexit), 0);
    EXPECT_EQ(r[1]->disabled_moves[0].move, 0x6004);
    EXPECT_EQ(r[1]->disabled_moves[0].tick, first_tick + c.lock);
  }
  r[1]->char_record = nullptr;
}

TEST_F(Walk, ChargeUpWithoutChargeUpMovesOnlyReturns) {
  ai().counter_request = 0;
  ai().ai_state = DRONE_DEFEND;
  EXPECT_EQ(ticks_in(drone_ai_perform_charge_up), 0);
  EXPECT_EQ(ai().counter_request, 0);
  EXPECT_EQ(ai().ai_state, DRONE_DEFEND);
}

// The knockdown follow-up: a move of the first style with knockdown moves (category 9) runs in the
// fighter process as an attack, the record stops evading, and the fighter returns to the stance;
// with no such move, or while the fighter is not ready, it only returns.
s32 knockdown_runs = 0, knockdown_state = -1;
f32 knockdown_move() {
  ++knockdown_runs;
  knockdown_state = plyr_pdata->state;
  jump_sleep(j_exit, 0.0f);
}

TEST_F(Walk, KnockdownFollowUpRunsAKnockdownMove) {
  constexpr s32 CAT_KNOCKDOWN = 9;
  auto* table = static_cast<style_table_row*>(get_mem(sizeof(style_table_row)));
  auto* row = static_cast<u32*>(get_mem(CMD_ROW_WORDS * 4));
  ASSERT_TRUE(table && row);
  *table = {};
  for (s32 w = 0; w < CMD_ROW_WORDS; ++w) row[w] = CMD_END;
  row[0] = 0;  // button slot 0, the stick left alone
  table->buttons[0][0] = {STYLE_KIND_MOVE, s32(codeaddr32<rvproc_entry>(knockdown_move).raw)};
  moveset style{};
  style.style_table = table;
  r[1]->active_moveset = r[1]->styles[0] = &style;
  r[1]->active_style = 0;
  struct {
    const char* what;
    s32 rows, hold, runs;
  } const cases[] = {
      {"no knockdown moves", 0, 0, 0},
      {"not ready", 1, 1, 0},
      {"a knockdown move", 1, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    table->ai[CAT_KNOCKDOWN] = {c.rows, c.rows ? row : nullptr};
    r[1]->hold = c.hold;
    r[1]->state = 0;
    ai().evading = 1;
    knockdown_runs = 0;
    knockdown_state = -1;
    EXPECT_EQ(ticks_in(drone_ai_perform_knockdown), 0);
    EXPECT_EQ(knockdown_runs, c.runs);
    if (c.runs == 0) continue;
    EXPECT_EQ(knockdown_state, STATE_ATTACK) << "the move runs as an attack";
    EXPECT_EQ(ai().evading, 0);
  }
  r[1]->hold = 0;
  r[1]->active_moveset = r[1]->styles[0] = nullptr;
  free_mem(row);
  free_mem(table);
}

// Before a style move against a human, the computer steps aside when he holds his stick up or
// down, as the difficulty's chance has it (none below option 2, none at option 2 below ladder rung
// 4, 60 % at option 3); a stick held across steps nowhere, and a computer opponent's stick is never
// read. Each case's first draw would pass any chance.
TEST_F(Walk, StepsAsideOfAHumanBeforeAStyleMove) {
  const drone_move_entry nothing = {STYLE_KIND_HIS_SCRIPT, 0};
  port_info_struct& port = g_game_info.ports[g_game_info.players[0].port];
  port.map = &default_switch_map;
  struct {
    const char* what;
    s32 option, ladder, row, his_control;
    u32 roll;
    bool steps;
    s32 his_step = 0;  // the code of a side-step of his own under way (his walk word)
  } const cases[] = {
      {"up at option 3", 3, 0, ROW_UP, PLYR_CONTROL_HUMAN, 59, true},
      {"down at option 3", 3, 0, ROW_DOWN, PLYR_CONTROL_HUMAN, 0, true},
      {"the chance fails", 3, 0, ROW_UP, PLYR_CONTROL_HUMAN, 60, false},
      {"across", 4, 7, ROW_RIGHT, PLYR_CONTROL_HUMAN, 0, false},
      {"option 2 low on the ladder", 2, 3, ROW_UP, PLYR_CONTROL_HUMAN, 0, false},
      {"option 2 high on the ladder", 2, 4, ROW_UP, PLYR_CONTROL_HUMAN, 34, true},
      {"option 1", 1, 7, ROW_UP, PLYR_CONTROL_HUMAN, 0, false},
      {"a computer", 4, 7, ROW_UP, PLYR_CONTROL_COMPUTER, 0, false},
      {"his own side-step up, the stick let go", 3, 0, -1, PLYR_CONTROL_HUMAN, 0, true, 3},
      {"his own side-step down", 4, 0, -1, PLYR_CONTROL_HUMAN, 0, true, 4},
      {"his own side-step across", 4, 0, -1, PLYR_CONTROL_HUMAN, 0, false, 1},
      {"his side-step beats the stick across", 4, 0, ROW_RIGHT, PLYR_CONTROL_HUMAN, 0, true, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ai().option_difficulty = c.option;
    ai().ladder_level = c.ladder;
    ai().chosen_move = &nothing;
    ai().chosen_move_source = 2;
    g_game_info.players[0].control_state = c.his_control;
    port.held = c.row < 0 ? 0 : default_switch_map.rows[c.row].switch_bit;
    r[0]->walk_word = c.his_step;
    r[1]->disabled_moves[0] = {0, 0};
    draws({{100, c.roll}});
    ticks_in(drone_ai_perform_script_attack);
    EXPECT_EQ(r[1]->disabled_moves[0].move, c.steps ? 0x6004 : 0) << "the side-step's lock";
  }
  g_game_info.players[0].control_state = PLYR_CONTROL_HUMAN;
  r[0]->walk_word = 0;
  port.held = 0;
  port.map = nullptr;
}

// The push: the first of styles 0 and 1 whose style word is 5 becomes the active style and its
// table's push move runs as a scripted attack; a third style of that word does not count, and
// without such a style, or with the style change refused, the fighter only returns.
s32 push_runs = 0;
s32 push_style = -1;
f32 push_move() {
  ++push_runs;
  push_style = plyr_pdata->active_style;
  jump_sleep(j_exit, 0.0f);
}

TEST_F(Walk, PushRunsThePushStylesPushMove) {
  style_table_row tables[3] = {};
  moveset styles[3] = {};
  for (s32 i = 0; i < 3; ++i) {
    tables[i].push = {STYLE_KIND_MOVE, s32(codeaddr32<rvproc_entry>(push_move).raw)};
    styles[i].style_table = &tables[i];
    r[1]->styles[i] = &styles[i];
  }
  struct {
    const char* what;
    s32 words[3], active, no_style_change, pusher, ticks;
  } const cases[] = {
      {"the active style pushes", {0, STYLE_WORD_PUSH, 0}, 1, 0, 1, 0},
      {"the first of two push styles", {STYLE_WORD_PUSH, STYLE_WORD_PUSH, 0}, 0, 0, 0, 0},
      {"a change into the push style", {0, STYLE_WORD_PUSH, 0}, 2, 0, 1, 1},
      {"only the third style pushes", {0, 0, STYLE_WORD_PUSH}, 2, 0, -1, 0},
      {"no push style", {0, 4, 6}, 1, 0, -1, 0},
      {"the change is refused", {0, STYLE_WORD_PUSH, 0}, 0, 1, -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (s32 i = 0; i < 3; ++i) styles[i].style_word = c.words[i];
    r[1]->active_style = c.active;
    r[1]->active_moveset = &styles[c.active];
    g_DroneOverrideInfo.override_bits = c.no_style_change ? DRONE_OVERRIDE_NO_STYLE_CHANGE : 0;
    ai().chosen_move = nullptr;
    push_runs = 0;
    push_style = -1;
    EXPECT_EQ(ticks_in(drone_ai_perform_push), c.ticks) << "a change of style takes a tick";
    EXPECT_EQ(push_runs, c.pusher < 0 ? 0 : 1);
    EXPECT_EQ(push_style, c.pusher);
    if (c.pusher >= 0) {
      EXPECT_EQ(ai().chosen_move, &tables[c.pusher].push);
    }
  }
  g_DroneOverrideInfo.override_bits = 0;
  for (s32 i = 0; i < 3; ++i) r[1]->styles[i] = nullptr;
  r[1]->active_moveset = nullptr;
  r[1]->active_style = NO_ACTIVE_STYLE;
}

// The side-steps go to the side with more room: with nothing on either side (100 each, an open
// arena) to side 1; without an object there is no room behind and both sides count as open. The
// room is measured to the posts of the arena's obstacle list; a ball stops no measuring segment.
TEST_F(Walk, SideStepsTakeTheClearerSide) {
  // Facing him along -x: side A lies toward +z, side B toward -z, behind toward +x.
  struct {
    const char* what;
    RVVECTOR at;
    bool ball;
    f32 a, b, behind;
    s32 side;
  } const cases[] = {
      {"a far post on side A", {0.0f, 0.0f, 40.0f}, false, 39.5f, 100.0f, 100.0f, 1},
      {"a post on side A", {0.0f, 0.0f, 3.0f}, false, 2.5f, 100.0f, 100.0f, 1},
      {"a post on side B", {0.0f, 0.0f, -3.0f}, false, 100.0f, 2.5f, 100.0f, 0},
      {"a post behind", {3.0f, 0.0f, 0.0f}, false, 100.0f, 100.0f, 2.5f, 1},
      {"an open arena but for a post beyond him",
       {-4.0f, 0.0f, 0.0f},
       false,
       100.0f,
       100.0f,
       100.0f,
       1},
      {"a ball on side B", {0.0f, 0.0f, -3.0f}, true, 100.0f, 100.0f, 100.0f, 1},
  };
  constexpr u32 kPost = 250;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    post(c.at, kPost, c.ball);
    become(1);
    f32 a = 0.0f, b = 0.0f;
    drone_ai_side_clearances(&a, &b);
    EXPECT_NEAR(a, c.a, 1e-3f);
    EXPECT_NEAR(b, c.b, 1e-3f);
    EXPECT_EQ(drone_ai_clearer_side(), c.side);
    EXPECT_NEAR(drone_ai_clearance_behind(), c.behind, 1e-3f);
    exit_plyr_proc();
    delete_obstacle_from_background_by_id(kPost);
  }
  // Without an object: no room behind, and both sides open.
  become(1);
  rvobj* const mine = plyr_obj;
  plyr_obj = nullptr;
  EXPECT_EQ(drone_ai_clearance_behind(), -1.0f);
  EXPECT_EQ(drone_ai_clearer_side(), 1);
  plyr_obj = mine;
  exit_plyr_proc();
}

// The jumps away fly back from him and land, and the fighter is back in the stance loop; without
// 1.524 of room behind, the jump away that looks first side-steps to the clearer side instead
// (the plain one jumps all the same).
TEST_F(Walk, TheJumpsAwayLandAndReturnToTheStanceLoop) {
  constexpr u32 kPost = 250;
  struct {
    const char* what;
    rvproc_entry* action;
    f32 post_behind;  // 0: none
    bool jumps;
  } const cases[] = {
      {"the plain jump", jump_away_opponent_with_jexit, 0.0f, true},
      {"the plain jump, a post behind", jump_away_opponent_with_jexit, 1.5f, true},
      {"the looking jump", jump_away_opponent_with_j_exit, 0.0f, true},
      {"the looking jump, room behind", jump_away_opponent_with_j_exit, 2.1f, true},
      {"the looking jump, no room", jump_away_opponent_with_j_exit, 1.5f, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    obj[1]->pos = {1.0f, 0.0f, 0.0f};
    if (c.post_behind > 0.0f) post({c.post_behind + 0.5f, 0.0f, 0.0f}, kPost);
    r[1]->state = 0;
    r[1]->disabled_moves[0] = {0, 0};
    ai().busy = 1;
    ai().evading = 1;
    ai().counter_request = ai().combo_request = ai().taunt_request = 0;
    bool jumped = false;
    f32 highest = 0.0f;
    const s32 ticks = ticks_in(
        c.action,
        [&](s32) {
          move_and_ground();
          jumped = jumped || r[1]->state == STATE_JUMP_AWAY;
          highest = std::max(highest, obj[1]->pos.y);
        },
        [&] { return ai().busy == 0; });
    EXPECT_GT(ticks, 0) << "never came back";
    EXPECT_EQ(jumped, c.jumps);
    EXPECT_EQ(ai().evading, 0);
    EXPECT_EQ(obj[1]->pos.y, 0.0f);
    EXPECT_EQ(obj[1]->motion & RVOBJ_GRAVITY, 0) << "landed";
    // (Its way back runs along the fighting line, which no process keeps here.)
    EXPECT_EQ(highest > 0.5f, c.jumps) << "flew";
    EXPECT_EQ(r[1]->disabled_moves[0].move, c.jumps ? 0 : 0x6004) << "a side-step instead";
    delete_obstacle_from_background_by_id(kPost);
  }
  obj[1]->pos = {1.0f, 0.0f, 0.0f};
}

// The duck under an attack stays down 10 ticks, then on while he attacks (his attack running, in
// its recovery, or his projectile in the air), at most 25 ticks more for each attack it ducks; a
// new attack that must be blocked high or low turns the duck into a block, and a boss blocks at
// once. Here the strike after the duck finds no attack (the override forbids them).
TEST_F(Walk, DuckAttackStaysDownWhileHeAttacks) {
  constexpr s32 STATE_DUCKING = 0x101;
  constexpr s32 CHANGE = 20;  // the tick of his new attack
  character_record boss{};
  boss.flags = CHAR_BIG_BOSS;
  struct {
    const char* what;
    s32 state, phase, projectile;
    s32 new_requirement;  // of a new attack at tick CHANGE; -1 none
    bool boss;
    s32 more;  // ticks down beyond those against no attack
    bool blocks;
  } const cases[] = {
      {"no attack", 0, 0, 0, -1, false, 0, false},
      {"his attack runs on", STATE_ATTACKING, 0, 0, -1, false, 25, false},
      {"his attack's recovery", 0, ATTACK_PHASE_OVER, 0, -1, false, 25, false},
      {"his projectile", 0, 0, 1, -1, false, 25, false},
      {"a new low attack ducked too", STATE_ATTACKING, 0, 0, 6, false, 25 + 9, false},
      {"a new attack without need", STATE_ATTACKING, 0, 0, 0, false, 25 + 9, false},
      {"a new high attack: a block", STATE_ATTACKING, 0, 0, 1, false, -1, true},
      {"a boss blocks", STATE_ATTACKING, 0, 0, -1, true, -1, true},
  };
  s32 none = -1;
  g_DroneOverrideInfo.override_bits = DRONE_OVERRIDE_NO_ATTACKS;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    r[1]->char_record = c.boss ? &boss : nullptr;
    r[1]->state = 0;
    r[0]->state = c.state;
    r[0]->attack_phase = c.phase;
    r[0]->projectile_word = c.projectile;
    r[0]->block_requirement = 0;
    r[0]->attack_info[ATTACK_INFO_COUNTER] = 7;
    ai().evading = 1;
    s32 down = 0;
    draws({{100, 99}, {10, 0}});  // no stick-down strike; two ticks before the strike
    ticks_in(
        drone_ai_duck_attack,
        [&](s32 n) {
          if (n > 0 && r[1]->state == STATE_DUCKING) ++down;
          if (n == CHANGE && c.new_requirement >= 0) {
            r[0]->attack_info[ATTACK_INFO_COUNTER] = 8;
            r[0]->block_requirement = c.new_requirement;
          }
        },
        [&] { return proc[1]->entry.get() != drone_ai_duck_attack; });
    EXPECT_EQ((r[1]->state & STATE_BLOCKING) != 0, c.blocks);
    if (c.blocks) continue;
    if (none < 0) {
      none = down;
      EXPECT_GE(none, 10) << "down at least 10 ticks";
    }
    EXPECT_EQ(down - none, c.more);
    EXPECT_EQ(ai().evading, 0);
    EXPECT_EQ(r[1]->state, 0);
  }
  g_DroneOverrideInfo.override_bits = 0;
  r[1]->char_record = nullptr;
  r[0]->state = r[0]->attack_phase = r[0]->projectile_word = r[0]->block_requirement = 0;
}

// A boss backs off with a step where another fighter dashes back.
TEST_F(Walk, ABossStepsBackWhereOthersDashBack) {
  character_record boss{};
  boss.flags = CHAR_BIG_BOSS;
  for (const bool is_boss : {false, true}) {
    SCOPED_TRACE(is_boss);
    r[1]->char_record = is_boss ? &boss : nullptr;
    r[1]->state = 0;
    ai().evading = 1;
    rvproc_entry* left_for = nullptr;
    ticks_in(dash_back_with_jexit, {}, [&] {
      left_for = proc[1]->entry.get();
      return true;
    });
    EXPECT_EQ(r[1]->state, is_boss ? STATE_STEP_BACKWARD : STATE_DASH_BACK);
    EXPECT_EQ(ai().evading, 0);
    EXPECT_NE(left_for, dash_back_with_jexit);
  }
  r[1]->char_record = nullptr;
}

// Every action, whatever it finds to do (here mostly nothing: no style, no moves), hands the
// fighter back to the stance loop: drone_entry clears busy and lets the watcher react again. The
// fighter moves and lands as in the game, so that the jumps come down.
TEST_F(Walk, EveryActionReturnsToTheStanceLoop) {
  rvproc_entry* const actions[] = {
      walk_forward_attackdist_with_jexit,
      walk_forward_attackdist2_with_jexit,
      walk_forward_attackdist_close_with_jexit,
      walk_backward_walk_ticks_jexit,
      drone_walk_backwards_with_jexit,
      drone_walk_backwards_further_with_jexit,
      side_step_to_center_with_jexit,
      side_step_to_center_long_with_jexit,
      side_step_to_center_attack_with_jexit,
      dash_back_with_jexit,
      step_forward_with_jexit,
      step_backward_with_jexit,
      jump_towards_opponent_with_jexit,
      jump_towards_opponent_with_j_exit,
      jump_towards_opponent_with_attack,
      jump_away_opponent_with_jexit,
      jump_away_opponent_with_j_exit,
      catch_opponent,
      drone_ai_avoid_position_now,
      drone_ai_avoid_danger_area_now,
      drone_ai_special_attack_now,
      drone_ai_counter_attack_now,
      drone_ai_perform_reversal,
      drone_ai_perform_impale_attack,
      drone_ai_dodge_3d_with_counter,
      drone_ai_perform_taunt,
      drone_ai_perform_charge_up,
      drone_ai_perform_push,
      drone_ai_perform_knockdown,
      change_to_weapon_style_with_j_exit,
      drone_ai_perform_low_attack,
      drone_ai_perform_weapon_attack,
      drone_ai_attack_obstacle_now,
      drone_ai_duck_attack,
      drone_ai_duck_throw_attack,
      drone_ai_perform_script_attack,
      drone_ai_perform_attack,
      drone_ai_perform_combo_attack,
      drone_ai_perform_range_attack,
      drone_ai_change_style,
      drone_ai_scripted_attack,
      drone_ai_scripted_change_style,
  };
  g_DroneOverrideInfo.override_bits = DRONE_OVERRIDE_NO_ATTACKS;
  for (size_t i = 0; i < std::size(actions); ++i) {
    SCOPED_TRACE(testing::Message() << "action " << i);
    rvproc_entry* const action = actions[i];
    r[1]->state = 0;
    r[0]->state = 0;
    ai().walk_ticks = 30.0f;
    ai().chosen_move = nullptr;
    ai().busy = 1;
    ai().may_react = 0;
    ai().counter_request = ai().combo_request = ai().taunt_request = 0;
    const s32 ticks = ticks_in(
        action, [&](s32) { move_and_ground(); }, [&] { return ai().busy == 0; });
    EXPECT_GE(ticks, 0) << "never came back";
    EXPECT_LE(ticks, 600);
    EXPECT_EQ(ai().may_react, 1);
  }
  g_DroneOverrideInfo.override_bits = 0;
}

// drone_entry's counter attack runs the attack in the fighter process, but a pop-up is started as
// an action even there: the process is moved into the scripted attack and marked busy, and the
// return goes on. In a live round it then clears busy and moves on into the stance loop, so the
// pop-up is dropped; with the round not live it stays, and the pop-up runs on the next tick with
// busy already cleared.
s32 pop_up_runs = 0;
f32 pop_up_move() {
  ++pop_up_runs;
  jump_sleep(j_exit, 0.0f);
}

TEST_F(Walk, APopUpFromTheReturnsCounterAttack) {
  constexpr s32 POP_UP = 10;
  auto* table = static_cast<style_table_row*>(get_mem(sizeof(style_table_row)));
  auto* row = static_cast<u32*>(get_mem(CMD_ROW_WORDS * 4));
  ASSERT_TRUE(table && row);
  *table = {};
  for (s32 w = 0; w < CMD_ROW_WORDS; ++w) row[w] = CMD_END;
  row[0] = 2;  // button slot 0, the stick down
  table->ai[POP_UP] = {1, row};
  table->buttons[0][2] = {STYLE_KIND_MOVE, s32(codeaddr32<rvproc_entry>(pop_up_move).raw)};
  moveset style{};
  style.style_table = table;
  r[1]->active_moveset = r[1]->styles[0] = &style;
  r[1]->active_style = 0;
  for (const bool live : {true, false}) {
    SCOPED_TRACE(live ? "a live round" : "the round not live");
    FaceOffAtSkill4(0);
    exit_plyr_proc();
    ai().ai_state = DRONE_PASSIVE;
    ai().counter_request = 1;
    ai().busy = 1;
    if (live)
      g_game_info.flags[0] |= GI0_FIGHTING;
    else
      g_game_info.flags[0] &= u8(~GI0_FIGHTING);
    pop_up_runs = 0;
    pop_up_attack_draws();
    ticks_in(drone_entry, {}, [] { return true; });
    EXPECT_EQ(ai().counter_request, 0);
    EXPECT_EQ(ai().chosen_move, &table->buttons[0][2]);
    EXPECT_EQ(ai().busy, 0);
    EXPECT_EQ(proc[1]->entry.get(), live ? drone_loop : drone_ai_perform_script_attack);
    proc[1]->sleep = 0.0f;
    aux->sleep = 1000.0f;
    rvproc_dispatch();
    EXPECT_EQ(pop_up_runs, live ? 0 : 1);
  }
  g_game_info.flags[0] &= u8(~GI0_FIGHTING);
  r[1]->active_moveset = r[1]->styles[0] = nullptr;
  r[1]->active_style = NO_ACTIVE_STYLE;
  free_mem(row);
  free_mem(table);
}

// A combo row: the watcher plays its first press, which starts the move of that button's entry,
// and the move asks for the second press as a human's chain does. The row's next word answers it
// (button 4, slot 1) and the stream moves on; another button gets no and leaves the stream, and
// once the row is used up every question gets no.
s32 combo_answers[3] = {};
f32 combo_move() {
  combo_answers[0] = was_button_pressed(6);
  combo_answers[1] = was_button_pressed(4);
  combo_answers[2] = was_button_pressed(4);
  jump_sleep(j_exit, 0.0f);
}

TEST_F(Walk, AComboRowAnswersItsSecondPress) {
  auto* table = static_cast<style_table_row*>(get_mem(sizeof(style_table_row)));
  ASSERT_TRUE(table);
  *table = {};
  table->buttons[0][0] = {STYLE_KIND_MOVE, s32(codeaddr32<rvproc_entry>(combo_move).raw)};
  moveset style{};
  style.style_table = table;
  r[1]->active_moveset = r[1]->styles[0] = &style;
  r[1]->active_style = 0;
  r[1]->state = 0;
  static s32 row[CMD_ROW_WORDS];
  for (s32& w : row) w = -1;
  row[0] = 0;  // slot 0 (button 7), the stick left alone
  row[1] = 5;  // slot 1 (button 4)
  FaceOffAtSkill4(4);
  exit_plyr_proc();
  ai().skill = 8;  // with option 4 every question goes on but for the bail
  ai().ladder_level = 5;
  ai().first_lock_pending = 0;
  ai().air_follow_up_done = 1;
  ai().next_decision_tick = 0xFFFFFFFFu;
  ai().skill_refresh_tick = u32(exec_tick_ctr);
  ai().busy = 0;
  ai().cmd_row = row;
  ai().cmd_index = 0;
  ai().cmd_wait = 0.0f;
  std::vector<u16> middle(RANDOM_SCRIPT_MAX, randu0_draw(100, 50));  // no bail, no break-out
  random_script(middle.data(), u32(middle.size()));
  for (s32& answer : combo_answers) answer = -1;
  tick();
  EXPECT_EQ(ai().busy, 1) << "the first press started the move";
  EXPECT_EQ(ai().chosen_move, &table->buttons[0][0]);
  for (s32 n = 0; n < 20 && ai().busy; ++n) {
    ++game_tick_ctr;
    ++exec_tick_ctr;
    proc[1]->sleep = 0.0f;
    aux->sleep = 1000.0f;
    rvproc_dispatch();
  }
  EXPECT_EQ(ai().busy, 0) << "back in the stance loop";
  EXPECT_EQ(combo_answers[0], 0) << "another button";
  EXPECT_EQ(combo_answers[1], 1) << "the second press";
  EXPECT_EQ(combo_answers[2], 0) << "the row used up";
  EXPECT_EQ(ai().cmd_row, nullptr);
  r[1]->active_moveset = r[1]->styles[0] = nullptr;
  r[1]->active_style = NO_ACTIVE_STYLE;
  free_mem(table);
}

// A fighter of a partner pair changes style by calling in the partner, whose process carries the
// switch out: the fighter blends to its stance for a tick and leaves its style index to it.
TEST_F(Walk, APartnerPairChangesStyleThroughThePartner) {
  moveset styles[3] = {};
  for (s32 i = 0; i < 3; ++i) r[1]->styles[i] = &styles[i];
  r[1]->has_sidekick = 1;
  r[1]->active_style = 0;
  r[1]->active_moveset = &styles[0];
  r[1]->state = 0;
  EXPECT_EQ(ticks_in(drone_ai_scripted_change_style), 1) << "a tick in the stance";
  EXPECT_EQ(r[1]->active_style, 0);
  destroy_rvprocs_pid(PID_PLYR_SIDEKICK + r[1]->plyr_num);
  r[1]->has_sidekick = 0;
  for (s32 i = 0; i < 3; ++i) r[1]->styles[i] = nullptr;
  r[1]->active_moveset = nullptr;
  r[1]->active_style = NO_ACTIVE_STYLE;
}

}  // namespace

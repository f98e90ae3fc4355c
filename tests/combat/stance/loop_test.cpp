// loop_test.cpp -- the stance loop on the held stick: the way back into stance (the no-input wait,
// staying crouched, the held vertical that locks the dodge), one tick of the loop (the turn of a
// fighter facing away, steps and sidesteps by the side the opponent stands on, the crouch, the
// computer's take-over), the crouch's count, the sidestep's dodge and the angle jumps.

#include <string>
#include <vector>

#include "combat/anim/anim_verbs.h"
#include "combat/states/states.h"
#include "fight/game/game_info.h"
#include "fight/pads/pads.h"
#include "scene/cmds/script_cmds.h"
#include "tests/combat/stance/stance_fixture.h"

namespace {

// The moves the loop went into, in order, with the fighter's facing error at that moment.
struct move_mark {
  std::string move;
  f32 angle_error;
};
std::vector<move_mark> marks;

template <const char* Name>
f32 p_mark() {
  marks.push_back({Name, get_my_angle_y_error()});
  return 1000.0f;
}
constexpr char kForward[] = "forward", kBackward[] = "backward", kLeft[] = "sidestep left",
               kRight[] = "sidestep right", kDrone[] = "computer", kBlock[] = "block",
               kToward[] = "jump toward", kAway[] = "jump away";

class StanceLoop : public StanceTest {
 protected:
  void SetUp() override {
    StanceTest::SetUp();
    if (HasFatalFailure()) return;
    marks.clear();
    stance_services.step_forward = p_mark<kForward>;
    stance_services.step_backward = p_mark<kBackward>;
    stance_services.step_left = p_mark<kLeft>;
    stance_services.step_right = p_mark<kRight>;
    fighter_services.drone_start = p_mark<kDrone>;
    stance_services.x_block = p_mark<kBlock>;
    stance_services.jump_towards_opponent = [] { marks.push_back({kToward, 0.0f}); };
    stance_services.jump_away_opponent = [] { marks.push_back({kAway, 0.0f}); };
    // The turn-around animation's stance.
    cmd_fighter_services.active_moveset_anims = [](rvpdata_plyr* r, s32) {
      return anim_table{r->active_moveset->anims, MOVESET_ANIMS};
    };
  }

  std::string last_move() const { return marks.empty() ? "" : marks.back().move; }
};

TEST_F(StanceLoop, TheWaitForTheNoInputTickStopsAtSixtyTicks) {
  for (const s32 ahead : {10, 1000}) {
    record[0]->no_input_until = game_tick_ctr + 1 + ahead;  // the tick of the next frame + ahead
    start(0, p_joy_entry);
    s32 ticks = 0;
    while (where(0) != p_joy_loop && ticks < 200) {
      frame();
      ++ticks;
    }
    EXPECT_EQ(ticks - 1, ahead == 10 ? 10 : NO_INPUT_WAIT_TICKS) << ahead;
  }
}

TEST_F(StanceLoop, DownHeldFromACrouchingMoveStaysCrouched) {
  hold(0, {ROW_DOWN});
  record[0]->state = STATE_ATTACK_DOWN;  // a crouching attack
  start(0, p_joy_entry);
  frame();
  EXPECT_EQ(where(0), joy_duck_loop);
  EXPECT_EQ(record[0]->state, STATE_CROUCHED);
  EXPECT_NE(record[0]->previous_state, STATE_CROUCH);
  EXPECT_EQ(my_next_duck_state, 0);

  // A standing move's end with down held: the loop's sidestep, not the crouch.
  hold(0, {ROW_DOWN});
  record[0]->state = STATE_ATTACK;
  start(0, p_joy_entry);
  frame();
  EXPECT_EQ(last_move(), kRight);
}

TEST_F(StanceLoop, UpOrDownHeldThroughAMovesEndLocksTheDodgeUntilBothAreReleased) {
  // The sidesteps as they are until built: a tick in stance, then the loop again.
  stance_services.step_left = nullptr;
  stance_services.step_right = nullptr;
  hold(0, {ROW_UP});
  start(0, p_joy_entry);
  frame();
  EXPECT_EQ(record[0]->vertical_held, 1);
  EXPECT_TRUE(dodge_locked(0));
  // Still held, from up to down: the lock is renewed.
  hold(0, {ROW_DOWN});
  frames(40);
  EXPECT_TRUE(dodge_locked(0));
  hold(0, {});
  start(0, p_joy_loop);
  frame();
  EXPECT_EQ(record[0]->vertical_held, 0);
  EXPECT_FALSE(dodge_locked(0));
}

TEST_F(StanceLoop, RightHeldFacingAwayTurnsInsteadOfStepping) {
  obj[0]->ang.y = -RV_PI / 2 + 0.3f;  // about 2.84 radians from facing him
  hold(0, {ROW_RIGHT});
  start(0, p_joy_loop);
  frames(30);
  // The turn first; then, right still held, the step toward him.
  ASSERT_FALSE(marks.empty());
  EXPECT_EQ(marks.front().move, kForward);
  EXPECT_LT(std::fabs(marks.front().angle_error), TURN_AROUND_ERROR);

  // Within 2.7 radians he steps at once.
  marks.clear();
  obj[0]->ang.y = RV_PI / 2 - 2.6f;
  start(0, p_joy_loop);
  frame();
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_NEAR(std::fabs(marks[0].angle_error), 2.6f, 1e-4f);
}

TEST_F(StanceLoop, TheStickTurnsIntoStepsSidestepsAndTheCrouchByTheOpponentsSide) {
  struct stick_case {
    s32 player;
    std::initializer_list<s32> rows;
    const char* move;  // null: the crouch
  };
  // Player 1 stands on the left of the screen, player 2 on the right.
  const stick_case cases[] = {
      {0, {ROW_RIGHT}, kForward},
      {0, {ROW_LEFT}, kBackward},
      {1, {ROW_RIGHT}, kBackward},
      {1, {ROW_LEFT}, kForward},
      {0, {ROW_DOWN}, kRight},
      {0, {ROW_UP}, kLeft},
      {1, {ROW_UP}, kRight},
      {0, {ROW_DOWN, ROW_LEFT}, nullptr},
      {1, {ROW_DOWN, ROW_RIGHT}, nullptr},
  };
  for (const stick_case& c : cases) {
    marks.clear();
    hold(c.player, c.rows);
    record[c.player]->state = STATE_STANCE;
    start(c.player, p_joy_loop);
    frame();
    if (c.move) {
      EXPECT_EQ(last_move(), c.move) << c.player << " " << c.rows.size();
    } else {
      EXPECT_EQ(where(c.player), joy_duck_loop) << c.player;
      EXPECT_EQ(record[c.player]->state, STATE_CROUCH) << c.player;
    }
    hold(c.player, {});
    start(c.player, p_idle);
    frame();
  }
}

TEST_F(StanceLoop, ACrouchIsCompleteAfterSixTicksOrTwoWhileTheOpponentAttacks) {
  for (const bool attacked : {false, true}) {
    record[1]->state = attacked ? STATE_ATTACK : STATE_STANCE;
    record[0]->state = STATE_STANCE;
    hold(0, {ROW_DOWN});
    start(0, joy_duck_loop);
    s32 ticks = 0;
    while (record[0]->state != STATE_CROUCHED && ticks < 20) {
      frame();
      ++ticks;
    }
    EXPECT_EQ(ticks, attacked ? 2 : 6) << attacked;
    EXPECT_EQ(anim[0]->cur.anim.get(), crouch) << attacked;
  }
  // Released: he blends back into the stance, waits and stands.
  hold(0, {});
  frames(7);
  EXPECT_EQ(record[0]->state, STATE_STANCE);
  EXPECT_EQ(anim[0]->cur.anim.get(), stance);
  EXPECT_EQ(where(0), p_joy_loop);
}

TEST_F(StanceLoop, TheComputersDuckRequestsHoldTheCrouchBlockOrStandUp) {
  static bool duck_blocked;
  duck_blocked = false;
  stance_services.j_duck_block_loop = [] {
    duck_blocked = true;
    return 1000.0f;
  };
  record[0]->computer_controlled = 1;

  // Crouch-block: its state, the block's start tick and the shared crouch-block animation.
  anim_script* duck_block = animation(10);
  const addr32<anim_script> saved = shared_ani[SHARED_ANI_DUCK_BLOCK];
  shared_ani[SHARED_ANI_DUCK_BLOCK] = duck_block;
  record[0]->ai_duck_request = DUCK_REQUEST_DUCK_BLOCK;
  record[0]->ai_words[AI_WORD_BLOCKING_IN_REACTION] = 1;
  start(0, joy_duck_loop);
  frame();
  EXPECT_TRUE(duck_blocked);
  EXPECT_EQ(record[0]->state, STATE_DUCK_BLOCK);
  EXPECT_EQ(record[0]->ai_words[AI_WORD_BLOCK_START], exec_tick_ctr);
  EXPECT_EQ(record[0]->ai_words[AI_WORD_BLOCKING_IN_REACTION], 0);
  EXPECT_EQ(anim[0]->cur.anim.get(), duck_block);
  shared_ani[SHARED_ANI_DUCK_BLOCK] = saved;

  // Block: up into the stance over five ticks, then the block.
  record[0]->ai_duck_request = DUCK_REQUEST_BLOCK;
  start(0, joy_duck_loop);
  frame();
  EXPECT_EQ(record[0]->state, STATE_BLOCK);
  // The crouch began this tick and posed: the stance return waits a tick, then five more.
  frame();
  EXPECT_EQ(anim[0]->cur.anim.get(), stance);
  frames(4);
  EXPECT_TRUE(marks.empty());
  frame();
  EXPECT_EQ(last_move(), kBlock);
  EXPECT_EQ(record[0]->state, STATE_STANCE);

  // Any other request crouches until it says stand up; the stick is not read.
  record[0]->ai_duck_request = 0;
  start(0, joy_duck_loop);
  frames(7);
  EXPECT_EQ(record[0]->state, STATE_CROUCHED);
  record[0]->ai_duck_request = DUCK_REQUEST_STAND;
  frames(8);
  EXPECT_EQ(record[0]->state, STATE_STANCE);
  EXPECT_EQ(anim[0]->cur.anim.get(), stance);
}

TEST_F(StanceLoop, ARoundWonWithoutAFinisherEndsTheCrouch) {
  static s32 winner;
  winner = 1;
  stance_services.round_winner = &winner;
  // Down held from the stance: no crouch, a tick, then the move's end.
  hold(0, {ROW_DOWN});
  start(0, joy_duck_loop);
  frame();
  EXPECT_EQ(record[0]->state, STATE_STANCE);
  EXPECT_EQ(anim[0]->cur.anim.get(), stance);
  frame();
  EXPECT_EQ(last_move(), kRight);  // the stance loop's sidestep

  // Crouched: up into the stance over five ticks, a tick, then the move's end.
  hold(0, {});
  my_next_duck_state = STATE_CROUCHED;
  play(0, crouch, 0.0f, 1.0f);
  start(0, joy_duck_loop);
  frame();
  EXPECT_EQ(anim[0]->cur.anim.get(), stance);
  frames(5);
  EXPECT_EQ(record[0]->state, STATE_STANCE);
  EXPECT_EQ(where(0), joy_duck_loop);
  frame();
  EXPECT_EQ(where(0), p_joy_loop);

  // A finisher available: the crouch goes on.
  f_endstrike_available = 1;
  hold(0, {ROW_DOWN});
  start(0, joy_duck_loop);
  frame();
  f_endstrike_available = 0;
  EXPECT_EQ(record[0]->state, STATE_CROUCH);
}

TEST_F(StanceLoop, TheCrouchAnimationWithNothingHeldStandsUp) {
  play(0, crouch, 5.0f, 1.0f);
  record[0]->state = STATE_CROUCHED;
  start(0, p_joy_loop);
  frame();
  EXPECT_EQ(anim[0]->cur.anim.get(), stance);
  EXPECT_EQ(record[0]->state, STATE_STANCE);
  frame();
  EXPECT_EQ(where(0), p_joy_loop);
  // Unless the game record says the crouch is left alone.
  play(0, crouch, 5.0f, 1.0f);
  g_game_info.flags[4] |= GI4_KEEP_CROUCH;
  start(0, p_joy_loop);
  frame();
  EXPECT_EQ(anim[0]->cur.anim.get(), crouch);
}

TEST_F(StanceLoop, AComputerTakeOverOrControllersOffComeFirst) {
  record[0]->computer_takeover = 1;
  hold(0, {ROW_RIGHT});
  start(0, p_joy_loop);
  frame();
  EXPECT_EQ(last_move(), kDrone);
  EXPECT_EQ(record[0]->computer_takeover, 0);

  marks.clear();
  g_game_info.flags[1] |= GI1_CONTROLLERS_OFF;
  start(0, p_joy_loop);
  frames(3);
  EXPECT_TRUE(marks.empty());
  g_game_info.flags[1] &= u8(~GI1_CONTROLLERS_OFF);
  frame();
  EXPECT_EQ(last_move(), kForward);
}

TEST_F(StanceLoop, TheDodgeNeedsAnAttackingOpponentCloserThanThreeUnits) {
  struct dodge_case {
    const char* what;
    f32 distance;
    s32 his_state, his_attack_word;
    bool locked, dodges;
  };
  const dodge_case cases[] = {
      {"at 2.9", 2.9f, STATE_ATTACK, 0, false, true},
      {"at exactly 3", 3.0f, STATE_ATTACK, 0, false, false},
      {"not attacking", 2.0f, STATE_STANCE, 0, false, false},
      {"attack word 3", 2.0f, STATE_ATTACK, 3, false, false},
      {"dodge locked", 2.0f, STATE_ATTACK, 0, true, false},
  };
  for (const dodge_case& c : cases) {
    obj[0]->pos.x = -c.distance / 2;
    obj[1]->pos.x = c.distance / 2;
    record[1]->state = c.his_state;
    record[1]->attack_word = c.his_attack_word;
    record[0]->dodge = 0;
    ASSERT_TRUE(become_plyr1_proc());
    if (c.locked)
      disable_this_move_exec(MOVE_DODGE, 30);
    else
      enable_this_move_exec(MOVE_DODGE);
    anim[0]->cur.speed = 1.0f;
    anim[0]->cur.extra_speed = 0.0f;
    dodge_3d_scan();
    dodge_3d_scan();  // the second tick of the sidestep
    exit_plyr_proc();
    EXPECT_EQ(record[0]->dodge, c.dodges ? 1 : 0) << c.what;
    EXPECT_EQ(anim[0]->cur.speed, c.dodges ? DODGE_SPEED : 1.0f) << c.what;
    EXPECT_EQ(anim[0]->cur.extra_speed, c.dodges ? DODGE_EXTRA_SPEED : 0.0f) << c.what;
  }
}

TEST_F(StanceLoop, TheAngleJumpsJumpTowardOrAwayByTheOpponentsSideThenBlendIntoTheStance) {
  struct jump_case {
    s32 player;
    rvproc_entry* jump;
    const char* expected;
  };
  const jump_case cases[] = {
      {0, x_angle_jump_right, kToward},
      {0, x_angle_jump_left, kAway},
      {1, x_angle_jump_right, kAway},
      {1, x_angle_jump_left, kToward},
  };
  for (const jump_case& c : cases) {
    marks.clear();
    start(c.player, c.jump);
    frame();
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].move, c.expected);
    EXPECT_EQ(anim[c.player]->cur.anim.get(), stance);
    frame();
    EXPECT_EQ(where(c.player), p_joy_loop);
  }
}

TEST_F(StanceLoop, BlockingGoesIntoTheBlock) {
  g_game_info.flags[0] |= GI0_FIGHTING;
  hold(0, {ROW_R2, ROW_RIGHT});
  start(0, p_joy_loop);
  frame();
  EXPECT_EQ(last_move(), kBlock);
}

}  // namespace

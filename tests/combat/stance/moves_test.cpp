// moves_test.cpp -- the movement moves on the held stick: a step that ends in the stance or, held,
// becomes a walk; the style's turned stance; a dead loser's walk; the lock after a sidestep and a
// dash back; the test of a dead loser's movement.

#include <bit>
#include <set>

#include "combat/states/states.h"
#include "fight/game/game_info.h"
#include "fight/pads/pads.h"
#include "tests/combat/stance/stance_fixture.h"

namespace {

s32 winner;  // the round's winner the tests name

class Moves : public StanceTest {
 protected:
  void SetUp() override {
    StanceTest::SetUp();
    if (HasFatalFailure()) return;
    step = animation(40);  // last frame 39
    walk = animation(60);  // held, so a walk never wraps in these tests
    dash = animation(30);
    ASSERT_TRUE(step && walk && dash);
    saved_dash_ = shared_ani[SHARED_ANI_DASH_BACK];
    shared_ani[SHARED_ANI_DASH_BACK] = dash;
    // Style table: steps at speed 1.0, weight 0.5, first leg at frame 8; walks at 0.75 and
    // 0.5; the sidestep's dodge scan to frame 12, speed 1.0, weight 0.5.
    put(0x28, 1.0f), put(0x2c, 0.5f), put(0x30, 8.0f);
    put(0x38, 1.0f), put(0x3c, 0.5f), put(0x40, 8.0f);
    put(0x48, 0.75f), put(0x50, 0.5f);
    put(0x58, 12.0f), put(0x5c, 1.0f), put(0x60, 0.5f);
    for (s32 n = 0; n < 2; ++n) {
      for (s32 slot : {STYLE_ANIM_STEP_FORWARD, STYLE_ANIM_STEP_BACKWARD, STYLE_ANIM_SIDE_STEP_LEFT,
                       STYLE_ANIM_SIDE_STEP_RIGHT})
        style[n].anims[slot] = step;
      for (s32 slot : {STYLE_ANIM_WALK_FORWARD, STYLE_ANIM_WALK_BACKWARD, STYLE_ANIM_WALK_LEFT,
                       STYLE_ANIM_WALK_RIGHT})
        style[n].anims[slot] = walk;
      record[n]->style_table = &table_;
    }
  }
  void TearDown() override {
    shared_ani[SHARED_ANI_DASH_BACK] = saved_dash_;
    StanceTest::TearDown();
  }

  void put(s32 byte, f32 value) { words()[byte / 4] = std::bit_cast<u32>(value); }
  void turned_stance_flag(u32 value) { words()[0x1c / 4] = value; }
  // The table written word by word at its byte offsets, as a script lays it out.
  u32* words() { return reinterpret_cast<u32*>(&table_); }

  // Frames until player 1's process runs `entry`, at most `limit`; the entries it ran on the way.
  s32 until(rvproc_entry* entry, s32 limit = 200) {
    s32 n = 0;
    while (where(0) != entry && n < limit) {
      frame();
      seen.insert(where(0));
      ++n;
    }
    return n;
  }

  bool locked(s32 move) {
    EXPECT_TRUE(become_plyr1_proc());
    const bool is = is_this_move_disabled_exec(move) != 0;
    exit_plyr_proc();
    return is;
  }

  anim_script* step = nullptr;
  anim_script* walk = nullptr;
  anim_script* dash = nullptr;
  std::set<rvproc_entry*> seen;

 private:
  style_table_row table_ = {};
  addr32<anim_script> saved_dash_;
};

// Player 1 stands on the left facing right: right is toward the opponent, left away, down the
// sidestep.
struct step_case {
  s32 row;
  rvproc_entry* move;
  rvproc_entry* walk_entry;
  s32 walk_state;
};
const step_case kSteps[] = {
    {ROW_RIGHT, step_forward, walk_forward, STATE_STEP_FORWARD},
    {ROW_LEFT, step_backward, walk_backward, STATE_STEP_BACKWARD},
    {ROW_DOWN, nullptr, nullptr, STATE_SIDESTEP},  // the sidestep's side: by the facing
};

TEST_F(Moves, AStepReleasedEarlyEndsInTheStance) {
  for (const step_case& c : kSteps) {
    SCOPED_TRACE(c.row);
    hold(0, {c.row});
    start(0, p_joy_loop);
    frames(3);
    EXPECT_EQ(anim[0]->cur.anim.get(), step);
    EXPECT_NE(where(0), p_joy_loop);
    hold(0, {});
    seen.clear();
    EXPECT_LT(until(p_joy_loop), 60);
    EXPECT_EQ(seen.count(walk_forward) + seen.count(walk_backward) + seen.count(walk_left) +
                  seen.count(walk_right),
              0u);
    EXPECT_EQ(anim[0]->cur.anim.get(), stance);
    EXPECT_EQ(record[0]->state, STATE_STANCE);
    EXPECT_EQ(record[0]->walk_word, 0);
    EXPECT_EQ(anim[0]->cur.move_weight, 1.0f);  // the step's weight given back
  }
}

TEST_F(Moves, AStepHeldBecomesAWalkUntilReleased) {
  for (const step_case& c : kSteps) {
    SCOPED_TRACE(c.row);
    hold(0, {c.row});
    start(0, p_joy_loop);
    frames(60);
    rvproc_entry* const walking = where(0);
    if (c.walk_entry) {
      EXPECT_EQ(walking, c.walk_entry);
    } else {
      EXPECT_TRUE(walking == walk_left || walking == walk_right);
      EXPECT_EQ(record[0]->walk_word, 4);  // the stick position it began with: down
    }
    EXPECT_EQ(anim[0]->cur.anim.get(), walk);
    EXPECT_EQ(record[0]->state, c.walk_state);
    const f32 speed = c.row == ROW_RIGHT ? 0.75f : c.row == ROW_LEFT ? 0.5f : 0.9f;
    EXPECT_EQ(anim[0]->cur.speed, speed);
    const f32 at = anim[0]->cur.frame;
    frame();
    EXPECT_GT(anim[0]->cur.frame, at);  // the walk plays on while held

    hold(0, {});
    seen.clear();
    EXPECT_LE(until(p_joy_loop), 3);
    EXPECT_EQ(anim[0]->cur.anim.get(), stance);
    EXPECT_EQ(record[0]->walk_word, 0);
  }
}

TEST_F(Moves, TheTurnedStanceFlagEndsStepsTurned) {
  for (const u32 flag : {0u, 1u}) {
    for (const s32 row : {ROW_RIGHT, ROW_DOWN}) {
      SCOPED_TRACE(testing::Message() << flag << " " << row);
      turned_stance_flag(flag);
      const s32 mirrored = plyr_mirrored(record[0]);
      hold(0, {row});
      start(0, p_joy_loop);
      frames(3);
      hold(0, {});
      until(p_joy_loop);
      EXPECT_EQ(plyr_mirrored(record[0]) != mirrored, flag != 0);
      EXPECT_EQ(anim[0]->cur.anim.get(), stance);
      // Face the opponent again for the next case.
      obj[0]->frame_flags &= u8(~RVOBJ_FLIPPED);
      anim[0]->cur.flags &= ~ANIM_MIRROR;
      obj[0]->ang.y = RV_PI / 2;
    }
  }
}

TEST_F(Moves, ADeadLoserLeavesAWalkAtTheNextTick) {
  for (const s32 row : {ROW_RIGHT, ROW_DOWN}) {
    SCOPED_TRACE(row);
    service_guard guard;
    hold(0, {row});
    start(0, p_joy_loop);
    frames(60);
    ASSERT_EQ(anim[0]->cur.anim.get(), walk);
    // The opponent won: the walk goes on while player 1 has life left.
    winner = 2;
    stance_services.round_winner = &winner;
    frame();
    EXPECT_EQ(anim[0]->cur.anim.get(), walk);
    g_game_info.players[0].life = 0.0f;
    frame();
    EXPECT_EQ(anim[0]->cur.anim.get(), stance);
    g_game_info.players[0].life = 1.0f;
  }
}

TEST_F(Moves, CheckForDeadMovement) {
  struct dead_case {
    s32 winner;
    s32 plyr_num;
    f32 life[2];
    s32 dead;
  };
  const dead_case cases[] = {
      {0, 0, {0.0f, 1.0f}, 0},  {2, 0, {0.0f, 1.0f}, 1}, {2, 0, {-0.5f, 1.0f}, 1},
      {2, 0, {0.01f, 0.0f}, 0}, {2, 1, {0.0f, 0.0f}, 0}, {1, 1, {1.0f, 0.0f}, 1},
      {1, 0, {0.0f, 0.0f}, 0},  {1, 1, {0.0f, 0.5f}, 0},
  };
  service_guard guard;
  for (const dead_case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.winner << " " << c.plyr_num << " " << c.life[0] << " " << c.life[1]);
    winner = c.winner;
    stance_services.round_winner = &winner;
    g_game_info.players[0].life = c.life[0];
    g_game_info.players[1].life = c.life[1];
    record[0]->plyr_num = c.plyr_num;
    ASSERT_TRUE(become_plyr1_proc());
    EXPECT_EQ(check_for_dead_movement(), c.dead);
    exit_plyr_proc();
  }
  EXPECT_EQ(check_for_dead_movement(), 0);  // no current fighter
  record[0]->plyr_num = 0;
  g_game_info.players[0].life = g_game_info.players[1].life = 1.0f;
}

TEST_F(Moves, ASidestepAndADashBackAreLockedFortyTicks) {
  for (const s32 move : {MOVE_DODGE, MOVE_DASH_BACK}) {
    SCOPED_TRACE(move);
    start(0, move == MOVE_DODGE ? step_right : joy_dash_back);
    s32 n = 0;
    while (!locked(move) && n < 120) {
      frame();
      ++n;
    }
    ASSERT_LT(n, 120);
    if (move == MOVE_DODGE) {
      EXPECT_GE(anim[0]->cur.frame, 12.0f);  // locked once the dodge scan is over
    } else {
      EXPECT_EQ(anim[0]->cur.anim.get(), stance);  // locked as the dash back ends
    }
    frames(39);
    EXPECT_TRUE(locked(move));
    frame();
    EXPECT_FALSE(locked(move));
    until(p_joy_loop);
  }
}

TEST_F(Moves, TheDashBackPlaysItsAnimationThenTheTurnedStance) {
  const s32 mirrored = plyr_mirrored(record[0]);
  start(0, joy_dash_back);
  frames(3);
  EXPECT_EQ(record[0]->state, STATE_DASH_BACK);
  EXPECT_EQ(anim[0]->cur.anim.get(), dash);
  EXPECT_EQ(anim[0]->cur.speed, 0.9f);
  EXPECT_EQ(anim[0]->cur.move_weight, 1.5f);
  until(p_joy_loop);
  EXPECT_NE(plyr_mirrored(record[0]), mirrored);
  EXPECT_EQ(anim[0]->cur.anim.get(), stance);
}

}  // namespace

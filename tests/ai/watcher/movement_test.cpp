// movement_test.cpp -- the movement choosers with their draws scripted: the shares in which they
// do nothing, the jumps in from afar, the novice who never side-steps and a boss who keeps his
// distance only with room behind.

#include "tests/ai/watcher/defence_fixture.h"

namespace {

using Movement = Defence;

// Each row sets the distance, ladder, skill and draws, calls one chooser and checks both its
// answer and the action it started. The boss chooser follows the loop because it needs a character
// record attached to the fighter.
TEST_F(Movement, ChoosersByBandAndShare) {
  character_record boss{};
  boss.flags = CHAR_BIG_BOSS;
  struct {
    const char* name;
    s32 (*chooser)(DroneAI*);
    // Squared, so 30.0 is about 5.5 apart and 4.0 is 2 apart.
    f32 distance_sq;
    // approach is loaded into no_move_found before the call; only the "no move in reach" row sets
    // it.
    s32 ladder, skill, approach;
    // Each pair is the range of a draw and the value it yields, in the order the chooser asks. The
    // passive rows pin the edge of the 60 %: 59 does nothing, 60 goes on to the next draw. The
    // berserk row runs the other way, with 20 already refused.
    std::vector<draw> rolls;
    rvproc_entry* action;  // null: nothing started
  } const cases[] = {
      {"passive: 60 % nothing",
       drone_ai_check_for_passive_movement,
       30.0f,
       3,
       4,
       0,
       {{100, 59}},
       nullptr},
      {"passive far: jump in",
       drone_ai_check_for_passive_movement,
       30.0f,
       3,
       4,
       0,
       {{100, 60}, {4, 1}},
       jump_towards_opponent_with_jexit},
      {"passive far: one in four steps",
       drone_ai_check_for_passive_movement,
       30.0f,
       3,
       4,
       0,
       {{100, 60}, {4, 0}},
       step_forward_with_jexit},
      {"passive close: 15 of 16 nothing",
       drone_ai_check_for_passive_movement,
       4.0f,
       3,
       4,
       0,
       {{100, 60}, {16, 1}},
       nullptr},
      {"passive close: walk back",
       drone_ai_check_for_passive_movement,
       4.0f,
       3,
       4,
       0,
       {{100, 60}, {16, 0}, {100, 49}},
       drone_walk_backwards_with_jexit},
      {"aggressive middle: side-step",
       drone_ai_check_for_aggressive_movement,
       10.0f,
       3,
       4,
       0,
       {{3, 0}, {30, 1}, {30, 1}, {60, 0}},
       side_step_to_center_with_jexit},
      {"aggressive middle: a novice does not",
       drone_ai_check_for_aggressive_movement,
       10.0f,
       0,
       2,
       0,
       {{3, 0}, {30, 1}, {30, 1}, {60, 0}},
       nullptr},
      {"aggressive far: no move in reach walks in",
       drone_ai_check_for_aggressive_movement,
       30.0f,
       3,
       8,
       1,
       {{25, 0}, {25, 1}, {100, 1}, {30, 1}, {30, 1}},
       walk_forward_attackdist_with_jexit},
      {"defend middle: a novice's long side-step",
       drone_ai_check_for_defend_movement,
       10.0f,
       0,
       2,
       0,
       {{50, 1}, {200, 0}},
       nullptr},
      {"dodge: walks in from afar",
       drone_ai_check_for_dodge_movement,
       10.0f,
       3,
       4,
       0,
       {},
       walk_forward_attackdist_with_jexit},
      {"berserk close: 80 % nothing",
       drone_ai_check_for_berserker_movement,
       2.0f,
       3,
       4,
       0,
       {{100, 20}},
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the action a previous row started, so that started() and busy speak for this row
    // alone.
    reset_action();
    ai().distance_sq = c.distance_sq;
    ai().ladder_level = c.ladder;
    ai().skill = c.skill;
    ai().no_move_found = c.approach;
    play(c.rolls);
    EXPECT_EQ(c.chooser(&ai()), c.action ? 1 : 0);
    if (c.action) {
      EXPECT_EQ(started(), c.action);
    } else {
      // A return of 0 must also mean that no action was begun.
      EXPECT_EQ(ai().busy, 0);
    }
    // The row that enters with 1 shows that the chooser uses the mark up.
    EXPECT_EQ(ai().no_move_found, 0);
  }
  // A passive boss up close moves one call in ten, backing off only with room.
  r[1]->char_record = &boss;
  reset_action();
  ai().distance_sq = 4.0f;
  // 89 is the last refused value, so 90 to 99 pass: ten in a hundred.
  play({{100, 89}});
  EXPECT_EQ(drone_ai_check_for_big_boss_passive_movement(&ai()), 0);
  play({{100, 90}, {100, 49}});
  EXPECT_EQ(drone_ai_check_for_big_boss_passive_movement(&ai()), 1);
  EXPECT_EQ(started(), drone_walk_backwards_with_jexit);
  // boss is local to this test, so the fighter must not keep its address.
  r[1]->char_record = nullptr;
}

}  // namespace

// supermove_test.cpp -- the super-move sequence with its timers and events, a move queued by the
// sleeping board, the effects on crafted boards, the invisibility's and the freeze's end with the
// other board's pairs, and the clean-ups the teardown calls.

#include <algorithm>
#include <map>

#include "tests/puzzle/puzzle_fixture.h"

namespace {

class SuperMove : public PuzzleTest {
 protected:
  static inline std::vector<pz_message> messages;

  void SetUp() override {
    PuzzleTest::SetUp();
    messages.clear();
    puzzle_services.show_message = [](const pz_message* m) { messages.push_back(*m); };
  }

  // Runs the effect of `row` to its end (or `limit` ticks), as supermove_do would, with the
  // display finishing clears and falls between ticks. The ticks it ran, -1 when it did not end.
  static s32 run_effect(s32 row, pz_board* firing, pz_board* other, s32 limit = 5000) {
    firing->super_running = row;
    firing->super_step = 0;
    for (s32 tick = 1; tick <= limit; ++tick) {
      if (!pz_super_move_table[row].effect(firing, other)) return tick;
      display_frame(firing);
      display_frame(other);
    }
    return -1;
  }

  static std::vector<s32> heights(pz_board* board) {
    std::vector<s32> out;
    for (s32 column = 0; column < PZ_COLUMNS; ++column)
      out.push_back(pz_column_height(board, column));
    return out;
  }

  // Draws `pairs` pairs through the board's new_piece (two calls each: the one-tick wait).
  void draw_pairs(pz_board* board, pz_board* other, s32 pairs) {
    for (s32 i = 0; i < 2 * pairs; ++i) puzzle_fighter_mode_play__new_piece(board, other);
  }

  static const std::vector<std::string>& busy_board() {
    static const std::vector<std::string> rows = {
        "..R.....", ".GYy...B", "RBrGgY.B", "YYRB8bGR", "BGRYRgBY", "RyGBYRBG",
    };
    return rows;
  }
};

TEST_F(SuperMove, TheSequenceTimesItsStepsAndSendsEvents7_16_17) {
  set_board(first, {});
  place_pair(first, 10, 3, PZ_UP);
  place_pair(second, 10, 3, PZ_UP);
  first->super_move = 16;  // a defence move: its effect ends at once
  pz_fire_super_move(first);
  std::map<s32, s32> at;  // event -> tick
  s32 back = 0;
  for (s32 n = 1; n <= 100 && !back; ++n) {
    const size_t seen = events.size();
    tick();
    for (size_t i = seen; i < events.size(); ++i) at.emplace(events[i].event, n);
    if (first->state == puzzle_fighter_mode_play__drop_sequence) back = n;
    if (!back) {
      EXPECT_EQ(second->state, puzzle_fighter_mode_play__supermove_sleep) << n;
    }
  }
  EXPECT_EQ(at[7], 1);
  EXPECT_EQ(at[16], 1 + 40 + 16);
  EXPECT_EQ(at[17], 1 + 40 + 30 + 1);
  EXPECT_EQ(back, 1 + 40 + 30 + 1 + 11 + 1);
  EXPECT_EQ(second->state, puzzle_fighter_mode_play__drop_sequence);
  EXPECT_EQ(first->super_running, -1);
  EXPECT_FLOAT_EQ(ctrl.music_volume, 1.0f);
  // The announcement of a defence move from the first board.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].kind, PZ_MSG_SUPERMOVE);
  EXPECT_FLOAT_EQ(messages[0].x, -629.0f);
  EXPECT_FLOAT_EQ(messages[0].x_step, 20.0f);
  EXPECT_EQ(messages[0].life, 115);
  EXPECT_EQ(messages[0].pictures[0], 0x08150000u);
}

TEST_F(SuperMove, AMoveFiredByTheSleepingBoardRunsNext) {
  place_pair(first, 10, 3, PZ_UP);
  place_pair(second, 10, 3, PZ_UP);
  first->super_move = 16;
  second->super_move = 15;  // an attack move: raise up, of strength 0
  pz_fire_super_move(first);
  tick();
  ASSERT_EQ(second->state, puzzle_fighter_mode_play__supermove_sleep);
  pz_fire_super_move(second);
  EXPECT_EQ(second->state, puzzle_fighter_mode_play__supermove_sleep);
  EXPECT_EQ(second->super_running, 15);
  s32 ticks = 0;
  while (ticks < 400 && !(first->state == puzzle_fighter_mode_play__drop_sequence &&
                          second->state == puzzle_fighter_mode_play__drop_sequence)) {
    tick();
    ++ticks;
  }
  ASSERT_EQ(count_events(7), 2);
  EXPECT_EQ(count_events(7, 0), 1);
  EXPECT_EQ(count_events(7, 1), 1);
  EXPECT_EQ(count_events(17), 2);
  EXPECT_EQ(second->super_running, -1);
  // The second board's announcement comes in from the right.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_FLOAT_EQ(messages[1].x, 662.0f);
  EXPECT_FLOAT_EQ(messages[1].x_step, -20.0f);
  EXPECT_EQ(messages[1].life, 102);
  EXPECT_EQ(messages[1].sound, 0x3F);
}

TEST_F(SuperMove, EveryEffectEndsOnABusyBoard) {
  for (s32 row = 0; row < PZ_SUPER_MOVES; ++row) {
    set_board(first, busy_board());
    set_board(second, busy_board());
    place_pair(second, 11, 3, PZ_UP);
    first->super_strength = 6;
    first->super_cleanup = nullptr;
    EXPECT_GT(run_effect(row, first, second), 0) << pz_super_move_table[row].section;
    EXPECT_EQ(first->board_flags & PZ_KEEP_CLEARING, 0) << row;
    // A clean-up left set is only one whose art is still up: none after a normal end.
    EXPECT_EQ(first->super_cleanup, nullptr) << row;
  }
}

TEST_F(SuperMove, ArrangeKeepsTheShapeAndLeavesColourBandsWithoutBreakers) {
  set_board(first, busy_board());
  const std::vector<s32> before = heights(first);
  ASSERT_GT(run_effect(1, first, second), 0);
  EXPECT_EQ(heights(first), before);
  // Column order: 9 yellow, 9 red, 8 green, 9 blue pieces, then the type 8.
  std::string order;
  for (s32 column = 0; column < PZ_COLUMNS; ++column)
    for (s32 row = 0; row < PZ_ROWS; ++row)
      if (pz_at(first, row, column)->type != PZ_EMPTY)
        order += pz_letter(pz_at(first, row, column)->type);
  EXPECT_EQ(order, std::string(9, 'Y') + std::string(9, 'R') + std::string(8, 'G') +
                       std::string(9, 'B') + "8");
  EXPECT_EQ(first->saved_state, puzzle_fighter_mode_play__collapse_holes);
}

TEST_F(SuperMove, RaiseUpLiftsTheOtherBoardAndKillsItOverAFullColumn) {
  set_board(second, {"RRGG....", "BBYY...."});
  place_pair(second, 5, 6, PZ_UP);
  first->super_strength = 1;
  ASSERT_GT(run_effect(15, first, second), 0);
  // New gems from the firing board's drop index, counting down from entry 0 and wrapping.
  EXPECT_EQ(rows_of(second, 3), (std::vector<std::string>{"RRGG....", "BBYY....", "RYBGRYBG"}));
  EXPECT_EQ(second->pivot_row, 6);
  EXPECT_EQ(second->shake, 40);
  // A pivot in row 13 over a full column: the pair goes and the board loses when it resumes.
  set_board(second, {});
  for (s32 row = 0; row < 13; ++row) pz_at(second, row, 3)->type = 2;
  place_pair(second, 13, 3, PZ_UP);
  second->saved_state = puzzle_fighter_mode_play__drop_sequence;
  ASSERT_GT(run_effect(15, first, second), 0);
  EXPECT_FALSE(second->falling);
  EXPECT_EQ(second->saved_state, puzzle_fighter_mode_play__supermove_im_dead);
  EXPECT_EQ(second->saved_state(second, first), 0);
}

TEST_F(SuperMove, LowerDownSinksTheBoardAndEndsOnAnEmptyBottomRow) {
  set_board(first, {});
  first->super_strength = 2;
  EXPECT_EQ(run_effect(13, first, second), 1);
  set_board(first, {"R.......", "RG......", "RGB....."});
  first->super_strength = 2;
  ASSERT_GT(run_effect(13, first, second), 0);
  EXPECT_EQ(rows_of(first, 2), (std::vector<std::string>{"........", "R......."}));
  EXPECT_EQ(first->saved_state, puzzle_fighter_mode_play__collapse_holes);
}

TEST_F(SuperMove, InvisibilityAndFreezeEndAfterFivePairs) {
  set_board(second, {"RGB....."});
  ASSERT_GT(run_effect(11, first, second), 0);
  EXPECT_TRUE(pz_at(second, 0, 0)->flags & PZ_CELL_HIDDEN);
  EXPECT_EQ(second->invisible_count, 5);
  draw_pairs(second, first, 4);
  EXPECT_EQ(second->invisible_count, 1);
  draw_pairs(second, first, 1);
  EXPECT_EQ(second->invisible_count, PZ_INVISIBLE_IDLE);
  ASSERT_NE(find_rvproc_pid(PID_PZSM_INVISIBLE), nullptr);
  run_frames(0x13);
  EXPECT_TRUE(pz_at(second, 0, 0)->flags & PZ_CELL_HIDDEN);
  run_frames(2);
  EXPECT_FALSE(pz_at(second, 0, 0)->flags & PZ_CELL_HIDDEN);
  EXPECT_EQ(second->invisible_count, 0);
  EXPECT_EQ(find_rvproc_pid(PID_PZSM_INVISIBLE), nullptr);

  set_board(second, {"RGB....."});
  ASSERT_GT(run_effect(10, first, second), 0);
  EXPECT_EQ(second->freeze_count, 10);
  pz_at(second, 1, 0)->type = 5;  // a red breaker on the frozen red gem takes nothing
  EXPECT_EQ(puzzle_fighter_find_match(second), 0);
  draw_pairs(second, first, 4);
  EXPECT_TRUE(pz_at(second, 0, 0)->flags & PZ_CELL_FROZEN);
  draw_pairs(second, first, 1);
  EXPECT_EQ(second->freeze_count, -1);
  EXPECT_FALSE(pz_at(second, 0, 0)->flags & PZ_CELL_FROZEN);
}

TEST_F(SuperMove, ColourClearsTakeTheColoursBreakersAndScoreNothing) {
  set_board(first, {"Y.y.....", "RyYB...."});
  EXPECT_EQ(pzsm_clear_colour(first, PZ_YELLOW), 4);
  EXPECT_EQ(pz_at(first, 0, 1)->state, 43);
  EXPECT_EQ(pz_at(first, 0, 1)->type, PZ_YELLOW);
  ASSERT_GT(run_effect(5, first, second), 0);
  EXPECT_EQ(rows_of(first, 2), (std::vector<std::string>{"........", "R..B...."}));
  EXPECT_EQ(ctrl.scores[0], 0);
  EXPECT_EQ(first->cleared, 0);
  EXPECT_EQ(first->saved_state, puzzle_fighter_mode_play__new_piece);
}

TEST_F(SuperMove, JumbleDealsTheSameColoursToTheSameCells) {
  set_board(second, busy_board());
  auto colours = [&](s32 n) {
    std::string s;
    for (s32 i = 0; i < PZ_CELLS && static_cast<s32>(s.size()) < n; ++i)
      if (second->cells[i].type != PZ_EMPTY) s += pz_letter(second->cells[i].type);
    return s;
  };
  std::string before = colours(24);
  const std::string after_all = colours(40).substr(24);
  first->super_strength = 24;
  ASSERT_GT(run_effect(12, first, second), 0);
  std::string after = colours(24);
  EXPECT_EQ(colours(40).substr(24), after_all);  // past the strength nothing changes
  ASSERT_NE(before.find('8'), std::string::npos);
  EXPECT_EQ(after.find('8'), before.find('8'));  // type 8 keeps its place
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  EXPECT_EQ(after, before);
}

TEST_F(SuperMove, DoubleBombSetsOffTwoMutedSpecials) {
  set_board(first, {"RRRRRRRR", "BBBBBBBB"});
  ASSERT_GT(run_effect(6, first, second), 0);
  EXPECT_EQ(count_events(21) + count_events(22), 0);
  EXPECT_EQ(first->special_mute, 0);
  EXPECT_EQ(rows_of(first, 3), (std::vector<std::string>{"........", "........", "BBBBBBBB"}));
}

TEST_F(SuperMove, CleanUpsRemoveTheArtOfAnUnfinishedMove) {
  struct Case {
    s32 row;
    void (*cleanup)();
    std::vector<s32> removed;
  } cases[] = {
      {14, pzsm_rain_dance_cleanup, {PZ_ART_CLOUD, PZ_ART_LIGHTNING}},
      {8, pzsm_edger_cleanup, {PZ_ART_EDGES}},
      {7, pzsm_drill_cleanup, {PZ_ART_DRILL}},
  };
  for (const Case& c : cases) {
    set_board(first, busy_board());
    set_board(second, busy_board());
    first->super_cleanup = nullptr;
    first->super_strength = 4;
    EXPECT_EQ(run_effect(c.row, first, second, 3), -1);
    ASSERT_EQ(first->super_cleanup, c.cleanup) << c.row;
    removed_art.clear();
    first->super_cleanup();
    EXPECT_EQ(removed_art, c.removed) << c.row;
  }
  // Art the display can't make ends the storm at once.
  puzzle_services.art_make = [](pz_art_piece, const pz_board*) -> s32 { return 0; };
  removed_art.clear();
  EXPECT_EQ(run_effect(14, first, second), 1);
  EXPECT_EQ(removed_art, (std::vector<s32>{PZ_ART_CLOUD, PZ_ART_LIGHTNING}));
}

}  // namespace

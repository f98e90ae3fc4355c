// board_test.cpp -- the board rules on boards written as strings: drawing pairs and topping out,
// moves and turns at the walls, gravity, breaker and special passes, the turn's end and its
// attack, counter drops, danger events and the fast drop.

#include "tests/puzzle/puzzle_fixture.h"

namespace {

using Board = PuzzleTest;

TEST_F(Board, FirstDrawFillsBothPairsThenEachDrawTakesTwoEntries) {
  set_sequence({1, 2, 3, 0xF000, 5, 9});
  ASSERT_EQ(puzzle_fighter_get_new_playpieces(first), 1);
  EXPECT_EQ(first->current_pair->piece[0].type, 1u);
  EXPECT_EQ(first->current_pair->piece[1].type, 2u);
  EXPECT_EQ(first->next_pair->piece[0].type, 3u);
  EXPECT_EQ(first->next_pair->piece[1].type, PZ_YELLOW);
  EXPECT_TRUE(first->falling);
  EXPECT_EQ(first->pivot_row, 12);
  EXPECT_EQ(first->pivot_column, 3);
  EXPECT_EQ(first->hover, 30);
  ASSERT_EQ(puzzle_fighter_get_new_playpieces(first), 1);
  EXPECT_EQ(first->current_pair->piece[0].type, 3u);
  EXPECT_EQ(first->next_pair->piece[0].type, 5u);
  EXPECT_EQ(first->next_pair->piece[1].type, PZ_SPECIAL);
  // The index wraps at the sequence's end; the other board keeps its own place.
  puzzle_fighter_get_new_playpieces(first);
  EXPECT_EQ(first->next_pair->piece[0].type, 1u);
  EXPECT_EQ(second->sequence_index, 0);
}

TEST_F(Board, AnAutomaticSpecialEvery30thPairUnlessTheSequenceHasItsOwn) {
  for (bool own : {false, true}) {
    first->pairs_since_special = 0;
    ctrl.sequence_flags = own ? PZ_OWN_SPECIALS : 0;
    s32 specials = 0;
    for (s32 pair = 0; pair < 61; ++pair) {
      puzzle_fighter_get_new_playpieces(first);
      specials += first->next_pair->piece[0].type == PZ_SPECIAL;
      if (pair == 29 && !own) {
        EXPECT_EQ(first->next_pair->piece[0].type, PZ_SPECIAL);
      }
    }
    EXPECT_EQ(specials, own ? 0 : 2);
  }
}

TEST_F(Board, ToppingOutByRow12OrTheSpawnCell) {
  struct Case {
    s32 column;
    s32 state;
    s32 fits;
  } cases[] = {{0, 0, 0}, {7, 0, 0}, {0, 20, 1}, {3, 20, 0}, {3, 0, 0}};
  for (const Case& c : cases) {
    set_board(first, {});
    pz_at(first, 12, c.column)->type = 1;
    pz_at(first, 12, c.column)->state = c.state;
    EXPECT_EQ(puzzle_fighter_get_new_playpieces(first), c.fits) << c.column << " " << c.state;
  }
  set_board(first, {"RRRRRRRR"});
  EXPECT_EQ(puzzle_fighter_get_new_playpieces(first), 1);
}

TEST_F(Board, SidewaysMovesStopAtTheWallsAndAtPieces) {
  struct Case {
    s32 column, orientation, move, expected;
  } cases[] = {
      {0, PZ_UP, PZ_MOVE_LEFT, 0},     {1, PZ_LEFT, PZ_MOVE_LEFT, 1},
      {1, PZ_UP, PZ_MOVE_LEFT, 0},     {7, PZ_UP, PZ_MOVE_RIGHT, 7},
      {6, PZ_RIGHT, PZ_MOVE_RIGHT, 6}, {5, PZ_RIGHT, PZ_MOVE_RIGHT, 6},
      {3, PZ_UP, PZ_MOVE_RIGHT, 3},  // a piece in column 4
  };
  for (const Case& c : cases) {
    set_board(first, {"....B...", "....B...", "....B...", "....B...", "....B...", "....B..."});
    place_pair(first, 3, c.column, c.orientation);
    first->hover = 30;
    first->posted_input = c.move;
    puzzle_fighter_mode_play__drop_sequence(first, second);
    EXPECT_EQ(first->pivot_column, c.expected) << c.column << " " << c.move;
  }
  // Above the board counts as free: a pair with its second piece in row 14 still moves.
  set_board(first, {});
  place_pair(first, 13, 3, PZ_UP);
  first->hover = 30;
  first->posted_input = PZ_MOVE_LEFT;
  puzzle_fighter_mode_play__drop_sequence(first, second);
  EXPECT_EQ(first->pivot_column, 2);
}

TEST_F(Board, TurnsKickSwapRaiseAndLower) {
  struct Case {
    const char* name;
    std::vector<std::string> rows;  // rows 0 up to the pair's row
    s32 row, column, orientation, direction;
    s32 to, to_row, to_column;
    bool swapped;
  } cases[] = {
      {"up to right", {}, 5, 3, PZ_UP, PZ_TURN_CLOCKWISE, PZ_RIGHT, 5, 3, false},
      {"up to left", {}, 5, 3, PZ_UP, PZ_TURN_COUNTER, PZ_LEFT, 5, 3, false},
      {"kicked off the right wall", {}, 5, 7, PZ_UP, PZ_TURN_CLOCKWISE, PZ_RIGHT, 5, 6, false},
      {"kicked off the left wall", {}, 5, 0, PZ_UP, PZ_TURN_COUNTER, PZ_LEFT, 5, 1, false},
      {"flipped in a well",
       {"B.B.....", "B.B....."},
       1,
       1,
       PZ_UP,
       PZ_TURN_CLOCKWISE,
       PZ_DOWN,
       1,
       1,
       false},
      {"swapped between two walls",
       {"B.B....."},
       0,
       1,
       PZ_UP,
       PZ_TURN_CLOCKWISE,
       PZ_UP,
       0,
       1,
       true},
      {"down to left", {}, 5, 3, PZ_DOWN, PZ_TURN_CLOCKWISE, PZ_LEFT, 5, 3, false},
      {"down flipped up",
       {"B.B.....", "B.B....."},
       1,
       1,
       PZ_DOWN,
       PZ_TURN_COUNTER,
       PZ_UP,
       1,
       1,
       false},
      {"right down", {}, 5, 3, PZ_RIGHT, PZ_TURN_CLOCKWISE, PZ_DOWN, 5, 3, false},
      {"right raised", {"...B...."}, 1, 3, PZ_RIGHT, PZ_TURN_CLOCKWISE, PZ_DOWN, 2, 3, false},
      {"left raised", {"...B...."}, 1, 3, PZ_LEFT, PZ_TURN_COUNTER, PZ_DOWN, 2, 3, false},
      {"right up", {}, 5, 3, PZ_RIGHT, PZ_TURN_COUNTER, PZ_UP, 5, 3, false},
      {"no raise from row 13", {}, 13, 3, PZ_RIGHT, PZ_TURN_CLOCKWISE, PZ_RIGHT, 13, 3, true},
      {"no turn up in row 13", {}, 13, 3, PZ_LEFT, PZ_TURN_CLOCKWISE, PZ_LEFT, 13, 3, true},
  };
  for (const Case& c : cases) {
    set_board(first, c.rows);
    if (c.name == std::string("no raise from row 13")) {
      set_board(first, {});
      for (s32 row = 0; row < 13; ++row) pz_at(first, row, 3)->type = 3;
    }
    place_pair(first, c.row, c.column, c.orientation);
    puzzle_fighter_rotate_drop_pieces(c.direction, first);
    EXPECT_EQ(first->orientation, c.to) << c.name;
    EXPECT_EQ(first->pivot_row, c.to_row) << c.name;
    EXPECT_EQ(first->pivot_column, c.to_column) << c.name;
    EXPECT_EQ(first->current_pair->piece[0].type, c.swapped ? 2u : 1u) << c.name;
  }
  // A raised pair turned back to a side comes down its row again.
  set_board(first, {"...B...."});
  first->turn_flags = 0;
  place_pair(first, 1, 3, PZ_RIGHT);
  puzzle_fighter_rotate_drop_pieces(PZ_TURN_CLOCKWISE, first);
  ASSERT_EQ(first->pivot_row, 2);
  ASSERT_TRUE(first->turn_flags & PZ_RAISED);
  puzzle_fighter_rotate_drop_pieces(PZ_TURN_CLOCKWISE, first);
  EXPECT_EQ(first->orientation, PZ_LEFT);
  EXPECT_EQ(first->pivot_row, 1);
  EXPECT_FALSE(first->turn_flags & PZ_RAISED);
}

TEST_F(Board, APairPushedAboveTheBoardWritesOnlyItsPiecesInside) {
  set_board(first, {});
  for (s32 row = 0; row < 13; ++row) pz_at(first, row, 3)->type = 3;
  place_pair(first, 13, 3, PZ_UP, 'R', 'G');
  first->posted_input = PZ_FAST_DROP;
  puzzle_fighter_mode_play__drop_sequence(first, second);
  EXPECT_FALSE(first->falling);
  EXPECT_EQ(pz_at(first, 13, 3)->type, 1u);
  EXPECT_EQ(first->state, puzzle_fighter_mode_play__collapse_holes);
}

TEST_F(Board, GravityDropsPiecesIntoHolesWithFallOffsets) {
  set_board(first, {"..R.....", "........", "..G.....", "..B.....", "........", "Y......."});
  pz_at(first, 0, 0)->state = 10;  // being cleared: a hole
  EXPECT_EQ(puzzle_fighter_fill_holes(first), 1);
  // The clearing cell stays for the display to empty; the pieces above a hole fall into it.
  EXPECT_EQ(rows_of(first, 6), (std::vector<std::string>{"........", "........", "........",
                                                         "..R.....", "..G.....", "Y.B....."}));
  EXPECT_EQ(pz_at(first, 0, 2)->fall_offset, 50);
  EXPECT_EQ(pz_at(first, 1, 2)->fall_offset, 50);
  EXPECT_EQ(pz_at(first, 2, 2)->fall_offset, 75);
  EXPECT_TRUE(first->board_flags & PZ_MOVING);
  // Still falling on screen: gravity reports it until the display has counted the offsets out.
  EXPECT_EQ(puzzle_fighter_fill_holes(first), 1);
  finish_display(first);
  EXPECT_EQ(puzzle_fighter_fill_holes(first), 0);
  EXPECT_FALSE(first->board_flags & PZ_BOARD_EMPTY);
  set_board(first, {});
  EXPECT_EQ(puzzle_fighter_fill_holes(first), 0);
  EXPECT_TRUE(first->board_flags & PZ_BOARD_EMPTY);
}

TEST_F(Board, BreakersTakeTheirColourThroughGemsAndSameColouredBreakers) {
  // The red breaker takes its gems and the red breaker beside it; the green breaker stays; the
  // red breaker at the right is reached only through gems and is taken by its own scan.
  set_board(first, {"g...R..Y", "rrRRRr.."});
  EXPECT_EQ(puzzle_fighter_find_match(first), 1);
  auto state = [&](s32 row, s32 column) { return pz_at(first, row, column)->state; };
  for (s32 column = 0; column < 6; ++column) EXPECT_EQ(state(0, column), 43) << column;
  EXPECT_EQ(state(1, 4), 43);
  EXPECT_EQ(state(1, 0), 0);
  EXPECT_EQ(state(1, 7), 0);
  EXPECT_EQ(pz_at(first, 0, 0)->type, 1u);  // breakers become gems of their colour
  EXPECT_EQ(pz_at(first, 0, 0)->clearing_art, pz_clearing_art(1));
  EXPECT_EQ(first->cleared, 7);
  EXPECT_EQ(ctrl.scores[0], 7);
  // A breaker without a match stays, and a pass with nothing to do finds nothing.
  set_board(first, {"bR......"});
  EXPECT_EQ(puzzle_fighter_find_match(first), 0);
  EXPECT_EQ(pz_at(first, 0, 0)->type, 7u);
  // A frozen gem blocks the fill.
  set_board(first, {"rRR....."});
  pz_at(first, 0, 1)->flags = PZ_CELL_FROZEN;
  EXPECT_EQ(puzzle_fighter_find_match(first), 0);
}

TEST_F(Board, ASpecialOnTheFloorGives48AndNoClear) {
  set_board(first, {"*R......"});
  EXPECT_EQ(puzzle_fighter_find_match(first), 1);
  EXPECT_FLOAT_EQ(first->super_bar, 48.0f);
  EXPECT_EQ(count_events(22), 1);
  EXPECT_EQ(first->cleared, 0);
  EXPECT_EQ(pz_at(first, 0, 1)->state, 0);
  // Through the state functions the turn ends without a chain.
  first->state = puzzle_fighter_mode_play__breakers;
  finish_display(first);
  first->state(first, second);
  EXPECT_EQ(first->chain, 0);
}

TEST_F(Board, ASpecialClearsItsColourWithTheColoursBreakers) {
  set_board(first, {"...*....", "Y..Y.y.R", "y.RR.B.Y"});
  EXPECT_EQ(puzzle_fighter_find_superbreaker(first), 5);
  EXPECT_EQ(count_events(21), 1);
  EXPECT_EQ(rows_of(first, 3), (std::vector<std::string>{"...Y....", "Y..Y.Y.R", "Y.RR.B.Y"}));
  EXPECT_EQ(pz_at(first, 1, 5)->state, 43);
  EXPECT_EQ(pz_at(first, 0, 2)->state, 0);
  // Over a type 8 the yellow breakers and the type 8 pieces go.
  set_board(first, {"...*....", "...8y8Y."});
  EXPECT_EQ(puzzle_fighter_find_superbreaker(first), 3);
  EXPECT_EQ(pz_at(first, 0, 6)->state, 0);
  // A muted special sends no event.
  events.clear();
  set_board(first, {"...*....", "...R...."});
  first->special_mute = 1;
  puzzle_fighter_find_superbreaker(first);
  EXPECT_EQ(first->special_mute, 0);
  EXPECT_EQ(count_events(21), 0);
}

TEST_F(Board, TwoSpecialsGoOffInOnePass) {
  set_board(first, {"*.....*.", "R...B.B*", "R...B.BB"});
  EXPECT_EQ(puzzle_fighter_find_match(first), 1);
  EXPECT_EQ(pz_at(first, 2, 0)->state, 43);
  EXPECT_EQ(pz_at(first, 1, 7)->state, 43);
  EXPECT_EQ(pz_at(first, 2, 6)->state, 0);  // the third waits for the next pass
  EXPECT_EQ(pz_at(first, 1, 6)->state, 43);
  EXPECT_EQ(first->board_flags & PZ_SPECIAL_COUNT, 0);  // set and cleared by its sound
  EXPECT_EQ(first->shake, 40);
  EXPECT_EQ(first->cleared, 7);
  EXPECT_EQ(ctrl.scores[0], 7);
}

TEST_F(Board, AChainMultipliesTheAttackAndFillsTheBar) {
  first->cleared = 10;
  first->last_chain = 3;
  first->super_fill = 10.0f;
  first->super_bar = 100.0f;
  EXPECT_EQ(puzzle_fighter_mode_play__new_piece(first, second), 1);
  EXPECT_EQ(second->pending_drops, 25);  // whole part of 2.5 x 10
  EXPECT_EQ(first->best_attack, 25);
  EXPECT_EQ(first->best_chain, 3);
  EXPECT_FLOAT_EQ(first->super_bar, 0.0f);  // 200 reached the full bar
  EXPECT_EQ(first->super_armed, 27);
  EXPECT_EQ(count_events(25), 1);
  EXPECT_TRUE(first->turn_flags & PZ_WAITED);
  // The next call draws the pair: no event 24 after an attack, and event 4 with the balance.
  set_board(second, {"RRRRRRRR", "RRRRRRRR"});
  ctrl.mode_flags = PZ_FIRST_PAIR_DRAWN;
  EXPECT_EQ(puzzle_fighter_mode_play__new_piece(first, second), 1);
  EXPECT_EQ(count_events(24), 0);
  ASSERT_EQ(count_events(4), 1);
  EXPECT_NEAR(events.back().a, -0.4074f, 1e-4);  // 2.2 x (0 - 16 / 86.4)
  EXPECT_EQ(first->state, puzzle_fighter_mode_play__drop_sequence);
  // A turn without an attack sends event 24.
  first->turn_flags = 0;
  puzzle_fighter_mode_play__new_piece(first, second);
  puzzle_fighter_mode_play__new_piece(first, second);
  EXPECT_EQ(count_events(24), 1);
}

TEST_F(Board, CounterDropsFallInWavesAndTopOutWithoutRoom) {
  set_sequence({1, 2, 5, 9, 8});
  set_board(first, {"R.RRRRRR"});
  first->pending_drops = 3;
  first->state = puzzle_fighter_mode_play__counter_drops;
  // The lowest row with room is row 0: one piece into column 1, from the drop index down.
  EXPECT_EQ(puzzle_fighter_mode_play__counter_drops(first, second), 1);
  EXPECT_EQ(first->pending_drops, 2);
  EXPECT_EQ(pz_at(first, 0, 1)->type, 1u);
  EXPECT_EQ(first->wave_delay, 3);  // fall interval 30
  finish_display(first);
  for (s32 i = 0; i < 4; ++i) puzzle_fighter_mode_play__counter_drops(first, second);
  // Row 1: every column; the drop index wrapped to the end, skipping the special; 8 falls as 4.
  EXPECT_EQ(pz_at(first, 1, 0)->type, 4u);
  EXPECT_EQ(pz_at(first, 1, 1)->type, 1u);  // 5, a red breaker, falls as a red gem
  EXPECT_EQ(first->pending_drops, 0);
  finish_display(first);
  EXPECT_EQ(puzzle_fighter_mode_play__counter_drops(first, second), 1);
  EXPECT_EQ(first->state, puzzle_fighter_mode_play__breakers);
  // A full board has no room: the drops top it out.
  std::vector<std::string> full(14, "RRRRRRRR");
  set_board(first, full);
  first->pending_drops = 1;
  first->wave_delay = 0;
  EXPECT_EQ(puzzle_fighter_mode_play__counter_drops(first, second), 0);
}

TEST_F(Board, DangerEventsOncePerRound) {
  std::vector<std::string> high(11, "RRRRRR..");
  high.insert(high.begin(), "RRRRRR..");
  set_board(first, high);
  puzzle_fighter_calc_center_weight(first);
  puzzle_fighter_calc_center_weight(first);
  EXPECT_EQ(count_events(8), 1);
  EXPECT_FLOAT_EQ(first->centre_weight, 72.0f / 86.4f);
  set_board(first, {"RRRRRRRR"});
  puzzle_fighter_calc_center_weight(first);
  puzzle_fighter_calc_center_weight(first);
  EXPECT_EQ(count_events(9), 1);
  std::vector<std::string> three(11, "RRR.....");
  set_board(first, three);
  puzzle_fighter_calc_center_weight(first);
  puzzle_fighter_calc_center_weight(first);
  EXPECT_EQ(count_events(23), 1);
  EXPECT_EQ(count_events(8), 1);
}

TEST_F(Board, AFastDropFallsARowATickAndSkipsTheLock) {
  set_board(first, {});
  place_pair(first, 5, 3, PZ_UP);
  first->fall_count = 30;
  for (s32 tick = 0; tick < 5; ++tick) {
    first->posted_input = PZ_FAST_DROP;
    puzzle_fighter_mode_play__drop_sequence(first, second);
    EXPECT_EQ(first->pivot_row, 4 - tick);
  }
  first->posted_input = PZ_FAST_DROP;
  puzzle_fighter_mode_play__drop_sequence(first, second);
  EXPECT_FALSE(first->falling);
  EXPECT_EQ(rows_of(first, 2), (std::vector<std::string>{"...G....", "...R...."}));
  // Without a fast drop the landed pair waits out the lock.
  set_board(first, {});
  place_pair(first, 0, 3, PZ_UP);
  s32 ticks = 0;
  while (first->falling && ticks < 100) {
    puzzle_fighter_mode_play__drop_sequence(first, second);
    ++ticks;
  }
  EXPECT_EQ(ticks, 11);
}

TEST_F(Board, TheDropButtonHeldBecomesAFastDropAfterTheHover) {
  set_board(first, {});
  place_pair(first, 8, 3, PZ_UP);
  first->hover = 1;
  first->fall_count = 0;
  held.insert({0, PZ_PAD_LUP});
  s32 row = first->pivot_row;
  std::vector<s32> rows;
  for (s32 tick = 0; tick < 8; ++tick) {
    puzzle_fighter_mode_play__drop_sequence(first, second);
    rows.push_back(first->pivot_row);
  }
  EXPECT_TRUE(ctrl.mode_flags & PZ_BUTTON_PRESSED);
  // The held button counts 4, 3, 2, 1 and then drops a row each tick.
  EXPECT_EQ(rows.back(), rows[4] - 3) << row;
}

TEST_F(Board, ATurnCycleClearsEndsWithEventsAndDrawsTheNextPair) {
  set_board(first, {"RR......"});
  pz_at(first, 0, 0)->type = 5;  // a red breaker beside a red gem
  first->state = puzzle_fighter_mode_play__collapse_holes;
  first->turn_flags = 0;
  for (s32 tick = 0; tick < 20 && first->state != puzzle_fighter_mode_play__drop_sequence; ++tick) {
    first->state(first, second);
    settle_display(first);
    finish_display(first);
  }
  EXPECT_EQ(first->state, puzzle_fighter_mode_play__drop_sequence);
  EXPECT_EQ(count_events(12), 1);
  EXPECT_EQ(events[0].a, 2.0f);
  EXPECT_EQ(count_events(5), 1);  // the board was left empty
  EXPECT_EQ(second->pending_drops, 2);
  EXPECT_FLOAT_EQ(first->super_bar, 24.0f);
}

TEST_F(Board, EmptyOrSpecialsOnlySequencesEndEveryLoop) {
  for (const std::vector<s32>& values : {std::vector<s32>{}, std::vector<s32>{9, 9, 9}}) {
    set_sequence(values);
    set_board(first, {});
    EXPECT_EQ(puzzle_fighter_get_new_playpieces(first), 1);
    first->pending_drops = 2;
    first->wave_delay = 0;
    EXPECT_EQ(puzzle_fighter_mode_play__counter_drops(first, second), 1);
    EXPECT_EQ(first->pending_drops, 0);
    EXPECT_EQ(first->state, puzzle_fighter_mode_play__breakers);
  }
}

TEST_F(Board, QueriesReadTheBoardsAndScores) {
  set_board(first, {"R.......", "RB......"});
  set_board(second, {"R......."});
  s32 a = 0, b = 0;
  puzzle_fighter_get_num_blocks_on_screen(&a, &b);
  EXPECT_EQ(a, 3);
  EXPECT_EQ(b, 1);
  first->super_bar = 92.5f;
  EXPECT_FLOAT_EQ(puzzle_fighter_get_super_bar_level(0), 0.5f);
  first->super_armed = 3;
  EXPECT_FLOAT_EQ(puzzle_fighter_get_super_bar_level(0), 1.0f);
  for (auto [s0, s1, expected] : {std::tuple{166, 100, 0}, {165, 100, 2}, {0, 66, 1}}) {
    ctrl.scores[0] = s0;
    ctrl.scores[1] = s1;
    EXPECT_EQ(puzzle_fighter_plyr_winning_big_based_on_points(), expected);
  }
  char text[16];
  pz_score_text(0, text, sizeof text);
  EXPECT_STREQ(text, "0");
  pz_score_text(42, text, sizeof text);
  EXPECT_STREQ(text, "4200");
  puzzle_ctrl = nullptr;
  EXPECT_FLOAT_EQ(puzzle_fighter_get_super_bar_level(0), 0.0f);
}

}  // namespace

// ai_test.cpp -- the computer player on boards written as strings: skill and manner of play, the
// rhythms of moves and pauses, the hurry, plans on crafted boards, the super-move tests, and a
// seeded match of two computer boards.

#include "fight/game/game_info.h"
#include "tests/puzzle/puzzle_fixture.h"

namespace {

class PuzzleAi : public PuzzleTest {
 protected:
  void SetUp() override {
    PuzzleTest::SetUp();
    g_game_info.flags[4] = 0;
    pz_loss_in_a_row = 0;
    first->ai_pause_length = 2;
  }
  void TearDown() override {
    g_game_info.flags[4] = 0;
    pz_loss_in_a_row = 0;
    PuzzleTest::TearDown();
  }
  // The next randu0(3) rolls of decide_move: 1 (no wrong-way move) unless given.
  static void rolls(std::vector<u32> values) {
    std::vector<u16> draws;
    for (u32 k : values) draws.push_back(randu0_draw(3, k));
    random_script(draws.data(), static_cast<u32>(draws.size()));
  }
  // Decides `n` moves with rolls of 1, the plan already made.
  std::vector<s32> moves(s32 n) {
    rolls(std::vector<u32>(n, 1));
    std::vector<s32> out;
    for (s32 i = 0; i < n; ++i) out.push_back(pz_ai_decide_move(first));
    return out;
  }
  // The pair at the top with a plan: the target (column, orientation).
  void aim(s32 skill, s32 column, s32 orientation, s32 target_column, s32 target_orientation) {
    place_pair(first, 12, column, orientation);
    first->ai_skill = skill;
    first->ai_state = 3;
    first->plan_flags = 0;
    first->ai_target_column = target_column;
    first->ai_target_orientation = target_orientation;
    first->ai_side_step = first->ai_turn_step = first->ai_drop_step = first->ai_pause = 0;
  }
  void plan(const std::vector<std::string>& rows, char pivot, char other, s32 skill = 2,
            s32 state = 3) {
    set_board(first, rows);
    place_pair(first, 12, 3, PZ_UP, pivot, other);
    first->ai_skill = skill;
    first->ai_state = state;
    pz_ai_decide_match(first);
  }
  s32 fires(s32 move) {
    first->super_move = move;
    return pz_ai_fire_super(first, second);
  }
};

TEST_F(PuzzleAi, SkillFollowsTheRungLessOneForEveryFiveLossesInARowAtLowDifficulty) {
  struct Case {
    s32 rung, difficulty, losses, skill;
  } cases[] = {{3, 2, 4, 3},  {3, 2, 5, 2},  {3, 1, 10, 1}, {3, 0, 19, 0},
               {1, 2, 15, 0}, {3, 3, 10, 3}, {9, 0, 0, 5},  {-2, 1, 0, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(pz_ai_skill(c.rung, c.difficulty, c.losses), c.skill)
        << c.rung << " " << c.difficulty << " " << c.losses;
}

TEST_F(PuzzleAi, SetUpTakesTheBaseStateByRoundWinsAndThePauseByDifficulty) {
  struct Case {
    s32 rung, difficulty, losses, wins0, wins1;
    s32 skill, base, pause;
  } cases[] = {
      {2, 1, 0, 0, 0, 2, 3, 5},  {2, 1, 0, 1, 0, 2, 1, 5}, {3, 2, 0, 1, 0, 3, 0, 3},
      {4, 2, 0, 1, 1, 4, 0, 2},  {4, 3, 0, 1, 0, 4, 3, 1}, {5, 3, 0, 0, 0, 5, 3, 0},
      {4, 2, 10, 0, 1, 2, 1, 4},
  };
  for (const Case& c : cases) {
    pz_loss_in_a_row = c.losses;
    first->round_wins = c.wins0;
    second->round_wins = c.wins1;
    second->ai_state = -1;
    pz_ai_setup(second, c.rung, c.difficulty);
    EXPECT_EQ(second->ai_skill, c.skill) << c.rung << " " << c.difficulty;
    EXPECT_EQ(second->ai_base_state, c.base) << c.rung << " " << c.difficulty;
    EXPECT_EQ(second->ai_state, c.base);
    EXPECT_EQ(second->ai_pause_length, c.pause) << c.rung << " " << c.difficulty;
  }
  // A demonstration plays normally at skill 2 and keeps the pause the mode gave it.
  g_game_info.flags[4] = GI4_ATTRACT_DEMO;
  second->ai_pause_length = 4;
  pz_ai_setup(second, 5, 0);
  EXPECT_EQ(second->ai_skill, 2);
  EXPECT_EQ(second->ai_state, 3);
  EXPECT_EQ(second->ai_pause_length, 4);
}

TEST_F(PuzzleAi, NewPairReturnsToTheBaseStateOnALowOrThinBoard) {
  first->ai_base_state = 1;
  first->ai_side_step = first->ai_turn_step = first->ai_drop_step = first->ai_pause = 3;
  first->plan_flags = PZ_PLAN_PAIR;
  // 24 gems up to row 5: normal play stays.
  set_board(first, {"RRRR....", "GGGG....", "RRRR....", "GGGG....", "BBBB....", "YYYY...."});
  first->ai_state = 3;
  pz_ai_new_pair(first);
  EXPECT_EQ(first->ai_state, 3);
  EXPECT_EQ(first->ai_side_step + first->ai_turn_step + first->ai_drop_step + first->ai_pause, 0);
  EXPECT_EQ(first->plan_flags, 0);
  // Highest row 4, or only 16 gems (breakers don't count as gems): back to the base state.
  for (auto rows :
       {std::vector<std::string>{"RRRRR...", "GGGGG...", "RRRRR...", "GGGGG...", "BBBBB..."},
        std::vector<std::string>{"rrrr....", "gggg....", "RRRR....", "GGGG....", "BBBB....",
                                 "YYYY...."}}) {
    set_board(first, rows);
    first->ai_state = 3;
    pz_ai_new_pair(first);
    EXPECT_EQ(first->ai_state, 1);
  }
}

TEST_F(PuzzleAi, SideMovesFollowTheSkillsRhythm) {
  struct Case {
    s32 skill;
    std::vector<s32> moves;
  } cases[] = {
      {0, {0, 1, 0, 1, 0, 1, 0, 1, 0, 0, 1}},
      {2, {1, 0, 1, 1, 0, 1, 0}},
      {3, {1, 0, 1, 1, 0, 1}},
  };
  for (const Case& c : cases) {
    aim(c.skill, 6, PZ_UP, 0, PZ_UP);
    first->ai_pause = 0;
    EXPECT_EQ(moves(static_cast<s32>(c.moves.size())), c.moves) << c.skill;
  }
  // A wait reloads the pause.
  aim(2, 6, PZ_UP, 0, PZ_UP);
  moves(2);
  EXPECT_EQ(first->ai_pause, 2);
  // Skills 4 and 5 never wait; neither does a tower builder, though it reloads its pause.
  for (s32 skill : {4, 5}) {
    aim(skill, 6, PZ_UP, 0, PZ_UP);
    EXPECT_EQ(moves(7), std::vector<s32>(7, PZ_MOVE_LEFT)) << skill;
  }
  aim(0, 6, PZ_UP, 0, PZ_UP);
  first->ai_state = 1;
  EXPECT_EQ(moves(4), std::vector<s32>(4, PZ_MOVE_LEFT));
  EXPECT_EQ(first->ai_pause, 2);
}

TEST_F(PuzzleAi, ARollOfZeroOnCodeThreeMovesOrTurnsTheWrongWay) {
  aim(0, 4, PZ_UP, 0, PZ_UP);
  rolls({0, 0, 0, 0, 1});
  std::vector<s32> got;
  for (s32 i = 0; i < 5; ++i) got.push_back(pz_ai_decide_move(first));
  EXPECT_EQ(got, (std::vector<s32>{0, 1, 0, PZ_MOVE_RIGHT, 0}));
  aim(0, 3, PZ_UP, 3, PZ_RIGHT);
  rolls({1, 1, 1, 0});
  got.clear();
  for (s32 i = 0; i < 4; ++i) got.push_back(pz_ai_decide_move(first));
  EXPECT_EQ(got, (std::vector<s32>{0, PZ_TURN_CLOCKWISE, 0, PZ_TURN_COUNTER}));
}

TEST_F(PuzzleAi, TurnsTakeTheShortWayTowardTheTarget) {
  struct Case {
    s32 from, to, direction;
  } cases[] = {
      {PZ_UP, PZ_RIGHT, PZ_TURN_CLOCKWISE},   {PZ_UP, PZ_DOWN, PZ_TURN_CLOCKWISE},
      {PZ_UP, PZ_LEFT, PZ_TURN_COUNTER},      {PZ_RIGHT, PZ_UP, PZ_TURN_COUNTER},
      {PZ_DOWN, PZ_UP, PZ_TURN_COUNTER},      {PZ_LEFT, PZ_UP, PZ_TURN_CLOCKWISE},
      {PZ_RIGHT, PZ_LEFT, PZ_TURN_CLOCKWISE}, {PZ_LEFT, PZ_RIGHT, PZ_TURN_COUNTER},
  };
  for (const Case& c : cases) {
    aim(5, 3, c.from, 3, c.to);
    EXPECT_EQ(moves(1)[0], c.direction) << c.from << " " << c.to;
  }
  // At column 1 with the target at the wall, the pair turns before it moves.
  aim(5, 1, PZ_UP, 0, PZ_LEFT);
  EXPECT_EQ(moves(1)[0], PZ_TURN_COUNTER);
  aim(5, 6, PZ_UP, 7, PZ_RIGHT);
  EXPECT_EQ(moves(1)[0], PZ_TURN_CLOCKWISE);
  aim(5, 5, PZ_UP, 7, PZ_RIGHT);
  EXPECT_EQ(moves(1)[0], PZ_MOVE_RIGHT);
}

TEST_F(PuzzleAi, InPlaceTheDropFollowsItsRhythm) {
  struct Case {
    s32 skill;
    bool demo;
    std::vector<s32> moves;
    std::vector<s32> pauses;
  } cases[] = {
      // The end code makes no move and leaves the pause as the step before set it.
      {0, false, {0, 3, 0, 0}, {2, 6, 6, 2}},
      {2, false, {0, 3, 0, 0, 9, 0}, {2, 6, 2, 2, 30, 30}},
      {4, false, {0, 0, 0, 9, 0}, {2, 2, 2, 30, 30}},
      {5, false, {3, 0, 9, 0, 3}, {6, 2, 30, 30, 6}},
      // A demonstration waits 5 once a pair, then drops two tables on.
      {2, true, {0, 0, 0, 0, 9}, {5, 2, 2, 2, 30}},
  };
  for (const Case& c : cases) {
    g_game_info.flags[4] = c.demo ? GI4_ATTRACT_DEMO : 0;
    aim(c.skill, 3, PZ_UP, 3, PZ_UP);
    std::vector<s32> got, pauses;
    for (size_t i = 0; i < c.moves.size(); ++i) {
      first->posted_input = PZ_MOVE_NONE;  // the falling pair takes what was posted
      got.push_back(moves(1)[0]);
      pauses.push_back(first->ai_pause);
    }
    EXPECT_EQ(got, c.moves) << c.skill << " " << c.demo;
    EXPECT_EQ(pauses, c.pauses) << c.skill << " " << c.demo;
  }
  // A pair still turning on screen: skills up to 2 wait, skill 3 drops.
  g_game_info.flags[4] = 0;
  for (s32 skill : {2, 3}) {
    aim(skill, 3, PZ_UP, 3, PZ_UP);
    first->turn_angle = 0.5f;
    first->ai_drop_step = 1;
    EXPECT_EQ(moves(1)[0], skill == 2 ? 0 : PZ_MOVE_DOWN);
  }
}

TEST_F(PuzzleAi, TheComputerHurriesWhenRow11FillsNearTheMiddle) {
  struct Case {
    s32 skill, column, hurry;
  } cases[] = {{0, 3, 1}, {1, 2, 0}, {2, 2, 1},  {2, 5, 0},  {3, 1, 1},
               {3, 0, 0}, {3, 6, 0}, {4, -1, 1}, {5, -1, 1}, {1, -1, 0}};
  for (const Case& c : cases) {
    set_board(first, {});
    if (c.column >= 0) pz_at(first, 11, c.column)->type = 1;
    first->ai_skill = c.skill;
    EXPECT_EQ(pz_ai_check_no_pause(first), c.hurry ? 0 : 1) << c.skill << " " << c.column;
  }
}

TEST_F(PuzzleAi, ASpecialGoesToTheFloorOrOntoTheMostCommonColour) {
  struct Case {
    std::vector<std::string> rows;
    char pivot, other;
    s32 column, orientation;
  } cases[] = {
      {{"GG.GGGGG"}, '*', 'R', 2, PZ_UP},
      {{"GG.GGGGG"}, 'R', '*', 2, PZ_DOWN},
      {{"GG.GGGGG"}, '*', '*', 2, PZ_UP},
      // Green is the most common: the first hole standing on green.
      {{"GGGG.RRR", "GGGGGRRR"}, '*', 'R', 4, PZ_UP},
      {{"RRRR.GGG", "RRRRGGGG"}, '*', 'R', 0, PZ_UP},
      // Nothing to stand on: one past the right edge.
      {std::vector<std::string>(12, "BBBBBBBB"), '*', 'R', 8, PZ_UP},
  };
  for (const Case& c : cases) {
    plan(c.rows, c.pivot, c.other);
    EXPECT_EQ(first->ai_target_column, c.column) << c.rows[0] << " " << c.pivot;
    EXPECT_EQ(first->ai_target_orientation, c.orientation) << c.rows[0] << " " << c.pivot;
  }
}

TEST_F(PuzzleAi, TowersBuildTheirColumnsAndPlaceBreakersBesideThem) {
  struct Case {
    std::vector<std::string> rows;
    char pivot, other;
    s32 state, column, orientation, state_after;
  } cases[] = {
      {{}, 'R', 'G', 0, 3, PZ_UP, 0},
      {{"...B....", "...B....", "...B....", "...B....", "...B....", "...B....", "...B....",
        "...B...."},
       'R',
       'G',
       0,
       4,
       PZ_UP,
       0},
      {{}, 'r', 'G', 0, 3, PZ_UP, 0},  // state 0 ignores the breaker
      {{}, 'R', 'G', 1, 0, PZ_UP, 1},
      // Both breakers in an empty breaker column stay upright.
      {{}, 'r', 'r', 1, 3, PZ_UP, 1},
      // The pivot breaker would land on red: on to column 6, the second piece toward the green.
      {{"...R.G.."}, 'r', 'G', 1, 6, PZ_LEFT, 1},
      // The second piece a breaker: the pivot goes beside the column, on its red side.
      {{"..R....."}, 'R', 'g', 1, 2, PZ_RIGHT, 1},
      {{"....R..."}, 'R', 'g', 1, 4, PZ_LEFT, 1},
      // Different breakers over the pivot's colour: the pivot on top.
      {{"...B...."}, 'b', 'r', 1, 3, PZ_DOWN, 1},
      // Over 32 gems: normal play.
      {{"RRRRRRRR", "GGGGGGGG", "RRRRRRRR", "GGGGGGGG", "B......."}, 'r', 'G', 2, -2, -2, 3},
  };
  for (const Case& c : cases) {
    plan(c.rows, c.pivot, c.other, 2, c.state);
    if (c.column != -2) {
      EXPECT_EQ(first->ai_target_column, c.column) << c.pivot << c.other << " " << c.state;
      EXPECT_EQ(first->ai_target_orientation, c.orientation) << c.pivot << c.other;
    }
    EXPECT_EQ(first->ai_state, c.state_after) << c.pivot << c.other << " " << c.state;
  }
}

TEST_F(PuzzleAi, TheLookAheadCountsJoinedCellsFromEachLanding) {
  set_board(first, {".....R..", "B.G..R.B"});
  place_pair(first, 12, 3, PZ_UP, 'R', 'G');
  pz_ai_result results[2][PZ_COLUMNS];
  EXPECT_EQ(pz_ai_match_precalc(first, results), 0);
  // Red: beside and on the red column; green: around the green gem. Column 4 and 6 rest on the
  // floor beside a piece of row 0; nothing joins the others.
  const s32 red[8][2] = {{-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}, {3, 0}, {3, 1}, {3, 0}, {-1, 0}};
  const s32 green[8][2] = {{-1, 0}, {2, 0}, {2, 0}, {2, 0}, {-1, 0}, {-1, 1}, {-1, 0}, {-1, 0}};
  for (s32 column = 0; column < PZ_COLUMNS; ++column) {
    EXPECT_EQ(results[0][column].score, red[column][0]) << column;
    EXPECT_EQ(results[1][column].score, green[column][0]) << column;
    if (results[0][column].score >= 0) {
      EXPECT_EQ(results[0][column].row, red[column][1]);
    }
  }
  // A piece in the pivot's row cuts off what lies beyond it.
  pz_at(first, 12, 5)->type = 3;
  pz_ai_match_precalc(first, results);
  EXPECT_EQ(results[0][4].score, 3);
  EXPECT_EQ(results[0][5].score, -1);
  EXPECT_EQ(results[0][6].score, -1);
  // An empty board: nothing rests anywhere.
  set_board(first, {});
  EXPECT_EQ(pz_ai_match_precalc(first, results), PZ_ROWS);
}

TEST_F(PuzzleAi, NormalPlayAimsTheBetterPieceAndLaysThePairBesideIt) {
  struct Case {
    std::vector<std::string> rows;
    char pivot, other;
    s32 skill, column, orientation;
  } cases[] = {
      // From skill 2 the better piece stands upright at the bottom: red joins three.
      {{".....R..", "B.G..R.B"}, 'R', 'G', 2, 4, PZ_UP},
      // The green second piece scores best (three columns tie: the first).
      {{"B.GG.R.B"}, 'R', 'G', 2, 1, PZ_DOWN},
      // Below skill 2 the pair lies down: the green second piece on the pivot's left.
      {{".....R..", "B.G..R.B"}, 'R', 'G', 1, 4, PZ_LEFT},
      // The green second piece chosen: the pair moves right of it, the pivot beside.
      {{"B.GG.R.B"}, 'R', 'G', 1, 2, PZ_LEFT},
      // One colour: upright.
      {{".....R..", "B.G..R.B"}, 'R', 'R', 1, 4, PZ_UP},
      // A red run over green under the breaker's green beats a bigger red group from skill 2;
      // below, the bigger group with the breaker upright over it.
      {{"......R.", ".R....G.", "RR....B."}, 'R', 'g', 2, 6, PZ_UP},
      {{"......R.", ".R....G.", "RR....B."}, 'R', 'g', 1, 0, PZ_UP},
      // Nothing joins on a low board: the layout table by the colours.
      {{"BBBBBBBB"}, 'R', 'G', 2, 5, PZ_LEFT},
      {{}, 'Y', 'B', 2, 1, PZ_LEFT},
  };
  for (const Case& c : cases) {
    plan(c.rows, c.pivot, c.other, c.skill);
    EXPECT_EQ(first->ai_target_column, c.column) << c.rows[0] << " " << c.pivot << c.other;
    EXPECT_EQ(first->ai_target_orientation, c.orientation) << c.rows[0] << " " << c.pivot;
    EXPECT_EQ(first->plan_flags & PZ_PLAN_NEW_TARGET, 0);
  }
}

TEST_F(PuzzleAi, TheSecondBoardReadsTheLayoutTableWithItsColoursMirrored) {
  for (pz_board* board : {first, second}) {
    set_board(board, {});
    place_pair(board, 12, 3, PZ_UP, 'R', 'G');
    board->ai_state = 3;
    pz_ai_decide_match(board);
  }
  EXPECT_EQ(first->ai_target_column, 5);  // (red, green): orientation 3, column 5
  EXPECT_EQ(first->ai_target_orientation, PZ_LEFT);
  EXPECT_EQ(second->ai_target_column, 4);  // read as (green, red): orientation 1, column 4
  EXPECT_EQ(second->ai_target_orientation, PZ_RIGHT);
}

TEST_F(PuzzleAi, AHoleWithBothSidesTakenIsAimedAtUpright) {
  // Twelve rows of blue with one hole; nothing joins red or green.
  std::vector<std::string> rows(12, "BBBBBBBB");
  rows[6] = "BBBB.BBB";
  plan(rows, 'R', 'G');
  EXPECT_EQ(first->ai_target_column, 4);
  EXPECT_EQ(first->ai_target_orientation, PZ_UP);
  // A hole with room beside it: the pair lies down into it.
  rows[6] = "BBBB..BB";
  plan(rows, 'R', 'G');
  EXPECT_EQ(first->ai_target_column, 4);
  EXPECT_EQ(first->ai_target_orientation, PZ_RIGHT);
  // No hole at all: column 3.
  plan(std::vector<std::string>(12, "BBBBBBBB"), 'R', 'G');
  EXPECT_EQ(first->ai_target_column, 3);
}

TEST_F(PuzzleAi, EachSuperMoveFiresOnItsOwnTest) {
  const std::vector<std::string> high = {"R.......", ".", ".", ".", ".", ".", ".", ".", "R"};
  struct Case {
    const char* what;
    s32 move;
    std::vector<std::string> own;
    char other_next;  // the other board's next pivot
    s32 other_armed, own_pending, other_pending;
    s32 fire;
  } cases[] = {
      {"raise up, no special there", 15, {}, 'R', -1, 0, 0, 1},
      {"rain dance, a special there", 14, {}, '*', -1, 0, 0, 0},
      {"lower down, low board", 13, {"RRRRRRRR"}, 'R', -1, 0, 0, 0},
      {"lower down, row 8", 13, high, 'R', -1, 0, 0, 1},
      {"float, the other armed with arrange", 9, {"R"}, 'R', 1, 0, 0, 1},
      {"float, freeze armed over a low board", 9, {"R"}, 'R', 10, 0, 0, 0},
      {"float, freeze armed over row 6", 9, {"R", ".", ".", ".", ".", ".", "R"}, 'R', 10, 0, 0, 1},
      {"float, 31 drops due over row 3", 9, {"R", ".", ".", "R"}, 'R', -1, 31, 0, 1},
      {"float, 31 drops due over row 2", 9, {"R", ".", "R"}, 'R', -1, 31, 0, 0},
      {"edge clear, row 9 at the wall",
       8,
       {"R", ".", ".", ".", ".", ".", ".", ".", ".", "R"},
       'R',
       -1,
       0,
       0,
       1},
      {"edge clear, row 9 in the middle",
       8,
       {"...R", ".", ".", ".", ".", ".", ".", ".", ".", "."},
       'R',
       -1,
       0,
       0,
       1},  // row 9: lower down fires
      {"drill, low middle", 7, {"...RR..."}, 'R', -1, 0, 0, 0},
      {"jumble, no drops there", 12, {}, 'R', -1, 0, 0, 1},
      {"invisible, drops there", 11, {}, 'R', -1, 0, 3, 0},
      {"freeze, quiet", 10, {}, 'R', -1, 0, 0, 1},
      {"freeze, a special there", 10, {}, '*', -1, 0, 0, 0},
      {"double bomb, column 1 empty", 6, {"R.RRRRRR"}, 'R', -1, 0, 0, 1},
      {"double bomb, full floor", 6, {"RRRRRRRR"}, 'R', -1, 0, 0, 0},
      {"colour clear", 3, {}, '*', -1, 0, 0, 1},
      {"invincible", 17, {}, '*', -1, 0, 0, 1},
  };
  for (const Case& c : cases) {
    set_board(first, c.own);
    set_board(second, {});
    for (pz_pair* pair : {first->current_pair, first->next_pair, second->current_pair})
      pair->piece[0].type = pair->piece[1].type = 1;
    second->next_pair->piece[0].type = pz_piece(c.other_next);
    second->next_pair->piece[1].type = 1;
    second->super_armed = c.other_armed >= 0 ? 27 : 0;
    second->super_move = c.other_armed;
    first->pending_drops = c.own_pending;
    second->pending_drops = c.other_pending;
    EXPECT_EQ(fires(c.move), c.fire) << c.what;
  }
}

TEST_F(PuzzleAi, ArrangeAndAntibreakersWeighTheBoardsLoads) {
  auto rows = [](s32 n, const char* row) { return std::vector<std::string>(n, row); };
  struct Case {
    const char* what;
    s32 move;
    std::vector<std::string> own, other;
    char own_next;
    s32 other_armed, pending;
    s32 fire;
  } cases[] = {
      {"arrange, a special of its own", 1, rows(11, "RRRRRRRR"), {}, '*', -1, 0, 0},
      {"arrange, 88 pieces", 1, rows(11, "RRRRRRRR"), {}, 'R', -1, 0, 1},
      {"arrange, 64 pieces", 1, rows(8, "RRRRRRRR"), {}, 'R', -1, 20, 0},
      {"arrange, 64 pieces and a breaker", 1, rows(8, "RRRRRRRR"), {}, 'r', -1, 20, 1},
      {"arrange, light load", 1, rows(8, "RRRRRRRR"), {}, 'r', -1, 10, 0},
      {"arrange, storm armed over row 8", 1, rows(9, "R......."), {}, 'R', 14, 0, 1},
      {"arrange, storm armed, 48 and 7 due", 1, rows(6, "RRRRRRRR"), {}, 'R', 14, 7, 0},
      {"arrange, raise armed, 73 pieces", 1, rows(9, "RRRRRRRR"), {}, 'R', 15, 0, 1},
      {"antibreakers, three there", 0, {}, {"rgb....."}, 'R', -1, 0, 1},
      {"antibreakers, one there", 0, {}, {"r......."}, 'R', -1, 0, 0},
      {"antibreakers, one among 47 gems", 0, {}, rows(6, "RRRRRRRR"), 'R', -1, 0, 0},
  };
  cases[10].other[0] = "rRRRRRRR";
  cases[10].fire = 1;
  for (const Case& c : cases) {
    set_board(first, c.own);
    set_board(second, c.other);
    for (pz_pair* pair : {first->current_pair, second->current_pair, second->next_pair})
      pair->piece[0].type = pair->piece[1].type = 1;
    first->next_pair->piece[0].type = pz_piece(c.own_next);
    first->next_pair->piece[1].type = 1;
    second->super_armed = c.other_armed >= 0 ? 27 : 0;
    second->super_move = c.other_armed;
    first->pending_drops = c.pending;
    EXPECT_EQ(fires(c.move), c.fire) << c.what;
  }
}

TEST_F(PuzzleAi, TwoComputerBoardsPlayARoundToItsEnd) {
  puzzle_install();
  set_sequence({1, 2, 3, 0xF000, 5, 2, 1, 1, 3, 6, 0xF000, 2, 3, 7, 1, 4});
  for (pz_board* board : {first, second}) {
    board->board_flags = PZ_COMPUTER;
    board->fall_interval = 6;
    board->super_fill = 3.0f;
    board->super_move = 13;
  }
  pz_ai_setup(first, 1, 2);
  pz_ai_setup(second, 4, 2);
  first->state = second->state = puzzle_fighter_mode_play__new_piece;
  s32 ticks = 0;
  bool both = true;
  while (both && ticks < 200000) {
    both = first->state(first, second) != 0;
    both = second->state(second, first) != 0 && both;
    display_frame(first);
    display_frame(second);
    ++ticks;
  }
  EXPECT_FALSE(both) << "no board topped out in " << ticks << " ticks";
  EXPECT_GT(ctrl.scores[0] + ctrl.scores[1], 0);
}

}  // namespace

// Tests of the board game's computer player on small hand-placed boards: its fight ratings, the
// attackers now and after one move, vulnerability, the answers to danger, the paths, the random
// move's restraint and bounds, the strategy re-roll, the driving of cursors and buttons, the trap
// placement and the spell choosers. Random draws come from the scripted source.

#include <vector>

#include "boardgame/ai/ai.h"
#include "fight/game/game_info.h"
#include "frontend/client/client.h"
#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_proc.h"
#include "tests/boardgame/turn_fixture.h"

namespace {

// Scripted draws of randu0(n) giving each k in turn.
void script(std::initializer_list<std::pair<u32, u32>> draws) {
  std::vector<u16> values;
  for (auto [n, k] : draws) values.push_back(randu0_draw(n, k));
  random_script(values.data(), u32(values.size()));
}

class BoardAi : public BoardTurn {
 protected:
  void SetUp() override {
    BoardTurn::SetUp();
    random_script(nullptr, 0);
    boardgame_ai_install();
    knowledge();
    for (s32 c : {1, 2, 3, 4}) {
      g_active_class_definition = &g_board_game_controller.classes[c];
      rv_chess_add_movement_skill(RVC_SKILL_ORTHOGONAL, 1, 1, RVC_SKILL_BACKWARD);
    }
    g_active_class_definition = nullptr;
  }
  void TearDown() override {
    random_script(nullptr, 0);
    BoardTurn::TearDown();
  }

  // Both sides' knowledge of every class at 4, as a new game has it.
  void knowledge() {
    for (s32 side = 0; side < RVC_SIDES; ++side)
      for (u32& k : team(side)->knowledge_base) k = 4;
  }
  void fresh() {
    ASSERT_NO_FATAL_FAILURE(start_board(roster, 4, &pdata));
    knowledge();
  }
  // A piece of the class and power on (x, y), its move map computed with everyone's.
  rv_chess_piece* put(s32 side, s32 x, s32 y, u32 piece_class = 0, f32 power = 1.0f) {
    rv_chess_piece* p = place(side, x, y, piece_class);
    if (p) p->power = power;
    maps();
    return p;
  }
  void maps() {
    for (s32 side = 0; side < RVC_SIDES; ++side)
      for (u32 i = 0; i < team(side)->live_count; ++i)
        rv_chess_calc_all_moves_cb(team(side)->pieces[i]);
  }
  void power_cell(s32 x, s32 y) { rvc_cell(pdata.board, x, y)->special_type = RVC_CELL_POWER; }
  void trap(s32 side, s32 x, s32 y) {
    rv_chess_cell* c = rvc_cell(pdata.board, x, y);
    c->special_type = RVC_CELL_TRAP;
    c->parameters[0] = f32(side);
    team(side)->trap_x = u32(x);
    team(side)->trap_y = u32(y);
  }
  // Every cell's piece and every live piece's cell and move map.
  struct snapshot {
    std::vector<rv_chess_piece*> cells;
    std::vector<u32> words;
    bool operator==(const snapshot&) const = default;
  };
  snapshot take() {
    snapshot s;
    for (const rv_chess_cell& c : pdata.board->cells) s.cells.push_back(c.piece);
    for (s32 side = 0; side < RVC_SIDES; ++side)
      for (u32 i = 0; i < team(side)->live_count; ++i) {
        const rv_chess_piece* p = team(side)->pieces[i];
        s.words.push_back(p->x * 16u + p->y);
        for (u32 row : p->move_map->rows) s.words.push_back(row);
        s.words.push_back(p->move_map->target_count);
      }
    return s;
  }
  rvproc_entry* pressed(s32 side) { return team(side)->input_monitor->entry.get(); }
};

// ---- Fight favourability
// ---------------------------------------------------------------------------

TEST_F(BoardAi, FavourabilityFollowsPowersClassesSkillsAndPowerCells) {
  struct row {
    const char* what;
    u32 ca;
    f32 pa;
    u32 cd;
    f32 pd;
    bool computer;
    u8 power_flags;
    u32 expected;
  };
  // Humans with knowledge 4 start from a skill difference of 0 (rating 5).
  const row rows[] = {
      {"a class-1 attacker fights at the defender's power, plus 0.1", 1, 0.2f, 0, 1.0f, false, 0,
       5 + 1 - 1},
      {"equal plain pieces", 0, 1.0f, 0, 1.0f, false, 0, 5},
      {"a power difference of 0.9 or more is a walkover", 0, 1.0f, 0, 0.05f, false, 0,
       100 + 3 + 1 - 1},
      {"never below 1", 5, 0.0f, 3, 1.0f, false, 0, 1},
      {"a computer attacker's skill is its table pair's middle", 2, 1.0f, 0, 1.0f, true, 0,
       7 + 2 - 1},
      {"a power cell of the attacker's side adds 0.25", 0, 0.4f, 0, 1.0f, false, 0x20, 5 - 1},
      {"without it", 0, 0.4f, 0, 1.0f, false, 0, 5 - 2},
  };
  game_settings.boardgame_difficulty = 4;
  for (const row& r : rows) {
    board_game_save_data.board_flags = r.power_flags;
    g_chess_definition_info.sides[0].computer = r.computer;
    rv_chess_piece a = {}, d = {};
    a.side = 0;
    d.side = 1;
    a.piece_class = r.ca;
    a.power = r.pa;
    d.piece_class = r.cd;
    d.power = r.pd;
    EXPECT_EQ(rv_chess_drone_calc_fight_favorability_rating(&a, &d), r.expected) << r.what;
  }
}

// ---- Attackers and the look-ahead
// ------------------------------------------------------------------

TEST_F(BoardAi, AttackersNowAndAfterOneMoveLeaveTheBoardAsItWas) {
  rv_chess_piece* t = put(0, 4, 4);
  rv_chess_piece* now = put(1, 4, 5);
  rv_chess_piece* later = put(1, 6, 4);
  put(0, 3, 5);  // a piece able to strike back at the one attacking now
  const snapshot before = take();

  rv_chess_attack_record after[RVC_ATTACK_RECORDS], current[RVC_ATTACK_RECORDS];
  rv_chess_attack_record* lists[2] = {after, current};
  s32 counts[2] = {0, 0};
  rv_chess_calc_all_attackers_in_turn(t, 1, lists, counts, 1);
  ASSERT_EQ(counts[1], 1);
  EXPECT_EQ(current[0].attacker, now);
  EXPECT_EQ(current[0].attack_rating, 5u);
  EXPECT_EQ(current[0].counter_rating, 5u);
  EXPECT_EQ((std::pair{current[0].x, current[0].y}), (std::pair{4u, 5u}));
  // The later attacker gets a record for its move next to t; the present attacker's own moves
  // take it out of reach.
  ASSERT_EQ(counts[0], 1);
  EXPECT_EQ(after[0].attacker, later);
  EXPECT_EQ(take(), before);
}

TEST_F(BoardAi, TheLookAheadSleepsAfterEverySixthStep) {
  rv_chess_piece* t = put(0, 0, 0);
  // Three enemy pieces of four cells each: 3 + 12 steps, a sleep after the 6th and the 12th.
  put(1, 7, 7);
  put(1, 2, 7);
  put(1, 7, 2);
  static rv_chess_piece* target;
  target = t;
  const snapshot before = take();
  run_in_process([] {
    rv_chess_attack_record after[RVC_ATTACK_RECORDS], current[RVC_ATTACK_RECORDS];
    rv_chess_attack_record* lists[2] = {after, current};
    s32 counts[2] = {0, 0};
    rv_chess_calc_all_attackers_in_turn(target, 1, lists, counts, 1);
  });
  // While it sleeps, the other processes find the board and every move map as they were: the
  // maps of the last trial's board are never left for them to read.
  s32 frames = 0;
  while (frames < 10 && !body_done_) {
    frame();
    ++frames;
    EXPECT_EQ(take(), before) << "after frame " << frames;
  }
  EXPECT_EQ(frames, 3);
  EXPECT_TRUE(body_done_);
}

TEST_F(BoardAi, TheLookAheadTriesEachEnemyPieceOnlyOnTheCellsItCanReallyReach) {
  rv_chess_piece* t = put(0, 5, 2);
  // s1 stands next to t, barred from attacking, and between t and s2: s2 cannot reach t's side
  // in one move. s1's trials empty its cell; s2 is tried on the cells of the real board all the
  // same, so nobody can attack t after one move.
  rv_chess_piece* s1 = put(1, 5, 3);
  s1->restrictions[RVC_NO_ATTACKING] = 1000;
  put(1, 5, 4);
  maps();
  const snapshot before = take();
  rv_chess_attack_record after[RVC_ATTACK_RECORDS], current[RVC_ATTACK_RECORDS];
  rv_chess_attack_record* lists[2] = {after, current};
  s32 counts[2] = {0, 0};
  rv_chess_calc_all_attackers_in_turn(t, 1, lists, counts, 1);
  EXPECT_EQ(counts[1], 0);
  EXPECT_EQ(counts[0], 0) << "a move through s1's cell was tried";
  EXPECT_EQ(take(), before);
}

TEST_F(BoardAi, VulnerabilityBandsTheStrongestAttacker) {
  struct row {
    f32 attacker_power, victim_power;
    u32 now;
  };
  // Plain pieces of humans: the rating is 5 plus the power step.
  const row rows[] = {
      {0.0f, 1.0f, 1}, {0.5f, 1.0f, 3}, {1.0f, 0.8f, 5}, {1.0f, 0.5f, 10}, {1.0f, 0.05f, 255}};
  for (const row& r : rows) {
    ASSERT_NO_FATAL_FAILURE(fresh());
    rv_chess_piece* v = put(0, 0, 0, 0, r.victim_power);
    put(1, 0, 1, 0, r.attacker_power);
    u32 now = 0, next = 0;
    rv_chess_piece* threat = nullptr;
    EXPECT_EQ(rv_chess_calc_piece_vulnerability_rating(v, &now, &next, &threat, nullptr), r.now)
        << r.attacker_power << " against " << r.victim_power;
  }
}

TEST_F(BoardAi, AnAttackFromTheVictimsOwnTrapCellCountsOnlyOnARareRollBelowDifficulty3) {
  struct row {
    s32 difficulty;
    u32 roll;
    u32 now;
  };
  const row rows[] = {{3, 0, 1}, {4, 0, 1}, {2, 9, 10}, {2, 10, 1}};
  for (const row& r : rows) {
    ASSERT_NO_FATAL_FAILURE(fresh());
    game_settings.boardgame_difficulty = r.difficulty;
    rv_chess_piece* v = put(0, 4, 4, 0, 0.5f);
    trap(0, 4, 5);
    put(1, 4, 5);
    script({{100, r.roll}});
    u32 now = 0;
    rv_chess_calc_piece_vulnerability_rating(v, &now, nullptr, nullptr, nullptr);
    EXPECT_EQ(now, r.now) << "difficulty " << r.difficulty << " roll " << r.roll;
  }
}

// ---- Answers to danger
// -------------------------------------------------------------------------------

TEST_F(BoardAi, APieceWithNoAttackerFreeMoveStays) {
  rv_chess_piece* v = put(0, 0, 0);
  put(1, 0, 2);                          // guards (0, 1)
  rv_chess_piece* guard = put(1, 2, 0);  // guards (1, 0)
  EXPECT_EQ(rv_chess_drone_move_piece_out_of_danger(0, v), 0);
  EXPECT_EQ(team(0)->ai_step, 0u);

  guard->x = 3;  // off to (3, 0): (1, 0) is safe now
  rvc_cell(pdata.board, 2, 0)->piece = nullptr;
  rvc_cell(pdata.board, 3, 0)->piece = guard;
  maps();
  EXPECT_EQ(rv_chess_drone_move_piece_out_of_danger(0, v), 1);
  EXPECT_EQ(team(0)->ai_step, RVC_STEP_MOVE);
  EXPECT_EQ((std::pair{team(0)->ai_target_x[1], team(0)->ai_target_y[1]}), (std::pair{1u, 0u}));
}

TEST_F(BoardAi, BlockingPicksTheSmallestRatingBelow8) {
  rv_chess_piece* v = put(0, 0, 0);
  rv_chess_piece* t = put(1, 0, 3);
  put(0, 1, 1, 0, 0.2f);  // reaches (0, 1); the threat would beat it easily
  put(0, 1, 2, 0, 1.0f);  // reaches (0, 2); an even fight
  EXPECT_EQ(rv_chess_drone_help_piece_by_blocking(0, v, t), 1);
  EXPECT_EQ((std::pair{team(0)->ai_target_x[0], team(0)->ai_target_y[0]}), (std::pair{1u, 2u}));
  EXPECT_EQ((std::pair{team(0)->ai_target_x[1], team(0)->ai_target_y[1]}), (std::pair{0u, 2u}));

  team(0)->ai_step = 0;
  team(0)->pieces[2]->power = 0.2f;  // now every blocker would be rated 8 or more
  EXPECT_EQ(rv_chess_drone_help_piece_by_blocking(0, v, t), 0);
  EXPECT_EQ(team(0)->ai_step, 0u);
}

// ---- Paths
// -------------------------------------------------------------------------------------------

TEST_F(BoardAi, APlainFirstStepScores255AndACaptureItsRating) {
  rv_chess_piece* p = put(0, 0, 0);
  put(1, 0, 1, 0, 1.0f);
  s32 capture = -1, x = -1, y = -1;
  u32 score = 0;
  // (1, 1) is two steps away: through the capture on (0, 1) or the plain step to (1, 0).
  ASSERT_EQ(rv_chess_drone_piece_best_path_to(p, 1, 1, &capture, &score, &x, &y), 1);
  EXPECT_EQ(capture, 0);
  EXPECT_EQ(score, 255u);
  EXPECT_EQ((std::pair{x, y}), (std::pair{1, 0}));

  put(0, 1, 0);  // the plain step is blocked by a friend
  ASSERT_EQ(rv_chess_drone_piece_best_path_to(p, 1, 1, &capture, &score, &x, &y), 1);
  EXPECT_EQ(capture, 1);
  EXPECT_EQ(score, 5u);
  EXPECT_EQ((std::pair{x, y}), (std::pair{0, 1}));
  EXPECT_EQ(rv_chess_drone_piece_best_path_to(p, 5, 5, &capture, &score, &x, &y), 0);
}

// ---- The random move
// -----------------------------------------------------------------------------------

TEST_F(BoardAi, AClassZeroPieceNineRowsOutRefusesAStraightBackwardMoveOnlyBelow5) {
  rv_chess_piece* p = put(0, 4, 9);
  for (u32 roll : {4u, 5u}) {
    team(0)->ai_target_x[1] = team(0)->ai_target_y[1] = 0;
    script({{100, roll}, {100, 0}});  // the backward roll, then the full move
    EXPECT_EQ(rv_chess_drone_random_piece_move_with_definition(team(0), p, 4, 8), roll < 5 ? 0 : 1)
        << roll;
  }
  EXPECT_EQ((std::pair{team(0)->ai_target_x[1], team(0)->ai_target_y[1]}), (std::pair{4u, 8u}));
  // One row out, 95 of 100 rolls refuse.
  rv_chess_piece* q = put(0, 6, 1);
  script({{100, 94}});
  EXPECT_EQ(rv_chess_drone_random_piece_move_with_definition(team(0), q, 6, 0), 0);
}

TEST_F(BoardAi, ASideWithoutAnyMoveGivesUpTheRandomMoveAfter200Draws) {
  put(0, 0, 0, LEADER);
  put(0, 5, 5);
  for (u32 i = 0; i < 2; ++i) team(0)->pieces[i]->restrictions[RVC_NO_MOVING] = 1000;
  maps();  // neither piece may move
  EXPECT_EQ(rv_chess_drone_random_piece_move(team(0)), 0);
  EXPECT_EQ(team(0)->ai_step, 0u);
}

// ---- The strategy
// -----------------------------------------------------------------------------------------

TEST_F(BoardAi, TheStrategyReRollTable) {
  struct row {
    u32 strategy;
    s32 difficulty;
    bool holds_cell;
    u32 roll;
    u32 expected;
  };
  const row rows[] = {
      {0, 1, false, 0, 0},  {0, 2, false, 4, 4},  {0, 2, false, 7, 2},  {0, 2, false, 8, 0},
      {0, 3, false, 15, 2}, {0, 4, false, 39, 3}, {0, 4, false, 49, 1}, {0, 4, false, 50, 0},
      {1, 3, false, 9, 2},  {1, 3, true, 9, 1},   {1, 3, false, 10, 1}, {4, 3, false, 9, 2},
      {4, 3, true, 5, 1},   {4, 2, true, 8, 0},   {4, 3, true, 8, 4},   {5, 4, false, 0, 5},
  };
  for (const row& r : rows) {
    ASSERT_NO_FATAL_FAILURE(fresh());
    game_settings.boardgame_difficulty = r.difficulty;
    power_cell(1, 4);
    power_cell(8, 5);
    put(0, r.holds_cell ? 1 : 2, 4);
    team(0)->strategy[0] = r.strategy;
    script({{100, r.roll}});
    rv_chess_drone_reroll_strategy(team(0));
    EXPECT_EQ(team(0)->strategy[0], r.expected)
        << "strategy " << r.strategy << " difficulty " << r.difficulty << " roll " << r.roll;
  }
}

TEST_F(BoardAi, FromTurn66TheStrategyIsGetTheLeaderBeforeEveryReRoll) {
  game_settings.boardgame_difficulty = 0;
  put(0, 0, 0, LEADER);
  put(1, 9, 9, LEADER);
  start(true, true);
  manager().turn_counter = 66;
  team(0)->strategy[0] = 0;
  random_script(nullptr, 0);
  rv_chess_drone_think(team(0));
  EXPECT_TRUE(team(0)->strategy[0] == 1 || team(0)->strategy[0] == 2) << team(0)->strategy[0];
}

// ---- Driving
// ----------------------------------------------------------------------------------------------

TEST_F(BoardAi, TheCursorReachesADiagonalTargetDiagonallyFirst) {
  put(0, 0, 0, LEADER);
  put(1, 9, 9, LEADER);
  start(true, false);
  rv_chess_team* t = team(0);
  rv_chess_cursor& c = pdata.marker_cursor;
  c.x = 2;
  c.y = 5;
  struct row {
    s32 x, y;
    rvproc_entry* press;
  };
  const row rows[] = {{4, 3, x_chess_right_and_up},  {4, 7, x_chess_right_and_down},
                      {0, 7, x_chess_left_and_down}, {0, 3, x_chess_left_and_up},
                      {2, 9, x_chess_down},          {2, 0, x_chess_up},
                      {7, 5, x_chess_right},         {0, 5, x_chess_left}};
  for (const row& r : rows) {
    script({{8, 3}});
    rv_chess_drone_cursor_movement_to_target(t, RVC_DRIVE_MARKER, r.x, r.y, 5, 10, 9);
    EXPECT_EQ(pressed(0), r.press) << r.x << ", " << r.y;
    EXPECT_EQ(t->pacing_delay, 8u);
  }
  script({{15, 14}});
  rv_chess_drone_cursor_movement_to_target(t, RVC_DRIVE_MARKER, 2, 5, 5, 10, 9);
  EXPECT_EQ(t->ai_step, 9u);
  EXPECT_EQ(t->pacing_delay, 24u);
}

TEST_F(BoardAi, ASecondTargetOf255EndsTheSpellAfterTheFirstConfirm) {
  put(0, 0, 0, LEADER);
  put(1, 9, 9, LEADER);
  start(true, false);
  rv_chess_team* t = team(0);
  t->stall_counter = 300;
  t->pacing_delay = 1;
  t->watchdog = 5;
  t->ai_step = 9;
  t->ai_target_x[1] = RVC_NO_TARGET;
  rv_chess_drone_complete_action(t);
  EXPECT_EQ(pressed(0), x_chess_3);
  EXPECT_EQ(t->ai_step, 0u);
  EXPECT_EQ(t->watchdog, RVC_WATCHDOG_TICKS);

  t->pacing_delay = 1;
  t->ai_step = 9;
  t->ai_target_x[1] = 3;
  rv_chess_drone_complete_action(t);
  EXPECT_EQ(t->ai_step, 10u);
}

TEST_F(BoardAi, TheStallCounterCancelsAndThinksAgainAndControllersOffHoldEverything) {
  put(0, 0, 0, LEADER);
  put(1, 9, 9, LEADER);
  start(true, false);
  rv_chess_team* t = team(0);
  t->ai_step = 1;
  t->pacing_delay = 0;
  t->stall_counter = 1;
  g_game_info.flags[1] |= GI1_CONTROLLERS_OFF;
  rv_chess_drone_complete_action(t);
  EXPECT_EQ(t->stall_counter, 1u);
  g_game_info.flags[1] &= u8(~GI1_CONTROLLERS_OFF);
  rv_chess_drone_complete_action(t);
  EXPECT_EQ(t->ai_step, 0u);
  EXPECT_EQ(pressed(0), x_chess_4);
  EXPECT_TRUE(t->drone_monitor_data->flags & RVC_DRONE_ACT_NOW);
}

TEST_F(BoardAi, ASideNotToMoveDropsWhatItsLastDecisionLeftAndDoesNotThinkAgain) {
  put(0, 0, 0, LEADER);
  put(0, 2, 2);
  put(1, 9, 9, LEADER);
  put(1, 7, 7);
  start(true, true);
  ASSERT_EQ(manager().side_to_move, 0u);
  // Side 1's decision ended after its turn: a move pending, its stall counter about to cancel.
  rv_chess_team* late = team(1);
  late->ai_step = 1;
  late->pacing_delay = 0;
  late->stall_counter = 1;
  late->drone_monitor_data->flags |= RVC_DRONE_ACT_NOW;
  rvproc_entry* const input = pressed(1);
  frame();
  EXPECT_EQ(late->ai_step, 0u);
  EXPECT_FALSE(late->drone_monitor_data->flags & RVC_DRONE_ACT_NOW);
  EXPECT_EQ(pressed(1), input);
  for (s32 i = 0; i < 30; ++i) frame();
  EXPECT_EQ(late->ai_step, 0u);
  EXPECT_EQ(pressed(1), input);
}

// The sample's first caster class jumps two cells straight, over a piece of its own. When the turn
// passes to the computer and it decides on such a jump, it drives the square cursor onto the jump's
// cell and confirms within the pacing of its presses, long before the watchdog's 800 ticks.
TEST_F(BoardAi, AComputerTurnPassedToItConfirmsAJumpWithinItsPacing) {
  rv_chess_class_definition& jumper_class = g_board_game_controller.classes[3];
  jumper_class.skill_count = 0;
  g_active_class_definition = &jumper_class;
  rv_chess_add_movement_skill(RVC_SKILL_ORTHOGONAL, 2, 1, RVC_SKILL_BACKWARD);
  g_active_class_definition = nullptr;
  put(0, 0, 0, LEADER);
  put(1, 4, 4);  // the side cursor's first piece, and jumped over
  static rv_chess_piece* jumper;
  jumper = put(1, 4, 5, 3);
  put(1, 9, 9, LEADER);
  ASSERT_EQ(rvc_move_code(jumper->move_map, 4, 3), RVC_CELL_REACHABLE);
  ASSERT_EQ(rvc_move_code(jumper->move_map, 4, 4), RVC_CELL_UNREACHABLE);
  start(false, true);
  boardgame_services.drone_think = [](rv_chess_team* t) {
    rv_chess_drone_set_move(t, jumper, 4, 3);
    return s32(1);
  };
  run_in_process([] { rv_chess_end_of_turn(); });  // side 0's turn ends
  ASSERT_GT(frames_until_done(10), 0);
  ASSERT_EQ(manager().side_to_move, 1u);
  ASSERT_EQ(manager().game_mode, RVC_MODE_FREE);
  // Pacing 5; one press down onto the jumper (7 + randu0(8)) and the arrival (10 + randu0(15));
  // the pick's 60; one press up onto the jump's cell (4 + randu0(8)) and the arrival; the confirm.
  constexpr s32 PACING = 5 + (7 + 7) + (10 + 14) + 60 + (4 + 7) + (10 + 14) + 1;
  s32 frames = 0;
  while (frames < RVC_WATCHDOG_TICKS && s32(jumper->y) != 3) {
    frame();
    ++frames;
  }
  EXPECT_LE(frames, PACING + 3);  // the confirmed piece takes its cell two ticks later
  EXPECT_EQ(s32(jumper->x), 4);
  EXPECT_EQ(s32(jumper->y), 3);
  boardgame_services.drone_think = rv_chess_drone_think;
}

// ---- The trap placement
// -----------------------------------------------------------------------------------

TEST_F(BoardAi, TheTrapIsConfirmedAfterOneOrTwoDecoysInTheDemoElseSixToNine) {
  put(0, 0, 0, LEADER);
  put(1, 9, 9, LEADER);
  start(true, false);
  struct row {
    bool demo;
    u32 draw;
    s32 moves;
  };
  const row rows[] = {{true, 0, 1}, {true, 1, 2}, {false, 0, 6}, {false, 3, 9}};
  for (const row& r : rows) {
    board_game_save_data.board_flags = r.demo ? RVC_SAVE_DEMO : 0;
    team(0)->strategy[0] = 0;
    script({{r.demo ? 2u : 4u, r.draw}, {u32(r.moves), 0}, {100, 70}, {3, 1}, {2, 1}});
    rv_chess_drone_setup_your_traps(team(0));
    EXPECT_EQ(team(0)->ai_trap_moves_left, r.moves);
    EXPECT_EQ(team(0)->ai_trap_mark_countdown, 0);
    EXPECT_EQ((std::pair{team(0)->trap_x, team(0)->trap_y}), (std::pair{4u, 1u}));
    EXPECT_TRUE(team(0)->drone_monitor_data->flags & RVC_DRONE_TRAP);
  }
}

TEST_F(BoardAi, TheTrapCellDrawsAreBounded) {
  team(0)->strategy[0] = RVC_STRATEGY_OPENING;  // draws only (1 or 8, 0 or 1)
  for (s32 x : {1, 8})
    for (s32 y : {0, 1}) power_cell(x, y);
  u32 x = 99, y = 99;
  ASSERT_TRUE(rv_chess_drone_select_cell_for_trap(0, &x, &y));
  EXPECT_EQ((std::pair{x, y}), (std::pair{0u, 0u}));  // the first free cell of the half
  for (s32 cx = 0; cx < 10; ++cx)
    for (s32 cy = 0; cy < 5; ++cy) power_cell(cx, cy);
  EXPECT_FALSE(rv_chess_drone_select_cell_for_trap(0, &x, &y));
}

TEST_F(BoardAi, TwoComputerSidesMarkTheirChosenTrapCellsAndConfirmBeforeTheTimeOut) {
  sgenrand(7);
  board_game_save_data.board_flags = RVC_SAVE_DEMO;
  put(0, 4, 0, LEADER);
  put(1, 4, 9, LEADER);
  g_chess_definition_info.sides[0].computer = g_chess_definition_info.sides[1].computer = 1;
  rv_chess_game_manager_init(0);
  rv_chess_set_game_mode(RVC_MODE_TRAPS);
  ASSERT_NE(manager().trap_placement, nullptr);
  run_in_process([] {
    rv_chess_run_trap_placement();
    rv_chess_place_marked_traps();
  });
  frame();  // the sides choose their cells as the placement starts
  u32 chosen[2][2];
  for (s32 side = 0; side < RVC_SIDES; ++side) {
    chosen[side][0] = team(side)->trap_x;
    chosen[side][1] = team(side)->trap_y;
    EXPECT_TRUE(team(side)->drone_monitor_data->flags & RVC_DRONE_TRAP);
  }
  const s32 took = frames_until_done(1700);
  ASSERT_GT(took, 0);
  EXPECT_LT(u32(took), RVC_TURN_TICKS - 180);  // confirmed by the sides, not by the time-out
  for (s32 side = 0; side < RVC_SIDES; ++side) {
    const rv_chess_cell* c = rvc_cell(pdata.board, s32(chosen[side][0]), s32(chosen[side][1]));
    EXPECT_EQ(c->special_type, RVC_CELL_TRAP) << side;
    EXPECT_EQ(c->parameters[0], f32(side));
    EXPECT_EQ(chosen[side][1] / 5, u32(side));  // in the side's own half
  }
}

// ---- Spells
// -------------------------------------------------------------------------------------------

class BoardAiSpells : public BoardAi {
 protected:
  // Spell rows: one-target spells on an enemy piece or an own piece, and the rescue's dead piece
  // with a free home-row cell.
  static inline rv_chess_spell_row class_3_spells[5];
  static inline rv_chess_spell_row class_4_spells[5];
  void SetUp() override {
    BoardAi::SetUp();
    class_3_spells[0] = {0, {1, 0}, 0, {}, 1};         // heal: an own piece
    class_3_spells[1] = {0, {3, 7}, 0, {}, 1};         // teleport: a piece, then a cell
    class_3_spells[2] = {0, {8 | 0x8, 16}, 0, {}, 1};  // rescue
    class_3_spells[3] = {0, {1, 0}, 0, {}, 1};         // protect
    class_3_spells[4] = {};
    for (s32 s = 0; s < 4; ++s) class_4_spells[s] = {0, {2, 0}, 0, {}, 1};
    class_4_spells[2] = {0, {1, 2}, 0, {}, 1};  // exchange
    class_4_spells[3] = {0, {1, 1}, 0, {}, 1};  // sacrifice
    class_4_spells[4] = {};
    g_active_class_definition = &g_board_game_controller.classes[3];
    rv_chess_make_spellcaster(class_3_spells);
    g_active_class_definition = &g_board_game_controller.classes[4];
    rv_chess_make_spellcaster(class_4_spells);
    g_active_class_definition = nullptr;
  }
  // A dead piece of the class in the side's graveyard.
  void bury(s32 side, u32 piece_class) {
    rv_chess_piece* p = put(side, 9, 0 + s32(team(side)->live_count), piece_class);
    rv_chess_remove_piece_at_cell_into_graveyard(p->x, p->y);
  }
};

TEST_F(BoardAiSpells, WithoutTheClass4CasterNoKillImprisonExchangeOrSacrifice) {
  put(0, 4, 0, LEADER);
  put(0, 3, 0, 3);
  put(0, 5, 3, 0, 0.2f);
  put(0, 2, 3, 2, 0.2f);
  put(1, 4, 9, LEADER);
  put(1, 4, 5, 0);
  put(1, 4, 4, 1);
  for (u32 slot = 0; slot < 4; ++slot) {
    EXPECT_EQ(rv_chess_drone_attempt_to_cast_spell(team(0), RVC_CASTER_CLASS_4, s32(slot), 4, 5,
                                                   RVC_NO_TARGET, RVC_NO_TARGET),
              0)
        << slot;
    EXPECT_EQ(rv_chess_drone_attempt_to_cast_spell_with_random_targets(team(0), 1, s32(slot)), 0);
  }
  EXPECT_EQ(team(0)->ai_step, 0u);
  // The class-3 caster is index 0 and can cast.
  EXPECT_EQ(rv_chess_drone_caster_index_of_class(team(0), 3), 0);
  EXPECT_EQ(rv_chess_drone_attempt_to_cast_spell(team(0), RVC_CASTER_CLASS_3, 3, 5, 3,
                                                 RVC_NO_TARGET, RVC_NO_TARGET),
            1);
  EXPECT_EQ(team(0)->ai_step, RVC_STEP_SPELL);
  EXPECT_EQ(team(0)->pacing_delay, 80u);
}

TEST_F(BoardAiSpells, RescueTakesClass2Or1AndCountsTheNextClassPresses) {
  put(0, 4, 0, LEADER);
  put(0, 3, 0, 3);
  put(1, 4, 9, LEADER);
  start(true, false);
  for (u32 c : {0u, 3u, 4u}) bury(0, c);
  EXPECT_EQ(rv_chess_drone_rescue_ai_casting(team(0)), 0);

  bury(0, 1);
  bury(0, 2);
  script({{4, 0}});  // the first free neighbour of the leader in the home rows
  ASSERT_EQ(rv_chess_drone_rescue_ai_casting(team(0)), 1);
  EXPECT_EQ(team(0)->ai_spell_action, 2u);  // classes 0 and 1 come before class 2
  EXPECT_EQ((std::pair{team(0)->ai_target_x[1], team(0)->ai_target_y[1]}), (std::pair{3u, 1u}));

  // Driven: two next-class presses, then the confirm.
  team(0)->stall_counter = 300;
  team(0)->ai_step = 11;
  std::vector<rvproc_entry*> presses;
  for (s32 i = 0; i < 3; ++i) {
    team(0)->pacing_delay = 1;
    rv_chess_drone_complete_action(team(0));
    if (i < 2) presses.push_back(pressed(0));
  }
  team(0)->pacing_delay = 1;
  rv_chess_drone_complete_action(team(0));
  presses.push_back(pressed(0));
  EXPECT_EQ(presses, (std::vector<rvproc_entry*>{x_chess_right, x_chess_right, x_chess_3}));
  EXPECT_EQ(team(0)->ai_step, 10u);
}

TEST_F(BoardAiSpells, NoPieceOnAPowerCellIsATarget) {
  put(0, 4, 0, LEADER);
  put(0, 3, 0, 4);
  put(1, 4, 9, LEADER);
  put(1, 1, 4, 0);
  power_cell(1, 4);
  EXPECT_EQ(rv_chess_drone_attempt_to_cast_spell(team(0), RVC_CASTER_CLASS_4, RVC_SPELL_KILL, 1, 4,
                                                 RVC_NO_TARGET, RVC_NO_TARGET),
            0);
  rvc_cell(pdata.board, 1, 4)->special_type = 0;
  EXPECT_EQ(rv_chess_drone_attempt_to_cast_spell(team(0), RVC_CASTER_CLASS_4, RVC_SPELL_KILL, 1, 4,
                                                 RVC_NO_TARGET, RVC_NO_TARGET),
            1);
  // A used spell is no longer available.
  team(0)->pieces[1]->used_spells = 1u << RVC_SPELL_KILL;
  EXPECT_EQ(rv_chess_drone_check_spell(team(0), 0, RVC_SPELL_KILL), 0);
}

TEST_F(BoardAiSpells, TheKillChooserPrefersAClass1PieceNearAPowerCell) {
  put(0, 4, 0, LEADER);
  put(0, 3, 0, 4);
  put(1, 4, 9, LEADER);
  power_cell(1, 4);
  power_cell(8, 5);
  put(1, 1, 5, 0);  // a class-0 piece reaching (1, 4): remembered
  put(1, 8, 6, 1);  // a class-1 piece reaching (8, 5): ends the search
  put(1, 2, 2, 0);
  ASSERT_EQ(rv_chess_drone_kill_ai_casting(team(0)), 1);
  EXPECT_EQ((std::pair{team(0)->ai_target_x[0], team(0)->ai_target_y[0]}), (std::pair{8u, 6u}));
  EXPECT_EQ(team(0)->ai_target_x[1], RVC_NO_TARGET);
}

// ---- Whole turns
// ---------------------------------------------------------------------------------------------

TEST_F(BoardAi, TwoComputerSidesPlayTurnsByTheirOwnPressesWithASeed) {
  sgenrand(87);
  board_game_save_data.board_flags = RVC_SAVE_DEMO;
  game_settings.boardgame_difficulty = 2;
  put(0, 4, 0, LEADER);
  for (s32 x : {1, 3, 5, 7}) put(0, x, 1);
  put(1, 4, 9, LEADER);
  for (s32 x : {2, 4, 6, 8}) put(1, x, 8);
  start(true, true);
  team(0)->drone_monitor_data->flags |= RVC_DRONE_ACT_NOW;
  const snapshot before = take();
  for (s32 i = 0; i < 20000 && manager().turn_counter < 7; ++i) frame();
  EXPECT_GE(manager().turn_counter, 7u);
  EXPECT_FALSE(take() == before);
}

}  // namespace

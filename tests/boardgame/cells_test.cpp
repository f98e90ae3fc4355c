// Tests of the board's special cells: the trap placement driven by the sides' buttons, the traps
// sprung or disarmed at the end of a turn, the power cells' charge, the graveyard and the rescue,
// Sounds and the messages' pictures are recorded (turn_test.cpp's wraps).

#include <algorithm>
#include <string>
#include <vector>

#include "audio/game/game_sound.h"
#include "fight/game/game_info.h"
#include "kernel/proc/rv_proc.h"
#include "tests/boardgame/turn_fixture.h"

namespace {

class BoardCells : public BoardTurn {
 protected:
  // Both sides' leaders placed and the manager started in the trap placement.
  void start_traps() {
    place(0, 4, 0, LEADER);
    place(1, 4, 9, LEADER);
    rv_chess_game_manager_init(0);
    rv_chess_set_game_mode(RVC_MODE_TRAPS);
    ASSERT_NE(manager().trap_placement, nullptr);
    run_in_process([] {
      rv_chess_run_trap_placement();
      rv_chess_place_marked_traps();
    });
    frame();
  }
  // A button of the side's player, sent into its input monitor as the handlers send it.
  void press(s32 side, rvproc_entry* move) {
    xfer_proc(team(side)->input_monitor, move);
    frame();
  }
  rv_chess_trap_placement& traps() { return *manager().trap_placement; }
  const rv_chess_cell& cell(s32 x, s32 y) { return *rvc_cell(pdata.board, x, y); }
  void power_cell(s32 x, s32 y) {
    rv_chess_place_special_cell_at(u32(x), u32(y), RVC_CELL_POWER, 0.0f, 0.0f, 0.0f, 0.0f, 0);
  }
  s32 count(const std::string& message) {
    return s32(std::count(recorded_messages.begin(), recorded_messages.end(), message));
  }
};

// ---- The trap placement -------------------------------------------------------------------------

TEST_F(BoardCells,
       BothSidesMarkAndConfirmAndGetTheirTraps180TicksLaterButAPowerCellCannotBeMarked) {
  power_cell(5, 4);
  start_traps();
  EXPECT_EQ(traps().markers[0].x, 5);
  EXPECT_EQ(traps().markers[0].y, 4);
  EXPECT_EQ(traps().markers[1].y, 5);

  press(0, x_chess_1);  // mark on the power cell: only the sound
  press(0, x_chess_3);  // not marked: the confirm does nothing
  EXPECT_FALSE(traps().marked[0]);
  EXPECT_TRUE(sound_ticks(885).empty());
  EXPECT_EQ(sound_ticks(888).size(), 1u);

  s32 x = 5, y = 4;
  move_cursor_based_on_quadrant(0, &x, &y, 2, 0, 5);  // where a step right leads side 0
  press(0, x_chess_right);
  EXPECT_EQ(sound_ticks(877).size(), 1u);
  EXPECT_EQ(traps().markers[0].x, x);
  EXPECT_EQ(traps().markers[0].y, y);
  press(0, x_chess_1);
  press(0, x_chess_3);
  EXPECT_TRUE(traps().marked[0] && traps().confirmed[0]);
  EXPECT_EQ(count("READY_MSG"), 1);

  for (s32 i = 0; i < 3; ++i) press(1, x_chess_down);  // side 1 keeps to rows 5 to 9
  EXPECT_GE(traps().markers[1].y, 5);
  press(1, x_chess_1);
  press(1, x_chess_3);
  press(1, x_chess_3);  // a second confirm: the sound again, no second picture
  EXPECT_EQ(count("READY_MSG"), 2);
  EXPECT_EQ(sound_ticks(885).size(), 3u);
  const u32 x1 = traps().marked_x[1], y1 = traps().marked_y[1];

  const s32 took = frames_until_done(400);
  EXPECT_GE(took, 176);
  EXPECT_LE(took, 180);
  EXPECT_EQ(cell(x, y).special_type, RVC_CELL_TRAP);
  EXPECT_EQ(cell(x, y).parameters[0], 0.0f);
  EXPECT_EQ(cell(s32(x1), s32(y1)).special_type, RVC_CELL_TRAP);
  EXPECT_EQ(cell(s32(x1), s32(y1)).parameters[0], 1.0f);
  EXPECT_EQ(cell(5, 4).special_type, RVC_CELL_POWER);
  EXPECT_EQ(team(0)->trap_x, u32(x));
  EXPECT_EQ(team(1)->trap_y, y1);
}

TEST_F(BoardCells,
       ATimeOutMarksAndConfirmsBothSidesSteppingOffSpecialCellsOntoTheNextRowOfTheHalf) {
  for (s32 x = 5; x < 10; ++x) power_cell(x, 4);
  power_cell(0, 0);
  start_traps();
  const s32 took = frames_until_done(1800 + 400);
  ASSERT_GT(took, 1800);
  // Side 0's marker stood on (5, 4): right to (9, 4), on to (0, 0) of its half, then (1, 0).
  EXPECT_EQ(cell(1, 0).special_type, RVC_CELL_TRAP);
  EXPECT_EQ(cell(1, 0).parameters[0], 0.0f);
  EXPECT_EQ(cell(5, 5).special_type, RVC_CELL_TRAP);
  EXPECT_EQ(cell(5, 5).parameters[0], 1.0f);
  for (s32 x = 5; x < 10; ++x) EXPECT_EQ(cell(x, 4).special_type, RVC_CELL_POWER) << x;
  EXPECT_EQ(sound_ticks(885).size(), 2u);  // each side confirmed once
  EXPECT_EQ(manager().turn_ticks_left, 1800u);
}

TEST_F(BoardCells, AHalfWithNoPlainCellLeftGivesUpAfterItsFiftyCellsAndThePlacementStillEnds) {
  for (s32 x = 0; x < 10; ++x)
    for (s32 y = 0; y < 5; ++y) power_cell(x, y);
  start_traps();
  // After the time-out each tick tries one more cell: 50 tries, then the 180-tick countdown.
  const s32 took = frames_until_done(1800 + 50 + 180 + 200);
  ASSERT_GT(took, 1800 + 50) << "the placement never ended";
  EXPECT_FALSE(traps().marked[0]);
  EXPECT_TRUE(traps().confirmed[1]);
  EXPECT_LT(traps().markers[0].y, 5);  // it never left its half
  EXPECT_EQ(team(0)->trap_x, RVC_NO_CELL);
  for (s32 x = 0; x < 10; ++x)
    for (s32 y = 0; y < 5; ++y) EXPECT_EQ(cell(x, y).special_type, RVC_CELL_POWER) << x << y;
  EXPECT_EQ(cell(s32(team(1)->trap_x), s32(team(1)->trap_y)).special_type, RVC_CELL_TRAP);
  EXPECT_EQ(sound_ticks(885).size(), 1u);  // only side 1 confirmed with its button
}

// ---- Traps at the end of a turn ----------------------------------------------------------------

TEST_F(BoardCells, ALeaderDisarmsAnEnemyTrapAnyOtherEnemyPieceSpringsItAndTheOwnersNeverDo) {
  struct {
    s32 side;
    u32 piece_class;
    u32 type_after;
    u32 sprung;
    bool disarmed;
  } cases[] = {{1, LEADER, 0, 0, true},
               {1, 0, RVC_CELL_TRAP, 1, false},
               {0, 0, RVC_CELL_TRAP, 0, false},
               {0, LEADER, RVC_CELL_TRAP, 0, false}};
  for (const auto& c : cases) {
    rv_chess_place_special_cell_at(3, 3, RVC_CELL_TRAP, 0.0f, 0.0f, 0.0f, 0.0f, 0);
    board_game_save_data.sides[c.side].statistics[2] = 0;
    recorded_messages.clear();
    recorded_sounds.clear();
    rv_chess_piece* piece = place(c.side, 3, 3, c.piece_class);
    ASSERT_NE(piece, nullptr);
    rv_chess_cell_end_of_turn(3, 3);
    EXPECT_EQ(cell(3, 3).special_type, c.type_after) << c.side << " " << c.piece_class;
    EXPECT_EQ(board_game_save_data.sides[c.side].statistics[2], c.sprung) << c.side;
    EXPECT_EQ(count("DISARMED_MSG"), c.disarmed ? 1 : 0);
    EXPECT_EQ(sound_ticks(44).size(), c.disarmed ? 1u : 0u);
    rv_chess_remove_piece_from_team(piece, 0);
    rv_chess_remove_piece_from_board(piece);
  }
  // A hidden trap springs nothing.
  board_game_save_data.sides[1].statistics[2] = 0;
  rv_chess_place_special_cell_at(3, 3, RVC_CELL_TRAP, 0.0f, 0.0f, 0.0f, 0.0f, 0);
  place(1, 3, 3, 0);
  rv_chess_cell_hide(3, 3, 1);
  rv_chess_cell_end_of_turn(3, 3);
  EXPECT_EQ(board_game_save_data.sides[1].statistics[2], 0u);
  rv_chess_deactivate_all_special_cells(0);
  rv_chess_cell_end_of_turn(3, 3);
  EXPECT_EQ(board_game_save_data.sides[1].statistics[2], 1u);
}

// ---- Power cells --------------------------------------------------------------------------------

TEST_F(BoardCells, APowerCellChargesOncePerLandingWithATauntForHoldingBothElse47) {
  start();
  power_cell(1, 4);
  power_cell(8, 5);
  rv_chess_piece* a = place(0, 1, 4);
  rv_chess_cell_monitor(1, 4);
  rv_chess_cell_monitor(1, 4);  // the same piece: charged already
  EXPECT_EQ(sound_ticks(881).size(), 1u);
  EXPECT_EQ(sound_ticks(47).size(), 1u);
  EXPECT_TRUE(cell(1, 4).flags & RVC_CELL_CHARGED);
  EXPECT_EQ(cell(1, 4).parameters[1], 0.0f);
  EXPECT_EQ(cell(1, 4).parameters[2], f32(a->id));
  EXPECT_EQ(rv_chess_power_cells(0), 1u);

  place(0, 8, 5);
  recorded_sounds.clear();
  rv_chess_cell_monitor(8, 5);
  EXPECT_EQ(sound_ticks(881).size(), 1u);
  EXPECT_TRUE(sound_ticks(47).empty());
  s32 taunts = 0;
  for (s32 id : {1, 2, 3, 5}) taunts += s32(sound_ticks(id).size());
  EXPECT_EQ(taunts, 1);
  EXPECT_EQ(rv_chess_power_cells(0), 2u);

  // The piece leaves: the charge goes; the skip flag leaves out the recount and its sounds once.
  rvc_cell(pdata.board, 1, 4)->piece = nullptr;
  rv_chess_cell_monitor(1, 4);
  EXPECT_FALSE(cell(1, 4).flags & RVC_CELL_CHARGED);
  place(1, 1, 4);
  manager().flags |= RVC_MANAGER_SKIP_RECOUNT;
  recorded_sounds.clear();
  rv_chess_cell_monitor(1, 4);
  EXPECT_EQ(sound_ticks(881).size(), 1u);
  EXPECT_TRUE(sound_ticks(47).empty());
  EXPECT_FALSE(manager().flags & RVC_MANAGER_SKIP_RECOUNT);
  EXPECT_EQ(cell(1, 4).parameters[1], 1.0f);
}

// ---- The graveyard ------------------------------------------------------------------------------

TEST_F(BoardCells, CapturedPiecesFillTheGraveyardFromTheEndAndARescueEmptiesTheCount) {
  start();
  rv_chess_piece* p[4];
  for (s32 i = 0; i < 4; ++i) p[i] = place(0, 2 + i, 1);
  rv_chess_remove_piece_at_cell_into_graveyard(7, 7);  // an empty cell: nothing
  EXPECT_EQ(team(0)->live_count, 4u);

  rv_chess_remove_piece_at_cell_into_graveyard(3, 1);  // p[1]
  EXPECT_EQ(team(0)->live_count, 3u);
  EXPECT_EQ(team(0)->dead_count, 1u);
  EXPECT_EQ(team(0)->pieces[1], p[3]);
  EXPECT_EQ(team(0)->pieces[16], p[1]);
  EXPECT_EQ(cell(3, 1).piece, nullptr);
  rv_chess_remove_piece_at_cell_into_graveyard(2, 1);  // p[0]
  EXPECT_EQ(team(0)->pieces[0], p[2]);
  EXPECT_EQ(team(0)->pieces[15], p[0]);
  EXPECT_EQ(team(0)->dead_count, 2u);
  // Every record is still in the array once.
  std::vector<rv_chess_piece*> records(team(0)->pieces, team(0)->pieces + RVC_PIECE_SLOTS);
  std::sort(records.begin(), records.end());
  EXPECT_EQ(std::unique(records.begin(), records.end()), records.end());

  g_board_game_controller.classes[0].initial_power = 0.75f;
  p[1]->power = 0.1f;
  run_in_process([] { rv_chess_move_piece_from_graveyard_to(0, 16, 6, 6); });
  EXPECT_GT(frames_until_done(10), 0);
  EXPECT_EQ(team(0)->live_count, 3u);
  EXPECT_EQ(team(0)->pieces[2], p[1]);
  EXPECT_EQ(team(0)->dead_count, 0u);  // p[0] leaves the graveyard's count with the rescue
  EXPECT_EQ(cell(6, 6).piece, p[1]);
  EXPECT_EQ(p[1]->x, 6);
  EXPECT_EQ(p[1]->power, 0.75f);
}

TEST_F(BoardCells, RemovingTheLastPickedPieceFallsBackOnTheSidesFirstPieceInColumnMajorOrder) {
  start();
  place(0, 6, 2);
  rv_chess_piece* second = place(0, 3, 7);
  place(0, 3, 9);
  rv_chess_piece* picked = place(0, 1, 1);
  rv_chess_piece* lone = place(1, 0, 9);
  manager().last_picked[0] = picked;
  rv_chess_remove_piece_from_team(picked, 1);
  rv_chess_remove_piece_from_board(picked);
  EXPECT_EQ(manager().last_picked[0], second);
  // A side without a piece on the board has no last pick.
  manager().last_picked[1] = lone;
  rv_chess_remove_piece_from_team(lone, 1);
  rv_chess_remove_piece_from_board(lone);
  EXPECT_EQ(manager().last_picked[1], nullptr);
}

}  // namespace

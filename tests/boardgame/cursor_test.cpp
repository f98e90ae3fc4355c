// Tests of the board's cursors and buttons: the viewing quadrant, board steps and regions, the
// searches of free selection, the square cursor's turn around the picked piece, the input
// monitor's debounce and repeat, and the handlers' checks.

#include <string>
#include <vector>

#include "fight/game/game_info.h"
#include "fight/pads/pads.h"
#include "scene/obj/rv_obj.h"
#include "tests/boardgame/turn_fixture.h"

namespace {

struct Cursors : BoardTurn {
  // Starts the game and picks PIECE, on (4, 4), with side 0's cursor; the square cursor starts on
  // it and the camera looks from quadrant 0.
  void pick_the_piece_on_4_4(rv_chess_piece* piece) {
    start();
    pdata.camera.viewing_quadrant = 0;
    pdata.side_cursors[0].x = pdata.side_cursors[0].y = 4;
    rv_chess_set_game_mode(RVC_MODE_PICKED);
    ASSERT_EQ(manager().active_piece, piece);
    pdata.square_cursor.x = pdata.square_cursor.y = 4;
  }
};

// Static storage: below 4 GB, where the object's matrix reference must lie.
RVMATRIX camera_matrix;
rvobj camera;

TEST_F(Cursors, TheViewingQuadrantFollowsTheCamerasHeading) {
  place(0, 4, 1, LEADER);
  start();
  struct quadrant_case {
    RVVECTOR at, right;
    s32 quadrant;
  };
  const quadrant_case cases[] = {
      {{0, 0, -1}, {-1, 0, 0}, 0}, {{-1, 0, 0}, {0, 0, 1}, 1},
      {{0, 0, 1}, {1, 0, 0}, 2},  // side 0's default view
      {{1, 0, 0}, {0, 0, -1}, 3},  {{0.6f, 0, -0.8f}, {-0.8f, 0, -0.6f}, 0},
  };
  camera.matrix = &camera_matrix;
  for (const quadrant_case& c : cases) {
    camera_matrix.at = c.at;
    camera_matrix.right = c.right;
    rv_chess_set_viewing_quadrant(&camera);
    EXPECT_EQ(pdata.camera.viewing_quadrant, c.quadrant) << c.at.x << " " << c.at.z;
  }
}

TEST_F(Cursors, ABoardStepTurnsWithTheQuadrantAndSlidesAlongAnEdge) {
  place(0, 4, 1, LEADER);
  start(false, true);
  struct step_case {
    s32 side, quadrant, direction, x, y;
    s32 to_x, to_y;
  };
  const step_case cases[] = {
      {0, 2, 4, 5, 5, 5, 6},  // up in side 0's default view: one row up
      {0, 0, 4, 5, 5, 5, 4}, {0, 1, 4, 5, 5, 4, 5}, {0, 3, 4, 5, 5, 6, 5},
      {0, 0, 1, 9, 5, 9, 6},  // down and right from the last column: the row only
      {0, 0, 0, 9, 9, 9, 9},  // off the board: nothing
      {1, 2, 4, 5, 5, 5, 4},  // the computer's side steps in quadrant 0
  };
  for (const step_case& c : cases) {
    pdata.camera.viewing_quadrant = c.quadrant;
    s32 x = c.x, y = c.y;
    const s32 moved = move_cursor_based_on_quadrant(c.side, &x, &y, c.direction, 0, 10);
    EXPECT_EQ(x, c.to_x) << c.quadrant << " " << c.direction;
    EXPECT_EQ(y, c.to_y) << c.quadrant << " " << c.direction;
    EXPECT_EQ(moved, x != c.x || y != c.y);
  }
}

TEST_F(Cursors, TheRegionsOfACellAreClampedAndNeverHoldItsRowOrColumn) {
  place(0, 4, 1, LEADER);
  start();
  pdata.camera.viewing_quadrant = 0;
  struct region_case {
    s32 x, y, direction, which;
    s32 bounds[4];  // first column, first row, end column, end row
  };
  const region_case cases[] = {
      {4, 4, 0, 0, {5, 5, 10, 10}},    // region 3
      {4, 4, 0, 1, {0, 5, 4, 10}},     // region 2
      {4, 4, 4, 1, {0, 0, 4, 4}},      // region 1
      {9, 0, 2, 1, {10, 0, 10, 0}},    // region 4 from the corner: empty
      {4, 4, 1, 1, {-1, -1, -1, -1}},  // code 0 leaves the outputs, the ends raised to 0
  };
  for (const region_case& c : cases) {
    s32 b[4] = {-1, -1, -1, -1};
    rv_chess_fetch_quadrant_params(c.x, c.y, c.direction, &b[0], &b[1], &b[2], &b[3], c.which);
    const s32 expected_end_column = c.bounds[2] < 0 ? 0 : c.bounds[2];
    const s32 expected_end_row = c.bounds[3] < 0 ? 0 : c.bounds[3];
    EXPECT_EQ(b[0], c.bounds[0]) << c.direction << " " << c.which;
    EXPECT_EQ(b[1], c.bounds[1]) << c.direction << " " << c.which;
    EXPECT_EQ(b[2], expected_end_column) << c.direction << " " << c.which;
    EXPECT_EQ(b[3], expected_end_row) << c.direction << " " << c.which;
  }
}

TEST_F(Cursors, FreeSelectionPrefersTheSameLineThenTheNearestWithTheTieAcross) {
  // Side 0's cursor on (2, 4), quadrant 0: right adds to the column.
  place(0, 2, 4, LEADER);
  place(0, 7, 4);  // further along the row
  place(0, 3, 5);  // nearer, a row off
  place(0, 4, 3);  // 3 away, the other way across
  start();
  pdata.camera.viewing_quadrant = 0;
  pdata.side_cursors[0].x = 2;
  pdata.side_cursors[0].y = 4;
  rv_chess_move_cursor_to_next_piece(0, 2);
  EXPECT_EQ(pdata.side_cursors[0].x, 7);
  EXPECT_EQ(pdata.side_cursors[0].y, 4);
  EXPECT_EQ(pdata.square_cursor.x, 7);
  EXPECT_EQ(recorded_sounds.back().first, 874);

  // Without a piece in the row: (3, 5) and (4, 3) are 2 and 3 away; the nearer wins.
  rvc_cell(pdata.board, 7, 4)->piece = nullptr;
  pdata.side_cursors[0].x = 2;
  rv_chess_move_cursor_to_next_piece(0, 2);
  EXPECT_EQ(pdata.side_cursors[0].x, 3);
  EXPECT_EQ(pdata.side_cursors[0].y, 5);

  // Two as near: the smaller row offset wins, even from the second region.
  rvc_cell(pdata.board, 3, 5)->piece = nullptr;
  place(0, 3, 6);  // 3 away, two rows off
  pdata.side_cursors[0].x = 2;
  pdata.side_cursors[0].y = 4;
  rv_chess_move_cursor_to_next_piece(0, 2);
  EXPECT_EQ(pdata.side_cursors[0].x, 4);
  EXPECT_EQ(pdata.side_cursors[0].y, 3);
}

TEST_F(Cursors, ADiagonalPressOnlyFindsPiecesStrictlyInItsQuarter) {
  place(0, 4, 4, LEADER);
  place(0, 6, 4);  // same row: not in the quarter
  place(0, 7, 2);  // right and up in quadrant 0 (column +, row -)
  start();
  pdata.camera.viewing_quadrant = 0;
  pdata.side_cursors[0].x = 4;
  pdata.side_cursors[0].y = 4;
  const size_t before = recorded_sounds.size();
  rv_chess_move_cursor_to_next_diagnal_piece(0, 3);
  EXPECT_EQ(pdata.side_cursors[0].x, 7);
  EXPECT_EQ(pdata.side_cursors[0].y, 2);
  rv_chess_move_cursor_to_next_diagnal_piece(0, 1);  // right and down: nothing there
  EXPECT_EQ(pdata.side_cursors[0].x, 7);
  EXPECT_EQ(recorded_sounds.size(), before + 1);
}

TEST_F(Cursors, TheSquareCursorTurnsAroundThePickedPiece) {
  // A piece on (4, 4) that may step one cell any way, straight or diagonal.
  g_active_class_definition = &g_board_game_controller.classes[2];
  rv_chess_add_movement_skill(RVC_SKILL_ORTHOGONAL, 1, 1, RVC_SKILL_BACKWARD);
  rv_chess_add_movement_skill(RVC_SKILL_DIAGONAL, 1, 1, RVC_SKILL_BACKWARD);
  g_active_class_definition = nullptr;
  rv_chess_piece* piece = place(0, 4, 4, 2);
  place(0, 0, 0, LEADER);
  ASSERT_NO_FATAL_FAILURE(pick_the_piece_on_4_4(piece));

  rv_chess_move_cursor_to_next_square_track_line(0, 2);  // right: (5, 4) along the row
  EXPECT_EQ(pdata.square_cursor.x, 5);
  EXPECT_EQ(manager().move_line_track, RVC_TRACK_ACROSS);
  rv_chess_move_cursor_to_next_square_track_line(0, 4);  // up: onto the right-and-up line
  EXPECT_EQ(pdata.square_cursor.x, 5);
  EXPECT_EQ(pdata.square_cursor.y, 3);
  EXPECT_EQ(manager().move_line_track, RVC_TRACK_DIAGONAL_37);
  EXPECT_EQ(recorded_sounds.back().first, 877);

  // Without the diagonal, the same press goes back onto the piece.
  piece->move_map->rows[3] &= ~(7u << (3 * 5));
  pdata.square_cursor.x = 5;
  pdata.square_cursor.y = 4;
  manager().move_line_track = RVC_TRACK_ACROSS;
  rv_chess_move_cursor_to_next_square_track_line(0, 4);
  EXPECT_EQ(pdata.square_cursor.x, 4);
  EXPECT_EQ(pdata.square_cursor.y, 4);

  // A step onto a cell the piece cannot reach changes nothing and plays nothing.
  pdata.square_cursor.x = 5;
  pdata.square_cursor.y = 4;
  manager().move_line_track = RVC_TRACK_ACROSS;
  const size_t before = recorded_sounds.size();
  rv_chess_move_cursor_to_next_square_track_line(0, 2);
  EXPECT_EQ(pdata.square_cursor.x, 5);
  EXPECT_EQ(recorded_sounds.size(), before);
}

// A piece that jumps two cells straight: the cells it jumps over are outside its move map, and the
// square cursor passes over them along the piece's lines, both ways, but never off a line.
TEST_F(Cursors, TheSquareCursorReachesAJumpOverTheCellsBeforeIt) {
  g_active_class_definition = &g_board_game_controller.classes[3];
  rv_chess_add_movement_skill(RVC_SKILL_ORTHOGONAL, 2, 1, RVC_SKILL_BACKWARD);
  g_active_class_definition = nullptr;
  rv_chess_piece* piece = place(0, 4, 4, 3);
  place(0, 4, 3);  // jumped over
  place(0, 6, 4);  // on the jump's cell to the right
  place(0, 0, 0, LEADER);
  ASSERT_NO_FATAL_FAILURE(pick_the_piece_on_4_4(piece));
  struct press {
    s32 direction, x, y;
  };
  const press presses[] = {
      {4, 4, 2},  // up: over the own piece onto the jump's cell
      {6, 4, 2},  // left: off the piece's lines, nothing
      {0, 4, 4},  // down: back over it onto the piece
      {2, 4, 4},  // right: the jump's cell is taken, nothing
      {0, 4, 6},  // down: over the empty cell
      {7, 4, 6},  // down and left: nothing
      {4, 4, 4},  // up: the piece
      {6, 2, 4},  // left
  };
  for (const press& p : presses) {
    rv_chess_move_cursor_to_next_square_track_line(0, p.direction);
    EXPECT_EQ(pdata.square_cursor.x, p.x) << p.direction;
    EXPECT_EQ(pdata.square_cursor.y, p.y) << p.direction;
  }
  EXPECT_EQ(manager().move_line_track, RVC_TRACK_ACROSS);
}

// ---- The input monitor and the buttons ----------------------------------------------------------

class BoardInput : public BoardTurn {
 protected:
  void SetUp() override {
    BoardTurn::SetUp();
    set_mode_of_play(MODE_OF_PLAY_BOARD_GAME);
    push_game_state(GAME_STATE_BOARD_CONTINUE);
    for (s32 p = 0; p < RVC_SIDES; ++p) {
      plyr_info_struct& player = g_game_info.players[p];
      player.port = p;
      player.control_state = PLYR_CONTROL_HUMAN;
      port_info_struct& port = g_game_info.ports[p];
      port = {};
      port.flags = PORT_CONNECTED;
      port.map = &default_switch_map;
      port.owner = &player;
    }
    g_game_info.flags[1] &= u8(~GI1_CONTROLLERS_OFF);
    place(0, 4, 4, LEADER);
    place(1, 4, 8, LEADER);
    place(1, 5, 8);
  }
  void TearDown() override {
    for (port_info_struct& port : g_game_info.ports) port = {};
    BoardTurn::TearDown();
  }

  void hold(u32 bits) { g_game_info.ports[0].held = bits; }

  // Frames with the bits held; the ticks (1-based) on which side 0 posted trap input, and what.
  std::vector<std::pair<s32, u32>> posted(u32 bits, s32 frames) {
    std::vector<std::pair<s32, u32>> out;
    hold(bits);
    for (s32 n = 1; n <= frames; ++n) {
      traps_.input[0] = 0;
      frame();
      if (traps_.input[0]) out.push_back({n, traps_.input[0]});
    }
    return out;
  }

  // A press of a board handler by player `player`.
  void press(f32 (*handler)(), s32 player) {
    static switch_pdata_t data;
    data.owner = &g_game_info.players[player];
    switch_pdata = &data;
    handler();
    switch_pdata = nullptr;
  }

  static inline rv_chess_trap_placement traps_;
};

constexpr u32 LEFT = 0x8000, UP = 0x1000;

TEST_F(BoardInput, AChangedCombinationFiresOnItsFourthTickAndAHeldOneEvery8) {
  start();
  traps_ = {};
  manager().trap_placement = &traps_;
  manager().game_mode = RVC_MODE_TRAPS;
  // Left alone after nothing: code 0 as before, at once; again every 8 ticks while held.
  EXPECT_EQ(posted(LEFT, 17), (std::vector<std::pair<s32, u32>>{{1, 6}, {9, 6}, {17, 6}}));
  // Left and up: a new combination, on its fourth tick (the repeat delay runs out first).
  auto combo = posted(LEFT | UP, 12);
  ASSERT_FALSE(combo.empty());
  EXPECT_EQ(combo[0].second, 10u);
  // Released, then left again: after the 4-tick wait, the code changed back: a fourth tick.
  posted(0, 10);
  EXPECT_EQ(posted(LEFT, 4), (std::vector<std::pair<s32, u32>>{{4, 6}}));
  manager().trap_placement = nullptr;
}

TEST_F(BoardInput, TheCancelButtonsActOnAnExpiredTurnAndOnlyTheSideToMovePresses) {
  start();
  pdata.side_cursors[0].x = pdata.side_cursors[0].y = 4;
  struct cancel_case {
    f32 (*handler)();
    s32 player;
    bool cancels;
  };
  const cancel_case cases[] = {
      {p_board_switch_2, 0, true},   // PAD_RUP
      {p_board_switch_4, 0, true},   // PAD_RRT
      {p_board_switch_1, 0, false},  // PAD_RLT tests the expiry
      {p_board_switch_4, 1, false},  // not side 1's turn
  };
  for (const cancel_case& c : cases) {
    rv_chess_set_game_mode(RVC_MODE_PICKED);
    manager().turn_expiry_state = RVC_TURN_EXPIRED;
    press(c.handler, c.player);
    frame();
    EXPECT_EQ(manager().game_mode, c.cancels ? RVC_MODE_FREE : RVC_MODE_PICKED);
  }
  manager().turn_expiry_state = RVC_TURN_RUNNING;
}

TEST_F(BoardInput, PickThenConfirmMovesThePieceAndEndsTheTurn) {
  start();
  pdata.side_cursors[0].x = pdata.side_cursors[0].y = 4;
  press(p_board_switch_3, 0);
  frame();
  EXPECT_EQ(manager().game_mode, RVC_MODE_PICKED);
  EXPECT_EQ(recorded_sounds.back().first, 876);  // a leader
  pdata.square_cursor.x = 4;
  pdata.square_cursor.y = 5;
  press(p_board_switch_3, 0);
  frame();
  EXPECT_EQ(recorded_sounds.back().first, 878);
  EXPECT_EQ(board_game_save_data.sides[0].statistics[3], 1u);
  EXPECT_TRUE(team(0)->team_monitor_data->flags & RVC_TM_POP);
  run_frames(5);
  EXPECT_EQ(rvc_cell(pdata.board, 4, 5)->piece, team(0)->pieces[0]);
  EXPECT_EQ(manager().side_to_move, 1u);
  EXPECT_EQ(manager().game_mode, RVC_MODE_FREE);
}

// Once the game is over (game state 24) the pads' handlers, started as a press starts them, leave
// everything to PAD_RDN: it alone confirms the statistics screen (the game-over flag 0x80); the
// other buttons neither pick nor cancel nor touch the flags.
TEST_F(BoardInput, OnceTheGameIsOverOnlyPadRdnActs) {
  boardgame_install();
  start();
  pdata.side_cursors[0].x = pdata.side_cursors[0].y = 4;
  push_game_state(GAME_STATE_BOARD_OVER);
  constexpr u8 CONFIRMED = 0x80;
  for (const char* name :
       {"PAD_RLT", "PAD_RUP", "PAD_RRT", "PAD_R1", "PAD_R2", "PAD_L1", "PAD_L2", "PAD_RDN"}) {
    SCOPED_TRACE(name);
    u32 bit = 0;
    for (const switch_map_row& row : default_switch_map.rows)
      if (std::string(row.name.get()) == name) bit = row.switch_bit;
    ASSERT_NE(bit, 0u);
    board_game_save_data.game_over_flags = 0;
    g_game_info.ports[0].pressed = bit;
    unstack_switches();
    g_game_info.ports[0].pressed = 0;
    run_frames(3);
    EXPECT_EQ(board_game_save_data.game_over_flags, std::string(name) == "PAD_RDN" ? CONFIRMED : 0);
    EXPECT_EQ(manager().game_mode, RVC_MODE_FREE);
  }
}

}  // namespace

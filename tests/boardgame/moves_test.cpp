// Tests of the move maps on hand-placed boards and of the move lines' pebbles.

#include <cstring>
#include <string>
#include <vector>

#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_proc.h"
#include "tests/boardgame/boardgame_fixture.h"

namespace {

using MoveMaps = BoardGameTest;

struct skill_spec {
  u32 kind, start, steps, flags;
};
struct move_case {
  const char* name;
  std::vector<skill_spec> skills;
  // The board, row 9 first: M the mover (side 0), f a friend, e an enemy, p an enemy that cannot
  // be attacked; the expected codes beside it: o reachable, X attackable.
  std::vector<std::string> board;
  std::vector<rv_chess_move_target> targets;  // in the order the lines are walked
  u32 mover_no_attacking = 0;
};

const move_case kMoveCases[] = {
    {"rook from a corner reaches to the first piece each way",
     {{0, 1, 9, 0x200}},
     {"..........",  //
      "..........",  //
      "..........",  //
      "..........",  //
      "e.........",  // (0, 5): attackable
      "o.........",  //
      "o.........",  //
      "o.........",  //
      "o.........",  //
      "Mooooof..."},
     {{5, 0, 0}, {0, 5, 1}}},
    {"a start of 2 jumps over whatever stands between",
     {{0, 2, 1, 0}},
     {"..........",  //
      "..........",  //
      "..........",  //
      "....e.....",  // (4, 6)
      "....f.....",  //
      "....Mfo...",  // (6, 4) reachable
      "..........",  //
      "..........",  //
      "..........",  //
      ".........."},
     {{6, 4, 0}, {4, 6, 1}}},
    {"a friendly or off-board first cell gives no target",
     {{0, 1, 3, 0x200}},
     {"..........",  //
      "..........",  //
      "..........",  //
      "..........",  //
      "..........",  //
      ".........f",  //
      "......oooM",  //
      ".........o",  //
      ".........o",  //
      ".........o"},
     {{6, 3, 0}, {9, 0, 0}}},
    {"a protected enemy is a wall, an expired protection is not",
     {{1, 1, 9, 0}},
     {"..........",  //
      "..........",  //
      "..........",  //
      "..........",  //
      ".....p....",  // (5, 5) protected
      "....o.....",  //
      ".e.o......",  // (1, 3) attackable
      "..M.......",  //
      "..........",  //
      ".........."},
     {{4, 4, 0}, {1, 3, 1}}},
    {"a mover that may not attack treats every enemy as a wall",
     {{1, 1, 9, 0}},
     {"..........",  //
      "..........",  //
      "..........",  //
      "..........",  //
      "..........",  //
      "o.........",  //
      ".o.e......",  //
      "..M.......",  //
      "..........",  //
      ".........."},
     {{0, 4, 0}},
     5},
    {"two backward skills fill all eight targets",
     {{0, 1, 2, 0x200}, {1, 1, 2, 0x200}},
     {"..........",  //
      "..........",  //
      "..........",  //
      "..o.e.o...",  // (4, 6) attackable
      "...ooo....",  //
      "..ooMoo...",  //
      "...ooo....",  //
      "..o.o.o...",  //
      "..........",  //
      ".........."},
     {{6, 4, 0}, {2, 4, 0}, {4, 6, 1}, {4, 2, 0}, {6, 6, 0}, {6, 2, 0}, {2, 6, 0}, {2, 2, 0}}},
};

TEST_F(MoveMaps, HandPlacedBoards) {
  for (const move_case& c : kMoveCases) {
    SCOPED_TRACE(c.name);
    SetUp();
    g_active_class_definition = &g_board_game_controller.classes[2];
    for (const skill_spec& s : c.skills)
      rv_chess_add_movement_skill(s.kind, s.start, s.steps, s.flags);
    rv_chess_piece* mover = nullptr;
    for (s32 row = 0; row < 10; ++row)
      for (s32 x = 0; x < 10; ++x) {
        const s32 y = 9 - row;
        switch (c.board[row][x]) {
          case 'M': mover = place(0, x, y, 2); break;
          case 'f': place(0, x, y); break;
          case 'e': place(1, x, y); break;
          case 'p': place(1, x, y)->restrictions[RVC_CANNOT_BE_ATTACKED] = 1; break;
          default: break;
        }
      }
    ASSERT_NE(mover, nullptr);
    mover->restrictions[RVC_NO_ATTACKING] = c.mover_no_attacking;
    EXPECT_EQ(rv_chess_calc_all_moves_cb(mover), 0);
    // Codes: o reachable; an attackable enemy is one the targets name as an attack.
    for (s32 x = 0; x < 10; ++x)
      for (s32 y = 0; y < 10; ++y) {
        u32 expected = c.board[9 - y][x] == 'o' ? 1 : 0;
        for (const rv_chess_move_target& t : c.targets)
          if (t.kind == 1 && t.x == x && t.y == y) expected = 2;
        EXPECT_EQ(rvc_move_code(mover->move_map, x, y), expected) << "(" << x << ", " << y << ")";
      }
    ASSERT_EQ(mover->move_map->target_count, c.targets.size());
    for (size_t i = 0; i < c.targets.size(); ++i) {
      const rv_chess_move_target& t = mover->move_map->targets[i];
      EXPECT_EQ(t.x, c.targets[i].x) << i;
      EXPECT_EQ(t.y, c.targets[i].y) << i;
      EXPECT_EQ(t.kind, c.targets[i].kind) << i;
    }
    TearDown();
  }
}

TEST_F(MoveMaps, NoMovingEmptiesTheMapAndTheCountingFlagKeepsIt) {
  g_active_class_definition = &g_board_game_controller.classes[0];
  rv_chess_add_movement_skill(0, 1, 9, 0x200);
  rv_chess_piece* piece = place(0, 4, 4);
  rv_chess_calc_all_moves_cb(piece);
  ASSERT_EQ(piece->move_map->target_count, 4u);
  const rv_chess_move_map full = *piece->move_map;

  piece->flags |= RVC_PIECE_KEEP_MOVE_MAP;
  piece->restrictions[RVC_NO_MOVING] = 1;
  rv_chess_calc_all_moves_cb(piece);
  EXPECT_EQ(piece->move_map->target_count, 4u);
  EXPECT_EQ(std::memcmp(piece->move_map->rows, full.rows, sizeof full.rows), 0);

  piece->flags = 0;
  rv_chess_calc_all_moves_cb(piece);  // the restriction holds through turn 1
  EXPECT_EQ(piece->move_map->target_count, 0u);
  for (u32 row : piece->move_map->rows) EXPECT_EQ(row, 0u);

  pdata.manager.turn_counter = 2;  // and has expired on turn 2
  rv_chess_calc_all_moves_cb(piece);
  EXPECT_EQ(piece->move_map->target_count, 4u);
}

// ---- Move lines
// ----------------------------------------------------------------------------------

using MoveLines = BoardGameTest;

TEST_F(MoveLines, AStraightMoveGrowsToItsLengthWithADotPerCell) {
  // Three cells along +y from (4, 4): the cell centre is (-1, -1).
  ASSERT_NE(rv_chess_place_move_line_from_to(10, 3, 4, 4, 4, 7, 0), nullptr);
  EXPECT_TRUE(shown.count(10) && shown.count(14));
  EXPECT_EQ(pebble(10, 3)[PEBBLE_STATE], 4.0f);
  EXPECT_EQ(pebble(10, 3)[PEBBLE_X], -1.0f);
  EXPECT_EQ(pebble(10, 3)[PEBBLE_Z], -1.0f);
  EXPECT_EQ(pebble(10, 3)[PEBBLE_SCALE_X], 1.0f);
  EXPECT_EQ(pebble(10, 3)[PEBBLE_YAW], 0.0f);

  // The strip grows by 0.01, 0.03, 0.05...: 0.01 k^2 after k ticks.
  frame();
  EXPECT_FLOAT_EQ(pebble(10, 3)[PEBBLE_SCALE_Z], 0.01f);
  frame();
  EXPECT_FLOAT_EQ(pebble(10, 3)[PEBBLE_SCALE_Z], 0.04f);
  frame();
  EXPECT_FLOAT_EQ(pebble(10, 3)[PEBBLE_SCALE_Z], 0.09f);
  for (int i = 0; i < 30 && find_rvproc_pid(RVC_MOVE_LINE_PID); ++i) frame();
  EXPECT_EQ(find_rvproc_pid(RVC_MOVE_LINE_PID), nullptr);
  EXPECT_EQ(pebble(10, 3)[PEBBLE_SCALE_Z], 3.0f);

  // Dots at 2, 4 and 6 world units along +z, taken from the dot set in order.
  for (s32 i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(pebble(14, i)[PEBBLE_STATE], 9.0f);
    EXPECT_NEAR(pebble(14, i)[PEBBLE_X], -1.0f, 1e-3);
    EXPECT_NEAR(pebble(14, i)[PEBBLE_Z], -1.0f + 2.0f * f32(i + 1), 1e-3);
    EXPECT_EQ(pebble(14, i)[PEBBLE_SCALE_X], 0.8f);
    EXPECT_EQ(pebble(14, i)[PEBBLE_SCALE_Z], 0.8f);
    EXPECT_GE(pebble(14, i)[PEBBLE_SPIN], 3.0f);
    EXPECT_LE(pebble(14, i)[PEBBLE_SPIN], 5.0f);
  }
  EXPECT_EQ(pebble(14, 3)[PEBBLE_STATE], 0.0f);
}

TEST_F(MoveLines, ADiagonalAttackStopsHalfACellShortAndBursts) {
  // From (4, 4) to (6, 6): two diagonal cells of 1.414, the second counted half.
  rv_chess_place_move_line_from_to(11, 0, 4, 4, 6, 6, 1);
  EXPECT_NEAR(pebble(11, 0)[PEBBLE_YAW], 0.7853982f, 1e-6);
  for (int i = 0; i < 60 && find_rvproc_pid(RVC_MOVE_LINE_PID); ++i) frame();
  EXPECT_EQ(find_rvproc_pid(RVC_MOVE_LINE_PID), nullptr);
  EXPECT_NEAR(pebble(11, 0)[PEBBLE_SCALE_Z], 2.121f, 1e-4);

  // One dot, at 2 x 1.414 along the diagonal: 2 units on each axis from (-1, -1).
  EXPECT_EQ(pebble(15, 0)[PEBBLE_STATE], 9.0f);
  EXPECT_NEAR(pebble(15, 0)[PEBBLE_X], 1.0f, 5e-3);
  EXPECT_NEAR(pebble(15, 0)[PEBBLE_Z], 1.0f, 5e-3);
  EXPECT_EQ(pebble(15, 1)[PEBBLE_STATE], 0.0f);

  // The burst on the target's centre (3, 3) has grown to 1.7.
  EXPECT_TRUE(shown.count(13));
  EXPECT_EQ(pebble(13, 0)[PEBBLE_STATE], 4.0f);
  EXPECT_EQ(pebble(13, 0)[PEBBLE_X], 3.0f);
  EXPECT_EQ(pebble(13, 0)[PEBBLE_Z], 3.0f);
  EXPECT_EQ(pebble(13, 0)[PEBBLE_SCALE_X], 1.0f);
  EXPECT_EQ(pebble(13, 0)[PEBBLE_SCALE_Z], 1.0f);
  EXPECT_EQ(pebble(13, 0)[PEBBLE_SCALE_Y], 1.7f);
}

TEST_F(MoveLines, OneCellLinesAndTheThirtySeventhDot) {
  struct one_cell {
    s32 x1, y1;
    f32 length;
    f32 yaw_eighths;  // of a turn
  };
  const one_cell lines[] = {{5, 4, 1.0f, 2}, {4, 5, 1.0f, 0}, {4, 3, 1.0f, 4}, {3, 5, 1.414f, 7}};
  s32 index = 0;
  for (const one_cell& l : lines) {
    rv_chess_place_move_line_from_to(10, index, 4, 4, l.x1, l.y1, 0);
    EXPECT_NEAR(pebble(10, index)[PEBBLE_YAW], l.yaw_eighths * 0.7853982f, 1e-5) << index;
    ++index;
  }
  // Every dot taken: the next one reuses dot 0.
  for (s32 i = 0; i < 36; ++i) pebbles[{14, i}][PEBBLE_STATE] = 9.0f;
  for (int i = 0; i < 40 && find_rvproc_pid(RVC_MOVE_LINE_PID); ++i) frame();
  for (s32 i = 0; i < 4; ++i)
    EXPECT_NEAR(pebble(10, i)[PEBBLE_SCALE_Z], lines[i].length, 1e-6) << i;
  // The diagonal ends last and writes dot 0 last: (3, 5) lies at 2 x 1.414 up and left of (-1, -1).
  EXPECT_NEAR(pebble(14, 0)[PEBBLE_X], -3.0f, 5e-3);
  EXPECT_NEAR(pebble(14, 0)[PEBBLE_Z], 1.0f, 5e-3);
  EXPECT_EQ(pebble(14, 1)[PEBBLE_X], 0.0f);
}

}  // namespace

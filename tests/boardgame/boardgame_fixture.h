// boardgame_fixture.h -- a board game's records on a kernel: the board and both sides made, a
// small roster, turn 1, no class or piece being defined, and pebble sets kept in the test so that
// the move lines can be read back.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>
#include <utility>

#include "boardgame/boardgame.h"
#include "tests/kernel/proc/rv_proc_fixture.h"

// A fresh board of the given roster: its records made, turn 1, nothing active or being defined.
inline void start_board(rv_chess_roster_row* roster, u32 rows, rv_chess_pdata_t* pdata) {
  g_board_game_controller.roster = roster;
  g_board_game_controller.roster_rows = rows;
  *pdata = {};
  ASSERT_TRUE(rv_chess_make_board_records(pdata));
  pdata->manager.turn_counter = 1;
  rv_chess_pdata = pdata;
  g_active_piece = nullptr;
  g_active_team = nullptr;
  g_active_piece_being_defined = nullptr;
  g_active_class_definition = nullptr;
}

class BoardGameTest : public KernelTest {
 protected:
  // Static storage: below 4 GB, where script data tables lie.
  static inline char kShortNames[4][16] = {"alpha", "bravo", "elevenchars", "twelvechars!"};
  static inline rv_chess_roster_row roster[4];
  static inline rv_chess_pdata_t pdata;
  static inline std::map<std::pair<s32, s32>, std::array<f32, 16>> pebbles;
  static inline std::pair<s32, s32> current_pebble;
  static inline std::set<s32> shown;

  // A process with its own stack that runs `body` once.
  static inline void (*body_)() = nullptr;
  static inline bool body_done_ = false;
  static f32 p_body() {
    body_();
    body_done_ = true;
    return -1.0f;
  }
  void run_in_process(void (*body)()) {
    body_ = body;
    body_done_ = false;
    ASSERT_NE(_create_rvproc_generic_bigstack(0x7E01, 31, p_body, 0, nullptr), nullptr);
  }

  void SetUp() override {
    KernelTest::SetUp();
    rv_chess_clear_controller();
    roster[0] = {kShortNames[0], 0, 0, 0};
    roster[1] = {kShortNames[1], 2, 0, 1};
    roster[2] = {kShortNames[2], 7, 0, 0};
    roster[3] = {kShortNames[3], 9, 0, 0};
    ASSERT_NO_FATAL_FAILURE(start_board(roster, 4, &pdata));

    pebbles.clear();
    shown.clear();
    boardgame_services.bgnd_pebble_set_current_pebble = [](s32 set, s32 index) {
      current_pebble = {set, index};
    };
    boardgame_services.bgnd_pebble_set_current_info = [](s32 field, f32 value) {
      pebbles[current_pebble][field] = value;
    };
    boardgame_services.bgnd_pebble_fetch_current_info = [](s32 field) {
      return pebbles[current_pebble][field];
    };
    boardgame_services.bgnd_unhide_pebbles = [](s32 set) { shown.insert(set); };
  }

  void TearDown() override {
    rv_chess_pdata = nullptr;
    g_active_team = nullptr;
    g_active_piece_being_defined = nullptr;
    KernelTest::TearDown();
  }

  rv_chess_team* team(s32 side) { return pdata.teams[side]; }

  // A piece of the class standing on (x, y), in the side's next free record.
  rv_chess_piece* place(s32 side, s32 x, s32 y, u32 piece_class = 0) {
    rv_chess_team* t = team(side);
    rv_chess_piece* piece =
        rv_chess_create_piece(u8(side), t->live_count, u8(t->live_count), u8(x), u8(y), 0, 1, 1.0f);
    EXPECT_NE(piece, nullptr);
    if (!piece) return nullptr;
    ++t->live_count;
    piece->piece_class = piece_class;
    return piece;
  }

  const std::array<f32, 16>& pebble(s32 set, s32 index) { return pebbles[{set, index}]; }
};

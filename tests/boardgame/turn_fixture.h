// turn_fixture.h -- a board game with its manager started: both sides' monitors running, classes
// 0 and 5 stepping one cell any straight way, two humans unless asked, 60 Hz, difficulty 3; a
// process of its own stack for the operations that sleep.
#pragma once

#include <vector>

#include "fight/game/game_info.h"
#include "fight/pads/pads.h"
#include "frontend/client/client.h"
#include "kernel/proc/rv_proc.h"
#include "tests/boardgame/boardgame_fixture.h"
#include "tests/boardgame/recorded.h"

constexpr f32 INVERSE_50HZ = 1.0f / 1.2f;
constexpr s32 LEADER = RVC_LEADER;

// A board with both sides' monitors running: classes 0 (one step any straight way) and 5 (the
// same), two humans unless asked.
class BoardTurn : public BoardGameTest {
 protected:
  void SetUp() override {
    BoardGameTest::SetUp();
    recorded_sounds.clear();
    recorded_messages.clear();
    inverse_game_speed = 1.0f;
    game_settings.boardgame_difficulty = 3;
    board_game_save_data = {};
    g_chess_definition_info = {};
    for (s32 c : {0, 5}) {
      g_active_class_definition = &g_board_game_controller.classes[c];
      rv_chess_add_movement_skill(RVC_SKILL_ORTHOGONAL, 1, 1, RVC_SKILL_BACKWARD);
    }
    g_active_class_definition = nullptr;
    saved_inverse_ = inverse_game_speed;
  }
  void TearDown() override {
    inverse_game_speed = 1.0f;
    switch_pdata = nullptr;
    reset_game_state();
    BoardGameTest::TearDown();
  }

  rv_chess_manager_info& manager() { return pdata.manager; }

  // The manager started and free selection for side 0, `computer` sides played by the computer.
  void start(bool computer_0 = false, bool computer_1 = false) {
    g_chess_definition_info.sides[0].computer = computer_0;
    g_chess_definition_info.sides[1].computer = computer_1;
    rv_chess_game_manager_init(0);
    rv_chess_set_game_mode(RVC_MODE_FREE);
  }

  // Frames until the body is done, at most `limit`; the frames it took.
  s32 frames_until_done(s32 limit) {
    for (s32 n = 1; n <= limit; ++n) {
      frame();
      if (body_done_) return n;
    }
    return -1;
  }

  std::vector<u32> sound_ticks(s32 id) {
    std::vector<u32> out;
    for (auto& [s, t] : recorded_sounds)
      if (s == id) out.push_back(t);
    return out;
  }

  f32 saved_inverse_ = 1.0f;
};

// screen_test.cpp -- the puzzle display made from the sample disc's art in the started program:
// what the set-up makes and the teardown takes away, the piece effects and their copies run as
// the scheduler runs them, the score, count and message texts and pictures, the win markers; and
// a board in play drawn headless against its reference picture.

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "arenas/bgnd/bgnd.h"
#include "df_sample_disc.h"
#include "fight/game/game_info.h"
#include "frontend/client/client.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/section/section.h"
#include "particles/core/particle.h"
#include "puzzle/puzzle.h"
#include "scene/display/display.h"
#include "scene/light/light.h"
#include "scene/pfx/rv_particle.h"
#include "scene/shadow/shadow.h"
#include "scene/twod/twod.h"
#include "tests/game_started.h"
#include "tests/platform/sdl/gx_test_util.h"
#include "tests/screen_camera.h"

extern rv_file_table puzzle_file_table[];

namespace {

template <typename T>
T* live(const item& it) {
  return reinterpret_cast<T*>(item_check(&it));
}

// Objects of the id on the 2D layer's list.
s32 listed(s32 id) {
  s32 n = 0;
  for (rvptr* node = first_rvptr(&screen_obj_list); node; node = next_rvptr(node)) {
    rvhdr* h = node->target;
    if (h->vtbl == &vtbl_rvpdata_screen_obj && reinterpret_cast<rvpdata_screen_obj*>(h)->id == id)
      ++n;
    if (h->vtbl == &vtbl_rvpdata_string_obj && reinterpret_cast<rvpdata_string_obj*>(h)->id == id)
      ++n;
  }
  return n;
}
bool on_screen_list(const item& it) {
  for (rvptr* node = first_rvptr(&screen_obj_list); node; node = next_rvptr(node))
    if (node->target.get() == item_check(&it)) return true;
  return false;
}
s32 processes(s32 pid) {
  s32 n = 0;
  for (rvptr* node = first_rvptr(&active_proc_list); node; node = next_rvptr(node))
    n += reinterpret_cast<rvproc*>(node->target.get())->pid == pid;
  return n;
}

class PuzzleScreen : public testing::Test {
 protected:
  static void SetUpTestSuite() { started_ = start_game_on_sample_disc(); }
  static inline bool started_ = false;
  static inline pz_ctrl ctrl;  // static storage: below 4 GB, as the mode's heap would be
  service_guard services_;

  void SetUp() override {
    ASSERT_TRUE(started_);
    gamelogic_jump(JUMP_FIGHT, p_idle);  // a fresh mode: the pool and the globals reset
    set_section_memory_scheme(SMM_PUZZLE);
    for (plyr_info_struct& info : g_game_info.players) init_plyr_info_struct(&info);
    g_game_info.players[0].character = 0;
    g_game_info.players[1].character = 2;
    set_game_option(GAME_OPTION_PUZZLE_ROUNDS_TO_WIN, 2);
    pz_start = {};
    ctrl = {};
    puzzle_ctrl = &ctrl;
    for (s32 player = 0; player < 2; ++player) {
      pz_board_link(&ctrl, player);
      ctrl.boards[player].player = player;
      ctrl.boards[player].fall_interval = 30;
      ctrl.boards[player].invisible_count = PZ_INVISIBLE_IDLE;
      ctrl.boards[player].freeze_count = -1;
    }
  }
  void TearDown() override {
    __mini_game_display_ctrl = 0;
    if (puzzle_ctrl) {
      destroy_list(&ctrl.processes);
      pz_remove_display(&ctrl);
    }
    puzzle_ctrl = nullptr;
  }
  static pfx* effect(s32 which) { return live<pfx>(ctrl.effects[which]); }
  // One tick as the game runs it: the particle streams step to the next frame, as each drawn
  // frame steps them, then every process runs.
  static void tick() {
    pfxsystem_frame_begin();
    rvproc_dispatch();
  }
};

TEST_F(PuzzleScreen, MakesEveryObjectAndTheTeardownLeavesNothing) {
  ASSERT_EQ(pz_make_display(&ctrl), 1);
  for (const item& it : ctrl.frame_objects) EXPECT_TRUE(on_screen_list(it));
  for (const item& it : ctrl.win_markers) EXPECT_TRUE(on_screen_list(it));
  for (const item& it : ctrl.board_backgrounds) EXPECT_TRUE(on_screen_list(it));
  // What render_minigame_list draws is off the layer's list.
  for (auto objects : {std::span<item>(ctrl.interface_objects), std::span<item>(ctrl.piece_objects),
                       std::span<item>(ctrl.clearing_objects)})
    for (const item& it : objects) {
      EXPECT_NE(item_check(&it), nullptr);
      EXPECT_FALSE(on_screen_list(it));
    }
  for (const item& it : ctrl.clearing_textures) {
    auto* control = live<ani_texture_control>(it);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->frame_count, PZ_CLEAR_FRAMES);
    for (rvptr* node = first_rvptr(&ani_texture_control_list); node; node = next_rvptr(node))
      EXPECT_NE(node->target.get(), &control->hdr);  // its frame is chosen by hand
  }
  // No player has the ice's character: one effect, for every piece of both boards.
  ASSERT_NE(effect(PZ_BLOCKS), nullptr);
  EXPECT_EQ(effect(PZ_BLOCKS)->effect.max_particles, PZ_BLOCK_PARTICLES);
  EXPECT_EQ(effect(PZ_ICE), nullptr);
  EXPECT_EQ(processes(PID_PZ_COPY), 1);
  for (s32 font : {10, 11, 12, 13}) EXPECT_NE(font_table[font].font.texture.get(), nullptr);

  pz_show_score(0);
  pz_show_count(&ctrl.boards[1]);
  pz_message message{PZ_MSG_COUNT, 1, 4, {}, 100.0f, 480.0f, 0.0f, -5.0f, 0.0f, 87, 62, 4, 0, -1};
  pz_show_message(&message);
  destroy_list(&ctrl.processes);
  pz_remove_display(&ctrl);
  for (auto objects :
       {std::span<item>(ctrl.interface_objects), std::span<item>(ctrl.piece_objects),
        std::span<item>(ctrl.clearing_objects), std::span<item>(ctrl.clearing_textures),
        std::span<item>(ctrl.frame_objects), std::span<item>(ctrl.win_markers),
        std::span<item>(ctrl.board_backgrounds), std::span<item>(ctrl.effects)})
    for (const item& it : objects) EXPECT_EQ(item_check(&it), nullptr);
  EXPECT_EQ(processes(PID_PZ_COPY), 0);
  EXPECT_EQ(listed(PID_PZ_MESSAGE), 0);  // the message's text went with the mode
  // The mode's fonts lay in its art: none outlives it.
  for (s32 font : {10, 11, 12, 13}) EXPECT_EQ(font_table[font].font.texture.get(), nullptr);
}

TEST_F(PuzzleScreen, WinMarkersByRoundsToWinAndTheIceEffectByCharacter) {
  struct row {
    s32 rounds, ice_players;
    std::vector<bool> markers;
  };
  for (const row& r : {row{1, 0, {true, false, true, false}}, row{2, 1, {true, true, true, true}},
                       row{2, 2, {true, true, true, true}}}) {
    SCOPED_TRACE(r.rounds);
    set_game_option(GAME_OPTION_PUZZLE_ROUNDS_TO_WIN, r.rounds);
    g_game_info.players[0].character = r.ice_players >= 1 ? 3 : 0;
    g_game_info.players[1].character = r.ice_players >= 2 ? 3 : 2;
    ASSERT_EQ(pz_make_display(&ctrl), 1);
    for (s32 k = 0; k < 4; ++k)
      EXPECT_EQ(item_check(&ctrl.win_markers[k]) != nullptr, r.markers[k]);
    if (r.ice_players) {
      ASSERT_NE(effect(PZ_ICE), nullptr);
      EXPECT_EQ(effect(PZ_ICE)->effect.max_particles, r.ice_players * PZ_ICE_PARTICLES);
    } else {
      EXPECT_EQ(effect(PZ_ICE), nullptr);
    }
    EXPECT_EQ(processes(PID_PZ_COPY), r.ice_players ? 2 : 1);
    // A win turns its marker into the win picture, in the marker's place.
    auto* before = live<rvpdata_screen_obj>(ctrl.win_markers[2]);
    ASSERT_NE(before, nullptr);
    const s32 x = before->x;
    const RwRaster* empty = before->raster;
    pz_show_win_marker(1, 0);
    auto* after = live<rvpdata_screen_obj>(ctrl.win_markers[2]);
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after->raster.get(), empty);
    EXPECT_EQ(after->x, x);
    pz_show_win_marker(1, 1);  // no marker for a second win with one round to win: nothing
    pz_show_win_marker(5, 0);
    destroy_list(&ctrl.processes);
    pz_remove_display(&ctrl);
    ctrl = {};
    for (s32 player = 0; player < 2; ++player) pz_board_link(&ctrl, player);
  }
}

TEST_F(PuzzleScreen, MissingArtEndsTheSetUpAndLeavesNothingBehind) {
  // The arena's section is not in the bundle: the display cannot be made.
  static const char kHidden[] = "pzbg_hidden.sec";
  pz_start.arena = 0;
  rv_file_info* record = find_section_by_name("pzbg_0.sec");
  ASSERT_NE(record, nullptr);
  const char* saved = record->name;
  record->name = kHidden;
  EXPECT_EQ(pz_make_display(&ctrl), 0);
  record->name = saved;
  destroy_list(&ctrl.processes);
  pz_remove_display(&ctrl);
  EXPECT_EQ(listed(0x601C), 0);
  EXPECT_EQ(listed(0x601F), 0);
  EXPECT_EQ(processes(PID_PZ_COPY), 0);
}

TEST_F(PuzzleScreen, TextsAndMessages) {
  ASSERT_EQ(pz_make_display(&ctrl), 1);
  // Scores: right-aligned at the score box, off the list, rebuilt in place.
  ctrl.scores[0] = 12;
  pz_show_score(0);
  auto* score = live<rvpdata_string_obj>(ctrl.score_texts[0]);
  ASSERT_NE(score, nullptr);
  EXPECT_EQ(std::string(score->text.get()), "1200");
  EXPECT_EQ(score->x, 311);
  EXPECT_FALSE(on_screen_list(ctrl.score_texts[0]));
  ctrl.scores[0] = 0;
  pz_show_score(0);
  EXPECT_EQ(live<rvpdata_string_obj>(ctrl.score_texts[0]), score);
  EXPECT_EQ(std::string(score->text.get()), "0");

  // A board's count message replaces its last; the count texts of both blink phases.
  pz_board* board = &ctrl.boards[1];
  board->pending_drops = 7;
  pz_show_count(board);
  for (const item& it : board->count_text) {
    auto* text = live<rvpdata_string_obj>(it);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text->text.get()), "7");
  }
  pz_message count{PZ_MSG_COUNT, 1, 7, {}, 485.0f, 480.0f, 0.0f, -5.0f, 0.0f, 87, 62, 4, 0, -1};
  pz_show_message(&count);
  ASSERT_NE(item_check(&board->count_message), nullptr);
  pz_show_message(&count);
  ASSERT_NE(item_check(&board->count_message), nullptr);
  EXPECT_EQ(processes(PID_PZ_MESSAGE), 1);
  EXPECT_EQ(listed(PID_PZ_MESSAGE), 1);

  // A chain: the number and the label beside it. A super move without its art: no message.
  pz_message chain{PZ_MSG_CHAIN, 0, 2, {3, 1}, 0.0f, 131.0f, 3.0f, 0.0f, -1.0f, 87, 62, 4, 0, -1};
  pz_show_message(&chain);
  EXPECT_EQ(listed(PID_PZ_MESSAGE), 3);
  pz_message super{PZ_MSG_SUPERMOVE,
                   0,
                   0,
                   {0x08080000, 0},
                   -278.0f,
                   309.0f,
                   20.0f,
                   0.0f,
                   -4.0f,
                   102,
                   90,
                   3,
                   60,
                   -1};
  pz_show_message(&super);
  EXPECT_EQ(processes(PID_PZ_MESSAGE), 2);
  pz_message bad_chain{PZ_MSG_CHAIN, 0,    0,  {99, 1000}, 0.0f, 0.0f, 0.0f,
                       0.0f,         0.0f, 87, 62,         4,    0,    -1};
  pz_show_message(&bad_chain);  // entries outside the table: nothing drawn, nothing read
  EXPECT_EQ(listed(PID_PZ_MESSAGE), 3);

  // The messages run out their lives and take their objects with them.
  for (s32 n = 0; n < 100; ++n) tick();
  EXPECT_EQ(processes(PID_PZ_MESSAGE), 0);
  EXPECT_EQ(listed(PID_PZ_MESSAGE), 0);
  EXPECT_EQ(item_check(&board->count_message), nullptr);
}

// A board in play on the sample disc's art: settled pieces with a breaker and the special, a
// clearing, the falling and the next pairs, a pending-drop warning and an armed bar.
// The mode's script lights the small fighters from its arena record; a script without one is
// refused and lights nothing.
TEST_F(PuzzleScreen, TheScriptsArenaRecordLightsTheScene) {
  load_ssf(puzzle_file_table);
  cmo* script = cmdscript_loadfile_by_name(PZ_SCRIPT_SLOT, PZ_SCRIPT_NAME);
  ASSERT_NE(script, nullptr);
  ShadowStrength = 0.0f;
  EXPECT_EQ(load_mode_script_lights(script), 1);
  EXPECT_FLOAT_EQ(ShadowStrength, 0.4f);
  for (rvlist* list : {&bgnd_light_list, &plyr_light_list, &weapon_trail_light_list})
    EXPECT_NE(first_rvhdr(list), nullptr);
  cmo* effects = cmdscript_loadfile_by_name(PZ_SCRIPT_SLOT, "pz_mini_fx.rvb");
  ASSERT_NE(effects, nullptr);
  ShadowStrength = 0.0f;
  EXPECT_EQ(load_mode_script_lights(effects), 0);
  EXPECT_FLOAT_EQ(ShadowStrength, 0.0f);
  unload_script(PZ_SCRIPT_SLOT);
}

// Both boards with four rows of pieces, a falling pair and the next pair.
void fill_boards() {
  const char* rows[2][4] = {{"RR..B..Y", "RGGBBy.Y", "GGrBB*YY", "RYYRGGBr"},
                            {"........", "B.......", "BBY..G..", "YBYRRGGg"}};
  for (s32 player = 0; player < 2; ++player) {
    pz_board* board = &puzzle_ctrl->boards[player];
    for (s32 i = 0; i < 4; ++i)
      for (s32 column = 0; column < PZ_COLUMNS; ++column) {
        const char c = rows[player][i][column];
        const u32 types[] = {PZ_YELLOW, 1, 2, 3, 4, 5, 6, 7};
        const std::string letters = "YRGByrgb";
        const size_t k = letters.find(c);
        pz_cell* cell = pz_at(board, 3 - i, column);
        cell->type = c == '*' ? PZ_SPECIAL : k == std::string::npos ? PZ_EMPTY : types[k];
      }
    board->falling = true;
    board->pivot_row = 9;
    board->pivot_column = 3;
    board->orientation = player ? PZ_RIGHT : PZ_UP;
    board->current_pair->piece[0].type = 1;
    board->current_pair->piece[1].type = player ? 6 : 3;
    board->next_pair->piece[0].type = 2;
    board->next_pair->piece[1].type = PZ_YELLOW;
  }
}

// Draws one frame headless and compares it with its reference picture.
void expect_frame(const char* reference) {
  const screen_camera view;
  ASSERT_TRUE(view.ok());
  RwCamera* game_camera = Camera;
  Camera = view.camera;
  turn_display_on();
  game_frame_render();
  Camera = game_camera;
  gxtest::expect_ref(reference, gxtest::read_scaled(0, 0, 640, 480, 2), 320, 240, 8);
}

TEST_F(PuzzleScreen, ABoardInPlayIsDrawn) {
  ASSERT_EQ(pz_make_display(&ctrl), 1);
  fill_boards();
  pz_cell* clearing = pz_at(&ctrl.boards[1], 0, 7);
  clearing->state = 20;
  clearing->clearing_art = pz_clearing_art(2);
  ctrl.boards[0].super_bar = 120.0f;
  ctrl.boards[1].super_armed = 27;
  ctrl.boards[1].result_flags |= PZ_COUNT_SHOWN;
  ctrl.boards[1].pending_drops = 6;
  pz_show_count(&ctrl.boards[1]);
  ctrl.scores[0] = 34;
  ctrl.scores[1] = 5;
  pz_show_score(0);
  pz_show_score(1);
  __mini_game_display_ctrl = 1;
  tick();  // the copy process writes the pieces into its effect
  ASSERT_NE(effect(PZ_BLOCKS), nullptr);
  EXPECT_EQ(effect(PZ_BLOCKS)->effect.live_particles, 27 + 12 + 2 * 4);
  expect_frame("puzzle_board");
}

// The round's end: the losing board's pieces fly apart, alternately left and right like a
// chequerboard, the other board's stand; then the match's result pictures over the boards.
TEST_F(PuzzleScreen, TheLosingBoardFliesApartThenTheResultsShow) {
  ASSERT_EQ(pz_make_display(&ctrl), 1);
  fill_boards();
  ctrl.boards[1].result_flags |= PZ_TOPPED_OUT;
  ctrl.boards[1].falling = false;
  ctrl.explosion_delay = 0;
  ctrl.explosion_time = 30.0f;
  for (s32 row = 0; row < PZ_ROWS; ++row)
    for (s32 column = 0; column < PZ_COLUMNS; ++column) {
      f32* speed = ctrl.explosion_speeds[row * PZ_COLUMNS + column];
      const f32 across = 0.5f + 0.06f * static_cast<f32>(column);
      speed[0] = (row % 2 == column % 2) ? across : -across;
      speed[1] = 2.0f - 0.5f * static_cast<f32>((row + column) % 5);
    }
  __mini_game_display_ctrl = 1;
  tick();
  expect_frame("puzzle_explosion");

  ctrl.explosion_time = 90.0f;  // flown: the lost board is empty
  pz_show_results(0);
  ASSERT_NE(item_check(&ctrl.boards[0].result_picture), nullptr);
  ASSERT_NE(item_check(&ctrl.boards[1].result_picture), nullptr);
  tick();
  expect_frame("puzzle_results");
}

}  // namespace

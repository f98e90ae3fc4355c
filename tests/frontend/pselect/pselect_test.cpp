// pselect_test.cpp -- the player select on the started sample disc: start cells and the cursor's
// slide past locked characters, the random choice's jumps and frames, confirmation with its
// costume and palettes, cancel, and the ladders' awards, ratings and advance. The screen events
// are recorded on their way into the glue (linked with --wrap).

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <utility>
#include <vector>

#include "arenas/bgnd/bgnd.h"
#include "audio/game/game_sound.h"
#include "boardgame/boardgame.h"
#include "fight/camera/camera.h"
#include "fight/game/game_info.h"
#include "fight/loading/loading.h"
#include "fight/loop/main_loop.h"
#include "fight/pads/pads.h"
#include "fight/round/round.h"
#include "frontend/client/client.h"
#include "frontend/menus/menus.h"
#include "frontend/pselect/pselect.h"
#include "kernel/math/mtrand2.h"
#include "kernel/math/rv_math.h"
#include "kernel/proc/rv_services.h"
#include "kernel/section/section.h"
#include "scene/anim/rv_anim.h"
#include "scene/tracking/tracking.h"
#include "platform/sdl/ax.h"
#include "saves/card/memcard.h"
#include "saves/screens/screens.h"
#include "scene/display/display.h"
#include "scene/light/light.h"
#include "tests/game_started.h"
#include "tests/platform/sdl/gx_test_util.h"

std::vector<std::pair<s32, s32>> fired_events;
extern "C" void __real__Z23fire_screen_forge_eventii(s32 event, s32 param);
extern "C" void __wrap__Z23fire_screen_forge_eventii(s32 event, s32 param) {
  fired_events.emplace_back(event, param);
  __real__Z23fire_screen_forge_eventii(event, param);
}

// The sounds asked for, with the frame counter of each request.
std::vector<std::pair<s32, s32>> requested_sounds;
extern "C" hsl_sound_handle __real__Z7snd_reqi(s32 id);
extern "C" hsl_sound_handle __wrap__Z7snd_reqi(s32 id) {
  requested_sounds.emplace_back(id, rv_exec_tick());
  return __real__Z7snd_reqi(id);
}

namespace {

s32 count_fired(s32 event, s32 param) {
  s32 n = 0;
  for (const auto& [e, p] : fired_events) n += e == event && p == param;
  return n;
}

class PlayerSelect : public GameOnSampleDisc {
 protected:
  void SetUp() override {
    ASSERT_TRUE(started_);
    gamelogic_jump(JUMP_SELECT, p_idle);  // a fresh mode: no processes left from another test
    set_mode_of_play(MODE_OF_PLAY_VERSUS);
    unload_player_profiles();
    summarize_unlocked_items();  // the default locks
    pselect_mode = PSELECT_FIGHTING;
    for (s32 p = 0; p < 2; ++p) {
      plyr_info_struct& info = g_game_info.players[p];
      init_plyr_info_struct(&info);
      info.control_state = PLYR_CONTROL_JOINED;
      info.plyr_num = p;
      info.port = p;
    }
    menu_player = 0;
    init_startup_selboxes();
    fired_events.clear();
  }

  static void Frames(s32 n) { run_game_frames(n); }

  service_guard services_;
};

// The default masks leave characters 0 and 3 under the start cells 2 and 6; locked, each walks
// over the first row (player 1 forward, player 2 backward); a row all locked gives cell 0.
TEST_F(PlayerSelect, StartCellsWalkToUnlockedCharacters) {
  EXPECT_EQ(p1_selbox_pos, 2);
  EXPECT_EQ(p2_selbox_pos, 6);
  gp_data.characters &= ~((1ull << 0) | (1ull << 3) | (1ull << 4));
  init_startup_selboxes();
  EXPECT_EQ(p1_selbox_pos, 4);  // cells 2 (0) and 3 (4) locked: 30
  EXPECT_EQ(p2_selbox_pos, 5);  // cell 6 (3) locked: 1
  gp_data.characters = 0;
  init_startup_selboxes();
  EXPECT_EQ(p1_selbox_pos, 0);
  EXPECT_EQ(p2_selbox_pos, 0);
}

// A cursor sent onto a locked cell slides on: along the row and round its ends, across the
// top-bottom jump, and it stops on the random cell; a target outside the grid is ignored.
TEST_F(PlayerSelect, TheCursorSlidesPastLockedCharacters) {
  const struct {
    s32 from, target, expected;
  } cases[] = {
      {7, 8, 1},     // cell 8 (8) locked, the row's first (12) too: on to cell 1
      {1, 0, 7},     // cell 0 locked, round the row's start to 8 (locked), then 7
      {10, 9, 16},   // 23 locked; 15 on the row's end locked too: 16 (27)
      {3, 4, 4},     // open: no slide
      {12, 13, 13},  // the random cell stops the cursor
      {19, 18, 25},  // 25 locked, 16 at the row's end locked: 25 (18)
      {2, 27, 2},    // outside the grid: nothing moves
      {2, -1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    p1_selbox_pos = c.from;
    g_game_info.players[0].character = pselect_char_tbl[c.from].character;
    pselect_update_selbox_pos(0, c.target);
    EXPECT_EQ(p1_selbox_pos, c.expected);
    EXPECT_EQ(g_game_info.players[0].character, pselect_char_tbl[p1_selbox_pos].character);
  }
  // Every character locked: the slide ends after a turn per cell, on cell 0.
  gp_data.characters = 0;
  p1_selbox_pos = 5;
  pselect_update_selbox_pos(0, 6);
  EXPECT_EQ(p1_selbox_pos, 0);
  // A computer's cursor does not move outside practice.
  g_game_info.players[1].control_state = PLYR_CONTROL_COMPUTER;
  p2_selbox_pos = 6;
  pselect_update_selbox_pos(1, 5);
  EXPECT_EQ(p2_selbox_pos, 6);
}

// The grid, its cell count and its row width go together: the puzzle grid left by a puzzle
// select counts its own 12 cells in any mode, so that no cell is read past its end.
TEST_F(PlayerSelect, TheGridAndItsCountGoTogether) {
  pselect_mode = PSELECT_PUZZLE;  // the mode of play stays versus
  EXPECT_EQ(pselect_table(), pselect_pz_char_tbl);
  EXPECT_EQ(pselect_cell_count(), PZ_PSELECT_CELLS);
  EXPECT_EQ(pselect_row_width(), PZ_PSELECT_ROW);
  p1_selbox_pos = 20;  // a cell of the fighting grid
  EXPECT_EQ(pselect_get_selbox_pos(0), 0);
  check_reset_player_selection(0, 0);  // reads the cell under the cursor
  pselect_update_selbox_pos(0, 11);
  EXPECT_EQ(g_game_info.players[0].character, pselect_pz_char_tbl[p1_selbox_pos].character);
  pselect_mode = PSELECT_FIGHTING;
}

// A random choice jumps 18 times onto open characters, then settles with event 8115 after
// 224 frames; its pad is disabled meanwhile.
TEST_F(PlayerSelect, ARandomChoiceJumpsEighteenTimesOver224Frames) {
  g_game_info.ports[0].flags |= PORT_CONNECTED;
  pselect_random_select(0);
  EXPECT_TRUE(g_game_info.ports[0].flags & PORT_DISABLED);
  s32 frames = 0;
  while (count_fired(EVENT_PSELECT_RANDOM_SETTLED, 1) == 0 && frames < 400) {
    Frames(1);
    ++frames;
  }
  EXPECT_EQ(count_fired(EVENT_PSELECT_CURSOR_MOVED, 0), 18);
  EXPECT_EQ(frames, 225);  // the process's first turn comes in the frame after the press
  EXPECT_FALSE(g_game_info.ports[0].flags & PORT_DISABLED);
  EXPECT_FALSE(is_char_locked(pselect_char_tbl[p1_selbox_pos].character, 0));
  EXPECT_NE(pselect_char_tbl[p1_selbox_pos].character, PSELECT_RANDOM_ID);
}

// With every character locked the roll gives up after its redraws and takes cell 0.
TEST_F(PlayerSelect, ARandomChoiceOverLockedCharactersTakesCellZero) {
  gp_data.characters = 0;
  pselect_random_select(0);
  Frames(300);
  EXPECT_EQ(count_fired(EVENT_PSELECT_RANDOM_SETTLED, 1), 1);
  EXPECT_EQ(p1_selbox_pos, 0);
}

// Palettes: the same character in the same costume gives the second human who confirmed the
// alternate palette, the computer against a human; different characters clear the player's and
// leave the other one's.
TEST_F(PlayerSelect, AlternatePalettesFollowCharactersAndControlStates) {
  plyr_info_struct& p1 = g_game_info.players[0];
  plyr_info_struct& p2 = g_game_info.players[1];
  const struct {
    s32 c1, c2, s1, s2;
    bool p1_bit, p2_bit;
  } cases[] = {
      {0, 0, PLYR_CONTROL_HUMAN, PLYR_CONTROL_HUMAN, false, true},     // p2 confirmed last
      {0, 0, PLYR_CONTROL_COMPUTER, PLYR_CONTROL_HUMAN, true, false},  // the computer's
      {0, 0, PLYR_CONTROL_HUMAN, PLYR_CONTROL_CHOSEN_FOR_COMPUTER, false, true},
      {0, 3, PLYR_CONTROL_HUMAN, PLYR_CONTROL_HUMAN, true, false},  // the other one's is kept
  };
  for (const auto& c : cases) {
    p1.character = c.c1;
    p2.character = c.c2;
    p1.control_state = c.s1;
    p2.control_state = c.s2;
    p1.flags[0] = PLYR_ALT_PALETTE;
    p2.flags[0] = 0;
    resolve_alternate_palettes(&p2);
    EXPECT_EQ((p1.flags[0] & PLYR_ALT_PALETTE) != 0, c.p1_bit);
    EXPECT_EQ((p2.flags[0] & PLYR_ALT_PALETTE) != 0, c.p2_bit);
  }
  // Both the computer's: one of them, never both.
  p1.control_state = p2.control_state = PLYR_CONTROL_COMPUTER;
  p1.character = p2.character = 0;
  resolve_alternate_palettes(&p1);
  EXPECT_NE((p1.flags[0] & PLYR_ALT_PALETTE) != 0, (p2.flags[0] & PLYR_ALT_PALETTE) != 0);
}

// Confirming takes the cell's character; START held asks for the alternate costume, which a
// locked costume refuses. A second confirmation changes nothing.
TEST_F(PlayerSelect, ConfirmingWithStartOnALockedCostumeGivesTheNormalOne) {
  turn_controllers_on();
  g_game_info.ports[0].flags = PORT_CONNECTED;
  g_game_info.ports[0].owner = &g_game_info.players[0];
  g_game_info.ports[0].held = 0xFFFFFFFFu;  // every button, START among them
  pselect_player_selected(&g_game_info.players[0]);
  EXPECT_EQ(g_game_info.players[0].control_state, PLYR_CONTROL_HUMAN);
  EXPECT_EQ(g_game_info.players[0].character, 0);
  EXPECT_FALSE(g_game_info.players[0].flags[0] & PLYR_ALT_COSTUME);
  EXPECT_EQ(find_rvproc_pid(PID_ALT_BODY_LOADER), nullptr);
  EXPECT_NE(find_rvproc_pid(PID_NAME_SOUND), nullptr) << "the announcer calls the name";

  // Unlocked, the costume is taken and its body loads.
  pselect_player_canceled(0);
  gp_data.alternate_costumes = 1;
  pselect_player_selected(&g_game_info.players[0]);
  EXPECT_TRUE(g_game_info.players[0].flags[0] & PLYR_ALT_COSTUME);
  EXPECT_NE(find_rvproc_pid(PID_ALT_BODY_LOADER), nullptr);
  EXPECT_EQ(pselect_get_body_texture_index(0), PSELECT_CELLS);
  g_game_info.ports[0].held = 0;
  g_game_info.ports[0].owner = nullptr;
}

// A cancel goes back to choosing with event 8172, unless the other player has chosen already.
TEST_F(PlayerSelect, CancelIsIgnoredOnceTheOtherPlayerChose) {
  pselect_player_selected(&g_game_info.players[0]);
  pselect_player_selected(&g_game_info.players[1]);
  pselect_player_canceled(0);
  EXPECT_EQ(g_game_info.players[0].control_state, PLYR_CONTROL_HUMAN);
  EXPECT_EQ(count_fired(EVENT_PSELECT_CANCELLED, 1), 0);

  g_game_info.players[1].control_state = PLYR_CONTROL_JOINED;
  pselect_player_canceled(0);
  EXPECT_EQ(g_game_info.players[0].control_state, PLYR_CONTROL_JOINED);
  EXPECT_EQ(count_fired(EVENT_PSELECT_CANCELLED, 1), 1);
}

// ---- The select's process on the sample disc's screen
// ----------------------------------------------------------

f32 fake_ladder() { return 1000.0f; }

rvproc_entry* top_level_entry() {
  const rvproc* top = find_rvproc_pid(PID_TOP_LEVEL);
  return top ? top->entry.get() : nullptr;
}

class SelectScreen : public PlayerSelect {
 protected:
  // The select entered from the menu's choice of `mode`, up to the screen's first frames.
  void Enter(s32 mode) {
    round_services.p_ladder_select = fake_ladder;
    for (plyr_info_struct& info : g_game_info.players) {
      unassign_player(&info);
      init_plyr_info_struct(&info);
      info.control_state = PLYR_CONTROL_COMPUTER;
    }
    g_game_info.ports[0].flags |= PORT_CONNECTED;
    g_game_info.ports[1].flags |= PORT_CONNECTED;
    set_mode_of_play(mode);
    menu_player = 0;
    target_game_mode = TARGET_GAME_MODE_NONE;
    gamelogic_jump(JUMP_SELECT, p_pselect);
    // Its sound banks and sections come from the disc at the drive's pace, while the frames run
    // unpaced.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!find_rvproc_pid(SCREEN_TICK_PID) && std::chrono::steady_clock::now() < give_up)
      Frames(1);
    ASSERT_NE(find_rvproc_pid(SCREEN_TICK_PID), nullptr) << "the select screen is open";
    Frames(5);
  }
  // Both confirmations go the way the screen sends them (events 600100 and 600101), and the
  // frames run until the select leaves.
  void ChooseAndLeave(bool both) {
    fire_screen_forge_event(600100, 0);
    if (both) fire_screen_forge_event(600101, 0);
    for (s32 i = 0; i < 400 && top_level_entry() == &p_pselect; ++i) Frames(1);
  }
};

// Versus: both pads join as their players and are bound to them; the cursors start on their
// cells and the life a board fight left is whole again; once both chose the screen closes with
// the fight chosen and the fight starts with the chosen characters, each player on his pad and
// at his handicap's share of the life.
TEST_F(SelectScreen, VersusBindsBothPadsAndStartsTheFight) {
  for (plyr_info_struct& info : g_game_info.players) info.start_life = 0.25f;  // a board fight's
  Enter(MODE_OF_PLAY_VERSUS);
  for (const plyr_info_struct& info : g_game_info.players) EXPECT_EQ(info.start_life, 1.0f);
  // The select scene: its grey ambient light, the narrow view rolled upside down.
  EXPECT_NE(fetch_light(&plyr_light_list, LIGHT_DEF_AMBIENT, 0), nullptr);
  ASSERT_NE(Camera, nullptr);
  EXPECT_FLOAT_EQ(RwCameraGetViewWindow(Camera)->x, std::tan(RV_PI * 3.5f / 180.0f));
  ASSERT_NE(camera_object(), nullptr);
  EXPECT_FLOAT_EQ(camera_object()->ang.z, RV_PI);
  psel_p2_handicap = 50;  // as a screen that offers handicaps would set it
  EXPECT_EQ(g_game_info.ports[0].owner.get(), &g_game_info.players[0]);
  EXPECT_EQ(g_game_info.ports[1].owner.get(), &g_game_info.players[1]);
  EXPECT_EQ(g_game_info.players[0].control_state, PLYR_CONTROL_JOINED);
  EXPECT_EQ(p1_selbox_pos, 2);
  EXPECT_EQ(p2_selbox_pos, 6);
  ChooseAndLeave(true);
  psel_p2_handicap = 100;
  EXPECT_EQ(top_level_entry(), &p_gamelogic);
  EXPECT_EQ(target_game_mode, 0);
  EXPECT_EQ(g_game_info.players[0].start_life, 1.0f);
  EXPECT_EQ(g_game_info.players[1].start_life, 0.5f) << "the handicap's share of the life";
  EXPECT_EQ(g_game_info.players[0].character, 0);
  EXPECT_EQ(g_game_info.players[1].character, 3);
  EXPECT_EQ(g_game_info.ports[0].owner.get(), &g_game_info.players[0]);
  EXPECT_EQ(g_game_info.ports[1].owner.get(), &g_game_info.players[1]);
  EXPECT_EQ(g_game_info.human_players, 2);
}

// Arcade: the choosing pad alone joins; the computer's side goes on to the ladder, its pad
// unbound.
TEST_F(SelectScreen, ArcadeGoesOnToTheLadder) {
  Enter(MODE_OF_PLAY_ARCADE);
  EXPECT_EQ(g_game_info.players[1].control_state, PLYR_CONTROL_COMPUTER);
  ChooseAndLeave(false);
  EXPECT_EQ(top_level_entry(), &fake_ladder);
  EXPECT_EQ(g_game_info.ports[0].owner.get(), &g_game_info.players[0]);
  EXPECT_EQ(g_game_info.ports[1].owner.get(), nullptr);
}

// On the sample screen a random roll's character is the player's choice once the roll settles.
TEST_F(SelectScreen, TheScreenTakesTheSettledRoll) {
  Enter(MODE_OF_PLAY_VERSUS);
  pselect_update_selbox_pos(1, 13);
  ASSERT_EQ(pselect_is_random(1), 1);
  pselect_random_select(1);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (g_game_info.players[1].control_state == PLYR_CONTROL_JOINED &&
         std::chrono::steady_clock::now() < give_up)
    Frames(1);
  EXPECT_EQ(count_fired(EVENT_PSELECT_RANDOM_SETTLED, 2), 1);
  EXPECT_EQ(g_game_info.players[1].control_state, PLYR_CONTROL_HUMAN);
  EXPECT_EQ(g_game_info.players[1].character, pselect_char_tbl[p2_selbox_pos].character);
  EXPECT_NE(g_game_info.players[1].character, PSELECT_RANDOM_ID);
  EXPECT_EQ(g_game_info.players[0].control_state, PLYR_CONTROL_JOINED) << "player 1 still chooses";
}

// The select screen as it opens in versus: the grid, both cursor frames on their start cells and
// the names under them.
TEST_F(SelectScreen, TheScreenDrawsTheGridAndBothCursors) {
  constexpr u32 kWidth = 640, kHeight = 480, kScale = 4;
  Enter(MODE_OF_PLAY_VERSUS);
  for (s32 i = 0; i < 20; ++i) {
    game_frame();
    ai_host_run_frames(1, nullptr);
  }
  gxtest::expect_ref("pselect", gxtest::read_scaled(0, 0, kWidth, kHeight, kScale), kWidth / kScale,
                     kHeight / kScale, 8);
}

// Player 1's pad as the screen hears it: a button's event with the pad's focus index.
void PadPress(s32 event) { fire_screen_forge_event(event, 1); }

// X opens the arena choice (not in arcade); while it is open the pad steps the arena, not the
// cursor; A keeps the arena, B takes a random one, and the pad goes back to the grid.
TEST_F(SelectScreen, ThePadChoosesTheArena) {
  constexpr u32 kWidth = 640, kHeight = 480, kScale = 4;
  Enter(MODE_OF_PLAY_VERSUS);
  PadPress(1014);
  Frames(3);
  EXPECT_EQ(f_arena_select_active, 1);
  EXPECT_EQ(force_bgnd_num, pselect_bgnd_tbl[0].arena);
  PadPress(1009);
  Frames(3);
  EXPECT_EQ(force_bgnd_num, pselect_bgnd_tbl[1].arena);
  EXPECT_EQ(p1_selbox_pos, 2) << "the cursor stays while the arena panel holds the pad";
  for (s32 i = 0; i < 20; ++i) {
    game_frame();
    ai_host_run_frames(1, nullptr);
  }
  gxtest::expect_ref("pselect_arena", gxtest::read_scaled(0, 0, kWidth, kHeight, kScale),
                     kWidth / kScale, kHeight / kScale, 8);
  PadPress(1010);
  Frames(3);
  EXPECT_EQ(f_arena_select_active, 0);
  EXPECT_EQ(force_bgnd_num, pselect_bgnd_tbl[1].arena);
  PadPress(1009);
  Frames(3);
  EXPECT_EQ(p1_selbox_pos, 3) << "the pad moves the cursor again";

  PadPress(1014);
  Frames(3);
  PadPress(1015);
  Frames(3);
  EXPECT_EQ(f_arena_select_active, 0);
  EXPECT_EQ(force_bgnd_num, -1);
}

TEST_F(SelectScreen, ArcadeHasNoArenaChoice) {
  Enter(MODE_OF_PLAY_ARCADE);
  PadPress(1014);
  Frames(3);
  EXPECT_EQ(f_arena_select_active, 0);
  PadPress(1009);
  Frames(3);
  EXPECT_EQ(p1_selbox_pos, 3);
}

// SELECT starts the sigil entry, which holds the pad away from the grid until it gives up.
TEST_F(SelectScreen, TheSigilEntryHoldsThePad) {
  Enter(MODE_OF_PLAY_VERSUS);
  PadPress(1012);
  Frames(3);
  EXPECT_NE(find_rvproc_pid(PID_CODE_ENTRY), nullptr);
  EXPECT_NE(screens_services.entered_sigil(0), nullptr);
  PadPress(1009);
  Frames(3);
  EXPECT_EQ(p1_selbox_pos, 2);
  fire_screen_forge_event(8132, 1);  // what START in the entry fires
  Frames(3);
  PadPress(1009);
  Frames(3);
  EXPECT_EQ(p1_selbox_pos, 3);
  destroy_rvprocs_pid(PID_CODE_ENTRY);
}

// R1 opens the wager when both can stake: the kind and the amount follow the pad, B gives it up.
TEST_F(SelectScreen, ThePadSetsTheWager) {
  constexpr u32 kWidth = 640, kHeight = 480, kScale = 4;
  Enter(MODE_OF_PLAY_VERSUS);
  PadPress(1018);
  Frames(3);
  PadPress(1009);
  Frames(3);
  EXPECT_EQ(g_game_info.bet_amount, 0) << "no wager without both profiles";
  EXPECT_EQ(p1_selbox_pos, 3) << "the pad still moves the cursor";

  for (s32 player = 0; player < 2; ++player) {
    player_profile profile;
    set_profile_to_default(&profile);
    memory_load_profile(player, &profile);
    (player == 0 ? p1_profile_status : p2_profile_status) = 1;
  }
  p1_profile.wallet[5] = p2_profile.wallet[5] = 50;
  p1_profile.wallet[4] = p2_profile.wallet[4] = 9;
  PadPress(1018);
  Frames(3);
  PadPress(1009);
  Frames(10);
  PadPress(1009);
  Frames(3);
  EXPECT_EQ(g_game_info.bet_amount, 2);
  EXPECT_EQ(p1_selbox_pos, 3) << "the wager panel holds the pad";
  PadPress(1007);  // down: the next kind both hold, ruby
  Frames(3);
  EXPECT_EQ(get_current_wager_zell(), 4);
  for (s32 i = 0; i < 20; ++i) {
    game_frame();
    ai_host_run_frames(1, nullptr);
  }
  gxtest::expect_ref("pselect_wager", gxtest::read_scaled(0, 0, kWidth, kHeight, kScale),
                     kWidth / kScale, kHeight / kScale, 8);
  PadPress(1015);
  Frames(3);
  EXPECT_EQ(g_game_info.bet_amount, 0);
  PadPress(1009);
  Frames(3);
  EXPECT_EQ(p1_selbox_pos, 4) << "the pad is back on the grid";
  unload_player_profiles();
}

// ---- Versus wagering
// ----------------------------------------------------------------------------

class Wager : public PlayerSelect {
 protected:
  void SetUp() override {
    PlayerSelect::SetUp();
    for (s32 player = 0; player < 2; ++player) {
      player_profile profile;
      set_profile_to_default(&profile);
      memory_load_profile(player, &profile);
      (player == 0 ? p1_profile_status : p2_profile_status) = 1;
    }
    for (s32 kind = 0; kind < WAGER_KINDS; ++kind)
      p1_profile.wallet[kind] = p2_profile.wallet[kind] = 0;
    g_game_info.human_players = 2;
    init_wagering();
  }
  void TearDown() override { unload_player_profiles(); }
};

// Not offered while a wallet is empty of every kind both could stake.
TEST_F(Wager, NotOfferedWithAnEmptyWallet) {
  p2_profile.wallet[5] = 100;
  EXPECT_EQ(ok_to_bring_out_wager_screen(), 0);
  p1_profile.wallet[5] = 1;
  EXPECT_EQ(ok_to_bring_out_wager_screen(), 1);
  g_game_info.players[1].control_state = PLYR_CONTROL_COMPUTER;
  EXPECT_EQ(ok_to_bring_out_wager_screen(), 0);
}

// The amount never passes the poorer wallet: 30 exactly, however the steps grow while the button
// repeats; a kind of which one holds less lowers the amount to it.
TEST_F(Wager, TheAmountStopsAtThePoorerWallet) {
  p1_profile.wallet[5] = 30;
  p2_profile.wallet[5] = 1000;
  p1_profile.wallet[4] = p2_profile.wallet[4] = 12;
  for (s32 press = 0; press < 40; ++press) {
    ck_increment_bet();
    Frames(press % 5 == 4 ? 9 : 6);  // the button's repeat, and now and then a pause
    EXPECT_LE(g_game_info.bet_amount, 30);
  }
  EXPECT_EQ(g_game_info.bet_amount, 30);
  ck_decrement_wager_zell_type();  // from index 0 (kind 5) down past the empty kinds 0 to 3
  EXPECT_EQ(get_current_wager_zell(), 4);
  EXPECT_EQ(g_game_info.bet_amount, 12);
  // No kind both hold besides these: the index stays when nothing qualifies.
  p1_profile.wallet[5] = 0;
  ck_increment_wager_zell_type();
  EXPECT_EQ(get_current_wager_zell(), 4);
}

// A confirmation takes both stakes; a second one before the reset is ignored; a save that fails
// gives both back.
TEST_F(Wager, AFailedSaveGivesBothStakesBack) {
  gameutil_services.validate_save_location = [](s32, s32) { return -1; };
  p1_profile.wallet[5] = p2_profile.wallet[5] = 100;
  g_game_info.bet_amount = 40;
  wager_completed();
  EXPECT_EQ(p1_profile.wallet[5], 60u);
  EXPECT_EQ(p2_profile.wallet[5], 60u);
  wager_completed();
  EXPECT_EQ(p1_profile.wallet[5], 60u) << "a second confirmation takes nothing";
  Frames(3);
  EXPECT_EQ(find_rvproc_pid(PID_WAGER_SAVE), nullptr);
  EXPECT_EQ(p1_profile.wallet[5], 100u);
  EXPECT_EQ(p2_profile.wallet[5], 100u);
  EXPECT_EQ(g_game_info.bet_placed, 0);
  EXPECT_EQ(wager_completed_ran, 0);
}

// Leaving gives back only the stakes taken: none for an amount never confirmed or a wager paid.
TEST_F(Wager, OnlyTakenStakesComeBack) {
  p1_profile.wallet[5] = p2_profile.wallet[5] = 100;
  g_game_info.bet_amount = 40;
  ck_restore_purselet();
  EXPECT_EQ(p1_profile.wallet[5], 100u) << "an unconfirmed amount was never taken";
  wager_completed();
  EXPECT_EQ(p1_profile.wallet[5], 60u);
  ck_restore_purselet();
  EXPECT_EQ(p1_profile.wallet[5], 100u);
  EXPECT_EQ(p2_profile.wallet[5], 100u);
  EXPECT_EQ(g_game_info.bet_amount, 0);

  g_game_info.bet_amount = 40;
  wager_completed();
  g_game_info.players[0].life = 1.0f;
  g_game_info.players[1].life = 0.0f;
  award_bet();
  ck_restore_purselet();
  EXPECT_EQ(p1_profile.wallet[5], 140u) << "the winner keeps what he was paid, and no more";
  EXPECT_EQ(p2_profile.wallet[5], 60u);
}

// The winner is paid twice the stake once; a kind index past the kinds pays nothing and resets.
TEST_F(Wager, TheWinnerIsPaidOnce) {
  g_game_info.bet_placed = 1;
  g_game_info.bet_amount = 25;
  g_game_info.players[0].life = 1.0f;
  g_game_info.players[1].life = 0.0f;
  award_bet();
  award_bet();
  EXPECT_EQ(p1_profile.wallet[5], 50u);
  EXPECT_EQ(p2_profile.wallet[5], 0u);
  EXPECT_EQ(p1_profile.won_by_wager[5], 25u);
  EXPECT_EQ(p2_profile.lost_by_wager[5], 25u);
  EXPECT_EQ(g_game_info.bet_paid, 25);

  init_wagering();
  g_game_info.bet_currency_row = 6;  // would name the wallet after the last kind
  g_game_info.bet_placed = 1;
  g_game_info.bet_amount = 25;
  award_bet();
  ck_increment_bet();
  EXPECT_EQ(g_game_info.bet_placed, 0);
  EXPECT_EQ(p1_profile.wallet[5], 50u) << "nothing more paid";
}

// ---- The ladders
// ---------------------------------------------------------------------------------

TEST(Ladder, AwardsByRungAndLevel) {
  const struct {
    s32 rung;
    bool puzzle;
    s32 level, award;
  } cases[] = {
      {0, false, 2, 100}, {7, false, 2, 500}, {7, false, 0, 250}, {7, false, 4, 625},
      {5, true, 3, 825},  {8, false, 2, 0},   {9, false, 2, 0},   {-1, false, 2, 0},
      {7, true, 2, 0},    {3, false, 9, 250},  // an unknown level is x 1
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rung);
    EXPECT_EQ(ladder_award(c.rung, c.puzzle, c.level), c.award);
  }
  EXPECT_EQ(ladder_rating(0, 2), 25);
  EXPECT_EQ(ladder_rating(7, 2), 60);
  EXPECT_EQ(ladder_rating(7, 9), 100);  // clamped to level 4
  EXPECT_STREQ(ladder_zell_type_to_string(5), "LAD_WALLETZELL_GOLD");
  EXPECT_EQ(ladder_zell_type_to_string(6), nullptr);
}

TEST_F(PlayerSelect, BoardGameAwards) {
  set_game_option(GAME_OPTION_BOARDGAME_DIFFICULTY, 0);
  EXPECT_EQ(get_chess_coin_award(2), 200);
  EXPECT_EQ(get_chess_coin_award(7), 0);
  set_game_option(GAME_OPTION_BOARDGAME_DIFFICULTY, 1);
  EXPECT_EQ(get_chess_leader_won_coin_award(), 0);
  set_game_option(GAME_OPTION_BOARDGAME_DIFFICULTY, 3);
  EXPECT_EQ(get_chess_leader_won_coin_award(), 300);
  const char* kind = get_rnd_chess_zell_type();
  EXPECT_TRUE(g_game_info.award_kind == 0 || g_game_info.award_kind == 5);
  EXPECT_STREQ(kind, coin_offset_tbl[g_game_info.award_kind]);
}

bool board_fight_over = false;
f32 p_board_fight_end() {
  rv_chess_game_just_ended();
  board_fight_over = true;
  return -1.0f;
}

// A board-game fight won by a human with a profile against the computer pays the beaten piece's
// award and the leader's bonus, in a kind of the board game's, into the winner's wallet.
TEST_F(PlayerSelect, TheBoardGamePaysTheWinnersAward) {
  set_mode_of_play(MODE_OF_PLAY_BOARD_GAME);
  set_game_option(GAME_OPTION_BOARDGAME_DIFFICULTY, 3);
  player_profile profile;
  set_profile_to_default(&profile);
  memory_load_profile(0, &profile);
  p1_profile_status = 1;
  for (u32& coins : p1_profile.wallet) coins = 0;
  g_game_info.players[0].control_state = PLYR_CONTROL_HUMAN;
  g_game_info.players[1].control_state = PLYR_CONTROL_COMPUTER;
  g_game_info.players[0].life = 0.5f;
  g_game_info.players[1].life = 0.0f;
  g_game_info.award_kind = AWARD_NONE;
  // Side 0 fights with its leader (class 5), side 1 with a piece of class 2.
  board_game_save_data.fight_word = (1u << 31) | (5u << 23) | (2u << 14);
  round_winner = winner = ROUND_WINNER_P1;
  board_fight_over = false;
  ASSERT_NE(_create_rvproc_generic_bigstack(0x7E01, 31, p_board_fight_end, 0, nullptr), nullptr);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!board_fight_over && std::chrono::steady_clock::now() < give_up) Frames(1);
  ASSERT_TRUE(board_fight_over);
  EXPECT_EQ(g_game_info.award_amount, 440 + 300);  // 80 x 5 x 1.1, and the leader's 300
  const s32 kind = g_game_info.award_kind;
  ASSERT_TRUE(kind == 0 || kind == 5) << kind;
  EXPECT_EQ(p1_profile.wallet[kind], 740u);
  unload_player_profiles();
}

// Each won match climbs a rung and sets the rung's arena; the human's character is remembered;
// the last rung finishes the ladder: 1, the completed bit, rung 0 on a new ladder.
TEST_F(PlayerSelect, TheLastRungFinishesTheLadder) {
  set_mode_of_play(MODE_OF_PLAY_ARCADE);
  one_player_ladder_init();
  EXPECT_EQ(get_ladder_position(), 0);
  EXPECT_EQ(curr_ladder_char, -1);
  g_game_info.players[0].control_state = PLYR_CONTROL_HUMAN;
  g_game_info.players[0].character = 4;
  g_game_info.flags[1] &= u8(~GI1_LADDER_COMPLETE);
  for (s32 rung = 1; rung < FIGHT_LADDER_RUNGS; ++rung) {
    EXPECT_EQ(advance_ladder_position(), 0);
    EXPECT_EQ(get_ladder_position(), rung);
    EXPECT_EQ(g_game_info.bgnd.bgnd_row, ladder_get_current_bgnd());
  }
  EXPECT_EQ(curr_ladder_char, 4);
  EXPECT_FALSE(g_game_info.flags[1] & GI1_LADDER_COMPLETE);
  EXPECT_EQ(advance_ladder_position(), 1);
  EXPECT_TRUE(g_game_info.flags[1] & GI1_LADDER_COMPLETE);
  EXPECT_EQ(get_ladder_position(), 0);
  EXPECT_EQ(curr_ladder_char, -1);

  // Locked arenas and opponents give way to their fallbacks.
  current_ladder_tbl = ladder_data_tables[0];
  curr_ladder_pos = 1;  // arena 1 / 2, opponent 15 / 22
  EXPECT_EQ(ladder_get_current_opponent(), 22);
  EXPECT_EQ(ladder_get_current_bgnd(), is_bgnd_locked(1) ? 2 : 1);

  // A puzzle ladder left in use in arcade is never read past its six rungs.
  EXPECT_TRUE(ladder_fits_mode());
  current_ladder_tbl = pz_ladder_data_tables[PUZZLE_LADDERS - 1];
  EXPECT_FALSE(ladder_fits_mode());
  EXPECT_EQ(ladder_rung_at(7).opponent, ladder_data_tables[0][7].opponent);
  EXPECT_EQ(ladder_rung_at(8).opponent, ladder_data_tables[0][0].opponent);
}

// ---- The ladder screen
// --------------------------------------------------------------------------

// The computer takes player 1's side when player 1 is the computer's, else player 2's (a second
// human steps aside); the human keeps the character remembered for the ladder from rung 1 on; an
// opponent the disc lacks, with its fallback, gives way to a character the disc has.
TEST_F(PlayerSelect, TheLadderSetsUpTheComputerAndTheHuman) {
  set_mode_of_play(MODE_OF_PLAY_ARCADE);
  current_ladder_tbl = ladder_data_tables[0];
  struct Case {
    s32 rung, remembered;
    s32 control[2], character[2];
    s32 want_character[2], computer;
  } cases[] = {
      {0, -1, {PLYR_CONTROL_HUMAN, PLYR_CONTROL_HUMAN}, {2, 2}, {2, 0}, 1},     // opponent 0
      {0, -1, {PLYR_CONTROL_COMPUTER, PLYR_CONTROL_HUMAN}, {2, 2}, {0, 2}, 0},  // player 1's side
      {1, 0, {PLYR_CONTROL_HUMAN, PLYR_CONTROL_COMPUTER}, {2, 2}, {0, 2}, 1},   // 15 / 22: not here
      {1, 2, {PLYR_CONTROL_HUMAN, PLYR_CONTROL_COMPUTER}, {0, 2}, {2, 0}, 1},
      {2, -1, {PLYR_CONTROL_HUMAN, PLYR_CONTROL_COMPUTER}, {2, 2}, {2, 0}, 1},  // none remembered
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rung " << c.rung << " computer " << c.computer);
    curr_ladder_pos = c.rung;
    curr_ladder_char = c.remembered;
    for (s32 p = 0; p < 2; ++p) {
      g_game_info.players[p].control_state = c.control[p];
      g_game_info.players[p].character = c.character[p];
      g_game_info.players[p].flags[0] = 0xFF;
    }
    ladder_set_up_fighters();
    const plyr_info_struct& computer = g_game_info.players[c.computer];
    EXPECT_EQ(computer.control_state, PLYR_CONTROL_COMPUTER);
    EXPECT_EQ(computer.plyr_num, c.computer);
    EXPECT_EQ(computer.flags[0], 0);
    EXPECT_EQ(g_game_info.players[1 - c.computer].control_state, PLYR_CONTROL_HUMAN);
    EXPECT_EQ(g_game_info.players[0].character, c.want_character[0]);
    EXPECT_EQ(g_game_info.players[1].character, c.want_character[1]);
    EXPECT_EQ(g_game_info.bgnd.bgnd_row, ladder_get_current_bgnd());
  }
  EXPECT_TRUE(character_on_disc(0));
  EXPECT_FALSE(character_on_disc(15));
  EXPECT_FALSE(character_on_disc(-1));
  EXPECT_FALSE(character_on_disc(CHARACTER_COUNT));
}

// The ladder time: hours only when there are some; the disc's own formats when it has them.
TEST(LadderScreen, TheLadderTime) {
  const struct {
    s32 seconds;
    const char* text;
  } cases[] = {{0, "0:00"}, {65, "1:05"}, {3599, "59:59"}, {3725, "1:02:05"}, {-5, "0:00"}};
  for (const auto& c : cases) {
    char text[32];
    format_ladder_time(text, sizeof text, c.seconds);
    EXPECT_STREQ(text, c.text) << c.seconds;
  }
}

// The whole screen on the sample disc: from the select's jump to the fight with the human's
// character, the rung's opponent and arena, and the award the human's profile is due.
TEST_F(PlayerSelect, TheLadderScreenLeadsIntoTheFight) {
  set_mode_of_play(MODE_OF_PLAY_ARCADE);
  set_game_option(GAME_OPTION_FIGHT_DIFFICULTY, 2);
  player_profile profile;
  set_profile_to_default(&profile);
  memory_load_profile(0, &profile);
  p1_profile_status = 1;
  one_player_ladder_init();
  current_ladder_tbl = ladder_data_tables[0];  // rung 0: arena 18, opponent 0
  g_game_info.players[0].control_state = PLYR_CONTROL_HUMAN;
  g_game_info.players[0].character = 2;
  g_game_info.players[1].control_state = PLYR_CONTROL_COMPUTER;
  g_game_info.award_kind = AWARD_NONE;
  bgnd_name_item = nullptr;
  requested_sounds.clear();
  gamelogic_jump(JUMP_MENUS, p_ladder_select);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!bgnd_name_item && std::chrono::steady_clock::now() < give_up) Frames(1);
  ASSERT_NE(bgnd_name_item, nullptr) << "the ladder's texts are up";
  const s32 texts_up = rv_exec_tick();
  // The tower's intro camera flies in at half speed; after the wait it eases out, a tenth slower
  // each frame for 22 frames, and the opponent is made on his rung.
  const rvpdata_camera* camera = get_pdata_of_camera();
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->animation, bgnd_animations[LADDER_ANIM_INTRO].get());
  EXPECT_FLOAT_EQ(camera->speed, 0.5f);
  while (!find_rvproc_pid(PID_HEADTRACK_CAMERA) && std::chrono::steady_clock::now() < give_up)
    Frames(1);
  ASSERT_NE(find_rvproc_pid(PID_HEADTRACK_CAMERA), nullptr) << "the opponent is on his rung";
  EXPECT_NEAR(camera->speed, 0.5f * std::pow(0.9f, 22.0f), 1e-4f);
  // Rung 0 is the coming one: figures stand on rungs 1 to 6, with the second figure on rung 6.
  EXPECT_EQ(find_obj_by_id(&fgnd_rvobj_list, LADDER_FIGURE_ID + 0), nullptr);
  EXPECT_EQ(find_obj_by_id(&fgnd_rvobj_list, LADDER_FIGURE_ID + 7), nullptr);
  for (s32 rung = 1; rung < 7; ++rung)
    EXPECT_NE(find_obj_by_id(&fgnd_rvobj_list, LADDER_FIGURE_ID + rung), nullptr) << rung;
  EXPECT_NE(find_obj_by_id(&fgnd_rvobj_list, LADDER_FIGURE_ID + 8 + 6), nullptr);
  // The screen once the arena's name has faded in (after the camera's flight has ended, however
  // long the opponent's art took to load): the tower with its figures and the opponent on rung 0,
  // the time, the rating, the award.
  constexpr u32 kWidth = 640, kHeight = 480, kScale = 4;
  while (bgnd_name_item && bgnd_name_item->string.first.colour[3] < 255 &&
         std::chrono::steady_clock::now() < give_up) {
    game_frame();
    ai_host_run_frames(1, nullptr);
  }
  ASSERT_NE(bgnd_name_item, nullptr);
  EXPECT_EQ(bgnd_name_item->string.first.colour[3], 255) << "the arena's name is in";
  EXPECT_EQ(top_level_entry(), &p_ladder_select);
  gxtest::expect_ref("ladder", gxtest::read_scaled(0, 0, kWidth, kHeight, kScale), kWidth / kScale,
                     kHeight / kScale, 8);
  s32 frames = 0;
  while (top_level_entry() != &p_gamelogic && std::chrono::steady_clock::now() < give_up) {
    Frames(1);
    ++frames;
  }
  ASSERT_EQ(top_level_entry(), &p_gamelogic);
  EXPECT_GE(frames, 60) << "the tower stays up for its wait before the fight";
  // The first rung's sound comes after the camera's 72-frame sweep, and it is the only one.
  s32 announced = 0;
  for (const auto& [id, tick] : requested_sounds) {
    EXPECT_NE(id, 6816) << "the later rungs' sound";
    if (id != 6815) continue;
    ++announced;
    EXPECT_GE(tick - texts_up, 72);
  }
  EXPECT_EQ(announced, 1);
  EXPECT_EQ(g_game_info.players[0].character, 2);
  EXPECT_EQ(g_game_info.players[1].character, 0);
  EXPECT_EQ(g_game_info.bgnd.bgnd_row, 18);
  EXPECT_EQ(g_game_info.award_amount, 100);
  EXPECT_GE(g_game_info.award_kind, 2);
  EXPECT_LE(g_game_info.award_kind, 5);
  unload_player_profiles();
}

// A later rung: the beaten opponents stand aside on the rungs below, those still to come on theirs;
// the climb camera rises from the rung below to the coming one, where the opponent stands as a
// fighter in his stance, his head following the camera, until the fight; then he and his head
// tracking are gone.
TEST_F(PlayerSelect, TheLadderScreenClimbsToTheComingRung) {
  set_mode_of_play(MODE_OF_PLAY_ARCADE);
  one_player_ladder_init();
  current_ladder_tbl = ladder_data_tables[0];
  curr_ladder_pos = 3;
  curr_ladder_char = 2;
  g_game_info.players[0].control_state = PLYR_CONTROL_HUMAN;
  g_game_info.players[0].character = 2;
  g_game_info.players[1].control_state = PLYR_CONTROL_COMPUTER;
  gamelogic_jump(JUMP_MENUS, p_ladder_select);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!find_rvproc_pid(PID_HEADTRACK_CAMERA) && std::chrono::steady_clock::now() < give_up)
    Frames(1);
  ASSERT_NE(find_rvproc_pid(PID_HEADTRACK_CAMERA), nullptr) << "the opponent is on his rung";

  auto expect_at = [](const rvobj* obj, const ladder_place& at, const char* what) {
    ASSERT_NE(obj, nullptr) << what;
    EXPECT_NEAR(obj->pos.x, at.x, 1e-3f) << what;
    EXPECT_NEAR(obj->pos.y, at.y, 1e-3f) << what;
    EXPECT_NEAR(obj->pos.z, at.z, 1e-3f) << what;
    EXPECT_NEAR(obj->ang.y, at.heading, 1e-3f) << what;
  };
  for (s32 rung = 0; rung < 3; ++rung)
    expect_at(find_obj_by_id(&fgnd_rvobj_list, LADDER_FIGURE_ID + rung), dead_pos_tbl[rung],
              "a beaten opponent");
  for (s32 rung = 4; rung < 7; ++rung)
    expect_at(find_obj_by_id(&fgnd_rvobj_list, LADDER_FIGURE_ID + rung), ladder_pos_tbl[rung],
              "an opponent to come");
  expect_at(find_obj_by_id(&fgnd_rvobj_list, LADDER_FIGURE_ID + 8 + 6), ladder_small_pos_tbl[6],
            "rung 6's second figure");
  EXPECT_EQ(find_obj_by_id(&fgnd_rvobj_list, LADDER_FIGURE_ID + 3), nullptr);
  EXPECT_EQ(find_obj_by_id(&fgnd_rvobj_list, LADDER_FIGURE_ID + 7), nullptr);

  const plyr_info_struct& computer = g_game_info.players[1];
  expect_at(computer.obj.get(), ladder_pos_tbl[3], "the coming opponent");
  const rvproc* anim =
      reinterpret_cast<const rvproc*>(item_check(&computer.pdata.get()->anim_proc));
  ASSERT_NE(anim, nullptr);
  EXPECT_EQ(anim->entry.get(), &p_animate);

  const rvpdata_camera* camera = get_pdata_of_camera();
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->animation, bgnd_animations[LADDER_ANIM_CLIMB].get());
  for (s32 i = 0; i < 40; ++i) Frames(1);
  RVVECTOR at;
  get_camera_position(&at);
  EXPECT_NEAR(at.x, 0.0f, 0.01f);
  EXPECT_NEAR(at.y, 3.0f * 3 + 1.7f, 0.01f) << "rung 3's view";
  EXPECT_NEAR(at.z, 5.0f, 0.01f);

  // Character 0's script has no pose for the tower: he keeps his stance.
  const rvpdata_plyr* record = computer.pdata.get();
  ASSERT_NE(record, nullptr);
  const rvpdata_anim* state = as_rvpdata_anim(pdata_of_proc(const_cast<rvproc*>(anim)));
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->cur.anim.get(),
            SERVICE(fighter_services, active_style_stance)(const_cast<rvpdata_plyr*>(record)));

  while (top_level_entry() != &p_gamelogic && std::chrono::steady_clock::now() < give_up) Frames(1);
  ASSERT_EQ(top_level_entry(), &p_gamelogic);
  EXPECT_EQ(find_rvproc_pid(PID_HEADTRACK_CAMERA), nullptr);
  EXPECT_EQ(g_game_info.players[1].character, 0);  // rung 3: 25 / 4, neither on the sample disc
}

f32 fake_puzzle_fight() { return 1000.0f; }

// The puzzle ladder's later rungs cut the camera to the rung's ledge of the puzzle tower, where
// the opponent stands as a fighter, his head following the camera, and strikes his script's pose
// (character 2's holds his punch out); he is gone before the puzzle fight.
TEST_F(PlayerSelect, ThePuzzleLadderCutsToItsRung) {
  set_mode_of_play(MODE_OF_PLAY_PUZZLE);
  menu_services.p_puzzle_fighter = fake_puzzle_fight;
  one_player_ladder_init();
  current_ladder_tbl = pz_ladder_data_tables[0];
  curr_ladder_pos = 2;
  g_game_info.players[0].control_state = PLYR_CONTROL_HUMAN;
  g_game_info.players[0].character = 0;
  g_game_info.players[1].control_state = PLYR_CONTROL_COMPUTER;
  gamelogic_jump(JUMP_MENUS, p_ladder_select);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!bgnd_name_item && std::chrono::steady_clock::now() < give_up) Frames(1);
  ASSERT_NE(bgnd_name_item, nullptr) << "the ladder's texts are up";
  Frames(2);
  RVVECTOR at;
  get_camera_position(&at);
  EXPECT_NEAR(at.x, 0.0f, 0.01f);
  EXPECT_NEAR(at.y, -26.2832f + 3.571f, 0.01f);
  EXPECT_NEAR(at.z, 7.37695f, 0.01f);

  while (!find_rvproc_pid(PID_HEADTRACK_CAMERA) && std::chrono::steady_clock::now() < give_up)
    Frames(1);
  ASSERT_NE(find_rvproc_pid(PID_HEADTRACK_CAMERA), nullptr) << "the opponent is on his ledge";
  const plyr_info_struct& computer = g_game_info.players[1];
  EXPECT_EQ(computer.character, 2);  // rung 2: 5 / 5, not on the sample disc
  const rvobj* obj = computer.obj.get();
  ASSERT_NE(obj, nullptr);
  EXPECT_NEAR(obj->pos.x, pz_ladder_pos_tbl[2].x, 1e-3f);
  EXPECT_NEAR(obj->pos.y, pz_ladder_pos_tbl[2].y, 1e-3f);
  EXPECT_NEAR(obj->pos.z, pz_ladder_pos_tbl[2].z, 1e-3f);
  rvpdata_plyr* record = computer.pdata.get();
  ASSERT_NE(record, nullptr);
  rvproc* anim = reinterpret_cast<rvproc*>(item_check(&record->anim_proc));
  ASSERT_NE(anim, nullptr);
  EXPECT_EQ(anim->entry.get(), &p_animate);
  const rvpdata_anim* state = as_rvpdata_anim(pdata_of_proc(anim));
  ASSERT_NE(state, nullptr);
  const anim_script* stance = SERVICE(fighter_services, active_style_stance)(record);
  ASSERT_NE(stance, nullptr);
  while (state->cur.anim.get() == stance && std::chrono::steady_clock::now() < give_up) Frames(1);
  EXPECT_NE(state->cur.anim.get(), stance) << "his script's pose replaces his stance";
  EXPECT_NE(state->cur.anim.get(), nullptr);

  while (top_level_entry() != &fake_puzzle_fight && std::chrono::steady_clock::now() < give_up)
    Frames(1);
  EXPECT_EQ(top_level_entry(), &fake_puzzle_fight);
  EXPECT_EQ(find_rvproc_pid(PID_HEADTRACK_CAMERA), nullptr);
  EXPECT_EQ(g_game_info.players[1].pdata.get(), nullptr) << "the fight makes its own fighter";
}

// A figure outside the ladder, or without a model in the tower's art, is not shown.
TEST_F(PlayerSelect, NoFigureWithoutItsRungOrModel) {
  EXPECT_EQ(place_plyr_on_ladder(-1, 0), nullptr);
  EXPECT_EQ(place_plyr_on_ladder(FIGHT_LADDER_RUNGS, 0), nullptr);
  // The fights' memory scheme has no tower slot: no figures.
  set_section_memory_scheme(SMM_FIGHTING);
  EXPECT_EQ(place_plyr_on_ladder(2, 0), nullptr);
}

// ---- The arena choice
// ---------------------------------------------------------------------------

// Offered outside arcade; in the puzzle mode only to two humans.
TEST_F(PlayerSelect, TheArenaChoiceIsOfferedByMode) {
  set_mode_of_play(MODE_OF_PLAY_ARCADE);
  EXPECT_EQ(pselect_background_select_available(), 0);
  set_mode_of_play(MODE_OF_PLAY_VERSUS);
  EXPECT_EQ(pselect_background_select_available(), 1);
  set_mode_of_play(MODE_OF_PLAY_PUZZLE);
  EXPECT_EQ(pselect_background_select_available(), 1);
  g_game_info.players[1].control_state = PLYR_CONTROL_COMPUTER;
  EXPECT_EQ(pselect_background_select_available(), 0);
}

// The cursor passes locked arenas in the direction it moved, round the table's ends; a row past
// the table is row 0; a closed choice changes nothing; every arena locked gives a random arena.
TEST_F(PlayerSelect, TheArenaCursorPassesLockedArenas) {
  force_bgnd_num = -1;
  pselect_arena_cursor = 0;
  f_arena_select_active = 0;
  pselect_set_arena(3);
  EXPECT_EQ(force_bgnd_num, -1) << "the choice is closed";
  pselect_init_arena_select();
  EXPECT_EQ(force_bgnd_num, 0);
  EXPECT_EQ(count_fired(8120, 0), 1);
  const struct {
    s32 from, cell, cursor, arena;
  } cases[] = {
      {0, 21, 15, 20},   // back from row 0 to the last: 15, 4, 10, 11, 7, 3 locked
      {13, 12, 10, 13},  // left over 9 and 5
      {7, 8, 9, 2},      // right over 12
      {3, 4, 4, 17},     // open: no slide
      {5, 22, 0, 0},     // past the table
      {5, -7, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cell);
    fired_events.clear();
    pselect_arena_cursor = c.from;
    pselect_set_arena(c.cell);
    EXPECT_EQ(pselect_arena_cursor, c.cursor);
    EXPECT_EQ(force_bgnd_num, c.arena);
    EXPECT_EQ(count_fired(8120, 0), c.cursor != (c.cell >= 0 && c.cell < 22 ? c.cell : 0));
    EXPECT_EQ(pselect_get_arena_index(), c.cursor);
  }
  pselect_arena_cursor = 0;  // arena 0: a level transition and a weapon
  EXPECT_EQ(pselect_bgnd_has_deathtrap(), 0);
  EXPECT_EQ(pselect_bgnd_has_level_transition(), 1);
  EXPECT_EQ(pselect_bgnd_has_weapon(), 1);
  pselect_arena_cursor = 40;
  EXPECT_EQ(pselect_bgnd_has_weapon(), 0);
  EXPECT_EQ(pselect_get_arena_name(), nullptr);
  pselect_set_arena(-1);
  EXPECT_EQ(force_bgnd_num, -1);

  // The team select's arenas with the puzzle mode's locks: all locked.
  set_mode_of_play(MODE_OF_PLAY_PUZZLE);
  pselect_mode = PSELECT_TEAM;
  pselect_arena_cursor = 0;
  pselect_set_arena(2);
  EXPECT_EQ(force_bgnd_num, -1);
  EXPECT_EQ(pselect_arena_cursor, 2);
  pselect_bgnd_select_done();
  pselect_mode = PSELECT_FIGHTING;
  pselect_set_arena(0);
  EXPECT_EQ(force_bgnd_num, -1) << "closed again";
}

// ---- The profile-code entry
// ----------------------------------------------------------------------

class CodeEntry : public PlayerSelect {
 protected:
  void SetUp() override {
    PlayerSelect::SetUp();
    g_game_info.ports[0].flags |= PORT_CONNECTED;
    g_game_info.ports[0].owner = &g_game_info.players[0];
  }
  void TearDown() override {
    destroy_rvprocs_pid(PID_CODE_ENTRY);
    g_game_info.ports[0].owner = nullptr;
  }
  // One frame with a new press of a row on port 0.
  static void Press(s32 row) {
    port_info_struct& port = g_game_info.ports[0];
    port.held = port.pressed = 1u << row;
    rvproc_dispatch();
    port.held = port.pressed = 0;
    rvproc_dispatch();
  }
};

// Symbols go in one a press; START in the middle throws them away with 8132; six symbols load
// the profile of that sigil, which no card holds: state 8, the entry over and its state put back.
TEST_F(CodeEntry, SixSymbolsLoadTheProfile) {
  g_game_info.players[0].control_state = PLYR_CONTROL_HUMAN;
  const s32 state_before = get_game_state();
  pselect_start_code_entry(0, 0);
  EXPECT_EQ(g_game_info.players[0].control_state, PLYR_CONTROL_JOINED);
  EXPECT_EQ(get_game_state(), 27);
  Press(ROW_UP);
  Press(ROW_LEFT);
  EXPECT_EQ(profile_code_state[0], 2);
  EXPECT_EQ(count_fired(8106, 1), 2);
  ASSERT_NE(pselect_entered_sigil(0), nullptr);
  EXPECT_EQ(pselect_entered_sigil(0)[1], 2);
  EXPECT_EQ(pselect_entered_sigil(1), nullptr);
  Press(ROW_START);
  EXPECT_EQ(profile_code_state[0], 0);
  EXPECT_EQ(count_fired(8132, 1), 1);
  EXPECT_EQ(pselect_entered_sigil(0)[0], 0);
  for (s32 row : {ROW_UP, ROW_LEFT, ROW_DOWN, ROW_RIGHT, ROW_L1, ROW_L2}) Press(row);
  for (s32 i = 0; i < 60 && find_rvproc_pid(PID_CODE_ENTRY); ++i) rvproc_dispatch();
  EXPECT_EQ(find_rvproc_pid(PID_CODE_ENTRY), nullptr);
  EXPECT_EQ(profile_code_state[0], PROFILE_CODE_NOT_FOUND);
  // One event a symbol, and the load's end last (the card's lookup reports on its own too).
  EXPECT_GE(count_fired(8106, 1), 9);
  ASSERT_FALSE(fired_events.empty());
  EXPECT_EQ(fired_events.back(), std::make_pair(8106, 1));
  EXPECT_EQ(g_game_info.players[0].control_state, PLYR_CONTROL_HUMAN);
  EXPECT_EQ(get_game_state(), state_before);
  EXPECT_EQ(pselect_entered_sigil(0), nullptr);
  // A bad player or port starts nothing.
  pselect_start_code_entry(2, 0);
  pselect_start_code_entry(0, PORT_COUNT);
  EXPECT_EQ(find_rvproc_pid(PID_CODE_ENTRY), nullptr);
  EXPECT_EQ(find_rvproc_pid(PID_CODE_ENTRY + 2), nullptr);
}

// ---- The board game's team select
// ----------------------------------------------------------------

class TeamSelect : public PlayerSelect {
 protected:
  void SetUp() override {
    PlayerSelect::SetUp();
    pselect_mode = PSELECT_TEAM;
    bg_pselect_reset_teams();
    bg_pselect_data_live = 1;
  }
  void TearDown() override {
    bg_pselect_data_live = 0;
    pselect_mode = PSELECT_FIGHTING;
    unload_player_profiles();
  }
  // Side 0 fills its slots with the characters of the cells, one stage after another.
  static void Fill(std::initializer_list<s32> cells) {
    for (s32 cell : cells) {
      bg_pselect_set_stage(0, bg_pselect_get_stage(0) + 1);
      p1_selbox_pos = cell;
      bg_pselect_set_character(0);
    }
  }
};

// Cancelling the first slot empties it alone; later ones empty the slot being filled and the one
// before it. A character already in the team is found under the cursor.
TEST_F(TeamSelect, CancelEmptiesTheSlotsBeingFilled) {
  Fill({2});
  EXPECT_EQ(bg_pselect_teams[0].ids[0], pselect_char_tbl[2].character);
  bg_pselect_player_canceled(0);
  EXPECT_EQ(bg_pselect_teams[0].ids[0], BG_TEAM_EMPTY);

  bg_pselect_reset_teams();
  Fill({2, 6, 3});
  bg_pselect_player_canceled(0);
  const s32* ids = bg_pselect_teams[0].ids;
  EXPECT_EQ(ids[0], pselect_char_tbl[2].character);
  EXPECT_EQ(ids[1], BG_TEAM_EMPTY);
  EXPECT_EQ(ids[2], BG_TEAM_EMPTY);

  bg_pselect_reset_teams();
  Fill({2, 6});
  p1_selbox_pos = 2;
  pselect_player_moved(0);
  EXPECT_EQ(bg_pselect_get_offender_class(0), 0);
  p1_selbox_pos = 4;
  pselect_player_moved(0);
  EXPECT_EQ(bg_pselect_get_offender_class(0), -1);
  bg_pselect_data_live = 0;
  p1_selbox_pos = 2;
  pselect_player_moved(0);
  EXPECT_EQ(bg_pselect_get_offender_class(0), -1) << "no team select running";
  // Outside the team select a cancel leaves the team alone.
  pselect_mode = PSELECT_FIGHTING;
  bg_pselect_player_canceled(0);
  EXPECT_EQ(bg_pselect_teams[0].ids[1], pselect_char_tbl[6].character);
}

// Confirming a character the side's team holds already reports it to the screen: 8101 for side 0,
// 8102 for side 1, with the player number, and the side's duplicate index is the slot holding it.
// A new character reports nothing; the control state stays with the team's stages.
TEST_F(TeamSelect, ConfirmingACharacterTheTeamHoldsIsReported) {
  set_mode_of_play(MODE_OF_PLAY_BOARD_GAME);
  Fill({2, 6});  // slot 0 holds cell 2's character; slot 1 is being filled
  p1_selbox_pos = 4;
  pselect_player_selected(&g_game_info.players[0]);
  EXPECT_EQ(count_fired(EVENT_TEAM_DUPLICATE_P1, 0), 0);
  EXPECT_EQ(bg_pselect_get_offender_class(0), -1);
  p1_selbox_pos = 2;
  pselect_player_selected(&g_game_info.players[0]);
  EXPECT_EQ(count_fired(EVENT_TEAM_DUPLICATE_P1, 0), 1);
  EXPECT_EQ(bg_pselect_get_offender_class(0), 0);
  EXPECT_EQ(g_game_info.players[0].control_state, PLYR_CONTROL_JOINED);

  bg_pselect_set_stage(1, 3);
  bg_pselect_teams[1].ids[1] = pselect_char_tbl[6].character;
  p2_selbox_pos = 6;
  pselect_player_selected(&g_game_info.players[1]);
  EXPECT_EQ(count_fired(EVENT_TEAM_DUPLICATE_P2, 1), 1);
  EXPECT_EQ(bg_pselect_get_offender_class(1), 1);
  EXPECT_EQ(count_fired(EVENT_TEAM_DUPLICATE_P1, 1), 0);
}

// Stage 6 ends the side's choice; the stage never leaves 0..6.
TEST_F(TeamSelect, TheLastStageEndsTheChoice) {
  bg_pselect_set_stage(1, 6);
  EXPECT_EQ(g_game_info.players[1].control_state, PLYR_CONTROL_HUMAN);
  bg_pselect_set_stage(0, 40);
  EXPECT_EQ(bg_pselect_get_stage(0), 6);
  bg_pselect_set_stage(0, -3);
  EXPECT_EQ(bg_pselect_get_stage(0), 0);
  bg_pselect_set_character(0);  // stage 0 fills nothing
  EXPECT_EQ(bg_pselect_teams[0].ids[0], BG_TEAM_EMPTY);
}

// Keeping a team needs a profile: without one 8157 + side at once; with one the team goes into it
// and the side is done, and a write that fails reports 8157 + side. Taking it back needs a kept
// team: 8159 + side without, else the ids and 8161 + side; a damaged id comes back empty.
TEST_F(TeamSelect, SaveAndLoadTheTeam) {
  bg_pselect_save_team(1);
  EXPECT_EQ(count_fired(8158, 2), 1);
  bg_pselect_load_team(0);
  EXPECT_EQ(count_fired(8159, 1), 1);

  player_profile profile;
  set_profile_to_default(&profile);
  memory_load_profile(0, &profile);
  p1_profile_status = 1;
  gameutil_services.validate_save_location = [](s32, s32) { return -1; };
  Fill({2, 6, 3, 4, 5});
  bg_pselect_save_team(0);
  EXPECT_EQ(p1_profile.boardgame_team_saved, 1u);
  EXPECT_EQ(p1_profile.boardgame_team[4], u32(pselect_char_tbl[5].character));
  EXPECT_EQ(bg_pselect_get_stage(0), BG_TEAM_DONE);
  for (s32 i = 0; i < 10 && find_rvproc_pid(PID_TEAM_SAVE); ++i) Frames(1);
  EXPECT_EQ(find_rvproc_pid(PID_TEAM_SAVE), nullptr);
  EXPECT_EQ(count_fired(8157, 1), 1);
  EXPECT_EQ(count_fired(8136, 1), 0);

  bg_pselect_reset_teams();
  p1_profile.boardgame_team[1] = 100;
  bg_pselect_load_team(0);
  EXPECT_EQ(count_fired(8161, 1), 1);
  EXPECT_EQ(bg_pselect_teams[0].ids[0], pselect_char_tbl[2].character);
  EXPECT_EQ(bg_pselect_teams[0].ids[1], BG_TEAM_EMPTY);
  EXPECT_EQ(bg_pselect_get_stage(0), BG_TEAM_DONE);
}

}  // namespace

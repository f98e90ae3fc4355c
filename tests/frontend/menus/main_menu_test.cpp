// main_menu_test.cpp -- the main menu run by the started game on the sample disc: each choice
// turned into its mode of play and jump, the profile that follows the choosing pad, the profiles
// settled on entry, the idle return to attract mode, the disc-error and controller events, the
// portrait table and its draw, the menu drawn headless against a reference picture, and a replay
// of pad presses walking its items. The modes it starts are recorded in place of the real ones.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "fight/game/game_info.h"
#include "fight/loop/main_loop.h"
#include "fight/pads/pads.h"
#include "frontend/menus/menus.h"
#include "kernel/discerr/disc_error.h"
#include "kernel/mem/game_heaps.h"
#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_services.h"
#include "platform/sdl/ax.h"
#include "platform/sdl/pad.h"
#include "saves/card/memcard.h"
#include "tests/game_started.h"
#include "tests/platform/sdl/gx_test_util.h"

// The screen events the menu fires, recorded on their way into the glue (linked with --wrap).
std::vector<std::pair<s32, s32>> fired_events, broadcast_events;
extern "C" void __real__Z23fire_screen_forge_eventii(s32 event, s32 param);
extern "C" s32 __real__Z28broadcast_screen_forge_eventii(s32 event, s32 top_only);
extern "C" void __wrap__Z23fire_screen_forge_eventii(s32 event, s32 param) {
  fired_events.emplace_back(event, param);
  __real__Z23fire_screen_forge_eventii(event, param);
}
extern "C" s32 __wrap__Z28broadcast_screen_forge_eventii(s32 event, s32 top_only) {
  broadcast_events.emplace_back(event, top_only);
  return __real__Z28broadcast_screen_forge_eventii(event, top_only);
}

namespace {

constexpr u32 kWidth = 640, kHeight = 480, kScale = 4;
constexpr s32 PID_ASKING = 0x7001;  // the process that asks the card's question

// Entries that stand in for the modes: each idles, so that the test sees where the jump went.
f32 fake_tarvel() { return 1000.0f; }
f32 fake_pselect() { return 1000.0f; }
f32 fake_bg_pselect() { return 1000.0f; }
f32 fake_pz_pselect() { return 1000.0f; }
f32 fake_controller_config() { return 1000.0f; }
f32 fake_game_options() { return 1000.0f; }
f32 fake_vistry() { return 1000.0f; }
f32 fake_ossary() { return 1000.0f; }
f32 fake_create_profile() { return 1000.0f; }
f32 fake_view_profile() { return 1000.0f; }
f32 fake_delete_profile() { return 1000.0f; }
f32 fake_soundtrack() { return 1000.0f; }
f32 fake_credits() { return 1000.0f; }
f32 fake_attract() { return 1000.0f; }

std::vector<std::string> steps;  // the recorded steps of the modes not built yet, in order
s32 attract_page = -1;

rvproc_entry* top_level_entry() {
  const rvproc* top = find_rvproc_pid(PID_TOP_LEVEL);
  return top ? top->entry.get() : nullptr;
}

class MainMenu : public GameOnSampleDisc {
 protected:
  void SetUp() override {
    ASSERT_TRUE(started_);
    menu_services.p_tarvel_mode = fake_tarvel;
    menu_services.p_pselect = fake_pselect;
    menu_services.p_bg_pselect = fake_bg_pselect;
    menu_services.p_pz_pselect = fake_pz_pselect;
    menu_services.p_controller_config = fake_controller_config;
    menu_services.p_game_options = fake_game_options;
    menu_services.p_vistry = fake_vistry;
    menu_services.p_ossary_mode = fake_ossary;
    menu_services.p_create_profile = fake_create_profile;
    menu_services.p_view_profile = fake_view_profile;
    menu_services.p_delete_profile = fake_delete_profile;
    menu_services.p_soundtrack = fake_soundtrack;
    menu_services.p_credits_screen = fake_credits;
    main_loop_services.p_attract_mode = fake_attract;
    menu_services.one_player_ladder_init = [] { steps.push_back("ladder"); };
    menu_services.clear_region_buffer = [] { steps.push_back("clear region"); };
    menu_services.load_tvd_buffer_from_memcard = [] { steps.push_back("load region"); };
    rv_services.atm_reset_current_page = [](s32 page) { attract_page = page; };
    steps.clear();
    attract_page = -1;
    pad_host_stop_replay();
    unload_player_profiles();
    // Only the standard pictures are open: the portrait is the sample fighter's.
    summarize_unlocked_items();
  }

  void TearDown() override { pad_host_stop_replay(); }

  // The menu entered from the mode of play `from`, up to its first frame of waiting.
  static void EnterMenu(s32 from = MODE_OF_PLAY_MENUS) {
    set_mode_of_play(from);
    do_main_menu_timeout = 0;
    gamelogic_jump(JUMP_MENUS, p_main_menu);
    // Its sound banks and sections come from the disc at the drive's pace, while the frames run
    // unpaced.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!do_main_menu_timeout && std::chrono::steady_clock::now() < give_up)
      ASSERT_TRUE(Frame());
    ASSERT_EQ(do_main_menu_timeout, 1) << "the menu's entry did not end";
    ASSERT_EQ(top_level_entry(), &p_main_menu);
  }

  // A frame's logic and the audio frames that run meanwhile (three of 5 ms), which the sound
  // banks' loads wait for.
  static bool Frame() {
    const bool on = game_frame_logic();
    ai_host_run_frames(3, nullptr);
    return on;
  }
  static void Frames(s32 n) {
    for (s32 i = 0; i < n; ++i) Frame();
  }

  // Port 0's presses replayed as recorded input: each held one read and followed by five reads
  // with nothing held.
  static void ReplayPresses(const std::vector<u16>& presses) {
    std::vector<u8> bytes(pad::kRecordMagic, pad::kRecordMagic + 8);
    for (u8 b : {u8(pad::kRecordVersion), u8(0), u8(0), u8(0)}) bytes.push_back(b);
    PADStatus last[PAD_MAX_CONTROLLERS];
    bool first = true;
    for (u16 press : presses)
      for (s32 read = 0; read < 6; ++read) {
        PADStatus s[PAD_MAX_CONTROLLERS] = {};
        for (s32 p = 1; p < PAD_MAX_CONTROLLERS; p++) s[p].err = PAD_ERR_NO_CONTROLLER;
        s[0].button = read == 0 ? press : 0;
        pad::encode_record(s, last, first, &bytes);
        first = false;
      }
    std::string error;
    ASSERT_TRUE(pad_host_replay_bytes(bytes.data(), bytes.size(), &error)) << error;
  }

  static bool HasFired(s32 event) {
    for (const auto& [fired, param] : fired_events)
      if (fired == event) return true;
    return false;
  }

  // Drawn frames with their audio frames, as the menu runs on screen.
  static void DrawnFrames(s32 n) { run_game_frames(n, true); }

  // A profile from a card in a player's slot (status 1).
  static void LoadProfile(s32 player, const char* name) {
    player_profile profile;
    set_profile_to_default(&profile);
    std::snprintf(profile.name, sizeof profile.name, "%s", name);
    memory_load_profile(player, &profile);
    (player == 0 ? p1_profile_status : p2_profile_status) = 1;
  }

  service_guard services_;
};

// Every value of target_game_mode against the mode of play it sets, the jump mode and the entry
// it starts; values outside the table go to attract mode with the mode of play left as it was.
TEST_F(MainMenu, EachChoiceSetsItsModeOfPlayAndJumpsToItsEntry) {
  const struct {
    s32 target, mode_of_play, jump;
    rvproc_entry* entry;
  } rows[] = {
      {2, MODE_OF_PLAY_ADVENTURE, 4, fake_tarvel},
      {4, MODE_OF_PLAY_MENUS, 6, p_main_menu},
      {5, MODE_OF_PLAY_MENUS, 6, p_main_menu},
      {6, MODE_OF_PLAY_ARCADE, 1, fake_pselect},
      {7, MODE_OF_PLAY_VERSUS, 1, fake_pselect},
      {8, MODE_OF_PLAY_BOARD_GAME, 6, fake_bg_pselect},
      {9, MODE_OF_PLAY_PUZZLE, 6, fake_pz_pselect},
      {11, MODE_OF_PLAY_PRACTICE, 1, fake_pselect},
      {14, MODE_OF_PLAY_MENUS, 6, fake_controller_config},
      {15, MODE_OF_PLAY_MENUS, 6, fake_game_options},
      {16, MODE_OF_PLAY_MENUS, 6, fake_vistry},
      {17, MODE_OF_PLAY_MENUS, 7, fake_ossary},
      {18, MODE_OF_PLAY_MENUS, 6, fake_create_profile},
      {19, MODE_OF_PLAY_MENUS, 6, fake_view_profile},
      {20, MODE_OF_PLAY_MENUS, 6, fake_delete_profile},
      {21, MODE_OF_PLAY_MENUS, 6, fake_soundtrack},
      {22, MODE_OF_PLAY_MENUS, 6, fake_soundtrack},
      {23, MODE_OF_PLAY_MENUS, 6, fake_credits},
      {0, MODE_OF_PLAY_MENUS, 0, fake_attract},
      {1, MODE_OF_PLAY_MENUS, 0, fake_attract},
      {3, MODE_OF_PLAY_MENUS, 0, fake_attract},
      {10, MODE_OF_PLAY_MENUS, 0, fake_attract},
      {12, MODE_OF_PLAY_MENUS, 0, fake_attract},
      {13, MODE_OF_PLAY_MENUS, 0, fake_attract},
      {25, MODE_OF_PLAY_MENUS, 0, fake_attract},
      {-7, MODE_OF_PLAY_MENUS, 0, fake_attract},
      {1000, MODE_OF_PLAY_MENUS, 0, fake_attract},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.target);
    set_mode_of_play(MODE_OF_PLAY_MENUS);
    main_menu_dispatch(row.target);  // outside a pass the jump switches at once
    EXPECT_EQ(get_mode_of_play(), row.mode_of_play);
    EXPECT_EQ(jump_target_mode, row.jump);
    EXPECT_EQ(top_level_entry(), row.entry);
  }
}

// The adventure binds the choosing pad alone and reads its region buffer after clearing it; the
// puzzle mode starts its ladder again.
TEST_F(MainMenu, TheAdventureAndThePuzzleModeTakeTheirExtraSteps) {
  game_settings.loading_picture[LOADING_PICTURE_ADVENTURE] = 3;
  g_game_info.ports[0].flags |= PORT_CONNECTED;
  g_game_info.ports[1].flags |= PORT_CONNECTED;
  assign_player(0);
  menu_player = 1;
  main_menu_dispatch(2);
  EXPECT_EQ(steps, (std::vector<std::string>{"clear region", "load region"}));
  EXPECT_EQ(game_settings.loading_picture[LOADING_PICTURE_ADVENTURE], 0);
  // The choosing pad alone is bound; port 0's player was unbound.
  EXPECT_EQ(g_game_info.ports[0].owner.get(), nullptr);
  ASSERT_NE(g_game_info.ports[1].owner.get(), nullptr);
  EXPECT_EQ(g_game_info.ports[1].owner->port, 1);
  EXPECT_EQ(g_game_info.players[0].port + g_game_info.players[1].port, 1 + NO_PORT);

  steps.clear();
  main_menu_dispatch(9);
  EXPECT_EQ(steps, (std::vector<std::string>{"ladder"}));
  main_menu_dispatch(6);
  EXPECT_EQ(steps, (std::vector<std::string>{"ladder"}));
  menu_player = 0;
}

// A mode chosen on player 2's pad takes player 1's profile into player 2's slot; player 1's pad,
// or a menu without a loaded profile, leaves the slots as they are.
TEST_F(MainMenu, TheProfileFollowsThePadThatChose) {
  LoadProfile(0, "ALICE");
  menu_player = 0;
  main_menu_dispatch(7);
  EXPECT_EQ(p1_profile_status, 1);
  EXPECT_EQ(p2_profile_status, 0);

  menu_player = 1;
  main_menu_dispatch(7);
  EXPECT_EQ(p1_profile_status, 0);
  EXPECT_EQ(p2_profile_status, 1);
  EXPECT_STREQ(p2_profile.name, "ALICE");

  // Not for the modes that have no profile to carry.
  unload_player_profiles();
  LoadProfile(0, "ALICE");
  main_menu_dispatch(15);
  EXPECT_EQ(p1_profile_status, 1);
  EXPECT_EQ(p2_profile_status, 0);
  menu_player = 0;
}

// The entry leaves at most player 1's profile: both go after a versus match, player 2's alone
// after the vault, and player 2's moves to player 1's slot when it was the only one.
TEST_F(MainMenu, TheEntrySettlesTheProfiles) {
  const struct {
    s32 from;
    bool p1, p2;
    s32 p1_after;
    const char* name_after;
  } cases[] = {
      {MODE_OF_PLAY_VERSUS, true, true, 0, nullptr},
      {MODE_OF_PLAY_BOARD_GAME_OVER, true, true, 0, nullptr},
      {MODE_OF_PLAY_VAULT, true, true, 1, "ONE"},
      {MODE_OF_PLAY_VERSUS, false, true, 1, "TWO"},
      {MODE_OF_PLAY_MENUS, true, false, 1, "ONE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    unload_player_profiles();
    if (c.p1) LoadProfile(0, "ONE");
    if (c.p2) LoadProfile(1, "TWO");
    EnterMenu(c.from);
    EXPECT_EQ(p1_profile_status, c.p1_after);
    EXPECT_EQ(p2_profile_status, 0);
    if (c.name_after) {
      EXPECT_STREQ(p1_profile.name, c.name_after);
    }
    EXPECT_EQ(get_mode_of_play(), MODE_OF_PLAY_MENUS);
    EXPECT_EQ(get_game_state(), GAME_STATE_MENUS);
    EXPECT_EQ(target_game_mode, TARGET_GAME_MODE_NONE);
    EXPECT_NE(find_rvproc_pid(PID_CONTROLLER_WATCHER), nullptr);
    EXPECT_NE(find_rvproc_pid(SCREEN_TICK_PID), nullptr) << "the mode-select screen is open";
  }
}

// 3,600 frames without a press return to attract mode on page 1, and not one frame before; a
// press restarts the count.
TEST_F(MainMenu, IdleForThirtySixHundredFramesReturnsToAttractPageOne) {
  EnterMenu();
  EXPECT_EQ(main_menu_timeout_ticks, MAIN_MENU_TIMEOUT - 1);  // the entry's frame counted
  Frames(2000);
  last_switch_time = exec_tick_ctr;  // a press's stamp
  Frames(1);
  EXPECT_EQ(main_menu_timeout_ticks, MAIN_MENU_TIMEOUT - 1);
  Frames(MAIN_MENU_TIMEOUT - 2);
  EXPECT_EQ(top_level_entry(), &p_main_menu);
  EXPECT_EQ(attract_page, -1);
  EXPECT_FALSE(Frame()) << "the 3,600th frame switches modes";
  EXPECT_EQ(top_level_entry(), &fake_attract);
  EXPECT_EQ(jump_target_mode, JUMP_ATTRACT);
  EXPECT_EQ(attract_page, 1);
}

// A disc error shown while the menu runs is told to its screens once, as a broadcast with 1.
TEST_F(MainMenu, ADiscErrorIsBroadcastAsEvent9202) {
  EnterMenu();
  Frames(3);
  broadcast_events.clear();
  disc_error_occurred = 1;
  Frames(3);
  EXPECT_EQ(broadcast_events, (std::vector<std::pair<s32, s32>>{{9202, 1}}));
  EXPECT_EQ(disc_error_occurred, 0);
}

// Port 1's controller pulled out, plugged in, pulled out and plugged in again: one 8173 each time.
TEST_F(MainMenu, EachControllerChangeFiresEvent8173Once) {
  const bool plugged[] = {true, false, false, true, true, true, false, false, true, true};
  std::vector<u8> bytes;
  pad::encode_header(&bytes);
  PADStatus last[PAD_MAX_CONTROLLERS];
  bool first = true;
  for (bool in : plugged) {
    PADStatus s[PAD_MAX_CONTROLLERS] = {};
    for (s32 p = 0; p < PAD_MAX_CONTROLLERS; p++) s[p].err = PAD_ERR_NO_CONTROLLER;
    s[0].err = PAD_ERR_NONE;
    if (in) s[1].err = PAD_ERR_NONE;
    pad::encode_record(s, last, first, &bytes);
    first = false;
  }
  EnterMenu();
  fired_events.clear();
  const s32 before = get_num_controllers();
  std::string error;
  ASSERT_TRUE(pad_host_replay_bytes(bytes.data(), bytes.size(), &error)) << error;
  Frames(s32(std::size(plugged)) + 4);
  s32 changes = 0;
  for (const auto& [event, param] : fired_events)
    if (event == EVENT_CONTROLLER_COUNT_CHANGED) {
      ++changes;
      EXPECT_EQ(param, 0);
    }
  // Port 0 stays in; the count before the replay is what the devices gave.
  s32 expected = 0;
  for (s32 i = 0, count = before; i < s32(std::size(plugged)); ++i) {
    expected += count != 1 + plugged[i];
    count = 1 + plugged[i];
  }
  EXPECT_EQ(expected, changes);
  EXPECT_GE(changes, 3);
}

// Rows 0 to 25 show 26 characters, rows 26 to 51 the same characters' alternate costumes.
TEST(MainMenuPortraits, TheTableHoldsEachCharacterTwice) {
  const s32 ids[26] = {30, 31, 7,  1, 10, 22, 24, 6, 14, 11, 21, 19, 12,
                       18, 20, 16, 9, 4,  5,  23, 0, 25, 8,  27, 3,  15};
  for (s32 r = 0; r < 26; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(portrait_list[r].character, u32(ids[r]));
    EXPECT_EQ(portrait_list[r + 26].character, u32(ids[r]) | 0x10000u);
    EXPECT_EQ(std::string(portrait_list[r].section), "msel_c" + std::to_string(ids[r]) + ".sec");
    EXPECT_EQ(std::string(portrait_list[r + 26].section),
              "msel_c" + std::to_string(ids[r]) + "_alt.sec");
  }
}

// The draw stops at the first open row; with every row locked it takes row 0 after exactly 120
// draws (the next draw is the generator's 121st).
TEST(MainMenuPortraits, TheDrawTakesTheFirstOpenRowElseRowZero) {
  const gp_data_t saved = gp_data;
  gp_data = {};
  gp_data.characters = 1ull << 31;  // row 1 alone is open
  const u16 draws[] = {randu0_draw(52, 0), randu0_draw(52, 27), randu0_draw(52, 1),
                       randu0_draw(52, 2)};
  random_script(draws, 4);
  EXPECT_EQ(choose_main_menu_portrait(), 1);
  const u16 next = randu0_draw(52, 40);
  random_script(&next, 1);
  EXPECT_EQ(randu0(52), 40) << "the draw stopped at the open row";

  gp_data.characters = 0;
  sgenrand(99);
  for (s32 i = 0; i < PORTRAIT_DRAWS; ++i) randu0(52);
  const u16 draw_121 = randu0(65535);
  sgenrand(99);
  EXPECT_EQ(choose_main_menu_portrait(), 0);
  EXPECT_EQ(randu0(65535), draw_121);
  gp_data = saved;
}

// The menu as it stands once its slide-in is over: the panel, the title and the sixteen items in
// the menu's font, the first item lit, and the sample fighter's portrait.
TEST_F(MainMenu, TheMenuDrawsItsItemsAndPortrait) {
  EnterMenu();
  DrawnFrames(40);
  gxtest::expect_ref("main_menu", gxtest::read_scaled(0, 0, kWidth, kHeight, kScale),
                     kWidth / kScale, kHeight / kScale, 8);
}

// Up twice from Arcade is the item that saves the settings. With no card in either slot the save
// asks through message 12 over the menu, for slot A and then for slot B; A goes on without saving
// each time, the last message says no card is there, the save ends (the screens hear event 8171)
// and the menu stays.
TEST_F(MainMenu, TheSaveItemWithoutACardAsksThroughMessage12) {
  EnterMenu();
  Frames(30);  // the slide-in
  fired_events.clear();
  ReplayPresses({PAD_BUTTON_UP, PAD_BUTTON_UP, PAD_BUTTON_A});
  for (s32 i = 0; i < 600 && !ck_mcard_msg(); ++i) Frame();
  pad_host_stop_replay();
  ASSERT_EQ(ck_mcard_msg(), 1);
  EXPECT_TRUE(find_rvproc_pid(SAVE_SETTINGS_PID));
  EXPECT_STREQ(popup_title_text, "NO MEMORY CARD INSERTED");
  DrawnFrames(30);
  gxtest::expect_ref("card_message_12", gxtest::read_scaled(0, 0, kWidth, kHeight, kScale),
                     kWidth / kScale, kHeight / kScale, 8);
  std::vector<std::string> titles;
  for (s32 answers = 0; answers < 4 && !HasFired(SAVE_SETTINGS_DONE_EVENT); ++answers) {
    if (ck_mcard_msg()) titles.emplace_back(popup_title_text);
    ReplayPresses({PAD_BUTTON_A});
    for (s32 i = 0; i < 300 && !HasFired(SAVE_SETTINGS_DONE_EVENT); ++i) Frame();
    pad_host_stop_replay();
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"NO MEMORY CARD INSERTED", "NO MEMORY CARD INSERTED",
                                              "NO MEMORY CARDS ARE INSERTED"}));
  EXPECT_TRUE(HasFired(SAVE_SETTINGS_DONE_EVENT));
  EXPECT_EQ(ck_mcard_msg(), 0);
  EXPECT_EQ(top_level_entry(), &p_main_menu);
}

// The card's message 18 (the card is full) as it stands over the menu; the confirming button
// answers it: go on without saving.
TEST_F(MainMenu, TheFullCardMessageStandsOverTheMenuUntilAnswered) {
  static s32 answer;
  EnterMenu();
  DrawnFrames(40);
  answer = -1;
  ASSERT_NE(_create_rvproc_generic_bigstack(
                PID_ASKING, 10,
                [] {
                  answer = gc_no_space_routine("saving", CARD_SLOT_A);
                  return -1.0f;
                },
                0, nullptr),
            nullptr);
  DrawnFrames(30);
  EXPECT_EQ(ck_mcard_msg(), 1);
  gxtest::expect_ref("card_message_18", gxtest::read_scaled(0, 0, kWidth, kHeight, kScale),
                     kWidth / kScale, kHeight / kScale, 8);
  ReplayPresses({PAD_BUTTON_A});
  for (s32 i = 0; i < 30 && answer == -1; ++i) Frame();
  pad_host_stop_replay();
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(ck_mcard_msg(), 0);
}

// Pad presses replayed frame by frame walk the items: down twice from Arcade is Practice, down
// seven times the gallery, up once from Arcade wraps round to Options and up three times reaches
// the credits; A and START choose.
TEST_F(MainMenu, ARecordedWalkOverTheItemsChoosesTheItemReached) {
  const struct {
    std::vector<u16> presses;
    rvproc_entry* entry;
    s32 mode_of_play;
  } walks[] = {
      {{PAD_BUTTON_DOWN, PAD_BUTTON_DOWN, PAD_BUTTON_A}, fake_pselect, MODE_OF_PLAY_PRACTICE},
      {{PAD_BUTTON_UP, PAD_BUTTON_START}, fake_game_options, MODE_OF_PLAY_MENUS},
      {{PAD_BUTTON_UP, PAD_BUTTON_UP, PAD_BUTTON_UP, PAD_BUTTON_A},
       fake_credits,
       MODE_OF_PLAY_MENUS},
      {{PAD_BUTTON_DOWN, PAD_BUTTON_DOWN, PAD_BUTTON_DOWN, PAD_BUTTON_DOWN, PAD_BUTTON_DOWN,
        PAD_BUTTON_DOWN, PAD_BUTTON_DOWN, PAD_BUTTON_A},
       fake_vistry,
       MODE_OF_PLAY_MENUS},
      {{PAD_BUTTON_DOWN, PAD_BUTTON_DOWN, PAD_BUTTON_DOWN, PAD_BUTTON_UP, PAD_BUTTON_A},
       fake_pselect,
       MODE_OF_PLAY_PRACTICE},
  };
  for (const auto& walk : walks) {
    EnterMenu();
    Frames(30);  // the slide-in
    ReplayPresses(walk.presses);
    // Each press is held one read and followed by five reads with nothing held.
    std::vector<u8> bytes;
    pad::encode_header(&bytes);
    PADStatus last[PAD_MAX_CONTROLLERS];
    bool first = true;
    for (u16 press : walk.presses)
      for (s32 read = 0; read < 6; ++read) {
        PADStatus s[PAD_MAX_CONTROLLERS] = {};
        for (s32 p = 1; p < PAD_MAX_CONTROLLERS; p++) s[p].err = PAD_ERR_NO_CONTROLLER;
        s[0].button = read == 0 ? press : 0;
        pad::encode_record(s, last, first, &bytes);
        first = false;
      }
    std::string error;
    ASSERT_TRUE(pad_host_replay_bytes(bytes.data(), bytes.size(), &error)) << error;
    for (s32 i = 0; i < 120 && top_level_entry() == &p_main_menu; ++i) Frame();
    EXPECT_EQ(top_level_entry(), walk.entry);
    EXPECT_EQ(get_mode_of_play(), walk.mode_of_play);
    EXPECT_EQ(menu_player, 0) << "port 0 chose";
    pad_host_stop_replay();
  }
}

}  // namespace

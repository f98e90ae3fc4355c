// profile_screens_test.cpp -- the profile screens run by the started game on the sample disc and
// driven by recorded presses on player 1's pad: a profile made through every stage of the creation
// screen (each stage drawn against a reference picture) and found on the card, the boot screen
// listing it, the view screen noticing a removed card within its 30-tick poll, and the delete
// screen erasing it after the question.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cstring>
#include <string>
#include <vector>

#include "fight/game/game_info.h"
#include "fight/loop/main_loop.h"
#include "fight/pads/pads.h"
#include "fight/round/round.h"
#include "frontend/client/client.h"
#include "frontend/menus/menus.h"
#include "kernel/proc/rv_services.h"
#include "platform/card/card.h"
#include "platform/padfile/pad_file.h"
#include "platform/sdl/pad.h"
#include "saves/screens/screens.h"
#include "tests/game_started.h"
#include "tests/platform/sdl/gx_test_util.h"

namespace {

constexpr u32 kWidth = 640, kHeight = 480, kScale = 4;

f32 fake_atm_loop() { return 1000.0f; }

rvproc_entry* top_level_entry() {
  const rvproc* top = find_rvproc_pid(PID_TOP_LEVEL);
  return top ? top->entry.get() : nullptr;
}

bool screen_is(const char* name) {
  const char* current = get_current_screen_name();
  return current && std::strstr(current, name) != nullptr;
}

// The used profile slot of card A named `name`, or -1.
s32 profile_slot_named(const char* name) {
  for (s32 slot = 0; slot < MEMCARD_PROFILE_SLOTS; ++slot) {
    const player_profile& p = storage_status[0].card_image.profiles[slot];
    if (p.slot_used && std::strncmp(p.name, name, sizeof p.name) == 0) return slot;
  }
  return -1;
}

class ProfileScreens : public GameOnSampleDisc {
 protected:
  // A blank formatted card in slot A, in a directory of the suite's own.
  static void SetUpTestSuite() {
    GameOnSampleDisc::SetUpTestSuite();
    dir_ =
        std::filesystem::temp_directory_path() / ("df_profile_screens_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    card_ = (dir_ / "card_a.raw").string();
    std::string error;
    if (card_image_make(card_.c_str(), CardProperties{}, true, &error) != CARD_RESULT_READY) return;
    // The game's file with seven free profile slots.
    card_host_insert(0, card_.c_str());
    memcard_profile_block block;
    std::memset(&block, 0, sizeof block);
    for (player_profile& p : block.profiles) set_profile_to_default(&p);
    static u8 image[MEMCARD_PROFILE_BLOCK_SIZE];
    memcard_profile_block_to_image(block, image);
    if (save_to_memcard2(0, 0, 1, MEMCARD_FILE_NAME, image, sizeof image, 0, nullptr, nullptr) !=
        MEMCARD_SUCCESS)
      card_host_remove(0);
  }
  static void TearDownTestSuite() {
    card_host_remove(0);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  static inline std::filesystem::path dir_;
  static inline std::string card_;

  void SetUp() override {
    ASSERT_TRUE(started_);
    ASSERT_STREQ(card_host_image(0), card_.c_str());
    round_services.p_atm_loop = fake_atm_loop;
    boot_space_check_done = 1;
    pad_host_stop_replay();
  }
  void TearDown() override { pad_host_stop_replay(); }

  // One press on port 0: held one read, then five reads with nothing held; the frames run until
  // the recording is used up.
  static void Press(u16 buttons) {
    std::vector<u8> bytes;
    pad::encode_header(&bytes);
    PADStatus last[PAD_MAX_CONTROLLERS];
    bool first = true;
    for (s32 read = 0; read < 6; ++read) {
      PADStatus s[PAD_MAX_CONTROLLERS] = {};
      for (s32 p = 1; p < PAD_MAX_CONTROLLERS; p++) s[p].err = PAD_ERR_NO_CONTROLLER;
      s[0].button = read == 0 ? buttons : 0;
      pad::encode_record(s, last, first, &bytes);
      first = false;
    }
    std::string error;
    ASSERT_TRUE(pad_host_replay_bytes(bytes.data(), bytes.size(), &error)) << error;
    ASSERT_TRUE(run_game_frames_until([] { return !pad_host_replaying(); }));
    run_game_frames(2);
  }
  static void Presses(std::initializer_list<u16> buttons) {
    for (u16 b : buttons) Press(b);
  }

  static void Shot(const char* name) {
    run_game_frames(12, true);
    gxtest::expect_ref(name, gxtest::read_scaled(0, 0, kWidth, kHeight, kScale), kWidth / kScale,
                       kHeight / kScale, 8);
  }

  // Chooses a profile screen (main menu target 18, 19 or 20) for player 1 on port 0 from the
  // main menu, as the menu's own choice does, and waits for it (its loads arrive on the file
  // system's threads).
  static void Enter(s32 target, const char* screen) {
    do_main_menu_timeout = 0;
    gamelogic_jump(JUMP_MENUS, p_main_menu);
    ASSERT_TRUE(run_game_frames_until([] { return do_main_menu_timeout == 1; }, 30));
    // Player 1 bound to port 0, as a press on it binds him.
    for (plyr_info_struct& player : g_game_info.players) unassign_player(&player);
    ASSERT_EQ(assign_player(0), 1);
    menu_player = 0;
    main_menu_dispatch(target);
    ASSERT_TRUE(run_game_frames_until([&] { return screen_is(screen); }, 30))
        << screen << " did not open";
  }

  static bool AtStage(s32 stage) {
    return run_game_frames_until([&] { return pprofile_stage_var == stage; });
  }

  // Makes the profile "AB" with icon 2 and the sigil of six ups on card A through the creation
  // screen; with `shots`, each stage is drawn against its reference.
  static void CreateProfile(bool shots) {
    Enter(18, "pp_create_profile");
    ASSERT_TRUE(AtStage(0));
    if (shots) Shot("create_stage_0");
    // The keys: down to "A", right to "B", then left round the last row to END.
    Presses({PAD_BUTTON_DOWN, PAD_BUTTON_A, PAD_BUTTON_RIGHT, PAD_BUTTON_A});
    EXPECT_EQ(std::string(player_name), "AB________");
    Presses({PAD_BUTTON_LEFT, PAD_BUTTON_DOWN, PAD_BUTTON_DOWN, PAD_BUTTON_LEFT, PAD_BUTTON_A});
    ASSERT_TRUE(AtStage(1));
    if (shots) Shot("create_stage_1");
    Press(PAD_BUTTON_A);
    ASSERT_TRUE(AtStage(2));
    Presses({PAD_BUTTON_RIGHT, PAD_BUTTON_RIGHT});
    EXPECT_EQ(player_icon, 2);
    if (shots) Shot("create_stage_2");
    Press(PAD_BUTTON_A);
    ASSERT_TRUE(AtStage(3));
    Presses({PAD_BUTTON_UP, PAD_BUTTON_UP, PAD_BUTTON_UP});
    if (shots) Shot("create_stage_3");
    Presses({PAD_BUTTON_UP, PAD_BUTTON_UP, PAD_BUTTON_UP});
    ASSERT_TRUE(AtStage(4));
    if (shots) Shot("create_stage_4");
    Presses(
        {PAD_BUTTON_UP, PAD_BUTTON_UP, PAD_BUTTON_UP, PAD_BUTTON_UP, PAD_BUTTON_UP, PAD_BUTTON_UP});
    ASSERT_TRUE(AtStage(5));
    if (shots) Shot("create_stage_5");
    Press(PAD_BUTTON_A);
    ASSERT_TRUE(AtStage(6));
    if (shots) Shot("create_stage_6");
    Press(PAD_BUTTON_A);
    ASSERT_TRUE(run_game_frames_until([] { return top_level_entry() == &p_main_menu; }));
  }

  static void EnsureProfile() {
    if (profile_slot_named("AB") < 0) CreateProfile(false);
    ASSERT_GE(profile_slot_named("AB"), 0);
  }

  // The boot screen up and waiting for the player: its requests are cleared once it has faded
  // in (ten ticks of fade and ten more), so a press before that is dropped.
  static void EnterBootScreen() {
    gamelogic_jump(JUMP_MENUS, p_player_profile_boot_screen_entry_point);
    ASSERT_TRUE(run_game_frames_until([] { return screen_is("mc_main"); }, 30));
    run_game_frames(30);
  }

  // Frames until `done`, each card question answered yes with A on the way.
  template <class Done>
  static bool UntilAnsweringYes(Done done) {
    return run_game_frames_until([&] {
      if (ck_mcard_msg() && !pad_host_replaying()) Press(PAD_BUTTON_A);
      return done();
    });
  }

  // A fresh blank card (made with `props`) at `path`.
  static void MakeCard(const std::string& path, const CardProperties& props) {
    std::string error;
    ASSERT_EQ(card_image_make(path.c_str(), props, true, &error), CARD_RESULT_READY) << error;
  }

  service_guard services_;
};

TEST_F(ProfileScreens, EachCreationStageIsDrawnAndTheProfileIsWrittenToTheCard) {
  CreateProfile(true);
  const s32 slot = profile_slot_named("AB");
  ASSERT_GE(slot, 0);
  const player_profile& p = storage_status[0].card_image.profiles[slot];
  EXPECT_EQ(p.icon, 2);
  const u8 ups[SIGIL_SYMBOLS] = {1, 1, 1, 1, 1, 1};
  EXPECT_EQ(std::memcmp(p.sigil, ups, SIGIL_SYMBOLS), 0);
}

TEST_F(ProfileScreens, TheBootScreenListsTheProfileWithItsIcon) {
  EnsureProfile();
  gamelogic_jump(JUMP_MENUS, p_player_profile_boot_screen_entry_point);
  ASSERT_TRUE(run_game_frames_until([] { return screen_is("mc_main"); }, 30));
  Shot("boot_screen_profile");
  set_ppwls_input_done();
  EXPECT_TRUE(run_game_frames_until([] { return top_level_entry() == &fake_atm_loop; }));
}

// The view polls the slots every 30 ticks of the game's clock: a card taken out shows as no
// profiles by the next poll.
TEST_F(ProfileScreens, ARemovedCardUpdatesTheViewWithinThirtyTicks) {
  EnsureProfile();
  Enter(19, "pp_view_profile");
  ASSERT_TRUE(run_game_frames_until([] { return pv_cursor.count >= 1; }));
  Shot("view_profile");
  // Past the first poll, 60 ticks after the entry.
  const s32 entered = exec_tick_ctr;
  run_game_frames_until([&] { return exec_tick_ctr - entered > 70; });
  const std::string image = card_host_image(0);
  card_host_remove(0);
  const s32 removed = exec_tick_ctr;
  ASSERT_TRUE(run_game_frames_until([] { return pv_cursor.count == 0; }));
  EXPECT_LE(exec_tick_ctr - removed, 30);
  EXPECT_STRNE(ppv_get_current_profile_name(), "AB");
  card_host_insert(0, image.c_str());
  EXPECT_TRUE(run_game_frames_until([] { return pv_cursor.count >= 1; }));
  Press(PAD_BUTTON_B);
  EXPECT_TRUE(run_game_frames_until([] { return top_level_entry() == &p_main_menu; }));
}

TEST_F(ProfileScreens, BOnTheDeleteScreenGoesBackToTheMainMenuAndErasesNothing) {
  EnsureProfile();
  Enter(20, "pp_delete_profile");
  ASSERT_TRUE(run_game_frames_until([] { return pv_cursor.count >= 1; }));
  Press(PAD_BUTTON_B);
  EXPECT_TRUE(run_game_frames_until([] { return top_level_entry() == &p_main_menu; }));
  EXPECT_GE(profile_slot_named("AB"), 0);
}

TEST_F(ProfileScreens, TheDeleteScreenErasesTheProfileAfterTheQuestion) {
  EnsureProfile();
  Enter(20, "pp_delete_profile");
  ASSERT_TRUE(run_game_frames_until([] { return pv_cursor.count >= 1; }));
  Press(PAD_BUTTON_A);
  ASSERT_TRUE(run_game_frames_until([] { return ck_mcard_msg() && mcard_msg_active == 42; }));
  Press(PAD_BUTTON_A);
  EXPECT_TRUE(run_game_frames_until([] { return profile_slot_named("AB") < 0; }));
}

// X on the lit left pane makes the game's file on a blank card put in slot A; A then confirms.
// Last of the suite: the card the others share comes back only for the card image's next read.
TEST_F(ProfileScreens, XOnTheBootScreenMakesAMissingFile) {
  const std::string blank = (dir_ / "blank_a.raw").string();
  MakeCard(blank, CardProperties{});
  card_host_insert(0, blank.c_str());
  EnterBootScreen();
  EXPECT_TRUE(run_game_frames_until([] { return storage_status[0].state == MEMCARD_NO_FILE; }));
  EXPECT_EQ(get_left_storage_device_status(), 3);
  Press(PAD_BUTTON_X);
  EXPECT_TRUE(UntilAnsweringYes(
      [] { return storage_status[0].state == MEMCARD_SUCCESS && format_or_recreate[0] == 0; }));
  EXPECT_EQ(get_left_storage_device_status(), 0);
  Press(PAD_BUTTON_A);
  EXPECT_TRUE(run_game_frames_until([] { return top_level_entry() == &fake_atm_loop; }));
  card_host_insert(0, card_.c_str());
}

// An unformatted card put in slot B is noticed as the boot screen first polls the cards, before
// its panes fade in: the card flow asks its damaged-file-system question (message 13), whose B
// tries the card again. Continuing without it leaves the right pane showing a damaged card, which
// X formats after the format question; formatting from the question itself leaves a formatted card
// without the game's file, which X then makes. Either way the card ends formatted and holding the
// game's file.
TEST_F(ProfileScreens, XOnTheRightPaneFormatsAnUnformattedCardInSlotB) {
  struct Case {
    const char* name;
    std::vector<u16> answers;  // to message 13, in order; the last one closes it
    s32 right_status;          // the right pane's display status once the question is answered
    bool asks_format;          // X on the pane asks the format question (message 19)
  };
  const Case cases[] = {
      {"retry, then continue without the card", {PAD_BUTTON_B, PAD_BUTTON_A}, 8, true},
      {"format from the question", {PAD_BUTTON_X}, 3, false},
  };
  const std::string path = (dir_ / "unformatted_b.raw").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CardProperties props;
    props.formatted = false;
    MakeCard(path, props);
    card_host_insert(1, path.c_str());
    gamelogic_jump(JUMP_MENUS, p_player_profile_boot_screen_entry_point);
    for (u16 answer : c.answers) {
      ASSERT_TRUE(
          run_game_frames_until([] { return ck_mcard_msg() && mcard_msg_active == 13; }, 30));
      const u64 mounts = card_host_call_count(CardCall::Mount);
      if (answer == PAD_BUTTON_X) {
        // Formatting asks first; A says yes.
        Press(answer);
        ASSERT_TRUE(
            run_game_frames_until([] { return ck_mcard_msg() && mcard_msg_active == 19; }, 30));
        Press(PAD_BUTTON_A);
      } else {
        Press(answer);
      }
      if (answer == PAD_BUTTON_B) {  // the card was read again
        EXPECT_TRUE(
            run_game_frames_until([&] { return card_host_call_count(CardCall::Mount) > mounts; }));
      }
    }
    ASSERT_TRUE(run_game_frames_until([&] {
      return !ck_mcard_msg() && get_right_storage_device_display_status() == c.right_status;
    }));
    std::string error;
    EXPECT_EQ(card_image_properties(path.c_str(), &props, &error) == CARD_RESULT_READY,
              !c.asks_format)
        << error;
    // The panes up and taking input, then the right one lit.
    run_game_frames(30);
    Press(PAD_BUTTON_RIGHT);
    EXPECT_EQ(get_wls_left_cursor(), 0);
    bool asked_format = false;
    Press(PAD_BUTTON_X);
    EXPECT_TRUE(run_game_frames_until([&] {
      if (ck_mcard_msg() && !pad_host_replaying()) {
        asked_format |= mcard_msg_active == 19;
        Press(PAD_BUTTON_A);
      }
      return storage_status[1].state == MEMCARD_SUCCESS && format_or_recreate[1] == 0;
    }));
    EXPECT_EQ(asked_format, c.asks_format);
    EXPECT_EQ(get_right_storage_device_display_status(), 0);
    EXPECT_EQ(card_image_properties(path.c_str(), &props, &error), CARD_RESULT_READY) << error;
    static u8 image[MEMCARD_PROFILE_BLOCK_SIZE];
    s32 damaged = 1;
    EXPECT_EQ(load_from_memcard2(1, 0, MEMCARD_FILE_NAME, image, sizeof image, nullptr, nullptr,
                                 &damaged),
              MEMCARD_SUCCESS);
    EXPECT_EQ(damaged, 0);
    // Taken out while the screen still polls, so that the next card is seen as a new one.
    card_host_remove(1);
    EXPECT_TRUE(run_game_frames_until([] { return storage_status[1].state == MEMCARD_NO_CARD; }));
    Press(PAD_BUTTON_A);
    EXPECT_TRUE(run_game_frames_until([] { return top_level_entry() == &fake_atm_loop; }));
  }
}

}  // namespace

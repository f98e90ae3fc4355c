// attract_test.cpp -- the attract mode run by the started game on the sample disc: power-on's
// legal screen and the boot screen once, the pages of two cycles in order (the maker's logo once),
// the montage's tap to the title, the French title, the fallback title with a press at its last
// tick and after it, START during a demonstration, what a demonstration fight is set up with, and
// the bios (the walk past locked rows, none open, the character's own picture, the text and the
// speech). The movies, the pads' new presses and the modes the pages jump to are replaced at link
// time (--wrap) by recording stand-ins; the sound requests are recorded on their way.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "audio/game/game_sound.h"
#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "fight/loop/main_loop.h"
#include "fight/pads/pads.h"
#include "fight/util/util.h"
#include "frontend/attract/attract.h"
#include "kernel/proc/rv_services.h"
#include "platform/sdl/ax.h"
#include "saves/card/memcard.h"
#include "scene/art/art.h"
#include "scene/twod/twod.h"
#include "tests/game_started.h"
#include "tests/platform/sdl/gx_test_util.h"

struct MoviePlayerSetup;

namespace {

std::vector<std::string> events;  // what the pages did, in order
s32 unplayable_movie = -1;        // play_movie answers 0 for this row
s32 tapped_movie = -1;            // the skip test of this row's play sees a press
s32 press_at_title_tick = -1;     // the fallback title sees a press at this tick
bool press_now = false;           // every new-press test sees a press
bool pressing_in_movie = false;
std::vector<s32> sounds;  // the sound ids requested, in order

// What a demonstration fight found when its mode started.
struct demo_fight_setup {
  s32 mode_of_play, bgnd_row, timer_off, characters[2];
  bool demonstration;
};
demo_fight_setup fight_setup;

// A mode the pages jump to: the event, then back to the attract loop as the mode's end does.
[[noreturn]] void back_to_attract(const char* what) {
  events.push_back(what);
  gamelogic_jump(JUMP_ATTRACT, p_atm_loop);
  rvproc_die();
}

f32 idle_mode() {
  for (;;) rvproc_sleep(1000.0f);
}

bool demonstration() { return (g_game_info.flags[4] & GI4_ATTRACT_DEMO) != 0; }

}  // namespace

extern "C" {
s32 __real__Z10play_movieiPFiP16MoviePlayerSetupE(s32 index, s32 (*skip)(MoviePlayerSetup*));
s32 __wrap__Z10play_movieiPFiP16MoviePlayerSetupE(s32 index, s32 (*skip)(MoviePlayerSetup*)) {
  events.push_back("movie " + std::to_string(index));
  if (index == unplayable_movie) return 0;
  if (index == tapped_movie && skip) {
    pressing_in_movie = true;
    const s32 ended = skip(nullptr);
    pressing_in_movie = false;
    if (!ended) events.push_back("not ended");
  }
  return 1;
}

s32 __real__Z25check_switch_edge_any_padi(s32 row);
s32 __wrap__Z25check_switch_edge_any_padi(s32 row) {
  if (row != ROW_START) return 0;
  return press_now || pressing_in_movie ||
         (press_at_title_tick >= 0 && atm_title_ticks == press_at_title_tick);
}

f32 __wrap__Z11p_gamelogicv() {
  fight_setup = {get_mode_of_play(),
                 g_game_info.bgnd.bgnd_row,
                 b_game_timer_off,
                 {g_game_info.players[0].character, g_game_info.players[1].character},
                 demonstration()};
  back_to_attract("fight");
}
f32 __wrap__Z10p_rv_chessv() {
  if (get_mode_of_play() != MODE_OF_PLAY_BOARD_GAME || !demonstration())
    events.push_back("chess set-up wrong");
  back_to_attract("chess");
}
f32 __wrap__Z16p_puzzle_fighterv() {
  if (!demonstration()) events.push_back("puzzle set-up wrong");
  back_to_attract("puzzle");
}
f32 __wrap__Z11p_main_menuv() {
  events.push_back("menu");
  for (;;) rvproc_sleep(1000.0f);
}
f32 __wrap__Z40p_player_profile_boot_screen_entry_pointv() { back_to_attract("boot"); }

hsl_sound_handle __real__Z7snd_reqi(s32 id);
hsl_sound_handle __wrap__Z7snd_reqi(s32 id) {
  sounds.push_back(id);
  return __real__Z7snd_reqi(id);
}
}

namespace {

constexpr u32 kWidth = 640, kHeight = 480, kScale = 4;
constexpr s32 kPidStart = 0x7100;  // the button handler's process in the test

rvproc_entry* top_level_entry() {
  const rvproc* top = find_rvproc_pid(PID_TOP_LEVEL);
  return top ? top->entry.get() : nullptr;
}

class Attract : public GameOnSampleDisc {
 protected:
  void SetUp() override {
    ASSERT_TRUE(started_);
    events.clear();
    sounds.clear();
    unplayable_movie = tapped_movie = press_at_title_tick = -1;
    press_now = false;
    fight_setup = {};
    SERVICE(rv_services, set_language)(0);
    gp_data.bios = 0;  // the bios stay out of the cycles unless a test opens some
    gp_data.alternate_bios = 0;
    memcard_boot_screen_displayed = 1;
    atm_current_page = 0;
  }

  static void Frames(s32 n, bool drawn = false) { run_game_frames(n, drawn); }
  // Frames until `count` events were recorded, for `seconds` at most: the sections come from the
  // disc at the drive's pace while the frames run unpaced.
  static testing::AssertionResult UntilEvents(size_t count, s32 seconds = 60) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (events.size() < count && std::chrono::steady_clock::now() < give_up) Frames(1);
    if (events.size() >= count) return testing::AssertionSuccess();
    std::string seen;
    for (const std::string& e : events) seen += " [" + e + "]";
    return testing::AssertionFailure() << "after " << seconds << " s, the events:" << seen;
  }
  // Frames until the art slot holds the named picture (its section came from the disc), then
  // `drawn` frames drawn.
  static testing::AssertionResult UntilPictureDrawn(const char* name, s32 drawn) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!get_artid_of_named_item_in_slot(ATM_ART_SLOT, name) &&
           std::chrono::steady_clock::now() < give_up)
      Frames(1);
    if (!get_artid_of_named_item_in_slot(ATM_ART_SLOT, name))
      return testing::AssertionFailure() << name << " never came";
    Frames(drawn, true);
    return testing::AssertionSuccess();
  }
  // The attract loop started at `page`.
  static void StartLoopAt(s32 page) {
    atm_current_page = page;
    gamelogic_jump(JUMP_ATTRACT, p_atm_loop);
  }

  service_guard services_;
};

// Power-on: the legal screen for 300 ticks, then the boot screen, whose end runs the loop from
// the maker's logo; a later entry of the attract mode goes straight to the loop.
TEST_F(Attract, PowerOnShowsTheLegalScreenThenTheBootScreenOnce) {
  memcard_boot_screen_displayed = 0;
  gamelogic_jump(JUMP_ATTRACT, p_attract_mode);
  ASSERT_TRUE(UntilPictureDrawn("LEGAL_LEFT", 30));
  EXPECT_TRUE(events.empty());
  gxtest::expect_ref("legal_screen", gxtest::read_scaled(0, 0, kWidth, kHeight, kScale),
                     kWidth / kScale, kHeight / kScale, 8);
  ASSERT_TRUE(UntilEvents(2));
  EXPECT_EQ(events, (std::vector<std::string>{"boot", "movie 42"}));
  EXPECT_EQ(memcard_boot_screen_displayed, 1);

  events.clear();
  atm_current_page = 4;
  gamelogic_jump(JUMP_ATTRACT, p_attract_mode);
  ASSERT_TRUE(UntilEvents(1));
  EXPECT_EQ(events[0], "movie 43");
}

// Two cycles: pages 0 to 25 then 1 to 25 (the logo once); every wrap counts a cycle.
TEST_F(Attract, TwoCyclesShowTheMakersLogoOnce) {
  std::vector<std::string> cycle = {"movie 4"};
  for (s32 i = 0; i < 4; ++i)
    for (const char* e : {"movie 41", "fight", "movie 43", "chess", "puzzle"}) cycle.push_back(e);
  std::vector<std::string> expected = {"movie 42"};
  expected.insert(expected.end(), cycle.begin(), cycle.end());
  expected.insert(expected.end(), cycle.begin(), cycle.end());
  const s32 cycles = g_game_info.attract_page;
  StartLoopAt(0);
  ASSERT_TRUE(UntilEvents(expected.size()));
  EXPECT_EQ(events, expected);
  EXPECT_EQ(g_game_info.attract_page, cycles + 1);
  EXPECT_EQ(atm_current_page, 26);
}

// A tap during the montage goes to the title (page 2), not to the board game after it; a tap
// during the introduction only ends that movie.
TEST_F(Attract, TheMontageTapGoesToTheTitle) {
  tapped_movie = ATM_MOVIE_MONTAGE;
  const s32 cycles = g_game_info.attract_page;
  StartLoopAt(4);
  ASSERT_TRUE(UntilEvents(3));
  EXPECT_EQ(events, (std::vector<std::string>{"movie 43", "movie 41", "fight"}));
  EXPECT_EQ(g_game_info.attract_page, cycles + 1);

  events.clear();
  tapped_movie = ATM_MOVIE_INTRO;
  StartLoopAt(1);
  ASSERT_TRUE(UntilEvents(2));
  EXPECT_EQ(events, (std::vector<std::string>{"movie 4", "movie 41"}));
}

// The title movie by language, and a tap on it opens the main menu.
TEST_F(Attract, TheTitleIsMovieFortyFourInFrenchAndATapOpensTheMenu) {
  SERVICE(rv_services, set_language)(LANGUAGE_FRENCH);
  tapped_movie = ATM_MOVIE_TITLE_FRENCH;
  StartLoopAt(2);
  ASSERT_TRUE(UntilEvents(2));
  EXPECT_EQ(events, (std::vector<std::string>{"movie 44", "menu"}));
  EXPECT_EQ(atm_logo_tapped_out, 1);
  EXPECT_EQ(top_level_entry(), &__wrap__Z11p_main_menuv);
}

// The fallback title when the movie cannot be played: a press at its last tick (1,799) still
// opens the main menu; one at 1,800 comes too late and the loop goes on.
TEST_F(Attract, TheFallbackTitleTakesAPressUpToItsLastTick) {
  unplayable_movie = ATM_MOVIE_TITLE;
  press_at_title_tick = ATM_TITLE_TICKS - 1;
  StartLoopAt(2);
  ASSERT_TRUE(UntilEvents(2));
  EXPECT_EQ(events, (std::vector<std::string>{"movie 41", "menu"}));

  events.clear();
  press_at_title_tick = ATM_TITLE_TICKS;
  StartLoopAt(2);
  ASSERT_TRUE(UntilEvents(2));
  EXPECT_EQ(events, (std::vector<std::string>{"movie 41", "fight"}));
}

// The fallback title's picture and its press-start text, drawn.
TEST_F(Attract, TheFallbackTitleIsDrawn) {
  unplayable_movie = ATM_MOVIE_TITLE;
  StartLoopAt(2);
  ASSERT_TRUE(UntilPictureDrawn("TITLE_LEFT", 30));
  ASSERT_NE(item_check(&atm_press_start_text), nullptr);
  ASSERT_NE(item_check(&atm_press_start_process), nullptr);
  // The text flashes: shown for 20 ticks, hidden for 20.
  auto* text = reinterpret_cast<rvpdata_string_obj*>(item_check(&atm_press_start_text));
  const auto hidden = [text] { return (text->flags & STRING_OBJ_HIDDEN) != 0; };
  const bool was_hidden = hidden();
  Frames(ATM_FLASH_TICKS);
  EXPECT_NE(hidden(), was_hidden);
  // The picture a few frames after the text came up.
  for (s32 i = 0; i < 2 * ATM_FLASH_TICKS && hidden(); ++i) Frames(1);
  ASSERT_FALSE(hidden());
  Frames(5, true);
  gxtest::expect_ref("title", gxtest::read_scaled(0, 0, kWidth, kHeight, kScale), kWidth / kScale,
                     kHeight / kScale, 8);
}

// A demonstration fight: random fighters the disc holds, the next arena of the cycle, the round
// timer on, an arcade fight with the demonstration flag.
TEST_F(Attract, ADemonstrationFightIsSetUpAsTheComputersArcadeFight) {
  b_game_timer_off = 1;
  StartLoopAt(3);
  ASSERT_TRUE(UntilEvents(1));
  EXPECT_EQ(events[0], "fight");
  EXPECT_EQ(fight_setup.mode_of_play, MODE_OF_PLAY_ARCADE);
  EXPECT_TRUE(fight_setup.demonstration);
  EXPECT_EQ(fight_setup.timer_off, 0);
  EXPECT_GE(fight_setup.bgnd_row, 0);
  EXPECT_LT(fight_setup.bgnd_row, 36);
  // Characters the disc holds (the sample disc: 0 and 2), drawn among the open ones.
  for (s32 c : fight_setup.characters) {
    ASSERT_TRUE(c >= 0 && c < CHARACTER_COUNT) << c;
    EXPECT_NE(global_player_data[c].table, nullptr) << c;
  }
}

// START during a demonstration: the flag cleared, the others paused for the sound and the fade,
// then the title page; without the flag nothing happens.
TEST_F(Attract, StartDuringADemonstrationGoesToTheTitle) {
  gamelogic_jump(JUMP_FIGHT, idle_mode);  // the demonstration's mode, which START leaves
  g_game_info.flags[4] &= u8(~GI4_ATTRACT_DEMO);
  atm_current_page = 5;
  ASSERT_NE(proc_create(p_atm_start_button, kPidStart), nullptr);
  Frames(30);
  EXPECT_EQ(atm_current_page, 5);
  EXPECT_TRUE(events.empty());

  g_game_info.flags[4] |= GI4_ATTRACT_DEMO;
  const s32 cycles = g_game_info.attract_page;
  ASSERT_NE(proc_create(p_atm_start_button, kPidStart), nullptr);
  Frames(5);
  EXPECT_FALSE(demonstration());
  EXPECT_TRUE(events.empty());  // the sound and the fade first
  ASSERT_TRUE(UntilEvents(1));
  EXPECT_EQ(events[0], "movie 41");
  EXPECT_EQ(g_game_info.attract_page, cycles + 1);
}

// The walk over the bio rows: from the start row to the first open one, wrapping after the last;
// none open gives -1 after one round.
TEST_F(Attract, TheBioWalkTakesTheNextOpenRowAndStopsAfterOneRound) {
  const auto bit = [](s32 row) { return u64(1) << bio_file_table[row].character; };
  const struct {
    s32 start;
    u64 open;
    s32 row;
  } cases[] = {
      {0, bit(0), 0},
      {1, bit(0), 0},
      {5, bit(5) | bit(9), 5},
      {6, bit(5) | bit(9), 9},
      {25, bit(3), 3},
      {10, bit(25), 25},
      {0, 0, -1},
      {-1, bit(2), 2},
      {30, bit(4), 4},
  };
  for (const auto& c : cases)
    EXPECT_EQ(next_unlocked_bio_row(c.start, c.open), c.row) << c.start << " " << c.open;
  EXPECT_EQ(put_bio_text(2, 0), nullptr);  // character 2 has no bio row
}

// The bio page: a locked row is skipped for the next open one, whose character's own picture and
// text are shown and whose speech plays at tick 45; with none open the page is skipped at once; a
// press ends the page early and goes to the title.
TEST_F(Attract, TheBioPageShowsTheNextOpenBioAndSkipsWhenNoneIsOpen) {
  // None open: straight on to the puzzle after the page.
  StartLoopAt(6);
  ASSERT_TRUE(UntilEvents(1));
  EXPECT_EQ(events[0], "puzzle");

  // Row 20 (character 0) is the only one open; the walk starts at row 3.
  events.clear();
  gp_data.bios = u64(1) << 0;
  next_bio_screen = 3;
  StartLoopAt(6);
  ASSERT_TRUE(UntilPictureDrawn("PART_A", 30));
  EXPECT_EQ(next_bio_screen, 21);
  EXPECT_TRUE(events.empty());
  // Row 20's picture, not another character's: art file 0x0D00 + 2 x row on the sample disc.
  EXPECT_EQ(get_artid_of_named_item_in_slot(ATM_ART_SLOT, "PART_A") >> 16, 0x0D00u + 2 * 20);
  const auto speech = [] {
    return std::find(sounds.begin(), sounds.end(), BIO_SPEECH_FIRST + 20) != sounds.end();
  };
  EXPECT_FALSE(speech()) << "the speech waits for tick 45";
  auto* text = reinterpret_cast<rvpdata_string_obj*>(item_check(&atm_press_start_text));
  EXPECT_NE(text, nullptr);
  gxtest::expect_ref("bio", gxtest::read_scaled(0, 0, kWidth, kHeight, kScale), kWidth / kScale,
                     kHeight / kScale, 8);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!speech() && std::chrono::steady_clock::now() < give_up) Frames(1);
  EXPECT_TRUE(speech()) << "row 20's speech";
  for (s32 id : sounds)
    EXPECT_TRUE(id == BIO_SPEECH_FIRST + 20 || id < BIO_SPEECH_FIRST ||
                id >= BIO_SPEECH_FIRST + BIO_ROWS)
        << "another row's speech: " << id;
  press_now = true;
  ASSERT_TRUE(UntilEvents(1));
  press_now = false;
  EXPECT_EQ(events[0], "movie 41");
}

}  // namespace

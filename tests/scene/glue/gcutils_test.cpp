// gcutils_test.cpp -- brightness and copy filter, picture offset, television formats, the
// language map, path building, and the reset watch with its write gates.

#include <gtest/gtest.h>

#include "platform/sdl/gx_local.h"
#include "platform/host.h"
#include "platform/sdl/vi.h"
#include "renderkit/rwdraw.h"
#include "scene/glue/gcdisplay.h"
#include "scene/glue/gcutils.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Exercises the console display, language, path, timer and reset helpers through small tables and
// exact results. The display tests change globals that outlive a test, namely the render mode
// pointer and the television format, so they put them back before returning. The reset tests use
// EXPECT_EXIT, which runs its block in a child process: the watch, the button state and the
// service pointers set there do not reach the other tests. In those blocks exit status 0 means the
// restart happened, and status 3 means the frames ran out first.
TEST(GcUtils, BrightnessSettingsAndTheNeutralFilter) {
  const struct {
    // The pairs fit 2 + 16 * setting / 100, rounded to the nearest whole number: 47 gives 9.52 and
    // so 10, where cutting off the fraction would give 9, and 44 gives 9.04 and so 9.
    s32 setting, brightness;
  } cases[] = {{50, 10}, {0, 2}, {100, 18}, {47, 10}, {44, 9}};
  for (const auto& c : cases) {
    set_gc_display_props(c.setting);
    EXPECT_EQ(gc_screen_brightness, c.brightness) << "setting " << c.setting;
  }
  f32 w[3];
  set_gc_display_props(50);
  adjust_gamma();
  gx::copy_filter_weights(w);
  EXPECT_EQ(w[0] + w[1] + w[2], 64.0f);  // 7b - 6 at b = 10: the picture as drawn
  EXPECT_EQ(w[1], 32.0f);                // b, b + 2, b
  // At brightness 18 the same sum is 7 * 18 - 6 = 120, nearly twice the neutral 64.
  set_gc_display_props(100);
  adjust_gamma();
  gx::copy_filter_weights(w);
  EXPECT_EQ(w[0] + w[1] + w[2], 120.0f);  // brighter
  set_gc_display_props(50);
}

TEST(GcUtils, PictureOffsetsAccumulateClampAndCentre) {
  // A local copy takes the origin changes, so the library's constant mode stays as it was.
  GXRenderModeObj mode = GXNtsc480IntDf;
  GXRenderModeObj* saved = _RwDlRenderMode;
  _RwDlRenderMode = &mode;
  vi_host_set_tv_format(VI_NTSC);
  adjust_display_offset(5, -4, 0);
  adjust_display_offset(5, -4, 0);
  EXPECT_EQ(display_offset_x, 10);
  EXPECT_EQ(display_offset_y, -8);
  // The sums would be 15 and -28, and both stop at the limit of 12 either way.
  adjust_display_offset(5, -20, 0);
  EXPECT_EQ(display_offset_x, 12);
  EXPECT_EQ(display_offset_y, -12);
  // 52 is the centred origin of 40 plus the offset of 12.
  EXPECT_EQ(mode.viXOrigin, 52);
  // The origin field is unsigned, so the cast brings the negative offset back.
  EXPECT_EQ(s16(mode.viYOrigin), -12);
  vi_host_set_tv_format(VI_EURGB60);
  // Starting a movie drops the offset, which leaves the bare centred origin: 30 in this format
  // against 40 under NTSC.
  gc_movie_start();
  EXPECT_EQ(display_offset_x, 0);
  EXPECT_EQ(mode.viXOrigin, 30);
  EXPECT_EQ(mode.viYOrigin, 0);
  vi_host_set_tv_format(VI_NTSC);
  // The pointer must leave the local mode before that goes out of scope.
  _RwDlRenderMode = saved;
}

TEST(GcUtils, TelevisionFormats) {
  // The last row shows that the PAL answer cannot be worked out from the rate: EURGB60 runs at 60
  // and still counts as PAL.
  const struct {
    u32 format;
    s32 rate;
    bool pal;
  } cases[] = {
      {VI_NTSC, 60, false}, {VI_PAL, 50, true}, {VI_MPAL, 60, false}, {VI_EURGB60, 60, true}};
  for (const auto& c : cases) {
    vi_host_set_tv_format(c.format);
    EXPECT_EQ(refresh_rate(), c.rate) << "format " << c.format;
    EXPECT_EQ(is_pal_mode(), c.pal) << "format " << c.format;
  }
  vi_host_set_tv_format(VI_NTSC);
}

TEST(GcUtils, ConsoleLanguagesMapToTheGamesIndices) {
  // The game's order differs from the console's, and Dutch falls back to index 0, the same as
  // English.
  const struct {
    u8 console;
    s32 game;
  } cases[] = {{OS_LANG_ENGLISH, 0}, {OS_LANG_GERMAN, 2},  {OS_LANG_FRENCH, 3},
               {OS_LANG_SPANISH, 1}, {OS_LANG_ITALIAN, 4}, {OS_LANG_DUTCH, 0}};
  for (const auto& c : cases) EXPECT_EQ(gc_game_language(c.console), c.game) << int(c.console);
  EXPECT_EQ(get_platform_language_setting(), gc_game_language(OSGetLanguage()));
}

TEST(GcUtils, PathnamesAreBuiltInTheSharedBufferOrRefused) {
  EXPECT_EQ(pathname_create(nullptr, true), nullptr);
  EXPECT_STREQ(pathname_create("a\\b.sec", true), "/art/a/b.sec");
  EXPECT_STREQ(pathname_create("a\\b.sec", false), "a/b.sec");
  // The prefix "/art/" takes five characters and the terminator one, so this name fills the buffer
  // to its last byte.
  const std::string fits(PATHNAME_BUFFER_SIZE - 1 - 5, 'x');
  ASSERT_NE(pathname_create(fits.c_str(), true), nullptr);
  EXPECT_EQ(std::string(pathname_create(fits.c_str(), true)), "/art/" + fits);
  EXPECT_EQ(pathname_create((fits + "x").c_str(), true), nullptr);
  // Without the prefix a name of the full buffer size still leaves no room for the terminator.
  EXPECT_EQ(pathname_create(std::string(PATHNAME_BUFFER_SIZE, 'y').c_str(), false), nullptr);
}

TEST(GcUtils, TimersFollowTheTimeBase) {
  // The millisecond timer is read first, so the later microsecond reading cannot be the smaller
  // one; the one second allowed below covers a delay between the two calls.
  const s64 ms = debug_get_msec_timer(), us = debug_get_usec_timer();
  EXPECT_GE(us, ms * 1000);
  EXPECT_LT(us - ms * 1000, 1000000);
}

// Spins at the main thread's frame boundary for at most ms milliseconds.
void frames_for(s64 ms) {
  const s64 end = debug_get_msec_timer() + ms;
  while (debug_get_msec_timer() < end) handle_reset_switch();
}

// Both flags live at file scope because the services keep their addresses; a nonzero value holds
// the reset back.
std::atomic<s32> card_writing;
std::atomic<s32> adventure_writing;

TEST(GcUtilsDeathTest, PressAndReleaseRestartsAtTheNextFrameBoundary) {
  // Without a command line to re-execute, a restart ends the program with status 0.
  EXPECT_EXIT(
      {
        gc_start_reset_watch();
        os_set_reset_button(TRUE);
        frames_for(100);
        std::fprintf(stderr, "held: no reset\n");
        os_set_reset_button(FALSE);
        frames_for(1000);
        std::_Exit(3);
      },
      testing::ExitedWithCode(0), "held: no reset");
}

TEST(GcUtilsDeathTest, ResetWaitsForTheCardAndAdventureWrites) {
  // The press and release come while both flags are up, so the request has to be remembered.
  // Clearing the card flag alone must not be enough: the message is printed only if the program is
  // still running at that point, and the restart follows once the second flag drops.
  EXPECT_EXIT(
      {
        gcutils_services.f_writing_to_memcard = &card_writing;
        gcutils_services.f_writing_tarvel_profile = &adventure_writing;
        card_writing = 1;
        adventure_writing = 1;
        gc_start_reset_watch();
        os_set_reset_button(TRUE);
        frames_for(100);  // held over several of the watch's 16 ms ticks, however late they come
        os_set_reset_button(FALSE);
        frames_for(100);
        card_writing = 0;
        frames_for(100);
        std::fprintf(stderr, "waited for both saves\n");
        adventure_writing = 0;
        frames_for(1000);
        std::_Exit(3);
      },
      testing::ExitedWithCode(0), "waited for both saves");
}

TEST(GcUtilsDeathTest, StoppedWatchIgnoresTheButton) {
  // Reaching status 3 proves that a full press and release after the stop led to no restart.
  EXPECT_EXIT(
      {
        gc_start_reset_watch();
        gc_stop_reset_watch();
        os_set_reset_button(TRUE);
        frames_for(40);
        os_set_reset_button(FALSE);
        frames_for(100);
        std::_Exit(3);
      },
      testing::ExitedWithCode(3), "");
}

}  // namespace

// disc_error_test.cpp -- the disc-error screen with the simulated drive: which message shows in
// which language, the hold until the drive recovers, what is paused and resumed, and re-entry.

#include <gtest/gtest.h>

#include "kernel/discerr/disc_error.h"
#include "kernel/proc/rv_services.h"
#include "platform/dvd.h"

#include <string>
#include <vector>

namespace {

// Puts the disc-error screen in front of a simulated drive and checks, from one shared log, what
// it draws and which services it calls. A test sets the language and the drive state, then enters
// through the file layer's error callback or the movie layer's poll, both of which return only
// after the waiting loop has ended. The replaced reset-switch service runs on each pass of that
// loop and makes the drive recover on the third, so a plain run logs three drawings. Service
// entries and drive state are global, so the fixture puts both back after each test.
struct Log {
  std::vector<std::string> drawn;
  s32 paused = 0, resumed = 0, rumble_off = 0, reset_checks = 0, watch_stops = 0, grabbed = 0;
  s32 language = 5;
  s32 polls_until_recovery = 3;  // waiting-loop passes before the drive recovers
  bool poll_inside = false;      // the waiting loop also runs the movie layer's poll
};
// Global because the service lambdas below capture nothing and have no other way to reach the
// test's counters.
Log g_log;

struct DiscErrorTest : testing::Test {
  void SetUp() override {
    g_log = Log{};
    // The flag stays 1 after an error has been dealt with, so a test expecting 0 would otherwise
    // see the previous test's error.
    disc_error_occurred = 0;
    auto& s = disc_error_services;
    s.pause_all_game_sounds = [] { g_log.paused++; };
    s.unpause_all_game_sounds = [] { g_log.resumed++; };
    s.turn_all_rumble_motors_off = [] { g_log.rumble_off++; };
    rv_services.get_language_setting = [] { return g_log.language; };
    s.gc_stop_reset_watch = [] { g_log.watch_stops++; };
    s.gc_grab_renderpipe = [] { g_log.grabbed++; };
    s.gc_release_renderpipe = [] { g_log.grabbed--; };
    // Grabbing adds one and releasing takes one away, so exactly 1 here means the drawing lies
    // inside a single grab and release pair.
    s.gc_native_display_render_text = [](const char* text) {
      EXPECT_EQ(g_log.grabbed, 1) << "drawn outside the render pipe";
      g_log.drawn.push_back(text);
    };
    s.handle_reset_switch = [] {
      g_log.reset_checks++;
      // Calls the poll from within the waiting loop, as a movie's own polling could. An unchanged
      // drawing count shows that the inner call neither drew nor started a second wait.
      if (g_log.poll_inside) {
        const size_t before = g_log.drawn.size();
        check_handle_disc_error();  // returns at once: this thread is inside already
        EXPECT_EQ(g_log.drawn.size(), before);
      }
      // Starting from 3, the count reaches 0 on the third pass. Later passes go negative and
      // inject nothing, so one test gets one recovery unless it resets the counter.
      if (--g_log.polls_until_recovery == 0) dvd_host_inject_state(DVD_STATE_END);
    };
  }
  void TearDown() override { dvd_host_inject_state(DVD_STATE_END); }
  service_guard services_;  // the entries the tests replace go back after each test
};

TEST_F(DiscErrorTest, CoverOpenShowsTheCoverMessageAndHoldsUntilItCloses) {
  g_log.language = 1;  // Spanish
  dvd_host_inject_state(DVD_STATE_COVER_OPEN);
  hvfile_error_callback(HVF_ERROR_RAISED, -19, "cdrom", nullptr, nullptr);
  ASSERT_EQ(g_log.drawn.size(), 3u);  // first drawing and two redraws while the cover stays open
  EXPECT_EQ(g_log.drawn[0], disc_error_string_table[1][1]);
  // Accented letters are single bytes, so these 13 characters are also 13 bytes. The space after
  // \xE1 ends the hex escape.
  EXPECT_EQ(g_log.drawn[0].substr(0, 13), "La tapa est\xE1 ");
  EXPECT_EQ(g_log.reset_checks, 3);
  EXPECT_EQ(g_log.paused, 1);
  EXPECT_EQ(g_log.rumble_off, 1);
  EXPECT_EQ(g_log.resumed, 1);
  EXPECT_EQ(g_log.watch_stops, 0);
  // The two flags differ after recovery: the first keeps the record that an error happened, the
  // second is back to 0 so that the next error can be handled.
  EXPECT_EQ(disc_error_occurred, 1);
  EXPECT_EQ(in_error_handler, 0);
}

TEST_F(DiscErrorTest, MessagesByCodeAndLanguage) {
  // The first five codes have a row each; the last four, a positive one among them, share the
  // generic row 6.
  const struct {
    s32 code, row;
  } codes[] = {{-19, 1}, {-20, 3}, {-21, 4}, {-22, 2}, {-23, 5},
               {-1, 6},  {-29, 6}, {-30, 6}, {7, 6}};
  for (const auto& c : codes) {
    SCOPED_TRACE("code " + std::to_string(c.code));
    for (s32 language = 0; language <= 5; language++) {
      g_log.language = language;
      // Languages 1 to 4 use the slot of their own number, and both 0 and 5 fall to slot 5. The
      // log's default language is 5, hence the slot 5 texts expected by tests that set none.
      const u32 slot = language >= 1 && language <= 4 ? u32(language) : 5;
      EXPECT_EQ(disc_error_text(disc_error_index(c.code)), disc_error_string_table[c.row][slot]);
    }
  }
  // No language set: the English texts; the generic and fatal rows differ only in line breaks.
  EXPECT_STREQ(disc_error_string_table[6][5], disc_error_string_table[6][0]);
  EXPECT_STRNE(disc_error_string_table[6][0], disc_error_string_table[5][0]);
  EXPECT_STREQ(disc_error_string_table[6][2], disc_error_string_table[5][2]);
}

// Compares whole texts, line breaks included. One French literal is split between \xE9 and the
// following f because f is a hex digit and would be read as part of the escape.
TEST_F(DiscErrorTest, TheUnreadableFatalAndGenericTextsReferToTheConsolesBooklet) {
  const struct {
    u32 row, slot;
    const char* text;
  } texts[] = {
      {2, 0,
       "The Game Disc could not be read. Please\nread the console's Instruction\nBooklet for more "
       "information."},
      {2, 2,
       "Die Game-Disc konnte nicht gelesen werden.\nBitte lesen Sie die Bedienungs-\nanleitung der "
       "Konsole f\xFCr weitere Informationen."},
      {5, 5,
       "An error has occurred. Turn the power off\nand refer to the console's\nInstruction Booklet "
       "for further instructions."},
      {5, 3,
       "Une erreur est survenue. Veuillez \xE9teindre\nla console et vous r\xE9"
       "f\xE9rer au manuel\nd'instructions de la console pour plus\nde renseignements."},
      {6, 0,
       "An error has occurred. Turn the power off and\nrefer to the console's Instruction\nBooklet "
       "for further instructions."},
      {6, 4,
       "Si \xE8 verificato un errore. Spegni la console\ne consulta il libretto di istruzioni "
       "della\nconsole per ulteriori informazioni."},
      {6, 1,
       "Se ha producido un error. Apaga la consola\ny consulta el manual de instrucciones de\nla "
       "consola para m\xE1s informaci\xF3n."},
  };
  for (const auto& t : texts)
    EXPECT_STREQ(disc_error_string_table[t.row][t.slot], t.text) << t.row << " " << t.slot;
}

TEST_F(DiscErrorTest, UnknownCodeShowsTheGenericMessage) {
  // The state has to be something other than DVD_STATE_END, since an error raised while the drive
  // reports that state shows nothing.
  dvd_host_inject_state(DVD_STATE_RETRY);
  hvfile_error_callback(HVF_ERROR_RAISED, -30, "cdrom", nullptr, nullptr);
  ASSERT_FALSE(g_log.drawn.empty());
  EXPECT_EQ(g_log.drawn[0], disc_error_string_table[6][5]);
}

// The first two calls come while the cover is open, so only their arguments can keep the screen
// away. The third has a real error code and is silenced by the recovered drive alone.
TEST_F(DiscErrorTest, ClearedReportsErrorZeroAndARecoveredDriveShowNothing) {
  dvd_host_inject_state(DVD_STATE_COVER_OPEN);
  hvfile_error_callback(HVF_ERROR_CLEARED, -19, "cdrom", nullptr, nullptr);
  hvfile_error_callback(HVF_ERROR_RAISED, 0, "cdrom", nullptr, nullptr);
  dvd_host_inject_state(DVD_STATE_END);
  hvfile_error_callback(HVF_ERROR_RAISED, -19, "cdrom", nullptr, nullptr);
  EXPECT_TRUE(g_log.drawn.empty());
  EXPECT_EQ(g_log.paused, 0);
  EXPECT_EQ(disc_error_occurred, 0);
}

TEST_F(DiscErrorTest, MoviePollMapsDriveStatesAndReEntryReturnsAtOnce) {
  g_log.poll_inside = true;
  dvd_host_inject_state(DVD_STATE_WRONG_DISK);
  check_handle_disc_error();
  ASSERT_FALSE(g_log.drawn.empty());
  EXPECT_EQ(g_log.drawn[0], disc_error_string_table[4][5]);
  EXPECT_EQ(disc_error_occurred, 1);
  // Emptied so that the check below sees only what the second poll draws.
  g_log.drawn.clear();
  check_handle_disc_error();  // the drive is fine again: nothing
  EXPECT_TRUE(g_log.drawn.empty());
}

TEST_F(DiscErrorTest, FatalErrorStopsTheResetWatch) {
  dvd_host_inject_state(DVD_STATE_FATAL_ERROR);
  check_handle_disc_error();
  EXPECT_EQ(g_log.watch_stops, 1);
  EXPECT_EQ(g_log.drawn[0], disc_error_string_table[5][5]);
}

TEST_F(DiscErrorTest, GameFontDrawsOnceTheArtIsLoadedAndClearsAfter) {
  // Static because the service entry keeps the address, which must outlive this function body
  // until the guard restores the entry.
  static const s32 loaded = 1;
  disc_error_services.gameart_is_loaded = &loaded;
  disc_error_services.draw_text_with_game_font = [](const char* text) {
    g_log.drawn.push_back(text);
  };
  dvd_host_inject_state(DVD_STATE_NO_DISK);
  check_handle_disc_error();
  // Three drawings of the message, as with the native text, plus one empty string that wipes the
  // screen once the wait is over.
  ASSERT_EQ(g_log.drawn.size(), 4u);
  EXPECT_EQ(g_log.drawn[0], disc_error_string_table[3][5]);
  EXPECT_EQ(g_log.drawn[3], "");  // the screen cleared
}

}  // namespace

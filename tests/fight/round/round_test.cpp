// round_test.cpp -- the round loop on the sample fight that the program starts (characters 0 and 2
// on the sample stage, headless): the ending timing tables, the winner rules, the clock and its
// text and sound (snd_req wrapped at link time, each request asked of the sound library: does it
// play from the fight's banks?), the practice log's glyphs, a round without a hit returning to the
// attract mode, the round's announcement, the clock and the result as drawn against reference
// pictures, and a match of two knock-outs that ends the headless program with player 1 the winner.

#include "fight/round/round.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "audio/game/game_sound.h"
#include "audio/hsl/hsl.h"
#include "fight/game/game_info.h"
#include "fight/gameutil/gameutil.h"
#include "fight/loading/loading.h"
#include "fight/loop/main_loop.h"
#include "fight/neighbours/neighbours.h"
#include "fight/pads/pads.h"
#include "frontend/client/client.h"
#include "kernel/math/mtrand2.h"
#include "platform/sdl/ax.h"
#include "scene/twod/twod.h"
#include "tests/game_started.h"
#include "tests/platform/sdl/gx_test_util.h"
#include "tests/screen_camera.h"

namespace {
std::vector<s32> sounds;
std::vector<bool> heard;  // beside each request: the mixer plays it
}  // namespace

// Every request is recorded and passed on to the game's own, which plays it from the fight's
// loaded banks; the library is asked at once whether the sound it gave back is playing, and the
// sound is stopped then, for no audio device runs the library's tracks out here.
extern "C" hsl_sound_handle __real__Z7snd_reqi(s32 id);
extern "C" hsl_sound_handle __wrap__Z7snd_reqi(s32 id) {
  const hsl_sound_handle h = __real__Z7snd_reqi(id);
  sounds.push_back(id);
  heard.push_back(h != 0 && hslSoundIsValid(h));
  if (h) snd_stop(h);
  return 0;
}

namespace {

s32 count(s32 id) {
  s32 n = 0;
  for (s32 s : sounds) n += s == id;
  return n;
}

plyr_info_struct& info(s32 p) { return g_game_info.players[p]; }

// Frames of the game's logic until `done`, for `seconds` of wall time at most.
bool frames_until(const std::function<bool()>& done, s32 seconds = 60) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done() && game_exit_status() < 0 && std::chrono::steady_clock::now() < deadline)
    game_frame_logic();
  return done();
}

bool fighting() { return (g_game_info.flags[0] & GI0_FIGHTING) != 0; }

// No sound bank still loading: on a loaded machine the fight's banks can arrive from the file
// system's threads after the fight has begun.
bool banks_settled() {
  return std::none_of(sbank_data.begin(), sbank_data.end(),
                      [](const sound_bank_record& b) { return b.load_state == 1; });
}

// The pictures and texts of the screen list with that object id.
s32 count_id(s32 id) {
  s32 n = 0;
  for (rvptr* node = first_rvptr(&screen_obj_list); node; node = next_rvptr(node)) {
    const rvhdr* h = node->target;
    if (h->vtbl == &vtbl_rvpdata_screen_obj)
      n += reinterpret_cast<const rvpdata_screen_obj*>(h)->id == id;
    else if (h->vtbl == &vtbl_rvpdata_string_obj)
      n += reinterpret_cast<const rvpdata_string_obj*>(h)->id == id;
  }
  return n;
}

// The 2D layer drawn alone on black with only the pictures and texts of `ids` shown (the fighters
// and the life bars move with the computer's play), read back at half size against a reference.
void expect_2d_drawn(const char* ref, std::initializer_list<s32> ids) {
  std::vector<std::pair<u32*, u32>> saved;
  for (rvptr* node = first_rvptr(&screen_obj_list); node; node = next_rvptr(node)) {
    rvhdr* h = node->target;
    u32* flags = nullptr;
    s32 id = 0;
    u32 hidden = 0;
    if (h->vtbl == &vtbl_rvpdata_screen_obj) {
      auto* p = reinterpret_cast<rvpdata_screen_obj*>(h);
      flags = &p->flags, id = p->id, hidden = SCREEN_OBJ_HIDDEN;
    } else if (h->vtbl == &vtbl_rvpdata_string_obj) {
      auto* t = reinterpret_cast<rvpdata_string_obj*>(h);
      flags = &t->flags, id = t->id, hidden = STRING_OBJ_HIDDEN;
    } else {
      continue;
    }
    if (std::find(ids.begin(), ids.end(), id) != ids.end()) continue;
    saved.emplace_back(flags, *flags);
    *flags |= hidden;
  }
  const screen_camera view;
  ASSERT_TRUE(view.ok());
  const RwRGBA black = {0, 0, 0, 255};
  RwCameraClear(view.camera, &black, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
  if (RwCameraBeginUpdate(view.camera)) {
    render_2d_objs(0);
    RwCameraEndUpdate(view.camera);
  }
  for (auto [flags, value] : saved) *flags = value;
  gxtest::expect_ref(ref, gxtest::read_scaled(0, 0, 640, 480, 2), 320, 240, 8);
}

// The program started once, and the sample fight entered from the select screen's stand-in.
bool sample_fight_started() {
  static const bool started = [] {
    ai_host_set_device(AI_HOST_DEVICE_FILE, nullptr);
    if (!start_game_on_sample_disc()) return false;
    gamelogic_jump(JUMP_SELECT, standin_sample_fight);
    return frames_until([] { return fighting() && banks_settled(); });
  }();
  return started;
}

// The rules on the running round: each test sets the state they read and gets it back after.
class RoundLoop : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sample_fight_started());
    saved_flags_ = g_game_info.flags[0];
    saved_clock_ = g_game_info.round_clock;
    saved_timer_off_ = b_game_timer_off;
    saved_mode_ = get_mode_of_play();
    saved_control_ = info(0).control_state;
    sounds.clear();
    heard.clear();
  }
  void TearDown() override {
    g_game_info.flags[0] = saved_flags_;
    g_game_info.round_clock = saved_clock_;
    b_game_timer_off = saved_timer_off_;
    set_mode_of_play(saved_mode_);
    info(0).control_state = saved_control_;
    set_level_endstrike_done_flag_state(0);
    for (s32 p : {0, 1}) info(p).life = info(p).start_life = 1.0f;
  }
  // The state check_for_winner reads: the clock on or off and its seconds, the first flag byte,
  // both lives.
  static void set_round(bool clock_on, s32 clock, u8 flags, f32 p1, f32 p2) {
    b_game_timer_off = clock_on ? 0 : 1;
    g_game_info.round_clock = clock;
    g_game_info.flags[0] = flags;
    info(0).life = p1;
    info(1).life = p2;
  }

  u8 saved_flags_ = 0;
  s32 saved_clock_ = 0, saved_timer_off_ = 0, saved_mode_ = 0, saved_control_ = 0;
};

// ---- The ending timings ------------------------------------------------------------------------

TEST_F(RoundLoop, EndingTimingsHave27RowsWhoseEndRowServesUnknownCharacters) {
  const f32 end_row[8] = {1500, 1500, 1500, 120, 60, 120, 5, 140};
  const plyr_ending_timing_row& last = plyr_ending_timings[PLYR_ENDING_TIMING_ROWS - 1];
  EXPECT_EQ(last.character, -1);
  for (s32 i = 0; i < 8; ++i) EXPECT_EQ(last.ticks[i], end_row[i]) << i;
  std::set<s32> characters;
  for (s32 r = 0; r + 1 < PLYR_ENDING_TIMING_ROWS; ++r) {
    EXPECT_GE(plyr_ending_timings[r].character, 0) << r;  // only the last row ends the table
    characters.insert(plyr_ending_timings[r].character);
  }
  EXPECT_EQ(characters.size(), size_t(PLYR_ENDING_TIMING_ROWS - 1));  // one row a character
  EXPECT_EQ(ending_timings_of(7)->character, 7);
  EXPECT_EQ(ending_timings_of(40), &last);
  EXPECT_EQ(ending_timings_of(-5), &last);
  EXPECT_EQ(deathtrap_timings_of(-1), nullptr);  // the end row is no kind's
  EXPECT_EQ(deathtrap_timings_of(9), nullptr);
  ASSERT_NE(deathtrap_timings_of(0), nullptr);
  EXPECT_EQ(deathtrap_timings_of(0)->kind, 0);
}

// ---- The winner ---------------------------------------------------------------------------------

TEST_F(RoundLoop, TheWinnerFollowsLivesClockAndArenaBits) {
  const u8 F = GI0_FIGHTING, A = GI0_ARENA_FINISHER;
  const struct {
    const char* what;
    bool clock_on;
    s32 clock;
    u8 flags;
    f32 p1, p2;
    s32 result;
    f32 p1_after, p2_after;
  } cases[] = {
      {"time-out, player 1 ahead", true, 0, F, 0.6f, 0.4f, 1, 0.6f, 0.0f},
      {"time-out, player 2 ahead", true, -1, F, 0.3f, 0.5f, 2, 0.0f, 0.5f},
      {"time-out, nobody hit: a draw", true, 0, F, 1.0f, 1.0f, 3, 1.0f, 1.0f},
      {"player 2 down", true, 30, F, 0.2f, 0.0f, 1, 0.2f, 0.0f},
      {"player 1 down", true, 30, F, 0.0f, 0.7f, 2, 0.0f, 0.7f},
      {"player 1 down, clock off", false, 0, F, 0.0f, 0.7f, 2, 0.0f, 0.7f},
      {"clock at 0 outside the fight", true, 0, 0, 0.5f, 0.6f, 0, 0.5f, 0.6f},
      {"clock off at 0", false, 0, F, 0.5f, 0.6f, 0, 0.5f, 0.6f},
      {"arena finishing move: nobody wins", true, 30, u8(F | A), 0.5f, 0.0f, 0, 0.5f, 0.0f},
      {"both standing", true, 30, F, 0.1f, 0.9f, 0, 0.1f, 0.9f},
  };
  set_mode_of_play(MODE_OF_PLAY_VERSUS);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    set_round(c.clock_on, c.clock, c.flags, c.p1, c.p2);
    EXPECT_EQ(check_for_winner(), c.result);
    EXPECT_EQ(info(0).life, c.p1_after);
    EXPECT_EQ(info(1).life, c.p2_after);
  }
}

// Equal lives at time-out after a hit, a double knock-out, and a capture fight's draw: a random
// winner, whose opponent drops to 0. Over a range of seeds both players win.
TEST_F(RoundLoop, EqualLivesAfterHitsAndDoubleKnockOutsDrawARandomWinner) {
  const struct {
    const char* what;
    s32 mode, clock;
    f32 lives;
  } cases[] = {
      {"time-out at equal lives", MODE_OF_PLAY_VERSUS, 0, 0.5f},
      {"double knock-out", MODE_OF_PLAY_VERSUS, 20, 0.0f},
      {"capture fight's draw", MODE_OF_PLAY_BOARD_GAME_FIGHT, 0, 1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    set_mode_of_play(c.mode);
    std::set<s32> winners;
    for (u32 seed = 1; seed <= 16; ++seed) {
      set_round(true, c.clock, GI0_FIGHTING, c.lives, c.lives);
      sgenrand(seed);
      const s32 w = check_for_winner();
      ASSERT_TRUE(w == 1 || w == 2) << w;
      EXPECT_EQ(info(2 - w).life, 0.0f);
      EXPECT_EQ(info(w - 1).life, c.lives);
      winners.insert(w);
      sgenrand(seed);  // the same seed draws the same winner
      set_round(true, c.clock, GI0_FIGHTING, c.lives, c.lives);
      EXPECT_EQ(check_for_winner(), w);
    }
    EXPECT_EQ(winners.size(), 2u);
  }
}

TEST_F(RoundLoop, PracticeAfterAnArenaFinisherGoesToTheHumanSide) {
  set_mode_of_play(MODE_OF_PLAY_PRACTICE);
  set_round(false, 0, GI0_FIGHTING, 1.0f, 1.0f);
  EXPECT_EQ(check_for_winner(), 0);
  set_level_endstrike_done_flag_state(1);
  info(0).control_state = PLYR_CONTROL_HUMAN;
  EXPECT_EQ(check_for_winner(), 1);
  info(0).control_state = PLYR_CONTROL_COMPUTER;
  EXPECT_EQ(check_for_winner(), 2);
}

// ---- The clock
// -----------------------------------------------------------------------------------

TEST_F(RoundLoop, TheClockComesFromTheModeAndTheSettings) {
  const s32 saved_time = game_settings.round_time;
  const struct {
    s32 mode, setting;
    bool off;
    s32 clock;
  } cases[] = {
      {MODE_OF_PLAY_VERSUS, 60, false, 60},
      {MODE_OF_PLAY_ARCADE, 20, false, 20},
      {MODE_OF_PLAY_VERSUS, ROUND_TIME_NO_LIMIT, true, 95},
      {MODE_OF_PLAY_PRACTICE, 30, true, 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode * 100 + c.setting);
    set_mode_of_play(c.mode);
    game_settings.round_time = c.setting;
    g_game_info.flags[0] = GI0_FIGHTING;
    info(0).life = info(1).life = 1.0f;
    reset_game_timer();
    EXPECT_EQ(is_timer_off(), c.off ? 1 : 0);
    EXPECT_EQ(g_game_info.round_clock, c.clock);
    EXPECT_EQ(g_game_info.round_start_tick, u32(exec_tick_ctr));
    // An hour of ticks: an unlimited clock never runs out, a limited one ends the round.
    s32 ticks = 0;
    while (ticks < 216000 && update_game_timer()) ++ticks;
    if (c.off) {
      EXPECT_EQ(ticks, 216000);
      EXPECT_EQ(g_game_info.round_clock, c.clock);
    } else {
      // Every second is 60 ticks; the reset's own update took the first.
      EXPECT_EQ(ticks, c.clock * 60 - 1);
      EXPECT_EQ(round_winner, ROUND_DRAW);  // nobody was hit
    }
  }
  game_settings.round_time = saved_time;
}

TEST_F(RoundLoop, TheClockTicksBelowElevenAndShowsTwoDigits) {
  const s32 saved_time = game_settings.round_time;
  set_mode_of_play(MODE_OF_PLAY_VERSUS);
  game_settings.round_time = 20;
  g_game_info.flags[0] = GI0_FIGHTING;
  reset_game_timer();
  EXPECT_STREQ(round_clock_digits(), "20");
  EXPECT_EQ(last_timer_sec, 20);
  std::vector<s32> clocks, ticks_at;
  for (s32 tick = 0; tick < 12 * 60; ++tick) {
    const s32 before = sounds.size();
    ASSERT_EQ(update_game_timer(), 1);
    if (s32(sounds.size()) != before) ticks_at.push_back(g_game_info.round_clock);
  }
  // 20 to 8 over twelve seconds: the sound as the clock reaches 10, 9 and 8.
  EXPECT_EQ(g_game_info.round_clock, 8);
  EXPECT_EQ(ticks_at, (std::vector<s32>{10, 9, 8}));
  EXPECT_EQ(count(CLOCK_TICK_SOUND), 3);
  EXPECT_EQ(heard, std::vector<bool>(3, true)) << "the tick plays from the fight's banks";
  EXPECT_STREQ(round_clock_digits(), "08");
  for (s32 tick = 0; tick < 60; ++tick) update_game_timer();
  EXPECT_STREQ(round_clock_digits(), "07");
  game_settings.round_time = saved_time;
}

// The sounds of the round and its end are in the banks a fight loads: the clock's tick, the
// join-in's and its sting on a demonstration (whose fight loads the same banks), the announcer's
// calls to fight, of the rounds, to end the loser and of a flawless win, and the idle game's.
TEST_F(RoundLoop, TheRoundsSoundsPlayFromTheFightsBanks) {
  const s32 ids[] = {CLOCK_TICK_SOUND,
                     JOIN_IN_SOUND,
                     JOIN_IN_DEMO_SOUND,
                     0,
                     0x46,
                     0x47,
                     0x48,
                     0x49,
                     0x4A,
                     ANNOUNCER_SOUND_MALE,
                     ANNOUNCER_SOUND_FEMALE,
                     0x16,
                     16};
  // The fight's banks load beside the frames, which run here far faster than the disc reads.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while ((sbank_data[SB_ANNOUNCER].load_state || sbank_data[SB_PERMANENT].load_state) &&
         std::chrono::steady_clock::now() < deadline) {
    game_frame_logic();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_NE(sbank_data[SB_ANNOUNCER].bank.get(), nullptr);
  for (s32 id : ids) snd_req(id);
  ASSERT_EQ(sounds, std::vector<s32>(std::begin(ids), std::end(ids)));
  for (size_t i = 0; i < heard.size(); ++i) EXPECT_TRUE(heard[i]) << "sound " << sounds[i];
}

// In practice the last presses of each player show as glyphs of the practice font, 30 pixels
// apart on their side: the font loads with the fight's, so the texts are made and drawn.
TEST_F(RoundLoop, ThePracticeLogShowsThePressesInItsFont) {
  constexpr s32 PRACTICE_LOG_ID = 0x2083;
  set_mode_of_play(MODE_OF_PLAY_PRACTICE);
  turn_switch_log_on();
  log_switch(0, ROW_RDN, exec_tick_ctr, "PAD_RDN", ROW_RDN);
  log_switch(0, ROW_UP, exec_tick_ctr, "PAD_LUP", ROW_UP);
  log_switch(1, ROW_RLT, exec_tick_ctr, "PAD_RLT", ROW_RLT);
  EXPECT_EQ(count_id(PRACTICE_LOG_ID), 3);
  expect_2d_drawn("practice_log", {PRACTICE_LOG_ID});
  destroy_rvprocs_pid(PID_SWITCH_LOG_FADE);
  del_string_obj_by_id(PRACTICE_LOG_ID);
  turn_switch_log_off();
  init_switch_log();
}

TEST_F(RoundLoop, DuringAnArenaTransitionTheClockStandsAndNobodyWins) {
  set_mode_of_play(MODE_OF_PLAY_VERSUS);
  for (u8 bit : {GI0_ARENA_FINISHER, GI0_LEVEL_TRANSITION}) {
    SCOPED_TRACE(s32(bit));
    set_round(true, 30, u8(GI0_FIGHTING | bit), 1.0f, 1.0f);
    for (s32 tick = 0; tick < 600; ++tick) ASSERT_EQ(update_game_timer(), 1);
    EXPECT_EQ(g_game_info.round_clock, 30);
  }
  set_round(true, 30, u8(GI0_FIGHTING | GI0_ARENA_FINISHER), 1.0f, 0.0f);
  EXPECT_EQ(update_game_timer(), 1);
  g_game_info.flags[0] = GI0_FIGHTING;
  EXPECT_EQ(update_game_timer(), 0);  // once it is over, player 2's 0 decides
  EXPECT_EQ(round_winner, ROUND_WINNER_P1);
}

// ---- Rounds and the match
// ------------------------------------------------------------------------

// The fight's own rounds, played on from one test to the next.
class RoundFlow : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sample_fight_started());
    sounds.clear();
    heard.clear();
  }
};

// The round the test played: a knock-out gives player 1 the round and round 2 begins where the
// fighters stand, both lives full: the loser gets up where he fell and the winner, close to him
// with room behind, dashes back away from him.
TEST_F(RoundFlow, AKnockOutWinsTheRoundAndTheNextRoundStartsAfresh) {
  ASSERT_TRUE(frames_until(fighting));
  // The computer's play draws on the random stream, which the loading's frames draw on too, as
  // many times as the machine's speed lets them: a fresh seed makes the round the same every run.
  // The fighters start it from their start places, whatever the earlier tests' frames made them
  // do: the winner has room behind him there.
  sgenrand(1);
  move_plyrs_to_round_start();
  ASSERT_EQ(g_game_info.round_number, 1);
  info(1).life = 0.0f;
  ASSERT_TRUE(frames_until([] { return !fighting(); }));
  EXPECT_EQ(round_winner, ROUND_WINNER_P1);
  // Where the fighters rest once the round is over: a knock-out mid-move slides the loser on for
  // a while, as far as the move had him going.
  ASSERT_TRUE(frames_until([] { return g_game_info.round_number == 2; }));
  const auto ended = std::array{info(0).obj->pos, info(1).obj->pos};
  ASSERT_TRUE(frames_until(fighting));
  EXPECT_EQ(info(0).rounds_won, 1);
  EXPECT_EQ(info(1).rounds_won, 0);
  EXPECT_EQ(winner, -1);  // two rounds win the match
  EXPECT_EQ(info(0).life, 1.0f);
  EXPECT_EQ(info(1).life, 1.0f);
  const auto apart = [](const auto& a, const auto& b) { return std::hypot(a.x - b.x, a.z - b.z); };
  EXPECT_LT(apart(info(1).obj->pos, ended[1]), 0.1f) << "the loser moved off where he fell";
  // The dash back carries the winner a good way from where the round ended, away from the loser.
  EXPECT_GT(apart(info(0).obj->pos, ended[0]), 0.5f) << "the winner did not step back";
  EXPECT_GT(apart(info(0).obj->pos, info(1).obj->pos), apart(ended[0], ended[1]) + 0.5f);
}

// A round without a hit ends the game: the attract mode follows, both players the computer's.
TEST_F(RoundFlow, ARoundWithoutAHitReturnsToTheAttractMode) {
  ASSERT_TRUE(frames_until(fighting));
  service_guard guard;
  static s32 attract_entered;
  attract_entered = 0;
  main_loop_services.p_attract_mode = []() -> f32 {
    ++attract_entered;
    jump_sleep(p_idle, 0.0f);
  };
  g_game_info.round_clock = 1;
  ASSERT_TRUE(frames_until([] { return attract_entered > 0; }));
  EXPECT_EQ(count(16), 1);  // the idle game's sound
  EXPECT_EQ(info(0).control_state, PLYR_CONTROL_COMPUTER);
  EXPECT_EQ(info(1).control_state, PLYR_CONTROL_COMPUTER);
  EXPECT_EQ(game_save_loop_count, 0);
}

// A fresh fight's announcement, "ROUND 1" over "FIGHT" before they grow; the clock at 9 seconds,
// "09" in the clock's font; and the round's result, the winner's name in the result's font.
TEST_F(RoundFlow, TheAnnouncementTheClockAndTheResultAsDrawn) {
  constexpr s32 ANNOUNCE_ID = 0x201D, WIN_TEXT_ID = 0x2023;
  set_mode_of_play(MODE_OF_PLAY_VERSUS);
  gamelogic_jump(JUMP_FIGHT, p_gamelogic);
  ASSERT_TRUE(frames_until([] { return count_id(ANNOUNCE_ID) == 3; }));
  expect_2d_drawn("round_announcement", {ANNOUNCE_ID});

  ASSERT_TRUE(frames_until(fighting));
  g_game_info.round_clock = 10;
  ASSERT_TRUE(frames_until([] { return g_game_info.round_clock == 9; }));
  ASSERT_STREQ(round_clock_digits(), "09");
  ASSERT_NE(round_clock_text(), nullptr);
  expect_2d_drawn("round_clock_09", {CLOCK_TEXT_ID});

  info(1).life = 0.3f;  // hit, then down
  info(1).life = 0.0f;
  ASSERT_TRUE(frames_until([] { return count_id(WIN_TEXT_ID) > 0; }));
  expect_2d_drawn("round_winner", {WIN_TEXT_ID});
  EXPECT_EQ(round_winner, ROUND_WINNER_P1);
}

// Last, for it ends the program: two knock-outs for player 1 decide the match, and the headless
// program ends after it. It is the fifth match since the profiles were last saved, won against
// the computer: the profiles are saved (the count of matches since the save goes back to 0).
TEST_F(RoundFlow, TwoKnockOutsDecideTheMatchAndTheHeadlessProgramEnds) {
  info(0).control_state = PLYR_CONTROL_HUMAN;
  info(0).port = 0;
  set_mode_of_play(MODE_OF_PLAY_VERSUS);
  game_save_loop_count = 4;
  gamelogic_jump(JUMP_FIGHT, p_gamelogic);
  ASSERT_TRUE(frames_until(fighting));
  for (s32 round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(frames_until([&] { return fighting() && g_game_info.round_number == round; }));
    info(1).life = 0.3f;  // hit, then down
    info(1).life = 0.0f;
    ASSERT_TRUE(frames_until([] { return !fighting(); }));
  }
  ASSERT_TRUE(frames_until([] { return game_exit_status() >= 0; }));
  EXPECT_EQ(game_exit_status(), 0);
  EXPECT_EQ(winner, 1);
  EXPECT_EQ(info(0).rounds_won, 2);
  EXPECT_EQ(info(1).rounds_won, 0);
  EXPECT_EQ(game_loop_count, 1);
  EXPECT_EQ(info(0).wins_in_a_row, 1);
  EXPECT_EQ(game_save_loop_count, 0) << "the fifth match did not save the profiles";
}

}  // namespace

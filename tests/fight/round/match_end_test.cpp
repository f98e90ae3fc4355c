// match_end_test.cpp -- the finisher window, the announcer's call, the join-in, the continue and
// the ladder's ending, each run as a process in a quiet mode of the started program, one frame a
// tick, over two fake fighter records; the sound requests (delayed ones too) are recorded in place
// of the game's (wrapped at link time), and the modes a jump enters are recorders.

#include "fight/round/round.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "audio/game/game_sound.h"
#include "combat/states/states.h"
#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "fight/gameutil/gameutil.h"
#include "fight/loading/loading.h"
#include "fight/loop/main_loop.h"
#include "fight/util/util.h"
#include "frontend/client/client.h"
#include "frontend/menus/menus.h"
#include "kernel/math/mtrand2.h"
#include "kernel/file/rv_fileinfo.h"
#include "kernel/mem/game_heaps.h"
#include "kernel/section/section.h"
#include "particles/twod/pfx2d.h"
#include "saves/card/memcard.h"
#include "scene/twod/twod.h"
#include "tests/game_started.h"

namespace {
std::vector<s32> sounds;
std::vector<std::pair<s32, s32>> delayed_sounds;  // id, ticks
}  // namespace

extern "C" hsl_sound_handle __wrap__Z7snd_reqi(s32 id) {
  sounds.push_back(id);
  return 0;
}
extern "C" void __wrap__Z13snd_req_delayii(s32 id, s32 ticks) {
  delayed_sounds.push_back({id, ticks});
}

namespace {

constexpr s32 PID_DRIVER = 0x7101;
constexpr s32 WINNER_CHARACTER = 3, LOSER_CHARACTER = 5;

plyr_info_struct& info(s32 p) { return g_game_info.players[p]; }

// The fake fighters: records whose character records hold only the flags.
rvpdata_plyr records[2];
character_record characters[2];

// What the finisher record answers, and what it was asked.
s32 record_ready = 1;
rvpdata_plyr* asked_record = nullptr;
s32 asked_alt_costume = -1;

// The modes a jump entered, each with the jump's mode.
std::vector<std::pair<std::string, s32>> entered;
template <const char* Name>
f32 p_recorder() {
  entered.push_back({Name, jump_target_mode});
  return 1000.0f;
}
constexpr char kSelect[] = "select", kPuzzleSelect[] = "puzzle select", kAttract[] = "attract",
               kMainMenu[] = "main menu", kChampion[] = "champion";

f32 p_quiet() { return 1000.0f; }

// The process under test's body runs this once, then ends.
std::function<void()> body;
bool body_done = false;
f32 p_driver() {
  body();
  body_done = true;
  return -1.0f;
}

s32 closing_music_calls = 0;
bool boss_death_entered = false;
f32 p_boss_death() {
  boss_death_entered = true;
  f_endstrike_finished = 1;
  return 1000.0f;
}

class MatchEnd : public GameOnSampleDisc {
 protected:
  void SetUp() override {
    ASSERT_TRUE(started_);
    gamelogic_jump(JUMP_FIGHT, p_quiet);  // outside a pass: at once
    for (s32 p : {0, 1}) {
      init_plyr_info_struct(&info(p));
      info(p).control_state = PLYR_CONTROL_COMPUTER;
    }
    set_mode_of_play(MODE_OF_PLAY_ARCADE);
    push_game_state(GAME_STATE_FIGHT);
    saved_settings_ = game_settings;
    game_settings.blood_level = 1;
    winner = ROUND_WINNER_P1;
    f_endstrike_available = f_endstrike_was_done = f_endstrike_finished = 0;
    go_into_twitch_death_please = 0;
    g_game_info.endstrike_kind = -1;
    set_level_endstrike_done_flag_state(0);
    record_ready = 1;
    asked_record = nullptr;
    asked_alt_costume = -1;
    round_services.endstrike_record_ready = [](rvpdata_plyr* record, s32 alt_costume) {
      asked_record = record;
      asked_alt_costume = alt_costume;
      return record_ready;
    };
    round_services.p_champion_screen = p_recorder<kChampion>;
    round_services.big_boss_death = p_boss_death;
    menu_services.p_pselect = p_recorder<kSelect>;
    menu_services.p_pz_pselect = p_recorder<kPuzzleSelect>;
    main_loop_services.p_attract_mode = p_recorder<kAttract>;
    gamelogic_services.p_main_menu = p_recorder<kMainMenu>;
    sounds.clear();
    delayed_sounds.clear();
    entered.clear();
    body_done = boss_death_entered = false;
  }
  void TearDown() override {
    for (s32 p : {0, 1}) init_plyr_info_struct(&info(p));  // the fakes go before any jump
    game_settings = saved_settings_;
    pause_procs(0);
    winner = -1;
  }

  // Player 1 the winner and player 2 the loser, as fake fighters: both men, no bosses.
  static void fake_fighters() {
    const s32 character[2] = {WINNER_CHARACTER, LOSER_CHARACTER};
    for (s32 p : {0, 1}) {
      records[p] = {};
      characters[p] = {};
      characters[p].flags = CHAR_MALE;
      records[p].char_record = &characters[p];
      records[p].plyr_info = &info(p);
      info(p).pdata = &records[p];
      info(p).character = character[p];
    }
  }

  // Runs `run` in a process of its own (own stack), one frame a tick, calling `each(frame)`
  // before each frame's logic: the frame in which it ended or a jump's mode was entered, or -1
  // after `limit` frames.
  static s32 run_process(std::function<void()> run, const std::function<void(s32)>& each = {},
                         s32 limit = 3000) {
    body = std::move(run);
    body_done = false;
    if (!proc_create(p_driver, PID_DRIVER)) return -1;
    for (s32 frame = 1; frame <= limit; ++frame) {
      if (each) each(frame);
      game_frame_logic();
      if (body_done || !entered.empty()) return frame;
    }
    return -1;
  }
  // Frames until `done` (checked after each frame's logic), at most `limit`.
  static s32 frames_until(const std::function<bool()>& done, s32 limit = 3000) {
    for (s32 frame = 1; frame <= limit; ++frame) {
      game_frame_logic();
      if (done()) return frame;
    }
    return -1;
  }

  service_guard services_;
  gsettings saved_settings_{};
};

// ---- Whether the window opens --------------------------------------------------------------

TEST_F(MatchEnd, TheWindowOpensOnlyWhenEveryRuleAllowsIt) {
  const struct {
    const char* what;
    void (*change)();
    s32 available;
  } cases[] = {
      {"every rule met", [] {}, 1},
      {"no winner yet", [] { winner = -1; }, 0},
      {"the winner a big boss", [] { characters[0].flags |= CHAR_BIG_BOSS; }, 0},
      {"the loser a big boss", [] { characters[1].flags |= CHAR_BIG_BOSS; }, 0},
      {"no finisher record", [] { record_ready = 0; }, 0},
      {"an adventure fight", [] { set_mode_of_play(MODE_OF_PLAY_ADVENTURE_FIGHT); }, 0},
      {"an arena finishing move", [] { set_level_endstrike_done_flag_state(1); }, 0},
      {"blood off", [] { game_settings.blood_level = 0; }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fake_fighters();
    set_mode_of_play(MODE_OF_PLAY_ARCADE);
    set_level_endstrike_done_flag_state(0);
    game_settings.blood_level = 1;
    winner = ROUND_WINNER_P1;
    record_ready = 1;
    c.change();
    EXPECT_EQ(ck_endstrike_available(), c.available);
  }
  set_level_endstrike_done_flag_state(0);
}

// The finisher record is the winner's, asked for his costume.
TEST_F(MatchEnd, TheFinisherRecordIsAskedForTheWinnersCostume) {
  fake_fighters();
  winner = ROUND_WINNER_P2;
  info(1).flags[0] |= PLYR_ALT_COSTUME;
  EXPECT_EQ(ck_endstrike_available(), 1);
  EXPECT_EQ(asked_record, &records[1]);
  EXPECT_EQ(asked_alt_costume, 1);
  winner = ROUND_WINNER_P1;
  EXPECT_EQ(ck_endstrike_available(), 1);
  EXPECT_EQ(asked_record, &records[0]);
  EXPECT_EQ(asked_alt_costume, 0);
}

// ---- The window ----------------------------------------------------------------------------

// With blood off no window opens: no announcer, nothing waited for, the controllers off, and the
// loser falls with the twitch three times in four.
TEST_F(MatchEnd, WithBloodOffTheLoserFallsAndTwitchesThreeTimesInFour) {
  fake_fighters();
  game_settings.blood_level = 0;
  s32 twitches = 0;
  constexpr s32 RUNS = 400;
  for (u32 seed = 1; seed <= RUNS; ++seed) {
    sgenrand(seed);
    go_into_twitch_death_please = 0;
    f_endstrike_finished = 0;
    turn_controllers_on();
    ck_do_endstrike();  // nothing on this path sleeps
    ASSERT_EQ(f_endstrike_finished, 1);
    ASSERT_EQ(f_endstrike_available, 0);
    ASSERT_NE(g_game_info.flags[1] & GI1_CONTROLLERS_OFF, 0);
    twitches += go_into_twitch_death_please;
  }
  EXPECT_EQ(find_rvproc_pid(PID_ANNOUNCER), nullptr);
  EXPECT_TRUE(delayed_sounds.empty());
  // 300 expected; 40 is more than four standard deviations (8.7).
  EXPECT_NEAR(twitches, RUNS * 3 / 4, 40);
}

// The window's length by the loser's dizziness, no finishing move coming: at most 420 ticks for
// him to become dizzy, then at most 300 while he stays so. The process starts in frame 1 and
// sleeps a tick at a time, so a wait of n ticks from frame f ends in frame f + n.
TEST_F(MatchEnd, TheWindowWaitsForDizzinessAtMost420TicksThen300WhileItLasts) {
  constexpr s32 NEVER = 0;
  const struct {
    const char* what;
    s32 dizzy_from, dizzy_until;
    s32 closes_in;
  } cases[] = {
      {"never dizzy", NEVER, NEVER, 1 + 420},
      {"dizzy from frame 100 on", 100, NEVER, 100 + 300},
      {"dizzy from the start", 1, NEVER, 1 + 300},
      {"dizzy from 100 to 150", 100, 150, 150},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fake_fighters();
    f_endstrike_finished = 1;  // the window clears it
    s32 open_at_200 = -1;
    const s32 closed = run_process(ck_do_endstrike, [&](s32 frame) {
      if (frame == c.dizzy_from) records[1].state = STATE_DIZZY;
      if (frame == c.dizzy_until) records[1].state = 0;
      if (frame == 2) {
        // The announcer, told that the loser is a man.
        rvproc* announcer = find_rvproc_pid(PID_ANNOUNCER);
        ASSERT_NE(announcer, nullptr);
        EXPECT_EQ(pdata_words(pdata_of_proc(announcer))[0], 0);
      }
      if (frame == 120) open_at_200 = f_endstrike_available;
    });
    EXPECT_EQ(closed, c.closes_in);
    EXPECT_EQ(open_at_200, c.closes_in > 120 ? 1 : 0);
    EXPECT_EQ(f_endstrike_available, 0);
    EXPECT_EQ(f_endstrike_finished, 1);  // no finishing move: the loser falls
    destroy_rvprocs_pid(PID_ANNOUNCER);
  }
}

// A finishing move that starts (game state 15) ends the dizzy wait; then the wait for its end:
// the kind's timing (every character's is 1,500 for now), 600 for loser 29, 0 for any other
// kind, cut short when the move ends; then the closing music and 20 ticks.
TEST_F(MatchEnd, AStartedFinisherIsWaitedForByItsKindThenTheMusicCloses) {
  constexpr s32 STARTS = 50, NEVER = 0;
  const struct {
    const char* what;
    s32 kind, loser_character, finished_at;
    s32 done_in;
  } cases[] = {
      {"finisher 1", 1, LOSER_CHARACTER, NEVER, STARTS + 1500 + 20},
      {"the self-finisher", 3, LOSER_CHARACTER, NEVER, STARTS + 1500 + 20},
      {"loser 29", 1, 29, NEVER, STARTS + 600 + 20},
      {"another kind", 7, LOSER_CHARACTER, NEVER, STARTS + 20},
      {"ended at frame 200", 2, LOSER_CHARACTER, 200, 200 + 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fake_fighters();
    info(1).character = c.loser_character;
    s32 closing_music = 0;
    round_services.play_final_endstrike_music = [] { ++closing_music_calls; };
    closing_music_calls = 0;
    const s32 done = run_process(
        ck_do_endstrike,
        [&](s32 frame) {
          if (frame == 1) records[1].state = STATE_DIZZY;
          if (frame == STARTS) {
            f_endstrike_was_done = 1;
            g_game_info.endstrike_kind = c.kind;
            push_game_state(GAME_STATE_FINISHER);
          }
          if (frame == STARTS + 1) closing_music = closing_music_calls;
          if (frame == c.finished_at) f_endstrike_finished = 1;
        },
        2000);
    EXPECT_EQ(done, c.done_in);
    EXPECT_EQ(closing_music, c.kind == 7 ? 1 : 0);
    EXPECT_EQ(closing_music_calls, 1);
    EXPECT_EQ(f_endstrike_available, 0);
    pop_game_state();
    f_endstrike_was_done = 0;
    destroy_rvprocs_pid(PID_ANNOUNCER);
  }
}

// A defeated big boss opens no window and dies his own way, which ends like a finishing move.
TEST_F(MatchEnd, ADefeatedBigBossDiesHisOwnWay) {
  fake_fighters();
  characters[1].flags |= CHAR_BIG_BOSS;
  info(1).character = 29;  // waited up to 600 ticks; his death ends the wait at once
  rvproc* boss = create_rvproc(20, get_rvproc_nostack(nullptr), 0x7102, p_idle, nullptr);
  ASSERT_NE(boss, nullptr);
  info(1).proc = boss;
  const s32 done = run_process(ck_do_endstrike);
  EXPECT_EQ(find_rvproc_pid(PID_ANNOUNCER), nullptr);
  EXPECT_TRUE(boss_death_entered);
  EXPECT_EQ(f_endstrike_was_done, 1);
  EXPECT_GT(done, 20);
  EXPECT_LT(done, 30);  // not the 600 ticks
  EXPECT_TRUE(delayed_sounds.empty());
  f_endstrike_was_done = 0;
  destroy_rvprocs_pid(0x7102);
}

// A capture fight has a finisher only when the board game allows it.
TEST_F(MatchEnd, ACaptureFightAsksTheBoardGame) {
  fake_fighters();
  set_mode_of_play(MODE_OF_PLAY_BOARD_GAME_FIGHT);
  game_settings.blood_level = 0;  // so that nothing sleeps
  f_endstrike_finished = 0;
  const auto installed = round_services.rv_chess_check_for_endstrike;
  round_services.rv_chess_check_for_endstrike = [] { return 0; };
  ck_do_endstrike();
  EXPECT_EQ(f_endstrike_finished, 0);  // nothing happened
  round_services.rv_chess_check_for_endstrike = [] { return 1; };
  ck_do_endstrike();
  EXPECT_EQ(f_endstrike_finished, 1);
  round_services.rv_chess_check_for_endstrike = installed;
}

// ---- A round without a hit ------------------------------------------------------------------

// A round that ends with both lives as they began is an idle game, and the attract mode follows
// (the idle game's call, both players the computer's); practice, a capture fight, an adventure
// fight and a demonstration play on however idle, and a round with a hit plays on too.
TEST_F(MatchEnd, ARoundWithoutAHitEndsTheGameOutsideTheModesThatPlayOn) {
  constexpr s32 IDLE_GAME_SOUND = 16;
  static s32 captures_ended, trials_ended;
  round_services.rv_chess_game_just_ended = [] { ++captures_ended; };
  round_services.trial_end_round = [] {
    ++trials_ended;
    return 1;  // the mission fight goes on
  };
  const struct {
    const char* what;
    s32 mode;
    bool demonstration;
    f32 p2_life;
    s32 over;  // what round_over answers when it returns; -1: it leaves for the attract mode
  } cases[] = {
      {"versus", MODE_OF_PLAY_VERSUS, false, 1.0f, -1},
      {"arcade", MODE_OF_PLAY_ARCADE, false, 1.0f, -1},
      {"versus after a hit", MODE_OF_PLAY_VERSUS, false, 0.5f, 0},
      {"practice", MODE_OF_PLAY_PRACTICE, false, 1.0f, 0},
      {"a capture fight", MODE_OF_PLAY_BOARD_GAME_FIGHT, false, 1.0f, 0},
      {"an adventure fight", MODE_OF_PLAY_ADVENTURE_FIGHT, false, 1.0f, 0},
      {"a demonstration", MODE_OF_PLAY_ARCADE, true, 1.0f, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    set_mode_of_play(c.mode);
    if (c.demonstration) g_game_info.flags[4] |= GI4_ATTRACT_DEMO;
    for (s32 p : {0, 1}) info(p).life = info(p).start_life = 1.0f;
    info(1).life = c.p2_life;
    info(0).control_state = PLYR_CONTROL_HUMAN;
    round_winner = ROUND_DRAW;
    winner = -1;
    captures_ended = trials_ended = 0;
    s32 over = -1;
    ASSERT_GT(run_process([&] { over = round_over(); }), 0);
    g_game_info.flags[4] &= u8(~GI4_ATTRACT_DEMO);
    if (c.over < 0) {
      EXPECT_EQ(entered, (std::vector<std::pair<std::string, s32>>{{kAttract, JUMP_ATTRACT}}));
      EXPECT_EQ(std::count(sounds.begin(), sounds.end(), IDLE_GAME_SOUND), 1);
      EXPECT_EQ(info(0).control_state, PLYR_CONTROL_COMPUTER);
      continue;
    }
    EXPECT_TRUE(body_done);
    EXPECT_TRUE(entered.empty());
    EXPECT_EQ(over, c.over);
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), IDLE_GAME_SOUND), 0);
    EXPECT_EQ(info(0).control_state, PLYR_CONTROL_HUMAN);
    EXPECT_EQ(captures_ended, c.mode == MODE_OF_PLAY_BOARD_GAME_FIGHT ? 1 : 0);
    EXPECT_EQ(trials_ended, c.mode == MODE_OF_PLAY_ADVENTURE_FIGHT ? 1 : 0);
  }
  g_game_info.flags[0] &= u8(~GI0_ROUND_OVER);
  round_winner = -1;
}

// ---- The announcer ---------------------------------------------------------------------------

// The call 20 ticks on (21 for a woman), the pictures grown from 0 in steps of 2/30 side by side
// in the middle of the screen, held while the window is open (at most 90 ticks), faded by 8 a tick
// for 30 ticks and removed a tick later.
TEST_F(MatchEnd, TheAnnouncerCallsGrowsHoldsAndFades) {
  const struct {
    s32 female, window_open;
    s32 sound;
    s32 lives;  // frames
  } cases[] = {
      {0, 1, ANNOUNCER_SOUND_MALE, 16 + 90 + 30 + 1},
      {1, 1, ANNOUNCER_SOUND_FEMALE, 16 + 90 + 30 + 1},
      {0, 0, ANNOUNCER_SOUND_MALE, 16 + 30 + 1},
  };
  // The fighting art, as a fight loads it.
  set_section_memory_scheme(SMM_FIGHTING);
  load_ssf(loading_disc.game_art_bundle);
  load_art_section_language(FIGHTING_ART_SLOT, loading_disc.fighting_art);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.female * 10 + c.window_open);
    delayed_sounds.clear();
    f_endstrike_available = c.window_open;
    ASSERT_NE(proc_create(p_say_end_him, PID_ANNOUNCER), nullptr);
    pdata_words(kiq_generic_pdata)[0] = c.female;
    struct seen_t {
      s32 count;
      f32 scale;
      s32 x[2], y, width, height;
      u8 alpha;
    };
    std::vector<seen_t> seen;
    const s32 lived = frames_until([&] {
      seen_t s{};
      for (rvptr* n = first_rvptr(&screen_obj_list); n; n = next_rvptr(n)) {
        rvhdr* item = n->target.get();
        if (item->vtbl != &vtbl_rvpdata_screen_obj) continue;
        auto* p = reinterpret_cast<rvpdata_screen_obj*>(item);
        if (p->id != 0x201D) continue;
        if (s.count < 2) s.x[s.count] = p->x;
        ++s.count;
        s.scale = p->scale_x;
        s.y = p->y;
        s.width = p->raster ? p->raster->width : 0;
        s.height = p->raster ? p->raster->height : 0;
        s.alpha = p->sprite ? p->sprite->vertices[0].a : 0;
      }
      seen.push_back(s);
      return find_rvproc_pid(PID_ANNOUNCER) == nullptr;
    });
    EXPECT_EQ(lived, c.lives);
    ASSERT_EQ(delayed_sounds.size(), 1u);
    EXPECT_EQ(delayed_sounds[0], std::make_pair(c.sound, 20));
    // Frame 8 shows the eighth step's scale, 14/30; the pair stands centred, left to right.
    const seen_t& grow = seen[7];
    ASSERT_EQ(grow.count, 2);
    EXPECT_FLOAT_EQ(grow.scale, 14.0f / 30.0f);
    const f32 w = f32(grow.width) * 14.0f / 30.0f;
    EXPECT_NEAR(f32(grow.x[0] + grow.x[1]) + w, f32(screen_width), 2.0f);  // equal widths
    EXPECT_NEAR(std::abs(grow.x[0] - grow.x[1]), w, 1.0f);
    EXPECT_NEAR(f32(grow.y), (f32(screen_height) - f32(grow.height) * 14.0f / 30.0f) / 2, 1.0f);
    EXPECT_EQ(seen[15].scale, 1.0f);
    // The fade's last tick: 255 less 30 steps of 8.
    EXPECT_EQ(seen[lived - 2].alpha, 255 - 8 * 30);
    EXPECT_EQ(seen[lived - 1].count, 0);
  }
  f_endstrike_available = 0;
}

// ---- Join-in ---------------------------------------------------------------------------------

TEST_F(MatchEnd, JoiningInIsForTheFightsAndThePuzzleOutsideTheirOwnModes) {
  const struct {
    s32 mode, state, ok;
  } cases[] = {
      {MODE_OF_PLAY_ARCADE, GAME_STATE_FIGHT, 1},
      {MODE_OF_PLAY_VERSUS, GAME_STATE_FIGHT, 1},
      {MODE_OF_PLAY_PUZZLE, GAME_STATE_PUZZLE, 1},
      {MODE_OF_PLAY_ARCADE, GAME_STATE_ATTRACT, 0},
      {MODE_OF_PLAY_ARCADE, GAME_STATE_CONTINUE, 0},
      {MODE_OF_PLAY_PRACTICE, GAME_STATE_FIGHT, 0},
      {MODE_OF_PLAY_ADVENTURE, GAME_STATE_FIGHT, 0},
      {MODE_OF_PLAY_ADVENTURE_FIGHT, GAME_STATE_FIGHT, 0},
      {MODE_OF_PLAY_BOARD_GAME_FIGHT, GAME_STATE_FIGHT, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode * 100 + c.state);
    set_mode_of_play(c.mode);
    push_game_state(c.state);
    EXPECT_EQ(ok_to_join_in(), c.ok);
    pop_game_state();
  }
}

// Start on the computer's port in a fight: the fight stops, both players are human, the joining
// player is named by his port, the game holds 60 ticks and fades, and both choose again.
TEST_F(MatchEnd, AJoiningPlayerMakesBothHumanAndBothChooseAgain) {
  const struct {
    s32 state, port;
    const char* line;
    const char* select;
  } cases[] = {
      {GAME_STATE_FIGHT, 1, "PLAYER 2", kSelect},
      {GAME_STATE_FIGHT, 0, "PLAYER 1", kSelect},
      {GAME_STATE_PUZZLE, 1, "PLAYER 2", kPuzzleSelect},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    SetUp();
    push_game_state(c.state);
    g_game_info.flags[0] |= GI0_FIGHTING | GI0_LOADING;
    b_game_timer_off = 0;
    ASSERT_NE(proc_create(do_join_in, PID_JOIN_IN), nullptr);
    pdata_words(kiq_generic_pdata)[0] = c.port;
    s32 frame = 0, paused_at_30 = -1, clock_off_at_30 = -1;
    const s32 frames = frames_until([&] {
      if (++frame == 30) {
        paused_at_30 = (g_game_info.flags[1] & GI1_PAUSED) != 0;
        clock_off_at_30 = b_game_timer_off;
      }
      return !entered.empty();
    });
    ASSERT_GT(frames, 60);
    EXPECT_EQ(paused_at_30, 1);  // the fight holds while the texts show
    EXPECT_EQ(clock_off_at_30, 1);
    EXPECT_EQ(entered, (std::vector<std::pair<std::string, s32>>{{c.select, JUMP_SELECT}}));
    EXPECT_EQ(info(0).control_state, PLYR_CONTROL_JOINED);
    EXPECT_EQ(info(1).control_state, PLYR_CONTROL_JOINED);
    EXPECT_EQ(g_game_info.human_players, 2);
    EXPECT_EQ(g_game_info.flags[1] & GI1_PAUSED, 0);
    EXPECT_EQ(sounds, std::vector<s32>{JOIN_IN_SOUND});
    EXPECT_STREQ(join_in_player_text(), c.line);
  }
}

TEST_F(MatchEnd, StartOnTheDemonstrationLeavesForTheAttractMode) {
  push_game_state(GAME_STATE_ATTRACT);
  ASSERT_NE(proc_create(do_join_in, PID_JOIN_IN), nullptr);
  const s32 frames = frames_until([] { return !entered.empty(); });
  EXPECT_GT(frames, 30);
  EXPECT_EQ(entered, (std::vector<std::pair<std::string, s32>>{{kAttract, JUMP_ATTRACT}}));
  EXPECT_EQ(sounds, (std::vector<s32>{JOIN_IN_SOUND, JOIN_IN_DEMO_SOUND}));
  EXPECT_EQ(info(0).control_state, PLYR_CONTROL_COMPUTER);
}

TEST_F(MatchEnd, AJoinInOutsideAFightStopsTheClockAndEnds) {
  push_game_state(GAME_STATE_CONTINUE);
  b_game_timer_off = 0;
  ASSERT_NE(proc_create(do_join_in, PID_JOIN_IN), nullptr);
  EXPECT_EQ(frames_until([] { return find_rvproc_pid(PID_JOIN_IN) == nullptr; }), 1);
  EXPECT_EQ(b_game_timer_off, 1);
  EXPECT_TRUE(entered.empty());
  EXPECT_EQ(info(0).control_state, PLYR_CONTROL_COMPUTER);
}

// ---- Continue --------------------------------------------------------------------------------

// Nobody answers the continue screen: ten steps of 70 ticks once the screen's slot has loaded,
// then the profiles saved and the main menu; the losses in a row start again.
TEST_F(MatchEnd, TenUnansweredContinueStepsEndInTheMainMenu) {
  winner = ROUND_WINNER_P2;
  g_GameLossesInARow = 3;
  game_save_loop_count = 2;
  continue_timer = -1;
  body = [] { jump_sleep(do_continue, 0.0f); };
  ASSERT_NE(proc_create(p_driver, PID_DRIVER), nullptr);
  s32 start = 0, state = -1;
  std::vector<s32> timer;  // every 70 frames from the countdown's start
  for (s32 frame = 1; frame <= 3000 && entered.empty(); ++frame) {
    game_frame_logic();
    if (!start && continue_timer == CONTINUE_SECONDS) {
      start = frame;
      state = get_game_state();
    }
    if (start && (frame - start) % 70 == 0 && timer.size() < 11) timer.push_back(continue_timer);
  }
  ASSERT_EQ(entered, (std::vector<std::pair<std::string, s32>>{{kMainMenu, JUMP_ATTRACT}}));
  EXPECT_EQ(state, GAME_STATE_CONTINUE);
  EXPECT_EQ(pause_player, 0);
  EXPECT_EQ(timer, (std::vector<s32>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
  EXPECT_EQ(g_GameLossesInARow, 0);
  EXPECT_EQ(game_save_loop_count, 0);
}

TEST_F(MatchEnd, AContinueGoesBackToTheSelectScreen) {
  const struct {
    s32 mode;
    const char* select;
  } cases[] = {{MODE_OF_PLAY_ARCADE, kSelect}, {MODE_OF_PLAY_PUZZLE, kPuzzleSelect}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.select);
    SetUp();
    set_mode_of_play(c.mode);
    winner = ROUND_WINNER_P1;
    g_GameLossesInARow = 3;
    run_process([] { jump_sleep(do_continue, 0.0f); },
                [](s32 frame) {
                  if (frame == 100) target_game_mode = TARGET_GAME_MODE_CONTINUE;
                },
                400);
    EXPECT_EQ(entered, (std::vector<std::pair<std::string, s32>>{{c.select, JUMP_SELECT}}));
    EXPECT_EQ(pause_player, 1);
    EXPECT_EQ(get_continue_timer(), 8);  // answered during the second step
    EXPECT_EQ(g_GameLossesInARow, 4);
  }
}

// ---- The ladder's ending ---------------------------------------------------------------------

TEST_F(MatchEnd, ACompletedLadderUnlocksTheWinnersEndingAndShowsTheChampion) {
  set_profile_to_default(&p2_profile);
  set_profile_to_default(&p1_profile);
  winner = ROUND_WINNER_P2;
  info(0).control_state = info(1).control_state = PLYR_CONTROL_HUMAN;
  info(1).character = 5;
  g_game_info.flags[1] |= GI1_LADDER_COMPLETE;
  game_save_loop_count = 3;
  run_process([] { jump_sleep(p_do_ending, 0.0f); });
  EXPECT_EQ(entered, (std::vector<std::pair<std::string, s32>>{{kChampion, JUMP_ENDINGS}}));
  EXPECT_EQ(winner_for_ending, 1);
  EXPECT_EQ(char_for_ending, 5);
  EXPECT_EQ(info(0).control_state, PLYR_CONTROL_COMPUTER);
  EXPECT_EQ(info(1).control_state, PLYR_CONTROL_HUMAN);
  EXPECT_EQ(is_mark_as_unlocked(&p2_profile, UNLOCK_ENDING, 5), 1);
  EXPECT_EQ(is_mark_as_unlocked(&p1_profile, UNLOCK_ENDING, 5), 0);
  EXPECT_EQ(g_game_info.flags[1] & GI1_LADDER_COMPLETE, 0);
  EXPECT_EQ(game_save_loop_count, 0);
}

// A match between two humans after a paid wager: the result's text shows the payment and asks for
// the profiles' save at the match's end, and the wager starts afresh; without a payment, or with
// one human, nothing is asked for.
TEST_F(MatchEnd, AMatchAfterAPaidWagerAsksForTheProfilesSave) {
  static s32 wagers_started;
  round_services.init_wagering = [] { ++wagers_started; };
  struct {
    s32 humans, paid, save_count;
  } const cases[] = {{2, 300, 5}, {2, 0, 1}, {1, 300, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.humans * 1000 + c.paid);
    fake_fighters();
    info(0).control_state = PLYR_CONTROL_HUMAN;
    info(1).control_state = c.humans == 2 ? PLYR_CONTROL_HUMAN : PLYR_CONTROL_COMPUTER;
    info(1).life = 0.0f;
    round_winner = ROUND_WINNER_P1;
    g_game_info.flags[1] |= GI1_MATCH_DECIDED;
    g_game_info.bet_paid = c.paid;
    game_save_loop_count = 1;
    wagers_started = 0;
    ASSERT_GT(run_process(do_win_effect), 0);
    EXPECT_EQ(game_save_loop_count, c.save_count);
    EXPECT_EQ(wagers_started, c.save_count == 5 ? 1 : 0);
  }
  g_game_info.flags[1] &= u8(~GI1_MATCH_DECIDED);
  g_game_info.bet_paid = 0;
  game_save_loop_count = 0;
  round_winner = -1;
}

}  // namespace

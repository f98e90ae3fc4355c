// flow_test.cpp -- the puzzle mode's flow in a harness: the sample disc's script loaded into the
// mode's slot, the mode process run frame by frame from its set-up to its exit (headless, the
// display's entries left null), with the boards' state functions replaced where a round's end
// must be chosen; and the sequence checks, the exit table, the profile counters and the music
// fade on their own.

#include <fstream>
#include <sstream>

#include "fight/game/game_info.h"
#include "fight/gameutil/gameutil.h"
#include "fight/round/round.h"
#include "frontend/client/client.h"
#include "kernel/math/mtrand2.h"
#include "saves/card/memcard.h"
#include "tests/kernel/script/rv_cmdscript_fixture.h"
#include "tests/puzzle/puzzle_fixture.h"

namespace {

// If the file cannot be opened, no error is raised here and the text comes back empty, so the
// asserts in SetUp are the first place a wrong DF_SOURCE_DIR can show.
std::string sample_script_text() {
  std::ifstream in(std::string(DF_SOURCE_DIR) + "/sample/puzzle/puzzle_fraxa.rvs");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

s32 loses(pz_board*, pz_board*) { return 0; }
s32 plays_on(pz_board*, pz_board*) { return 1; }

// A null entry means that no jump has been asked for yet; until_jump waits on it.
struct jump_record {
  s32 mode = -1;
  rvproc_entry* entry = nullptr;
};

// The replaced mode_jump records its entry instead of running it, so the tests tell the ladder and
// attract destinations apart by comparing these addresses.
f32 p_test_ladder() { return -1.0f; }
f32 p_test_continue() { return -1.0f; }
f32 p_test_attract() { return -1.0f; }

// The recorders are static because the service entries are plain function pointers: lambdas
// without captures cannot reach the fixture object. Static values outlive a test, so SetUp resets
// them. The exception is wager_kind, which a test that relies on it sets for itself.
class PuzzleFlow : public KernelTest {
 protected:
  static inline std::vector<pz_event_record> events;
  static inline jump_record jumped;
  static inline s32 attract_page = -1;
  static inline s32 ladder_advances = 0;
  static inline s32 wager_kind = 1;
  rvproc* mode = nullptr;

  void SetUp() override {
    KernelTest::SetUp();
    init_cmdscript_system();
    cmo* script = load_text(PZ_SCRIPT_SLOT, sample_script_text(), PZ_SCRIPT_NAME);
    ASSERT_NE(script, nullptr);
    ASSERT_TRUE(pz_read_mode_tables(script, &puzzle_array_table_local));
    // Installed before the replacements below, so that they have the last word on the entries they
    // share.
    puzzle_install();  // the computer players' entries
    // No disc here: the display's art is left out (its entries null, the set-up goes on).
    puzzle_services.make_display = nullptr;
    puzzle_services.remove_display = nullptr;
    puzzle_services.show_win_marker = nullptr;
    puzzle_services.show_score = nullptr;
    puzzle_services.show_count = nullptr;
    puzzle_services.show_message = nullptr;
    puzzle_services.background_alpha = nullptr;
    events.clear();
    jumped = {};
    attract_page = -1;
    ladder_advances = 0;
    puzzle_services.fighter_event = [](const pz_event_record* e) { events.push_back(*e); };
    puzzle_services.mode_jump = [](s32 m, rvproc_entry* entry) { jumped = {m, entry}; };
    puzzle_services.p_ladder_select = p_test_ladder;
    puzzle_services.do_continue = p_test_continue;
    // The first advance answers 0 and later ones answer 1, so a test that wins one match sees an
    // unfinished ladder.
    puzzle_services.advance_ladder_position = [] { return ++ladder_advances > 1 ? 1 : 0; };
    puzzle_services.wager_kind = [] { return wager_kind; };
    main_loop_services.p_attract_mode = p_test_attract;
    rv_services.atm_reset_current_page = [](s32 page) { attract_page = page; };
    g_game_info = {};
    init_bet_info_struct();
    // With two rounds to win, two end_round calls with the same loser decide a match.
    set_game_option(GAME_OPTION_PUZZLE_ROUNDS_TO_WIN, 2);
    set_game_option(GAME_OPTION_BLOOD_LEVEL, 0);
    set_game_option(GAME_OPTION_PUZZLE_DIFFICULTY, 2);
    p1_profile = {};
    p2_profile = {};
    p1_profile_status = p2_profile_status = 0;
    game_save_loop_count = 0;
    pz_loss_in_a_row = 0;
    // The default pairing. A test that wants another calls players again before start.
    players(PLYR_CONTROL_HUMAN, PLYR_CONTROL_COMPUTER);
    // A fixed seed makes the random draws repeat from run to run.
    sgenrand(11);
  }
  void TearDown() override {
    // A mode that reached its exit has already cleared puzzle_ctrl. A test that points it at its
    // own static control must null it again before returning, or this would destroy an object the
    // mode never made.
    if (puzzle_ctrl) minigame_puzzlefighter_destroy();
    __mini_game_display_ctrl = 0;
    KernelTest::TearDown();
    unload_script(PZ_SCRIPT_SLOT);
  }

  // The initialisation comes first so that the fields set after it stand. A human gets the port of
  // his own number and a computer player gets NO_PORT.
  static void players(s32 first, s32 second) {
    const s32 control[2] = {first, second};
    for (s32 p = 0; p < 2; ++p) {
      plyr_info_struct& info = g_game_info.players[p];
      init_plyr_info_struct(&info);
      info.plyr_num = p;
      info.character = p == 0 ? 0 : 2;
      info.control_state = control[p];
      info.port = control[p] == PLYR_CONTROL_HUMAN ? p : NO_PORT;
    }
  }

  // The mode process from its set-up, as the loading leaves it.
  static f32 p_test_mode() {
    // This relies on jump_sleep not returning: otherwise a failed set-up would run on into the
    // play process, and the function would end without a value.
    if (!minigame_puzzlefighter_setup()) jump_sleep(p_pz_mode_exit, 0.0f);
    jump_sleep(p_puzzle_fighter_real_one, 0.0f);
  }
  // This creates the process and runs no frames itself, so callers go through until_play,
  // end_round or run_until before they read puzzle_ctrl.
  void start() {
    mode = _create_rvproc_generic_bigstack(0x6000, 10, p_test_mode, 0, nullptr);
    ASSERT_NE(mode, nullptr);
  }
  // The display's part of a drawn frame: its counters, and the copies of the pieces that move
  // them down (into closed writers: no piece effects are made here).
  static void display_frame() {
    // run_until keeps drawing after the mode has torn itself down, so a missing display or control
    // is a normal case here.
    if (!__mini_game_display_ctrl || !puzzle_ctrl) return;
    render_minigame_list();
    for (pz_board& board : puzzle_ctrl->boards) {
      pzpfx_copy_puzzleblocks(&board);
      pzpfx_copy_playpieces(&board);
    }
  }
  // Frames until the test holds or `most` frames ran; whether it held.
  template <class Test>
  bool run_until(Test test, s32 most = 5000) {
    // The test is tried before each frame, so a condition that already holds costs no frame. The
    // check after the loop covers the last one: with `most` at 1, the test is tried, one frame
    // runs, and the test is tried again.
    for (s32 i = 0; i < most; ++i) {
      if (test()) return true;
      frame();
      display_frame();
    }
    return test();
  }
  // Frames until a round's play starts.
  bool until_play() {
    // The control is null before the set-up and after the exit, so it is checked before its flags
    // are read.
    return run_until([] { return puzzle_ctrl && (puzzle_ctrl->mode_flags & PZ_MOVES_ACCEPTED); });
  }
  bool until_jump() {
    // The limit is above the default because a match's end and exit may have to play out first.
    // The record is cleared in SetUp alone, so a second wait in one test would return at once on
    // the first jump.
    return run_until([] { return jumped.entry != nullptr; }, 20000);
  }
  // Plays the round out: the moves pressed, and the boards' fates chosen.
  void end_round(pz_state_fn first, pz_state_fn second, bool pressed = true) {
    ASSERT_TRUE(until_play());
    if (pressed) puzzle_ctrl->mode_flags |= PZ_BUTTON_PRESSED;
    puzzle_ctrl->boards[0].state = first;
    puzzle_ctrl->boards[1].state = second;
    // Waiting for the flag to drop matters: an until_play straight afterwards would otherwise
    // succeed on the round that was just decided. An assert in this helper leaves the helper, not
    // the calling test.
    ASSERT_TRUE(run_until([] { return !(puzzle_ctrl->mode_flags & PZ_MOVES_ACCEPTED); }));
  }
  // A negative player number takes the events of both players, in the order they were sent.
  static std::vector<s32> event_list(s32 player = -1) {
    std::vector<s32> out;
    for (const pz_event_record& e : events)
      if (player < 0 || e.player == player) out.push_back(e.event);
    return out;
  }
  static s32 count(s32 event) {
    s32 n = 0;
    for (const pz_event_record& e : events) n += e.event == event;
    return n;
  }
};

TEST_F(PuzzleFlow, SampleScriptHoldsTheModesTables) {
  const pz_mode_tables& t = puzzle_array_table_local;
  EXPECT_EQ(t.super_move_rows, PZ_SUPER_MOVES);
  ASSERT_EQ(t.arena_rows, PZ_ARENAS);
  for (s32 arena = 0; arena < PZ_ARENAS; ++arena) EXPECT_EQ(t.arenas[arena].hazard, arena);
  ASSERT_GT(t.sequence_rows, 0);
  for (s32 row = 0; row < t.sequence_rows; ++row) {
    const s32* values = t.sequences[row].sequence;
    bool specials = false;
    EXPECT_GT(pz_validate_sequence(values, 64, &specials), 8) << row;
  }
  // The id holds the slot number plus one in its upper half and the text number in the lower 16
  // bits. Slot 3 and text 5, for example, would give 0x40005.
  EXPECT_STREQ(get_string_by_id((PZ_SCRIPT_SLOT + 1) << 16 | PZ_TEXT_WINS), "%d WINS");
}

TEST_F(PuzzleFlow, SequencesAreRefusedWhenEmptySpecialsOnlyOrBad) {
  struct row {
    std::vector<s32> values;
    s32 length;
    bool specials;
  };
  // An accepted length counts the values before the -1, specials included: {0xF000, 9, 5, -1}
  // gives 3. Values such as 0, 10 and 0xF001 refuse the whole sequence even when ordinary values
  // precede them.
  const row rows[] = {
      {{1, 2, 3, -1, 0}, 3, false},
      {{0xF000, 9, 5, -1}, 3, true},
      {{1, 2, 3}, 3, false},  // no end: the table's rows bound it
      {{-1}, -1, false},      // empty
      {{}, -1, false},
      {{9, 9, -1}, -1, true},  // specials only
      {{1, 0, 2, -1}, -1, false},
      {{1, 10, -1}, -1, false},
      {{1, 0xF001, -1}, -1, false},
  };
  for (const row& r : rows) {
    // Starts as the opposite of the expected answer, so a validator that never writes the flag
    // fails the check. For refused rows the flag is not compared.
    bool specials = !r.specials;
    EXPECT_EQ(pz_validate_sequence(r.values.data(), static_cast<s32>(r.values.size()), &specials),
              r.length);
    if (r.length >= 0) {
      EXPECT_EQ(specials, r.specials);
    }
  }
}

TEST_F(PuzzleFlow, ExitTable) {
  struct row {
    bool demo, computer, human_won, ladder_finished;
    pz_exit_route route;
  };
  // The demonstration outranks the other inputs. Against the computer, a win leads to the ladder
  // or, once that is finished, the credits, and a loss leads to the continue screen. Between two
  // humans the last two inputs change nothing.
  const row rows[] = {
      {true, true, true, false, PZ_EXIT_ATTRACT},    {false, true, true, false, PZ_EXIT_LADDER},
      {false, true, true, true, PZ_EXIT_CREDITS},    {false, true, false, false, PZ_EXIT_CONTINUE},
      {false, false, false, false, PZ_EXIT_PSELECT}, {false, false, true, true, PZ_EXIT_PSELECT},
  };
  for (const row& r : rows)
    EXPECT_EQ(pz_exit_destination(r.demo, r.computer, r.human_won, r.ladder_finished), r.route);
}

TEST_F(PuzzleFlow, HumanBeatsTheComputerIsPaidCountedAndGoesToTheLadder) {
  p1_profile_status = 1;
  auto* stats = reinterpret_cast<pz_profile_stats*>(p1_profile.puzzle_counters);
  // One counter starts at its cap to show that another win does not push it over, and the best
  // chain starts at 3 so that the 7 set below must replace it.
  stats->computer_wins = PZ_STAT_MAX;
  stats->best_chain = 3;
  g_game_info.award_kind = 2;
  g_game_info.award_amount = 40;
  g_game_info.players[0].puzzle_count = 3;
  start();
  ASSERT_TRUE(until_play());
  // The win count through the disc's text 5; the second player has none and no caption.
  EXPECT_STREQ(puzzle_ctrl->caption_text[0], "3 WINS");
  EXPECT_STREQ(puzzle_ctrl->caption_text[1], "");
  end_round(plays_on, loses);
  ASSERT_TRUE(until_play());
  EXPECT_EQ(puzzle_ctrl->boards[0].round_wins, 1);
  EXPECT_EQ(puzzle_ctrl->boards[1].round_wins, 0);
  EXPECT_TRUE(puzzle_ctrl->boards[1].board_flags & PZ_COMPUTER);
  EXPECT_FALSE(puzzle_ctrl->boards[0].board_flags & PZ_COMPUTER);
  puzzle_ctrl->boards[0].best_chain = 7;
  end_round(plays_on, loses);
  ASSERT_TRUE(until_jump());

  // The match's start, two rounds won by the first player, the end and the exit.
  const std::vector<s32> start = {20, 19, 13, 0};
  const std::vector<s32> all = event_list();
  // Fatal, because the comparison below reads four events from the front and would run past the
  // end of a shorter list.
  ASSERT_GE(all.size(), 4u);
  EXPECT_EQ(std::vector<s32>(all.begin(), all.begin() + 4), start);
  EXPECT_EQ(count(2), 2);
  EXPECT_EQ(count(11), 1);
  EXPECT_EQ(count(14), 1);
  EXPECT_EQ(count(18), 1);
  EXPECT_EQ(all.back(), 3);
  for (const pz_event_record& e : events)
    if (e.event == 2 || e.event == 11 || e.event == 14) {
      EXPECT_EQ(e.player, 0);
    }
  // The second event, 19, carries the arena's hazard as a float in its first value.
  EXPECT_FLOAT_EQ(events[1].a, static_cast<f32>(pz_start.hazard));

  EXPECT_EQ(jumped.mode, JUMP_MENUS);
  EXPECT_EQ(jumped.entry, p_test_ladder);
  // The same player is 0 in the events and 1 here, so the two numberings must not be mixed.
  EXPECT_EQ(winner, 1);
  EXPECT_EQ(ladder_advances, 1);
  EXPECT_EQ(p1_profile.wallet[2], 40u);
  EXPECT_EQ(stats->computer_wins, PZ_STAT_MAX);
  EXPECT_EQ(stats->computer_losses, 0u);
  EXPECT_EQ(stats->best_chain, 7u);
  EXPECT_EQ(g_game_info.players[0].puzzle_count, 4);
  EXPECT_EQ(g_game_info.players[1].puzzle_count, 0);
  EXPECT_EQ(puzzle_ctrl, nullptr);
  EXPECT_EQ(__mini_game_display_ctrl, 0);
  EXPECT_EQ(game_save_loop_count, 0);  // saved on the way to the ladder
}

// The computer's pace: both boards fall every 10n ticks, n = 8 - skill - difficulty within 1 to 6,
// halved above difficulty 2; in play both fall a tick faster every 602 ticks, down to 5.
TEST_F(PuzzleFlow, TheComputersSkillSetsTheFallAndPlayQuickensEvery602Ticks) {
  struct row {
    s32 rung, difficulty, fall;
  };
  // The rows fit a skill equal to the rung. Rung 6 at difficulty 2 gives 0, raised to 1, so 10
  // ticks; rung 0 at difficulty 0 gives 8, lowered to 6, so 60. Rung 0 at difficulty 3 gives 5, so
  // 50 ticks, halved to 25.
  const row rows[] = {{0, 2, 60}, {3, 2, 30}, {6, 2, 10}, {0, 0, 60}, {0, 3, 25}, {2, 4, 10}};
  start();
  ASSERT_TRUE(until_play());
  for (const row& r : rows) {
    // Static so that the lambda can read it without a capture and still convert to a function
    // pointer.
    static s32 rung;
    rung = r.rung;
    puzzle_services.ladder_rung = [] { return rung; };
    set_game_option(GAME_OPTION_PUZZLE_DIFFICULTY, r.difficulty);
    puzzle_fighter_mode_clear();
    EXPECT_EQ(puzzle_ctrl->boards[0].fall_interval, r.fall) << r.rung << " " << r.difficulty;
    EXPECT_EQ(puzzle_ctrl->boards[1].fall_interval, r.fall) << r.rung << " " << r.difficulty;
  }

  pz_ctrl* ctrl = puzzle_ctrl;
  // Counting from zero puts the first quickening on tick 602 exactly.
  ctrl->speed_up_ticks = 0;
  ctrl->boards[0].state = ctrl->boards[1].state = plays_on;
  // Three quickenings take the second board from 30 to 27. This one goes 7, 6, 5 and then stays at
  // the floor of 5.
  ctrl->boards[0].fall_interval = 7;
  ctrl->boards[1].fall_interval = 30;
  std::vector<s32> quickened;
  for (s32 tick = 1; tick <= 1806; ++tick) {
    const s32 before = ctrl->boards[1].fall_interval;
    ASSERT_EQ(pz_mode_play_tick(ctrl), 1);
    if (ctrl->boards[1].fall_interval != before) quickened.push_back(tick);
  }
  EXPECT_EQ(quickened, (std::vector<s32>{602, 1204, 1806}));
  EXPECT_EQ(ctrl->boards[1].fall_interval, 27);
  EXPECT_EQ(ctrl->boards[0].fall_interval, 5);
}

TEST_F(PuzzleFlow, BothBoardsToppingOutTogetherReplayTheRound) {
  start();
  end_round(loses, loses);
  // Play starting again is the proof of a replay, and the zero counts below show that no win was
  // awarded to either side.
  ASSERT_TRUE(until_play());
  EXPECT_EQ(puzzle_ctrl->boards[0].round_wins, 0);
  EXPECT_EQ(puzzle_ctrl->boards[1].round_wins, 0);
  EXPECT_EQ(count(2), 0);
  EXPECT_EQ(count(11), 0);
  EXPECT_EQ(count(18), 1);
  EXPECT_EQ(jumped.entry, nullptr);
}

TEST_F(PuzzleFlow, ARoundWithoutPressesGoesToTheAttractMode) {
  start();
  end_round(plays_on, loses, false);
  ASSERT_TRUE(until_jump());
  EXPECT_EQ(jumped.mode, JUMP_ATTRACT);
  EXPECT_EQ(jumped.entry, p_test_attract);
  EXPECT_EQ(attract_page, 1);
  EXPECT_TRUE(g_game_info.flags[4] & GI4_ATTRACT_DEMO);
}

TEST_F(PuzzleFlow, TheComputerBeatsTheHumanWhoContinues) {
  p1_profile_status = 1;
  start();
  end_round(loses, plays_on);
  end_round(loses, plays_on);
  // The continue screen runs in the mode's own process.
  ASSERT_TRUE(run_until([] { return !puzzle_ctrl; }));
  // Two more frames give a wrongly requested jump the time to show itself before the entry is
  // checked.
  run_frames(2);
  EXPECT_EQ(jumped.entry, nullptr);
  EXPECT_EQ(count(3), 1);
  const auto* stats = reinterpret_cast<pz_profile_stats*>(p1_profile.puzzle_counters);
  EXPECT_EQ(stats->computer_losses, 1u);
  EXPECT_EQ(pz_loss_in_a_row, 1);
}

TEST_F(PuzzleFlow, TwoHumansWagerTheWinnerIsPaidTwiceTheBet) {
  players(PLYR_CONTROL_HUMAN, PLYR_CONTROL_HUMAN);
  p1_profile_status = p2_profile_status = 1;
  g_game_info.bet_amount = 25;
  wager_kind = 1;
  start();
  end_round(loses, plays_on);
  end_round(loses, plays_on);
  ASSERT_TRUE(until_jump());
  EXPECT_EQ(jumped.entry, SERVICE(menu_services, p_pz_pselect));
  // The wallet starts empty, so 50 is the stake of 25 paid twice, while the wager totals count the
  // 25 that changed hands. All three use wager_kind as their index.
  EXPECT_EQ(p2_profile.wallet[1], 50u);
  EXPECT_EQ(p2_profile.won_by_wager[1], 25u);
  EXPECT_EQ(p1_profile.lost_by_wager[1], 25u);
  const auto* first = reinterpret_cast<pz_profile_stats*>(p1_profile.puzzle_counters);
  const auto* second = reinterpret_cast<pz_profile_stats*>(p2_profile.puzzle_counters);
  EXPECT_EQ(first->human_losses, 1u);
  EXPECT_EQ(second->human_wins, 1u);
}

TEST_F(PuzzleFlow, TheDemonstrationEndsAfter1800TicksOfPlay) {
  players(PLYR_CONTROL_COMPUTER, PLYR_CONTROL_COMPUTER);
  g_game_info.flags[4] |= GI4_ATTRACT_DEMO;
  start();
  ASSERT_TRUE(until_play());
  for (pz_board& board : puzzle_ctrl->boards) {
    EXPECT_TRUE(board.board_flags & PZ_COMPUTER);
    EXPECT_EQ(board.ai_skill, 2);
    // With both boards held in play, the demonstration's clock is what ends the round.
    board.state = plays_on;
  }
  const u32 play_start = frames;
  ASSERT_TRUE(run_until([] { return !puzzle_ctrl; }));
  EXPECT_NEAR(static_cast<s32>(frames - play_start), PZ_DEMO_TICKS, 2);
  ASSERT_TRUE(until_jump());
  EXPECT_EQ(jumped.mode, JUMP_ATTRACT);
}

TEST_F(PuzzleFlow, ASeededDemonstrationOfTheComputerPlayersCompletes) {
  players(PLYR_CONTROL_COMPUTER, PLYR_CONTROL_COMPUTER);
  g_game_info.flags[4] |= GI4_ATTRACT_DEMO;
  start();
  ASSERT_TRUE(until_play());
  const u32 play_start = frames;
  ASSERT_TRUE(run_until([] { return !puzzle_ctrl; }));
  // Either a board topped out and won the one round of a demonstration, or the time ran out.
  const u32 played = frames - play_start;
  // Event 14 marks a won match, so its count tells the two endings apart: a win must come before
  // the limit, and without one the full time must have passed.
  if (count(14) == 1)
    EXPECT_LT(played, u32(PZ_DEMO_TICKS));
  else
    EXPECT_NEAR(s32(played), PZ_DEMO_TICKS, 2);
  EXPECT_GT(count(24), 4);  // the boards played: pairs were drawn after the first ones
  ASSERT_TRUE(until_jump());
  EXPECT_EQ(jumped.mode, JUMP_ATTRACT);
}

TEST_F(PuzzleFlow, TheMusicFadesByHundredthsAndStopsAtTheBottom) {
  static pz_ctrl ctrl;
  ctrl = {};
  puzzle_ctrl = &ctrl;
  ctrl.music_volume = 0.98f;
  pz_start_music_fade(1.0f);
  run_frames(1);
  EXPECT_NEAR(ctrl.music_volume, 0.99f, 1e-5f);
  // One more step reaches 1.0 and the fade then ends its own process; the spare frames would
  // expose a volume that climbs past the target.
  run_frames(5);
  EXPECT_FLOAT_EQ(ctrl.music_volume, 1.0f);
  EXPECT_EQ(find_rvproc_pid(PID_PZ_MUSIC_FADE), nullptr);
  ctrl.music_volume = 0.015f;
  // An arbitrary non-zero mark. The volume goes from 0.015 to 0.005, and the next step would pass
  // zero, so it is held at 0 and the music is cleared in that same frame, not earlier.
  g_puzzle_music = 77;
  pz_start_music_fade(0.0f);
  run_frames(1);
  EXPECT_NEAR(ctrl.music_volume, 0.005f, 1e-5f);
  EXPECT_EQ(g_puzzle_music, 77u);
  run_frames(1);
  EXPECT_EQ(ctrl.music_volume, 0.0f);
  EXPECT_EQ(g_puzzle_music, 0u);
  // The list is emptied and the pointer cleared by hand because this control is a static of the
  // test and not one the mode set up.
  destroy_list(&ctrl.processes);
  puzzle_ctrl = nullptr;
}

TEST_F(PuzzleFlow, ProfileCountersStopAt999999) {
  static pz_ctrl ctrl;
  ctrl = {};
  puzzle_ctrl = &ctrl;
  pz_profile_stats first{}, second{};
  first = {PZ_STAT_MAX, 0, 0, 0, 10, PZ_STAT_MAX - 1};
  second = {0, 0, PZ_STAT_MAX - 1, PZ_STAT_MAX, 0, 0};
  ctrl.boards[0].profile_stats = &first;
  ctrl.boards[1].profile_stats = &second;
  // One round against two makes the second player the winner of the first update; the 3 set
  // further down turns the result round for the second update.
  ctrl.boards[0].round_wins = 1;
  ctrl.boards[1].round_wins = 2;
  // Far above the cap, so the stored best must be cut to PZ_STAT_MAX. The chain of 4 is below the
  // stored 10 and must leave it alone.
  ctrl.boards[0].best_attack = 2000000;
  ctrl.boards[0].best_chain = 4;
  pz_update_plyr_profile_status();  // two humans: both change
  EXPECT_EQ(first.human_losses, 1u);
  EXPECT_EQ(first.best_attack, PZ_STAT_MAX);
  EXPECT_EQ(first.best_chain, 10u);
  EXPECT_EQ(second.human_wins, PZ_STAT_MAX);
  ctrl.boards[1].board_flags |= PZ_COMPUTER;
  ctrl.boards[0].round_wins = 3;
  pz_update_plyr_profile_status();  // against the computer: only the human's
  EXPECT_EQ(first.computer_wins, PZ_STAT_MAX);
  EXPECT_EQ(second.human_wins, PZ_STAT_MAX);
  EXPECT_EQ(second.computer_losses, 0u);
  puzzle_ctrl = nullptr;
}

}  // namespace

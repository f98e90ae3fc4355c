// game_test.cpp -- whole board games on the sample disc in the started program, headless and
// unpaced, with the real capture fights: the attract demo played by two computer sides to its end
// at turn 20, each capture fight fought in the fight runtime and the board rebuilt with its result;
// and a game of two computer sides played until a leader falls, through the statistics screen to
// the main menu. The round trips' times (the board's teardown, the fight's loading, the board's
// restore) are printed. The program is a run meant to repeat, started by the host's start with a
// seed and a save directory of its own, so every run of a seed plays the same game.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "boardgame/boardgame.h"
#include "fight/game/game_info.h"
#include "fight/loading/loading.h"
#include "fight/loop/main_loop.h"
#include "fight/round/round.h"
#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_proc.h"
#include "platform/host.h"
#include "tests/game_started.h"

namespace {

using clock_type = std::chrono::steady_clock;

f32 p_rest() {
  for (;;) rvproc_sleep(1.0f);
}

// The entry of the top-level process, or null.
rvproc_entry* top_entry() {
  rvproc* top = find_rvproc_pid(PID_TOP_LEVEL);
  return top ? top->entry.get() : nullptr;
}

bool board_idle() {
  rvproc* mode = find_rvproc_pid(RVC_MODE_PID);
  return rv_chess_pdata && mode && mode->entry.get() == p_rv_chess_loop;
}

u32 dead_pieces() {
  const rv_chess_save_data& s = board_game_save_data;
  if (rv_chess_pdata)
    return rv_chess_pdata->teams[0]->dead_count + rv_chess_pdata->teams[1]->dead_count;
  return s.sides[0].dead_count + s.sides[1].dead_count;
}

u32 turn() {
  return rv_chess_pdata ? rv_chess_pdata->manager.turn_counter : board_game_save_data.turn_counter;
}

double ms_since(clock_type::time_point t) {
  return std::chrono::duration<double, std::milli>(clock_type::now() - t).count();
}

// What a played game came to: its capture fights, their round trips and the longest wait on the
// board without a turn ending.
struct played {
  s32 fights_started = 0;  // capture fights the fight runtime started
  s32 fights = 0;          // capture fights fought to their end in the fight runtime
  s32 fights_back = 0;     // of them, those after which the board came back
  s32 results_bad = 0;     // board returns without exactly one more piece in a graveyard
  s32 powers_bad = 0;      // fighters back with more power than before or less than 0.03
  s32 lives_bad = 0;       // fighters that began fighting with less than their start life
  s32 lives_part = 0;      // fighters that began fighting with less than a full life
  u32 longest_turn = 0;    // board frames between two turn ends
  u32 last_turn = 0;
  // The slowest of each: from the request on the board (the approach, the fade and the teardown)
  // to the fight's entry, the fight's loading, and the board's restore.
  double teardown_ms = 0, loading_ms = 0, restore_ms = 0;
  bool ended = false;
  s32 frames = 0;  // frames until the end
};

// Runs the board game until the top-level process rests in `end`, at most `limit` frames.
played play(rvproc_entry* end, s32 limit) {
  played p;
  bool in_fight = false, fighting = false;
  u32 dead_before = 0, board_frames = 0, turn_seen = turn();
  u32 fighter_ids[2] = {}, fighter_sides_alive = 0;
  f32 powers_before[2] = {};
  clock_type::time_point teardown_start, loading_start, restore_start;
  bool tearing_down = false, restoring = false;
  for (s32 f = 0; f < limit; ++f) {
    game_frame_logic();
    ai_host_run_frames(3, nullptr);
    p.frames = f + 1;
    if (top_entry() == end) {
      p.ended = true;
      break;
    }
    const bool mode_10 = rv_mode_of_play() == MODE_OF_PLAY_BOARD_GAME_FIGHT;
    if (!tearing_down && !in_fight && rv_chess_pdata &&
        rv_chess_pdata->manager.game_mode == RVC_MODE_FIGHT) {
      tearing_down = true;
      teardown_start = clock_type::now();
    }
    if (mode_10 && !in_fight) {
      in_fight = true;
      ++p.fights_started;
      fighting = false;
      if (tearing_down) p.teardown_ms = std::max(p.teardown_ms, ms_since(teardown_start));
      tearing_down = false;
      loading_start = clock_type::now();
      dead_before = dead_pieces();
      for (s32 s = 0; s < 2; ++s) {
        fighter_ids[s] = board_game_save_data.fighter_ids[s];
        powers_before[s] = board_game_save_data.fighter_powers[s];
      }
    }
    if (in_fight && !fighting && (g_game_info.flags[0] & GI0_FIGHTING)) {
      fighting = true;
      p.loading_ms = std::max(p.loading_ms, ms_since(loading_start));
      // Each fighter starts from its piece's power (its opponent's for a lone shape shifter),
      // raised only by the advantage banners.
      for (const plyr_info_struct& info : g_game_info.players) {
        if (info.life < info.start_life - 1e-6f) ++p.lives_bad;
        if (info.life < 1.0f) ++p.lives_part;
      }
    }
    if (in_fight && !mode_10) {
      in_fight = false;
      ++p.fights;
      restoring = true;
      restore_start = clock_type::now();
    }
    if (restoring && board_idle()) {
      restoring = false;
      ++p.fights_back;
      p.restore_ms = std::max(p.restore_ms, ms_since(restore_start));
      if (dead_pieces() != dead_before + 1) ++p.results_bad;
      // The fighter still on the board never gained power and kept at least 0.03.
      fighter_sides_alive = 0;
      for (s32 s = 0; s < 2; ++s) {
        const rv_chess_team* team = rv_chess_pdata->teams[s];
        for (u32 i = 0; i < team->live_count; ++i)
          if (team->pieces[i]->id == fighter_ids[s]) {
            ++fighter_sides_alive;
            const f32 power = team->pieces[i]->power;
            if (power > powers_before[s] + 1e-6f || power < 0.03f - 1e-6f) ++p.powers_bad;
          }
      }
      if (fighter_sides_alive != 1) ++p.results_bad;
      turn_seen = turn();
      board_frames = 0;
    }
    if (!in_fight && board_idle()) {
      ++board_frames;
      if (turn() != turn_seen) {
        p.longest_turn = std::max(p.longest_turn, board_frames);
        board_frames = 0;
        turn_seen = turn();
      }
      p.last_turn = std::max(p.last_turn, turn());
    }
  }
  return p;
}

void report(const char* what, const played& p) {
  std::printf(
      "%s: %d capture fights; the slowest request to the fight's entry %.0f ms, fight loading "
      "%.0f ms, board restore %.0f ms (this build)\n",
      what, p.fights, p.teardown_ms, p.loading_ms, p.restore_ms);
}

class BoardGames : public GameOnSampleDisc {
 protected:
  service_guard services_;
  void SetUp() override {
    ASSERT_TRUE(started_);
    // Loads and sound take the same frames from run to run only in a run meant to repeat.
    ASSERT_TRUE(host_options().seed_given);
    main_loop_services.p_attract_mode = p_rest;
    round_services.p_atm_loop = p_rest;
    gamelogic_services.p_main_menu = p_rest;
  }
};

// The attract demo from a seed: both computer sides place their traps and play until turn 20,
// then the attract sequence follows. Their capture fights are fought in the fight runtime and the
// board comes back with each result, unless a leader falls, which ends the demo. No turn waits
// long (a spell attempt costs a few of the stall counter's cancels while the spell menu cannot be
// read).
TEST_F(BoardGames, AttractDemoPlaysToTurn20ThroughItsCaptureFights) {
  s32 fights = 0;
  for (u32 seed : {1u, 7u, 20u}) {
    SCOPED_TRACE(seed);
    sgenrand(seed);
    g_chess_definition_info = {};
    g_game_info.flags[4] |= GI4_ATTRACT_DEMO;
    gamelogic_jump(JUMP_BOARD_GAME, p_rv_chess);
    const played p = play(p_rest, 200000);
    g_game_info.flags[4] &= u8(~GI4_ATTRACT_DEMO);
    EXPECT_TRUE(p.ended);
    EXPECT_LT(p.longest_turn, 3600u);
    EXPECT_EQ(p.results_bad, 0);
    std::printf(
        "the attract demo with seed %u: %d capture fights started, last turn %u, %d frames\n", seed,
        p.fights_started, p.last_turn, p.frames);
    if (p.fights_back == p.fights_started)
      EXPECT_EQ(p.last_turn, 20u);
    else  // a leader fell in the last fight
      EXPECT_EQ(p.fights_back + 1, p.fights_started);
    fights += p.fights_back;
    EXPECT_EQ(rv_chess_pdata, nullptr);  // the board is gone with its mode
  }
  EXPECT_GT(fights, 0);  // the board came back from a demo's capture fight
}

// Two computer sides outside the demo play until a leader falls: every capture fight before is
// fought in the fight runtime and the board comes back with its result, the loser in its
// graveyard and the winner no stronger than before; the game's winning side and fights won are
// recorded, the statistics screen shows and times out into the main menu.
TEST_F(BoardGames, ComputerAgainstComputerPlaysToTheStatisticsScreen) {
  sgenrand(85);
  g_chess_definition_info = {};
  g_chess_definition_info.arena = RVC_ARENAS;
  for (rv_chess_side_definition& side : g_chess_definition_info.sides) side.computer = 1;
  g_chess_definition_info.valid = 1;
  g_game_info.flags[4] &= u8(~GI4_ATTRACT_DEMO);
  gamelogic_jump(JUMP_BOARD_GAME, p_rv_chess);
  const played p = play(p_rv_chess_game_over, 600000);
  report("a computer game", p);
  std::printf(
      "a computer game: %d capture fights started, winner side %u, last turn %u, %d frames\n",
      p.fights_started, board_game_save_data.winning_side, p.last_turn, p.frames);
  ASSERT_TRUE(p.ended);
  EXPECT_GE(p.fights_back, 1);
  EXPECT_EQ(p.results_bad, 0);
  EXPECT_EQ(p.powers_bad, 0);
  // The pieces' powers reach the fights: each fighter starts from its start life, and not every
  // one from a full life.
  EXPECT_EQ(p.lives_bad, 0);
  EXPECT_GT(p.lives_part, 0);
  const rv_chess_save_data& s = board_game_save_data;
  const u32 w = s.winning_side;
  ASSERT_LT(w, 2u);
  if (p.fights_back < p.fights) {  // a leader fell in the last fight: it counts for the winner
    EXPECT_EQ(s.sides[1 - w].statistics[0], s.sides[1 - w].live_count - 1);
    EXPECT_GE(s.sides[w].statistics[4], 1u);
  }
  // Then the screen's 3600 ticks and the main menu. The profiles' save and the screen's loads
  // wait on the host, so the wait is bounded by the clock.
  s32 f = 0;
  EXPECT_TRUE(run_game_frames_until(
      [&f] {
        ++f;
        return top_entry() == p_rest;
      },
      120));
  EXPECT_GE(f, 3600);
}

}  // namespace

// The program runs as a run meant to repeat, started with a seed.
int main(int argc, char** argv) { return run_tests_in_seeded_program(argc, argv, "85"); }

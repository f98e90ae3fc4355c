// clock.cpp -- the round clock and the winner rule, the play-time counters, and the demonstration
// fight's timer and blinking press-start text.

#include "audio/game/game_sound.h"
#include "fight/game/game_info.h"
#include "fight/gameutil/gameutil.h"
#include "fight/loading/loading.h"
#include "fight/round/round.h"
#include "fight/round/round_local.h"
#include "fight/util/util.h"
#include "frontend/client/client.h"
#include "kernel/math/mtrand2.h"
#include "particles/twod/pfx2d.h"
#include "scene/twod/twod.h"

// Runs the round clock and decides who has won. Each call of update_game_timer first asks
// check_for_winner and, while there is no winner, takes one tick off the current second and
// redraws the digits when the second changes. reset_game_timer sets the clock and b_game_timer_off
// that both of them rely on, so it has to come first in a round. The winner check also writes to
// the players, setting a loser's life to 0 in several cases. The rest counts seconds of play and
// runs the demonstration's time limit and blinking text.
s32 game_time_tick = TICKS_PER_CLOCK_SECOND;
s32 last_timer_sec = -1;
item game_timer_item;

namespace {

constexpr s32 CLOCK_TEXT_LAYER = 4;
constexpr u8 CLOCK_STANDS = GI0_ARENA_FINISHER_DONE | GI0_ARENA_FINISHER | GI0_LEVEL_TRANSITION;
constexpr s32 DEMO_TEXT_ID = 0x2010, DEMO_TEXT_FONT = 29, DEMO_TEXT_Y = 80, DEMO_TEXT_STRING = 1;
constexpr s32 DEMO_TEXT_LAYER = 0;
constexpr f32 DEMO_BLINK_TICKS = 20.0f;
constexpr s32 DEMO_BLINKER_PRIORITY = 31;

char clock_digits[12];  // the clock's text reads it (the 2D layer does not copy texts)
s32 service_frames = 0;

// The winner drawn at random between equal players; the loser's life goes to 0.
s32 random_winner() {
  const s32 w = randu0(2) == 0 ? ROUND_WINNER_P1 : ROUND_WINNER_P2;
  // The winner codes are 1 and 2, so 2 - w is the loser's index: winner 1 gives player 1, winner 2
  // gives player 0.
  player(2 - w).life = 0.0f;
  return w;
}

void draw_clock() {
  // The old text goes first, because it reads the same buffer that the next line rewrites.
  destroy_clock_text();
  format_text(clock_digits, sizeof clock_digits, "%02d", {fmt_02d(g_game_info.round_clock)});
  if (rvpdata_string_obj* text = string_center_xy(CLOCK_TEXT_ID, CLOCK_TEXT_FONT, clock_digits,
                                                  screen_width / 2, CLOCK_TEXT_Y, CLOCK_TEXT_LAYER))
    item_set(&game_timer_item, &text->hdr);
  last_timer_sec = g_game_info.round_clock;
}

}  // namespace

void destroy_clock_text() {
  if (auto* text = reinterpret_cast<rvpdata_string_obj*>(item_check(&game_timer_item)))
    destroy_string_obj(text);
  item_clear(&game_timer_item);
}

rvpdata_string_obj* round_clock_text() {
  return reinterpret_cast<rvpdata_string_obj*>(item_check(&game_timer_item));
}

const char* round_clock_digits() { return clock_digits; }

// The players' lives must be set before this call, because the update at its end already checks
// for a winner.
void reset_game_timer() {
  destroy_clock_text();
  const s32 mode = get_mode_of_play();
  s32 clock = game_settings.round_time;
  if (mode == MODE_OF_PLAY_ADVENTURE_FIGHT) {
    clock = SERVICE(round_services, trial_get_round_length)();
  } else if (demonstration()) {
    clock = CLOCK_NO_LIMIT;
  }
  g_game_info.round_clock = clock;
  b_game_timer_off = mode == MODE_OF_PLAY_PRACTICE || clock == CLOCK_NO_LIMIT;
  g_game_info.round_start_tick = u32(exec_tick_ctr);
  game_time_tick = TICKS_PER_CLOCK_SECOND;
  // No clock value shown in a round equals -1, so the update below draws the first digits.
  last_timer_sec = -1;
  update_game_timer();
}

// Returns 0 when the round is over, by a winner or by the end of the demonstration's timer, and 1
// while it goes on. A clock that is off or standing still returns 1.
s32 update_game_timer() {
  round_winner = check_for_winner();
  if (round_winner != ROUND_WINNER_NONE) return 0;
  // The demonstration's clock counts although it is off as a limit: its timer ends the round.
  const bool counts = !b_game_timer_off || demonstration();
  if (!counts || (g_game_info.flags[0] & CLOCK_STANDS)) return 1;
  // The roll-over takes the second's last tick, so that a second lasts 60 ticks, not 61.
  if (game_time_tick <= 1) {
    game_time_tick = TICKS_PER_CLOCK_SECOND;
    // The timer process does nothing but sleep, and its absence is the signal. It is looked for
    // once a second, at the roll-over.
    if (demonstration() && !find_rvproc_pid(PID_DEMO_FIGHT_TIMER)) return 0;
    if (--g_game_info.round_clock < CLOCK_TICK_BELOW) snd_req(CLOCK_TICK_SOUND);
  } else {
    --game_time_tick;
  }
  if (!demonstration() && g_game_info.round_clock != last_timer_sec) draw_clock();
  return 1;
}

s32 check_for_winner() {
  const s32 mode = get_mode_of_play();
  if (mode == MODE_OF_PLAY_ADVENTURE_FIGHT) {
    const s32 result = SERVICE(round_services, trial_check_state)();
    if (result == ROUND_WINNER_P1 || result == ROUND_WINNER_P2) {
      player(2 - result).life = 0.0f;
      destroy_rvprocs_pid(PID_LIFE_BARS);
    }
    return result;
  }
  const f32 p1 = player(0).life, p2 = player(1).life;
  s32 result = ROUND_WINNER_NONE;
  // Time has run out: more life wins, and the other player's life is emptied to match. Equal lives
  // are a draw only if both players are still at their start life; otherwise chance decides.
  if (!b_game_timer_off && (g_game_info.flags[0] & GI0_FIGHTING) && g_game_info.round_clock <= 0) {
    if (p1 > p2) {
      player(1).life = 0.0f;
      result = ROUND_WINNER_P1;
    } else if (p2 > p1) {
      player(0).life = 0.0f;
      result = ROUND_WINNER_P2;
    } else if (p1 == player(0).start_life && p2 == player(1).start_life) {
      result = ROUND_DRAW;
    } else {
      result = random_winner();
    }
  } else if (!(g_game_info.flags[0] & GI0_ARENA_FINISHER)) {
    if (p1 <= 0.0f && p2 <= 0.0f) {
      result = random_winner();
    } else if (p2 <= 0.0f) {
      result = ROUND_WINNER_P1;
    } else if (p1 <= 0.0f) {
      result = ROUND_WINNER_P2;
    }
  }
  // In practice the arena's finishing move overrides the result above and gives the round to the
  // player who is not the computer.
  if (mode == MODE_OF_PLAY_PRACTICE && get_level_endstrike_done_flag_state())
    result = player(0).control_state == PLYR_CONTROL_COMPUTER ? ROUND_WINNER_P2 : ROUND_WINNER_P1;
  // A board game fight must have a winner, so a draw is settled by chance.
  if (mode == MODE_OF_PLAY_BOARD_GAME_FIGHT && result == ROUND_DRAW) result = random_winner();
  return result;
}

s32 is_timer_off() { return b_game_timer_off; }

// Expects one call a frame; every TICKS_PER_CLOCK_SECOND calls make a second.
void service_game_timers() {
  if (++service_frames < TICKS_PER_CLOCK_SECOND) return;
  service_frames = 0;
  ++g_game_info.seconds_of_play;
  const s32 state = get_game_state();
  if (state == GAME_STATE_FIGHT || state == GAME_STATE_PUZZLE) ++g_game_info.seconds_of_fight;
}

f32 p_demo_fight_timer() {
  rvproc_sleep(f32(DEMO_TIMER_TICKS));
  return -1.0f;
}

f32 p_flash_demo_fight_text() {
  for (;;) {
    auto* text = reinterpret_cast<rvpdata_string_obj*>(item_check(&demo_text_item));
    if (!text) return -1.0f;
    unhide_string_obj(text);
    rvproc_sleep(DEMO_BLINK_TICKS);
    // The text may have been destroyed during the sleep, so it is looked up again before it is
    // touched.
    if (!(text = reinterpret_cast<rvpdata_string_obj*>(item_check(&demo_text_item)))) return -1.0f;
    hide_string_obj(text);
    rvproc_sleep(DEMO_BLINK_TICKS);
  }
}

void start_demo_blinker() {
  rvpdata_string_obj* text =
      string_center_xy(DEMO_TEXT_ID, DEMO_TEXT_FONT, get_string(DEMO_TEXT_STRING), screen_width / 2,
                       DEMO_TEXT_Y, DEMO_TEXT_LAYER);
  if (!text) return;
  // Set before the blinker is created, because the blinker ends as soon as it finds no text here.
  item_set(&demo_text_item, &text->hdr);
  if (rvproc* blinker = create_rvproc(DEMO_BLINKER_PRIORITY, get_rvproc_tinystack(nullptr),
                                      PID_DEMO_BLINKER, p_flash_demo_fight_text, nullptr))
    item_set(&demo_blinker_item, &blinker->hdr);
}

// wager.cpp -- versus wagering: the kind and the amount both players stake, the accelerating
// amount buttons, the stakes taken and both profiles saved on confirmation (given back when a save
// fails), the winner's payout once, and the stakes given back when the players leave.

#include "fight/gameutil/gameutil.h"
#include "fight/pads/pads.h"
#include "fight/round/round.h"
#include "frontend/client/client.h"
#include "frontend/pselect/pselect.h"
#include "kernel/proc/rv_services.h"
#include "saves/card/memcard.h"

// Runs a wager between two loaded profiles, with its state kept in g_game_info. init_wagering
// clears that state; the screen's buttons then turn the kind and move the amount, with a small
// repeat process per direction telling a held button from a fresh press. wager_completed takes
// both stakes out of the wallets and starts a process that saves the profiles, and gives the
// stakes back if either save fails. After the match award_bet pays the winner, while
// ck_restore_purselet returns stakes that were taken but not yet paid. The steps rely on that
// order, because bet_placed and bet_paid tell the later ones what has already happened to the
// wallets.
const s32 wager_zell_order[WAGER_KINDS] = {5, 4, 3, 2, 1, 0};
// Makes wager_completed act once per wager. init_wagering clears it, so a confirmation that ends
// in a reset can be made again.
s32 wager_completed_ran = 0;

namespace {

player_profile& profile_of(s32 player) { return player ? p2_profile : p1_profile; }
bool both_profiles_loaded() { return p1_profile_status == 1 && p2_profile_status == 1; }

// The kind index in use when it names a kind, else -1. Only indices 0 to 5 name one: a larger
// index would read past the wallets.
s32 wager_kind() {
  const s32 index = g_game_info.bet_currency_row;
  // The row on the screen is not the wallet index: row 0 gives kind 5, row 5 gives kind 0, and row
  // 6 gives -1.
  return index >= 0 && index < WAGER_KINDS ? wager_zell_order[index] : -1;
}

u32 poorer_holding(s32 kind) {
  const u32 a = p1_profile.wallet[kind], b = p2_profile.wallet[kind];
  return a < b ? a : b;
}

// The header must come first, because the process data is cast to this type. The countdown is the
// number of passes left before the button counts as released.
struct repeat_pdata {
  rvhdr hdr;
  s32 countdown;
};

// Null when no such process runs, which callers take to mean that this press is the first of a
// series.
repeat_pdata* repeat_of(s32 pid) {
  rvproc* process = find_rvproc_pid(pid);
  return process ? reinterpret_cast<repeat_pdata*>(pdata_of_proc(process)) : nullptr;
}

void start_repeat(s32 pid) {
  rvhdr* data = nullptr;
  if (_create_rvproc_generic_tinystack(pid, 31, p_wager_repeat_process, sizeof(repeat_pdata),
                                       &data))
    reinterpret_cast<repeat_pdata*>(data)->countdown = 7;
}

// Turns the kind index by step until both wallets hold some of its kind; the index stays when no
// kind qualifies. The amount is lowered to the poorer holding.
void turn_kind(s32 step) {
  if (!both_profiles_loaded()) return;
  const s32 before = g_game_info.bet_currency_row;
  s32 index = before >= 0 && before < WAGER_KINDS ? before : 0;
  for (s32 tries = 0; tries < WAGER_KINDS; ++tries) {
    // Adding WAGER_KINDS keeps the remainder from going negative: from index 0 a step of -1 gives
    // (0 - 1 + 6) % 6 = 5. The sixth try is the starting index itself, so a lone qualifying kind
    // is found again.
    index = (index + step + WAGER_KINDS) % WAGER_KINDS;
    const s32 kind = wager_zell_order[index];
    if (p1_profile.wallet[kind] > 0 && p2_profile.wallet[kind] > 0) {
      g_game_info.bet_currency_row = index;
      if (u32(g_game_info.bet_amount) > poorer_holding(kind))
        g_game_info.bet_amount = s32(poorer_holding(kind));
      return;
    }
  }
  g_game_info.bet_currency_row = before;
}

// Must run before init_wagering, which zeroes the amount and moves the kind index to 0.
void give_stakes_back(s32 kind) {
  if (g_game_info.bet_amount <= 0 || kind < 0) return;
  p1_profile.wallet[kind] += u32(g_game_info.bet_amount);
  p2_profile.wallet[kind] += u32(g_game_info.bet_amount);
}

}  // namespace

void init_wagering() {
  g_game_info.bet_currency_row = 0;
  g_game_info.bet_amount = 0;
  g_game_info.bet_paid = 0;
  g_game_info.bet_placed = 0;
  g_game_info.bet_step = 1;
  set_default_button_repeat_time();
  wager_completed_ran = 0;
}

s32 get_current_wager_zell() { return wager_kind(); }

s32 ok_to_bring_out_wager_screen() {
  if (!both_profiles_loaded() || g_game_info.human_players < 2 || g_game_info.bet_placed) return 0;
  const s32 mode = rv_mode_of_play();
  if (mode != MODE_OF_PLAY_ARCADE && mode != MODE_OF_PLAY_VERSUS) return 0;
  for (const plyr_info_struct& player : g_game_info.players)
    if (player.control_state != PLYR_CONTROL_JOINED) return 0;
  for (s32 kind = 0; kind < WAGER_KINDS; ++kind)
    if (p1_profile.wallet[kind] != 0 && p2_profile.wallet[kind] != 0) {
      // Sets another repeat time for the wager screen's buttons; init_wagering and wager_completed
      // put the default back.
      set_button_repeat_time(6);
      return 1;
    }
  return 0;
}

void ck_increment_wager_zell_type() { turn_kind(1); }
void ck_decrement_wager_zell_type() { turn_kind(-1); }

void ck_increment_bet() {
  const s32 kind = wager_kind();
  if (kind < 0) return;
  if (find_rvproc_pid(PID_WAGER_DECREASE)) {
    // The destroyed process never reaches its own reset of the step, so it is done here; otherwise
    // a change of direction would start at the speed the other one had reached.
    g_game_info.bet_step = 1;
    destroy_rvprocs_pid(PID_WAGER_DECREASE);
  }
  if (!both_profiles_loaded()) return;
  const u32 next = u32(g_game_info.bet_amount + g_game_info.bet_step);
  // A step past either wallet is refused without renewing the countdown. The repeat process then
  // runs out and sets the step to 1, so the last few units can still be reached.
  if (p1_profile.wallet[kind] < next || p2_profile.wallet[kind] < next) return;
  g_game_info.bet_amount = s32(next);
  if (repeat_pdata* repeat = repeat_of(PID_WAGER_INCREASE)) {
    repeat->countdown = 7;
    // Each repeat speeds up the next one. Starting from 0, quick presses give 1, 2, 6 and 13,
    // adding 1, 1, 4 and 7; a step that would pass 50 falls back to 3.
    g_game_info.bet_step += 3;
    if (g_game_info.bet_step > 50) g_game_info.bet_step = 3;
  } else {
    g_game_info.bet_step = 1;
    start_repeat(PID_WAGER_INCREASE);
  }
}

void ck_decrement_bet() {
  if (wager_kind() < 0) return;
  if (find_rvproc_pid(PID_WAGER_INCREASE)) {
    g_game_info.bet_step = 1;
    destroy_rvprocs_pid(PID_WAGER_INCREASE);
  }
  if (!both_profiles_loaded()) return;
  if (g_game_info.bet_amount > 0) {
    g_game_info.bet_amount -= g_game_info.bet_step;
    // The step can be larger than what is left, so the amount stops at 0.
    if (g_game_info.bet_amount < 0) g_game_info.bet_amount = 0;
  }
  if (repeat_pdata* repeat = repeat_of(PID_WAGER_DECREASE)) {
    repeat->countdown = 7;
    g_game_info.bet_step = g_game_info.bet_step + 3 < 50 ? 50 : g_game_info.bet_step + 3;
  } else {
    g_game_info.bet_step = 1;
    start_repeat(PID_WAGER_DECREASE);
  }
}

f32 p_wager_repeat_process() {
  auto* repeat = reinterpret_cast<repeat_pdata*>(apdata);
  for (;;) {
    // From 7 the check passes seven times, with a sleep after each, and the eighth resets the step
    // and ends the process. A press in between sets the countdown back to 7.
    if (!repeat || --repeat->countdown < 0) {
      g_game_info.bet_step = 1;
      return -1.0f;
    }
    rvproc_sleep(1);
  }
}

void wager_completed() {
  if (wager_completed_ran == 1) return;
  wager_completed_ran = 1;
  set_default_button_repeat_time();
  const s32 kind = wager_kind();
  if (kind < 0 || g_game_info.bet_amount == 0 || !both_profiles_loaded()) {
    init_wagering();
    return;
  }
  g_game_info.bet_placed = 1;
  if (p1_profile.wallet[kind] == 0 || p2_profile.wallet[kind] == 0 || g_game_info.bet_amount < 0) {
    init_wagering();
    return;
  }
  // The wallets are unsigned, so an amount above the poorer holding would wrap the subtraction
  // below to a huge balance.
  if (u32(g_game_info.bet_amount) > poorer_holding(kind))
    g_game_info.bet_amount = s32(poorer_holding(kind));
  // Taken before the save process starts, so the profiles are written with the stakes already
  // gone.
  p1_profile.wallet[kind] -= u32(g_game_info.bet_amount);
  p2_profile.wallet[kind] -= u32(g_game_info.bet_amount);
  _create_rvproc_generic_bigstack(PID_WAGER_SAVE, 31, p_wager_save_profiles, 0, nullptr);
}

f32 p_wager_save_profiles() {
  turn_controllers_off();
  const s32 saved_1 = save_profile(0, 2);
  const s32 saved_2 = save_profile(1, 2);
  if (saved_1 != 1 || saved_2 != 1) {
    // Given back first, while the kind and amount are still known. One failed save is enough to
    // cancel the wager for both players.
    give_stakes_back(wager_kind());
    game_save_loop_count = 0;
    init_wagering();
  }
  turn_controllers_on();
  return -1.0f;
}

void wager_cancelled() { init_wagering(); }

void award_bet() {
  const s32 kind = wager_kind();
  if (kind < 0) {
    init_wagering();
    return;
  }
  if (g_game_info.human_players != 2 || !g_game_info.bet_placed || g_game_info.bet_paid) return;
  const s32 result = check_for_winner();
  // Without a winner the wager stays open and unpaid, so a later call can still settle it.
  if (result != 1 && result != 2) return;
  player_profile& winner = profile_of(result - 1);
  player_profile& loser = profile_of(2 - result);
  const u32 amount = u32(g_game_info.bet_amount);
  // Both stakes left the wallets at confirmation, so the winner gets his own back plus the other.
  // With wallets of 100 and 80 and a stake of 30, they stand at 70 and 50 during the match and at
  // 130 and 50 if player 1 wins.
  winner.wallet[kind] += 2 * amount;
  winner.won_by_wager[kind] += amount;
  loser.lost_by_wager[kind] += amount;
  // The amount is not zero for a placed wager, so this also marks it as paid and stops a second
  // payout.
  g_game_info.bet_paid = g_game_info.bet_amount;
}

// Only stakes that were taken come back: an amount chosen but never confirmed was never taken
// from the wallets, and a paid wager has gone to the winner.
void ck_restore_purselet() {
  if (g_game_info.bet_amount <= 0 || !g_game_info.bet_placed || g_game_info.bet_paid) return;
  give_stakes_back(wager_kind());
  init_wagering();
  game_save_loop_count = 0;
}

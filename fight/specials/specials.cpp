// specials.cpp -- the special-move matcher: input tables against the direction log, the checks by
// move id, the two character substitutions and the dispatch.

#include "fight/specials/specials.h"

#include <cstdlib>
#include <cstring>

#include "fight/pads/pads.h"
#include "kernel/proc/rv_services.h"
#include "kernel/script/rv_cmdscript.h"
#include "platform/os.h"

SERVICE_TABLE_DEFINE(specials_services, SPECIALS_SERVICES, fight_specials);

namespace {

constexpr s32 STATE_DIZZY = 0x4203;  // a dizzy loser's self-finisher skips the attack start
constexpr f32 SPECIAL_ATTACK_FRAMES = 2.0f, SPECIAL_ATTACK_SPEED = 0.3f;
// The characters with a substitution, and their actions.
constexpr s32 CHAR_SUBSTITUTE = 3;
constexpr u32 ACTION_10 = 10, ACTION_9 = 9;
constexpr u32 ACTION_29 = 29, ACTION_30 = 30;

// One player's direction log.
struct direction_log {
  const switch_log_entry* entries;
  s32 newest;  // -1 before the first press
};

bool is_code(u32 word) { return (word & SCAN_CODE_BIT) && word != MOVE_SCAN_END; }

// The log entry `back` presses before the newest (the ring wraps from 0 to 29; an empty log
// reads empty entries).
const switch_log_entry& press(const direction_log& log, s32 back) {
  const s32 newest = log.newest < 0 ? SWITCH_LOG_ENTRIES - 1 : log.newest;
  return log
      .entries[((newest - back) % SWITCH_LOG_ENTRIES + SWITCH_LOG_ENTRIES) % SWITCH_LOG_ENTRIES];
}

// Rows of the four codes by facing: toward is right while the opponent lies to the right.
struct code_rows {
  s32 toward, away;
  s32 row(u32 code) const {
    switch (code) {
      case SCAN_CODE_TOWARD: return toward;
      case SCAN_CODE_AWAY: return away;
      case SCAN_CODE_UP: return ROW_UP;
      case SCAN_CODE_DOWN: return ROW_DOWN;
      default: return -1;  // no press has this row
    }
  }
};

// Every code matches its press, the newest press with the last code, each within the window.
bool sequence_matches(const u32* codes, s32 count, const direction_log& log, const code_rows& rows,
                      u32 window) {
  const s64 now = rv_exec_tick();
  for (s32 back = 0; back < count; ++back) {
    const switch_log_entry& e = press(log, back);
    if (e.row != rows.row(codes[count - 1 - back]) || std::llabs(now - s64(e.tick)) > s64(window))
      return false;
  }
  return true;
}

bool passes_move_checks(rvpdata_plyr* f, s32 id, u32 action) {
  const bool adventure_fight = rv_mode_of_play() == MODE_OF_PLAY_ADVENTURE_FIGHT;
  switch (id) {
    case MOVE_ID_NO_CHECKS: return true;
    case MOVE_ID_FINISHER: {
      if (adventure_fight || !SERVICE(specials_services, endstrike_check_distance)(action) ||
          !f_endstrike_available)
        return false;
      const s32 unlock = SERVICE(specials_services, finisher_unlock)(action);
      if (unlock && !is_special_move_available(f, unlock)) return false;
      return !SERVICE(pads_services, is_this_move_disabled_exec)(MOVE_ID_FINISHER);
    }
    case MOVE_ID_SELF_FINISHER:
      return !adventure_fight && f_endstrike_available &&
             is_special_move_available(f, UNLOCK_SELF_FINISHER);
    default: return !SERVICE(pads_services, is_this_move_disabled_exec)(id);
  }
}

bool partners_close() {
  const rvobj* a = g_game_info.players[0].obj;
  const rvobj* b = g_game_info.players[1].obj;
  return a && b && dist2_xz_to_xz(&a->pos, &b->pos) < PARTNER_CLOSE_DISTANCE2;
}

u32 substitute(const rvpdata_plyr* f, u32 action) {
  if (f->character == CHAR_SUBSTITUTE && action == ACTION_10) return ACTION_9;
  if (f->character == CHAR_PARTNERS && action == ACTION_29 && is_sidekick_active(f->plyr_info) &&
      partners_close())
    return ACTION_30;
  return action;
}

// Runs function `function` of the script to its end in the running process's interpreter; a
// move exit the function took is followed at once.
void run_script_function(cmo* script, u32 function) {
  cmdscript* state = active_cmdscript;
  if (!state || !script || function < 1 || function > u32(script->function_count)) {
    OSReport(
        "duelforge: a special move names function %u of %s, which it lacks (or the fighter "
        "runs no script); nothing is done\n",
        function, script ? script->name : "no script");
    return;
  }
  cmdscript_reset_stack();
  cmdscript_setup_execution(script, s32(function));
  cmdscript_execute(script);
  if (process_entry_fn* exit = state->exit_continuation.get()) jump_sleep(exit, 0.0f);
}

void dispatch(rvpdata_plyr* f, s32 kind, u32 action) {
  f->sequence_word = 1;
  if (f->state != STATE_DIZZY) SERVICE(specials_services, pre_attack_chores)();
  SERVICE(specials_services, plyr_going_to_attack_with_action)(s32(action));
  SERVICE(specials_services, share_my_attack_info)(SPECIAL_ATTACK_FRAMES, SPECIAL_ATTACK_SPEED);
  SERVICE(specials_services, trial_register_special_move)(action);
  switch (kind) {
    case SCAN_KIND_MOVE: {
      codeaddr32<rvproc_entry> move;
      move.raw = action;
      if (move) jump_sleep(move.get(), 0.0f);
      return;
    }
    case SCAN_KIND_STYLE_SCRIPT:
      run_script_function(f->active_moveset ? f->active_moveset->script : nullptr, action);
      return;
    case SCAN_KIND_OWN_SCRIPT: run_script_function(f->script, action); return;
    case SCAN_KIND_REACTIONS: run_script_function(reactions_cmo, action); return;
    default: return;
  }
}

}  // namespace

void scan_switch_sequences(const u32* table) {
  rvpdata_plyr* f = plyr_pdata;
  if (!f || !table) return;
  const s32 player = f == g_game_info.players[0].pdata ? 0 : 1;
  const direction_log log = {player == 0 ? p1_pad_switch_log : p2_pad_switch_log,
                             player == 0 ? p1_pad_log_index : p2_pad_log_index};
  if (log.newest == -1 && g_game_info.players[player].control_state != PLYR_CONTROL_SCRIPTED)
    return;
  const bool opponent_right = SERVICE(pads_services, which_way_is_towards)() < 0.0f;
  const code_rows rows = {opponent_right ? ROW_RIGHT : ROW_LEFT,
                          opponent_right ? ROW_LEFT : ROW_RIGHT};

  const u32* p = table;
  for (s32 n = 0; n < SCAN_MAX_ENTRIES && *p != MOVE_SCAN_END; ++n) {
    move_scan_entry entry;
    std::memcpy(&entry, p, sizeof entry);
    const u32* codes = p + 3;
    s32 count = 0;
    while (is_code(codes[count]))
      if (++count > SCAN_MAX_CODES) return;
    p = codes + count;
    const u32 window = entry.kind_window & ~SCAN_KIND_MASK;
    if (count == 0 || !sequence_matches(codes, count, log, rows, window)) continue;
    if (!passes_move_checks(f, entry.move_id, entry.action)) continue;
    const u32 action =
        entry.move_id == MOVE_ID_NO_CHECKS ? entry.action : substitute(f, entry.action);
    dispatch(f, s32((entry.kind_window & SCAN_KIND_MASK) >> SCAN_KIND_SHIFT), action);
  }
}

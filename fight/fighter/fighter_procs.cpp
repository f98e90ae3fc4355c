// fighter_procs.cpp -- the fighters' processes (the fighter process's first body, the transfer of a
// fighter process into another body, the auxiliary process) and the random choice of a character.

#include "fight/fighter/fighter.h"
#include "kernel/math/mtrand2.h"
#include "kernel/script/rv_cmdscript.h"

f32 player_sleep_forever() { return 1.0f; }

void xfer_player_proc(rvproc* process, rvproc_entry* entry) {
  if (cmdscript* state = get_cmdscript_for_proc(process)) cmdscript_reset_stack_of(state);
  xfer_proc(process, entry);
}

f32 p_plyr_aux() {
  const s32 opponent = aproc->pid == PID_PLYR_AUX_PROC ? 1 : 0;
  if (!g_game_info.players[opponent].obj) return 1.0f;
  jump_sleep(p_plyr_aux2, 0.0f);
}

f32 p_plyr_aux2() {
  rvpdata_plyr* record = plyr_pdata;
  const bool round_goes_on = (g_game_info.flags[0] & GI0_ROUND_OVER) == 0 &&
                             (g_game_info.flags[1] & GI1_MATCH_DECIDED) == 0;
  if (record->bleed_rate != 0.0f && round_goes_on) {
    if (record->plyr_num == 0)
      SERVICE(fighter_services, damage_p1)(-record->bleed_rate);
    else
      SERVICE(fighter_services, damage_p2)(-record->bleed_rate);
  }
  if (record->computer_controlled == 1)
    SERVICE(fighter_services, drone_ai_watcher)(record);
  else if (record->tick_callback)
    record->tick_callback(record);
  return 1.0f;
}

void draw_random_character(plyr_info_struct* info, u32 costume_odds) {
  s32 character = 0;
  bool alt_costume = false;
  s32 draws = 0;
  for (; draws < RANDOM_CHARACTER_DRAWS; ++draws) {
    character = randu0(CHARACTER_COUNT);
    alt_costume = randu0(costume_odds) == 0;
    if (!SERVICE(fighter_services, is_char_locked)(character, alt_costume ? 1 : 0)) break;
  }
  if (draws == RANDOM_CHARACTER_DRAWS) {
    character = 0;
    alt_costume = false;
  }
  info->character = character;
  if (alt_costume)
    info->flags[0] |= PLYR_ALT_COSTUME;
  else
    info->flags[0] &= u8(~PLYR_ALT_COSTUME);
}

void rnd_plyrs() {
  for (plyr_info_struct& info : g_game_info.players) draw_random_character(&info, 4);
  SERVICE(fighter_services, resolve_alternate_palettes)();
}

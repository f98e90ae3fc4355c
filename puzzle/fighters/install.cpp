// install.cpp -- the entries the small fighters provide: the boards' events, the mode's queries and
// clean-up, the fighter process bodies of the puzzle mode, and their script commands.

#include <cstring>

#include "combat/projectiles/projectiles.h"
#include "combat/stance/stance.h"
#include "fight/fighter/fighter.h"
#include "finishers/blood/blood.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"
#include "platform/os.h"
#include "puzzle/fighters/fighters_local.h"
#include "scene/cmds/script_cmds.h"

namespace {

// A description the script passes: a row of its own data, whole inside its tables.
const pz_attack_desc* script_description(s32 word) {
  const cmdscript* state = active_cmdscript;
  const cmo* script = state ? state->script.get() : nullptr;
  if (!script || word == 0 || !script->table_data) return nullptr;
  const u32 start = script->table_data.raw;
  const u32 end = start + u32(script->table_data_bytes);
  const u32 at = u32(word);
  if (at < start || at > end || end - at < sizeof(pz_attack_desc) || (at & 3)) return nullptr;
  return word_to_addr<const pz_attack_desc>(at);
}

void attack_command(anim_script* anim, s32 description, s32 reaction) {
  const pz_attack_desc* d = script_description(description);
  if (!d) {
    OSReport("duelforge: pz_fighter_attack: the description is not a row of the script\n");
    return;
  }
  pz_attack_desc copy;
  std::memcpy(&copy, d, sizeof copy);
  pz_fighter_attack(anim, &copy, reaction);
}

void startup_command(anim_script* anim, f32 end_frame, f32 blend, f32 speed, f32 last_value,
                     s32 voice, s32 whoosh, s32 flags, s32 mode, f32 desired) {
  pz_fighter_startup_attack(anim, u32(voice), u32(whoosh), u32(flags), u32(mode), end_frame, blend,
                            speed, last_value, desired);
}

// The two small fighters are the fight's fighters, made as a fight makes them (their bodies are
// the puzzle's in this mode), with the fight's blood.
void start_fighters() {
  start_plyrs();
  bleed_startup();
}

void cleanup() {
  SERVICE(pz_hazard_services, cleanup_pz_endstrike_stuff)();
  pz_fighters_release_props();
  g_pz_fighters_engine = {};
  block_line = 0;
  old_position_state_in_center = 0;
}

}  // namespace

void puzzle_fighters_install() {
  puzzle_services.fighter_event = pz_fighter_event;
  puzzle_services.fighter_round_over = pz_fighter_is_round_over;
  puzzle_services.fighter_endstrike_over = pz_fighter_endstrike_over;
  puzzle_services.fighters_cleanup = cleanup;
  puzzle_services.start_fighters = start_fighters;
  stance_services.p_plyr_pz_fighter_entry = p_plyr_pz_fighter_entry;
  projectiles_services.pz_fighter_reaction_xfer_him = pz_fighter_reaction_xfer_him;
  fighter_services.p_plyr_pz_fighter_start = p_plyr_pz_fighter_start;
  cmd_mode_services.pz_fighter_attack = attack_command;
  cmd_mode_services.pz_fighter_set_y_constrain = pz_fighter_set_y_constrain;
  cmd_mode_services.pz_fighter_startup_attack = startup_command;
  cmd_mode_services.pz_fighter_should_continue_move = pz_fighter_should_continue_move;
  script_services.pz_fighter_distance_check = pz_fighter_distance_check;
  script_services.pz_fighter_distance_check_wo_super_check =
      pz_fighter_distance_check_wo_super_check;
  puzzle_fighters_cmds_install();
}

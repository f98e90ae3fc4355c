// neighbours.cpp -- the stand-ins' entries in the service tables.

#include "fight/neighbours/neighbours.h"

#include "combat/stance/stance.h"
#include "fight/camera/camera.h"
#include "fight/fighter/fighter.h"
#include "fight/loading/loading.h"
#include "fight/loop/main_loop.h"
#include "fight/round/round.h"
#include "fight/neighbours/neighbours_local.h"
#include "frontend/menus/menus.h"
#include "kernel/proc/rv_services.h"
#include "platform/host.h"
#include "saves/screens/screens.h"
#include "scene/pfx/rv_particle.h"

namespace {

// The reset to neutral's stand-in: what the stance loop reads of it, the state words in stance
// (the previous state too), the vertical-held flag, the collision result, the attack phase and
// the exit words.
void standin_back_to_normal() {
  rvpdata_plyr* me = plyr_pdata;
  if (!me) return;
  me->state = me->previous_state = me->secondary_state = 0;
  me->vertical_held = 0;
  me->collision_result = COLLISION_NONE;
  me->attack_phase = 0;
  for (s32& word : me->exit_words) word = 0;
}

// Power-on: the memory-card boot screen once, which then goes on into the attract mode's
// stand-in (the main menu); the developer's switches go straight to their fight or mode.
bool boot_screen_shown = false;
f32 standin_power_on() {
  const HostOptions& options = host_options();
  if (!boot_screen_shown && standin_attract_page == 0 && options.humans < 0 && !options.mode) {
    boot_screen_shown = true;
    gamelogic_jump(JUMP_MENUS, p_player_profile_boot_screen_entry_point);
  }
  return standin_attract_mode();
}

}  // namespace

void neighbours_install() {
  // The moves of combat the stance loop goes into.
  stance_services.back_to_normal = standin_back_to_normal;

  // The front end, the profiles and the arena in the main loop.
  main_loop_services.p_attract_mode = standin_power_on;
  rv_services.atm_reset_current_page = standin_atm_reset_current_page;

  // The fight's loading and rounds: the sample arena dressed and its fighters lit; a sample
  // fight started by the developer's switch ends the program headless after its match.
  gamelogic_services.start_plyrs = sample_stage_start_plyrs;
  round_services.p_atm_loop = standin_attract_mode;
  standin_real_ladder = round_services.p_ladder_select;
  standin_real_champion = round_services.p_champion_screen;
  round_services.p_ladder_select = standin_headless_end_then_ladder;
  round_services.p_champion_screen = standin_headless_end_then_champion;

  // Its fighters in the place of the fighter records.
  main_loop_services.delete_player = sample_stage_delete_player;
  render_services.player = sample_stage_render_player;
  shadow_services.block = sample_stage_shadow_block;
  shadow_services.player_index = sample_stage_player_index;
  shadow_services.character = sample_stage_character;
  limbs_services.player = sample_stage_limb_player;
  limbs_services.fighter = sample_stage_limb_fighter;
  snd_services.character_banks = sample_stage_character_banks;
}

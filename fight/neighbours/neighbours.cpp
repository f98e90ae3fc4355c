// neighbours.cpp -- the stand-ins' entries in the service tables.

#include "fight/neighbours/neighbours.h"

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
  // The front end, the profiles and the arena in the main loop.
  main_loop_services.p_attract_mode = standin_power_on;
  rv_services.atm_reset_current_page = standin_atm_reset_current_page;

  // The fight's loading and rounds: the sample arena dressed and its fighters lit; the entries a
  // match ends in start the next sample fight.
  gamelogic_services.start_plyrs = sample_stage_start_plyrs;
  round_services.p_atm_loop = standin_attract_mode;
  round_services.p_ladder_select = standin_pselect;
  round_services.p_champion_screen = standin_pselect;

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

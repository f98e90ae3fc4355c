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
#include "scene/pfx/rv_particle.h"

namespace {

// The attract mode's entry that the developer's switches stand in front of.
rvproc_entry* attract_entry = nullptr;

// The developer's switches, in front of the attract mode: at power-on --humans starts the sample
// fight at once (versus for 2, else arcade) and --mode the mode it names, each once; without a
// display, the end of a match that a switch or the select screen's stand-in started ends the
// program. Otherwise the attract mode runs.
f32 developer_switches() {
  end_headless_after_match();
  static bool switch_taken = false;
  if (const s32 humans = host_options().humans; humans >= 0 && !switch_taken) {
    switch_taken = true;
    set_mode_of_play(humans == 2 ? MODE_OF_PLAY_VERSUS : MODE_OF_PLAY_ARCADE);
    standin_set_up_sample_fight(humans);
    gamelogic_jump(JUMP_FIGHT, p_gamelogic);
    rvproc_die();  // never reached from the turn: the jump ends it
  }
  standin_start_mode();
  jump_sleep(attract_entry, 0.0f);
}

}  // namespace

void neighbours_install() {
  // The developer's switches in front of the attract mode.
  attract_entry = main_loop_services.p_attract_mode;
  main_loop_services.p_attract_mode = developer_switches;

  // The fight's loading and rounds: the sample arena dressed and its fighters lit; a sample
  // fight started by the developer's switch ends the program headless after its match.
  gamelogic_services.start_plyrs = sample_stage_start_plyrs;
  standin_real_ladder = round_services.p_ladder_select;
  standin_real_champion = round_services.p_champion_screen;
  round_services.p_ladder_select = standin_headless_end_then_ladder;
  round_services.p_champion_screen = standin_headless_end_then_champion;
  standin_real_pselect = menu_services.p_pselect;
  standin_real_main_menu = gamelogic_services.p_main_menu;
  menu_services.p_pselect = standin_headless_end_then_pselect;
  gamelogic_services.p_main_menu = standin_headless_end_then_main_menu;

  // Its fighters in the place of the fighter records.
  main_loop_services.delete_player = sample_stage_delete_player;
  render_services.player = sample_stage_render_player;
  shadow_services.block = sample_stage_shadow_block;
  shadow_services.player_index = sample_stage_player_index;
  shadow_services.character = sample_stage_character;
  limbs_services.player = sample_stage_limb_player;
  limbs_services.fighter = sample_stage_limb_fighter;
  snd_services.character_banks = sample_stage_character_banks;
  standin_real_weapon_pair = tracking_services.weapon_pair;
  tracking_services.weapon_pair = sample_stage_weapon_pair;
}

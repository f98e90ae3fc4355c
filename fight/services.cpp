// services.cpp -- the game's wiring of the service tables: each module's install in layer order,
// then what the fight runtime provides, through its stand-ins today.

#include "fight/services.h"

#include "audio/game/game_sound.h"
#include "fight/standin/standin.h"
#include "kernel/discerr/disc_error.h"
#include "kernel/proc/rv_services.h"
#include "kernel/script/rv_cmdscript.h"
#include "scene/art/art.h"
#include "scene/cloth/cloth.h"
#include "scene/cmds/script_cmds.h"
#include "scene/display/display.h"
#include "scene/fxbank/pfxscript.h"
#include "scene/gcinit/gcinit.h"
#include "scene/glue/gcutils.h"
#include "scene/light/light.h"
#include "scene/limbs/limbs.h"
#include "scene/morph/morph.h"
#include "scene/pfx/rv_particle.h"
#include "scene/pipes/pipes.h"
#include "scene/render/render.h"
#include "scene/shadow/shadow.h"
#include "scene/tracking/tracking.h"
#include "scene/twod/twod.h"

void services_install() {
  script_install();
  gcutils_install();
  gcinit_install();
  twod_install();
  rvobj_install();
  rv_anim_install();
  art_install();
  display_install();
  light_install();
  pipes_install();
  render_install();
  rvpfx_install();
  snd_install();
  tracking_install();
  shadow_install();
  script_cmds_install();
  cloth_install();
  morph_install();
  pfxscript_install();
  limbs_install();
  fight_install();
}

void fight_install() {
  // The game state that every layer reads.
  rv_services.mode_of_play = &mode_of_play;
  rv_services.exec_tick_ctr = &exec_tick_ctr;
  rv_services.game_speed = &game_speed;
  rv_services.get_language = get_language;
  rv_services.get_language_setting = get_language_setting;

  // What the disc-error screen asks of the game: the art-loaded flag and the rumble stop.
  disc_error_services.gameart_is_loaded = &gameart_is_loaded;
  disc_error_services.turn_all_rumble_motors_off = turn_all_rumble_motors_off;

  // The game record and the stage, in the arenas' place.
  rvpfx_services.floor_height = &standin_floor_height;
  render_services.sky_object = standin_sky_object;
  render_services.get_bgnd_flags = standin_bgnd_flags;
  pfxscript_services.player_obj = standin_player_obj;
  snd_services.arena_index = &standin_arena_index;
  snd_services.arena_row = standin_arena_row;
  snd_services.camera_position = standin_camera_position;

  // The fighters.
  render_services.player = standin_render_player;
  shadow_services.block = standin_shadow_block;
  shadow_services.player_index = standin_player_index;
  limbs_services.player_info = standin_player_info;
  limbs_services.player = standin_limb_player;
  limbs_services.fighter = standin_limb_fighter;
  snd_services.character_banks = standin_character_banks;
}

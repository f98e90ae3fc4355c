// install.cpp -- the entries the adventure's core fills in the tables of the modules below it.
#include "adventure/tarvel/tarvel.h"
#include "audio/game/game_sound.h"
#include "fight/cams/cams.h"
#include "fight/pads/pads.h"
#include "fight/loop/main_loop.h"
#include "fight/round/round.h"
#include "frontend/client/client.h"
#include "frontend/menus/menus.h"
#include "scene/glue/gcutils.h"

// Hooks the adventure into the sound, menu, main loop, round, camera, pad and game-variable code,
// which reach it through their service tables. tarvel_install must run before those entries are
// used. The two small functions above it answer null while no mode record exists.
extern std::atomic<s32> f_writing_tarvel_profile;

namespace {

rvobj* tarvel_hero_object() {
  return tarvel_pdata ? reinterpret_cast<rvobj*>(item_check(&tarvel_pdata->hero)) : nullptr;
}

// The current region's two sound banks, which the adventure's bank list loads.
const s32* tarvel_region_banks() {
  // A region without a table row gives null too, so the caller must be ready for no banks at all.
  const tarvel_region_row* row =
      tarvel_pdata ? tarvel_region(tarvel_pdata->region_number) : nullptr;
  return row ? row->sound_banks : nullptr;
}

}  // namespace

void tarvel_install() {
  snd_services.region_banks = tarvel_region_banks;
  menu_services.p_tarvel_mode = p_tarvel_mode;
  main_loop_services.tarvel_state_init = tarvel_state_init;
  main_loop_services.cleanup_tarvel = cleanup_tarvel;
  round_services.tarvel_transition_from_fight = tarvel_transition_from_fight;
  cams_services.tarvel_hero = tarvel_hero_object;
  cams_services.tarvel_game_mode = get_tarvel_game_mode;
  pads_services.p_tarvel_inventory_switch = p_tarvel_inventory_switch;
  // The address is handed over, not the value, so readers see later writes to the flag, such as
  // the reset in cleanup_tarvel.
  gcutils_services.f_writing_tarvel_profile = &f_writing_tarvel_profile;
  gamevar_services.tarvel_is_save_allowed = tarvel_is_save_allowed;
  gamevar_services.locate_inventory_text = locate_inventory_text;
  gamevar_services.inventory_count = get_number_items_in_inventory;
  gamevar_services.tarvel_set_current_inventory_item = tarvel_set_current_inventory_item;
  gamevar_services.create_inventory_image_list = [](GMTextureInfo_t* info) {
    // One count is passed for both texture lists.
    if (info && info->textures)
      create_inventory_image_list(info->textures, gm_second_textures(info), info->count);
  };
}

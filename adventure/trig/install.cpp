// install.cpp -- the triggers' and doors' entries in the adventure core's tables: the loop's
// trigger tick, the action button, and the region set-up's door paths.
#include <cstring>

#include "adventure/trig/trig.h"
#include "frontend/menus/menus.h"
#include "saves/card/memcard.h"

namespace {

// Fills the service tables with the trigger, pickup, memory-card and interior functions, so that
// the core and the menus reach them through pointers. Region set-up steps come by name to
// setup_step, which runs the ones it knows and hands the rest to the handler that was in place
// before.
void (*earlier_setup_step)(const char*) = nullptr;

void setup_step(const char* step) {
  if (step && !std::strcmp(step, "generate_door_paths")) {
    generate_door_paths();
    return;
  }
  if (step && !std::strcmp(step, "initialize_tarvel_interior")) {
    initialize_tarvel_interior();
    return;
  }
  if (step && !std::strcmp(step, "pui_timed_events")) {
    init_pui_timed_events();
    return;
  }
  if (step && !std::strcmp(step, "full_tarvel_load_from_memcard")) {
    full_tarvel_load_from_memcard();
    return;
  }
  // An unknown or null step goes to the earlier handler, if there was one.
  if (earlier_setup_step) earlier_setup_step(step);
}

}  // namespace

void tarvel_trig_install() {
  tarvel_services.trigger_update = trigger_update;
  tarvel_services.trigger_action_button = trigger_action_button;
  tarvel_pickups_install();
  tarvel_region_memory_install();
  tarvel_interiors_install();
  // A chest's lid holds its pickup's trigger record.
  tarvel_services.set_trigger_enabled = [](rvhdr* trigger, s32 on) {
    enable_trigger(reinterpret_cast<trigger_struct*>(trigger)->definition, on);
  };
  // The common data and the region's memory are saved together in one call.
  tarvel_services.save_tarv_region_state = [](s32 region) {
    save_tarv_common_data_to_buffer();
    save_tarv_memory_to_tvd_buffer(region);
  };
  tarvel_services.profile_region_change = profile_region_change;
  tarvel_services.full_tarvel_save_to_memcard = full_tarvel_save_to_memcard;
  memcard_services.validate_region_buffer = validate_region_block;
  memcard_services.clear_region_buffer = clear_region_buffer;
  menu_services.clear_region_buffer = clear_region_buffer;
  menu_services.load_tvd_buffer_from_memcard = [] { load_tvd_buffer_from_memcard(0); };
  // On a second install the entry is already setup_step; taking it as the earlier handler would
  // make an unknown step call itself without end.
  if (tarvel_services.region_setup_step != setup_step) {
    earlier_setup_step = tarvel_services.region_setup_step;
    tarvel_services.region_setup_step = setup_step;
  }
}

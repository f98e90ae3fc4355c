// install.cpp -- the characters' entries in the adventure core's table: the per-frame update, the
// navigation area of a point, the schedules after a time change, the position of an NPC by its
// row, the teardown, and the region set-up's navigation and start steps (the other steps go on
// to the entry that was installed before).
#include <cstring>

#include "adventure/npc/npc.h"
#include "scene/cmds/script_cmds.h"

namespace {

void (*earlier_setup_step)(const char*) = nullptr;

void npc_setup_step(const char* step) {
  if (step && !std::strcmp(step, "initialize_npc_data")) {
    initialize_npc_data();
  } else if (step && !std::strcmp(step, "tarvel_make_monk_an_npc")) {
    tarvel_make_monk_an_npc();
  } else if (step && !std::strcmp(step, "tarvel_nav_init")) {
    tarvel_nav_init();
  } else if (step && !std::strcmp(step, "start_running_npcs")) {
    start_running_npcs();
  } else if (earlier_setup_step) {
    earlier_setup_step(step);
  }
}

}  // namespace

void tarvel_npc_install() {
  earlier_setup_step = tarvel_services.region_setup_step;
  tarvel_services.region_setup_step = npc_setup_step;
  tarvel_services.npc_update = npc_update;
  cmd_mode_services.npc_fast_anims = [] { return anim_table{npc_fast_anims, NPC_FAST_ANIMS}; };
  cmd_mode_services.find_npc_obj_by_data = [](s32 row) {
    return static_cast<rvobj*>(npc_get_obj(word_to_addr<const void>(u32(row))));
  };
  cmd_mode_services.npc_set_anim_proc = npc_set_anim_proc;
  tarvel_services.nav_what_area_is_point_in = nav_what_area_is_point_in;
  tarvel_services.npc_reset_all_timed_events = npc_reset_all_timed_events;
  // The mode's teardown runs after its processes and memory (the region script's rows among
  // them) are gone: the manager record goes first, so that dropping the records hides nothing
  // and reads no row.
  tarvel_services.cleanup_npc_manager = [] {
    cleanup_npc_manager();
    npc_list_reset();
    npc_special_reset();
    nav_reset();
  };
  tarvel_services.find_npc_by_data = [](const void* row, RVVECTOR* out) -> s32 {
    const tarvel_npc_struct* npc = find_npc_by_data(row);
    if (!npc) return 0;
    if (out) *out = RVVECTOR{npc->row->pos[0], npc->row->pos[1], npc->row->pos[2]};
    return 1;
  };
  tarvel_scene_install();
  tarvel_talk_install();
}

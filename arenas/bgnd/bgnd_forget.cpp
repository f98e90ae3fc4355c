// bgnd_forget.cpp -- forgetting the arena at the mode switch: this module's own references, then
// the forgettings that the other arena modules register, and the install of the arenas' entries.

#include "arenas/bgnd/bgnd.h"

#include "arenas/bgnd/bgnd_local.h"
#include "scene/cloth/cloth.h"
#include "scene/cmds/script_cmds.h"

#include "combat/hits/hits.h"
#include "fight/camera/camera.h"
#include "fight/collision/collision.h"
#include "fight/fighter/fighter.h"
#include "fight/loading/loading.h"
#include "fight/loop/main_loop.h"
#include "kernel/script/rv_cmdscript.h"
#include "scene/render/render.h"

namespace {

// Gathers the cleanup that each arena module needs at a mode switch and connects the arena code to
// the rest of the program. bgnd_install fills in the service entries through which other modules
// reach the arena and registers the modules' forgettings in this table. destroy_background_extras,
// itself installed as such an entry, later releases the style scripts, weapons, lists and camera
// wall item, then runs the table in registration order. The table is not emptied by that run, so
// one install serves repeated switches.
void (*forgettings[BGND_FORGETTINGS_MAX])();
s32 forgetting_count = 0;

}  // namespace

bool bgnd_add_forgetting(void (*forget)()) {
  // Duplicates are looked for before the capacity test, so registering a known function again
  // succeeds even when the table is full, and it still runs once per switch.
  for (s32 i = 0; i < forgetting_count; ++i)
    if (forgettings[i] == forget) return true;
  if (!forget || forgetting_count == BGND_FORGETTINGS_MAX) return false;
  forgettings[forgetting_count++] = forget;
  return true;
}

void destroy_background_extras() {
  bgnd_info_struct& b = g_game_info.bgnd;
  for (s32 fighter = 0; fighter < 2; ++fighter) unload_script(BGND_STYLE_SCRIPT_SLOT + fighter);
  // The arena styles' weapons that outlived the world are destroyed; the others are only
  // forgotten.
  for (s32 fighter = 0; fighter < 2; ++fighter)
    for (s32 w = 0; w < 2; ++w) {
      // Both fighters have a style record with two weapon slots, so four slots are emptied whether
      // or not a style was loaded.
      item& weapon = global_movesets[BGND_STYLE_MOVESET + fighter].weapons[w];
      item_destroy(&weapon);
      item_clear(&weapon);
    }
  for (rvlist* list : {&b.bgnd_item_list, &b.bgnd_weapon_list, &b.bgnd_npc_list})
    if (*list) destroy_list(list);
  b.wall_hider = nullptr;
  item_destroy(&b.camera_wall_item);
  item_clear(&b.camera_wall_item);
  // The forgettings run last, after the scripts and lists above are gone, so they must not count
  // on either.
  for (s32 i = 0; i < forgetting_count; ++i) forgettings[i]();
}

void bgnd_install() {
  main_loop_services.init_bgnd_info_struct = init_bgnd_info_struct;
  main_loop_services.destroy_background_extras = destroy_background_extras;
  gamelogic_services.load_background = load_background;
  render_services.get_bgnd_flags = get_bgnd_flags;
  cmd_mode_services.setup_screen_for_endstrike = setup_screen_for_endstrike;
  cmd_mode_services.animate_obj = animate_obj;
  cmd_mode_services.bgnd_sobj_set_texture_kl_values = bgnd_sobj_set_texture_kl_values;
  cmd_mode_services.bgnd_force_specularity_off_for_material =
      bgnd_force_specularity_off_for_material;
  cloth_services.bgnd_preloaded_model = bgnd_get_preload_obj;
  for (void (*forget)() : {forget_vector_pad, forget_verbs, forget_effects, forget_collision_if,
                           forget_danger_zones, forget_script_procs, forget_cracks})
    bgnd_add_forgetting(forget);
  bgnd_services.clear_collision_to_script = bgnd_clear_collision_to_script;
  bgnd_services.spad_event_source = bgnd_spad_event_source;
  collision_services.bgnd_clear_danger_zone_callback = bgnd_clear_danger_zone_callback;
  fighter_services.bgnd_clear_danger_zone_callback = bgnd_clear_danger_zone_callback;
  hits_services.enable_bgnd_obj_repel = bgnd_enable_obj_repel_word;
  hits_services.bgnd_rx_notify = bgnd_rx_notify;
  hits_services.xfer_player_proc_to_script = xfer_player_proc_to_script;
  // The script is looked up at the time of the call, so the entry follows a change of arena and
  // does nothing while no script is loaded.
  camera_services.bgnd_script_function = [](s32 f) {
    if (cmo* script = g_game_info.bgnd.bgnd_script.get()) one_shot_script_func(script, f, 0);
  };
  snd_services.arena_row = bgnd_arena_sound_row;
  snd_services.arena_stands_in = bgnd_row_stands_in;
  round_services.bgnd_start_row = bgnd_start_row;
  round_services.bgnd_swap_level = bgnd_swap_level;
  camera_services.bgnd_intro_camera_animation = bgnd_intro_camera_animation;
  camera_services.bgnd_anim_camera_setup = bgnd_anim_camera_setup;
  camera_services.bgnd_anim_camera_ended = bgnd_anim_camera_ended;
  bgnd_services.cam_set_intro_cam_pause_ticks = cam_set_intro_cam_pause_ticks;
}

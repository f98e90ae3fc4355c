// cmds.cpp -- the adventure core's script commands: each reads its arguments in script order and
// calls the operation of the same name; queries leave their answer in the result register. A
// calendar record or an item row passes as the address the script holds.

#include "adventure/cmds/cmds.h"

#include "adventure/cmds/cmd_args.h"

#include <bit>
#include <iterator>

#include "adventure/hero/hero.h"
#include "adventure/tarvel/tarvel.h"
#include "adventure/world/world.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"

namespace {

const script_binding kBindings[] = {
    {324, "_set_tile_grid_size", [] { set_tile_grid_size(int_arg(1), int_arg(2)); }},
    {325, "_set_tile_visibility", [] { set_tile_visibility(int_arg(1), u32(int_arg(2))); }},
    {326, "_add_object_to_tile",
     [] {
       add_object_to_tile(int_arg(1), int_arg(2), int_arg(3), float_arg(4), float_arg(5),
                          float_arg(6), float_arg(7));
     }},
    {330, "_load_tile_objects", [] { load_tile_objects(int_arg(1)); }},
    {331, "_set_monk_position",
     [] { set_monk_position(float_arg(1), float_arg(2), float_arg(3), float_arg(4)); }},
    {346, "_hide_tarvel_object_by_uid", [] { hide_tarvel_object_by_uid(int_arg(1)); }},
    {347, "_unhide_tarvel_object_by_uid", [] { unhide_tarvel_object_by_uid(int_arg(1)); }},
    {348, "_set_tarvel_object_face_y_by_uid", [] { set_tarvel_object_face_y_by_uid(int_arg(1)); }},
    {349, "_disable_tarvel_object_zwrite_by_uid",
     [] { disable_tarvel_object_zwrite_by_uid(int_arg(1)); }},
    {350, "_set_tarvel_object_render_order_priority_by_uid",
     [] { set_tarvel_object_render_order_priority_by_uid(int_arg(1), int_arg(2)); }},
    {351, "_attach_wiff_to_tarvel_object_by_uid",
     [] { attach_wiff_to_tarvel_object_by_uid(int_arg(1), text_arg(2), float_arg(3)); }},
    {352, "_tarvel_transition_to_fight", [] { tarvel_transition_to_fight(int_arg(1)); }},
    {364, "_set_current_time",
     [] {
       if (ref_ok<tarvel_time>(1)) set_current_time(addr_arg<const tarvel_time>(1));
     }},
    {365, "_get_current_time",
     [] {
       if (ref_ok<tarvel_time>(1)) get_current_time(addr_arg<tarvel_time>(1));
     }},
    {366, "_get_tarvel_tile_objects_obj", [] { set_r0(get_tarvel_tile_objects_obj()); }},
    {367, "_get_tile_sobj_by_id", [] { set_r0(get_tile_sobj_by_id(int_arg(1))); }},
    {368, "_stop_time_passing", [] { stop_time_passing(); }},
    {369, "_start_time_passing", [] { start_time_passing(); }},
    {378, "_stop_tarvel_ambient_sounds", [] { stop_tarvel_ambient_sounds(); }},
    {379, "_start_tarvel_ambient_sounds", [] { start_tarvel_ambient_sounds(); }},
    // The script passes the two distances before the mode and enabled words.
    {380, "_attach_sound_to_object_by_uid",
     [] {
       attach_sound_to_object_by_uid(int_arg(1), int_arg(2), int_arg(5), int_arg(6), float_arg(3),
                                     float_arg(4));
     }},
    {381, "_enable_attached_sound_by_uid",
     [] { enable_attached_sound_by_uid(int_arg(1), int_arg(2)); }},
    {382, "_display_tarvel_title", [] { display_tarvel_title(); }},
    {383, "_tarvel_show_hud", [] { tarvel_show_hud(); }},
    {384, "_tarvel_hide_hud", [] { tarvel_hide_hud(); }},
    {385, "_tarvel_fade_hud", [] { tarvel_fade_hud(int_arg(1)); }},
    {417, "_transition_hero_to_anim_script",
     [] { transition_hero_to_anim_script(int_arg(1), int_arg(2), float_arg(3), float_arg(4)); }},
    {418, "_idle_hero_anim_proc", [] { idle_hero_anim_proc(); }},
    {419, "_suspend_hero_state_process", [] { suspend_hero_state_process(); }},
    {420, "_resume_hero_state_process", [] { resume_hero_state_process(); }},
    {429, "_hide_objective_arrow_and_beam", [] { hide_objective_arrow_and_beam(); }},
    {430, "_show_objective_arrow_and_beam", [] { show_objective_arrow_and_beam(); }},
    {431, "_play_beam_advance_sound", [] { play_beam_advance_sound(int_arg(1)); }},
    {447, "_attach_pfx_to_object_by_uid",
     [] {
       if (!ref_ok<f32[3]>(3)) return;
       attach_pfx_to_object_by_uid(int_arg(1), text_arg(2), addr_arg<const f32>(3), int_arg(4));
     }},
    {459, "_change_monk_age", [] { change_monk_age(int_arg(1)); }},
    {460, "_get_monk_age", [] { set_r0(get_monk_age()); }},
    {461, "_set_monk_age", [] { set_monk_age(int_arg(1)); }},
    {462, "_hero_stop_moving", [] { hero_stop_moving(); }},
    {468, "_set_tarvel_region_number", [] { set_tarvel_region_number(int_arg(1)); }},
    {469, "_get_previous_tarvel_region_number",
     [] { set_r0(get_previous_tarvel_region_number()); }},
    {470, "_transition_to_region", [] { transition_to_region(int_arg(1)); }},
    {476, "_add_years_to_time",
     [] {
       if (ref_ok<tarvel_time>(1)) add_years_to_time(addr_arg<tarvel_time>(1), int_arg(2));
     }},
    {477, "_add_months_to_time",
     [] {
       if (ref_ok<tarvel_time>(1)) add_months_to_time(addr_arg<tarvel_time>(1), int_arg(2));
     }},
    {480, "_stop_hero_collisions", [] { stop_hero_collisions(); }},
    {481, "_start_hero_collisions", [] { start_hero_collisions(); }},
    {484, "_set_hero_punched_ground_collisions",
     [] { set_hero_punched_ground_collisions(int_arg(1)); }},
    {485, "_tarvel_run_camera_script", [] { tarvel_run_camera_script(int_arg(1), int_arg(2)); }},
    {496, "_set_camera_to_look_at_hero", [] { set_camera_to_look_at_hero(); }},
    {527, "_get_hero_state", [] { set_r0(get_hero_state()); }},
    {535, "_set_tarvel_weather", [] { set_tarvel_weather(int_arg(1), int_arg(2), int_arg(3)); }},
    {657, "_set_tarv_profile_value",
     [] { set_tarv_profile_value(int_arg(1), int_arg(2), int_arg(3)); }},
    {658, "_get_tarv_profile_value",
     [] { set_r0(get_tarv_profile_value(int_arg(1), int_arg(2))); }},
    {659, "_set_last_character_trained_with", [] { set_last_character_trained_with(int_arg(1)); }},
    {660, "_get_last_character_trained_with", [] { set_r0(get_last_character_trained_with()); }},
    {661, "_add_to_tarv_profile_value", [] { add_to_tarv_profile_value(int_arg(1), int_arg(2)); }},
    {662, "_player_has_item",
     [] { set_r0(ref_ok<void>(1) ? player_has_item(addr_arg<const void>(1)) : 0); }},
    {663, "_player_remove_item_from_inventory",
     [] {
       if (ref_ok<void>(1)) player_remove_item_from_inventory(addr_arg<const void>(1));
     }},
    {664, "_player_add_item_to_inventory",
     [] {
       if (ref_ok<void>(1)) player_add_item_to_inventory(addr_arg<const void>(1));
     }},
    {665, "_is_mini_mission_completed", [] { set_r0(is_mini_mission_completed(int_arg(1))); }},
    {666, "_is_mini_mission_active", [] { set_r0(is_mini_mission_active(int_arg(1))); }},
    {667, "_is_mini_mission_started", [] { set_r0(is_mini_mission_started(int_arg(1))); }},
    {668, "_start_mini_mission", [] { start_mini_mission(int_arg(1)); }},
    {669, "_mini_mission_completed", [] { mini_mission_completed(int_arg(1)); }},
    {670, "_mini_mission_inactive", [] { mini_mission_inactive(int_arg(1)); }},
    {671, "_is_character_unlocked_in_profile",
     [] { set_r0(is_character_unlocked_in_profile(int_arg(1), int_arg(2))); }},
};
static_assert(std::size(kBindings) == 65);

}  // namespace

void tarvel_cmds_install() {
  script_bind_family("tarvel_cmds_install", kBindings);
  tarvel_trigger_cmds_install();
  tarvel_npc_cmds_install();
  vault_cmds_install();
  mission_cmds_install();
  tarvel_scene_cmds_install();
  tarvel_talk_cmds_install();
  pickup_cmds_install();
  tarvel_world_cmds_install();
}

// mission_cmds.cpp -- the missions' script commands: the rules a mission script sets up, the fight
// flow's settings, the hand-over from the region and the drone's direct controls. Each reads its
// arguments in script order and calls the operation of the same name; queries leave their answer
// in the result register.

#include <iterator>

#include "adventure/cmds/cmd_args.h"
#include "adventure/cmds/cmds.h"
#include "adventure/mission/mission.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"

namespace {

// A vector the script passes by its address; zero when the address is null.
RVVECTOR vector_arg(s32 n) {
  const f32* v = addr_arg<const f32>(n);
  return v ? RVVECTOR{v[0], v[1], v[2]} : RVVECTOR{};
}

const script_binding kMissionBindings[] = {
    {344, "_tarvel_fade_to_black", [] { tarvel_fade_to_black(int_arg(1), int_arg(2)); }},
    {345, "_tarvel_fade_from_black", [] { tarvel_fade_from_black(int_arg(1), int_arg(2)); }},
    {511, "_hero_start_fx_at_position",
     [] {
       if (ref_ok<f32[3]>(2)) hero_start_fx_at_position(text_arg(1), vector_arg(2));
     }},
    {530, "_show_fight_message", [] { show_fight_message(int_arg(1)); }},
    {531, "_tarvel_teleport_hero_to_location",
     [] {
       if (ref_ok<f32[3]>(1)) tarvel_teleport_hero_to_location(vector_arg(1));
     }},
    {532, "_tarvel_use_portal",
     [] {
       if (!ref_ok<f32[3]>(2)) return;
       const RVVECTOR offset = vector_arg(2);
       const tarvel_portal_row row = {int_arg(1),   offset.x,     offset.y,     offset.z,
                                      float_arg(3), float_arg(4), float_arg(5), int_arg(6)};
       tarvel_use_portal(row);
     }},
    {537, "_tarvel_set_current_portal_uid", [] { tarvel_set_current_portal_uid(int_arg(1)); }},
    {538, "_tarvel_hero_portal_in", [] { tarvel_hero_portal_in(); }},
    {543, "_kill_tarvel_dialog_procs", [] { kill_tarvel_dialog_procs(); }},
    {585, "_trial_show_monk", [] { trial_show_monk(int_arg(1)); }},
    {442, "_tarvel_passed_last_mission", [] { set_r0(tarvel_passed_last_mission()); }},
    {559, "_tarvel_map_setup_fight",
     [] {
       tarvel_map_setup_fight(int_arg(1), int_arg(2), int_arg(3), int_arg(4), int_arg(5),
                              int_arg(6), int_arg(7), int_arg(8), text_arg(9));
     }},
    {560, "_trial_set_num_rounds", [] { trial_set_num_rounds(int_arg(1)); }},
    {561, "_trial_set_round_timer", [] { trial_set_round_timer(int_arg(1)); }},
    {562, "_trial_set_tick_function", [] { trial_set_tick_function(int_arg(1)); }},
    {563, "_trial_set_ending_functions",
     [] { trial_set_ending_functions(int_arg(1), int_arg(2)); }},
    // Script order: colour, x, y, width, text id, flags (the spoken one: sound id, two ignored
    // words, then the flags).
    {564, "_trial_show_text_window",
     [] {
       trial_show_text_window(word_arg(1), int_arg(5), int_arg(6), float_arg(2), float_arg(3),
                              float_arg(4));
     }},
    {565, "_trial_show_spoken_text_window",
     [] {
       trial_show_spoken_text_window(word_arg(1), int_arg(5), int_arg(6), int_arg(9), float_arg(2),
                                     float_arg(3), float_arg(4));
     }},
    {573, "_trial_start_countdown",
     [] { trial_start_countdown(int_arg(1), float_arg(2), float_arg(3)); }},
    {566, "_trial_set_type", [] { trial_set_type(int_arg(1)); }},
    {567, "_trial_add_success_condition",
     [] { trial_add_success_condition(int_arg(1), int_arg(2), int_arg(3)); }},
    {568, "_trial_setup_onscreen_display_items",
     [] { trial_setup_onscreen_display_items(int_arg(1), int_arg(2), text_arg(3)); }},
    {569, "_trial_add_required_sequence",
     [] { trial_add_required_sequence(text_arg(1), text_arg(2)); }},
    {570, "_trial_set_combo_requirement",
     [] { trial_set_combo_requirement(int_arg(1), float_arg(2)); }},
    {571, "_trial_set_next_setup_function", [] { trial_set_next_setup_function(int_arg(1)); }},
    {572, "_trial_set_move_message", [] { trial_set_move_message(text_arg(1), text_arg(2)); }},
    {575, "_drone_set_switch_state", [] { drone_set_switch_state(int_arg(1), word_arg(2)); }},
    {576, "_drone_dispatch_switches", [] { drone_dispatch_switches(int_arg(1)); }},
    {587, "_drone_change_to_style", [] { drone_change_to_style(int_arg(1), int_arg(2)); }},
    {577, "_drone_set_difficulty_level", [] { drone_set_difficulty_level(int_arg(1)); }},
    {580, "_drone_face_monk", [] { drone_face_monk(); }},
    {581, "_drone_set_anim_step", [] { drone_set_anim_step(float_arg(1)); }},
    {590, "_drone_set_position",
     [] { drone_set_position(int_arg(1), float_arg(2), float_arg(3), float_arg(4)); }},
    {591, "_drone_set_special_directions",
     [] { drone_set_special_directions(int_arg(1), int_arg(2)); }},
    {583, "_trial_set_next_mission",
     [] {
       trial_set_next_mission(int_arg(1), int_arg(2), int_arg(3), int_arg(4), int_arg(5),
                              int_arg(6), int_arg(7), int_arg(8));
     }},
    // The script passes the fractions before the flags and the timeout.
    {584, "_show_text",
     [] {
       show_text(int_arg(1), word_arg(2), int_arg(3), int_arg(7), int_arg(8), float_arg(4),
                 float_arg(5), float_arg(6));
     }},
    {589, "_drone_set_health", [] { drone_set_health(int_arg(1), float_arg(2)); }},
    {592, "_drone_apply_damage", [] { drone_apply_damage(int_arg(1), float_arg(2)); }},
    {593, "_current_player_is_drone", [] { set_r0(current_player_is_drone()); }},
    {596, "_trial_set_round_health_restoration",
     [] { trial_set_round_health_restoration(float_arg(1)); }},
    {598, "_give_zell_award", [] { give_zell_award(int_arg(1), int_arg(2)); }},
    {599, "_play_background_music", [] { play_background_music(int_arg(1)); }},
    {601, "_trial_get_background_root", [] { set_r0(trial_get_background_root()); }},
    {602, "_trial_debug_mission_list", [] {}},
    {603, "_trial_state_collision_check",
     [] { trial_state_collision_check(int_arg(1), int_arg(2)); }},
    {607, "_drone_set_damage_multiplier",
     [] { drone_set_damage_multiplier(int_arg(1), float_arg(2)); }},
    {608, "_drone_start_bleeding", [] { drone_start_bleeding(int_arg(1), float_arg(2)); }},
    {609, "_drone_set_handicap", [] { drone_set_handicap(int_arg(1), float_arg(2)); }},
    {610, "_trial_set_special_restrictions", [] { trial_set_special_restrictions(int_arg(1)); }},
    {611, "_trial_invisible_callback",
     [] { set_r0(ref_ok<void>(1) ? trial_invisible_callback(addr_arg<const void>(1)) : 0); }},
    {612, "_trial_register_special_move", [] { trial_register_special_move(word_arg(1)); }},
};
static_assert(std::size(kMissionBindings) == 51);

}  // namespace

void mission_cmds_install() { script_bind_family("mission_cmds_install", kMissionBindings); }

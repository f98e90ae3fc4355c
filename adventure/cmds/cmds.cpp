// cmds.cpp -- the adventure core's script commands: each reads its arguments in script order and
// calls the operation of the same name; queries leave their answer in the result register. A
// calendar record or an item row passes as the address the script holds.

#include "adventure/cmds/cmds.h"

#include <iterator>

#include "adventure/tarvel/tarvel.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"

namespace {

s32 int_arg(int k) { return s32(current_args[k]); }
template <typename T>
T* ptr_arg(int k) {
  return word_to_addr<T>(current_args[k]);
}

void answer(s32 value) {
  if (active_cmdscript) active_cmdscript->reg[0] = u32(value);
}

struct binding {
  u32 n;
  const char* name;
  script_command_fn* fn;
};

const binding kBindings[] = {
    {352, "_tarvel_transition_to_fight", [] { tarvel_transition_to_fight(int_arg(1)); }},
    {364, "_set_current_time", [] { set_current_time(ptr_arg<const tarvel_time>(1)); }},
    {365, "_get_current_time", [] { get_current_time(ptr_arg<tarvel_time>(1)); }},
    {368, "_stop_time_passing", [] { stop_time_passing(); }},
    {369, "_start_time_passing", [] { start_time_passing(); }},
    {382, "_display_tarvel_title", [] { display_tarvel_title(); }},
    {383, "_tarvel_show_hud", [] { tarvel_show_hud(); }},
    {384, "_tarvel_hide_hud", [] { tarvel_hide_hud(); }},
    {385, "_tarvel_fade_hud", [] { tarvel_fade_hud(int_arg(1)); }},
    {429, "_hide_objective_arrow_and_beam", [] { hide_objective_arrow_and_beam(); }},
    {430, "_show_objective_arrow_and_beam", [] { show_objective_arrow_and_beam(); }},
    {431, "_play_beam_advance_sound", [] { play_beam_advance_sound(int_arg(1)); }},
    {460, "_get_monk_age", [] { answer(get_monk_age()); }},
    {461, "_set_monk_age", [] { set_monk_age(int_arg(1)); }},
    {468, "_set_tarvel_region_number", [] { set_tarvel_region_number(int_arg(1)); }},
    {469, "_get_previous_tarvel_region_number",
     [] { answer(get_previous_tarvel_region_number()); }},
    {470, "_transition_to_region", [] { transition_to_region(int_arg(1)); }},
    {476, "_add_years_to_time", [] { add_years_to_time(ptr_arg<tarvel_time>(1), int_arg(2)); }},
    {477, "_add_months_to_time", [] { add_months_to_time(ptr_arg<tarvel_time>(1), int_arg(2)); }},
    {657, "_set_tarv_profile_value",
     [] { set_tarv_profile_value(int_arg(1), int_arg(2), int_arg(3)); }},
    {658, "_get_tarv_profile_value",
     [] { answer(get_tarv_profile_value(int_arg(1), int_arg(2))); }},
    {659, "_set_last_character_trained_with", [] { set_last_character_trained_with(int_arg(1)); }},
    {660, "_get_last_character_trained_with", [] { answer(get_last_character_trained_with()); }},
    {661, "_add_to_tarv_profile_value", [] { add_to_tarv_profile_value(int_arg(1), int_arg(2)); }},
    {662, "_player_has_item", [] { answer(player_has_item(ptr_arg<const void>(1))); }},
    {663, "_player_remove_item_from_inventory",
     [] { player_remove_item_from_inventory(ptr_arg<const void>(1)); }},
    {664, "_player_add_item_to_inventory",
     [] { player_add_item_to_inventory(ptr_arg<const void>(1)); }},
    {665, "_is_mini_mission_completed", [] { answer(is_mini_mission_completed(int_arg(1))); }},
    {666, "_is_mini_mission_active", [] { answer(is_mini_mission_active(int_arg(1))); }},
    {667, "_is_mini_mission_started", [] { answer(is_mini_mission_started(int_arg(1))); }},
    {668, "_start_mini_mission", [] { start_mini_mission(int_arg(1)); }},
    {669, "_mini_mission_completed", [] { mini_mission_completed(int_arg(1)); }},
    {670, "_mini_mission_inactive", [] { mini_mission_inactive(int_arg(1)); }},
    {671, "_is_character_unlocked_in_profile",
     [] { answer(is_character_unlocked_in_profile(int_arg(1), int_arg(2))); }},
};
static_assert(std::size(kBindings) == 34);

}  // namespace

void tarvel_cmds_install() {
  for (const binding& b : kBindings) script_command_bind(b.n, b.name, b.fn);
}

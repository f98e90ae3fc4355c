// cmds.cpp -- the adventure core's script commands: each reads its arguments in their listed kinds
// and calls the operation of the same name; queries leave their answer in the result register. A
// calendar record or an item row passes as the address the script holds, checked to lie in console
// memory.

#include "adventure/cmds/cmds.h"

#include <bit>
#include <iterator>

#include "adventure/cmds/neighbour_cmds.h"
#include "adventure/hero/hero.h"
#include "adventure/tarvel/tarvel.h"
#include "adventure/world/world.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"

namespace {

// Ties script command numbers to the adventure core's operations and starts the binding of the
// whole command family. Each row holds a number, an operation, the kinds of its argument words and
// the kind of its result, 0 meaning none. Plain rows name an operation that takes the words as
// listed; rows with a lambda fetch a reference first and call the operation only if the word may
// be used. The installer binds this table, then runs the other groups' installers. A reference is
// listed as "i" because the script passes its address as an integer word.
const script_binding kBindings[] = {
    SCRIPT_KIND_ROW(324, set_tile_grid_size, "ii", 0),
    SCRIPT_KIND_ROW(325, set_tile_visibility, "ii", 0),
    SCRIPT_KIND_ROW(326, add_object_to_tile, "iiiffff", 0),
    SCRIPT_KIND_ROW(330, load_tile_objects, "i", 0),
    SCRIPT_KIND_ROW(331, set_monk_position, "ffff", 0),
    SCRIPT_KIND_ROW(346, hide_tarvel_object_by_uid, "i", 0),
    SCRIPT_KIND_ROW(347, unhide_tarvel_object_by_uid, "i", 0),
    SCRIPT_KIND_ROW(348, set_tarvel_object_face_y_by_uid, "i", 0),
    SCRIPT_KIND_ROW(349, disable_tarvel_object_zwrite_by_uid, "i", 0),
    SCRIPT_KIND_ROW(350, set_tarvel_object_render_order_priority_by_uid, "ii", 0),
    SCRIPT_KIND_ROW(351, attach_wiff_to_tarvel_object_by_uid, "isf", 0),
    SCRIPT_KIND_ROW(352, tarvel_transition_to_fight, "i", 0),
    SCRIPT_CALL_ROW(364, "_set_current_time", "i", 0,
                    [] {
                      // The test asks whether the word may be used, not whether it is non-zero: 0
                      // counts as none, so the operation can be handed a null pointer.
                      if (const auto t = script_ref_arg<const tarvel_time>(1)) set_current_time(*t);
                    }),
    SCRIPT_CALL_ROW(365, "_get_current_time", "i", 0,
                    [] {
                      // The record is not const here because the answer goes into it. That is why
                      // this query's row lists no result.
                      if (const auto t = script_ref_arg<tarvel_time>(1)) get_current_time(*t);
                    }),
    SCRIPT_KIND_ROW(366, get_tarvel_tile_objects_obj, "", 'i'),
    SCRIPT_KIND_ROW(367, get_tile_sobj_by_id, "i", 'i'),
    SCRIPT_KIND_ROW(368, stop_time_passing, "", 0),
    SCRIPT_KIND_ROW(369, start_time_passing, "", 0),
    SCRIPT_KIND_ROW(378, stop_tarvel_ambient_sounds, "", 0),
    SCRIPT_KIND_ROW(379, start_tarvel_ambient_sounds, "", 0),
    // The script passes the two distances before the mode and enabled words.
    SCRIPT_KIND_ROW(380, attach_sound_to_object_by_uid, "iiffii", 0),
    SCRIPT_KIND_ROW(381, enable_attached_sound_by_uid, "ii", 0),
    SCRIPT_KIND_ROW(382, display_tarvel_title, "", 0),
    SCRIPT_KIND_ROW(383, tarvel_show_hud, "", 0),
    SCRIPT_KIND_ROW(384, tarvel_hide_hud, "i", 0),
    SCRIPT_KIND_ROW(385, tarvel_fade_hud, "i", 0),
    SCRIPT_KIND_ROW(417, transition_hero_to_anim_script, "iiff", 0),
    SCRIPT_KIND_ROW(418, idle_hero_anim_proc, "", 0),
    SCRIPT_KIND_ROW(419, suspend_hero_state_process, "", 0),
    SCRIPT_KIND_ROW(420, resume_hero_state_process, "", 0),
    SCRIPT_KIND_ROW(429, hide_objective_arrow_and_beam, "", 0),
    SCRIPT_KIND_ROW(430, show_objective_arrow_and_beam, "", 0),
    SCRIPT_KIND_ROW(431, play_beam_advance_sound, "i", 0),
    SCRIPT_CALL_ROW(447, "_attach_pfx_to_object_by_uid", "isii", 0,
                    [] {
                      // The vector is the third word but is fetched first, so a refused one stops
                      // the command before any effect is attached.
                      if (const auto at = script_vector_arg(3))
                        attach_pfx_to_object_by_uid(int_arg(1), script_text_arg(2), *at,
                                                    int_arg(4));
                    }),
    SCRIPT_KIND_ROW(459, change_monk_age, "i", 0),
    SCRIPT_KIND_ROW(460, get_monk_age, "", 'i'),
    SCRIPT_KIND_ROW(461, set_monk_age, "i", 0),
    SCRIPT_KIND_ROW(462, hero_stop_moving, "", 0),
    SCRIPT_KIND_ROW(468, set_tarvel_region_number, "i", 0),
    SCRIPT_KIND_ROW(469, get_previous_tarvel_region_number, "", 'i'),
    SCRIPT_KIND_ROW(470, transition_to_region, "i", 0),
    SCRIPT_CALL_ROW(476, "_add_years_to_time", "ii", 0,
                    [] {
                      // The record is changed in place: the row has no result, so the script sees
                      // the new date only through the record it passed.
                      if (const auto t = script_ref_arg<tarvel_time>(1))
                        add_years_to_time(*t, int_arg(2));
                    }),
    SCRIPT_CALL_ROW(477, "_add_months_to_time", "ii", 0,
                    [] {
                      // The count is passed on as the script gave it, so 14 arrives as 14 months
                      // and not as a year and two.
                      if (const auto t = script_ref_arg<tarvel_time>(1))
                        add_months_to_time(*t, int_arg(2));
                    }),
    SCRIPT_KIND_ROW(480, stop_hero_collisions, "", 0),
    SCRIPT_KIND_ROW(481, start_hero_collisions, "", 0),
    SCRIPT_KIND_ROW(484, set_hero_punched_ground_collisions, "i", 0),
    SCRIPT_KIND_ROW(485, tarvel_run_camera_script, "ii", 0),
    SCRIPT_KIND_ROW(496, set_camera_to_look_at_hero, "", 0),
    SCRIPT_KIND_ROW(527, get_hero_state, "", 'i'),
    SCRIPT_KIND_ROW(535, set_tarvel_weather, "iii", 0),
    SCRIPT_KIND_ROW(657, set_tarv_profile_value, "iii", 0),
    SCRIPT_KIND_ROW(658, get_tarv_profile_value, "ii", 'i'),
    SCRIPT_KIND_ROW(659, set_last_character_trained_with, "i", 0),
    SCRIPT_KIND_ROW(660, get_last_character_trained_with, "", 'i'),
    SCRIPT_KIND_ROW(661, add_to_tarv_profile_value, "ii", 0),
    SCRIPT_CALL_ROW(662, "_player_has_item", "i", 'i',
                    [] {
                      // With void as the type, no row size can be derived here; the layout of an
                      // item row is known only to the operation.
                      const auto row = script_ref_arg<const void>(1);
                      // Set on both paths because the row promises an integer: a refused reference
                      // answers 0 instead of leaving the register as it was.
                      set_r0(row ? player_has_item(*row) : 0);
                    }),
    SCRIPT_CALL_ROW(663, "_player_remove_item_from_inventory", "i", 0,
                    [] {
                      // A refused row removes nothing and the script is not told, since the
                      // command has no result; command 662 can ask about the item.
                      if (const auto row = script_ref_arg<const void>(1))
                        player_remove_item_from_inventory(*row);
                    }),
    SCRIPT_CALL_ROW(664, "_player_add_item_to_inventory", "i", 0,
                    [] {
                      // The same check guards adding: a refused word leaves the inventory
                      // untouched.
                      if (const auto row = script_ref_arg<const void>(1))
                        player_add_item_to_inventory(*row);
                    }),
    SCRIPT_KIND_ROW(665, is_mini_mission_completed, "i", 'i'),
    SCRIPT_KIND_ROW(666, is_mini_mission_active, "i", 'i'),
    SCRIPT_KIND_ROW(667, is_mini_mission_started, "i", 'i'),
    SCRIPT_KIND_ROW(668, start_mini_mission, "i", 0),
    SCRIPT_KIND_ROW(669, mini_mission_completed, "i", 0),
    SCRIPT_KIND_ROW(670, mini_mission_inactive, "i", 0),
    SCRIPT_KIND_ROW(671, is_character_unlocked_in_profile, "ii", 'i'),
};
// Stops the build when a row is dropped or added without changing this count. It does not notice
// two rows that share a number.
static_assert(std::size(kBindings) == 65);

}  // namespace

// The span views the static table without copying it, so it stays valid for the whole run.
std::span<const script_binding> tarvel_core_cmd_bindings() { return kBindings; }

void tarvel_cmds_install() {
  script_bind_family("tarvel_cmds_install", kBindings);
  tarvel_trigger_cmds_install();
  tarvel_npc_cmds_install();
  vault_cmds_install();
  // Besides its rows this binds script entries 122 and 123 for the mission music and sets the
  // mission_lip_sync hook, so dropping the call would lose those too.
  mission_cmds_install();
  tarvel_scene_cmds_install();
  tarvel_talk_cmds_install();
  pickup_cmds_install();
  tarvel_neighbour_cmds_install();
  tarvel_world_cmds_install();
}

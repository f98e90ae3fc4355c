// scene_cmds.cpp -- the script commands of the cut scenes and of the NPCs' reactions: each reads
// its arguments in script order and calls the operation of the same name; queries leave their
// answer in the result register. Data rows and vectors are script addresses, texts come from the
// script's string pool.

#include <iterator>

#include "adventure/cmds/cmds.h"
#include "adventure/npc/npc.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"

namespace {

// Gives scripts their way into cut scenes and NPC reactions: a command number selects a row, whose
// lambda decodes the words and calls one operation. The rows come in two shapes. Those built with
// the macro state their argument and result kinds as letters; the brace-built ones from 1525 up
// carry none, so the lambda alone fixes how their words are read. No state is kept here, and
// queries answer through set_r0.
const script_binding kSceneBindings[] = {
    SCRIPT_CALL_ROW(372, "_npc_start_thulgar_bone_match", "i", 0,
                    [] { npc_start_thulgar_bone_match(addr_arg<const void>(1)); }),
    SCRIPT_CALL_ROW(373, "_npc_stop_thulgar_bone_match", "", 0,
                    [] { npc_stop_thulgar_bone_match(); }),
    SCRIPT_CALL_ROW(428, "_npc_attack", "ii", 0, [] { npc_attack(int_arg(1), int_arg(2)); }),
    SCRIPT_CALL_ROW(456, "_npc_switch_camera_focus", "i", 0,
                    [] { npc_switch_camera_focus(int_arg(1)); }),
    SCRIPT_CALL_ROW(464, "_tarvel_camera_return_to_normal", "", 0,
                    [] { tarvel_camera_return_to_normal(); }),
    SCRIPT_CALL_ROW(497, "_nis_remove_non_participants", "", 0,
                    [] { nis_remove_non_participants(); }),
    SCRIPT_CALL_ROW(512, "_npc_start_fx_at_position", "si", 0,
                    [] {
                      // The position is the second word but is checked first: if it gives no
                      // vector, the effect's name is not fetched and nothing starts.
                      if (const auto at = script_vector_arg(2))
                        npc_start_fx_at_position(script_text_arg(1), *at);
                    }),
    SCRIPT_CALL_ROW(513, "_npc_start_fx_at_his_position", "isi", 0,
                    [] {
                      // The first word is passed on as a bare address, so finding the NPC of that
                      // row is left to the operation. The position, now the third word, is the one
                      // argument checked here.
                      if (const auto at = script_vector_arg(3))
                        npc_start_fx_at_his_position(addr_arg<const void>(1), script_text_arg(2),
                                                     *at);
                    }),
    SCRIPT_CALL_ROW(529, "_npc_start_blood_fall", "", 0, [] { npc_start_blood_fall(); }),
    SCRIPT_CALL_ROW(623, "_npc_snap_to_face_monk", "", 0, [] { npc_snap_to_face_monk(); }),
    // The third word is not read by the stagger.
    SCRIPT_CALL_ROW(
        624, "_npc_run_punch_animation", "iiiif", 0,
        [] { npc_run_punch_animation(int_arg(1), int_arg(2), int_arg(4), float_arg(5)); }),
    SCRIPT_CALL_ROW(625, "_npc_punch_reaction_check_data", "", 'i',
                    [] { set_r0(npc_punch_reaction_check_data()); }),
    SCRIPT_CALL_ROW(626, "_npc_get_collision_direction_in_script", "", 'i',
                    [] { set_r0(npc_get_collision_direction_in_script()); }),
    SCRIPT_CALL_ROW(627, "_npc_punch_reaction_standard_setup", "", 0,
                    [] { npc_punch_reaction_standard_setup(); }),
    SCRIPT_CALL_ROW(628, "_npc_prepare_for_unconscious_state", "", 0,
                    [] { npc_prepare_for_unconscious_state(); }),
    SCRIPT_CALL_ROW(629, "_npc_punch_reaction_standard_shutdown", "", 0,
                    [] { npc_punch_reaction_standard_shutdown(); }),
    SCRIPT_CALL_ROW(630, "_npc_shove_reaction_standard_setup", "", 0,
                    [] { npc_shove_reaction_standard_setup(); }),
    SCRIPT_CALL_ROW(631, "_npc_shove_reaction_standard_shutdown", "", 0,
                    [] { npc_shove_reaction_standard_shutdown(); }),
    SCRIPT_CALL_ROW(632, "_npc_run_shove_animation", "i", 0,
                    [] { npc_run_shove_animation(int_arg(1)); }),
    {1525, "_nis_register_participant",
     [] { nis_register_participant(int_arg(1), addr_arg<const void>(2)); }},
    {1526, "_wait_for_region_load", [] { wait_for_region_load(); }},
    {1527, "_nis_wait_for_region_load", [] { nis_wait_for_region_load(); }},
    // Scripts compiled for the cinematics pass a word that the cut scene does not take.
    {1528, "_tarvel_nis_init", [] { tarvel_nis_init(); }},
    {1529, "_tarvel_nis_end", [] { tarvel_nis_end(); }},
    {1530, "_tarvel_nis_anims_loaded", [] { set_r0(tarvel_nis_anims_loaded()); }},
    {1531, "_tarvel_start_nis_anims_load",
     [] { tarvel_start_nis_anims_load(script_text_arg(1), script_text_arg(2)); }},
    {1532, "_tarvel_load_interior_art", [] { tarvel_load_interior_art(); }},
};
// Counts both row shapes together; keep it in step when a command is added or removed.
static_assert(std::size(kSceneBindings) == 27);

}  // namespace

// Makes the rows above known to the script system in a single call, and has no other effect of its
// own. The commands can be called by number once this has run.
void tarvel_scene_cmds_install() {
  script_bind_family("tarvel_scene_cmds_install", kSceneBindings);
}

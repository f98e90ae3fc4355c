// trigger_cmds.cpp -- the script commands of the triggers, the stateful pieces and doors, and the
// objects' collision volumes: each reads its arguments in script order and calls the operation of
// the same name. A trigger definition passes as the address of its table.
#include <iterator>
#include <optional>

#include "adventure/cmds/cmds.h"
#include "adventure/trig/trig.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"

namespace {

// The trigger definition argument k names, when it may be used as a reference.
std::optional<trigger_def*> trigger_at(int k) { return script_ref_arg<trigger_def>(k); }

const script_binding kBindings[] = {
    SCRIPT_CALL_ROW(327, "_assign_obj_to_trigger", "ii", 0,
                    [] {
                      if (const auto t = trigger_at(1)) assign_obj_to_trigger(*t, int_arg(2));
                    }),
    SCRIPT_CALL_ROW(328, "_enable_trigger", "ii", 0,
                    [] {
                      if (const auto t = trigger_at(1)) enable_trigger(*t, int_arg(2));
                    }),
    SCRIPT_CALL_ROW(329, "_trigger_set_time_for_enable", "iiii", 0,
                    [] {
                      if (const auto t = trigger_at(1))
                        trigger_set_time_for_enable(*t, int_arg(2), int_arg(3), int_arg(4));
                    }),
    SCRIPT_CALL_ROW(332, "_fire_trigger", "i", 0,
                    [] {
                      if (const auto t = trigger_at(1)) fire_trigger(*t);
                    }),
    SCRIPT_CALL_ROW(354, "_remove_collision_volume_on_object", "", 0,
                    [] { remove_collision_volume_on_object(); }),
    SCRIPT_CALL_ROW(355, "_restore_collision_volume_on_object", "", 0,
                    [] { restore_collision_volume_on_object(); }),
    SCRIPT_CALL_ROW(356, "_remove_collision_volume_on_object_with_uid", "i", 0,
                    [] { remove_collision_volume_on_object_with_uid(int_arg(1)); }),
    SCRIPT_CALL_ROW(357, "_restore_collision_volume_on_object_with_uid", "i", 0,
                    [] { restore_collision_volume_on_object_with_uid(int_arg(1)); }),
    SCRIPT_CALL_ROW(422, "_turn_to_face_exterior_door", "", 0,
                    [] { turn_to_face_exterior_door(); }),
    SCRIPT_CALL_ROW(439, "_tarvel_open_door", "ii", 0,
                    [] { tarvel_open_door(int_arg(1), int_arg(2)); }),
    SCRIPT_CALL_ROW(441, "_tarvel_transition_object_to_state", "iii", 0,
                    [] { tarvel_transition_object_to_state(int_arg(1), int_arg(2), int_arg(3)); }),
    SCRIPT_CALL_ROW(446, "_add_trigger_list_to_world", "", 0, [] { add_trigger_list_to_world(); }),
    SCRIPT_CALL_ROW(494, "_tarvel_setup_pui_particle", "si", 0,
                    [] { tarvel_setup_pui_particle(script_text_arg(1), int_arg(2)); }),
};
static_assert(std::size(kBindings) == 13);

}  // namespace

void tarvel_trigger_cmds_install() { script_bind_family("tarvel_trigger_cmds_install", kBindings); }

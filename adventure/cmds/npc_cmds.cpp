// npc_cmds.cpp -- the script commands of the non-player characters: each reads its arguments in
// script order and calls the operation of the same name on the running NPC ("my") or on the NPC
// of a data row ("his"); a row that matches no NPC does nothing, and so does a command while no
// NPC runs.
#include <cstddef>
#include <iterator>
#include <optional>

#include "adventure/cmds/cmds.h"
#include "adventure/npc/npc.h"
#include "adventure/trig/trig.h"
#include "adventure/world/world.h"
#include "fight/game/game_info.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"
#include "scene/anim/rv_anim.h"
#include "scene/obj/rv_obj.h"

namespace {

// Turns numbered script commands into calls on NPC operations. Each row of the binding table pairs
// a command with a small lambda that decodes the argument words and forwards them. The NPC is
// either g_active_npc, for "my" commands, or the result of a fresh lookup by data row on each
// call, for "his" commands. Path commands end in npc_set_path, and waiting commands choose between
// a wait held by the NPC manager and a tick loop in the running process. The install function
// registers the table and publishes the door path lookup that _npc_assign_door_path goes through.
tarvel_npc_struct* his(int k) { return find_npc_by_data(addr_arg<const void>(k)); }
// Two kinds of "nothing" come back and callers must keep them apart: an empty optional is a
// refused reference, while an optional holding null is an accepted "no table", which assign_path
// passes on as an empty path.
std::optional<const npc_waypoint*> path_at(int k) { return script_ref_arg<const npc_waypoint>(k); }

// The script supplies just the table's address, so the path number and row count come from the
// table_info hook. A null table skips the hook and goes to npc_set_path with number 0 and 0 rows.
// The hook also fills in a name, which is not used here. It is called without a test, so it has to
// be set before a script passes a table.
void assign_path(tarvel_npc_struct* npc, const npc_waypoint* table, s32 start, s32 keep) {
  if (!npc) return;
  s32 rows = 0;
  const char* name = nullptr;
  const s32 number = table ? npc_hooks.table_info(table, &rows, &name) : 0;
  npc_set_path(npc, table, number, rows, start, keep);
}

// Outside the manager a sleep lasts its ticks in the running process, a tick at a time (a
// process that cannot sleep where it stands passes at once).
void sleep_ticks(f32 ticks) {
  // Without a process that has its own stack there is nothing to suspend, so the script carries on
  // at once instead of spinning in the loop below.
  if (!aproc || !rvproc_has_stack(aproc)) return;
  // Each pass sleeps one tick but takes game_speed off the remainder, so 10 ticks last 20 passes
  // at speed 0.5 and 5 passes at speed 2. A fraction rounds up: 2.5 ticks at speed 1 take 3
  // passes. The speed is read anew each time, so a change in mid-sleep affects the rest, and zero
  // or negative ticks do not sleep.
  for (f32 left = ticks; left > 0.0f; left -= game_speed) rvproc_sleep(1.0f);
}

// The door path of a door id: the doors' 4-waypoint path, laid out as a waypoint table.
static_assert(sizeof(tarvel_door_path) == DOOR_PATH_ROWS * sizeof(npc_waypoint));
// Equal sizes do not prove equal layouts; this also pins the door waypoint's function to the
// offset of a waypoint's script, where code reading through the cast below will look for it.
static_assert(offsetof(door_waypoint, function) == offsetof(npc_waypoint, script));
// Returns the door's own rows under another type, without a copy. open_door_at_waypoint depends on
// this, since it recognises a door by comparing table addresses. A null from get_door_path stays
// null, which _npc_assign_door_path handles.
const npc_waypoint* door_path_of(s32 door_id) {
  return reinterpret_cast<const npc_waypoint*>(get_door_path(door_id));
}

// The NPC of a waypoint script: the active NPC of the script's process.
tarvel_npc_struct* waypoint_npc() { return g_active_npc; }

// Opens the door whose door path the NPC walks.
void open_door_at_waypoint() {
  const tarvel_npc_struct* npc = waypoint_npc();
  // Path numbers from DOOR_PATH_FIRST up are taken as door ids; a lower number or an empty path
  // stops here, before its bits are split into a door's parts.
  if (!npc || !npc->path.table || npc->path.path_number < DOOR_PATH_FIRST) return;
  const s32 code = npc->path.path_number;
  // The door id is packed: the low 28 bits are the first key and the top 4 bits the second, so
  // 0x30000012 splits into 0x12 and 3. Shifting as u32 brings in zeros, where a negative s32 would
  // bring in sign bits.
  tarvel_sobj_info* door = find_stateful_piece(s32(u32(code) & 0x0FFFFFFFu), s32(u32(code) >> 28));
  // Matching ids are not enough: the piece found must also own the very table the NPC is walking,
  // or the door stays as it is.
  if (door && door->door_path &&
      reinterpret_cast<const npc_waypoint*>(door->door_path) == npc->path.table)
    tarvel_open_door_sobj(door, 0);
}

// Each row gives the number, the name, a letter per argument, the kind of result (0 for none) and
// the lambda. Letters and argument indexes must agree, counting from 1: "ifff" on 360 means his(1)
// followed by float_arg(2) to float_arg(4). Addresses and flag words also travel as 'i'. The
// lambdas capture nothing, so whatever they need comes from the argument readers or from globals
// such as g_active_npc.
const script_binding kNpcBindings[] = {
    SCRIPT_CALL_ROW(333, "_add_npc_list_to_world", "i", 0,
                    [] {
                      // The test is on the optional, not on the address inside it: a refused
                      // reference adds nothing, while an accepted null would still reach the
                      // operation.
                      if (const auto list = script_ref_arg<const void>(1))
                        add_npc_list_to_world(*list);
                    }),
    SCRIPT_CALL_ROW(334, "_npc_stand_still", "", 0, [] { npc_stand_still(); }),
    SCRIPT_CALL_ROW(335, "_npc_travel_path", "iii", 0,
                    [] { npc_travel_path(word_arg(1), int_arg(2), int_arg(3)); }),
    SCRIPT_CALL_ROW(
        336, "_npc_travel_path_anim_override", "iiii", 0,
        [] { npc_travel_path_anim_override(word_arg(1), int_arg(2), int_arg(3), int_arg(4)); }),
    SCRIPT_CALL_ROW(337, "_npc_travel_to_world_position", "ii", 0,
                    [] {
                      // When the word does not yield a vector, no travel order is given and the
                      // NPC keeps what it was doing.
                      if (const auto at = script_vector_arg(1))
                        npc_travel_to_world_position(*at, int_arg(2));
                    }),
    SCRIPT_CALL_ROW(341, "_npc_wait_for_state_change", "", 0, [] { npc_wait_for_state_change(); }),
    SCRIPT_CALL_ROW(338, "_npc_face_current_waypoint_angle", "", 0,
                    [] { npc_face_current_waypoint_angle(); }),
    SCRIPT_CALL_ROW(339, "_npc_blend_to_ani", "iiff", 0,
                    [] { npc_blend_to_ani(int_arg(1), int_arg(2), float_arg(3), float_arg(4)); }),
    SCRIPT_CALL_ROW(
        340, "_npc_blend_to_ani_with_offset", "iiff", 0,
        [] { npc_blend_to_ani_with_offset(int_arg(1), int_arg(2), float_arg(3), float_arg(4)); }),
    SCRIPT_CALL_ROW(342, "_npc_ani_to_end", "", 0, [] { npc_ani_to_end(); }),
    SCRIPT_CALL_ROW(353, "_npc_ani_to_frame_x", "f", 0, [] { npc_ani_to_frame_x(float_arg(1)); }),
    SCRIPT_CALL_ROW(358, "_npc_set_my_pos", "fff", 0,
                    [] { npc_set_my_pos(g_active_npc, float_arg(1), float_arg(2), float_arg(3)); }),
    SCRIPT_CALL_ROW(
        359, "_npc_set_my_world_pos", "fff", 0,
        [] { npc_set_world_pos(g_active_npc, float_arg(1), float_arg(2), float_arg(3)); }),
    SCRIPT_CALL_ROW(360, "_npc_set_his_world_pos", "ifff", 0,
                    [] { npc_set_world_pos(his(1), float_arg(2), float_arg(3), float_arg(4)); }),
    SCRIPT_CALL_ROW(361, "_npc_set_my_ang_y", "f", 0,
                    [] { npc_set_ang_y(g_active_npc, float_arg(1)); }),
    SCRIPT_CALL_ROW(362, "_npc_set_his_ang_y", "if", 0,
                    [] { npc_set_ang_y(his(1), float_arg(2)); }),
    SCRIPT_CALL_ROW(363, "_npc_restart_his_normal_behavior", "i", 0,
                    [] { npc_restart_his_normal_behavior(his(1)); }),
    SCRIPT_CALL_ROW(370, "_npc_ani_to_blend_frame", "f", 0,
                    [] { npc_ani_to_blend_frame(float_arg(1)); }),
    SCRIPT_CALL_ROW(371, "_npc_ani_for_x_ticks", "i", 0, [] { npc_ani_for_x_ticks(int_arg(1)); }),
    SCRIPT_CALL_ROW(374, "_npc_set_snap_to_ground", "i", 0,
                    [] {
                      // The flag lives on the model's object, so a call made before the model is
                      // ready is dropped and not remembered.
                      if (!npc_model_is_ready(g_active_npc)) return;
                      rvobj* obj = npc_model_object(g_active_npc);
                      // Any nonzero word sets the bit and 0 clears it. The complement is computed
                      // as an int, so the cast cuts it back to the byte's width: a bit of 0x04
                      // would give the mask 0xFB, leaving the other behaviour bits alone.
                      if (int_arg(1))
                        obj->behaviour |= RVOBJ_PULL_DOWN;
                      else
                        obj->behaviour &= u8(~RVOBJ_PULL_DOWN);
                    }),
    SCRIPT_CALL_ROW(376, "_npc_set_ani_speed", "f", 0,
                    [] { npc_set_ani_speed(g_active_npc, float_arg(1)); }),
    SCRIPT_CALL_ROW(377, "_npc_set_my_movement_weight", "ff", 0,
                    [] {
                      // With no animation data there is nowhere to store the weights, and they are
                      // lost rather than applied later.
                      if (rvpdata_anim* a = npc_anim_data(g_active_npc))
                        set_root_and_obj_movement_weights(a, float_arg(1), float_arg(2));
                    }),
    SCRIPT_CALL_ROW(398, "_npc_turn_and_face_player", "i", 0,
                    [] { npc_turn_and_face_player(int_arg(1)); }),
    SCRIPT_CALL_ROW(399, "_npc_turn_and_face_next_waypoint", "", 0,
                    [] { npc_turn_and_face_next_waypoint(); }),
    SCRIPT_CALL_ROW(386, "_npc_take_control_of_him", "ii", 0,
                    [] { npc_take_control_of_him(his(1), int_arg(2)); }),
    SCRIPT_CALL_ROW(401, "_npc_enable_his_event", "iii", 0,
                    [] { npc_enable_event(his(1), int_arg(2), int_arg(3)); }),
    SCRIPT_CALL_ROW(402, "_npc_enable_event", "ii", 0,
                    [] { npc_enable_event(g_active_npc, int_arg(1), int_arg(2)); }),
    SCRIPT_CALL_ROW(403, "_npc_set_flags", "ii", 0,
                    [] { npc_set_flags(g_active_npc, word_arg(1), int_arg(2)); }),
    SCRIPT_CALL_ROW(404, "_npc_ignore_events", "i", 0,
                    [] { npc_set_flags(g_active_npc, NPC_IGNORE_EVENTS, int_arg(1)); }),
    SCRIPT_CALL_ROW(405, "_npc_ignore_his_events", "ii", 0,
                    [] { npc_set_flags(his(1), NPC_IGNORE_EVENTS, int_arg(2)); }),
    SCRIPT_CALL_ROW(406, "_npc_set_his_flags", "iii", 0,
                    [] { npc_set_flags(his(1), word_arg(2), int_arg(3)); }),
    SCRIPT_CALL_ROW(407, "_npc_get_flag_state", "i", 'i',
                    [] { set_r0(npc_get_flag_state(g_active_npc, word_arg(1))); }),
    SCRIPT_CALL_ROW(408, "_npc_get_his_flag_state", "ii", 'i',
                    [] { set_r0(npc_get_flag_state(his(1), word_arg(2))); }),
    SCRIPT_CALL_ROW(410, "_remove_npc_list", "i", 0,
                    [] {
                      if (const auto list = script_ref_arg<const void>(1)) remove_npc_list(*list);
                    }),
    SCRIPT_CALL_ROW(411, "_npc_set_gravity", "f", 0,
                    [] {
                      // Gravity is written straight into the model's object, so a value sent
                      // before the model is ready has to be sent again afterwards.
                      if (npc_model_is_ready(g_active_npc))
                        npc_model_object(g_active_npc)->gravity = float_arg(1);
                    }),
    SCRIPT_CALL_ROW(412, "_npc_blend_to_ani_string", "i", 0,
                    [] {
                      const auto at = script_ref_arg<const s32>(1);
                      // A refused reference ends the command here; an accepted null table does
                      // not, and goes on to the operation with 0 rows.
                      if (!at) return;
                      const s32* table = *at;
                      s32 rows = 0;
                      const char* name = nullptr;
                      // The row count is not among the script's words; the same hook that measures
                      // waypoint tables supplies it.
                      if (table) npc_hooks.table_info(table, &rows, &name);
                      npc_blend_to_ani_string(table, rows);
                    }),
    SCRIPT_CALL_ROW(413, "_npc_set_ani_flags", "i", 0,
                    [] { npc_set_ani_flags(g_active_npc, int_arg(1)); }),
    SCRIPT_CALL_ROW(424, "_npc_set_my_ground_level", "f", 0,
                    [] {
                      // Tests the object itself instead of npc_model_is_ready, so the ground level
                      // takes effect as soon as there is an object to hold it.
                      if (rvobj* obj = npc_model_object(g_active_npc)) obj->ground_y = float_arg(1);
                    }),
    SCRIPT_CALL_ROW(425, "_npc_set_ani_frame", "f", 0,
                    [] { npc_set_ani_frame(g_active_npc, float_arg(1)); }),
    SCRIPT_CALL_ROW(426, "_npc_set_pinanim_flag", "i", 0,
                    [] {
                      if (!npc_model_is_ready(g_active_npc)) return;
                      rvobj* obj = npc_model_object(g_active_npc);
                      // Same set-or-clear scheme as _npc_set_snap_to_ground, but the bit sits in
                      // frame_flags, so the two commands do not disturb each other.
                      if (int_arg(1))
                        obj->frame_flags |= RVOBJ_PIN_BONE;
                      else
                        obj->frame_flags &= u8(~RVOBJ_PIN_BONE);
                    }),
    SCRIPT_CALL_ROW(427, "_npc_change_path_speed", "f", 0,
                    [] {
                      if (g_active_npc) npc_change_path_speed(g_active_npc, float_arg(1));
                    }),
    SCRIPT_CALL_ROW(435, "_npc_ani_1_frame", "", 0, [] { npc_ani_1_frame(); }),
    SCRIPT_CALL_ROW(436, "_npc_glitch_to_ani", "ii", 0,
                    [] { npc_glitch_to_ani(g_active_npc, int_arg(1), int_arg(2)); }),
    SCRIPT_CALL_ROW(437, "_npc_glitch_him_to_ani", "iii", 0,
                    [] { npc_glitch_to_ani(his(1), int_arg(2), int_arg(3)); }),
    SCRIPT_CALL_ROW(438, "_get_active_npc_data", "", 'i', [] { set_r0(get_active_npc_data()); }),
    SCRIPT_CALL_ROW(440, "_npc_fire_trigger", "i", 0,
                    [] {
                      // The NPC is needed beyond the lookup: its data row is passed to the trigger
                      // as the source, so without an NPC nothing fires. An id that matches no
                      // trigger is ignored too.
                      if (!g_active_npc) return;
                      if (trigger_struct* t = find_trigger_by_id(int_arg(1)))
                        execute_trigger(t, TRIGGER_SOURCE_NPC, g_active_npc->row);
                    }),
    SCRIPT_CALL_ROW(443, "_npc_get_conversation_count", "", 'i',
                    [] { set_r0(g_active_npc ? g_active_npc->conversation_counter : 0); }),
    SCRIPT_CALL_ROW(444, "_npc_get_punch_count", "", 'i',
                    [] { set_r0(g_active_npc ? g_active_npc->punch_counter : 0); }),
    SCRIPT_CALL_ROW(445, "_npc_sleep", "f", 0,
                    [] {
                      const f32 ticks = float_arg(1);
                      // Inside the manager the wait is handed over as a counter made by
                      // npc_sleep_counter; elsewhere the running process does its own waiting in
                      // sleep_ticks.
                      if (npc_in_manager())
                        npc_manager_wait(npc_sleep_counter(ticks));
                      else
                        sleep_ticks(ticks);
                    }),
    SCRIPT_CALL_ROW(455, "_npc_at_waypoint_set_flags", "ii", 0,
                    [] { npc_set_flags(waypoint_npc(), word_arg(1), int_arg(2)); }),
    SCRIPT_CALL_ROW(487, "_npc_set_his_punch_counter", "ii", 0,
                    [] {
                      // The word replaces the count instead of adding to it; _npc_get_punch_count
                      // reads the same field when that NPC is the active one.
                      if (tarvel_npc_struct* n = his(1)) n->punch_counter = int_arg(2);
                    }),
    SCRIPT_CALL_ROW(488, "_npc_set_my_punch_counter", "i", 0,
                    [] {
                      if (g_active_npc) g_active_npc->punch_counter = int_arg(1);
                    }),
    SCRIPT_CALL_ROW(489, "_npc_set_his_conversation_counter", "ii", 0,
                    [] {
                      if (tarvel_npc_struct* n = his(1)) n->conversation_counter = int_arg(2);
                    }),
    SCRIPT_CALL_ROW(490, "_npc_set_my_conversation_counter", "i", 0,
                    [] {
                      if (g_active_npc) g_active_npc->conversation_counter = int_arg(1);
                    }),
    SCRIPT_CALL_ROW(492, "_npc_set_wake_up_time", "ii", 0,
                    [] { npc_set_wake_up_time(g_active_npc, int_arg(1), int_arg(2)); }),
    SCRIPT_CALL_ROW(493, "_npc_wait_for_wake_up", "", 0,
                    [] {
                      // Held in a local because other processes run during the sleep below and may
                      // change g_active_npc; each pass must test the NPC the wait began with.
                      tarvel_npc_struct* npc = g_active_npc;
                      if (!npc) return;
                      tarvel_time now;
                      for (;;) {
                        get_current_time(&now);
                        // The clock is read again on every pass and has to be past the wake-up
                        // time, not just equal to it. A time already past returns without any
                        // sleep.
                        if (is_time_a_greater_than_time_b(&now, &npc->wake_up_time)) {
                          npc->wait_counter = 0.0f;
                          return;
                        }
                        // The manager takes over the wait, so the command leaves the loop here
                        // instead of polling the clock itself.
                        if (npc_in_manager()) return npc_manager_wait_forever(NPC_WAIT_NEVER);
                        // Same condition as in sleep_ticks. Without a stack to sleep on, the loop
                        // would spin without giving up control, so the script goes on even though
                        // the time has not come.
                        if (!aproc || !rvproc_has_stack(aproc)) return;
                        rvproc_sleep(1.0f);
                      }
                    }),
    SCRIPT_CALL_ROW(495, "_npc_reset_my_timed_events", "", 0,
                    [] { npc_set_flags(g_active_npc, NPC_RESET_TIMED, 1); }),
    SCRIPT_CALL_ROW(499, "_npc_open_door_at_waypoint", "", 0, [] { open_door_at_waypoint(); }),
    SCRIPT_CALL_ROW(500, "_npc_assign_path", "iii", 0,
                    [] {
                      // The path is checked here and the NPC inside assign_path, so a refused path
                      // leaves the current one in place, while an accepted null replaces it with
                      // an empty one.
                      if (const auto path = path_at(1))
                        assign_path(g_active_npc, *path, int_arg(2), int_arg(3));
                    }),
    SCRIPT_CALL_ROW(501, "_npc_assign_path_to_him", "iiii", 0,
                    [] {
                      // The NPC's row is the first word and the path the second; the NPC is looked
                      // up once the path has been accepted.
                      if (const auto path = path_at(2))
                        assign_path(his(1), *path, int_arg(3), int_arg(4));
                    }),
    SCRIPT_CALL_ROW(502, "_npc_assign_door_path", "ii", 0,
                    [] {
                      tarvel_npc_struct* npc = g_active_npc;
                      if (!npc) return;
                      // Goes through the hook, not door_path_of directly, so whatever lookup is
                      // installed there is the one used; with no hook, every door counts as having
                      // no path.
                      const npc_waypoint* door =
                          npc_hooks.door_path ? npc_hooks.door_path(int_arg(1)) : nullptr;
                      // The door id itself becomes the path number, which is what lets
                      // open_door_at_waypoint find the door again later. A door without a path
                      // gives the NPC an empty path with number 0, still passing on the script's
                      // last word.
                      if (door)
                        npc_set_path(npc, door, int_arg(1), DOOR_PATH_ROWS, PATH_START_DOOR,
                                     int_arg(2));
                      else
                        npc_set_path(npc, nullptr, 0, 0, PATH_START_DOOR, int_arg(2));
                    }),
    SCRIPT_CALL_ROW(528, "_npc_get_obj", "i", 'i',
                    [] { set_r0(npc_get_obj(addr_arg<const void>(1))); }),
    SCRIPT_CALL_ROW(536, "_npc_sleep_until_model_loaded", "", 0,
                    [] { npc_manager_wait_forever(NPC_WAIT_NEVER); }),
    SCRIPT_CALL_ROW(542, "_hero_turn_to_face_position", "i", 0,
                    [] {
                      if (const auto at = script_vector_arg(1)) hero_turn_to_face_position(*at);
                    }),
};
// Catches a row lost or added by accident; change the number together with the table.
static_assert(std::size(kNpcBindings) == 64);

}  // namespace

void tarvel_npc_cmds_install() {
  script_bind_family("tarvel_npc_cmds_install", kNpcBindings);
  // _npc_assign_door_path reads the hook set below, so this must run before a script uses that
  // command, or the NPC would get an empty path. Both pointers receive the same function.
  npc_default_door_path = door_path_of;
  npc_hooks.door_path = door_path_of;
}

// npc.cpp -- the NPC records of a region: made from their data rows, kept in the region's list,
// found by row and removed; the seams to the region script and the hero; the wait counter through
// which a hidden NPC's script waits.
#include <cfloat>
#include <cstring>

#include "adventure/npc/npc.h"
#include "adventure/world/world.h"
#include "fight/game/game_info.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/rv_struct.h"
#include "kernel/script/rv_cmdscript.h"
#include "platform/os.h"
#include "scene/anim/rv_anim.h"
#include "scene/art/art.h"
#include "scene/cmds/script_cmds.h"
#include "scene/obj/rv_obj.h"

tarvel_npc_struct* g_active_npc = nullptr;

namespace {

constexpr sec_slot_handle NPC_ART_SLOT = 0x6002b;
constexpr s32 TABLE_NUMBER_LIMIT = 0x10000;  // collision ids keep the number in 16 bits
constexpr s32 NPC_COLLISION_ID = 0x10001;

// The list owns its records, linked through `next` in the order they were added.
tarvel_npc_struct* npc_list = nullptr;
s32 npc_list_size = 0;

// Sets both outputs even on failure, to 0 rows and a null name, so callers may read them without
// testing the result.
s32 region_table_info(const void* table, s32* rows, const char** name) {
  const cmo* script = tarvel_pdata ? tarvel_pdata->region_script : nullptr;
  *rows = 0;
  *name = nullptr;
  if (!script || !table) return 0;
  const s32 n = get_table_index_by_pointer(script, table);
  if (n) {
    *rows = get_row_count_for_table_by_pointer(script, table);
    *name = get_name_of_table_by_pointer(script, table);
  }
  return n;
}

// The hero is held through a checked handle; `out` is written only when the check yields an
// object.
bool region_hero_position(f32 out[3]) {
  rvobj* hero = tarvel_pdata ? reinterpret_cast<rvobj*>(item_check(&tarvel_pdata->hero)) : nullptr;
  if (!hero) return false;
  out[0] = hero->pos.x;
  out[1] = hero->pos.y;
  out[2] = hero->pos.z;
  return true;
}

// A waypoint script's process data: the script and the row of its NPC. The NPC is found by its
// row at every turn, so that a script outliving its NPC's record does not reach it.
struct waypoint_script_data {
  rvhdr hdr;
  s32 script;
  npc_data_row* row;
};

tarvel_npc_struct* waypoint_script_npc(rvproc* process) {
  const auto* d = reinterpret_cast<const waypoint_script_data*>(pdata_of_proc(process));
  return d ? find_npc_by_data(d->row) : nullptr;
}

// The script's NPC is the active NPC while its process runs, as in the NPC's own process.
void waypoint_script_wake(rvproc* process) { g_active_npc = waypoint_script_npc(process); }
void waypoint_script_sleep(rvproc*) { g_active_npc = nullptr; }

f32 p_npc_waypoint_script() {
  const auto* d = reinterpret_cast<const waypoint_script_data*>(pdata_of_proc(aproc));
  cmo* region = tarvel_pdata ? tarvel_pdata->region_script : nullptr;
  cmdscript* state = active_cmdscript;
  // The active NPC was set by the wake hook; if it is null, the record has gone and the script is
  // not started.
  if (d && region && state && g_active_npc) {
    // The stack is cleared before the function is set up, and the row's address is passed as
    // parameter 1 before execution starts.
    cmdscript_reset_stack_of(state);
    cmdscript_setup_execution(region, d->script);
    cmdscript_set_parameters(state, 1, addr_to_word(d->row));
    cmdscript_execute(region);
  }
  return -1.0f;
}

// Waypoint scripts run in a process of their own, so that one that waits sleeps there and the
// NPC's walk goes on meanwhile.
void region_waypoint_script(tarvel_npc_struct* npc, s32 script) {
  if (!tarvel_pdata || !tarvel_pdata->region_script) return;
  rvhdr* data = nullptr;
  rvproc* p =
      _create_rvproc_generic_tinystack(NPC_WAYPOINT_SCRIPT_PID, NPC_WAYPOINT_SCRIPT_PRIORITY,
                                       p_npc_waypoint_script, sizeof(waypoint_script_data), &data);
  if (!p || !data) {
    OSReport("NPC \"%s\": no process for its waypoint script %d\n", npc->name ? npc->name : "?",
             script);
    return;
  }
  set_process_as_scriptable(p);
  // The hooks set and clear g_active_npc around the process's turns; without them the body would
  // find no active NPC and skip its script.
  p->wake_hook = waypoint_script_wake;
  p->sleep_hook = waypoint_script_sleep;
  auto* d = reinterpret_cast<waypoint_script_data*>(data);
  d->script = script;
  d->row = npc->row;
}

// Data rows write "0" for an absent name, so it counts the same as a null pointer.
bool is_none(const char* name) { return !name || std::strcmp(name, "0") == 0; }

}  // namespace

const npc_waypoint* (*npc_default_door_path)(s32 door_id) = nullptr;

npc_world_hooks npc_hooks = {region_table_info, region_hero_position, region_waypoint_script,
                             nullptr};

void npc_hooks_reset() {
  // Takes the door path hook from npc_default_door_path, so a hook installed there survives a
  // reset, while the other three return to the functions above.
  npc_hooks = {region_table_info, region_hero_position, region_waypoint_script,
               npc_default_door_path};
}

tarvel_npc_struct* npc_make_record(npc_data_row* row) {
  // Value initialisation zeroes every field, so only those whose starting value is not zero are
  // set below.
  auto* npc = new tarvel_npc_struct{};
  npc->row = row;
  // -3 is neither an area index nor the -1 that a failed area lookup returns, so a fresh record
  // differs from both.
  npc->nav_previous = npc->nav_current = npc->nav_goal = -3;
  // No real goal lies at FLT_MAX, so these coordinates cannot match an actual goal position.
  npc->nav_goal_x = FLT_MAX;
  npc->nav_goal_z = FLT_MAX;
  npc->anim_speed = 1.0f;
  npc->script_anim_speed = 1.0f;
  // An NPC with a schedule starts with PATH_NEVER in place of path number 0.
  npc->path.path_number = row->schedule ? PATH_NEVER : 0;
  npc->path.speed = 1.0f;
  npc->path.direction = 1;
  return npc;
}

// The table lookup goes through npc_hooks and, by default, the region script, so that script must
// be present for the NPC to get its name and table number.
tarvel_npc_struct* add_npc(npc_data_row* row) {
  if (!row) return nullptr;
  tarvel_npc_struct* npc = npc_make_record(row);
  s32 rows = 0;
  npc->table_number = npc_hooks.table_info(row, &rows, &npc->name);
  // Checked before the record is linked anywhere, so deleting it is all the clean-up needed.
  if (npc->table_number >= TABLE_NUMBER_LIMIT) {
    OSReport("NPC table %d: the number does not fit a collision id; the NPC is left out\n",
             npc->table_number);
    delete npc;
    return nullptr;
  }
  // Table 5 gives 0x10006. Rows for which the lookup returns 0 all share the id 0x10001.
  npc->collision_id = NPC_COLLISION_ID + npc->table_number;
  // The home is a copy, because the row's position and heading are overwritten as the NPC moves.
  for (int i = 0; i < 3; ++i) npc->home[i] = row->pos[i];
  npc->home[3] = row->heading;
  npc->tile = get_tile_from_position(row->pos);
  // Seven slots come from the row: an eighth pair would be the unique flag and the start script.
  for (s32 e = 0; e < NPC_ROW_EVENTS; ++e)
    npc->slots[e] = {row->events[e].script, row->events[e].parameter, row->events[e].script != 0};
  // A named texture that is not found is stored as -1, while a row without a name leaves the id at
  // 0.
  if (!is_none(row->mouth_texture.get())) {
    const u32 id = get_artid_of_named_item_in_slot(NPC_ART_SLOT, row->mouth_texture.get());
    npc->mouth_texture_id = id ? s32(id) : -1;
  }
  // Only the schedule's row count is wanted; its name goes to a throwaway variable so that the NPC
  // keeps its own.
  if (row->schedule) {
    const char* ignored = nullptr;
    npc_hooks.table_info(word_to_addr<const void>(row->schedule), &npc->schedule_rows, &ignored);
  }
  // Walks to the last link, so NPCs stay in the order they were added.
  tarvel_npc_struct** tail = &npc_list;
  while (*tail) tail = &(*tail)->next;
  *tail = npc;
  ++npc_list_size;
  if (tarvel_pdata) tarvel_pdata->npc_count = npc_list_size;
  return npc;
}

// The hero's and the spirit guide's records are not in the list, so they are compared first. A
// null row matches nothing.
tarvel_npc_struct* find_npc_by_data(const void* row) {
  if (!row) return nullptr;
  if (npc_hero_npc && npc_hero_npc->row == row) return npc_hero_npc;
  if (npc_wispel_npc && npc_wispel_npc->row == row) return npc_wispel_npc;
  for (tarvel_npc_struct* n = npc_list; n; n = n->next)
    if (n->row == row) return n;
  return nullptr;
}

// Works on the link that points to each record, so the first and later records are unlinked alike.
// It stops after the first match and does not look at the hero's or the spirit guide's records.
void remove_npc(const void* row) {
  for (tarvel_npc_struct** at = &npc_list; *at; at = &(*at)->next) {
    if ((*at)->row != row) continue;
    tarvel_npc_struct* npc = *at;
    // The manager keeps pointers to records, so it must let go of this one before it is deleted.
    npc_manager_forget(npc);
    *at = npc->next;
    if (g_active_npc == npc) g_active_npc = nullptr;
    delete npc;
    if (npc_list_size > 0) --npc_list_size;
    if (tarvel_pdata) tarvel_pdata->npc_count = npc_list_size;
    return;
  }
}

tarvel_npc_struct* npc_list_first() { return npc_list; }
s32 npc_list_count() { return npc_list_size; }

void npc_list_reset() {
  while (npc_list) {
    // As in remove_npc, the manager gives up each record while it is still valid; `next` is then
    // read before the delete.
    npc_manager_forget(npc_list);
    tarvel_npc_struct* next = npc_list->next;
    delete npc_list;
    npc_list = next;
  }
  npc_list_size = 0;
  g_active_npc = nullptr;
}

void npc_report_state() {
  for (const tarvel_npc_struct* npc = npc_list_first(); npc; npc = npc->next)
    OSReport("duelforge: adventure NPC %s: at %.1f, %.1f; path %d waypoint %d; %s, alpha %d\n",
             npc->name ? npc->name : "-", double(npc->row->pos[0]), double(npc->row->pos[2]),
             int(npc->path.path_number), int(npc->path.current),
             (npc->flags & NPC_SHOWN) ? "shown" : "hidden",
             int(npc->pdata ? npc->pdata->alpha : npc->alpha));
}

// The list's row count comes from the region script, and a list that is not the start of a known
// table adds nothing. Zero references are skipped.
void add_npc_list_to_world(const void* list) {
  s32 rows = 0;
  const char* name = nullptr;
  if (!list || !npc_hooks.table_info(list, &rows, &name)) return;
  const u32* refs = static_cast<const u32*>(list);
  for (s32 k = 0; k < rows; ++k)
    if (refs[k]) add_npc(word_to_addr<npc_data_row>(refs[k]));
}

void remove_npc_list(const void* table) {
  s32 rows = 0;
  const char* name = nullptr;
  if (!table || !npc_hooks.table_info(table, &rows, &name)) return;
  // Here the table holds the NPC rows themselves, not references as in add_npc_list_to_world. Rows
  // without a record are passed over by remove_npc.
  const npc_data_row* first = static_cast<const npc_data_row*>(table);
  for (s32 k = 0; k < rows; ++k) remove_npc(&first[k]);
  // Done once after the loop, so the near list is chosen from the NPCs that remain.
  npc_build_near_list();
}

void* npc_get_obj(const void* row) {
  const tarvel_npc_struct* npc = find_npc_by_data(row);
  return npc_model_is_ready(npc) ? npc_model_object(npc) : nullptr;
}

namespace {

// A shown NPC's object with its pinned bone released, for a command that moves it; else null.
rvobj* movable_object(const tarvel_npc_struct* npc) {
  rvobj* obj = npc_model_is_ready(npc) ? npc_model_object(npc) : nullptr;
  if (obj) obj->frame_flags &= u8(~RVOBJ_PIN_BONE);
  return obj;
}

}  // namespace

// The tile is derived from the position, so the two are always updated together here; writing the
// row directly would leave the tile stale.
void npc_set_row_pos(tarvel_npc_struct* npc, f32 x, f32 y, f32 z) {
  if (!npc) return;
  npc->row->pos[0] = x;
  npc->row->pos[1] = y;
  npc->row->pos[2] = z;
  npc->tile = get_tile_from_position(npc->row->pos);
}

void npc_set_world_pos(tarvel_npc_struct* npc, f32 x, f32 y, f32 z) {
  npc_set_row_pos(npc, x, y, z);
  // The shown NPC's object goes too, else the row would take its old place back at its sleep.
  if (rvobj* obj = movable_object(npc)) {
    const RVVECTOR pos{x, y, z};
    obj_set_pos(obj, &pos);
  }
}

void npc_set_my_pos(tarvel_npc_struct* npc, f32 x, f32 y, f32 z) {
  // The offset is relative to the tile the NPC is on before the move: with the centre's x at 60,
  // an x of 5 places it at 65. The tile is then looked up again for the new place.
  const tarvel_tile* tile = npc ? get_nth_tile_struct(npc->tile) : nullptr;
  if (!tile) return;
  npc_set_world_pos(npc, tile->centre[0] + x, tile->centre[1] + y, tile->centre[2] + z);
}

void npc_set_ang_y(tarvel_npc_struct* npc, f32 angle) {
  if (!npc) return;
  npc->row->heading = angle;
  if (rvobj* obj = movable_object(npc)) {
    // The object's other two angles are copied and kept; only the turn about y changes.
    RVVECTOR ang = obj->ang;
    ang.y = angle;
    obj_set_ang(obj, &ang);
  }
}

// The animation state of a shown NPC whose command runs in its own process, else null.
static rvpdata_anim* process_anim(tarvel_npc_struct* npc) {
  // In the manager the result is null even if a model exists, so the command falls back to the
  // saved fields.
  return !npc_in_manager() && npc_model_is_ready(npc) ? npc_anim_data(npc) : nullptr;
}

// The saved fields are written in every case and the frame restarts at 0. A live animation process
// is switched at once as well, if the animation number resolves to a script.
void npc_glitch_to_ani(tarvel_npc_struct* npc, s32 anim, s32 mode) {
  if (!npc) return;
  npc->saved_anim = anim;
  npc->saved_anim_mode = mode;
  npc->saved_frame = 0.0f;
  if (rvpdata_anim* a = process_anim(npc))
    if (anim_script* script = get_animation(anim)) set_anim_script(a, script, u32(mode));
}

void npc_set_ani_frame(tarvel_npc_struct* npc, f32 frame) {
  if (!npc) return;
  if (rvpdata_anim* a = process_anim(npc)) {
    // A playing animation is held to its last frame; a request for frame 50 of an animation ending
    // at 30 sets 30. The saved frame of a hidden NPC is stored without this limit.
    const f32 last = anim_script_lastframe(a->cur.anim);
    a->cur.frame = frame < last ? frame : last;
    return;
  }
  npc->saved_frame = frame;
}

// Only adds bits, either to the playing animation or to the saved mode. Unlike npc_set_ani_frame
// it does not ask whether the manager is running.
void npc_set_ani_flags(tarvel_npc_struct* npc, s32 bits) {
  if (!npc) return;
  if (rvpdata_anim* a = npc_anim_data(npc))
    a->cur.flags |= u32(bits);
  else
    npc->saved_anim_mode |= bits;
}

void npc_set_ani_speed(tarvel_npc_struct* npc, f32 speed) {
  if (!npc) return;
  // Recorded whether or not an animation is playing, because npc_anim_wait_counter computes waits
  // from it.
  npc->script_anim_speed = speed;
  if (rvpdata_anim* a = npc_anim_data(npc)) a->cur.speed = speed;
}

npc_data_row* get_active_npc_data() { return g_active_npc ? g_active_npc->row : nullptr; }

// ---- Waiting ---------------------------------------------------------------------------------

s32 npc_wait_step(tarvel_npc_struct* npc, f32 initial) {
  if (npc->wait_counter == 0.0f) npc->wait_counter = initial;
  npc->wait_counter -= 1.0f;
  if (npc->wait_counter > 0.0f) return 0;
  // A fractional wait ends below zero, so the counter is set to exactly 0, which the next waiting
  // command reads as not started.
  npc->wait_counter = 0.0f;
  return 1;
}

// Set again on every run instead of counted down: a fixed value of 2 leaves 1 each time, so the
// wait never reaches its end.
void npc_wait_park(tarvel_npc_struct* npc, f32 fixed) { npc->wait_counter = fixed - 1.0f; }

// 30 frames at speed 2 give 16, which means 15 waiting runs and a pass on the 16th. The fallback
// to speed 1 also avoids a division by zero.
f32 npc_anim_wait_counter(const tarvel_npc_struct* npc, f32 frames) {
  const f32 speed = npc->script_anim_speed > 0.0f ? npc->script_anim_speed : 1.0f;
  return 1.0f + frames / speed;
}

// The leading 1 pays for the run that passes: 10 ticks with inverse_game_speed at 0.5 give 6, so
// five runs wait.
f32 npc_sleep_counter(f32 ticks) { return 1.0f + ticks * inverse_game_speed; }

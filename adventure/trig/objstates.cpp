// objstates.cpp -- the stateful pieces of world objects: poses set at once or reached by a timed
// movement with its sound, doors that open, hold and close by themselves (two leaves together),
// the door paths through every doorway and the door triggers, the objects' collision volumes and
// the hero turned to walk out through the door of the building he is leaving.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "adventure/hero/hero.h"
#include "adventure/trig/trig.h"
#include "audio/game/game_sound.h"
#include "fight/cams/cams.h"
#include "fight/collision/collision.h"
#include "kernel/proc/rv_mem.h"
#include "kernel/script/rv_cmdscript.h"
#include "platform/os.h"
#include "renderkit/rpworld.h"
#include "scene/anim/rv_anim.h"
#include "scene/obj/rv_obj.h"

// The three change together: free_door_paths clears them and generate_door_paths fills them.
// door_count is the number of paths the block has room for, and door_paths_made is the index of
// the next free one.
s32 door_count = 0;
s32 door_paths_made = 0;
tarvel_door_path* door_path_block = nullptr;

namespace {

constexpr f32 DOOR_SOUND_FAR = 40.0f;
constexpr f32 DOOR_SOUND_NEAR = 10.0f;

// The process data of a transition and of a door.
struct transition_data {
  // The header stays first in both structs, because the process data is handed over as an rvhdr
  // pointer and cast to the full struct.
  rvhdr hdr;
  tarvel_sobj_info* piece;
  s32 state;
  s32 play_sound;
};
struct door_data {
  rvhdr hdr;
  // Ticks slept between the end of the opening and the start of the closing; not used when
  // stay_open is set.
  f32 hold;
  s32 stay_open;
  // Governs the opening sound alone; the closing movement asks for its sound regardless.
  s32 play_sound;
  tarvel_sobj_info* piece;
};

// Gives null and a count of 0 while there is no region script, map data or state table, so callers
// can test either one. A negative row count is treated as an empty table.
const object_state_row* table_rows(s32* count) {
  *count = 0;
  const tarvel_pdata_t* d = tarvel_pdata;
  if (!d || !d->region_script || !d->map_data || !d->map_data->object_states) return nullptr;
  const void* table = word_to_addr<const void>(d->map_data->object_states);
  *count = get_row_count_for_table_by_pointer(d->region_script, table);
  if (*count < 0) *count = 0;
  return static_cast<const object_state_row*>(table);
}

f32 length3(const f32 v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// The pose of a state: position offset with x and z turned by the initial turn, y unturned.
void target_pose(const tarvel_sobj_info* info, const object_state* s, f32 pos[3], f32 rot[3]) {
  // With an initial turn of a quarter circle sn is 1 and co is 0, so an offset of (1, 0, 0)
  // becomes (0, 0, -1). The offsets are measured from the initial pose, not the current one, so
  // repeated state changes do not add up.
  const f32 turn = info->initial_rotation[1];
  const f32 sn = std::sin(turn), co = std::cos(turn);
  const f32* o = s->position;
  pos[0] = info->initial_position[0] + o[0] * co + o[2] * sn;
  pos[1] = info->initial_position[1] + o[1];
  pos[2] = info->initial_position[2] - o[0] * sn + o[2] * co;
  for (int i = 0; i < 3; ++i) rot[i] = info->initial_rotation[i] + s->rotation[i];
}

// The matrix is rebuilt from the position and rotation, so it has to come after both copies. A
// timed movement calls this at its end, so current_state keeps the old state while the piece is
// still moving.
void place(tarvel_sobj_info* info, const f32 pos[3], const f32 rot[3], s32 state) {
  std::memcpy(info->position, pos, sizeof info->position);
  std::memcpy(info->rotation, rot, sizeof info->rotation);
  update_tarvel_sobj_info_matrix(info);
  info->current_state = state;
}

void play_state_sound(const tarvel_sobj_info* info, const object_state* s) {
  // A negative sound number means the state has none, and nothing is played in meditation mode.
  if (s->sound < 0 || get_tarvel_game_mode() == TGM_MEDITATION) return;
  const RVVECTOR at{info->position[0], info->position[1], info->position[2]};
  const f32 volume = get_volume_from_distance(&at, DOOR_SOUND_FAR, DOOR_SOUND_NEAR);
  if (volume > 0.0f) pan_vol_snd_req(s->sound, get_pan_value(&at), volume);
}

rvproc* process_of(const item* it) { return reinterpret_cast<rvproc*>(item_check(it)); }

}  // namespace

// ---- Rows and pieces ---------------------------------------------------------------------------

const object_state_row* object_state_row_of(const tarvel_sobj_info* info) {
  // A negative state_row marks a piece without states. This lookup is also the test for whether a
  // piece is stateful at all.
  if (!info || !info->tmpl || info->tmpl->state_row < 0) return nullptr;
  s32 count = 0;
  const object_state_row* rows = table_rows(&count);
  const s32 r = info->tmpl->state_row;
  return rows && r < count ? &rows[r] : nullptr;
}

// Null covers every failure: a piece without a row, a row without states, or a state outside the
// table. Callers use it to ask whether a state exists before they move anything or start a
// process.
const object_state* object_state_of(const tarvel_sobj_info* info, s32 state) {
  const object_state_row* row = object_state_row_of(info);
  const tarvel_pdata_t* d = tarvel_pdata;
  if (!row || !row->states || state < 0 || !d) return nullptr;
  // A state table carries its row count: a state past it is ignored.
  const void* table = word_to_addr<const void>(row->states);
  if (state >= get_row_count_for_table_by_pointer(d->region_script, table)) return nullptr;
  return static_cast<const object_state*>(table) + state;
}

// Pieces without a state row are passed over, and the first match in list order wins if two share
// a part number. A null object gives null.
tarvel_sobj_info* find_child_subobject_by_enumeration(tarvel_obj* object, s32 part) {
  for (tarvel_sobj_info* info = object ? object->infos : nullptr; info; info = info->next)
    if (const object_state_row* row = object_state_row_of(info); row && row->part == part)
      return info;
  return nullptr;
}

// The partner is named by template id, not by part number, and is looked for within the same
// object. A piece that names itself is not its own partner, and a partner without a state row
// counts as missing.
tarvel_sobj_info* find_door_partner_sobj(const tarvel_sobj_info* info) {
  const object_state_row* row = object_state_row_of(info);
  if (!row || row->partner == -1) return nullptr;
  for (tarvel_sobj_info* other = info->object->infos; other; other = other->next)
    if (other != info && other->tmpl && other->tmpl->id == row->partner &&
        object_state_row_of(other))
      return other;
  return nullptr;
}

tarvel_sobj_info* find_stateful_piece(s32 uid, s32 part) {
  return find_child_subobject_by_enumeration(find_tarvel_object_struct_by_uid(uid), part);
}

// ---- States
// ---------------------------------------------------------------------------------------

void object_set_state(tarvel_sobj_info* info, s32 state) {
  const object_state* s = object_state_of(info, state);
  if (!s) return;
  // A door process still running would go on moving the piece and overwrite the pose set below, so
  // it is ended first. A state that does not exist returns before this and leaves the process
  // alone.
  item_destroy(&info->door_process);
  f32 pos[3], rot[3];
  target_pose(info, s, pos, rot);
  place(info, pos, rot, state);
}

// Moves the piece from wherever it is now, so an interrupted movement can be taken up halfway. The
// calling process sleeps in here until the movement ends.
void object_transition_to_state(tarvel_sobj_info* info, s32 state, s32 play_sound) {
  const object_state* s = object_state_of(info, state);
  if (!s) return;
  f32 pos[3], rot[3];
  target_pose(info, s, pos, rot);
  f32 move[3] = {}, turn[3] = {};
  f32 pos_steps = 0.0f, rot_steps = 0.0f;
  // Just the lengths of the velocity vectors matter; the direction comes from the way still to go.
  // A speed of zero leaves the step count at zero, and that part of the pose jumps at the end.
  const f32 speed = length3(s->velocity), rot_speed = length3(s->rotation_velocity);
  f32 way[3], arc[3];
  for (int i = 0; i < 3; ++i) {
    way[i] = pos[i] - info->position[i];
    // The difference is not wrapped to the shorter way round: a state 270 degrees away is reached
    // by turning through 270 degrees, not back through 90.
    arc[i] = rot[i] - info->rotation[i];
  }
  const f32 distance = length3(way), angle = length3(arc);
  if (speed > 0.0f && distance > 0.0f) {
    // Rounding down leaves a remainder for the final placement. A distance of 1.0 at speed 0.3
    // gives 3 steps that cover 0.9 at game speed 1, and place covers the last 0.1. A speed above
    // the distance gives no steps at all.
    pos_steps = std::floor(distance / speed);
    for (int i = 0; i < 3; ++i) move[i] = way[i] / distance * speed;
  }
  if (rot_speed > 0.0f && angle > 0.0f) {
    rot_steps = std::floor(angle / rot_speed);
    for (int i = 0; i < 3; ++i) turn[i] = arc[i] / angle * rot_speed;
  }
  // Asked for before the loop, so volume and pan are taken from where the movement starts.
  if (play_sound) play_state_sound(info, s);
  // Position and rotation count down separately, and the loop lasts as long as the longer of the
  // two.
  while (pos_steps > 0.0f || rot_steps > 0.0f) {
    // Read again on each pass, so a change of game speed acts in mid-movement. Both the step and
    // the countdown scale with it: at 2, a count of 3 goes to 1 and then to -1, which may
    // overshoot the target until place corrects it.
    const f32 g = rv_game_speed();
    if (pos_steps > 0.0f) {
      for (int i = 0; i < 3; ++i) info->position[i] += move[i] * g;
      pos_steps -= g;
    }
    if (rot_steps > 0.0f) {
      for (int i = 0; i < 3; ++i) info->rotation[i] += turn[i] * g;
      rot_steps -= g;
    }
    update_tarvel_sobj_info_matrix(info);
    if (!aproc || !rvproc_has_stack(aproc)) break;  // a caller that cannot sleep jumps there
    rvproc_sleep(1.0f);
  }
  // Sets the exact pose, removing the rounding of the steps, and records the new state.
  place(info, pos, rot, state);
}

namespace {

f32 p_tarvel_transition_to_state() {
  auto* data = reinterpret_cast<transition_data*>(pdata_of_proc(aproc));
  // The whole movement runs inside this one call, because object_transition_to_state sleeps on
  // this process's own stack.
  if (data && data->piece) object_transition_to_state(data->piece, data->state, data->play_sound);
  return -1.0f;
}

}  // namespace

rvproc* tarvel_transition_sobj_to_state(tarvel_sobj_info* info, s32 state) {
  // Checked before the process is created, so a null piece or a missing state costs nothing and
  // returns null.
  if (!object_state_of(info, state)) return nullptr;
  rvhdr* data = nullptr;
  rvproc* p = _create_rvproc_generic_tinystack(PID_TRANSITION_TO_STATE, STATE_PROC_PRIORITY,
                                               p_tarvel_transition_to_state,
                                               sizeof(transition_data), &data);
  if (!p || !data) return nullptr;
  p->flags |= RVPROC_GAME_SPEED;
  auto* t = reinterpret_cast<transition_data*>(data);
  t->piece = info;
  t->state = state;
  t->play_sound = 1;
  return p;
}

void tarvel_set_object_to_state(s32 uid, s32 part, s32 state) {
  object_set_state(find_stateful_piece(uid, part), state);
}

void tarvel_transition_object_to_state(s32 uid, s32 part, s32 state) {
  tarvel_transition_sobj_to_state(find_stateful_piece(uid, part), state);
}

// ---- Doors
// ----------------------------------------------------------------------------------------

f32 p_tarvel_open_door() {
  auto* data = reinterpret_cast<door_data*>(pdata_of_proc(aproc));
  if (!data || !data->piece) return -1.0f;
  object_transition_to_state(data->piece, 1, data->play_sound == 1);
  if (!data->stay_open) {
    rvproc_sleep(data->hold);
    object_transition_to_state(data->piece, 0, 1);
  }
  return -1.0f;
}

namespace {

// Each leaf has at most one door process, remembered in door_process, so two processes never pull
// the same leaf toward different poses.
void open_leaf(tarvel_sobj_info* info, s32 stay_open) {
  if (rvproc* p = process_of(&info->door_process)) {
    // Reopened while it moves or holds: from its pose now, without a second sound.
    auto* data = reinterpret_cast<door_data*>(pdata_of_proc(p));
    data->hold = DOOR_HOLD_TICKS;
    data->play_sound = 0;
    // The latest call decides: a door that was to stay open closes after its hold if it is opened
    // again with 0 while it is still moving.
    data->stay_open = stay_open;
    // Starts the door function again from its top. The piece in the process data is kept, so just
    // the hold, the sound and stay_open are rewritten above.
    xfer_proc(p, p_tarvel_open_door);
    return;
  }
  rvhdr* h = nullptr;
  rvproc* p = _create_rvproc_generic_tinystack(PID_OPEN_DOOR, STATE_PROC_PRIORITY,
                                               p_tarvel_open_door, sizeof(door_data), &h);
  if (!p || !h) return;
  p->flags |= RVPROC_GAME_SPEED;
  auto* data = reinterpret_cast<door_data*>(h);
  data->hold = DOOR_HOLD_TICKS;
  data->stay_open = stay_open;
  data->piece = info;
  data->play_sound = 1;
  // Lets the next opening find this process, and object_set_state end it.
  item_set(&info->door_process, as_rvhdr(p));
}

}  // namespace

void tarvel_open_door_sobj(tarvel_sobj_info* info, s32 stay_open) {
  // A piece without a state 1 is not a door that can open, and neither it nor its partner is
  // touched. Each leaf then runs in its own process with its own hold.
  if (!object_state_of(info, 1)) return;
  open_leaf(info, stay_open);
  // A door whose partner is missing opens alone.
  if (tarvel_sobj_info* partner = find_door_partner_sobj(info)) open_leaf(partner, stay_open);
}

void tarvel_open_door(s32 part, s32 stay_open) {
  // The door is looked up on the object of the trigger now running, so the caller names just the
  // part. Outside a trigger, or for one without an object, nothing happens.
  trigger_struct* t = running_trigger();
  if (!t || !t->object) return;
  tarvel_open_door_sobj(find_child_subobject_by_enumeration(t->object, part), stay_open);
}

// ---- Door paths and door triggers --------------------------------------------------------------

namespace {

// A leaf's bounding-sphere centre in the world, its initial turn applied to the sphere's offset.
void leaf_centre(const tarvel_sobj_info* info, f32 out[3]) {
  // Without an atomic the offset stays zero and the centre is the piece's initial position. The
  // initial pose is used throughout, so a leaf standing open does not shift the door path.
  f32 o[3] = {};
  const rvsobj* s = info->tmpl ? info->tmpl->sobj : nullptr;
  if (const RpAtomic* a = s ? s->atomic.get() : nullptr) {
    o[0] = a->boundingSphere.center.x;
    o[1] = a->boundingSphere.center.y;
    o[2] = a->boundingSphere.center.z;
  }
  const f32 turn = info->initial_rotation[1];
  const f32 sn = std::sin(turn), co = std::cos(turn);
  out[0] = info->initial_position[0] + o[0] * co + o[2] * sn;
  out[1] = info->initial_position[1] + o[1];
  out[2] = info->initial_position[2] - o[0] * sn + o[2] * co;
}

template <class F>
void for_each_stateful_piece(F f) {
  const tarvel_pdata_t* d = tarvel_pdata;
  if (!d) return;
  // The grid's tiles and the interior tile after them.
  const s32 tiles = d->tile_columns * d->tile_rows + 1;
  for (s32 n = 0; n < tiles; ++n) {
    const tarvel_tile* tile = get_nth_tile_struct(n);
    for (tarvel_obj* o = tile ? tile->objects : nullptr; o; o = o->next_on_tile)
      for (tarvel_sobj_info* info = o->infos; info; info = info->next)
        if (object_state_row_of(info)) f(info);
  }
}

// Zero stands for no function, whether the script is absent or the name is unknown in it; callers
// test for that.
s32 region_function(const char* name) {
  const tarvel_pdata_t* d = tarvel_pdata;
  if (!d || !d->region_script) return 0;
  const s32 f = get_script_function_by_name(d->region_script, name);
  return f > 0 ? f : 0;
}

}  // namespace

s32 count_doors() {
  s32 n = 0;
  for_each_stateful_piece([&](tarvel_sobj_info* info) {
    const object_state_row* row = object_state_row_of(info);
    // Counts a pair once, at the leaf with the higher id: of leaves 5 and 6 that name each other,
    // 6 counts because 5 is below it, and 5 does not. A single door has partner -1, which is below
    // any id from 0 up.
    if (row->partner < info->tmpl->id) ++n;
  });
  return n;
}

// The piece must be stateful, since its row is used without a test. The path and trigger position
// are the caller's to hold.
void make_door_path(const tarvel_sobj_info* info, tarvel_door_path* path, f32 trigger_at[3]) {
  const object_state_row* row = object_state_row_of(info);
  f32 c[3];
  leaf_centre(info, c);
  if (const tarvel_sobj_info* partner = find_door_partner_sobj(info)) {
    f32 other[3];
    leaf_centre(partner, other);
    // With two leaves the path runs through the midpoint between their centres.
    for (int i = 0; i < 3; ++i) c[i] = (c[i] + other[i]) * 0.5f;
  }
  const f32 a = norm_angle(row->facing + info->initial_rotation[1]);
  // A heading of 0 points along +z, the same convention as the atan2(x, z) in door_turn_step.
  const f32 dx = std::sin(a), dz = std::cos(a);
  struct {
    f32 along, heading;
    // With a at 0, points 0 and 3 lie 3 units along +z from the doorway and points 1 and 2 lie 3
    // units along -z. Points 0, 1 and 2 face the doorway and point 3 faces away from it. The order
    // matters: the door axis is taken from points 0 and 1, and the hero turns toward point 2.
    const char* function;
  } const points[DOOR_WAYPOINTS] = {{3.0f, norm_angle(a + RV_PI), "open_door_and_enter"},
                                    {-3.0f, a, nullptr},
                                    {-3.0f, a, "open_door_and_exit"},
                                    {3.0f, a, "npc_go_out_of_house"}};
  for (s32 i = 0; i < DOOR_WAYPOINTS; ++i) {
    door_waypoint& w = path->points[i];
    w.position[0] = c[0] + dx * points[i].along;
    w.position[1] = c[1];
    w.position[2] = c[2] + dz * points[i].along;
    w.heading = points[i].heading;
    w.zero = 0;
    w.function = points[i].function ? region_function(points[i].function) : 0;
  }
  // The trigger sits a quarter unit nearer the doorway than the row says: a distance of 2 puts it
  // 1.75 along the facing.
  const f32 k = row->trigger_distance - 0.25f;
  trigger_at[0] = c[0] + dx * k;
  trigger_at[1] = c[1];
  trigger_at[2] = c[2] + dz * k;
}

void generate_door_trigger(const tarvel_sobj_info* info, const f32 position[3], f32 radius) {
  const object_state_row* row = object_state_row_of(info);
  tarvel_pdata_t* d = tarvel_pdata;
  if (!row || !d) return;
  const s32 uid = info->object->uid;
  // The part takes the top four bits and the uid the lower 28: part 2 of object 0x123 gives
  // 0x20000123. Parts must lie in 0 to 15 and uids below 0x10000000, or different doors could
  // share an id. get_door_path splits its code the same way.
  const s32 id = s32((u32(row->part) << 28) | u32(uid));
  // A door that already has its trigger keeps it, so generating again adds no second one.
  for (rvptr* n = first_rvptr(&d->trigger_world); n; n = next_rvptr(n))
    if (reinterpret_cast<trigger_struct*>(n->target.get())->id == id) return;
  char name[48];
  // The region script opts a door in by having a function of this name: part 2 of object 291 needs
  // trigger_291_door_2. Without it the door still gets a path but no trigger.
  std::snprintf(name, sizeof name, "trigger_%i_door_%i", uid, row->part);
  const s32 f = region_function(name);
  if (!f) return;
  trigger_struct* t = add_temporary_trigger(id, TRIGGER_DOOR, TRIGGER_IN_RANGE | TRIGGER_BUTTON, 1,
                                            f, position[0], position[1], position[2], radius);
  if (!t) return;
  // A door's trigger belongs to the region, not to an interior: it is not temporary. Its object
  // is the door's, so that its function opens the door with tarvel_open_door.
  t->flags &= u8(~TRF_TEMPORARY);
  t->object = info->object;
}

void generate_door_paths() {
  free_door_paths();
  door_count = count_doors();
  if (door_count < 1) return;
  door_path_block =
      static_cast<tarvel_door_path*>(get_mem(u32(sizeof(tarvel_door_path)) * u32(door_count)));
  if (!door_path_block) {
    OSReport("duelforge: no memory for %d door paths\n", door_count);
    return;
  }
  for_each_stateful_piece([](tarvel_sobj_info* info) {
    // The first test skips the second leaf of a pair, which got its path along with the first. The
    // second keeps within the block when more leaves ask for a path than count_doors counted, as
    // when leaf 5 names a partner 6 that is missing.
    if (info->door_path || door_paths_made >= door_count) return;
    tarvel_door_path* path = &door_path_block[door_paths_made++];
    f32 at[3];
    make_door_path(info, path, at);
    info->door_path = path;
    if (tarvel_sobj_info* partner = find_door_partner_sobj(info)) partner->door_path = path;
    // Made for the leaf met first, with that leaf's part, distance and radius; its partner shares
    // the path and is skipped when its turn comes.
    generate_door_trigger(info, at, object_state_row_of(info)->trigger_radius);
  });
}

void free_door_paths() {
  // The block lives in the mode's memory; a region's set-up starts a new one.
  door_path_block = nullptr;
  door_paths_made = 0;
  door_count = 0;
}

tarvel_door_path* get_door_path(s32 code) {
  // The shift is done unsigned so that parts 8 to 15 do not come out negative: 0x90000005 is part
  // 9 of object 5.
  const s32 uid = s32(u32(code) & 0x0FFFFFFFu), part = s32(u32(code) >> 28);
  tarvel_sobj_info* info = find_stateful_piece(uid, part);
  return info ? info->door_path : nullptr;
}

// ---- Collision volumes -----------------------------------------------------------------------

void restore_collision_volume_on_tarvel_object(tarvel_obj* o) {
  if (!o || !o->infos || !o->infos->tmpl) return;
  // Taken from the first piece's template, which is how a volume comes back after removal has set
  // the object's own item to 0. A template item of 0 means there is no volume to build.
  o->collision_item = o->infos->tmpl->collision_item;
  if (!o->collision_item) return;
  const tarvel_sobj_info* first = o->infos;
  const RVVECTOR pos{first->initial_position[0], first->initial_position[1],
                     first->initial_position[2]};
  const RVVECTOR ang{first->initial_rotation[0], first->initial_rotation[1],
                     first->initial_rotation[2]};
  // Existing collisions go first, so restoring an object that still has its volume does not leave
  // two. The new ones are built at the first piece's initial pose.
  destroy_tarvel_object_collisions(o);
  generate_tarvel_object_collisions(o, &pos, &ang);
}

void remove_collision_volume_on_tarvel_object(tarvel_obj* o) {
  if (!o) return;
  destroy_tarvel_object_collisions(o);
  o->collision_item = 0;
}

void restore_collision_volume_on_object() {
  if (trigger_struct* t = running_trigger()) restore_collision_volume_on_tarvel_object(t->object);
}
void remove_collision_volume_on_object() {
  if (trigger_struct* t = running_trigger()) remove_collision_volume_on_tarvel_object(t->object);
}
void restore_collision_volume_on_object_with_uid(s32 uid) {
  restore_collision_volume_on_tarvel_object(find_tarvel_object_struct_by_uid(uid));
}
void remove_collision_volume_on_object_with_uid(s32 uid) {
  remove_collision_volume_on_tarvel_object(find_tarvel_object_struct_by_uid(uid));
}

// ---- Turning out through the door --------------------------------------------------------------

tarvel_sobj_info* (*exterior_door_of_interior)() = nullptr;

// Squared distance from the hero to the line through points 0 and 1, so limits compared with it
// are squared too. The line is endless, since t is not clamped: at height 0, with the points at z
// 3 and -3 on x 0, a hero at x 2, z 10 gets 4. If the points coincide, t is 0 and the distance is
// to point 0.
f32 door_axis_distance2(const tarvel_door_path* path, const RVVECTOR& h) {
  const f32* w0 = path->points[0].position;
  const f32* w1 = path->points[1].position;
  const f32 ax = w1[0] - w0[0], az = w1[2] - w0[2];
  const f32 len2 = ax * ax + az * az;
  const f32 t = len2 > 0.0f ? ((h.x - w0[0]) * ax + (h.z - w0[2]) * az) / len2 : 0.0f;
  const f32 px = w0[0] + t * ax, pz = w0[2] + t * az;
  return (h.x - px) * (h.x - px) + h.y * h.y + (h.z - pz) * (h.z - pz);
}

s32 door_step_animation(const tarvel_door_path* path, const RVVECTOR& h) {
  if (door_axis_distance2(path, h) <= DOOR_AXIS_NEAR) return -1;
  const f32* w0 = path->points[0].position;
  const f32* w1 = path->points[1].position;
  // The sign tells the side of the axis the hero is on. With point 0 at z 3 and point 1 at z -3,
  // both at x 0, a hero at x 2 gives -6 * 2 = -12, hence the left step.
  const f32 side = (w1[2] - w0[2]) * (h.x - w0[0]) - (w1[0] - w0[0]) * (h.z - w0[2]);
  return side >= 0.0f ? HERO_STEP_RIGHT_ANIMATION : HERO_STEP_LEFT_ANIMATION;
}

// Does one tick of the turn: it changes the heading and the state but leaves stopping the hero to
// the caller. Later tests override earlier ones, so the tick limit has the last word.
s32 door_turn_step(door_turn_state* st, const tarvel_door_path* path, const RVVECTOR& hero,
                   f32* heading) {
  const f32 distance = door_axis_distance2(path, hero);
  const f32 previous = st->distance;
  st->distance = distance;
  ++st->ticks;
  const f32* w2 = path->points[2].position;
  const f32 want = std::atan2(w2[0] - hero.x, w2[2] - hero.z);
  // Wrapped below so the hero turns the shorter way: from heading -3.0 to 3.0 the difference 6.0
  // becomes about -0.28.
  f32 diff = want - *heading;
  while (diff > RV_PI) diff -= RV_TWO_PI;
  while (diff < -RV_PI) diff += RV_TWO_PI;
  // Once the rest is no more than one step, the heading is set to the target exactly, so it does
  // not swing back and forth around it.
  const bool turning = std::fabs(diff) > DOOR_TURN_STEP;
  *heading = turning ? *heading + (diff > 0.0f ? DOOR_TURN_STEP : -DOOR_TURN_STEP) : want;
  s32 result = DOOR_TURN_GOING;
  // The distance shrinks while he steps toward the axis, so growth means he has passed it: 0.2 and
  // then 0.3 ends the sidestep. If he is still turning, the result stops his walk and the turn
  // goes on. Standing still is not growth.
  if (distance > previous) result = turning ? DOOR_TURN_STOP : DOOR_TURN_DONE;
  // A hero who stands on the axis already, or who never walks off it, ends once he faces the way
  // out, and every hero within 120 ticks.
  if (!turning && distance <= DOOR_AXIS_NEAR) result = DOOR_TURN_DONE;
  if (st->ticks >= DOOR_TURN_TICKS) result = DOOR_TURN_DONE;
  return result;
}

void turn_to_face_exterior_door() {
  tarvel_pdata_t* d = tarvel_pdata;
  tarvel_sobj_info* door = exterior_door_of_interior ? exterior_door_of_interior() : nullptr;
  rvobj* hero = d ? as_rvobj(item_check(&d->hero)) : nullptr;
  // Without a door path from generate_door_paths there is no axis to step toward, so the hero is
  // left as he is.
  if (!door || !door->door_path || !hero) return;
  const tarvel_door_path* path = door->door_path;
  // Starting from the present distance keeps the first tick from being taken for a step away from
  // the axis.
  door_turn_state st{door_axis_distance2(path, hero->pos), 0};
  // Off the axis, the hero steps sideways toward it.
  if (anim_script* step = hero_animation(door_step_animation(path, hero->pos)))
    if (rvpdata_anim* a = as_rvpdata_anim(item_check(&d->hero_anim)))
      transition_to_anim_script_frame(a, step, 0, 0.05f, 0.0f);
  for (;;) {
    // Looked up afresh on each pass, because the hero may be gone after the sleep.
    hero = as_rvobj(item_check(&d->hero));
    if (!hero) return;
    const s32 r = door_turn_step(&st, path, hero->pos, &hero->ang.y);
    update_rvobj(hero);
    // Both stop and done halt the walk, but after a stop the loop carries on until he faces the
    // way out.
    if (r != DOOR_TURN_GOING) hero_stop_moving();
    // A caller that cannot sleep gets a single step of the turn and returns.
    if (r == DOOR_TURN_DONE || !aproc || !rvproc_has_stack(aproc)) return;
    rvproc_sleep(1.0f);
  }
}

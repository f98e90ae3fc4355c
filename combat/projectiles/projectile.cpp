// projectile.cpp -- the projectile's launch, its set-up calls, the straight flight with its
// contact and retargeting, the end, and the processes that run the thrower's script functions.

#include <cmath>
#include <cstring>

#include "combat/projectiles/projectiles_local.h"
#include "combat/states/states.h"
#include "fight/collision/collision.h"
#include "fight/game/game_info.h"
#include "fight/gameutil/gameutil.h"
#include "kernel/math/mtrand2.h"
#include "kernel/math/rv_math.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/script/rv_cmdscript.h"
#include "platform/os.h"
#include "scene/art/art.h"
#include "scene/obj/rv_obj.h"

SERVICE_TABLE_DEFINE(projectiles_services, PROJECTILES_SERVICES, combat_projectiles);

// The projectile that the set_active_projectile calls act on. The start function sets it for the
// thrower, and pw_projectile and ps_projectile set and clear it around each run of a projectile's
// process. While it is null those calls do nothing.
projectile_pdata* proj_pdata = nullptr;

namespace {

// Both homing limits are squared distances: homing starts within about 1.73 units and the
// horizontal kind stops within 0.5.
constexpr f32 HOMING_RANGE2 = 3.0f;
constexpr f32 HOMING_DONE2 = 0.25f;
constexpr f32 VERTICAL_HOMING_DIVISOR = 5.0f;
constexpr u8 REPORTED_BONE = 0x01;  // the unused byte: a missing bone was reported

// The classes decide the step in p_projectile_handler: SHORT flies on, PAST flies on with the
// owner's word cleared, BEYOND and NEAR end the projectile, and CONTACT goes on to the finer body
// test.
enum reach : s32 {
  REACH_CONTACT = 0,
  REACH_PAST = 1,
  REACH_BEYOND = 2,
  REACH_NEAR = 3,
  REACH_SHORT = 4
};

// his_obj is a plain pointer, so it is handed out only while the target's process item still
// checks out.
rvobj* target_obj(const projectile_pdata* d) {
  return item_check(&d->target.his_proc) ? d->target.his_obj : nullptr;
}

// The squared-distance reach classes of the projectile between its owner side and its target.
s32 reach_test(const projectile_pdata* d, const rvobj* obj) {
  rvpdata_plyr* target = d->target.his_pdata;
  const rvobj* owner = target ? target->his_obj : nullptr;
  const rvobj* victim = d->target.his_obj;
  // With either fighter's object missing the answer is BEYOND, which ends the projectile in both
  // bodies that use this test.
  if (!owner || !victim) return REACH_BEYOND;
  return simple_3d_projectile_collision(&owner->pos, &victim->pos, &obj->pos,
                                        (d->flags_a & PROJ_A_NEAR_RANGE) ? 1 : 0, d->radius,
                                        d->far_range, d->near_range);
}

// Decides whether a contact passes over the target. A projectile whose block requirement is
// BLOCK_DUCKING cannot be ducked, even without the not-duckable flag.
bool ducks_under(const projectile_pdata* d) {
  if (d->flags_b & PROJ_B_NOT_DUCKABLE) return false;
  if (d->block_requirement == BLOCK_DUCKING) return false;
  const rvpdata_plyr* t = d->target.his_pdata;
  if (!t) return false;
  switch (t->state) {
    case STATE_CROUCHED:
    case STATE_PASSED_OVER:
    case STATE_DUCK_BLOCK:
    case STATE_ATTACK_DOWN: return true;
    default: return false;
  }
}

// Turns the projectile back toward whoever threw it: the target's roles change sides, the
// owner object stays the thrower's.
void retarget_projectile(projectile_pdata* d) {
  rvobj* obj = projectile_obj(d);
  rvpdata_plyr* old = d->target.his_pdata;
  if (!obj || !old) return;
  rvpdata_plyr* next = old->his_pdata;
  // All three links are read from the old target's record, whose opponent is the fighter now aimed
  // at. projectile_owner goes through the target as well, so it changes sides by itself.
  d->target.his_proc = old->his_proc;
  d->target.his_pdata = next;
  d->target.his_obj = old->his_obj;
  // The full speed is kept but the new flight is level: a velocity of (0, 3, 4) has speed 5 and
  // comes back at 5 along the ground plane.
  const f32 speed = length_v3(&obj->pos_vel);
  RVVECTOR dir = {0.0f, 0.0f, 0.0f};
  if (d->target.his_obj) {
    dir.x = d->target.his_obj->pos.x - obj->pos.x;
    dir.z = d->target.his_obj->pos.z - obj->pos.z;
  }
  normalize_v3(&dir);
  obj->pos_vel = {dir.x * speed, 0.0f, dir.z * speed};
  // No current fighter here: a velocity without x and y keeps the heading it had.
  if (obj->pos_vel.x != 0.0f || obj->pos_vel.y != 0.0f) apply_heading_rule(obj);
  // The way back gets a fresh clock, so a projectile reflected late in its life can still reach
  // the thrower.
  d->ticks_left = PROJECTILE_RETARGET_TICKS;
}

projectile_pdata* active_with_obj(rvobj** obj) {
  if (!proj_pdata) return nullptr;
  *obj = projectile_obj(proj_pdata);
  return *obj ? proj_pdata : nullptr;
}

// Going through the checked item gives null once the process is gone, so a body is never
// transferred on a dead process.
rvproc* active_process() {
  return proj_pdata ? reinterpret_cast<rvproc*>(item_check(&proj_pdata->own_proc)) : nullptr;
}

}  // namespace

// ---- Shared helpers ----------------------------------------------------------------------------

projectile_pdata* running_projectile() {
  // Each process body calls this first and ends with -1 on null. The header check keeps other
  // kinds of process data from being read as a projectile.
  rvhdr* h = aproc ? pdata_of_proc(aproc) : nullptr;
  return h && pdata_attacker_header(h) ? reinterpret_cast<projectile_pdata*>(h) : nullptr;
}

rvobj* projectile_obj(const projectile_pdata* d) {
  return d ? as_rvobj(item_check(&d->obj)) : nullptr;
}

// The owner is the target's opponent, not the fighter who threw: after a reflection it is the
// reflecting fighter. owner_obj keeps the thrower.
rvpdata_plyr* projectile_owner(const projectile_pdata* d) {
  return d && d->target.his_pdata ? d->target.his_pdata->his_pdata : nullptr;
}

// Publishes the projectile's state on the owner's record. A null pos changes only the word and
// leaves the last position standing.
void set_projectile_words(const projectile_pdata* d, s32 out, const RVVECTOR* pos) {
  rvpdata_plyr* owner = projectile_owner(d);
  if (!owner) return;
  owner->projectile_word = out;
  if (pos) {
    owner->projectile_floats[0] = pos->x;
    owner->projectile_floats[1] = pos->y;
    owner->projectile_floats[2] = pos->z;
  }
}

void stop_flight_sound(projectile_pdata* d) {
  if (d->flight_sound) snd_stop(d->flight_sound);
  // Clearing the handle makes repeated calls harmless, which matters because p_projectile_die
  // calls this again after most endings have done so.
  d->flight_sound = 0;
}

void play_if(s32 id) {
  if (id) snd_req(id);
}

void tell_mission(const projectile_pdata* d, s32 hit) {
  const rvpdata_plyr* t = d->target.his_pdata;
  const rvobj* owner_side = t ? t->his_obj : nullptr;
  // The flag is 1 when the owner is the first player and so the target is the second; a missing
  // target gives 0.
  const s32 player_1 = owner_side && owner_side == g_game_info.players[0].obj.get() ? 1 : 0;
  SERVICE(hits_services, trial_state_collision_check)(hit, player_1);
}

bool target_invulnerable(const projectile_pdata* d) {
  const rvpdata_plyr* t = d->target.his_pdata;
  return t && (t->flags & PLYR_NO_PROJECTILE_HITS);
}

// The test reads x and y, not z. A velocity of (0, 0, 5) takes the current fighter's heading, (3,
// 0, 0) takes the heading of its own direction, and a purely vertical one gets heading 0.
void apply_heading_rule(rvobj* obj) {
  if (obj->pos_vel.x == 0.0f && obj->pos_vel.y == 0.0f) {
    if (plyr_obj) obj->ang.y = plyr_obj->ang.y;
  } else {
    RVVECTOR h = {obj->pos_vel.x, 0.0f, obj->pos_vel.z};
    normalize_xz(&h);
    obj->ang.y = (h.x == 0.0f && h.z == 0.0f) ? 0.0f : xz_to_y_ang(&h);
  }
  obj->motion |= RVOBJ_ANG_CHANGED;
}

bool projectile_bone_present(projectile_pdata* d, const rvobj* obj, s32 bone, const char* what) {
  if (obj && obj_bone(obj, bone)) return true;
  // The handler may ask for the same bone on each step, so one bit in the data limits the message
  // to one per projectile, whichever bone is missing first.
  if (d && !(d->unused[0] & REPORTED_BONE)) {
    d->unused[0] |= REPORTED_BONE;
    OSReport("duelforge: a projectile's %s names bone %d, which its object lacks; skipped\n", what,
             bone);
  }
  return false;
}

// Starts a separate process for the script function, so the projectile can end at once without
// cutting the script short. Nothing runs if the thrower's object is gone or the process cannot be
// made.
void run_projectile_script(const projectile_pdata* d, s32 function) {
  rvobj* owner_obj = as_rvobj(item_check(&d->owner_obj));
  if (!owner_obj) return;
  rvhdr* data = nullptr;
  rvproc* p = _create_rvproc_generic_tinystack(PID_PROJECTILE_SCRIPT, PRIORITY_PROJECTILE,
                                               p_proj_end_run_script,
                                               sizeof(projectile_script_pdata), &data);
  if (!p || !data) return;
  auto* r = reinterpret_cast<projectile_script_pdata*>(data);
  zero_pdata_payload(sizeof(projectile_script_pdata), data);
  // The script runs for the thrower even after a reflection, because owner_obj does not change
  // sides. Any object other than the first player's counts as the second player's.
  const s32 owner_player = owner_obj == g_game_info.players[0].obj.get() ? 0 : 1;
  r->owner = g_game_info.players[owner_player].pdata.get();
  r->target = d->target.his_pdata;
  r->script = function;
  set_process_as_scriptable(p);
  // Position and velocity are copied now because the projectile may be gone when the script asks
  // for them. Without an object they stay zero from the clearing above.
  if (const rvobj* obj = projectile_obj(d)) {
    r->last_pos = obj->pos;
    r->velocity = obj->pos_vel;
  }
}

// ---- Starting ----------------------------------------------------------------------------------

namespace {

// Aims the object's velocity at the opponent, or along the edge of the cone on his side when he
// lies outside it.
void projectile_set_velocity_angy_tol(rvobj* obj, f32 speed, f32 cone_angle) {
  // cone_angle is the full width of the cone in degrees, so the 360 both halves it and converts it
  // to radians: 60 gives the cosine of 30 degrees, about 0.866.
  const f32 c = std::cos(cone_angle * 3.1415f / 360.0f);
  RVVECTOR d = {0.0f, 0.0f, 0.0f};
  if (his_obj) {
    d.x = his_obj->pos.x - obj->pos.x;
    d.z = his_obj->pos.z - obj->pos.z;
  }
  normalize_xz(&d);
  const f32 h = plyr_obj ? plyr_obj->ang.y : 0.0f;
  const f32 sh = std::sin(h), ch = std::cos(h);
  // (sh, ch) is the fighter's forward direction, so this dot product is the cosine of the angle to
  // the opponent. A larger cosine than c means he is inside the cone and is aimed at directly.
  if (sh * d.x + ch * d.z > c) {
    obj->pos_vel = {d.x * speed, 0.0f, d.z * speed};
    return;
  }
  // k tells on which side of the heading the opponent stands, and n is the sideways unit direction
  // toward him. Facing +z with a 60 degree cone and the opponent straight along +x, k is 1, n is
  // (1, 0, 0), side is 0.5, and the shot leaves along (0.5, 0, 0.866).
  const f32 k = d.x * ch - d.z * sh;
  RVVECTOR n = {k * ch, 0.0f, -k * sh};
  normalize_xz(&n);
  // The floor at zero keeps rounding in c * c from handing sqrt a negative number.
  const f32 side = std::sqrt(std::max(0.0f, 1.0f - c * c));
  RVVECTOR dir = {c * sh + side * n.x, 0.0f, c * ch + side * n.z};
  normalize_xz(&dir);
  obj->pos_vel.x = dir.x * speed;
  obj->pos_vel.z = dir.z * speed;
  obj->pos_vel.y *= speed;
}

}  // namespace

rvobj* start_projectile_from_specific_plyr_bone(s32 bone, rvobj* given, const char* model,
                                                const RVVECTOR* offset, s32 from_partner, f32 speed,
                                                f32 cone_angle) {
  // Cleared first, so that after a failed throw the set-up calls that follow do nothing instead of
  // changing an earlier projectile.
  proj_pdata = nullptr;
  if (!plyr_obj || !plyr_pdata) return nullptr;
  rvobj* source = plyr_obj;
  // Without a sidekick the thrower himself is the source. Either way the owner and target below
  // are the thrower's, not the sidekick's.
  if (from_partner)
    if (rvobj* partner = plyr_pdata_get_sidekick_obj(plyr_pdata)) source = partner;
  // Bone -1 is the object's own position, as for every bone query; any other bone must exist.
  if (bone != -1 && !obj_bone(source, bone)) {
    OSReport("duelforge: a projectile starts from bone %d, which the thrower lacks; not thrown\n",
             bone);
    return nullptr;
  }

  rvobj* obj = given;
  // Only an object made here is destroyed on failure and tied to the new process; one passed in
  // stays the caller's.
  const bool made = !given;
  if (made) {
    obj = model ? load_named_model_for_player(model, plyr_pdata->plyr_num, PROJECTILE_OBJECT_ID, 0)
                : get_rvobj_frame(PROJECTILE_OBJECT_ID, nullptr);
    if (!obj) return nullptr;
    insert_fgnd_rvobj(obj);
    obj_set_all_sobjs_priority(obj, PROJECTILE_SOBJ_PRIORITY);
  }
  // Hidden until it has its position and heading, so it is not seen at a stale place.
  hide_obj(obj);
  obj->motion |= RVOBJ_ANG_SET | RVOBJ_POS_VEL;

  rvhdr* data = get_rvpdata_attacker(sizeof(projectile_pdata));
  rvproc* p = nullptr;
  if (data) {
    if (rvproc* record = get_rvproc_tinystack(nullptr))
      p = create_rvproc(PRIORITY_PROJECTILE, record, PID_PROJECTILE, p_projectile_handler, data);
    else
      rvhdr_destroy(data);  // create_rvproc destroys the data itself when it fails
  }
  // Reached when the data, the process record or the process itself could not be had. The data has
  // been dealt with by then, which leaves only the object.
  if (!p) {
    if (made) rvhdr_destroy(as_rvhdr(obj));
    return nullptr;
  }
  auto* d = reinterpret_cast<projectile_pdata*>(data);
  // The payload must be cleared before any field is set: flags, scripts, sounds and ranges not
  // filled below rely on starting at zero.
  zero_pdata_payload(sizeof(projectile_pdata), data);
  item_set(&d->own_proc, as_rvhdr(p));
  p->wake_hook = pw_projectile;
  p->sleep_hook = ps_projectile;
  if (made && !rv_append(as_rvhdr(obj), &p->data_list))
    OSReport("duelforge: a projectile's object could not be tied to its process\n");

  const RVVECTOR zero = {0.0f, 0.0f, 0.0f};
  // Order matters from here: the aim reads obj->pos, and the heading is taken from the velocity
  // the aim produces.
  get_bone_offset_world_pos(source, bone, offset ? offset : &zero, &obj->pos);
  obj->motion |= RVOBJ_POS_CHANGED;
  projectile_set_velocity_angy_tol(obj, speed, cone_angle);
  apply_heading_rule(obj);
  if (!made || model) update_rvobj(obj);
  unhide_obj(obj);

  item_set(&d->owner_obj, as_rvhdr(plyr_obj));
  item_set(&d->obj, as_rvhdr(obj));
  d->target.his_proc = plyr_pdata->his_proc;
  d->target.his_pdata = plyr_pdata->his_pdata;
  d->target.his_obj = plyr_pdata->his_obj;
  plyr_pdata->projectile_word = 0;
  d->ticks_left = PROJECTILE_TICKS;
  // -1 means no reaction: until set_active_projectile_rx_info is called, a contact deals no
  // damage.
  d->reaction = -1;
  d->radius = PROJECTILE_RADIUS;
  d->far_range = PROJECTILE_FAR_RANGE;
  // Kept so that p_projectile_downward can end an upward attack if the floor height changes in the
  // meantime.
  d->launch_floor = g_game_info.bgnd.ground_height;
  proj_pdata = d;
  return obj;
}

rvobj* start_projectile_from_plyr_bone(s32 bone, rvobj* obj, const char* model,
                                       const RVVECTOR* offset, f32 speed, f32 cone_angle) {
  return start_projectile_from_specific_plyr_bone(bone, obj, model, offset, 0, speed, cone_angle);
}

rvobj* start_projectile_from_sidekick_bone(s32 bone, rvobj* obj, const char* model,
                                           const RVVECTOR* offset, f32 speed, f32 cone_angle) {
  return start_projectile_from_specific_plyr_bone(bone, obj, model, offset, 1, speed, cone_angle);
}

// Closes the set-up, so a stray later call cannot alter this projectile from the thrower's side.
void active_projectile_setup_done() { proj_pdata = nullptr; }

// ---- Set-up ------------------------------------------------------------------------------------

void set_active_projectile_rx_info(s32 reaction, f32 damage, s32 block_requirement) {
  if (!proj_pdata) return;
  proj_pdata->reaction = reaction;
  proj_pdata->damage = damage;
  proj_pdata->block_requirement = block_requirement;
}

// The clock loses game_speed on each run of a body. What it limits depends on the course: the
// whole straight flight, the trap's flight to the floor, or the climb of an upward attack.
void set_active_projectile_max_ticks(s32 ticks) {
  if (proj_pdata) proj_pdata->ticks_left = f32(ticks);
}

void set_active_projectile_collision_info(f32 radius, s32 near_check, f32 near_range,
                                          f32 far_range) {
  if (!proj_pdata) return;
  if (near_check)
    proj_pdata->flags_a |= PROJ_A_NEAR_RANGE;
  else
    proj_pdata->flags_a &= u8(~PROJ_A_NEAR_RANGE);
  proj_pdata->radius = radius;
  proj_pdata->near_range = near_range;
  proj_pdata->far_range = far_range;
}

void set_active_projectile_sound(s32 flight, s32 hit, s32 block) {
  if (!proj_pdata) return;
  if (flight) {
    // flight_sound holds what snd_req returned, so the sound already playing must be stopped
    // before the value is replaced. The hit and block values are ids kept for later, and a zero
    // leaves the earlier one.
    stop_flight_sound(proj_pdata);
    proj_pdata->flight_sound = snd_req(flight);
  }
  if (hit) proj_pdata->hit_sound = hit;
  if (block) proj_pdata->block_sound = block;
}

void set_active_projectile_dn_sound(s32 id) {
  if (proj_pdata && id) proj_pdata->down_sound = id;
}

namespace {
// field points into the active projectile, which is why the callers test proj_pdata before forming
// the address. Function 0 still sets the flag, but the runner process then ends without executing
// anything.
void set_script(s32* field, u8 flag, s32 function) {
  if (!proj_pdata) return;
  *field = function;
  proj_pdata->flags_a |= flag;
}
}  // namespace

void set_active_projectile_hit_script(s32 f) {
  if (proj_pdata) set_script(&proj_pdata->hit_script, PROJ_A_HIT_SCRIPT, f);
}
void set_active_projectile_end_script(s32 f) {
  if (proj_pdata) set_script(&proj_pdata->end_script, PROJ_A_END_SCRIPT, f);
}
void set_active_projectile_block_script(s32 f) {
  if (proj_pdata) set_script(&proj_pdata->block_script, PROJ_A_BLOCK_SCRIPT, f);
}
void set_active_projectile_hit_gnd_script(s32 f) {
  if (proj_pdata) set_script(&proj_pdata->hit_gnd_script, PROJ_A_HIT_GND_SCRIPT, f);
}

// The heading is recomputed from the new velocity, so a turn made with set_active_add_ang_y must
// come after this call.
void set_active_projectile_velocity(const RVVECTOR* velocity) {
  rvobj* obj = nullptr;
  if (!active_with_obj(&obj) || !velocity) return;
  obj->pos_vel = *velocity;
  obj->motion |= RVOBJ_POS_VEL;
  apply_heading_rule(obj);
}

void set_active_projectile_velocity_damp(const RVVECTOR* damp) {
  if (!proj_pdata || !damp) return;
  // The factors are applied on each run of p_projectile_handler, not per second: 0.5 halves that
  // part of the velocity every run. The other courses do not read them.
  proj_pdata->damp = *damp;
  proj_pdata->flags_b |= PROJ_B_DAMP;
}

void set_active_projectile_target_pos(const RVVECTOR* pos) {
  if (proj_pdata && pos) proj_pdata->target_pos = *pos;
}

void set_active_projectile_random_pos(f32 x, f32 y, f32 z) {
  if (!proj_pdata) return;
  proj_pdata->random_pos = {x, y, z};
  proj_pdata->flags_a |= PROJ_A_RANDOM_POS;
}

void set_active_projectile_random_rot(f32 x, f32 y, f32 z) {
  if (!proj_pdata) return;
  proj_pdata->random_rot = {x, y, z};
  proj_pdata->flags_a |= PROJ_A_RANDOM_ROT;
}

void set_active_projectile_impale_info(const projectile_impale_info* info, const s32* bones) {
  rvobj* obj = nullptr;
  if (!active_with_obj(&obj) || !info) return;
  // The table gives the projectile's object the bones that projectile_impale looks up; without the
  // named bone it does not lodge.
  if (bones) build_bones_tbl(obj, bones);
  // Only the pointer is kept, so the info must outlive the projectile's flight.
  proj_pdata->impale = info;
  proj_pdata->flags_a |= PROJ_A_IMPALE;
}

void set_active_projectile_continue_thru_hit() {
  if (proj_pdata) proj_pdata->flags_b |= PROJ_B_CONTINUE_THRU;
}
// In the handler this flag steers x and z toward the target's position, while the 2D flag steers
// the height toward the target bone. Both can be set together.
void set_active_projectile_3d_track() {
  if (proj_pdata) proj_pdata->flags_b |= PROJ_B_TRACK_3D;
}
void set_active_projectile_2d_track() {
  if (proj_pdata) proj_pdata->flags_b |= PROJ_B_TRACK_2D;
}
void set_active_projectile_not_duckable() {
  if (proj_pdata) proj_pdata->flags_b |= PROJ_B_NOT_DUCKABLE;
}

// Turns only the object's heading; the direction of flight stays as it was.
void set_active_add_ang_y(f32 angle) {
  rvobj* obj = nullptr;
  if (!active_with_obj(&obj)) return;
  obj->ang.y = norm_angle(obj->ang.y + angle);
  obj->motion |= RVOBJ_ANG_CHANGED;
}

void set_active_projectile_p_handler(rvproc_entry* body) {
  // Swaps the body of the running process and keeps its data, so a replacement body must work on a
  // projectile_pdata.
  if (rvproc* p = active_process(); p && body) xfer_proc(p, body);
}

void set_active_projectile_target_ground(f32 distance, f32 ground_lifetime, f32 radius) {
  rvproc* p = active_process();
  if (!p) return;
  // active_process has already shown that proj_pdata is set, so it is used here without another
  // test. The lifetime waits in the data until the trap lands.
  proj_pdata->ground_lifetime = ground_lifetime;
  proj_pdata->radius = radius;
  xfer_proc(p, p_ground_target);
  set_active_projectile_velocity_to_hit_gnd(distance);
}

void set_active_projectile_upward_attack(const RVVECTOR* target) {
  rvproc* p = active_process();
  if (!p) return;
  xfer_proc(p, p_projectile_launch_upward);
  // With no target given, the fall uses whatever set_active_projectile_target_pos stored, or the
  // world origin if nothing did.
  if (target) proj_pdata->target_pos = *target;
}

// ---- Queries of the runners' script functions -------------------------------------------------

namespace {
projectile_script_pdata* runner() {
  if (!aproc) return nullptr;
  rvhdr* h = pdata_of_proc(aproc);
  // The pid is checked before the cast result is used, so the queries below answer only inside a
  // script runner. Elsewhere the vector queries leave out untouched and the number queries give 3.
  return aproc->pid == PID_PROJECTILE_SCRIPT ? reinterpret_cast<projectile_script_pdata*>(h)
                                             : nullptr;
}
}  // namespace

void get_projectile_script_velocity(RVVECTOR* out) {
  if (projectile_script_pdata* r = runner(); r && out) *out = r->velocity;
}
void get_projectile_script_last_pos(RVVECTOR* out) {
  if (projectile_script_pdata* r = runner(); r && out) *out = r->last_pos;
}
rvpdata_plyr* get_projectile_script_plyr_pdata() {
  projectile_script_pdata* r = runner();
  return r ? r->owner : nullptr;
}
s32 get_projectile_script_plyr_num() {
  projectile_script_pdata* r = runner();
  return r && r->owner ? r->owner->plyr_num : 3;
}
s32 get_projectile_his_plyr_num() {
  projectile_script_pdata* r = runner();
  return r && r->target ? r->target->plyr_num : 3;
}

s32 get_bid_with_flip(const rvobj* obj, s32 bone) {
  if (!obj || !(obj->frame_flags & RVOBJ_FLIPPED) || !obj->flip_bones) return bone;
  const flip_bone_table* table = obj->flip_bones.get();
  // The bone numbers lie directly behind the table's header. The unsigned compare also rejects
  // negative ids: with 20 entries, bone 5 is looked up, while -1 becomes a huge number and is
  // returned unchanged.
  if (u32(bone) < u32(table->count)) return reinterpret_cast<const s32*>(table + 1)[u32(bone)];
  return bone;
}

// Answers whether the target, not the owner, is holding his opponent.
s32 check_for_throw(const projectile_pdata* data) {
  const rvpdata_plyr* t = data ? data->target.his_pdata : nullptr;
  return t && item_check(&t->held_opponent) ? 1 : 0;
}

// ---- Process bodies ----------------------------------------------------------------------------

void pw_projectile(rvproc* process) {
  // Runs as the process wakes, so set-up calls made from within a projectile's body reach its own
  // data.
  rvhdr* h = pdata_of_proc(process);
  proj_pdata = pdata_attacker_header(h) ? reinterpret_cast<projectile_pdata*>(h) : nullptr;
}

// Clears the active projectile again, so the next process to run does not act on this one.
void ps_projectile(rvproc*) { proj_pdata = nullptr; }

// One step of the straight flight: clock, damping, homing, reach class, floor, then contact. The
// floor comes before contact, so a projectile that reaches both in the same step counts as a miss.
f32 p_projectile_handler() {
  projectile_pdata* d = running_projectile();
  if (!d) return -1.0f;
  rvobj* obj = projectile_obj(d);
  if (!obj) continue_in(p_projectile_die);
  d->ticks_left -= game_speed;
  if (d->ticks_left < 0.0f) continue_in(p_projectile_die);

  if (d->flags_b & PROJ_B_DAMP) {
    obj->pos_vel.x *= d->damp.x;
    obj->pos_vel.y *= d->damp.y;
    obj->pos_vel.z *= d->damp.z;
  }
  rvobj* victim = target_obj(d);
  if ((d->flags_b & PROJ_B_TRACK_2D) && victim &&
      dist2_v3_to_v3(&obj->pos, &victim->pos) < HOMING_RANGE2 &&
      projectile_bone_present(d, victim, PROJECTILE_TARGET_BONE, "homing")) {
    const f32 s = length_v3(&obj->pos_vel);
    RVVECTOR bone;
    get_bone_world_pos(victim, PROJECTILE_TARGET_BONE, &bone);
    // Only part of the height difference goes in, and the vector is then scaled back to its old
    // speed, so the path bends gradually. With velocity (0, 0, 4) and the bone 5 higher, y becomes
    // 1 and the result is about (0, 0.97, 3.88).
    obj->pos_vel.y = (bone.y - obj->pos.y) / VERTICAL_HOMING_DIVISOR;
    normalize_v3(&obj->pos_vel);
    obj->pos_vel = {obj->pos_vel.x * s, obj->pos_vel.y * s, obj->pos_vel.z * s};
  }
  if ((d->flags_b & PROJ_B_TRACK_3D) && victim) {
    const f32 dx = victim->pos.x - obj->pos.x, dz = victim->pos.z - obj->pos.z;
    const f32 d2 = dx * dx + dz * dz;
    if (d2 < HOMING_DONE2) {
      // Once this close, horizontal homing is off for good, so the projectile flies on past
      // instead of circling the target.
      d->flags_b &= u8(~PROJ_B_TRACK_3D);
    } else if (d2 < HOMING_RANGE2) {
      const f32 s = length_v3(&obj->pos_vel);
      // The offset to the target replaces x and z while y keeps its velocity value, so the closer
      // the target, the more the vertical part weighs after scaling.
      obj->pos_vel.x = dx;
      obj->pos_vel.z = dz;
      normalize_v3(&obj->pos_vel);
      obj->pos_vel = {obj->pos_vel.x * s, obj->pos_vel.y * s, obj->pos_vel.z * s};
    }
  }

  s32 r = reach_test(d, obj);
  set_projectile_words(d, 1, &obj->pos);

  if (obj->pos.y < g_game_info.bgnd.ground_height + PROJECTILE_FLOOR_MARGIN) {
    tell_mission(d, 0);
    set_projectile_words(d, 0, nullptr);
    stop_flight_sound(d);
    if (d->flags_a & PROJ_A_HIT_GND_SCRIPT) run_projectile_script(d, d->hit_gnd_script);
    play_if(d->hit_sound);
    continue_in(p_projectile_die);
  }

  // A ducked contact becomes SHORT, so it is neither reported nor ended and is tested afresh on
  // the next step, when the target may have stood up.
  if (r == REACH_CONTACT && ducks_under(d)) r = REACH_SHORT;
  if (r == REACH_CONTACT) {
    if (target_invulnerable(d)) {
      // An invulnerable target is treated as already passed: a miss is reported and the owner's
      // word cleared, but the projectile flies on.
      r = REACH_PAST;
    } else {
      plyr_info_struct* info = d->target.his_pdata ? d->target.his_pdata->plyr_info : nullptr;
      // The reach class only says the projectile is near enough. The sphere test against the
      // fighter's body decides, and a failure means flying on.
      if (!info || !collide_sphere_vs_plyr(info, &obj->pos, d->radius)) r = REACH_SHORT;
    }
  }
  if (r == REACH_PAST || r == REACH_BEYOND) tell_mission(d, 0);
  if (r == REACH_CONTACT) tell_mission(d, 1);

  switch (r) {
    case REACH_SHORT: return 1.0f;
    case REACH_PAST: set_projectile_words(d, 0, nullptr); return 1.0f;
    case REACH_BEYOND:
    case REACH_NEAR: continue_in(p_projectile_die);
    default: break;
  }

  // Contact.
  const rvpdata_plyr* target = d->target.his_pdata;
  if (target && target->state == STATE_REFLECTING) {
    // The return comes before the sound stop and scripts below, so a reflected projectile keeps
    // its flight sound and its hit script for the next contact.
    retarget_projectile(d);
    return 1.0f;
  }
  d->flags_b &= u8(~(PROJ_B_TRACK_2D | PROJ_B_TRACK_3D));
  set_projectile_words(d, 0, nullptr);
  stop_flight_sound(d);
  if (d->flags_a & PROJ_A_HIT_SCRIPT) run_projectile_script(d, d->hit_script);
  s32 result = 0;
  if (d->reaction != -1) {
    // Puzzle mode goes through a service that takes only the reaction; block requirement and
    // damage play no part there.
    if (get_mode_of_play() == MODE_OF_PLAY_PUZZLE)
      SERVICE(projectiles_services, pz_fighter_reaction_xfer_him)(d->reaction);
    else
      reaction_xfer_him(d->reaction, d->block_requirement, d->damage);
    const rvpdata_plyr* owner = projectile_owner(d);
    // Read after the reaction has been handed over. With no reaction set, result stays 0, so
    // neither sound plays and nothing lodges.
    result = owner ? owner->collision_result : 0;
  }
  rvpdata_plyr* victim_record = d->target.his_pdata;
  // Lodging needs a result of 1 and a free place on the victim. When he already carries the
  // maximum, the projectile continues or ends like any other.
  const bool impale = result == 1 && (d->flags_a & PROJ_A_IMPALE) && victim_record &&
                      victim_record->lodged_projectiles < PROJECTILE_MAX_LODGED;
  if (result == 1) play_if(d->hit_sound);
  if (result == 2) {
    play_if(d->block_sound);
    set_projectile_words(d, 0, nullptr);
    stop_flight_sound(d);
    if (d->flags_a & PROJ_A_BLOCK_SCRIPT) run_projectile_script(d, d->block_script);
  }
  if (impale) {
    projectile_impale(d, obj);
    // Counted even if projectile_impale returned early, because p_projectile_impaled takes one off
    // again in either case.
    victim_record->lodged_projectiles += 1;
    continue_in(p_projectile_impaled);
  }
  if (d->flags_b & PROJ_B_CONTINUE_THRU) continue_in(p_projectile_continue);
  continue_in(p_projectile_die);
}

// After a hit the projectile only flies on: it deals nothing more and does not count down
// ticks_left. It ends when the reach test says BEYOND, which also covers a missing fighter object.
f32 p_projectile_continue() {
  projectile_pdata* d = running_projectile();
  if (!d) return -1.0f;
  rvobj* obj = projectile_obj(d);
  if (!obj) continue_in(p_projectile_die);
  const s32 r = reach_test(d, obj);
  if (r == REACH_PAST || r == REACH_BEYOND) tell_mission(d, 0);
  if (r == REACH_CONTACT) tell_mission(d, 1);
  if (r == REACH_BEYOND) continue_in(p_projectile_die);
  return 1.0f;
}

// The common end of the courses: it silences the flight sound, clears the owner's word, starts the
// end script and ends the process. It must cope with a missing object, since the bodies come here
// when theirs is gone.
f32 p_projectile_die() {
  projectile_pdata* d = running_projectile();
  if (!d) return -1.0f;
  stop_flight_sound(d);
  set_projectile_words(d, 0, nullptr);
  if (d->flags_a & PROJ_A_END_SCRIPT) run_projectile_script(d, d->end_script);
  return -1.0f;
}

// Body of the script runner: sets up the function on the thrower's script, executes it once and
// ends. Function 0 or a missing owner or script ends it at once.
f32 p_proj_end_run_script() {
  auto* r = reinterpret_cast<projectile_script_pdata*>(pdata_of_proc(aproc));
  if (!r || r->script == 0 || !r->owner || !r->owner->script || !active_cmdscript) return -1.0f;
  cmdscript_setup_execution(r->owner->script, r->script);
  cmdscript_execute(r->owner->script);
  return -1.0f;
}

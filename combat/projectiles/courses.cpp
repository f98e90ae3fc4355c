// courses.cpp -- the projectile's other courses: the ground trap that flies to the floor and
// lies there, the upward attack that rises and comes down on its target, lodging in the victim,
// and the point light that follows a projectile.

#include "combat/projectiles/projectiles_local.h"
#include "fight/collision/collision.h"
#include "fight/game/game_info.h"
#include "kernel/math/mtrand2.h"
#include "kernel/math/rv_math.h"
#include "kernel/proc/rv_pdata.h"
#include "platform/os.h"
#include "scene/morph/morph.h"
#include "scene/obj/rv_obj.h"

namespace {

constexpr f32 DOWNWARD_HIT_RANGE2 = 0.2f;
constexpr f32 HALF_PI = 1.5707963f;

// The data of the process that carries a projectile's tracking light.
struct light_follower_pdata {
  rvhdr hdr;
  item projectile;
};

// 3 stands for no player when the projectile has no target record; tell passes it on as the player
// argument.
s32 target_player(const projectile_pdata* d) {
  return d->target.his_pdata ? d->target.his_pdata->plyr_num : 3;
}

void tell(const projectile_pdata* d, s32 hit) {
  SERVICE(hits_services, trial_state_collision_check)(hit, target_player(d));
}

// Shifts the draw down by half the width, so a draw between 0 and width becomes centred on zero: a
// width of 0.4 gives offsets from -0.2 to 0.2.
f32 random_in(f32 width) { return frand(width) - 0.5f * width; }

}  // namespace

// Redirects the flight without changing its speed: the new direction covers distance horizontally
// while dropping to the floor. With velocity (0, 0, 2), distance 4 and the object 3 above the
// floor, the direction (0, -3, 4) has length 5, so the velocity becomes (0, -1.2, 1.6).
void set_active_projectile_velocity_to_hit_gnd(f32 distance) {
  if (!proj_pdata) return;
  rvobj* obj = projectile_obj(proj_pdata);
  if (!obj) return;
  obj->motion |= RVOBJ_POS_VEL;
  // The speed must be measured before pos_vel is overwritten, and it includes any vertical part.
  const f32 s = length_v3(&obj->pos_vel);
  RVVECTOR h = {obj->pos_vel.x, 0.0f, obj->pos_vel.z};
  normalize_xz(&h);
  f32 dy = g_game_info.bgnd.ground_height - obj->pos.y;
  // An object already below the floor is sent level, not upward.
  if (dy > 0.0f) dy = 0.0f;
  RVVECTOR v = {h.x * distance, dy, h.z * distance};
  normalize_v3(&v);
  obj->pos_vel = {v.x * s, v.y * s, v.z * s};
  apply_heading_rule(obj);
}

// ---- The ground trap ---------------------------------------------------------------------------

f32 p_ground_target() {
  // First stage of the trap. ticks_left limits the flight here and is reloaded from
  // ground_lifetime on landing, so the time spent flying does not shorten the time spent lying.
  projectile_pdata* d = running_projectile();
  if (!d) return -1.0f;
  rvobj* obj = projectile_obj(d);
  if (!obj) continue_in(p_projectile_die);
  d->ticks_left -= game_speed;
  if (d->ticks_left < 0.0f) continue_in(p_projectile_die);
  set_projectile_words(d, 1, &obj->pos);
  if (obj->pos.y < g_game_info.bgnd.ground_height) {
    // For a trap the hit sound and hit script mark the landing. The later touch by the target in
    // p_ground_target_collide uses neither.
    play_if(d->hit_sound);
    set_projectile_words(d, 0, nullptr);
    stop_flight_sound(d);
    if (d->flags_a & PROJ_A_HIT_SCRIPT) run_projectile_script(d, d->hit_script);
    // Without clearing the velocity the object would go on sinking, since its velocity motion flag
    // stays set.
    obj->pos_vel = {0.0f, 0.0f, 0.0f};
    d->ticks_left = d->ground_lifetime;
    continue_in(p_ground_target_collide);
  }
  return 1.0f;
}

// Second stage of the trap: it lies still and tests a standing cylinder against the target until
// it is touched or its ground time runs out. Running out is reported as a miss before the process
// goes on to p_projectile_die.
f32 p_ground_target_collide() {
  projectile_pdata* d = running_projectile();
  if (!d) return -1.0f;
  rvobj* obj = projectile_obj(d);
  if (!obj) continue_in(p_projectile_die);
  set_projectile_words(d, 1, &obj->pos);
  d->ticks_left -= game_speed;
  if (d->ticks_left < 0.0f) {
    tell(d, 0);
    continue_in(p_projectile_die);
  }
  // While the owner holds his opponent in a throw the trap waits, its time running on.
  const rvpdata_plyr* owner = projectile_owner(d);
  if (owner && item_check(&owner->held_opponent)) return 1.0f;
  plyr_info_struct* info = d->target.his_pdata ? d->target.his_pdata->plyr_info : nullptr;
  const RVVECTOR upright = {-HALF_PI, 0.0f, 0.0f};
  if (!info ||
      !collide_cylinder_vs_plyr(info, &obj->pos, &upright, d->radius, PROJECTILE_TRAP_HEIGHT))
    return 1.0f;
  // Touching the trap uses it up in every case. With no reaction set (-1) or an invulnerable
  // target it ends with neither a hit report nor damage.
  if (d->reaction != -1 && !target_invulnerable(d)) {
    tell(d, 1);
    reaction_xfer_him(d->reaction, d->block_requirement, d->damage);
  }
  continue_in(p_projectile_die);
}

// ---- The upward attack -------------------------------------------------------------------------

f32 p_projectile_launch_upward() {
  // While the projectile rises, ticks_left is the length of the climb rather than a lifetime, and
  // the owner's word stays 0 so no position is published. When it runs out, the projectile is
  // moved over the target position and turned round.
  projectile_pdata* d = running_projectile();
  if (!d) return -1.0f;
  set_projectile_words(d, 0, nullptr);
  rvobj* obj = projectile_obj(d);
  if (!obj) continue_in(p_projectile_die);
  d->ticks_left -= game_speed;
  if (d->ticks_left >= 0.0f) return 1.0f;
  // Only x and z jump to the target; the height reached in the climb is kept, so the fall starts
  // from there.
  obj->pos.x = d->target_pos.x;
  obj->pos.z = d->target_pos.z;
  obj->motion |= RVOBJ_POS_CHANGED;
  // Reversing the whole vector keeps the climb's speed: (0, 3, 0) becomes (0, -3, 0).
  obj->pos_vel = {-obj->pos_vel.x, -obj->pos_vel.y, -obj->pos_vel.z};
  // The climb has used up the clock, so without a new value the fall would end on its first step.
  d->ticks_left = PROJECTILE_RETARGET_TICKS;
  play_if(d->down_sound);
  continue_in(p_projectile_downward);
}

f32 p_projectile_downward() {
  projectile_pdata* d = running_projectile();
  if (!d) return -1.0f;
  rvobj* obj = projectile_obj(d);
  if (!obj) continue_in(p_projectile_die);
  set_projectile_words(d, 1, &obj->pos);
  d->ticks_left -= game_speed;
  if (d->ticks_left < 0.0f) continue_in(p_projectile_die);
  // The floor height was recorded at launch. If it has changed since, the fall ends without a hit
  // or miss report.
  if (g_game_info.bgnd.ground_height != d->launch_floor) continue_in(p_projectile_die);
  if (obj->pos.y < g_game_info.bgnd.ground_height + PROJECTILE_FLOOR_MARGIN) {
    tell(d, 0);
    set_projectile_words(d, 0, nullptr);
    stop_flight_sound(d);
    if (d->flags_a & PROJ_A_HIT_GND_SCRIPT) run_projectile_script(d, d->hit_gnd_script);
    play_if(d->hit_sound);
    continue_in(p_projectile_die);
  }
  rvobj* victim = item_check(&d->target.his_proc) ? d->target.his_obj : nullptr;
  if (!victim || !projectile_bone_present(d, victim, PROJECTILE_TARGET_BONE, "falling attack"))
    return 1.0f;
  RVVECTOR bone;
  get_bone_world_pos(victim, PROJECTILE_TARGET_BONE, &bone);
  // The limit is a squared distance, so 0.2 means about 0.45 units from the target bone.
  if (dist2_v3_to_v3(&obj->pos, &bone) >= DOWNWARD_HIT_RANGE2) return 1.0f;
  const rvpdata_plyr* target = d->target.his_pdata;
  // None of these cases ends the fall: the projectile drops on and normally finishes at the floor
  // test above, as a miss.
  if (target_invulnerable(d) || (target && target->state == STATE_REFLECTING) || d->reaction == -1)
    return 1.0f;
  set_projectile_words(d, 0, nullptr);
  stop_flight_sound(d);
  if (d->flags_a & PROJ_A_HIT_SCRIPT) run_projectile_script(d, d->hit_script);
  tell(d, 1);
  reaction_xfer_him(d->reaction, d->block_requirement, d->damage);
  const rvpdata_plyr* owner = projectile_owner(d);
  // The result has to be read after reaction_xfer_him. 1 plays the hit sound and 2 the block
  // sound; any other value plays nothing.
  const s32 result = owner ? owner->collision_result : 0;
  if (result == 1) play_if(d->hit_sound);
  if (result == 2) play_if(d->block_sound);
  continue_in(p_projectile_die);
}

// ---- Lodging -----------------------------------------------------------------------------------

void projectile_impale(projectile_pdata* d, rvobj* obj) {
  // Ties the projectile's bone to the victim's with a bone matcher, then sets its root angles and
  // lodged time. An early return leaves ticks_left at what remained of the flight; the caller
  // still moves on to p_projectile_impaled, which counts that down instead.
  const projectile_impale_info* info = d->impale;
  rvobj* victim = d->target.his_obj;
  if (!info || !victim) return;
  // Both bones come from script data: a bone that either object lacks leaves it unlodged.
  if (!projectile_bone_present(d, victim, info->target_bone, "lodging target bone") ||
      !projectile_bone_present(d, obj, info->projectile_bone, "lodging bone"))
    return;
  bone_matcher* m = start_bone_matcher(victim, info->target_bone, obj, info->projectile_bone, 0.0f);
  if (!m) return;
  m->flags_a |= BM_CHILD_ON_PARENT_BONE | BM_KEEP_CHILD_ROT;
  bone_matcher_child_set_offset(m, &info->projectile_offset);
  RVVECTOR target = info->target_offset;
  if (d->flags_a & PROJ_A_RANDOM_POS) {
    target.x += random_in(d->random_pos.x);
    target.y += random_in(d->random_pos.y);
    target.z += random_in(d->random_pos.z);
  }
  bone_matcher_parent_set_offset(m, &target);
  rvbone* root = obj_bone(obj, obj->root_bone);
  if (!root || !root->local) {
    // The matcher already exists here, so it is destroyed rather than left holding an object whose
    // root cannot be turned.
    rvhdr_destroy(as_rvhdr(m));
    return;
  }
  root->flags |= RVBONE_LOCAL_ELSEWHERE;
  RVVECTOR angles = info->root_angles;
  if (d->flags_a & PROJ_A_RANDOM_ROT) {
    angles.x += random_in(d->random_rot.x);
    angles.y += random_in(d->random_rot.y);
    angles.z += random_in(d->random_rot.z);
  }
  YXZ_angles_to_RVMATRIX(&angles, root->local.get());
  d->ticks_left = PROJECTILE_LODGED_TICKS;
  // From here the matcher places the object, so its own velocity and angle motion are switched
  // off. The u8 cast is needed because ~ widens the flags to int.
  obj->motion &= u8(~(RVOBJ_ANG_SET | RVOBJ_POS_VEL));
}

// Waits out the lodged time, then gives back the place that p_projectile_handler counted on the
// victim. The two must stay paired, or the victim would reach PROJECTILE_MAX_LODGED with nothing
// lodged in him.
f32 p_projectile_impaled() {
  projectile_pdata* d = running_projectile();
  if (!d) return -1.0f;
  d->ticks_left -= game_speed;
  if (d->ticks_left < 0.0f) {
    if (rvpdata_plyr* t = d->target.his_pdata; t && t->lodged_projectiles > 0)
      t->lodged_projectiles -= 1;
    continue_in(p_projectile_die);
  }
  return 1.0f;
}

// ---- The tracking light ------------------------------------------------------------------------

rvobj* set_active_projectile_tracking_light(const light_def* def) {
  // Needs an active projectile, so it belongs between the start call and
  // active_projectile_setup_done, or inside the projectile's own process. The light is followed by
  // a process of its own, and is destroyed again if that process cannot be made.
  if (!proj_pdata || !def) return nullptr;
  rvobj* light = load_light(def, &point_light_list, nullptr);
  if (!light) return nullptr;
  rvhdr* data = nullptr;
  rvproc* p =
      _create_rvproc_generic_tinystack(PID_PROJECTILE, PRIORITY_PROJECTILE, p_point_light_follower,
                                       sizeof(light_follower_pdata), &data);
  if (!p || !data) {
    rvhdr_destroy(as_rvhdr(light));
    return nullptr;
  }
  auto* f = reinterpret_cast<light_follower_pdata*>(data);
  // Both links are checked items rather than plain pointers, so the follower can notice when the
  // projectile or the light has gone.
  item_set(&f->projectile, as_rvhdr(proj_pdata));
  item_set(&proj_pdata->light, as_rvhdr(light));
  if (!rv_append(as_rvhdr(light), &p->data_list))
    OSReport("duelforge: a projectile's light could not be tied to its follower\n");
  return light;
}

// Copies the projectile's position to the light on each run and ends itself as soon as the
// projectile's data, its object or the light no longer exists.
f32 p_point_light_follower() {
  auto* f = reinterpret_cast<light_follower_pdata*>(pdata_of_proc(aproc));
  auto* d = f ? reinterpret_cast<projectile_pdata*>(item_check(&f->projectile)) : nullptr;
  rvobj* obj = projectile_obj(d);
  rvobj* light = d ? as_rvobj(item_check(&d->light)) : nullptr;
  if (!obj || !light) return -1.0f;
  light->pos = obj->pos;
  update_obj_pos(light);
  return 1.0f;
}

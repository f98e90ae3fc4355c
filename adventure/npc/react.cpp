// react.cpp -- NPCs against the hero: whether his punch lands, the shove of a running hero, the
// alarm of the NPCs around a victim, the set-ups and shutdowns of a reaction, the stagger and
// shove animations, the quarter the hero stands in, the NPC's attack on the hero, the falling
// drops of blood with their splats, effects at an NPC, the camera's focus and the bone matcher
// that carries one NPC at another's head.
#include <cmath>

#include "adventure/hero/hero.h"
#include "adventure/npc/npc.h"
#include "adventure/world/world.h"
#include "audio/game/game_sound.h"
#include "fight/cams/cams.h"
#include "fight/pads/pads.h"
#include "finishers/blood/blood.h"
#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_proc.h"
#include "scene/anim/anim_block.h"
#include "scene/anim/rv_anim.h"
#include "scene/cmds/script_cmds.h"
#include "scene/fxbank/pfxscript.h"
#include "scene/morph/morph.h"
#include "scene/obj/rv_obj.h"

// Turns clashes between the hero and NPCs into events and plays out their results. The punch,
// collision and alarm tests signal events on an NPC. The set-up, animation and shutdown entries
// then work on g_active_npc, which must be set before they are called. A set-up raises
// NPC_REACTING and its shutdown takes it off again, so the two belong together. Animation loops
// sleep between frames and so need a process with its own stack, while falling blood gets a
// separate stackless process that steps the drops until none is left.
const ground_coll_row npc_punched_ground_colls[] = {
    {7, {0.0f, 0.0f, 0.0f}, 0.04f},  {8, {0.0f, 0.0f, 0.0f}, 0.04f},
    {0, {0.0f, 0.0f, 0.0f}, 0.075f}, {10, {0.0f, 0.0f, 0.0f}, 0.075f},
    {-1, {0.0f, 0.0f, 0.0f}, 0.0f},
};

namespace {

// The NPC's model while it stands in the world, else null.
rvobj* ready_model(const tarvel_npc_struct* npc) {
  return npc && npc->model_ready ? npc_model_object(npc) : nullptr;
}

constexpr f32 TWO_PI = 6.28318530718f;
constexpr f32 PI = 3.14159265359f;
constexpr s32 PUNCH_FIRST_FRAME = 6, PUNCH_LAST_FRAME = 8;
constexpr s32 ANIM_END_MARGIN = 10;
constexpr s32 ATTACK_ANIM = 4;  // the fifth of the hero's animations
constexpr s32 ATTACK_HIT_FRAME = 13;
constexpr s32 ATTACK_SOUNDS = 122;
constexpr s32 ATTACK_SOUND_DELAY = 25;
constexpr s32 ANIM_MODE_ONCE = 3;
constexpr s32 FX_AT_POSITION_FIELD = 514;
const RVVECTOR BONE_MATCH_OFFSET = {-0.04f, 0.1f, -0.15f};
constexpr u8 BONE_MATCH_FLAG = 0x08;

rvobj* hero_object() {
  return tarvel_pdata ? reinterpret_cast<rvobj*>(item_check(&tarvel_pdata->hero)) : nullptr;
}

// A stackless process waits by returning its delay, as p_blood_fall_control does. Only one with a
// stack can sleep in the middle of a function and go on from there.
bool can_sleep() { return aproc && rvproc_has_stack(aproc); }

// fmod leaves a value between minus and plus one full turn, so a single correction is enough. A
// hero heading of 350 degrees against an NPC at 10 gives 340, which becomes -20.
f32 wrap_pi(f32 a) {
  a = std::fmod(a, TWO_PI);
  if (a > PI) a -= TWO_PI;
  if (a < -PI) a += TWO_PI;
  return a;
}

// Whether the NPC's tile lies in the set visible from the hero's tile.
bool on_visible_tile(const tarvel_npc_struct* npc) {
  const s32 centre = tarvel_pdata ? tarvel_pdata->current_tile : -1;
  if (npc->tile < 0 || centre < 0 || !get_nth_tile_struct(centre)) return false;
  const u32 set = get_visible_tile_set(centre);
  // Bit k of the set stands for neighbour k: a set of binary 101 tests only neighbours 0 and 2.
  for (s32 k = 0; k < TILE_NEIGHBOURS; ++k)
    if ((set >> k & 1u) && tile_neighbour(centre, k) == npc->tile) return true;
  return false;
}

// Plays the running NPC's animation one frame a tick until 10 frames before its last, putting
// the object's gravity back on before each frame while the stagger falls.
void play_staggering(tarvel_npc_struct* npc, rvobj* falls) {
  while (can_sleep()) {
    // Readiness and animation data are fetched anew each pass, since the model may go away during
    // the sleep. With a last frame of 40 the loop stops at frame 30; an animation of 10 frames or
    // fewer ends at once.
    const rvpdata_anim* a = npc_model_is_ready(npc) ? npc_anim_data(npc) : nullptr;
    if (!a || !a->cur.anim ||
        a->cur.frame >= anim_script_lastframe(a->cur.anim.get()) - f32(ANIM_END_MARGIN))
      break;
    if (falls) falls->motion |= RVOBJ_GRAVITY;
    npc_ani_1_frame();
    rvproc_sleep(1.0f);
  }
}

void restart_fx_at(const f32 base[3], const char* effect, const f32* offset) {
  const fx_handle h = effect ? fx_by_owner(effect, FX_OWNER_ARENA) : 0;
  if (!h) return;
  const f32 o[3] = {offset ? offset[0] : 0.0f, offset ? offset[1] : 0.0f,
                    offset ? offset[2] : 0.0f};
  // The position goes in before the restart, so the new emission begins at the new place. A
  // missing offset counts as zero.
  fx_set_param_v3(h, pfx_field_id(FX_AT_POSITION_FIELD), base[0] + o[0], base[1] + o[1],
                  base[2] + o[2]);
  fx_restart_emit(h);
}

}  // namespace

// ---- Punches, shoves and the alarm -------------------------------------------------------------

s32 npc_hit_by_punch(const tarvel_npc_struct* npc, f32 reach, f32 cone) {
  rvobj* hero = hero_object();
  rvobj* obj = ready_model(npc);
  if (!hero || !obj || tarvel_pdata->hero_state != HERO_PUNCH) return 0;
  // Only the ground plane counts; a difference in height is ignored. Passing dx first to atan2
  // makes heading 0 point along +z and a quarter turn along +x.
  const f32 dx = obj->pos.x - hero->pos.x, dz = obj->pos.z - hero->pos.z;
  if (std::sqrt(dx * dx + dz * dz) > reach) return 0;
  // Both angles are headings; their difference is taken the short way round.
  return std::fabs(wrap_pi(hero->ang.y - std::atan2(dx, dz))) <= cone ? 1 : 0;
}

// Counts and signals a landed punch. The punch is tried again on each tick of the swing, so an NPC
// already in its punched event is refused here, or later frames of one swing would raise
// punch_counter again.
s32 npc_hero_punch_check(tarvel_npc_struct* npc, f32 frame) {
  if (!npc || npc->event == NPC_EV_PUNCHED) return 0;
  if (frame < PUNCH_FIRST_FRAME || frame > PUNCH_LAST_FRAME) return 0;
  // The slot's parameter is this NPC's own reach for a punch. A disabled slot means no hit, no
  // count and no event.
  const npc_event_slot& slot = npc->slots[NPC_EV_PUNCHED];
  if (!slot.enabled || !npc_hit_by_punch(npc, slot.parameter, HERO_PUNCH_CONE)) return 0;
  ++npc->punch_counter;
  npc_signal_event(npc, NPC_EV_PUNCHED);
  return 1;
}

// Answers a collision of the running hero. A shape that belongs to no NPC signals nothing, yet the
// call still returns 1.
s32 npc_collision_callback(s32 id, const void* shape) {
  if (id < 0 || !tarvel_pdata || tarvel_pdata->hero_state != HERO_RUN) return 0;
  // The shape names its NPC: ids repeat across the region's tables.
  tarvel_npc_struct* hit = npc_of_collision(shape);
  // A shove already under way is not started again.
  if (hit && hit->event != NPC_EV_SHOVED) npc_signal_event(hit, NPC_EV_SHOVED);
  return 1;
}

void npc_notify_nearby_npcs_that_player_hit_someone(const tarvel_npc_struct* npc) {
  if (!npc || !npc_manager_pdata) return;
  // A copy is walked, so the loop stays valid even if signalling an event changes the near list.
  const std::vector<tarvel_npc_struct*> near_ = npc_manager_pdata->near_list;
  for (tarvel_npc_struct* n : near_) {
    if (n == npc || n->event == NPC_EV_VIOLENCE || !on_visible_tile(n)) continue;
    // Positions come from the rows, so an NPC without a ready model can be alarmed too. The
    // squared distance is compared with a squared radius, which saves the root: offsets of 3 and 4
    // give 25.
    const f32 dx = n->row->pos[0] - npc->row->pos[0], dz = n->row->pos[2] - npc->row->pos[2];
    if (dx * dx + dz * dz < NPC_VIOLENCE_RADIUS2) npc_signal_event(n, NPC_EV_VIOLENCE);
  }
}

// ---- Reacting
// ------------------------------------------------------------------------------------

void npc_punch_reaction_standard_setup() {
  tarvel_npc_struct* npc = g_active_npc;
  if (!npc) return;
  npc_stop_object(npc);
  // The punched table stays in force until npc_punch_reaction_standard_shutdown puts
  // npc_ground_colls back.
  if (rvobj* obj = ready_model(npc)) obj_set_ground_colls(obj, npc_punched_ground_colls);
  npc->flags |= NPC_REACTING;
  npc_notify_nearby_npcs_that_player_hit_someone(npc);
}

void npc_punch_reaction_standard_shutdown() {
  tarvel_npc_struct* npc = g_active_npc;
  if (!npc) return;
  npc->flags &= ~NPC_REACTING;
  npc->path.current = -1;
  if (rvobj* obj = ready_model(npc)) obj_set_ground_colls(obj, npc_ground_colls);
}

s32 npc_prepare_for_unconscious_state() {
  tarvel_npc_struct* npc = g_active_npc;
  if (!npc) return 1;
  npc->flags &= ~(NPC_KEEP_SHOWN | NPC_REPEL);
  npc->flags |= NPC_IGNORE_EVENTS;
  npc->path.current = -1;
  return 1;
}

s32 npc_shove_reaction_standard_setup() {
  tarvel_npc_struct* npc = g_active_npc;
  if (!npc) return 1;
  npc->flags |= NPC_REACTING;
  npc_stop_object(npc);
  return 1;
}

void npc_shove_reaction_standard_shutdown() {
  tarvel_npc_struct* npc = g_active_npc;
  if (!npc) return;
  npc->flags &= ~NPC_REACTING;
  npc->path.current = -1;
}

s32 npc_punch_reaction_check_data() {
  // Both objects are needed by npc_snap_to_face_monk and npc_get_collision_direction_in_script,
  // which otherwise have nothing to measure between.
  return g_active_npc && ready_model(g_active_npc) && hero_object() ? 1 : 0;
}

void npc_run_punch_animation(s32 anim, s32 mode, s32 blend, f32 gravity) {
  tarvel_npc_struct* npc = g_active_npc;
  rvpdata_anim* a = npc_anim_data(npc);
  rvobj* obj = ready_model(npc);
  anim_script* script = get_animation(anim);
  if (!a || !obj || !script) return;
  if (blend)
    transition_to_anim_script(a, script, u32(mode), 0.05f);
  else
    set_anim_script(a, script, ANIM_MODE_ONCE);
  if (can_sleep()) rvproc_sleep(1.0f);
  // The animation's root height, scaled from its stored number, replaces the object's y outright
  // and is not added to it.
  obj->pos.y = f32(script->loop_root[1]) * ANIM_LOOP_ROOT_UNIT;
  obj->gravity = gravity;
  // With zero gravity no object is handed over, so the loop leaves the gravity bit alone.
  play_staggering(npc, gravity != 0.0f ? obj : nullptr);
}

void npc_run_shove_animation(s32 anim) {
  rvpdata_anim* a = npc_anim_data(g_active_npc);
  anim_script* script = get_animation(anim);
  if (!a || !script) return;
  transition_to_anim_script(a, script, ANIM_MODE_ONCE, 0.1f);
  if (can_sleep()) rvproc_sleep(1.0f);
  npc_ani_to_blend_frame(f32(ANIM_END_MARGIN));
}

void npc_snap_to_face_monk() {
  rvobj* obj = ready_model(g_active_npc);
  rvobj* hero = hero_object();
  if (!obj || !hero) return;
  // The direction runs from the NPC to the hero, the reverse of the one in npc_hit_by_punch.
  obj->ang.y = std::atan2(hero->pos.x - obj->pos.x, hero->pos.z - obj->pos.z);
  obj->motion |= RVOBJ_ANG_SET | RVOBJ_ANG_CHANGED;
}

// Adding an eighth of a turn centres each quarter on its direction: 0 is ahead, 2 behind. With
// heading 0 and the hero at +x, 90 + 45 = 135 degrees, and 135 / 90 cuts down to 1; at -x the sum
// is -45, wrapped to 315, which gives 3.
s32 npc_collision_quarter(f32 heading, f32 dx, f32 dz) {
  f32 a = std::fmod(std::atan2(dx, dz) - heading + PI / 4.0f, TWO_PI);
  if (a < 0.0f) a += TWO_PI;
  const s32 q = s32(a / (PI / 2.0f));
  // A tiny negative angle can round up to exactly one full turn when wrapped, which would give 4.
  return q > 3 ? 3 : q;
}

s32 npc_get_collision_direction_in_script() {
  rvobj* obj = ready_model(g_active_npc);
  rvobj* hero = hero_object();
  if (!obj || !hero) return 0;
  return npc_collision_quarter(obj->ang.y, hero->pos.x - obj->pos.x, hero->pos.z - obj->pos.z);
}

// ---- The attack
// ----------------------------------------------------------------------------------

void npc_attack(s32 hit_kind, s32 hit_value) {
  tarvel_npc_struct* npc = g_active_npc;
  tarvel_pdata_t* d = tarvel_pdata;
  // The attack plays in the NPC's own process; a hidden NPC's script in the manager has none.
  if (!npc || !d || npc_in_manager()) return;
  rvpdata_anim* a = npc_anim_data(npc);
  // Nothing returns between here and turn_controllers_on, and nothing may, or the player would be
  // left without control.
  turn_controllers_off();
  if (a)
    if (anim_script* anim = hero_animation(ATTACK_ANIM)) {
      transition_to_anim_script(a, anim, ANIM_MODE_ONCE, 0.5f);
      a->cur.speed = 0.5f;
    }
  random_snd_req_delay(ATTACK_SOUNDS, ATTACK_SOUND_DELAY);
  if (a) npc_ani_to_frame_x(f32(ATTACK_HIT_FRAME));
  // The hit's kind is the hours he will lie unconscious, its value the camera script meanwhile.
  if (hit_kind != 0) {
    d->unconscious_hours = hit_kind;
    d->unconscious_camera_script = hit_value;
  }
  turn_controllers_on();
  // The state changes only after the hours and camera script are stored, so code that reacts to
  // HERO_PUNCHED finds them filled in.
  d->hero_state = HERO_PUNCHED;
  if (a) npc_ani_to_blend_frame(f32(ANIM_END_MARGIN));
  // The saved animation is overwritten with the stand from its first frame, so restoring it later
  // cannot bring back a pose from before the attack.
  npc->saved_anim = npc->row->stand_anim;
  npc->saved_anim_mode = 0;
  npc->saved_frame = 0.0f;
  if (a)
    if (anim_script* stand = get_animation(npc->row->stand_anim); stand && a->cur.anim != stand) {
      transition_to_anim_script(a, stand, 0, 0.05f);
      a->cur.speed = 1.0f;
    }
  npc->flags &= ~NPC_IGNORE_EVENTS;
}

// ---- Blood
// ---------------------------------------------------------------------------------------

void npc_start_blood_fall() {
  tarvel_npc_struct* npc = g_active_npc;
  rvobj* obj = ready_model(npc);
  if (!obj || is_blood_disabled()) return;
  const fx_handle trails = blood_fx.find("bleed_trails", FX_OWNER_ARENA);
  if (!trails) return;
  rvhdr* data = nullptr;
  if (!_create_rvproc_generic_nostack(PID_BLOOD_FALL, PRIORITY_DROP_WATCHER, p_blood_fall_control,
                                      sizeof(blood_fall_pdata), &data) ||
      !data)
    return;
  auto* d = reinterpret_cast<blood_fall_pdata*>(data);
  // One ground height, the one under the NPC now, serves all the drops wherever they come down.
  d->ground = obj->ground_y;
  for (s32 i = 0; i < BLOOD_DROPS; ++i) {
    rvobj* hero = hero_object();
    // Running out of anything ends the loop but keeps the drops already made. With none made, the
    // process finds nothing to do on its first step and dies.
    if (!hero) break;
    rvobj* drop = get_rvobj_frame(BLOOD_DROP_OBJ_ID, nullptr);
    if (!drop) break;
    const fx_handle emitter = blood_fx.next_emitter(trails);
    if (!emitter) {
      // The drop is not yet in the process's data, so nobody else would destroy it.
      destroy_rvobj(drop);
      break;
    }
    item_set(&d->drops[i], &drop->hdr);
    d->emitters[i] = emitter;
    blood_fx.resume(emitter);
    blood_fx.bind_obj(emitter, drop);
    insert_particle_rvobj(drop);
    drop->motion |= RVOBJ_POS_SET | RVOBJ_POS_VEL;
    get_bone_world_pos(obj, NPC_HEAD_BONE, &drop->pos);
    // Away from the hero, spread a quarter turn either way, thrown upward.
    const f32 turn = sfrand(PI / 4.0f);
    const f32 ax = obj->pos.x - hero->pos.x, az = obj->pos.z - hero->pos.z;
    const f32 len = std::sqrt(ax * ax + az * az);
    // An NPC exactly on the hero's spot has no direction away from him; +z is used, which also
    // avoids dividing by zero.
    const f32 ux = len > 0.0f ? ax / len : 0.0f, uz = len > 0.0f ? az / len : 1.0f;
    f32 vx = ux * std::cos(turn) + uz * std::sin(turn);
    f32 vz = uz * std::cos(turn) - ux * std::sin(turn);
    f32 vy = 1.0f;
    // Turning keeps the flat part at length 1, so with vy at 1 the length is about 1.414, never
    // zero, and the direction points 45 degrees up before the random speeds scale each axis.
    const f32 n = std::sqrt(vx * vx + vy * vy + vz * vz);
    vx /= n;
    vy /= n;
    vz /= n;
    drop->pos_vel = {vx * (0.02f + frand(0.05f)), vy * (0.03f + frand(0.03f)),
                     vz * (0.02f + frand(0.05f))};
  }
}

s32 blood_fall_step(blood_fall_pdata* d) {
  s32 left = 0;
  for (s32 i = 0; i < BLOOD_DROPS; ++i) {
    rvobj* drop = reinterpret_cast<rvobj*>(item_check(&d->drops[i]));
    if (!drop) continue;
    if (drop->pos.y > d->ground) {
      drop->pos_vel.y -= BLOOD_FALL_STEP;
      ++left;
      continue;
    }
    // The last move may have carried the drop below the ground, so it is lifted back before the
    // splat copies its position.
    drop->pos.y = d->ground;
    if (const fx_handle splat = blood_fx.find("blood_splat", FX_OWNER_ARENA)) {
      // The splat moves to each landing on the one object its emitter 0 follows.
      rvobj* mark = blood_fx.emitter0_obj(splat);
      if (!mark && (mark = get_rvobj_frame(BLOOD_DROP_OBJ_ID, nullptr))) {
        insert_particle_rvobj(mark);
        blood_fx.bind_obj(splat, mark);
      }
      if (mark) {
        mark->pos = drop->pos;
        mark->ang.y = frand(TWO_PI);
        mark->motion |= RVOBJ_POS_SET | RVOBJ_ANG_SET;
        update_rvobj(mark);
        fx_restart_emit(splat);
      }
    }
    // The emitter is reset while the drop it follows still exists; only then is the drop destroyed
    // and its slot cleared.
    blood_fx.reset_emit(d->emitters[i]);
    destroy_rvobj(drop);
    item_clear(&d->drops[i]);
    // One landing a tick: the drops after it wait for the next.
    for (s32 k = i + 1; k < BLOOD_DROPS; ++k)
      if (item_check(&d->drops[k])) ++left;
    // Drops before this one were counted in the loop: with 0 and 2 still in the air and 1 landing,
    // 1 + 1 gives 2.
    return left;
  }
  return left;
}

f32 p_blood_fall_control() {
  auto* d = reinterpret_cast<blood_fall_pdata*>(apdata);
  if (!d || !blood_fall_step(d)) rvproc_die();
  return 1.0f;
}

// ---- Effects, the camera and the bone matcher --------------------------------------------------

void npc_start_fx_at_position(const char* effect, const f32* offset) {
  // The base is the position in the NPC's row, so the effect needs no ready model.
  if (g_active_npc) restart_fx_at(g_active_npc->row->pos, effect, offset);
}

void npc_start_fx_at_his_position(const void* row, const char* effect, const f32* offset) {
  if (const tarvel_npc_struct* npc = find_npc_by_data(row))
    restart_fx_at(npc->row->pos, effect, offset);
}

void npc_switch_camera_focus(s32 mode) {
  camera_set_movement_rate(0.0f);
  camera_set_rotation_rate(0.0f);
  rvobj* npc = ready_model(g_active_npc);
  rvobj* hero = hero_object();
  switch (mode) {
    case 0:
      camera_set_lookat_focus(npc);
      camera_set_movement_focus_obj(hero);
      break;
    case 1:
      // Without a second listener the camera keeps looking where it did, and only its movement
      // focus changes.
      if (tarvel_pdata)
        if (rvhdr* listener = item_check(&tarvel_pdata->second_listener))
          camera_set_lookat_focus(reinterpret_cast<rvobj*>(listener));
      camera_set_movement_focus_obj(npc);
      break;
    case 2:
      camera_set_lookat_focus(hero);
      camera_set_movement_focus_obj(npc);
      break;
    default: break;
  }
  camera_set_glitch_flag();
}

void npc_start_thulgar_bone_match(const void* row) {
  rvobj* child = ready_model(g_active_npc);
  rvobj* parent = ready_model(find_npc_by_data(row));
  if (!child || !parent) return;
  // The matcher is to place the child from now on, so it must no longer be held to the ground.
  child->behaviour &= u8(~RVOBJ_GROUNDED);
  if (bone_matcher* m = start_bone_matcher(parent, NPC_HEAD_BONE, child, 0, 0.0f)) {
    bone_matcher_parent_set_offset(m, &BONE_MATCH_OFFSET);
    m->flags_a |= BONE_MATCH_FLAG;
  }
}

void npc_stop_thulgar_bone_match() {
  // The matcher is found by its process id, so no NPC is needed, and with none running nothing
  // happens.
  if (rvproc* p = find_rvproc_pid(PID_BONE_MATCH)) rvhdr_destroy(&p->hdr);
}

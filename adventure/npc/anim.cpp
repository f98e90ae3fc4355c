// anim.cpp -- the animation and turning verbs of a shown NPC: inside the NPC's own process they
// drive its animation process and sleep the process a tick at a time; inside the manager (the
// NPC hidden) they keep the saved animation fields and wait by the parked counter. The turn
// process turns an object (an NPC's or the hero's) 0.1 radian a tick toward an angle.
#include <cmath>

#include "adventure/npc/npc.h"
#include "fight/game/game_info.h"
#include "kernel/math/rv_math.h"
#include "kernel/proc/rv_proc.h"
#include "scene/anim/rv_anim.h"
#include "scene/cmds/script_cmds.h"
#include "scene/obj/rv_obj.h"

namespace {

constexpr s32 TURN_PID = 0xa01e;
constexpr s32 TURN_PRIORITY = 31;
constexpr f32 TURN_STEP = 0.1f;
constexpr f32 STAND_BLEND = 0.05f;
constexpr f32 STRING_BLEND = 0.1f;
constexpr f32 STRING_END_MARGIN = 10.0f;
constexpr u32 STRING_MODE = 3;
constexpr f32 PI_F = 3.14159265358979f;

void save(tarvel_npc_struct* npc, s32 anim, s32 mode) {
  npc->saved_anim = anim;
  npc->saved_anim_mode = mode;
  npc->saved_frame = 0.0f;
}

bool can_sleep() { return aproc && rvproc_has_stack(aproc); }

// The animation state of the active NPC when it is shown with a ready model, else null.
rvpdata_anim* shown_anim(tarvel_npc_struct* npc) {
  return !npc_in_manager() && npc_model_is_ready(npc) ? npc_anim_data(npc) : nullptr;
}

f32 frame_count(s32 anim) {
  const anim_script* a = anim ? get_animation(anim) : nullptr;
  return a ? anim_script_lastframe(a) + 1.0f : 0.0f;
}

// The shorter signed difference a - b in (-pi, pi].
f32 angle_difference(f32 a, f32 b) {
  f32 d = std::fmod(a - b, 2.0f * PI_F);
  if (d > PI_F) d -= 2.0f * PI_F;
  if (d <= -PI_F) d += 2.0f * PI_F;
  return d;
}

struct turn_pdata {
  rvhdr hdr;
  f32 angle;
  item obj;
  tarvel_npc_struct* npc;  // null when the hero turns
};

f32 p_turn_and_face() {
  auto* d = reinterpret_cast<turn_pdata*>(pdata_of_proc(aproc));
  if (!d) return -1.0f;
  for (;;) {
    tarvel_npc_struct* npc = d->npc;
    rvobj* obj = as_rvobj(item_check(&d->obj));
    if ((npc && !(npc->flags & NPC_SHOWN)) || !obj) {
      if (npc) npc->row->heading = npc_heading_reduce(d->angle);
      break;
    }
    RVVECTOR ang = obj->ang;
    const f32 diff = angle_difference(d->angle, ang.y);
    obj->frame_flags &= u8(~RVOBJ_PIN_BONE);
    const bool done = get_tarvel_game_mode() == TGM_MEDITATION || std::fabs(diff) <= TURN_STEP;
    ang.y = done ? d->angle : ang.y + (diff > 0.0f ? TURN_STEP : -TURN_STEP);
    obj_set_ang(obj, &ang);
    if (done) break;
    rvproc_sleep(1.0f);
    if (!can_sleep()) return 1.0f;
  }
  if (d->npc && d->npc->turn_process == aproc) d->npc->turn_process = nullptr;
  return -1.0f;
}

rvproc* start_turn(rvobj* obj, tarvel_npc_struct* npc, f32 angle) {
  rvhdr* data = nullptr;
  rvproc* p = _create_rvproc_generic_tinystack(TURN_PID, TURN_PRIORITY, p_turn_and_face,
                                               sizeof(turn_pdata), &data);
  if (!p || !data) return nullptr;
  auto* d = reinterpret_cast<turn_pdata*>(data);
  d->angle = angle;
  item_set(&d->obj, as_rvhdr(obj));
  d->npc = npc;
  return p;
}

bool turn_lives(const tarvel_npc_struct* npc) {
  return npc->turn_process && rvproc_lives(npc->turn_process);
}

// Plays one frame a tick while the process sleeps.
void play_tick() {
  npc_ani_1_frame();
  rvproc_sleep(1.0f);
}

// The root offset of the transition just made: where the blended-away animation had carried
// the root against where the new one starts it, in the bone's kept share and turned into the
// world. The object takes the offset in x and z, so that the model stays where it stood while the
// root blends back; its height stays with the ground.
void move_by_root_offset(rvobj* obj, const rvpdata_anim* a) {
  if (!obj || !obj->matrix) return;
  RVVECTOR offset, world;
  v3_sub_v3(&offset, &a->prev.root_acc, &a->cur.root_acc);
  scale_v3(&offset, &offset, a->cur.root_weight);
  v3_x_mat(&world, &offset, obj->matrix);
  RVVECTOR pos = obj->pos;
  pos.x += world.x;
  pos.z += world.z;
  obj_set_pos(obj, &pos);
}

f32 heading_to(const f32 from[3], const f32 to[3]) {
  return npc_heading_reduce(std::atan2(to[0] - from[0], to[2] - from[2]));
}

}  // namespace

void npc_ani_1_frame() {
  tarvel_npc_struct* npc = g_active_npc;
  if (npc_in_manager()) return npc_manager_wait_forever(NPC_WAIT_NEVER);
  rvpdata_anim* a = shown_anim(npc);
  rvobj* obj = npc_model_object(npc);
  if (!a || !obj || !obj->bones) return;
  advance_anim(a);
  pose_anim(a, 1);
}

void npc_ani_to_frame_x(f32 x) {
  tarvel_npc_struct* npc = g_active_npc;
  if (!npc) return;
  if (npc_in_manager()) {
    npc_manager_wait(npc_anim_wait_counter(npc, x - npc->saved_frame));
    return;
  }
  while (rvpdata_anim* a = shown_anim(npc)) {
    if (a->cur.frame > x || a->cur.frame + a->cur.speed * game_speed > x || !can_sleep()) break;
    play_tick();
  }
}

void npc_ani_to_end() {
  tarvel_npc_struct* npc = g_active_npc;
  if (!npc) return;
  if (npc_in_manager()) {
    npc_manager_wait(npc_anim_wait_counter(npc, frame_count(npc->saved_anim) - npc->saved_frame));
    return;
  }
  if (rvpdata_anim* a = shown_anim(npc)) npc_ani_to_frame_x(anim_script_lastframe(a->cur.anim));
}

void npc_ani_to_blend_frame(f32 x) {
  tarvel_npc_struct* npc = g_active_npc;
  if (!npc) return;
  if (npc_in_manager()) {
    npc_manager_wait(npc_anim_wait_counter(npc, frame_count(npc->saved_anim) - x));
    return;
  }
  if (rvpdata_anim* a = shown_anim(npc)) npc_ani_to_frame_x(anim_script_lastframe(a->cur.anim) - x);
}

void npc_ani_for_x_ticks(s32 ticks) {
  if (npc_in_manager()) {
    npc_manager_wait(1.0f + f32(ticks));
    return;
  }
  for (f32 left = f32(ticks); left > 0.0f && can_sleep(); left -= game_speed) play_tick();
}

void npc_blend_to_ani(s32 anim, s32 mode, f32 blend, f32 speed) {
  tarvel_npc_struct* npc = g_active_npc;
  if (!npc) return;
  save(npc, anim, mode);
  rvpdata_anim* a = shown_anim(npc);
  if (!a) return;
  a->cur.speed = speed;
  anim_script* script = get_animation(anim);
  if (script && (a->cur.anim.get() != script || (a->cur.flags & ANIM_MODE_MASK) != u32(mode)))
    transition_to_anim_script(a, script, u32(mode), blend);
}

void npc_blend_to_ani_with_offset(s32 anim, s32 mode, f32 blend, f32 speed) {
  tarvel_npc_struct* npc = g_active_npc;
  if (!npc) return;
  rvpdata_anim* a = shown_anim(npc);
  if (!a) return save(npc, anim, mode);
  a->cur.speed = speed;
  if (anim_script* script = get_animation(anim)) {
    // Without a playing animation the new one starts at once and there is no offset.
    const bool blends = a->cur.anim.get() != nullptr;
    transition_to_anim_script(a, script, u32(mode), blend);
    if (blends) move_by_root_offset(npc_model_object(npc), a);
  }
  if ((npc->flags & NPC_IN_WORLD) && can_sleep()) rvproc_sleep(1.0f);
}

void npc_blend_to_ani_string(const s32* table, s32 rows) {
  tarvel_npc_struct* npc = g_active_npc;
  if (!npc || !table || rows <= 0) return;
  if (npc_in_manager()) {
    save(npc, table[rows - 1], s32(STRING_MODE));
    npc_manager_wait(npc_anim_wait_counter(npc, frame_count(table[rows - 1])));
    return;
  }
  for (s32 k = 0; k < rows; ++k) {
    save(npc, table[k], s32(STRING_MODE));
    rvpdata_anim* a = shown_anim(npc);
    anim_script* script = get_animation(table[k]);
    if (!a || !script) return;
    a->cur.speed = 1.0f;
    if (a->cur.anim.get() != script || (a->cur.flags & ANIM_MODE_MASK) != STRING_MODE)
      transition_to_anim_script(a, script, STRING_MODE, STRING_BLEND);
    const f32 end = anim_script_lastframe(script) - STRING_END_MARGIN;
    while (can_sleep() && shown_anim(npc) && a->cur.frame < end) play_tick();
  }
}

void npc_stand_still() {
  tarvel_npc_struct* npc = g_active_npc;
  if (!npc) return;
  if (npc_in_manager()) {
    save(npc, npc->row->stand_anim, 0);
    npc_manager_wait_forever(NPC_WAIT_NEVER_LONG);
    return;
  }
  rvpdata_anim* a = shown_anim(npc);
  if (!a || !can_sleep()) return;
  anim_script* stand = get_animation(npc->row->stand_anim);
  if (stand && a->cur.anim.get() != stand) transition_to_anim_script(a, stand, 0, STAND_BLEND);
  a->cur.speed = 1.0f;
  rvproc_sleep(1.0f);
  // Ends only when the event changes and the process is moved.
  for (;;) play_tick();
}

void npc_wait_for_state_change() {
  if (!g_active_npc) return;
  if (npc_in_manager()) return npc_manager_wait_forever(NPC_WAIT_NEVER_LONG);
  // Ends only when the event changes and the process is moved to another entry.
  while (can_sleep()) play_tick();
}

void npc_turn_and_face_angle(tarvel_npc_struct* npc, f32 angle) {
  if (!npc) return;
  rvobj* obj = npc_model_object(npc);
  if (!turn_lives(npc)) {
    if (npc_in_manager() || !npc_model_is_ready(npc) || !(npc->flags & NPC_IN_WORLD) || !obj) {
      npc->row->heading = npc_heading_reduce(angle);
      return;
    }
    npc->turn_process = start_turn(obj, npc, angle);
  }
  while (turn_lives(npc) && can_sleep()) play_tick();
}

void npc_face_current_waypoint_angle() {
  tarvel_npc_struct* npc = g_active_npc;
  if (!npc) return;
  const path_data_struct& p = npc->path;
  const bool on_table = p.table && p.current >= 0 && p.current < p.rows;
  npc_turn_and_face_angle(npc, on_table ? p.table[p.current].heading : npc->home[3]);
}

void npc_turn_and_face_next_waypoint() {
  tarvel_npc_struct* npc = g_active_npc;
  if (!npc) return;
  path_data_struct copy = npc->path;
  f32 angle = 0.0f;
  if (copy.table && copy.rows > 0) {
    if (copy.current < 0) copy.current = copy.target;
    const s32 next = npc_next_waypoint(&copy, copy.mode, false);
    if (next >= 0 && next < copy.rows) angle = heading_to(npc->row->pos, copy.table[next].pos);
  }
  npc_turn_and_face_angle(npc, angle);
}

void npc_turn_and_face_player(s32 both) {
  tarvel_npc_struct* npc = g_active_npc;
  f32 hero[3];
  if (!npc || !npc_hooks.hero_position || !npc_hooks.hero_position(hero)) return;
  if (both && tarvel_pdata && npc_model_object(npc))
    if (rvobj* h = as_rvobj(item_check(&tarvel_pdata->hero)))
      start_turn(h, nullptr, heading_to(hero, npc->row->pos));
  npc_turn_and_face_angle(npc, heading_to(npc->row->pos, hero));
}

void hero_turn_to_face_position(const f32 position[3]) {
  rvobj* hero = tarvel_pdata ? as_rvobj(item_check(&tarvel_pdata->hero)) : nullptr;
  if (!hero || !position) return;
  const f32 from[3] = {hero->pos.x, hero->pos.y, hero->pos.z};
  start_turn(hero, nullptr, heading_to(from, position));
}

// gore.cpp -- the pieces the end-of-match hazards share: the winner's blows that bring the loser
// into the hazard's reach, the loser's walk, his bouncing hit sequence and his knock to a spot;
// mouth bleeding for a while, and flesh chunks that fly, fall and bounce on the floor.

#include <cmath>

#include "audio/game/game_sound.h"
#include "combat/anim/anim_verbs.h"
#include "combat/motion/motion.h"
#include "combat/roundend/roundend.h"
#include "combat/states/states.h"
#include "fight/game/game_info.h"
#include "finishers/blood/blood.h"
#include "kernel/math/mtrand2.h"
#include "puzzle/fighters/fighters_local.h"
#include "renderkit/rpworld.h"
#include "scene/anim/rv_anim.h"
#include "scene/obj/rv_obj.h"

// Runs both sides of an end-of-match finish and the gore that goes with it. The winner's bodies
// strike with a fixed attack description and a reaction number, and the loser's bodies push, walk
// or bounce him through timed animation frames. Mouth bleeding and flying flesh run as separate
// processes whose state lives in a record. Their bodies take no arguments, so a wake hook loads
// the current fighter or chunk into globals before the body runs and a sleep hook clears them
// afterwards. A creator therefore has to fill the record and set both hooks before the process
// first runs.
pz_fleshchunk_record* pdata_fleshchunk = nullptr;
rvobj* fleshchunk_obj = nullptr;

namespace {

pz_fighters_engine& E = g_pz_fighters_engine;

anim_script* pz_ani(s32 n) {
  // An index outside the table gives null rather than a read past its end.
  return n >= 0 && n < PZ_SHARED_ANI_COUNT ? pz_shared_ani[n].get() : nullptr;
}
anim_script* fight_ani(s32 n) {
  return n >= 0 && n < SHARED_ANI_COUNT ? shared_ani[n].get() : nullptr;
}

// Differs from kShove only in the ninth value, 3.1 against 1.1.
constexpr pz_attack_desc kExactSpot = {45.0f, 0.1f,  1.3f,  0x00010001, 0x00070007, 3, 0.4f, 0.8f,
                                       3.1f,  55.0f, 47.0f, 1,          0,          0, 0};
constexpr pz_attack_desc kKick = {11.0f, 0.1f,  0.9f,  0x00010001, 0x00070008, 3, 0.2f, 0.75f,
                                  1.35f, 14.0f, 12.0f, 1,          1,          1, 0};
constexpr pz_attack_desc kShove = {45.0f, 0.1f,  1.3f,  0x00010001, 0x00070007, 3, 0.4f, 0.8f,
                                   1.1f,  55.0f, 47.0f, 1,          0,          0, 0};

// Shared body of the three shoves: the caller picks only the reaction and the description. It ends
// in pz_fighter_exit, so nothing after a call to it runs.
[[noreturn]] void shove_move(s32 reaction, const pz_attack_desc& desc) {
  set_my_state(0x120b);
  // The attack gets a local copy, so the shared constant stays untouched.
  pz_attack_desc d = desc;
  pz_fighter_attack(pz_ani(20), &d, reaction);
  E.hazard_words[0] = 1;
  ani_to_end();
  pz_fighter_exit();
}

}  // namespace

// ---- The winner's blows -------------------------------------------------------------------------

f32 pz_fighter_endstrike_victim_to_exact_spot() { shove_move(56, kExactSpot); }
// The huge and medium shoves use the same description; only the reaction number, 23 or 22, sets
// them apart.
f32 pz_fighter_endstrike_huge_shove() { shove_move(23, kShove); }
f32 pz_fighter_endstrike_medium_shove() { shove_move(22, kShove); }

f32 pz_fighter_endstrike_good_solid_kick() {
  set_my_state(0x1200);
  head_tracking_off();
  pz_attack_desc d = kKick;
  pz_fighter_attack(pz_ani(7), &d, 24);
  force_forward(9, 3, 0.02f, 0.5f);
  E.hazard_words[0] = 1;
  slow_ani_x(0.44f, 19.0f);
  // Leaves at frame 31 instead of playing the animation out as the shoves do.
  ani_to_frame_x(31.0f);
  pz_fighter_exit();
}

// ---- The loser ----------------------------------------------------------------------------------

f32 r_pz_fighter_rx_get_to_point() {
  face_opponent_now();
  shake_hit_voice(0, 0, 4, 0.02f);
  blend_to_ani(fight_ani(1), 3, 0.1f);
  set_ani_speed(0.55f);
  // Push for 50 ticks, then 8 ticks of decay; the animation advances during the push, so the wait
  // for frame 15 comes after it.
  pz_fighter_inline_force_away_with_ani(0.063f, 50, 0.5f, 8);
  ani_to_blend_frame(15.0f);
  pz_fighter_exit();
}

// The walk stops when its test holds, so a constant 0 makes it last the full 500 ticks.
s32 pz_fighter_always_continue() { return 0; }

f32 pz_fighter_walk_forward() {
  pz_fighter_walk_FB_true(pz_fighter_always_continue, 500, 1);
  pz_fighter_exit();
}

// Three impacts, at frames 5, 34 and 51, each with two hit sounds and face bleeding; only the
// first shakes the camera. He counts as airborne between frame 7 and the last impact.
f32 pz_fighter_victim_endstrike_bouncy() {
  face_opponent_now();
  stop_me();
  init_air_move();
  blend_to_ani(fight_ani(113), 11, 0.2f);
  set_ani_speed(1.75f);
  ani_to_frame_x(5.0f);
  init_ground_move();
  random_hit(5);
  random_hit(12);
  pz_fighter_shake_camera(2, 0.01f);
  face_bleed_me(3);
  ani_to_frame_x(7.0f);
  init_air_move();
  set_my_state(0x605);
  set_ani_speed(0.8f);
  ani_to_frame_x(34.0f);
  set_my_state(0x600);
  random_hit(5);
  random_hit(12);
  face_bleed_me(3);
  set_my_state(0x600);
  ani_to_frame_x(51.0f);
  random_hit(5);
  random_hit(12);
  face_bleed_me(3);
  init_ground_move();
  ani_to_end();
  // Continues in the prone body instead of exiting, so he stays down.
  jump_sleep(pz_fighter_completely_prone, 0.0f);
}

// ---- Face bleeding ------------------------------------------------------------------------------

namespace {
pz_face_bleeding_record* bleeding(rvproc* process) {
  return reinterpret_cast<pz_face_bleeding_record*>(pdata_of_proc(process));
}
}  // namespace

void pw_face_bleeding(rvproc* process) {
  pz_face_bleeding_record* r = bleeding(process);
  plyr_pdata = r ? r->fighter.get() : nullptr;
  plyr_obj = r ? r->obj.get() : nullptr;
}

// Clears the current fighter so that the next process doesn't inherit this one's.
void ps_face_bleeding(rvproc*) {
  plyr_pdata = nullptr;
  plyr_obj = nullptr;
}

f32 p_face_bleeding() {
  auto* r = reinterpret_cast<pz_face_bleeding_record*>(apdata);
  if (!r) return -1.0f;
  // The end is tested before the bleeding: duration 90 with period 30 bleeds at ticks 30 and 60,
  // but not at 90.
  if (++r->ticks >= r->duration) return -1.0f;
  // Period 0 means no bleeding, and testing it first avoids a division by zero.
  if (r->period && r->ticks % r->period == 0) {
    if (rvpdata_plyr* fighter = r->fighter.get()) plyr_bleed_mouth(fighter);
    face_bleed_me(3);
  }
  return 1.0f;
}

rvproc* pz_fighter_start_face_bleeding(rvpdata_plyr* fighter, u32 duration, u32 period) {
  rvhdr* data = nullptr;
  rvproc* p = _create_rvproc_generic_bigstack(PID_PZ_FACE_BLEEDING, 31, p_face_bleeding,
                                              sizeof(pz_face_bleeding_record), &data);
  if (!p || !data) return nullptr;
  auto* r = reinterpret_cast<pz_face_bleeding_record*>(data);
  r->duration = duration;
  r->period = period;
  r->ticks = 0;
  r->obj = fighter ? plyr_pdata_get_plyr_obj(fighter) : nullptr;
  r->fighter = fighter;
  p->wake_hook = pw_face_bleeding;
  p->sleep_hook = ps_face_bleeding;
  return p;
}

// ---- Flesh chunks -------------------------------------------------------------------------------

void es_fleshchunk_prewake(rvproc* process) {
  pdata_fleshchunk = reinterpret_cast<pz_fleshchunk_record*>(pdata_of_proc(process));
  fleshchunk_obj = nullptr;
  if (!pdata_fleshchunk) return;
  rvobj* obj = pdata_fleshchunk->obj.get();
  // The object may have been destroyed and its memory reused, so the pointer counts only while the
  // instance number still matches the one stored at creation.
  if (obj && pdata_fleshchunk->stamp != 0 && rv_read_instance(&obj->hdr) == pdata_fleshchunk->stamp)
    fleshchunk_obj = obj;
}

void es_fleshchunk_postsleep(rvproc*) {
  pdata_fleshchunk = nullptr;
  fleshchunk_obj = nullptr;
}

// One tick of flight: 1 keeps the process running, -1 ends it.
f32 p_es_bounce_path() {
  pz_fleshchunk_record* r = pdata_fleshchunk;
  rvobj* obj = fleshchunk_obj;
  if (!r || !obj) return -1.0f;  // the object is gone: leave it alone
  // A chunk at or under the floor but still rising has just bounced; without the speed test it
  // would bounce again on the next tick.
  if (obj->pos.y > r->floor || obj->pos_vel.y > 0.0f) {
    obj->pos_vel.y += r->gravity;
    return 1.0f;
  }
  ++r->bounces;
  // Each bounce scales the launch velocity, not the current one. With damping 0.5 and a launch y
  // of 0.1, the bounces leave at 0.05, 0.025 and 0.0125; the fourth, 0.00625, is under 0.01 and
  // ends the flight.
  const f32 f = std::pow(r->damping, f32(r->bounces));
  obj->pos_vel = {r->velocity.x * f, r->velocity.y * f, r->velocity.z * f};
  // Called with the bounce velocity already set; a nonzero answer stops the chunk here however
  // fast it is.
  const s32 stop = r->landed ? r->landed() : 0;
  if (stop == 0 && obj->pos_vel.y >= 0.01f) {
    obj->motion |= RVOBJ_POS_VEL | RVOBJ_ANG_VEL;
    return 1.0f;
  }
  obj->motion &= u8(~(RVOBJ_POS_VEL | RVOBJ_ANG_VEL));
  obj->pos_vel.y = 0.01f;
  // The last step may have carried it below the floor, so it is put exactly on it.
  obj->pos.y = r->floor;
  obj->motion |= RVOBJ_POS_CHANGED;
  obj->behaviour |= RVOBJ_GROUNDED;
  return -1.0f;
}

// Launches an existing object as a chunk. Null position leaves it where it is; null velocity or
// spin means random, as does the matching flag even when a pointer is given. Gravity is added to
// the y speed, so it must be negative for the chunk to come down. The object is untouched when no
// process could be made.
pz_fleshchunk_record* es_create_flesh_path(rvobj* obj, const RVVECTOR* position, s32 flip,
                                           s32 random_velocity, const RVVECTOR* velocity,
                                           s32 random_spin, const f32* spin,
                                           pz_landing_callback* landed, f32 gravity, f32 damping,
                                           f32 floor) {
  if (!obj) return nullptr;
  rvhdr* data = nullptr;
  rvproc* p = _create_rvproc_generic_nostack(PID_PZ_FLESHCHUNK, 31, p_es_bounce_path,
                                             sizeof(pz_fleshchunk_record), &data);
  if (!p || !data) return nullptr;
  auto* r = reinterpret_cast<pz_fleshchunk_record*>(data);
  r->damping = damping;
  r->floor = floor;
  r->gravity = gravity;
  r->landed = landed;
  r->bounces = 0;
  r->word = 0;
  if (random_velocity || !velocity)
    r->velocity = {sfrand(0.03f), sfrand_ab(0.08f, 0.06f), sfrand(0.03f)};
  else
    r->velocity = *velocity;
  obj->pos = position ? *position : obj->pos;
  obj->motion |= RVOBJ_POS_SET | RVOBJ_POS_CHANGED;
  if (random_spin || !spin)
    obj->ang_vel = {sfrand(0.04f), sfrand(0.02f), 0.0f};
  else
    obj->ang_vel = {spin[0], spin[1], 0.0f};
  obj->pos_vel = r->velocity;
  // Only the object's speed is flipped. The record keeps the original, so a chunk thrown downward
  // still bounces up.
  if (flip) obj->pos_vel.y = -obj->pos_vel.y;
  obj->motion |= RVOBJ_POS_VEL | RVOBJ_ANG_VEL;
  r->obj = obj;
  // The wake hook checks this number before it hands the object to the body.
  r->stamp = rv_read_instance(&obj->hdr);
  p->wake_hook = es_fleshchunk_prewake;
  p->sleep_hook = es_fleshchunk_postsleep;
  return r;
}

// Has the shape of a RenderWare material callback: returning the material lets a walk over a
// geometry's materials go on, where null would stop it.
RpMaterial* material_set_texture(RpMaterial* material, void* texture) {
  RpMaterialSetTexture(material, static_cast<RwTexture*>(texture));
  return material;
}

// snake.cpp -- the snake hazard: a great snake rears at each side of the stage, drooling, and
// hisses or strikes at the air now and then during the match; at the end the loser is brought to a
// mark near the centre of his side and his snake bites his head off, while the winner's snake
// drools and the winner turns away in disgust.

#include "arenas/bgnd/bgnd.h"
#include "audio/game/game_sound.h"
#include "combat/anim/anim_verbs.h"
#include "combat/motion/motion.h"
#include "combat/states/states.h"
#include "fight/fighter/fighter.h"
#include "kernel/math/mtrand2.h"
#include "platform/console_memory.h"
#include "platform/os.h"
#include "puzzle/hazards/hazards.h"
#include "scene/anim/rv_anim.h"
#include "scene/art/art.h"
#include "scene/fxbank/pfxscript.h"
#include "scene/light/light.h"
#include "scene/obj/rv_obj.h"

// The light that turns with the camera's heading, and the ambient light, of the skinned-object
// light list the snakes are lit by.
const light_def skinned_obj_light_def = {LIGHT_DEF_DIRECTIONAL,
                                         p_track_cam_ang_y_light,
                                         1,
                                         {1.0f, 1.0f, 1.0f, 1.0f},
                                         {{6.01f, 3.19f, 0.0f}}};
const light_def skinned_obj_ambient_light_def = {
    LIGHT_DEF_AMBIENT, nullptr, 3, {0.2f, 0.2f, 0.2f, 1.0f}, {}};

// The snake's animated bones, a list ended by 0.
const s32 pz_snake_bones[9] = {1, 2, 3, 4, 5, 6, 7, 8, 0};

namespace {

pz_fighters_engine& E = g_pz_fighters_engine;
pz_endstrike_engine& H = g_pz_fighter_endstrike_engine;

// The winner's snake has been turned to its animation at the kill; 0 at program start, when a
// kill starts and when the loader runs.
s32 winner_snake_animated = 0;

constexpr s32 kMouthBone = 5;
constexpr u32 kAnimFlags = 0x23;
constexpr u32 kAnimMirror = 8;  // added on player 1's snake at the kill

// The eight mouth effects, by side.
struct mouth_fx {
  const char* saliva;
  const char* burst;
  const char* bloody;
  const char* chunky;
};
constexpr mouth_fx kMouth[2] = {
    {"saliva1", "saliva_burst1", "bloody_mouth_dripping1", "chunky_mouth_dripping1"},
    {"saliva2", "saliva_burst2", "bloody_mouth_dripping2", "chunky_mouth_dripping2"},
};

bool wide() { return pz_screen_factor() > 1.0f; }
f32 pan(s32 side) { return side == 0 ? -0.7f : 0.7f; }
f32 snake_x(s32 side) {
  const f32 x = wide() ? 2.65f : 2.18f;
  return side == 0 ? -x : x;
}
// Where the loser is held while bitten: the two sides are not mirror images.
f32 held_x(s32 side) {
  if (side == 0) return wide() ? -1.45f : -0.65f;
  return wide() ? 1.4f : 0.7f;
}

anim_script* pz_ani(s32 n) {
  return n >= 0 && n < PZ_SHARED_ANI_COUNT ? pz_shared_ani[n].get() : nullptr;
}

bool endstrike_running() { return E.endstrike_phase == 1; }

// The side's snake's animation state while it lives, else null.
rvpdata_anim* snake_anim(s32 side) {
  pz_hazard_controller* c = pz_hazard_ctrl();
  if (!c) return nullptr;
  return as_rvpdata_anim(item_check(&c->snake.anim[side]));
}

// The snake changes to shared animation n and plays it at step 1.
void change(s32 side, s32 n, u32 flags, f32 blend) {
  rvpdata_anim* state = snake_anim(side);
  if (!state) return;
  transition_to_anim_script_frame(state, pz_ani(n), flags, blend, 0.0f);
  state->cur.speed = 1.0f;
}

// The kill's animation of a snake: mirrored on player 1's.
void change_at_kill(s32 side, s32 n) {
  change(side, n, kAnimFlags + (side == 0 ? kAnimMirror : 0u), 0.05f);
}

void pause(const char* name) { fx_pause_emit(fx(name)); }
void resume(const char* name) { fx_resume_emit(fx(name)); }

// An effect started on a bone of the object, emitting.
void start_on_bone(const char* name, rvobj* obj, s32 bone) {
  const fx_handle h = fx(name);
  fx_reset(h);
  fx_resume_emit(h);
  fx_restart_emit(h);
  if (obj) fx_bind_emitter_to_obj_bone(h, obj, bone);
  // Binding leaves emitter 0 as it was; it must emit.
  fx_resume_emit(h);
}

// One hiss of a side's snake; it stops between its steps once the finish runs, leaving the snake
// in its hiss.
void hiss(s32 side) {
  const char* saliva = kMouth[side].saliva;
  pan_snd_req(0x1ac3, pan(side));
  pause(saliva);
  change(side, 41, kAnimFlags, 0.05f);
  const f32 sleeps[3] = {15.0f, 15.0f, 20.0f};
  for (s32 n = 0; n < 3; ++n) {
    rvproc_sleep(sleeps[n]);
    if (n == 1)
      pause(saliva);
    else
      resume(saliva);
    if (endstrike_running()) {
      pause(saliva);
      return;
    }
  }
  change(side, 40, 0, 0.1f);
}

// One strike of a side's snake at the air; it too stops once the finish runs.
void strike(s32 side) {
  pan_snd_req(0x1ac2, pan(side));
  pause(kMouth[side].saliva);
  change(side, 42, kAnimFlags, 0.1f);
  rvproc_sleep(3.0f);
  if (endstrike_running()) return;
  const fx_handle burst = fx(kMouth[side].burst);
  fx_reset(burst);
  fx_resume_emit(burst);
  rvproc_sleep(45.0f);
  if (endstrike_running()) return;
  resume(kMouth[side].saliva);
  change(side, 40, 0, 0.15f);
}

}  // namespace

s32 pz_snake_winner_animated() { return winner_snake_animated; }

f32 pz_snake_mark_x(s32 side) {
  const f32 x = wide() ? 1.4f : 0.6f;
  return side == 0 ? -x : x;
}

f32 pz_snake_held_x(s32 side) { return held_x(side); }

rvpdata_anim* pz_snake_anim(s32 side) {
  return side == 0 || side == 1 ? snake_anim(side) : nullptr;
}

// ---- The loader ---------------------------------------------------------------------------------

void pz_fighter_load_and_place_initial_snake(const pz_endstrike_row*) {
  // A match left in the middle of its finish must not carry the flag over.
  winner_snake_animated = 0;
  pz_hazard_load_files("pz_danger_snake.sec", "pz_snake_fx.rvb");
  E.hazard_kind = PZ_HAZARD_SNAKE;
  rvobj* models[2] = {};
  s32 anims[2] = {};
  for (s32 side = 0; side < 2; ++side) {
    rvobj* o = load_model_from_slot(PZ_HAZARD_ART_SLOT, PZ_SNAKE_ART_FILE << 16, 0x6021);
    if (!o) continue;
    obj_change_to_skinned_obj_light_list(o, &skinned_obj_light_def);
    o->light_flags = 0x400;
    o->pos = {snake_x(side), 0.3f, -0.28f};
    o->ang.y = side == 0 ? 1.020796f : -1.020796f;
    o->scale = {0.48f, 0.48f, 0.48f};
    o->motion |= RVOBJ_POS_SET | RVOBJ_POS_CHANGED | RVOBJ_ANG_CHANGED | RVOBJ_SCALE;
    insert_fgnd_rvobj(o);
    anims[side] = animate_obj(o, pz_ani(40), s32(addr_to_word(pz_snake_bones)), 0, 0, 1.0f, 1);
    models[side] = o;
  }
  if (!models[0] || !models[1])
    OSReport("duelforge: the snake models are missing; the snakes are not shown\n");
  if (models[0])
    obj_add_to_skinned_obj_light_list_with_ambient(models[0], &skinned_obj_ambient_light_def);
  H.first = models[0];
  H.second = models[1];
  for (rvobj* o : models) {
    if (!o) continue;
    obj_create_sobjs(o);
    if (rvsobj* s = obj_first_sobj(o)) sobj_set_priority(s, 18);
  }
  if (pz_hazard_controller* c = pz_hazard_make_controller(p_snake_controller))
    for (s32 side = 0; side < 2; ++side) {
      item_clear(&c->snake.anim[side]);
      if (rvpdata_anim* state = word_to_addr<rvpdata_anim>(u32(anims[side])))
        item_set(&c->snake.anim[side], &state->hdr);
    }
  load_pz_fighter_endstrike_bank(PZ_SNAKE_SOUND_BANK);
  for (s32 side = 0; side < 2; ++side) {
    const mouth_fx& m = kMouth[side];
    for (const char* name : {m.saliva, m.burst, m.bloody, m.chunky})
      start_on_bone(name, models[side], kMouthBone);
    pause(m.burst);
    pause(m.bloody);
    pause(m.chunky);
  }
}

// ---- The phases ---------------------------------------------------------------------------------

void pz_fighter_snake_entering_endstrike(u32 winner, u32 loser) {
  pz_hazard_common_start(winner, loser);
  if (pz_hazard_controller* c = pz_hazard_ctrl()) c->volume = 0.6f;
}

void pz_fighters_snake_endstrike_preround() {
  pz_hazard_controller* c = pz_hazard_ctrl();
  if (!c) return;
  c->pre_round = 1;
  c->volume = 0.3f;
  c->preround_ticks = 120;
}

void pz_fighter_snake_actively_fighting(s32 on) {
  pz_hazard_controller* c = pz_hazard_ctrl();
  if (!c) return;
  c->fighting = u32(on);
  if (on == 1) c->pre_round = 0;
}

void pz_fighter_snake_round_over() {
  pz_hazard_controller* c = pz_hazard_ctrl();
  if (!c) return;
  c->round_over = 1;
  c->fighting = 0;
}

void pz_fighters_snake_endstrike_in_progress() {
  pz_hazard_controller* c = pz_hazard_ctrl();
  if (!c || E.hazard_countdown != 12) return;
  c->entering = 0;
  c->finishing = 1;
  c->fighting = 0;
}

void pz_fighter_snake_unload() { pz_hazard_common_unload(); }

// ---- The controller -----------------------------------------------------------------------------

f32 p_snake_controller() {
  auto* c = reinterpret_cast<pz_hazard_controller*>(apdata);
  if (!c || c->unload == 1) return -1.0f;
  if (c->pre_round == 1) {
    hiss(0);
    rvproc_sleep(20.0f);
    hiss(1);
    rvproc_sleep(10.0f);
    c->pre_round = 0;
  } else if (c->fighting == 1) {
    const u32 r = randu0(1000);
    if (r == 0)
      hiss(0);
    else if (r == 1)
      hiss(1);
    else if (r < 4)
      strike(0);
    else if (r < 6)
      strike(1);
  }
  return 1.0f;
}

// ---- The preparation ----------------------------------------------------------------------------

void pz_fighters_snake_endstrike_prep() {
  const s32 loser = E.endstrike_loser == 1 ? 1 : 0, winner = 1 - loser;
  const RVVECTOR mark = {pz_snake_mark_x(loser), 0.0f, 0.0f};
  const f32 d = pz_hazard_signed_distance(loser, mark);
  const f32 D = xz_distance_between_players();
  // The window leans toward the winner's side.
  const f32 lo = winner == 0 ? -0.006f : -0.04f;
  const f32 hi = winner == 0 ? 0.04f : 0.006f;
  if (lo < d && d < hi) {
    E.endstrike_in_progress = 1;
    pause(kMouth[0].saliva);
    pause(kMouth[1].saliva);
    if (!winner_snake_animated) change_at_kill(winner, 44);
    winner_snake_animated = 0;
    change_at_kill(loser, 43);
    E.reactions_off = 1;
    pz_send(loser, r_pz_fighter_eaten);
    if (pz_state(winner) == 0 && D < 1.0f) pz_send(winner, pz_fighter_just_backflip);
    E.hazard_countdown = PZ_SNAKE_KILL_TICKS;
    return;
  }
  if (!winner_snake_animated) {
    pause(kMouth[0].saliva);
    pause(kMouth[1].saliva);
    change_at_kill(winner, 44);
    winner_snake_animated = 1;
  }
  if (pz_state(loser) == 0 && d < lo) {
    pz_send(loser, pz_fighter_walk_forward);
  } else if (pz_state(winner) == 0 && d > hi) {
    E.move_in_progress = 1;
    E.breakout = 0;
    pz_send(winner, pz_fighter_endstrike_victim_to_exact_spot);
  }
  if (d < lo && pz_state(winner) == 0 && D < 1.0f) pz_send(winner, pz_fighter_just_backflip);
}

// ---- The kill -----------------------------------------------------------------------------------

f32 r_pz_fighter_eaten() {
  rvobj* me = get_my_plyr_obj();
  const s32 side = get_my_plyr_num() == 1 ? 1 : 0, winner = 1 - side;
  const mouth_fx& mouth = kMouth[side];
  pz_fighter_clear_out_external_forces();
  init_ground_move_no_aniproc();
  blend_to_ani(pz_ani(36), 3, 0.1f);
  snd_req(0x1ac3);
  ani_x_more_frames(20.0f);
  resume(kMouth[winner].saliva);
  ani_x_more_frames(11.0f);
  ani_x_more_frames(17.0f);
  pz_send(winner, pz_fighter_disgusted_with_grinding);
  pz_fighter_shake_camera(3, 0.03f);
  snd_req(0x1ac4);
  start_on_bone("pz_blood_burst", me, 9);
  random_hit(11);
  snd_req(0x1aef);
  for (s32 n = 0; n < 4; ++n) {
    if (me) {
      me->pos.x = held_x(side);
      me->motion |= RVOBJ_POS_CHANGED;
    }
    ani_x_more_frames(1.0f);
  }
  if (me) obj_set_bone_collapse_flag(me, 16);
  random_hit(11);
  snd_req(0x1ac6);
  start_on_bone("neck_blood", me, 13);
  resume(mouth.bloody);
  blend_to_ani(pz_ani(66), 3, 0.1f);
  set_ani_speed(0.5f);
  ani_to_frame_x(30.0f);
  snd_req(0x1aef);
  resume(mouth.chunky);
  ani_to_frame_x(50.0f);
  random_hit(11);
  ani_to_frame_x(66.0f);
  snd_req(0x1ac5);
  random_hit(11);
  set_ani_speed(0.85f);
  ani_to_end();
  random_hit(11);
  pause("neck_blood");
  rvproc_sleep(40.0f);
  random_hit(11);
  resume("neck_blood");
  pause(mouth.chunky);
  rvproc_sleep(10.0f);
  snd_req(0x1aef);
  random_hit(11);
  pause("neck_blood");
  rvproc_sleep(20.0f);
  random_hit(11);
  resume("neck_blood");
  pause(mouth.bloody);
  rvproc_sleep(10.0f);
  pause("neck_blood");
  // The body stays where it fell.
  for (;;) rvproc_sleep(60.0f);
}

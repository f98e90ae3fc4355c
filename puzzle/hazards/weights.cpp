// weights.cpp -- the falling-weights hazard: a rig at each side of the stage with weights hoisted
// before each round and a part that swings to and fro during the match; at the end the winner
// steps to his post and points, the loser looks up and a weight drops on him, throwing his eyes at
// the camera.

#include "arenas/bgnd/bgnd.h"
#include "audio/game/game_sound.h"
#include "combat/anim/anim_verbs.h"
#include "combat/states/states.h"
#include "fight/camera/camera.h"
#include "fight/fighter/fighter.h"
#include "kernel/math/mtrand2.h"
#include "platform/os.h"
#include "puzzle/hazards/hazards_local.h"
#include "scene/anim/rv_anim.h"
#include "scene/art/art.h"
#include "scene/obj/rv_obj.h"

namespace {

pz_fighters_engine& E = g_pz_fighters_engine;
pz_endstrike_engine& H = g_pz_fighter_endstrike_engine;

// The prep's flags; a finished kill leaves both at 1, and so does the loader.
s32 one_last_hit = 1;
s32 start_pointing = 1;
// The weight's first tick in the air: it shows at the next tick, once placed.
s32 weight_shown = 1;

constexpr s32 kPart1 = 0, kPart3 = 1, kPart4 = 2, kPart5 = 3;

bool wide() { return pz_screen_factor() > 1.0f; }

anim_script* pz_ani(s32 n) {
  return n >= 0 && n < PZ_SHARED_ANI_COUNT ? pz_shared_ani[n].get() : nullptr;
}

rvsobj* part(s32 side, s32 n) { return H.side[side].part[n].get(); }

void sobj_hidden(rvsobj* s, bool hidden) {
  if (!s || !s->atomic) return;
  if (hidden)
    hide_sobj(s);
  else
    unhide_sobj(s);
}

// The swing of one side's part 4 toward and inside its band [lo, hi], faster in the middle.
void swing_side(f32& speed, rvsobj* p4, f32 lo, f32 hi) {
  if (p4) {
    p4->pos.x += speed;
    p4->motion |= RVOBJ_POS_CHANGED;
  }
  const f32 x = p4 ? p4->pos.x : 0.5f * (lo + hi);
  if (speed < 0.0f) {
    if (x < lo)
      speed *= 0.98f;
    else if (x > hi)
      speed *= 1.02f;
    speed = speed < -0.03f ? -0.03f : speed > -0.004f ? -0.004f : speed;
  } else {
    if (x > hi)
      speed *= 0.98f;
    else if (x < lo)
      speed *= 1.02f;
    speed = speed > 0.03f ? 0.03f : speed < 0.004f ? 0.004f : speed;
  }
}

struct eyes_record {
  rvhdr hdr;
  s32 ticks;
};

f32 p_show_eyes() {
  auto* r = reinterpret_cast<eyes_record*>(apdata);
  if (!r) return -1.0f;
  if (--r->ticks > 0) return 1.0f;
  for (s32 n : PZ_EYE_PROPS)
    if (rvobj* eye = pz_hazard_prop(n)) unhide_obj(eye);
  return -1.0f;
}

}  // namespace

s32 pz_weights_prep_flags() { return one_last_hit << 1 | start_pointing; }

// ---- The eyes -----------------------------------------------------------------------------------

s32 pz_fighter_endstrike_launch_eyes() {
  const s32 loser = E.endstrike_loser == 1 ? 1 : 0;
  rvobj* victim = pz_fighter_get_player_obj(loser);
  rvobj* eyes[2] = {pz_hazard_prop(PZ_EYE_PROPS[0]), pz_hazard_prop(PZ_EYE_PROPS[1])};
  if (!victim || !eyes[0] || !eyes[1]) return 0;
  const f32 heading =
      victim->ang.y + ((victim->frame_flags & RVOBJ_FLIPPED) ? 1.570796f : -1.570796f);
  for (rvobj* eye : eyes) {
    eye->ang.y = heading;
    eye->motion |= RVOBJ_ANG_SET | RVOBJ_ANG_CHANGED;
  }
  rvbone* head = force_calc_bone_world_mat(victim, 16);
  if (!head) return 0;
  const RVVECTOR offsets[2] = {{-0.05f, 0.0f, 0.1f}, {0.05f, 0.0f, 0.1f}};
  for (s32 n = 0; n < 2; ++n) {
    RVVECTOR at;
    v3_x_mat_add_v3(&at, &offsets[n], &head->world, &head->world.pos);
    eyes[n]->pos = at;
  }
  RVVECTOR camera = {};
  get_camera_position(&camera);
  const RVVECTOR c = {camera.x - eyes[0]->pos.x, camera.y - eyes[0]->pos.y,
                      camera.z - eyes[0]->pos.z};
  const f32 k[2] = {0.02f, 0.03f}, lift[2] = {-0.0008f, 0.0013f};
  for (s32 n = 0; n < 2; ++n) {
    eyes[n]->pos_vel = {c.x * k[n], c.y * k[n] + lift[n], c.z * k[n]};
    eyes[n]->motion |= RVOBJ_POS_VEL | RVOBJ_POS_SET | RVOBJ_POS_CHANGED;
  }
  rvhdr* data = nullptr;
  if (_create_rvproc_generic_tinystack(PID_PZ_HAZARD, PZ_HAZARD_PRIORITY, p_show_eyes,
                                       sizeof(eyes_record), &data) &&
      data)
    reinterpret_cast<eyes_record*>(data)->ticks = 2;
  else
    for (rvobj* eye : eyes) unhide_obj(eye);
  return 1;
}

s32 pz_hazard_point_prep(s32* last_hit, s32* pointing, f32 offset, f32 dash_above,
                         rvproc_entry* reaction) {
  const s32 loser = E.endstrike_loser == 1 ? 1 : 0, winner = 1 - loser;
  if (*last_hit == 1) {
    if (pz_state(0) != 0 || pz_state(1) != 0) return 0;
    const RVVECTOR spot = pz_jaws_loser_spot(winner, offset);
    const f32 d = pz_hazard_signed_distance(winner, spot);
    if (pz_fighters_distance() < 1.5f)
      pz_send(winner, d > dash_above ? pz_fighter_dash_back : pz_fighter_shove);
    *last_hit = 0;
    *pointing = 1;
  } else if (*pointing == 1) {
    if (pz_state(winner) != 0) return 0;
    *pointing = 0;
    pz_send(winner, pz_fighter_execute_point_no_space_check);
  } else {
    *last_hit = *pointing = 1;
    pz_send(loser, reaction);
    H.stage = 1;
    return 1;
  }
  return 0;
}

// ---- The loader ---------------------------------------------------------------------------------

void pz_fighter_load_and_place_initial_objects_falling(const pz_endstrike_row*) {
  // A match left in the middle of its finish must not carry the prep's flags over.
  one_last_hit = 1;
  start_pointing = 1;
  weight_shown = 1;
  pz_hazard_load_files("pz_danger_1ton.sec", "pz_1ton_fx.rvb");
  E.hazard_kind = PZ_HAZARD_OBJECTS_FALLING;
  rvobj* models[2] = {};
  for (s32 side = 0; side < 2; ++side) {
    models[side] = load_model_from_slot(PZ_HAZARD_ART_SLOT, PZ_WEIGHTS_ART_FILE << 16, 0x6021);
    if (!models[side]) continue;
    models[side]->light_flags = 1;
    hide_obj(models[side]);
  }
  if (!models[0] || !models[1])
    OSReport("duelforge: the weights' rigs are missing; the weights are not shown\n");
  pz_fighter_set_objects_falling_obj(models[0], models[1]);
  if (pz_hazard_controller* c = pz_hazard_make_controller(p_objects_falling_controller2)) {
    c->weights.hoist[0] = c->weights.hoist[1] = 1;
    c->weights.first_fight = 1;
    c->weights.sound_played = 0;
  }
  load_pz_fighter_endstrike_bank(PZ_WEIGHTS_SOUND_BANK);
}

void pz_fighter_set_objects_falling_obj(rvobj* first, rvobj* second) {
  H.first = first;
  H.second = second;
  rvobj* models[2] = {first, second};
  const u32 ids[4] = {1, 3, 4, 5};
  for (s32 side = 0; side < 2; ++side) {
    for (auto& p : H.side[side].part) p = nullptr;
    rvobj* o = models[side];
    if (!o) continue;
    obj_create_sobjs(o);
    for (s32 n = 0; n < 4; ++n) H.side[side].part[n] = obj_find_sobj_by_id(o, ids[n]);
    unhide_obj(o);
  }
  for (s32 side = 0; side < 2; ++side)
    for (s32 n = 0; n < 4; ++n) sobj_hidden(part(side, n), true);
  for (s32 side = 0; side < 2; ++side) {
    for (s32 n : {kPart1, kPart3, kPart4})
      if (rvsobj* s = part(side, n)) s->motion |= RVOBJ_POS_VEL | RVOBJ_POS_CHANGED;
    if (rvsobj* s = part(side, kPart1)) {
      s->motion |= RVOBJ_SCALE;
      s->scale = {0.5f, 0.5f, 0.5f};
    }
    if (rvsobj* s = part(side, kPart3)) s->pos.y -= 0.65f;
    if (rvsobj* s = part(side, kPart4)) {
      s->motion |= RVOBJ_SCALE;
      s->scale = {0.7f, 0.7f, 0.7f};
      // The float no routine of this mode reads is the translucent depth offset.
      s->z_offset = 50.0f;
    }
  }
}

// ---- The phases ---------------------------------------------------------------------------------

void pz_fighter_objects_falling_entering_endstrike(u32 winner, u32 loser) {
  if (!pz_hazard_ctrl()) return;
  H.stage = 0;
  pz_hazard_common_start(winner, loser);
}

void pz_fighter_objects_falling_unload() { pz_hazard_common_unload(); }
void pz_fighter_objects_falling_round_over() { pz_hazard_common_round_over(); }

void pz_fighter_objects_falling_actively_fighting(s32 on) {
  pz_hazard_controller* c = pz_hazard_ctrl();
  if (!c) return;
  c->fighting = u32(on);
  if (on == 1) {
    c->pre_round = 0;
    c->weights.hoist[0] = randu0(100) < 50 ? 0u : 1u;
  }
}

void pz_fighters_objects_falling_preround() {
  pz_hazard_controller* c = pz_hazard_ctrl();
  if (!c) return;
  c->pre_round = 1;
  if (c->weights.sound_played == 0) snd_req(0x1acb);
  c->weights.sound_played = 1;
}

// ---- The controller -----------------------------------------------------------------------------

void pz_weights_swing(pz_hazard_controller* c) {
  pz_weights_fields& w = c->weights;
  if (w.first_fight == 1) {
    w.swing[0] = -0.004f;
    w.swing[1] = 0.004f;
    w.first_fight = 0;
  }
  rvsobj* p0 = part(0, kPart4);
  rvsobj* p1 = part(1, kPart4);
  if (p0) {
    if (p0->pos.x > 2.2f) w.swing[0] = -0.004f;
    if (p0->pos.x < 0.5f) w.swing[0] = 0.004f;
  }
  if (p1) {
    if (p1->pos.x < -2.2f) w.swing[1] = 0.004f;
    if (p1->pos.x > -0.5f) w.swing[1] = -0.004f;
  }
  swing_side(w.swing[0], p0, 1.2f, 1.4f);
  swing_side(w.swing[1], p1, -1.4f, -1.2f);
}

f32 p_objects_falling_controller2() {
  auto* c = reinterpret_cast<pz_hazard_controller*>(apdata);
  if (!c || c->unload == 1) return -1.0f;
  pz_weights_fields& w = c->weights;
  if (c->pre_round == 1) {
    for (s32 side = 0; side < 2; ++side) {
      if (w.hoist[side] == 1) {
        const f32 x = (wide() ? 2.1f : 1.7f) * (side == 0 ? 1.0f : -1.0f);
        for (s32 n : {kPart1, kPart3, kPart4})
          if (rvsobj* s = part(side, n)) {
            s->pos.x = x;
            s->motion |= RVOBJ_POS_CHANGED;
          }
        rvproc_sleep(1.0f);
        for (s32 n : {kPart1, kPart3, kPart4}) sobj_hidden(part(side, n), false);
        w.hoist[side] = 0;
        for (s32 n : {kPart1, kPart3})
          if (rvsobj* s = part(side, n)) s->pos_vel.y = 0.02f;
      }
      rvsobj* weight = part(side, kPart1);
      if (w.hoist[side] == 0 && (!weight || weight->pos.y > 4.0f)) {
        for (s32 n : {kPart1, kPart3})
          if (rvsobj* s = part(side, n)) s->pos_vel.y = 0.0f;
        w.hoist[side] = 2;
      }
    }
  } else if (c->fighting == 1) {
    pz_weights_swing(c);
  }
  return 1.0f;
}

// ---- The preparation ----------------------------------------------------------------------------

void pz_fighters_objects_falling_endstrike_prep() {
  if (!pz_hazard_ctrl()) return;
  const s32 loser = E.endstrike_loser == 1 ? 1 : 0;
  s32& countdown = H.jaws.countdown;
  switch (H.stage) {
    case 0:
      pz_hazard_point_prep(&one_last_hit, &start_pointing, 0.05f, 1.0f,
                           pz_fighter_execute_R_coming_down);
      return;
    case 1:
      H.stage = 4;
      countdown = 63;
      return;
    case 4: {
      if (countdown > 0) --countdown;
      if (countdown != 0) return;
      H.stage = 2;
      if (rvsobj* weight = part(0, kPart1)) {
        const rvobj* victim = pz_fighter_get_player_obj(loser);
        weight->motion |= RVOBJ_POS_CHANGED | RVOBJ_POS_VEL | RVOBJ_SCALE;
        weight->pos = {victim ? victim->pos.x : 0.0f, 3.2f, victim ? victim->pos.z : 0.0f};
        weight->pos_vel = {0.0f, -0.052f, 0.0f};
        weight->scale = {0.5f, 0.5f, 0.5f};
      }
      // It shows at the next tick, once it stands over the loser.
      weight_shown = 0;
      E.endstrike_in_progress = 1;
      E.hazard_countdown = PZ_WEIGHTS_KILL_TICKS;
      return;
    }
    default: return;
  }
}

// ---- The kill -----------------------------------------------------------------------------------

void pz_fighters_objects_falling_endstrike_in_progress() {
  if (!pz_hazard_ctrl()) return;
  const s32 loser = E.endstrike_loser == 1 ? 1 : 0, winner = 1 - loser;
  rvsobj* weight = part(0, kPart1);
  if (!weight_shown) {
    weight_shown = 1;
    sobj_hidden(weight, false);
  }
  if (H.stage == 2) {
    RVVECTOR head = {};
    if (rvobj* victim = pz_fighter_get_player_obj(loser)) get_bone_world_pos(victim, 16, &head);
    if (weight && weight->pos.y > head.y + 0.6f) {
      weight->pos_vel.y -= 0.017f;
      return;
    }
    H.stage = 3;
    pz_fighter_endstrike_launch_eyes();
    snd_req_vol(0x1ac9, 1.0f);
    snd_req(0x1aca);
    snd_req_delay(0x1adc, 10);
    snd_req_delay(0x1adc, 22);
    pz_send(loser, pz_fighter_objects_falling_victim_crushed);
    pz_fighter_shake_camera(3, 0.03f);
  } else if (H.stage == 3) {
    if (weight && weight->pos.y < 0.25f) {
      weight->pos_vel.y = 0.0f;
      weight->motion &= u8(~RVOBJ_POS_VEL);
    }
    if (pz_state(winner) == 0) pz_send(winner, pz_fighter_won2);
  }
}

f32 pz_fighter_objects_falling_victim_crushed() {
  rvobj* me = get_my_plyr_obj();
  const RVVECTOR at = me ? me->pos : RVVECTOR{};
  bgnd_launch_fx_at_position("chunk_crush1_fx", at.x, at.y, at.z);
  init_ground_move_no_aniproc();
  blend_to_ani(pz_ani(135), 3, 0.5f);
  set_ani_speed(1.0f);
  ani_x_more_frames(2.0f);
  bgnd_launch_fx_at_position("chunk_crush2_fx", at.x, at.y, at.z);
  ani_x_more_frames(2.0f);
  if (me) obj_set_bone_collapse_flag(me, 16);
  ani_to_end();
  jump_sleep(pz_fighter_completely_prone, 0.0f);
}

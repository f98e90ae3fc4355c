// lightning.cpp -- the lightning hazard: a stormy stage without models where bolts strike the
// ground beside the fighters now and then; at the end the winner steps to his post and points,
// and a bolt holds the loser's head, flickering, until his eyes fly out and his head bursts;
// thunder rolls on afterwards.

#include "audio/game/game_sound.h"
#include "combat/anim/anim_verbs.h"
#include "combat/looks/looks.h"
#include "combat/reactions/reactions.h"
#include "combat/states/states.h"
#include "fight/fighter/fighter.h"
#include "kernel/math/mtrand2.h"
#include "platform/os.h"
#include "puzzle/hazards/hazards_local.h"
#include "scene/anim/rv_anim.h"
#include "scene/art/art.h"
#include "scene/fxbank/pfxscript.h"
#include "scene/obj/rv_obj.h"
#include "scene/twod/twod.h"

namespace {

pz_fighters_engine& E = g_pz_fighters_engine;
pz_endstrike_engine& H = g_pz_fighter_endstrike_engine;

constexpr pfx_field_id kPosition = pfx_field_id(0x202);

// The prep's flags; a finished kill leaves both at 1, and so does the loader.
s32 one_last_hit = 1;
s32 start_pointing = 1;
s32 strikes = 0;
f32 last_strike_x = 0.0f;

bool wide() { return pz_screen_factor() > 1.0f; }

anim_script* pz_ani(s32 n) {
  return n >= 0 && n < PZ_SHARED_ANI_COUNT ? pz_shared_ani[n].get() : nullptr;
}

void place_fx(const char* name, const RVVECTOR& at) {
  const fx_handle h = fx(name);
  fx_reset(h);
  fx_set_param_v3(h, kPosition, at.x, at.y, at.z);
  fx_resume_emit(h);
}

void pause_fumes() {
  fx_pause_emit(fx("pz_burningsmoke"));
  fx_pause_emit(fx("pz_lightningsmoke"));
}

// An effect started on a bone of the object.
void on_bone(const char* name, rvobj* obj, s32 bone) {
  const fx_handle h = fx(name);
  fx_reset(h);
  fx_resume_emit(h);
  if (obj) fx_bind_emitter_to_obj_bone(h, obj, bone);
}

// The bolt stays while its object lives: its instance stamp is kept with it.
struct bolt_ref {
  rvobj* obj;
  u32 stamp;
};

bolt_ref bolt_at(const RVVECTOR& at) {
  rvobj* o = pz_lightning_make_bolt(at);
  return {o, o ? o->hdr.instance : 0u};
}

void destroy(const bolt_ref& b) {
  if (b.obj && b.stamp != 0 && b.obj->hdr.instance == b.stamp) rvhdr_destroy(as_rvhdr(b.obj));
}

RVVECTOR head_of(rvobj* me) {
  RVVECTOR h = {};
  if (me) get_bone_world_pos(me, 16, &h);
  h.y += 0.1f;
  return h;
}

}  // namespace

f32 pz_lightning_strike_x(s32 side) {
  const f32 x = wide() ? 2.2f : 1.9f;
  return side == 0 ? -x : x;
}

s32 pz_lightning_strikes() { return strikes; }
f32 pz_lightning_last_strike_x() { return last_strike_x; }
s32 pz_lightning_prep_flags() { return one_last_hit << 1 | start_pointing; }

rvobj* pz_lightning_make_bolt(const RVVECTOR& at) {
  rvobj* o = load_named_model_from_slot(PZ_HAZARD_ART_SLOT, "BOLT_OBJECT", 0x2099, 0);
  if (!o) return nullptr;
  o->pos = at;
  o->motion |= RVOBJ_POS_SET | RVOBJ_POS_CHANGED;
  obj_create_sobjs(o);
  if (rvsobj* s = obj_first_sobj(o))
    if (ani_texture_control* a = replace_sobj_texture_with_named_wiff(
            as_rvhdr(s), PZ_HAZARD_ART_SLOT, "PZ_LIGHTNING_PF_LIGHTNING", "Pellandor_Bolt")) {
      a->frame_rate = 1.0f;
      a->frame_index = 0;
    }
  return o;
}

void pz_lightning_idle_strike(pz_hazard_controller* c, f32 x) {
  const RVVECTOR at = {x, 0.0f, 0.0f};
  ++strikes;
  last_strike_x = x;
  const bolt_ref bolt = bolt_at(at);
  pan_snd_req(0x1aba, x < 0.0f ? -0.7f : 0.7f);
  rvproc_sleep(3.0f);
  if (c->pre_round || c->fighting) {
    place_fx("pz_spark", at);
    place_fx("pz_burningsmoke", {at.x, at.y + 0.3f, at.z});
    place_fx("pz_lightningsmoke", at);
    rvproc_sleep(20.0f);
    if (c->pre_round || c->fighting) pause_fumes();
  }
  destroy(bolt);
}

// ---- The loader ---------------------------------------------------------------------------------

void pz_fighter_load_and_place_initial_lightning(const pz_endstrike_row*) {
  // A match left in the middle of its finish must not carry the prep's flags over.
  one_last_hit = 1;
  start_pointing = 1;
  pz_hazard_load_files("pz_danger_lightning.sec", "pz_lightning_fx.rvb");
  E.hazard_kind = PZ_HAZARD_LIGHTNING;
  pz_hazard_make_controller(p_lightning_controller);
  load_pz_fighter_endstrike_bank(PZ_LIGHTNING_SOUND_BANK);
}

// ---- The phases ---------------------------------------------------------------------------------

void pz_fighter_lightning_entering_endstrike(u32 winner, u32 loser) {
  if (!pz_hazard_ctrl()) return;
  pause_fumes();
  H.stage = 0;
  pz_hazard_common_start(winner, loser);
}

void pz_fighter_lightning_unload() { pz_hazard_common_unload(); }
void pz_fighter_lightning_round_over() { pz_hazard_common_round_over(); }

void pz_fighter_lightning_actively_fighting(s32 on) {
  pz_hazard_controller* c = pz_hazard_ctrl();
  if (!c) return;
  c->fighting = u32(on);
  if (on == 1) c->pre_round = 0;
}

void pz_fighters_lightning_preround() {
  if (pz_hazard_controller* c = pz_hazard_ctrl()) c->pre_round = 1;
}

// ---- The controller -----------------------------------------------------------------------------

f32 p_lightning_controller() {
  auto* c = reinterpret_cast<pz_hazard_controller*>(apdata);
  if (!c || c->unload == 1) return -1.0f;
  if (c->pre_round == 1) {
    rvproc_sleep(60.0f);
    pz_lightning_idle_strike(c, pz_lightning_strike_x(0));
    rvproc_sleep(60.0f);
    pz_lightning_idle_strike(c, pz_lightning_strike_x(1));
    c->pre_round = 0;
  } else if (c->fighting == 1 && randu0(10000) < 15) {
    f32 x = pz_lightning_strike_x(0);
    if (randu0(100) < 50) x = -x;
    pz_lightning_idle_strike(c, x);
  }
  return 1.0f;
}

// ---- The preparation ----------------------------------------------------------------------------

void pz_fighters_lightning_endstrike_prep() {
  if (!pz_hazard_ctrl()) return;
  pause_fumes();
  s32& countdown = H.jaws.countdown;
  switch (H.stage) {
    case 0:
      pz_hazard_point_prep(&one_last_hit, &start_pointing, wide() ? 0.35f : 0.05f, 0.9f,
                           pz_fighter_execute_point_reaction_no_space);
      return;
    case 1:
      H.stage = 4;
      countdown = 63;
      return;
    case 4:
      if (countdown > 0) --countdown;
      if (countdown != 0) return;
      H.stage = 2;
      E.endstrike_in_progress = 1;
      E.hazard_countdown = PZ_LIGHTNING_KILL_TICKS;
      return;
    default: return;
  }
}

// ---- The kill -----------------------------------------------------------------------------------

void pz_fighters_lightning_endstrike_in_progress() {
  if (!pz_hazard_ctrl()) return;
  const s32 loser = E.endstrike_loser == 1 ? 1 : 0, winner = 1 - loser;
  if (H.stage == 2) {
    H.stage = 3;
    pz_send(loser, pz_fighter_lightning_strike_victim_1);
  } else if (H.stage == 3) {
    if (pz_state(winner) == 0) pz_send(winner, pz_fighter_won2);
  }
}

f32 pz_fighter_lightning_strike_victim_1() {
  rvobj* me = get_my_plyr_obj();
  init_ground_move_no_aniproc();
  snd_req(0x1abb);
  ani_x_more_frames(5.0f);
  RVVECTOR head = head_of(me);
  const bolt_ref bolt = bolt_at(head);
  const hsl_sound_handle zap = snd_req(0x1abc);
  on_bone("pz_headzap", me, 16);
  place_fx("pz_spark", head);
  place_fx("pz_burningsmoke", {});
  if (me) fx_bind_emitter_to_obj_bone(fx("pz_burningsmoke"), me, 16);
  pz_fighter_shake_camera(3, 0.03f);
  const hsl_sound_handle voice = plyr_snd_req(0x4e);
  random_hit(1);
  if (me) {
    me->ang.y = 0.0f;
    me->motion |= RVOBJ_ANG_CHANGED;
  }
  // The flicker: frozen and unfrozen in turn every six frames, 8 x 14 frames under the bolt.
  bool frozen = false;
  s32 frame = 0;
  for (s32 n = 0; n < 8; ++n) {
    glitch_to_ani(pz_ani(91), 3);
    for (s32 i = 0; i < 14; ++i, ++frame) {
      if (frame % 6 == 0) {
        if (frozen)
          unfreeze_player();
        else
          freeze_player();
        frozen = !frozen;
      }
      ani_1_frame();
      rvproc_sleep(1.0f);
      if (bolt.obj && bolt.obj->hdr.instance == bolt.stamp) {
        bolt.obj->pos = head_of(me);
        bolt.obj->motion |= RVOBJ_POS_CHANGED;
      }
    }
  }
  if (frozen) unfreeze_player();
  glitch_to_ani(pz_ani(91), 3);
  ani_to_frame_x(4.0f);
  if (zap) snd_stop(zap);
  if (voice) snd_stop(voice);
  snd_req(0x1abd);
  snd_req(0x1ac1);
  fx_reset(fx("pz_headzap"));
  on_bone("pz_burningsmoke_after", me, 9);
  pz_fighter_shake_camera(3, 0.03f);
  pz_fighter_endstrike_launch_eyes();
  head = head_of(me);
  place_fx("pz_blood_burst", head);
  place_fx("pz_chunk", head);
  destroy(bolt);
  if (me) obj_set_bone_collapse_flag(me, 16);
  blend_to_ani(shared_ani[201].get(), 3, 0.1f);
  ani_to_frame_x(2.0f);
  fx_pause_emit(fx("pz_burningsmoke"));
  ani_to_frame_x(30.0f);
  snd_req(0x1abe);
  ani_to_frame_x(49.0f);
  got_hit_fx(4, 9, 1, 0, 0, 1, 0.0f);
  ani_to_end();
  snd_req(0x1abf);
  for (s32 n = 0; n < PZ_THUNDERS; ++n) {
    rvproc_sleep(60.0f + f32(randu0(30)));
    const s32 sound = 0x1abe + s32(randu0(3));
    const f32 volume = 0.5f + frand(0.5f);
    if (randu0(100) < 50)
      snd_req_vol(sound, volume);
    else
      pan_vol_snd_req(sound, randu0(100) < 50 ? -0.7f : 0.7f, volume);
  }
  jump_sleep(pz_fighter_completely_prone, 0.0f);
}

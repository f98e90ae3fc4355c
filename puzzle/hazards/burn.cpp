// burn.cpp -- the flame-pit hazard: a flame pit at each side of the stage that idles and now and
// then roars during the match; at the end the loser is kicked or shoved into the flames on his side
// and burns while the winner summons a great roar of fire.

#include "arenas/bgnd/bgnd.h"
#include "audio/game/game_sound.h"
#include "combat/anim/anim_verbs.h"
#include "combat/roundend/roundend.h"
#include "combat/states/states.h"
#include "fight/fighter/fighter.h"
#include "finishers/scriptutil/scriptutil.h"
#include "kernel/math/mtrand2.h"
#include "platform/os.h"
#include "puzzle/hazards/hazards.h"
#include "scene/anim/rv_anim.h"
#include "scene/art/art.h"
#include "scene/fxbank/pfxscript.h"
#include "scene/obj/rv_obj.h"

namespace {

// E carries the match-wide hazard fields such as the loser and the countdown, while H keeps the
// two pit models. Both are references to globals, so writes here are visible to the other hazard
// code.
pz_fighters_engine& E = g_pz_fighters_engine;
pz_endstrike_engine& H = g_pz_fighter_endstrike_engine;

// The super roar has been launched for this finish.
s32 burn_started = 0;

bool wide() { return pz_screen_factor() > 1.0f; }
f32 pan(s32 side) { return side == 0 ? -0.7f : 0.7f; }
f32 model_x(s32 side) {
  const f32 x = wide() ? 2.65f : 2.25f;
  return side == 0 ? -x : x;
}
f32 effect_x(s32 side) {
  // The fire sits between the fighter's mark and the model. On a wide screen the left mark is
  // -2.3, the effect -2.45 and the model -2.65; on the right they are 2.3, 2.5 and 2.65.
  const f32 mark = pz_burn_mark_x(side);
  return side == 0 ? mark - 0.15f : mark + 0.2f;
}

void roar(s32 side) {
  pan_snd_req(0x1ab6, pan(side));
  bgnd_launch_fx_at_position(side == 0 ? "roar_flames1" : "roar_flames2", effect_x(side), 0.0f,
                             0.0f);
}

anim_script* pz_ani(s32 n) {
  // An index outside the shared table yields null instead of reading past its end.
  return n >= 0 && n < PZ_SHARED_ANI_COUNT ? pz_shared_ani[n].get() : nullptr;
}

}  // namespace

f32 pz_burn_mark_x(s32 side) {
  const f32 x = wide() ? 2.3f : 1.8f;
  return side == 0 ? -x : x;
}

s32 pz_burn_started() { return burn_started; }

// ---- The loader ---------------------------------------------------------------------------------

void pz_fighter_load_and_place_initial_burn(const pz_endstrike_row*) {
  // A match left in the middle of its finish must not carry the flag over.
  burn_started = 0;
  pz_hazard_load_files("pz_danger_burn.sec", "pz_burn_fx.rvb");
  E.hazard_kind = PZ_HAZARD_BURN;
  rvobj* models[2] = {};
  for (s32 side = 0; side < 2; ++side) {
    rvobj* o = load_model_from_slot(PZ_HAZARD_ART_SLOT, PZ_BURN_ART_FILE << 16, 0x6021);
    // A side whose model fails to load keeps its null entry and the other side is still placed.
    // The flames and the controller below do not depend on the models.
    if (!o) continue;
    o->light_flags = 1;
    o->pos = {model_x(side), 0.0f, 0.0f};
    o->scale = {0.3f, 0.3f, 0.3f};
    o->motion |= RVOBJ_POS_SET | RVOBJ_POS_CHANGED | RVOBJ_SCALE;
    obj_create_sobjs(o);
    models[side] = o;
  }
  if (!models[0] || !models[1])
    OSReport("duelforge: the flame-pit models are missing; the pits are not shown\n");
  H.first = models[0];
  H.second = models[1];
  // Zero cooldowns mean either side may roar on the first fighting tick that rolls a hit.
  if (pz_hazard_controller* c = pz_hazard_make_controller(p_burn_controller))
    c->burn.cooldown[0] = c->burn.cooldown[1] = 0;
  load_pz_fighter_endstrike_bank(PZ_BURN_SOUND_BANK);
  bgnd_launch_fx_at_position("idle_flames1", effect_x(0), 0.0f, 0.0f);
  bgnd_launch_fx_at_position("idle_flames2", effect_x(1), 0.0f, 0.0f);
  pan_snd_req(0x1ab0, pan(0));
  pan_snd_req(0x1ab0, pan(1));
}

// ---- The phases ---------------------------------------------------------------------------------

void pz_fighter_burn_entering_endstrike(u32 winner, u32 loser) {
  pz_hazard_common_start(winner, loser);
}

void pz_fighters_burn_endstrike_preround() {
  pz_hazard_controller* c = pz_hazard_ctrl();
  if (!c) return;
  c->pre_round = 1;
  c->volume = 0.3f;
  c->preround_ticks = 120;
}

void pz_fighter_burn_actively_fighting(s32 on) {
  pz_hazard_controller* c = pz_hazard_ctrl();
  if (!c) return;
  c->fighting = u32(on);
  // Starting the fight also cancels a pending opening roar, because the controller tests pre_round
  // before fighting. Passing 0 leaves pre_round as it was.
  if (on == 1) c->pre_round = 0;
}

void pz_fighter_burn_round_over() {
  pz_hazard_controller* c = pz_hazard_ctrl();
  if (!c) return;
  c->round_over = 1;
  c->fighting = 0;
}

void pz_fighters_burn_endstrike_in_progress() {
  pz_hazard_controller* c = pz_hazard_ctrl();
  // The flags change on the tick when the countdown equals 12 exactly; calls at other values do
  // nothing.
  if (!c || E.hazard_countdown != 12) return;
  c->entering = 0;
  c->finishing = 1;
  c->fighting = 0;
}

void pz_fighter_burn_unload() { pz_hazard_common_unload(); }

// ---- The controller -----------------------------------------------------------------------------

f32 p_burn_controller() {
  auto* c = reinterpret_cast<pz_hazard_controller*>(apdata);
  // Unloading is noticed at the start of a pass, so a pass that is sleeping in the opening roar
  // finishes that roar first.
  if (!c || c->unload == 1) return -1.0f;
  s32* cool = c->burn.cooldown;
  if (c->pre_round == 1) {
    // The opening roar holds this process for 70 ticks in all. pre_round is cleared after the
    // second sleep, so the next pass can move on to the fighting branch.
    rvproc_sleep(60.0f);
    roar(0);
    roar(1);
    cool[0] = cool[1] = 120;
    rvproc_sleep(10.0f);
    c->pre_round = 0;
  } else if (c->fighting == 1) {
    // About 2 ticks in 1,000 roar: 0 prefers the left, 1 the right, each falling back to the
    // other side while its own cools down.
    const u32 r = randu0(1000);
    // With r = 0, the left cooling and the right ready, this test fails and the next one roars on
    // the right. With r = 1 and the right cooling, the last test tries the left. If both are
    // cooling, the roll is lost.
    if (r == 0 && cool[0] == 0) {
      roar(0);
      // The loop below takes one off in this same pass, leaving 199, so this side can roar again
      // 200 passes from now.
      cool[0] = 200;
    } else if (r < 2 && cool[1] == 0) {
      roar(1);
      cool[1] = 200;
    } else if (r < 2 && cool[0] == 0) {
      roar(0);
      cool[0] = 200;
    }
  }
  // Cooldowns run down outside fighting too, so a side may be ready again by the time fighting
  // resumes.
  for (s32 side = 0; side < 2; ++side)
    if (cool[side] > 0) --cool[side];
  return 1.0f;
}

// ---- The preparation ----------------------------------------------------------------------------

void pz_fighters_burn_endstrike_prep() {
  // Any value other than 1 counts as side 0, which keeps the result usable as a side index.
  const s32 loser = E.endstrike_loser == 1 ? 1 : 0;
  // This preparation can run many times before the blow lands. The flag lets the super roar start
  // on the first call alone, and it is cleared once pz_hazard_prep_blow reports that it is done,
  // ready for another finish.
  if (!burn_started) {
    burn_started = 1;
    pan_snd_req(0x1ab2, pan(loser));
    bgnd_launch_fx_at_position("super_roar_flames", effect_x(loser), 0.0f, 0.0f);
  }
  const RVVECTOR mark = {pz_burn_mark_x(loser), 0.0f, 0.0f};
  if (pz_hazard_prep_blow(pz_hazard_signed_distance(loser, mark), r_pz_fighter_burn,
                          r_pz_fighter_summon_burn, PZ_BURN_KILL_TICKS))
    burn_started = 0;
}

// ---- The kill -----------------------------------------------------------------------------------

f32 r_pz_fighter_summon_burn() {
  // Player 1 adds 8 to the flags of some of the animation calls below; player 0 adds nothing.
  const u32 m = get_my_plyr_num() == 1 ? 8u : 0u;
  rvobj* me = get_my_plyr_obj();
  pz_fighter_clear_out_external_forces();
  head_tracking_off();
  init_ground_move_no_aniproc();
  blend_to_ani(pz_ani(48), 3, 0.1f);
  set_ani_speed(3.5f);
  ani_to_end();
  glitch_to_ani(pz_ani(49), 0);
  set_ani_speed(1.0f);
  ani_x_more_frames(175.0f);
  set_my_state(0x4201);
  // The stored animation process goes through item_check before use, so a handle that no longer
  // passes is skipped rather than transferred.
  if (rvpdata_plyr* r = get_my_plyr_pdata())
    if (rvproc* anim = reinterpret_cast<rvproc*>(item_check(&r->anim_proc)))
      xfer_proc(anim, p_anim_idle);
  if (me) me->behaviour &= u8(~RVOBJ_HEAD_TRACK);
  blend_to_ani(pz_ani(102), 3 + m, 0.035f);
  set_ani_speed(0.5f);
  ani_to_frame_x(91.0f);
  // The head-tracking bit is cleared again before the second blend, in case it was set while the
  // previous clip played.
  if (me) me->behaviour &= u8(~RVOBJ_HEAD_TRACK);
  blend_to_ani(pz_ani(103), m, 0.5f);
  set_ani_speed(0.5f);
  ani_x_more_frames(1000.0f);
  jump_sleep(p_plyr_pz_fighter_entry, 0.0f);
}

f32 r_pz_fighter_burn() {
  const u32 m = get_my_plyr_num() == 1 ? 8u : 0u;
  rvobj* me = get_my_plyr_obj();
  head_tracking_off();
  pz_fighter_clear_out_external_forces();
  init_ground_move_no_aniproc();
  // The fire spreads in step with the animation: bones 4 and 5 light first, 20 and 21 once the
  // first clip ends, and bone 16 late in the last clip.
  bgnd_launch_fx_at_bid_of_rvobj("limbburn_3", me, 4);
  bgnd_launch_fx_at_bid_of_rvobj("limbburn_4", me, 5);
  random_voice(14);
  snd_req(0x1ab3);
  blend_to_ani(pz_ani(45), m + 3, 0.1f);
  ani_to_end();
  bgnd_launch_fx_at_bid_of_rvobj("limbburn_1", me, 20);
  bgnd_launch_fx_at_bid_of_rvobj("limbburn_2", me, 21);
  snd_req(0x1ab4);
  glitch_to_ani(pz_ani(46), m);
  ani_x_more_frames(30.0f);
  snd_req(0x1ab5);
  blend_to_ani_frame(pz_ani(47), 3, 0.05f, 37.0f);
  ani_to_blend_frame(100.0f);
  resume_effect_at_obj_bid(me, 16, fx("limbburn_5"), 1, 0);
  ani_to_blend_frame(50.0f);
  resume_effect_at_obj_bid(me, 16, fx("limbburn_6"), 1, 0);
  ani_to_end();
  // The body stays where it fell.
  for (;;) rvproc_sleep(60.0f);
}

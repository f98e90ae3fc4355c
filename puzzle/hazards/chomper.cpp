// chomper.cpp -- the chomper hazard: a spiked maw far out at each side of the stage whose jaw now
// and then snaps shut and opens again, as the crusher's block does; at the end the loser's maw
// slides in, its jaw pokes the loser's head, lifts him high and lets him fall, then slams down on
// him, and now and then carries his heart up and drops it.

#include "arenas/bgnd/bgnd.h"
#include "audio/game/game_sound.h"
#include "combat/anim/anim_verbs.h"
#include "combat/roundend/roundend.h"
#include "combat/states/states.h"
#include "fight/fighter/fighter.h"
#include "finishers/blood/blood.h"
#include "kernel/math/mtrand2.h"
#include "platform/os.h"
#include "puzzle/hazards/hazards_local.h"
#include "renderkit/rpworld.h"
#include "scene/anim/rv_anim.h"
#include "scene/art/art.h"
#include "scene/obj/rv_obj.h"

namespace {

pz_fighters_engine& E = g_pz_fighters_engine;
pz_endstrike_engine& H = g_pz_fighter_endstrike_engine;

constexpr f32 kCloseSquared = 2.7f;
// This is the jaw's top height both when it lifts the loser and when it rises after the slam.
constexpr f32 kTopOfLift = 3.95f;

// The slam's sound starts once per slam.
s32 launch_sounds = 1;
// The lift: the ticks the loser still hangs and falls at the top; the heart: the ticks before it
// drops.
s32 lift_timer = 0;
f32 drop_timer = 0.0f;

bool wide() { return pz_screen_factor() > 1.0f; }

anim_script* pz_ani(s32 n) {
  return n >= 0 && n < PZ_SHARED_ANI_COUNT ? pz_shared_ani[n].get() : nullptr;
}

// The result is 0 or 1 whatever the field holds, so 1 - loser_now() is a valid winner index.
s32 loser_now() { return E.endstrike_loser == 1 ? 1 : 0; }

// A falling drop of blood from the heart.
void drop_blood(const rvobj* heart, const RVVECTOR& velocity) {
  if (!heart) return;
  spawn_bld_fall("gusher0", nullptr, &heart->pos, &velocity, pz_get_pdata_by_id(loser_now()));
}

// chance is a percentage: 70 gives a drop on about 70 calls in 100.
void drop_blood_maybe(const rvobj* heart, u32 chance) {
  if (randu0(100) < chance) drop_blood(heart, {0.0f, -0.001f, 0.0f});
}

// Opens the round by working the jaws one after the other. Step 0 starts the left jaw, step 1
// waits until it is idle and starts the right, and step 2 waits for that one and clears pre_round,
// which ends the sequence.
void chomper_preround(pz_hazard_controller* c) {
  pz_jaw_fields& j = c->jaws;
  s32 changed = 0;
  if (j.step == 0) {
    j.state[0] = PZ_JAW_START;
    j.step = 1;
    changed = 1;
  } else if (j.step == 1) {
    if (j.state[0] == PZ_JAW_IDLE) {
      j.state[1] = PZ_JAW_START;
      j.step = 2;
      changed = 1;
    }
  } else if (j.step == 2) {
    if (j.state[1] == PZ_JAW_IDLE) c->pre_round = 0;
  }
  // The cycle advances on each call, even when no step changed. Or-ing its result in keeps a start
  // made above from being lost before pz_jaws_motion sees it.
  changed |= pz_jaws_cycle(c, 1);
  pz_jaws_motion(c, changed);
}

// The velocity flag goes with the new speed, and the grounded bit is cleared because the loser is
// leaving the floor.
void lift_loser(rvobj* o, f32 vy) {
  if (!o) return;
  o->pos_vel.y = vy;
  o->motion |= RVOBJ_POS_VEL;
  o->behaviour &= u8(~RVOBJ_GROUNDED);
}

void set_vel_y(rvsobj* s, f32 v) {
  if (s) s->pos_vel.y = v;
}

}  // namespace

s32 dropped_heart_snd_cb() {
  snd_req(0x1add);
  return 0;
}

// ---- The loader ---------------------------------------------------------------------------------

void pz_fighter_load_and_place_initial_chompers(const pz_endstrike_row*) {
  pz_hazard_load_files("pz_danger_chomper.sec", "pz_chomper_fx.rvb");
  E.hazard_kind = PZ_HAZARD_CHOMPER;
  const f32 x = wide() ? 4.1f : 3.6f;
  const RVVECTOR scale = wide() ? RVVECTOR{1.1f, 0.7f, 1.14f} : RVVECTOR{1.0f, 0.7f, 1.04f};
  rvobj* models[2] = {};
  // A missing model leaves a null entry, and pz_jaws_keep_parts below is still called for that
  // side.
  for (s32 side = 0; side < 2; ++side) {
    rvobj* o = load_model_from_slot(PZ_HAZARD_ART_SLOT, PZ_CHOMPER_ART_FILE << 16, 0x6021);
    if (!o) continue;
    o->light_flags = 1;
    o->pos = {side == 0 ? -x : x, 0.0f, -0.24f};
    o->scale = scale;
    o->pos_vel = {};
    o->motion |= RVOBJ_POS_SET | RVOBJ_POS_CHANGED | RVOBJ_SCALE | RVOBJ_POS_VEL;
    models[side] = o;
  }
  if (!models[0] || !models[1])
    OSReport("duelforge: the chomper models are missing; the chompers are not shown\n");
  H.first = models[0];
  H.second = models[1];
  for (s32 side = 0; side < 2; ++side) pz_jaws_keep_parts(models[side], side, 2, 1);
  // The bloody texture is loaded now and held until the slam swaps it onto the jaw's spikes.
  H.jaws.bloody_spikes = load_tga(PZ_HAZARD_ART_SLOT, (PZ_CHOMPER_ART_FILE << 16) | 2);
  pz_hazard_make_controller(p_chomper_controller);
  load_pz_fighter_endstrike_bank(PZ_JAWS_SOUND_BANK);
}

// ---- The phases ---------------------------------------------------------------------------------

void pz_fighter_chomper_entering_endstrike(u32 winner, u32 loser) {
  if (!pz_hazard_ctrl()) return;
  // The stage counter is shared by the preparation, which uses 0 and 1, and the kill, which uses 2
  // to 6. It has to return to 0 here so that a new finish starts from the beginning.
  H.stage = 0;
  pz_hazard_common_start(winner, loser);
  pz_jaws_stop_all();
}

void pz_fighter_chomper_unload() { pz_hazard_common_unload(); }

void pz_fighter_chomper_round_over() {
  if (!pz_hazard_ctrl()) return;
  pz_hazard_common_round_over();
  pz_jaws_stop_all();
}

void pz_fighter_chomper_actively_fighting(s32 on) {
  pz_hazard_controller* c = pz_hazard_ctrl();
  if (!c) return;
  // Any nonzero value is stored, but the controller runs the jaws' round turn for exactly 1. Zero
  // also stops both jaws at once.
  c->fighting = u32(on);
  if (!on) pz_jaws_stop_all();
}

void pz_fighters_chomper_preround() {
  pz_hazard_controller* c = pz_hazard_ctrl();
  if (!c) return;
  c->pre_round = 1;
  // Resetting the step makes the opening sequence start again from the left jaw.
  c->jaws.step = 0;
}

// ---- The controller -----------------------------------------------------------------------------

f32 p_chomper_controller() {
  auto* c = reinterpret_cast<pz_hazard_controller*>(apdata);
  if (!c || c->unload == 1) return -1.0f;
  // Fighting is tested before the pre-round, so it takes precedence when both flags are set. With
  // neither set, both jaw states are forced to idle on each tick.
  if (c->fighting == 1)
    pz_jaws_round_turn(c, 5);
  else if (c->pre_round == 1)
    chomper_preround(c);
  else
    c->jaws.state[0] = c->jaws.state[1] = PZ_JAW_IDLE;
  return 1.0f;
}

// ---- The preparation ----------------------------------------------------------------------------

void pz_fighters_chomper_endstrike_prep() {
  if (!pz_hazard_ctrl()) return;
  const s32 winner = 1 - loser_now();
  s32& countdown = H.jaws.countdown;
  if (H.stage == 0) {
    // Stage 0 repeats until the loser has been brought into place, and only then does the winner
    // get his move.
    if (!pz_jaws_prep_bring_loser(0.5f, wide() ? 2.3f : 2.05f, 2.5f, 1)) return;
    H.stage = 1;
    pz_send(winner, pz_fighters_distance() < kCloseSquared ? pz_fighter_just_backflip
                                                           : pz_fighter_perform_taunt);
    countdown = 35;
  } else if (H.stage == 1) {
    // The counter is lowered before the test, so starting from 35 the 35th call in this stage goes
    // on to the kill.
    if (--countdown > 0) return;
    H.stage = 2;
    E.endstrike_in_progress = 1;
    // About 30 finishes in 100 include the heart. The choice is kept in hazard_value for stage 5
    // and also selects the kill's length.
    const bool heart = randu0(100) < 30;
    E.hazard_value = heart ? 1.0f : 0.0f;
    E.hazard_countdown = heart ? PZ_CHOMPER_HEART_KILL_TICKS : PZ_CHOMPER_KILL_TICKS;
  }
}

// ---- The kill -----------------------------------------------------------------------------------

void pz_fighters_chomper_endstrike_in_progress() {
  if (!pz_hazard_ctrl()) return;
  const s32 loser = loser_now(), winner = 1 - loser;
  rvsobj* jaw = pz_jaw(loser, 0);
  rvobj* victim = pz_fighter_get_player_obj(loser);
  rvpdata_plyr* record = pz_get_pdata_by_id(loser);
  rvobj* heart = pz_hazard_prop(PZ_HEART_PROP);
  switch (H.stage) {
    case 2: {
      if (pz_state(winner) == 0) pz_send(winner, pz_fighter_one_arm_victory2);
      RVVECTOR head = {};
      if (victim) get_bone_world_pos(victim, 16, &head);
      // The jaw descends until it is no more than 0.6 above the head bone. With the head at 1.7 it
      // stops at 2.3 or just below.
      if (jaw && jaw->pos.y > head.y + 0.6f) {
        jaw->pos_vel.y = -0.2f;
        return;
      }
      set_vel_y(jaw, 0.0f);
      H.stage = 3;
      // These voice and hit calls take no fighter argument, so they are run through pz_as_fighter
      // for the loser.
      pz_as_fighter(loser, [] {
        snd_death_voice();
        random_hit(5);
      });
      pz_fighter_shake_camera(1, 0.01f);
      if (record) {
        plyr_bleed_mouth(record);
        pz_as_fighter(loser, [] { face_bleed_me(3); });
        pz_fighter_start_face_bleeding(record, 200, 20);
      }
      pz_send(loser, pz_fighter_victim_head_poked);
      return;
    }
    case 3:
      // The jaw rises faster than the loser, 0.12 against 0.09, so it draws ahead of him. Holding
      // lift_timer at 0 on the way up lets the first call at the top be recognised as the arrival.
      if (jaw && jaw->pos.y < kTopOfLift) {
        jaw->pos_vel.y = 0.12f;
        lift_loser(victim, 0.09f);
        lift_timer = 0;
        return;
      }
      if (lift_timer == 0) {
        set_vel_y(jaw, 0.0f);
        if (victim) victim->pos_vel.y = 0.0f;
        lift_timer = 200;
        return;
      }
      // Counting down from 200, gravity starts on the 80th call, stops on the 130th as the bouncy
      // move is sent, and the slam stage begins on the 199th. Case 1 leaves this stage before the
      // timer could reach 0 and be taken for a new arrival.
      switch (--lift_timer) {
        case 120:
          if (victim) {
            victim->gravity = -0.002f;
            victim->motion |= RVOBJ_GRAVITY;
          }
          break;
        case 70:
          if (victim) {
            victim->gravity = 0.0f;
            victim->motion &= u8(~RVOBJ_GRAVITY);
          }
          pz_send(loser, pz_fighter_victim_endstrike_bouncy);
          break;
        case 1:
          snd_req(0x1aac);
          H.stage = 4;
          lift_timer = 0;
          break;
        default: break;
      }
      return;
    case 4: {
      // A missing jaw counts as height 0, so the code goes straight to the impact and the branches
      // that write to the jaw run only when there is one.
      const f32 h = jaw ? jaw->pos.y : 0.0f;
      // The fall is quicker above 1.25 and eases from 0.4 to 0.28 below it. The upper part re-arms
      // the slam sound, and the first call in the lower part plays it and disarms it.
      if (h > 1.25f) {
        jaw->pos_vel.y = -0.4f;
        if (victim) victim->behaviour &= u8(~RVOBJ_GROUNDED);
        launch_sounds = 1;
        return;
      }
      if (h > 0.35f) {
        jaw->pos_vel.y = -0.28f;
        if (victim) victim->behaviour &= u8(~RVOBJ_GROUNDED);
        if (launch_sounds == 1) {
          snd_req(0x1ad6);
          launch_sounds = 0;
        }
        return;
      }
      // The impact runs once, since it moves the stage on to 5. Both velocities are zeroed first
      // so that neither the jaw nor the loser keeps drifting.
      set_vel_y(jaw, 0.0f);
      if (victim) victim->pos_vel.y = 0.0f;
      pz_fighter_shake_camera(1, 0.03f);
      snd_req(0x1adb);
      snd_req_vol(0x1aae, 1.0f);
      snd_req_delay(0x1aaf, 7);
      if (jaw && H.jaws.bloody_spikes)
        if (RpMaterial* m = sobj_find_material_with_texture(jaw, "spikes"))
          material_set_texture(m, H.jaws.bloody_spikes.get());
      pz_as_fighter(loser, [] { snd_major_hit_voice(); });
      H.stage = 5;
      if (heart) {
        // The heart starts near the floor on the loser's side, at rest, before stage 5 carries it
        // up.
        heart->pos = loser == 0 ? RVVECTOR{-1.62f, 0.2f, -0.28f} : RVVECTOR{1.56f, 0.2f, -0.27f};
        heart->pos_vel = {};
        heart->motion |= RVOBJ_POS_VEL | RVOBJ_POS_CHANGED;
      }
      pz_send(loser, pz_fighter_chomper_victim_crushed);
      return;
    }
    case 5: {
      // Here a missing jaw counts as already at the top, which again skips the branches that write
      // to it.
      const f32 h = jaw ? jaw->pos.y : kTopOfLift;
      if (h < 3.55f) {
        jaw->pos_vel.y = 0.3f;
        if (heart) {
          heart->pos_vel.y = 0.206f;
          unhide_obj(heart);
        }
        drop_blood_maybe(heart, 70);
        return;
      }
      if (h < kTopOfLift) {
        // Near the top both slow down, the jaw from 0.3 to 0.17 and the heart from 0.206 to 0.138.
        // The timer is set again on each call here, so the wait before the drop is counted from
        // the arrival.
        jaw->pos_vel.y = 0.17f;
        if (heart) heart->pos_vel.y = 0.138f;
        drop_timer = 5.0f;
        drop_blood_maybe(heart, 70);
        return;
      }
      drop_timer -= 1.0f;
      set_vel_y(jaw, 0.0f);
      if (heart) heart->pos_vel.y = 0.0f;
      // From 5 the timer reaches 0 on the fifth call at the top, and the heart is let go then. If
      // the heart was not chosen, the stage stays at 5 and the jaw is held still.
      if (E.hazard_value == 1.0f && drop_timer <= 0.0f && heart) {
        const RVVECTOR at = heart->pos, velocity = {0.0f, 0.05f, 0.0f};
        const f32 spin[2] = {0.05f, 0.05f};
        es_create_flesh_path(heart, &at, 1, 0, &velocity, 0, spin, dropped_heart_snd_cb, -0.0015f,
                             0.7f, 0.1f);
        // Leaving stage 5 at once keeps a second flesh path from being made for the same heart.
        H.stage = 6;
      }
      drop_blood_maybe(heart, 40);
      return;
    }
    case 6:
      // About 8 calls in 100 shed two drops, one straight down and one with a random sideways
      // drift in x and z.
      if (randu0(100) < 8) {
        drop_blood(heart, {0.0f, -0.001f, 0.0f});
        drop_blood(heart, {sfrand(0.1f), -0.001f, sfrand(0.1f)});
      }
      return;
    default: return;
  }
}

// ---- The loser's moves --------------------------------------------------------------------------

f32 pz_fighter_victim_head_poked() {
  // The clip is replayed up to ten times to keep the loser moving while he is lifted. The kill's
  // later pz_send at the top gives him his next move.
  for (s32 n = 0; n < 10; ++n) {
    blend_to_ani(pz_ani(91), 3, 0.1f);
    if (rvpdata_anim* a = get_my_plyr_anim_pdata()) a->cur.heading_acc = 0.0f;
    ani_to_end();
  }
  pz_fighter_exit();
}

f32 pz_fighter_chomper_victim_crushed() {
  rvobj* me = get_my_plyr_obj();
  RVVECTOR head = {}, ankle = {};
  if (me) {
    // The head and ankle positions are read before the bones are flagged to collapse, so the chunk
    // effects start where those parts were. Without an object both positions stay at the origin.
    get_bone_world_pos(me, 16, &head);
    get_bone_world_pos(me, 7, &ankle);
    obj_set_bone_collapse_flag(me, 16);
    obj_set_bone_collapse_flag(me, 4);
    obj_set_bone_collapse_flag(me, 21);
  }
  bgnd_launch_fx_at_position("chunk_head_fx", head.x, head.y, head.z);
  bgnd_launch_fx_at_position("chunk_ankle_fx", ankle.x, ankle.y, ankle.z);
  if (me) bgnd_launch_fx_at_position("blood_up_spray_fx", me->pos.x, me->pos.y, me->pos.z);
  jump_sleep(pz_fighter_completely_prone, 0.0f);
}

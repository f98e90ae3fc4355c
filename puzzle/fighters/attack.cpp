// attack.cpp -- the puzzle attack verb: the distance between the fighters adjusted so that the
// blow can land, the attack animation played, then watched frame by frame for its hit frame, where
// a distance test decides whether the opponent goes into his reaction.

#include <cmath>

#include "combat/anim/anim_verbs.h"
#include "combat/hits/hits.h"
#include "combat/motion/motion.h"
#include "puzzle/fighters/fighters_local.h"

// The descriptions the moves use (end frame, blend, speed, voice cue, whoosh cue, flags, last
// value, desired distance, hit distance, animation end frame, hit frame, walk first, zero last
// value, mode, interruptible).
const pz_attack_desc pz_attack_uppercut = {9.0f,  0.1f,  0.9f,  0x10000, 0x60008, 3, 0.2f, 0.6f,
                                           0.85f, 14.0f, 11.0f, 0,       1,       0, 0};
const pz_attack_desc pz_attack_shove = {45.0f, 0.1f,  1.3f,  0x10001, 0x70007, 3, 0.4f, 0.8f,
                                        1.1f,  55.0f, 47.0f, 1,       0,       0, 0};
const pz_attack_desc pz_attack_shove_far = {45.0f, 0.1f,  3.2f,  0x10001, 0x70007, 3, 0.4f, 0.8f,
                                            1.1f,  55.0f, 47.0f, 0,       1,       0, 0};

namespace {

pz_fighters_engine& E = g_pz_fighters_engine;

f32 root(f32 v) { return v > 0.0f ? std::sqrt(v) : 0.0f; }

// Near the desired distance the fighters are snapped to it, within a wider band the attacker is
// pushed toward it, and for close blows the fighters may come nearer than they normally stand.
void fudge_distance(f32 desired) {
  const f32 x = pz_fighters_distance();
  if (desired < 0.65f && !E.force_repel) {
    for (s32 p = 0; p < 2; ++p)
      if (rvobj* obj = pz_fighter_get_player_obj(p)) obj->behaviour &= u8(~RVOBJ_PUSH_APART);
  }
  if (x > desired - 0.2f && x < desired + 0.2f) {
    pz_fighter_snap_to_distance(desired, x);
  } else if (x > desired - 1.0f && x < desired + 1.75f) {
    const f32 v = (root(x) - root(desired)) / 5.0f;
    if (v < 0.0f)
      force_away(5, 3, -v, 0.9f);
    else
      force_forward(5, 3, v, 0.9f);
  }
}

}  // namespace

void pz_fighter_startup_attack(anim_script* anim, u32 voice_cue, u32 whoosh_cue, u32 anim_flags,
                               u32, f32 end_frame, f32 blend, f32 speed, f32 last_value,
                               f32 desired_distance) {
  if (!(E.current.landing & PZ_KEEP_DISTANCE)) fudge_distance(desired_distance);
  attack_to_frame_x(anim, s32(voice_cue), s32(whoosh_cue), anim_flags, end_frame, blend, speed,
                    last_value);
}

void pz_fighter_ani_attack(s32 reaction, u32 mode, f32 end_frame, f32 hit_frame, f32 hit_distance) {
  bool hit = false;
  bool stop = false;
  f32 frame = 0.0f;
  do {
    ani_1_frame();
    rvproc_sleep(1.0f);
    rvpdata_anim* state = get_my_plyr_anim_pdata();
    if (!state) break;
    frame = state->cur.frame;
    if (frame >= end_frame) {
      rvh_animpdata_set_cur_frame(state, end_frame);
      frame = end_frame;
      stop = true;
    }
    if (mode != 2 && (E.current.landing & PZ_LANDS) && !hit && frame >= hit_frame &&
        pz_fighters_distance() < hit_distance) {
      pz_fighter_reaction_xfer_him(reaction);
      hit = true;
    }
  } while (!stop && frame <= end_frame);
  rvpdata_plyr* him = get_his_plyr_pdata();
  if (!him) return;
  const s32 other = him->plyr_num == 1 ? 1 : 0;
  if (hit)
    E.activity[other] = PZ_ACT_HIT;
  else if (E.current.landing & PZ_LANDS)
    E.activity[other] = PZ_ACT_FREE;
  him->state &= ~0x800;
}

void pz_fighter_attack(anim_script* anim, const pz_attack_desc* d, s32 reaction) {
  if (!d) return;
  if (d->walk_first == 1) {
    pz_fighter_move_into_fighting_position();
    if (E.breakout) pz_fighter_exit();
  }
  E.current.interruptible = d->interruptible ? 1u : 0u;
  if (E.current.cont[0] & PZ_CONT_ALLOWED)
    E.current.cont[1] |= PZ_CONT_OPEN;
  else
    E.current.cont[1] &= u8(~PZ_CONT_OPEN);
  pz_fighter_startup_attack(anim, d->voice_cue, d->whoosh_cue, d->anim_flags, d->mode,
                            d->attack_end_frame, d->blend, d->speed,
                            d->zero_last_value == 1 ? 0.0f : d->last_value, d->desired_distance);
  pz_fighter_ani_attack(reaction, d->mode, d->anim_end_frame, d->hit_frame, d->hit_distance);
  E.force_repel = 0;
}

// hazards_local.h -- what the crusher and the chomper share: their moving parts, the cycle that
// slams a part down and raises it again, and the first stage of their preparation.
#pragma once

#include "puzzle/hazards/hazards.h"

// The pan of a side's sounds.
inline f32 pz_jaw_pan(s32 side) { return side == 0 ? -0.5f : 0.5f; }
// Part `part` of side `side`, or null.
rvsobj* pz_jaw(s32 side, s32 part);
// Makes the model's sub-objects and keeps sub-objects `id0` and `id1` (0: none) as the side's
// parts, moving by velocity and at rest.
void pz_jaws_keep_parts(rvobj* model, s32 side, u32 id0, u32 id1);
// Every part stops: vertical velocity and speed 0.
void pz_jaws_stop_all();
// One step of each side's cycle (the pre-round's or a round's); 1 when a side moved on.
s32 pz_jaws_cycle(pz_hazard_controller* c, s32 pre_round);
// Each part runs toward its target with its speed, and stops within 0.13 of it; `changed`: a side
// moved on this turn, so a part above its target turns downward.
void pz_jaws_motion(pz_hazard_controller* c, s32 changed);
// The spot the loser is brought to: his post moved `offset` toward the stage centre.
RVVECTOR pz_jaws_loser_spot(s32 loser, f32 offset);

// The preparation's first stage, with the kind's values: the loser's model slides in while it is
// farther out than `slide_limit`, the loser's part 0 rises while below `rise_limit`, and the
// winner shoves the loser toward his spot. 1 once the loser is in place, both fighters idle and
// the hazard ready. `mark_loser`: the loser's record is marked as the match's loser before a shove.
s32 pz_jaws_prep_bring_loser(f32 spot_offset, f32 slide_limit, f32 rise_limit, s32 mark_loser);

// The first stage of the preparation of the kinds whose winner points (lightning, falling weights),
// with the kind's two flags: once both fighters are idle the winner steps back (a dash when he
// stands more than `dash_above` inside his post moved `offset` inward, else a shove) if the
// fighters are closer than 1.5, squared; then he points; then the loser takes `reaction` and the
// stage becomes 1 (the answer 1).
s32 pz_hazard_point_prep(s32* last_hit, s32* pointing, f32 offset, f32 dash_above,
                         rvproc_entry* reaction);

// Runs `f` with `player` as the current fighter record.
template <class F>
void pz_as_fighter(s32 player, F f) {
  rvhdr* own = apdata;
  if (rvpdata_plyr* r = pz_get_pdata_by_id(player)) apdata = as_rvhdr(r);
  f();
  apdata = own;
}

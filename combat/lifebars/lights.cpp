// lights.cpp -- the three state lights beside each life bar: the red light while the fighter
// cannot block, the arena's light while it overrides his reactions, the green light while he is
// launched or airborne; each fades in and out by 40 a tick.

#include "combat/lifebars/lifebars_local.h"
#include "combat/states/states.h"
#include "fight/fighter/fighter.h"
#include "fight/util/util.h"

namespace {

constexpr s32 LIGHT_LAYER[3] = {37, 38, 38};
constexpr u8 LIGHT_BIT[3] = {PLYR_LIGHT_RED, PLYR_LIGHT_ARENA, PLYR_LIGHT_GREEN};
constexpr u8 LIGHT_BITS = PLYR_LIGHT_RED | PLYR_LIGHT_ARENA | PLYR_LIGHT_GREEN;

plyr_info_struct& player(s32 p) { return g_game_info.players[p]; }

// Every vertex alpha one step toward full (lit) or none.
void step_light(rvpdata_screen_obj* light, bool lit) {
  for (pfx2d_vertex& v : light->sprite->vertices) {
    if (lit)
      v.a = v.a >= 255 - PBAR_LIGHT_STEP ? 255 : u8(v.a + PBAR_LIGHT_STEP);
    else
      v.a = v.a <= PBAR_LIGHT_STEP ? 0 : u8(v.a - PBAR_LIGHT_STEP);
  }
  light->sprite->geometry_flag = 1;
}

// The arena's override bit of the record whose player number this is: player 1's record for
// player number 0, player 2's for 1, none for an unassigned record.
bool arena_override(const plyr_info_struct& info) {
  return (info.plyr_num == 0 || info.plyr_num == 1) &&
         (player(info.plyr_num).bgnd_coll_flags & PLYR_ARENA_OVERRIDE);
}

}  // namespace

void init_fighting_state_lights() {
  const s32 margin = (screen_width - 640) / 2;
  for (s32 p = 0; p < 2; ++p) {
    plyr_info_struct& info = player(p);
    info.bgnd_coll_flags = 0;
    const u32 flags = p == 0 ? 0 : PBAR_MIRRORED;
    if (rvpdata_screen_obj* frame = make_picture(&info.state_lights[0], PBAR_ID_LIGHT_FRAME,
                                                 PBAR_ITEM_LIGHT_FRAME, flags, 40)) {
      frame->x = p == 0 ? margin + 171 : screen_width - frame->sprite->texture_width - 172 - margin;
      frame->y = 397;
    }
    for (s32 i = 0; i < 3; ++i) {
      rvpdata_screen_obj* light = make_picture(&info.state_lights[1 + i], PBAR_ID_LIGHT[i],
                                               PBAR_ITEM_LIGHT_1 + u32(i), flags, LIGHT_LAYER[i]);
      if (!light) continue;
      light->x = p == 0 ? margin + 171 : screen_width - light->sprite->texture_width - 171 - margin;
      light->y = 397;
      set_picture_alpha(light, PBAR_LIGHT_START_ALPHA);
    }
  }
  if (!find_rvproc_pid(PID_STATE_LIGHTS))
    create_rvproc(PRIORITY_PBAR_PROCS, get_rvproc_nostack(nullptr), PID_STATE_LIGHTS,
                  p_update_fighting_state_lights, nullptr);
}

f32 p_update_fighting_state_lights() {
  for (s32 p = 0; p < 2; ++p)
    for (s32 i = 1; i <= 3; ++i)
      if (!picture_of(&player(p).state_lights[i])) return -1.0f;
  for (s32 p = 0; p < 2; ++p) {
    plyr_info_struct& info = player(p);
    if (!info.obj) break;
    u8 bits = 0;
    if (check_for_red_light(&info)) bits |= PLYR_LIGHT_RED;
    if (arena_override(info)) bits |= PLYR_LIGHT_ARENA;
    if (check_for_green_light(&info)) bits |= PLYR_LIGHT_GREEN;
    info.bgnd_coll_flags = u8((info.bgnd_coll_flags & ~LIGHT_BITS) | bits);
    for (s32 i = 0; i < 3; ++i)
      step_light(picture_of(&info.state_lights[1 + i]), bits & LIGHT_BIT[i]);
  }
  return 1.0f;
}

s32 check_for_red_light(plyr_info_struct* info) {
  const rvpdata_plyr* fighter = info ? info->pdata.get() : nullptr;
  if (!fighter) return 0;
  return fighter->block_disabled || tick_below(game_tick_ctr, fighter->no_block_until[0]);
}

s32 check_for_green_light(plyr_info_struct* info) {
  rvpdata_plyr* fighter = info ? info->pdata.get() : nullptr;
  if (!fighter) return 0;
  return fighter->launched || tick_below(game_tick_ctr, fighter->no_block_until[1]) ||
         (info->obj && is_plyr_airborn(info->obj.get(), fighter));
}

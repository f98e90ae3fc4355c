// watchers.cpp -- the crumbling-cliff watcher, which times the cliff's falls while the fight is
// live, and the shadow watcher, which tilts the shadow light with the fighters' depth.

#include <algorithm>

#include "arenas/bgnd/bgnd.h"
#include "arenas/setpieces/setpieces.h"
#include "fight/game/game_info.h"
#include "frontend/client/client.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/script/rv_cmdscript.h"
#include "scene/obj/rv_obj.h"
#include "scene/shadow/shadow.h"

namespace {

// Runs two small background processes that are linked into the background object's further_list.
// The cliff process keeps its countdown, expiry count, stage and round in its own process data;
// the accessors find that record by pid on every call and fall back to 0 or null without it. Its
// countdown runs only while can_crumbledrop_fall passes, and each expiry either starts the fall
// script or runs the tick routine. The shadow process keeps no data and turns the fighters' mean z
// into a light angle.
constexpr f32 kShadowDepth = 4.5f;
constexpr f32 kShadowLow = 0.7854f, kShadowHigh = 1.5708f;

cliff_watcher_data* watcher() {
  rvproc* p = find_rvproc_pid(PID_CLIFF_WATCHER);
  return p ? reinterpret_cast<cliff_watcher_data*>(pdata_of_proc(p)) : nullptr;
}

void on_bgnd_cleanup(rvproc* p) {
  if (rvobj* bg = retrieve_bgnd_obj()) rv_insert(as_rvhdr(p), &bg->further_list);
}

}  // namespace

void start_cliff_watcher(f32 countdown) {
  // One watcher at a time: a second call leaves the running countdown and round as they are.
  if (find_rvproc_pid(PID_CLIFF_WATCHER)) return;
  rvhdr* data = nullptr;
  rvproc* p = _create_rvproc_generic_tinystack(PID_CLIFF_WATCHER, PRIORITY_WATCHER, p_watch_cliffs,
                                               sizeof(cliff_watcher_data), &data);
  if (!p || !data) {
    if (p) rvhdr_destroy(&p->hdr);
    return;
  }
  on_bgnd_cleanup(p);
  // Must come before the field writes below, which it would otherwise erase.
  zero_pdata_payload(sizeof(cliff_watcher_data), data);
  auto* w = reinterpret_cast<cliff_watcher_data*>(data);
  w->cliff.countdown = countdown;
  w->round = -1;
}

void set_cliff_watcher_round(s32 round) {
  if (cliff_watcher_data* w = watcher()) w->round = round;
}
s32 get_cliff_watcher_round() {
  cliff_watcher_data* w = watcher();
  // No watcher reads as 0, while a new watcher whose round was not set yet reads as -1.
  return w ? w->round : 0;
}
void clear_cliff_data() {
  if (cliff_watcher_data* w = watcher()) w->cliff = {};
}
cliff_data* get_cliff_data() {
  cliff_watcher_data* w = watcher();
  // Points into the process data, so it must not be kept beyond the life of the watcher process.
  return w ? &w->cliff : nullptr;
}
u32 get_exec_tick_ctr() { return u32(exec_tick_ctr); }

s32 can_crumbledrop_fall() {
  const u8* f = g_game_info.flags;
  if (f[1] & GI1_CONTROLLERS_OFF) return 0;
  if (!(f[0] & GI0_FIGHTING)) return 0;
  if (f[0] & GI0_ROUND_OVER) return 0;
  if (f[1] & GI1_MATCH_DECIDED) return 0;
  if (g_game_info.players[0].life == 0.0f || g_game_info.players[1].life == 0.0f) return 0;
  return are_death_traps_on() ? 1 : 0;
}

s32 check_damage_valid_yq(s32, f32) {
  if (g_game_info.bgnd.bgnd_row != CLIFF_ARENA_ROW) return 0;
  cliff_watcher_data* w = watcher();
  // fired_stage copies the stage at the moment of the fall, so a fall fired at stage 0 does not
  // count here.
  return w && w->cliff.fired_stage != 0 ? 1 : 0;
}

f32 p_watch_cliffs() {
  auto* w = reinterpret_cast<cliff_watcher_data*>(apdata);
  if (!w) return -1.0f;
  cliff_data& c = w->cliff;
  // A finisher freezes the countdown where it stands; a failed can_crumbledrop_fall below restarts
  // the whole period instead.
  if (g_game_info.flags[0] & GI0_ARENA_FINISHER) return 1.0f;
  if (c.stage >= CLIFF_STAGE_LIMIT) return 1.0f;
  if (!can_crumbledrop_fall()) {
    c.countdown = CLIFF_PERIOD;
    return 1.0f;
  }
  c.countdown -= game_speed;
  if (c.countdown >= 0.0f) return 1.0f;
  c.countdown = CLIFF_PERIOD;
  ++c.expiries;
  // At stage 1 the first expiry fires. At other stages it takes CLIFF_EXPIRY_LIMIT + 1 expiries,
  // and the ones before that only run the tick routine.
  if (c.expiries > CLIFF_EXPIRY_LIMIT || c.stage == 1) {
    c.fired_stage = c.stage;
    c.fire_time = u32(exec_tick_ctr);
    bgnd_start_script_in_proc(PID_CLIFF_FALL, CLIFF_ROUTINE_FALL);
    c.expiries = 0;
  } else if (cmo* script = g_game_info.bgnd.bgnd_script.get()) {
    fresh_cmdscript fresh;
    // Without a script state the tick routine is skipped, but the expiry has already been counted.
    if (fresh.state) {
      cmdscript_setup_execution(script, CLIFF_ROUTINE_TICK);
      cmdscript_execute(script);
    }
  }
  return 1.0f;
}

void start_shadow_watcher() {
  rvproc* p = _create_rvproc_generic_tinystack(PID_SHADOW_WATCHER, PRIORITY_WATCHER, p_watch_shadow,
                                               0, nullptr);
  if (p) on_bgnd_cleanup(p);
}

f32 shadow_watch_angle(f32 z1, f32 z2) {
  // Depths 2 and 2.5 average 2.25, so t is 0.5 and the angle 1.1781; a mean outside 0 to 4.5
  // sticks at the nearer end.
  const f32 z = std::clamp(0.5f * (z1 + z2), 0.0f, kShadowDepth);
  const f32 t = z / kShadowDepth;
  return kShadowHigh * t + kShadowLow * (1.0f - t);
}

f32 p_watch_shadow() {
  rvobj* a = g_game_info.players[0].obj.get();
  rvobj* b = g_game_info.players[1].obj.get();
  // With either fighter missing, the light is not updated.
  if (a && b) {
    const RVVECTOR angles = {shadow_watch_angle(a->pos.z, b->pos.z), 0.0f, 0.0f};
    UpdateShadowCameraLightSource(&angles);
  }
  return 1.0f;
}

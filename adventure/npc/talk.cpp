// talk.cpp -- talking to an NPC: the NPC the hero faces, the interaction frame (the hero stopped,
// the HUD and the ambient beds faded, game mode 1, both turned to face each other at a stand-off
// distance by the interaction process) and its end, the same frame for a scripted scene with one
// NPC, and the camera's focus on the two speakers.
#include <cmath>

#include "adventure/hero/hero.h"
#include "adventure/npc/npc.h"
#include "combat/cmds/cmds.h"
#include "adventure/world/world.h"
#include "fight/cams/cams.h"
#include "fight/collision/collision.h"
#include "kernel/math/rv_math.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/proc/rv_proc.h"
#include "scene/anim/rv_anim.h"
#include "scene/cmds/script_cmds.h"
#include "scene/obj/rv_obj.h"
#include "scene/twod/twod.h"

namespace {

// Runs a conversation from the action button to the hero's release. The button picks an NPC and
// signals a talk event; the start and end verbs then act on g_active_npc, changing its flags, the
// hero, the HUD, the sounds and the game mode. Between them a separate process moves the hero to
// the stand-off distance and turns both speakers a little each tick. Verbs that wait need a
// process with a stack; called inside the NPC manager, they park the script instead and run again
// later. Each start needs its matching end, which gives back what the start took.
constexpr s32 INTERACTION_PRIORITY = 25;
constexpr f32 INTERACTION_STAND_OFF = 1.5f;
constexpr f32 AMBIENT_FADE_RATE = 0.0133333f;
constexpr f32 AMBIENT_QUIET = 0.6f;
constexpr s32 SKIP_PROMPT_ID = 0x900f;
constexpr s32 CAMERA_SCRIPT_PID = 0x9006;
constexpr f32 NO_TARGET_DISTANCE = 1000.0f;

rvobj* hero_object() {
  return tarvel_pdata ? reinterpret_cast<rvobj*>(item_check(&tarvel_pdata->hero)) : nullptr;
}

tarvel_npc_struct* hero_npc() { return npc_hero_npc; }

// False means the current process cannot sleep. Loops that wait on this must stop then, or they
// would spin without the game ever advancing.
bool sleep_tick() {
  if (!aproc || !rvproc_has_stack(aproc)) return false;
  rvproc_sleep(1.0f);
  return true;
}

// Two tests, because the code may run under the manager's own process as well as inside a call
// that npc_in_manager reports.
bool in_npc_manager() { return npc_in_manager() || (aproc && aproc->pid == NPC_MANAGER_PID); }

// The caller's script is parked; the command runs again on a later frame.
void park_manager_script() { npc_manager_wait_forever(NPC_WAIT_NEVER); }

bool interior(const tarvel_npc_struct* npc) { return (npc->flags & NPC_INTERIOR) != 0; }

void stop_hero_and_hide_hud() {
  hero_stop_here();
  if (tarvel_pdata) tarvel_pdata->hud_shown = 0;
}

void advance_one_frame(tarvel_npc_struct* npc) { npc_talk_1_frame(npc); }

void clear_target() {
  if (tarvel_pdata) tarvel_pdata->conversation_target = nullptr;
}

// The frame's end shared by the conversation and the scene: the hero stopped, his previous
// collision position forgotten and his collisions on, the ambient beds back.
void give_hero_back() {
  hero_stop_moving();
  old_hero_position = RVVECTOR{0.0f, HERO_NO_PREVIOUS_HEIGHT, 0.0f};
  start_hero_collisions();
  fade_tarvel_ambient_sounds(AMBIENT_FADE_RATE, AMBIENT_QUIET, 1.0f);
}

void release_npc(tarvel_npc_struct* npc, u32 also) {
  npc->flags &= ~(NPC_ENGAGED | also);
  // An NPC under an override event keeps ignoring events and stays shown; for it only the engaged
  // flag and the extra ones are dropped.
  if (npc->event != NPC_EV_OVERRIDE) npc->flags &= ~(NPC_IGNORE_EVENTS | NPC_KEEP_SHOWN);
}

// Heading 0 looks along +z and a quarter turn along +x, hence x before z in the call. This matches
// the sine and cosine used for the hero's facing.
f32 heading_to(f32 fx, f32 fz, f32 tx, f32 tz) { return std::atan2(tx - fx, tz - fz); }

// Brings a difference into -pi to pi so that a turn takes the short way: from 3.0 to -3.0 is -6.0,
// which becomes about 0.28.
f32 wrap_pi(f32 a) {
  while (a > RV_PI) a -= RV_TWO_PI;
  while (a < -RV_PI) a += RV_TWO_PI;
  return a;
}

// Brings the object's matrix up to date at once (an object without a frame waits for the frame's
// object update).
void update_object(rvobj* obj) {
  if (obj->frame) update_rvobj(obj);
}

void set_heading(rvobj* obj, f32 heading) {
  RVVECTOR ang = obj->ang;
  ang.y = heading;
  obj_set_ang(obj, &ang);
}

}  // namespace

// ---- What conversations do to a given NPC ------------------------------------------------------

namespace {

// Makes an NPC the active one for the length of a verb, which acts on the active NPC.
class as_active_npc {
 public:
  // The previous active NPC comes back in the destructor, so uses may nest and an early return
  // still restores it.
  explicit as_active_npc(tarvel_npc_struct* npc) : outer_(g_active_npc) { g_active_npc = npc; }
  ~as_active_npc() { g_active_npc = outer_; }
  as_active_npc(const as_active_npc&) = delete;
  as_active_npc& operator=(const as_active_npc&) = delete;

 private:
  tarvel_npc_struct* outer_;
};

// Null until the model is ready, which turns the animation helpers below into no-ops for an NPC
// that is not loaded yet.
rvpdata_anim* ready_anim(const tarvel_npc_struct* npc) {
  return npc_model_is_ready(npc) ? npc_anim_data(npc) : nullptr;
}

}  // namespace

void npc_talk_blend(tarvel_npc_struct* npc, s32 anim, s32 mode, f32 blend, f32 speed) {
  if (!ready_anim(npc)) return;
  as_active_npc as(npc);
  npc_blend_to_ani(anim, mode, blend, speed);
}

void npc_talk_1_frame(tarvel_npc_struct* npc) {
  // Inside the manager the verb would park the script: a hidden NPC's animation does not run.
  if (!ready_anim(npc) || npc_in_manager()) return;
  as_active_npc as(npc);
  npc_ani_1_frame();
}

// The flags are written even when nothing plays, as 0, so the caller need not set them beforehand.
anim_script* npc_playing_anim(const tarvel_npc_struct* npc, u32* flags) {
  const rvpdata_anim* a = ready_anim(npc);
  if (flags) *flags = a ? a->cur.flags : 0;
  return a ? a->cur.anim.get() : nullptr;
}

// With the last frame at 30 and the current one at 12 this gives 18. Zero can mean that the
// animation is done or that there is none.
f32 npc_anim_frames_left(const tarvel_npc_struct* npc) {
  const rvpdata_anim* a = ready_anim(npc);
  return a && a->cur.anim ? anim_script_lastframe(a->cur.anim.get()) - a->cur.frame : 0.0f;
}

void npc_talk_anim_process(tarvel_npc_struct* npc, s32 idle) {
  rvpdata_anim* a = ready_anim(npc);
  if (!a) return;
  if (idle) return xfer_proc(npc->pdata->anim_process, p_anim_idle);
  xfer_proc(npc->pdata->anim_process, p_animate);
  // Leaving idle restarts the stand animation as a loop from frame 0; if it cannot be found, the
  // current animation stays.
  a->cur.speed = 1.0f;
  if (anim_script* stand = get_animation(npc->row->stand_anim))
    set_anim_script_frame(a, stand, ANIM_MODE_LOOP, 0.0f);
}

ani_texture_control* npc_mouth_texture(const tarvel_npc_struct* npc) {
  return npc && npc->pdata ? npc->pdata->mouth : nullptr;
}

void npc_end_turn_process(tarvel_npc_struct* npc) {
  if (!npc || !npc->turn_process) return;
  // A process must not destroy itself here, so the running one is only forgotten. The pointer is
  // cleared in either case.
  if (rvproc_lives(npc->turn_process) && npc->turn_process != aproc)
    rvhdr_destroy(&npc->turn_process->hdr);
  npc->turn_process = nullptr;
}

void npc_idle(tarvel_npc_struct* npc) {
  // The NPC's own running process is left alone; only a live one other than the caller is sent to
  // idle.
  if (npc && npc->process && rvproc_lives(npc->process) && npc->process != aproc)
    xfer_proc(npc->process, p_npc_idle);
}

rvobj* talk_model_object(const tarvel_npc_struct* npc) {
  return npc && npc->model_ready ? npc_model_object(npc) : nullptr;
}

// The target is stored as the NPC's data row and looked up at each call, so no pointer to the NPC
// itself is kept.
tarvel_npc_struct* conversation_target() {
  return tarvel_pdata ? find_npc_by_data(tarvel_pdata->conversation_target) : nullptr;
}

// Scores each nearby NPC by distance plus angle in radians, the lowest winning: one 2 units
// straight ahead (2.0) beats one 1.5 units away at 1 radian (2.5). On a tie the earlier entry
// stays. Without a candidate the result is null, with 1000 and a full turn as distance and angle.
tarvel_npc_struct* tarvel_check_possible_interact_with_npc(f32* distance, f32* angle) {
  f32 best_d = NO_TARGET_DISTANCE, best_a = RV_TWO_PI;
  tarvel_npc_struct* best = nullptr;
  rvobj* hero = hero_object();
  if (hero && npc_manager_pdata) {
    const RVMATRIX* m = hero->matrix.get();
    f32 fx = m ? m->at.x : std::sin(hero->ang.y), fz = m ? m->at.z : std::cos(hero->ang.y);
    const f32 fl = std::sqrt(fx * fx + fz * fz);
    // The forward axis is taken on the ground plane only and made unit length again, since a
    // tilted matrix would shorten it.
    if (fl > 0.0f) fx /= fl, fz /= fl;
    for (tarvel_npc_struct* npc : npc_manager_pdata->near_list) {
      const rvobj* obj = talk_model_object(npc);
      if (!obj) continue;
      const f32 dx = obj->pos.x - hero->pos.x, dz = obj->pos.z - hero->pos.z;
      const f32 d = std::sqrt(dx * dx + dz * dz);
      // An NPC at the hero's exact spot counts as straight ahead, which also avoids dividing by
      // zero.
      f32 a = 0.0f;
      if (d > 0.0f) {
        const f32 c = (dx * fx + dz * fz) / d;
        // Rounding can push the cosine slightly past 1, where acos would return NaN and spoil the
        // comparison.
        a = std::acos(c > 1.0f ? 1.0f : c < -1.0f ? -1.0f : c);
      }
      if (!best || d + a < best_d + best_a) {
        best = npc;
        best_d = d;
        best_a = a;
      }
    }
  }
  if (distance) *distance = best_d;
  if (angle) *angle = best_a;
  return best;
}

// ---- The interaction process ------------------------------------------------------------------

s32 interaction_step(interaction_pdata* d) {
  tarvel_npc_struct* npc = find_npc_by_data(d->npc);
  // The NPC's own turn process would fight over the heading set below. The call accepts null, so
  // it may come before the check.
  npc_end_turn_process(npc);
  rvobj* hero = hero_object();
  if (!hero || !npc) return 0;
  if (!d->started) {
    d->started = 1;
    d->last_good[0] = hero->pos.x;
    d->last_good[1] = hero->pos.y;
    d->last_good[2] = hero->pos.z;
  }
  const bool glitched = interaction_cam_glitched() != 0;
  const f32 nx = npc->row->pos[0], nz = npc->row->pos[2];
  if (d->separating) {
    --d->ticks_left;
    f32 ax = hero->pos.x - nx, az = hero->pos.z - nz;
    const f32 al = std::sqrt(ax * ax + az * az);
    if (al > 0.0f) ax /= al, az /= al;
    // The goal lies on the line from the NPC through the hero, so he may be moved either way: with
    // a stand-off of 1.5, a hero 1 unit away is pushed out by 0.5 and one 2 units away is drawn in
    // by 0.5.
    const f32 gx = nx + ax * d->stand_off, gz = nz + az * d->stand_off;
    f32 sx = gx - hero->pos.x, sz = gz - hero->pos.z;
    const f32 sl = std::sqrt(sx * sx + sz * sz);
    // Each tick covers at most SEPARATION_STEP, unless interaction_cam_glitched reports true; then
    // the whole way is taken at once.
    if (!glitched && sl > SEPARATION_STEP) {
      sx *= SEPARATION_STEP / sl;
      sz *= SEPARATION_STEP / sl;
    }
    const RVVECTOR motion = {sx, 0.0f, sz};
    RVVECTOR out = {};
    RVVECTOR next = {hero->pos.x + sx, hero->pos.y, hero->pos.z + sz};
    // On a hit the hero returns to the last position that was clear; the pushed-out point in out
    // is not used.
    if (repel_against_global_collision_list(&hero->pos, &motion, &out))
      next = RVVECTOR{d->last_good[0], d->last_good[1], d->last_good[2]};
    else
      d->last_good[0] = next.x, d->last_good[1] = next.y, d->last_good[2] = next.z;
    obj_set_pos(hero, &next);
    // Separation ends by the tick count alone, even if the goal was reached sooner. Collisions
    // then stay off until give_hero_back turns them on.
    if (d->ticks_left <= 0) {
      stop_hero_collisions();
      d->separating = 0;
    }
  }
  bool snapped = !d->turning;
  if (d->turning) {
    // Worked out after the move, so both keep facing each other while the hero is still being
    // shifted.
    const f32 hero_target = heading_to(hero->pos.x, hero->pos.z, nx, nz);
    const f32 npc_target = heading_to(nx, nz, hero->pos.x, hero->pos.z);
    const f32 hero_diff = wrap_pi(hero_target - hero->ang.y);
    // Once the rest is within one step the exact target is taken, so the heading cannot swing back
    // and forth around it.
    const bool hero_snaps = glitched || std::fabs(hero_diff) <= INTERACTION_TURN;
    set_heading(hero, hero_snaps
                          ? hero_target
                          : hero->ang.y + (hero_diff > 0 ? INTERACTION_TURN : -INTERACTION_TURN));
    const f32 npc_diff = wrap_pi(npc_target - npc->row->heading);
    const bool npc_snaps = glitched || std::fabs(npc_diff) <= INTERACTION_TURN;
    const f32 npc_heading =
        npc_snaps ? npc_target
                  : npc->row->heading + (npc_diff > 0 ? INTERACTION_TURN : -INTERACTION_TURN);
    // The NPC's heading and its model's angle are set together, and the model is updated at once
    // so that both agree in this frame.
    npc_set_ang_y(npc, npc_heading);
    if (rvobj* obj = talk_model_object(npc)) {
      set_heading(obj, npc_heading);
      update_object(obj);
    }
    update_object(hero);
    snapped = hero_snaps && npc_snaps;
  }
  // Goes on until the separation ticks have run out and both have reached their headings.
  return d->separating || !snapped ? 1 : 0;
}

f32 p_tarvel_interaction() {
  auto* d = reinterpret_cast<interaction_pdata*>(apdata);
  return d && interaction_step(d) ? 1.0f : -1.0f;
}

rvproc* start_interaction_process(tarvel_npc_struct* npc, f32 stand_off) {
  rvhdr* data = nullptr;
  rvproc* p =
      _create_rvproc_generic_tinystack(PID_TARVEL_INTERACTION, INTERACTION_PRIORITY,
                                       p_tarvel_interaction, sizeof(interaction_pdata), &data);
  if (!p || !data) return nullptr;
  auto* d = reinterpret_cast<interaction_pdata*>(data);
  // The row is stored, not the NPC, because interaction_step looks the NPC up again each tick.
  d->npc = npc->row;
  d->separating = 1;
  d->turning = 1;
  d->stand_off = stand_off;
  d->ticks_left = SEPARATION_TICKS;
  d->started = 0;
  return p;
}

void start_character_separation_process(f32 stand_off) {
  tarvel_npc_struct* npc = g_active_npc;
  // The NPC must already be marked to stay shown, since the loop below waits for its model.
  if (!npc || npc == hero_npc() || !(npc->flags & NPC_KEEP_SHOWN)) return;
  if (in_npc_manager()) return park_manager_script();
  while (!talk_model_object(npc))
    if (!sleep_tick()) return;
  start_interaction_process(npc, stand_off);
}

// ---- Starting and ending ----------------------------------------------------------------------

void tarvel_start_npc_interaction() {
  tarvel_npc_struct* npc = g_active_npc;
  tarvel_pdata_t* m = tarvel_pdata;
  if (!npc || !m) return;
  // The flags are set before the manager check, so they already hold while the script is parked.
  // Setting them again on the rerun does no harm.
  npc->flags |= NPC_ENGAGED | NPC_KEEP_SHOWN | NPC_IGNORE_EVENTS;
  stop_hero_and_hide_hud();
  if (in_npc_manager()) return park_manager_script();
  // If the mode is already on the stack, the blend and the push are skipped, so it is not entered
  // twice.
  if (!is_game_mode_in_stack(TGM_NPC)) {
    npc_talk_blend(npc, npc->row->stand_anim, 0, 0.1f, 1.0f);
    sleep_tick();
    advance_one_frame(npc);
    // Repeated because a frame has passed since the first call, in which the hero or the HUD may
    // have changed.
    stop_hero_and_hide_hud();
    tarvel_push_game_mode(TGM_NPC);
    sleep_tick();
  }
  if (!interior(npc)) tarvel_fade_hud(0);
  fade_tarvel_ambient_sounds(-AMBIENT_FADE_RATE, 1.0f, AMBIENT_QUIET);
  sleep_tick();
  if (talk_model_object(npc) && npc != hero_npc())
    start_interaction_process(npc, INTERACTION_STAND_OFF);
  // Read again after the sleeps, during which the adventure data may have gone away.
  if (!(m = tarvel_pdata)) return;
  m->conversation_target = npc->row;
  ++npc->conversation_counter;
}

void tarvel_end_npc_interaction() {
  tarvel_npc_struct* npc = g_active_npc;
  del_string_obj_by_id(SKIP_PROMPT_ID);
  // Stopped first, so that nothing moves or turns the hero while he is being given back.
  destroy_rvprocs_pid(PID_TARVEL_INTERACTION);
  destroy_rvprocs_pid(CAMERA_SCRIPT_PID);
  if (npc && !interior(npc)) {
    if (tarvel_pdata) tarvel_pdata->hud_shown = 1;
    xfer_camera(tarvel_camera_loop, 0);
    // Waits until the widescreen bars' process is gone, with the NPC's animation kept moving,
    // before the HUD returns.
    do {
      advance_one_frame(npc);
      if (!sleep_tick()) break;
    } while (find_rvproc_pid(PID_WIDESCREEN_BARS));
    tarvel_fade_hud(1);
  }
  give_hero_back();
  // Modes pushed on top of the conversation must leave first, so that the pop below takes TGM_NPC
  // and not one of them.
  while (is_game_mode_in_stack(TGM_NPC) && get_tarvel_game_mode() != TGM_NPC) {
    advance_one_frame(npc);
    if (!sleep_tick()) break;
  }
  if (tarvel_pdata && tarvel_pdata->game_mode_top > 0) tarvel_pop_game_mode();
  if (tarvel_pdata) tarvel_pdata->state_flags &= u8(~TARVEL_SKIP_CONVERSATION);
  // Read again because the active NPC may have changed during the waits.
  npc = g_active_npc;
  if (npc) release_npc(npc, 0);
  clear_target();
}

// Unlike the conversation, this pushes no game mode and starts no approach process; it returns
// once the NPC's model is ready.
void tarvel_start_npc_nis() {
  tarvel_npc_struct* npc = g_active_npc;
  tarvel_pdata_t* m = tarvel_pdata;
  if (!npc || !m) return;
  npc->flags |= NPC_KEEP_SHOWN | NPC_ENGAGED | NPC_IGNORE_EVENTS;
  m->state_flags &= u8(~TARVEL_SKIP_CONVERSATION);
  stop_hero_and_hide_hud();
  if (in_npc_manager()) return park_manager_script();
  sleep_tick();
  if (!interior(npc)) tarvel_fade_hud(0);
  fade_tarvel_ambient_sounds(-AMBIENT_FADE_RATE, 1.0f, AMBIENT_QUIET);
  while (!talk_model_object(npc))
    if (!sleep_tick()) return;
}

void tarvel_end_npc_nis() {
  tarvel_npc_struct* npc = g_active_npc;
  destroy_rvprocs_pid(PID_TARVEL_INTERACTION);
  destroy_rvprocs_pid(CAMERA_SCRIPT_PID);
  if (npc && !interior(npc)) {
    if (tarvel_pdata) tarvel_pdata->hud_shown = 1;
    xfer_camera(tarvel_camera_loop, 0);
    tarvel_fade_hud(1);
  }
  give_hero_back();
  // Only waits for the cut scene's mode to come back on top; nothing is popped here.
  while (is_game_mode_in_stack(TGM_CUT_SCENE) && get_tarvel_game_mode() != TGM_CUT_SCENE) {
    advance_one_frame(npc);
    if (!sleep_tick()) break;
  }
  if (tarvel_pdata) tarvel_pdata->state_flags &= u8(~TARVEL_SKIP_CONVERSATION);
  npc = g_active_npc;
  if (npc) release_npc(npc, NPC_SPEAKING);
  clear_target();
}

// ---- The camera
// ----------------------------------------------------------------------------------

namespace {

// 0 is the NPC being talked to and 2 the hero's own. Any other number gives null, and the camera
// setters then change nothing.
rvobj* focus_of(s32 who) {
  if (who == 0) return talk_model_object(conversation_target());
  if (who == 2) return talk_model_object(hero_npc());
  return nullptr;
}

}  // namespace

void set_movement_npc(s32 who) {
  if (rvobj* obj = focus_of(who)) camera_set_movement_focus_obj(obj);
}

void set_look_at_npc(s32 who) {
  if (rvobj* obj = focus_of(who)) camera_set_lookat_focus(obj);
}

void set_interaction_camera_script(s32 number) {
  const tarvel_npc_struct* npc = g_active_npc;
  if (npc && interior(npc)) return;
  if (tarvel_pdata) run_interaction_camera_script(tarvel_pdata->camera_scripts, number);
}

// ---- The entries --------------------------------------------------------------------------------

namespace {

void (*earlier_action_button)() = nullptr;

// The action button in free roam: the NPC the hero faces closely enough is talked to after the
// triggers have had the press.
void talk_action_button() {
  f32 d = 0.0f, a = 0.0f;
  tarvel_npc_struct* npc = tarvel_check_possible_interact_with_npc(&d, &a);
  // Decided before the earlier handler runs, so that the NPC is the one faced when the button was
  // pressed.
  const bool talk = npc && d < TALK_DISTANCE && a < TALK_ANGLE;
  if (earlier_action_button) earlier_action_button();
  if (!talk || !tarvel_pdata) return;
  tarvel_pdata->camera_turned = 0;
  npc_signal_event(npc, NPC_EV_TALK);
}

}  // namespace

void tarvel_talk_install() {
  // A second install must not save this handler as its own predecessor, or a press would call
  // itself without end.
  if (tarvel_services.trigger_action_button != talk_action_button) {
    earlier_action_button = tarvel_services.trigger_action_button;
    tarvel_services.trigger_action_button = talk_action_button;
  }
  tarvel_services.conversation_action_button = conversation_action_button;
  combat_cmds_services.kill_lip_sync_procs = kill_lip_sync_procs;
  camera_services.set_tarvel_letterbox = [](s32 on) {
    if (tarvel_pdata) tarvel_pdata->letterbox = on;
  };
}

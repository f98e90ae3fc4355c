// nis.cpp -- in-game cinematics: the event bits, the runner and its cancel function, the skip
// watcher, and the adventure story's relic drop and unlock screen.

#include "finishers/nis/nis.h"

#include <cstring>

#include "audio/game/game_sound.h"
#include "fight/game/game_info.h"
#include "fight/pads/pads.h"
#include "finishers/endstrike/endstrike.h"
#include "kernel/proc/rv_pdata.h"
#include "particles/twod/pfx2d.h"
#include "scene/obj/rv_obj.h"
#include "scene/twod/twod.h"

// Plays a cinematic as one runner process that executes a script function. nis_init clears the
// event bits, pushes the cinematic game state and stores the script with its scene and cancel
// function numbers in the runner's data, and nis_end pops that state and destroys the runner. In
// between, scripts keep in step through the shared event bits, and a watcher process can switch
// the runner to its cancel function when a player presses the skip button. The relic drop and the
// unlock screen's fade run as processes of their own.
u32 nis_event_list[NIS_EVENT_COUNT / 32];
// While nonzero, nis_wait_for_event ignores events that are set, so a wait lasts until its limit
// runs out.
s32 nis_wait_override;

namespace {

// Guards the array index: an event out of range is dropped when signalled and reads as not set.
bool valid_event(s32 event) { return event >= 0 && event < NIS_EVENT_COUNT; }

nis_runner_pdata* runner_data(rvproc* runner) {
  return runner ? reinterpret_cast<nis_runner_pdata*>(pdata_of_proc(runner)) : nullptr;
}

// Runs function f of the runner's stored script to its end in the runner's own interpreter.
void run_stored_function(bool cancel) {
  // Both entry functions run inside the runner, so aproc is the process that holds the data.
  nis_runner_pdata* d = runner_data(aproc);
  if (!d || !active_cmdscript) return;
  const s32 f = cancel ? d->cancel : d->scene;
  cmo* script = d->script;
  // Function number 0 means there is nothing to run.
  if (!script || f == 0) return;
  // The cancel function may take over from a scene stopped midway, whose values must not stay on
  // the stack.
  cmdscript_reset_stack();
  cmdscript_setup_execution(script, f);
  cmdscript_execute(script);
}

}  // namespace

// ---- Running a cinematic -----------------------------------------------------------------------

void nis_init(cmo* script, s32 scene, s32 cancel) {
  nis_clear_event_list();
  // Only nis_end pops this state; a runner that reaches its end by itself leaves it pushed.
  push_game_state(GAME_STATE_CINEMATIC);
  // The scene runs a whole script function in the runner's interpreter: it gets a stack of its
  // own, as large as a fighter's.
  rvhdr* data = nullptr;
  rvproc* runner = _create_rvproc_generic_bigstack(PID_NIS_RUNNER, PRIORITY_NIS, p_run_nis_scene,
                                                   sizeof(nis_runner_pdata), &data);
  if (!runner) return;
  auto* d = reinterpret_cast<nis_runner_pdata*>(data);
  d->cancel = cancel;
  d->scene = scene;
  d->script = script;
  nis_wait_override = 0;
  set_process_as_scriptable(runner);
}

// Done simply means that no runner exists, so this also gives 1 before a cinematic has started.
s32 nis_scene_done() { return find_rvproc_pid(PID_NIS_RUNNER) ? 0 : 1; }

void nis_end() {
  pop_game_state();
  // The skip watcher lies in the runner's owned list and dies with it.
  destroy_rvprocs_pid(PID_NIS_RUNNER);
}

f32 p_run_nis_scene() {
  run_stored_function(false);
  return -1.0f;
}

f32 p_run_nis_cancel_function() {
  run_stored_function(true);
  return -1.0f;
}

// ---- Events ------------------------------------------------------------------------------------

void nis_signal_event(s32 event) {
  // Event 37, for example, is bit 5 of word 1.
  if (valid_event(event)) nis_event_list[event / 32] |= 1u << (event % 32);
}

s32 nis_event_is_set(s32 event) {
  return valid_event(event) && (nis_event_list[event / 32] & (1u << (event % 32))) ? 1 : 0;
}

// Limit 0 checks once without sleeping, and a negative limit waits with no end. Limit 3 checks up
// to four times with three sleeps between. The caller isn't told whether the event came or time
// ran out, and the bit stays set.
void nis_wait_for_event(s32 event, s32 limit) {
  // Only a process with a stack of its own can sleep here; any other caller would spin for ever.
  const bool can_sleep = aproc && rvproc_has_stack(aproc);
  for (;;) {
    if (nis_wait_override == 0 && nis_event_is_set(event)) return;
    if (limit == 0 || !can_sleep) return;
    if (limit > 0) --limit;
    rvproc_sleep(1.0f);
  }
}

void nis_clear_event_list() {
  std::memset(nis_event_list, 0, sizeof nis_event_list);
  nis_wait_override = 0;
}

void nis_set_wait_override(s32 on) { nis_wait_override = on; }

// ---- Skipping ----------------------------------------------------------------------------------

void nis_show_cancel_message() {
  rvproc* runner = find_rvproc_pid(PID_NIS_RUNNER);
  const nis_runner_pdata* d = runner_data(runner);
  // Without a cancel function there is no skip text and no watcher, but the controllers are still
  // turned on.
  if (d && d->cancel != 0) {
    rvproc* watcher =
        _create_rvproc_generic_nostack(PID_NIS_SKIP, PRIORITY_NIS, p_init_skip_nis, 0, nullptr);
    // The runner owns the watcher so that both end together; a watcher that can't be attached is
    // destroyed at once.
    if (watcher && !rv_insert(as_rvhdr(watcher), &runner->owned_list))
      rvhdr_destroy(as_rvhdr(watcher));
  }
  turn_controllers_on();
}

f32 p_init_skip_nis() {
  if (rvpdata_string_obj* text =
          string_center_xy(NIS_SKIP_TEXT_ID, NIS_SKIP_FONT, get_string_by_id(NIS_SKIP_STRING),
                           screen_width / 2, NIS_SKIP_Y, NIS_SKIP_LAYER))
    rv_insert(&text->hdr, &aproc->owned_list);
  jump_sleep(p_check_skip_nis, 0.0f);
}

f32 p_check_skip_nis() {
  rvproc* runner = find_rvproc_pid(PID_NIS_RUNNER);
  if (!runner) return -1.0f;
  for (s32 player = 0; player < 2; ++player) {
    const s32 port = g_game_info.players[player].port;
    if (!check_switch_edge(port, NIS_SKIP_ROW)) continue;
    const nis_runner_pdata* d = runner_data(runner);
    // The process stays the same and only its function changes, so nis_scene_done keeps giving 0
    // until the cancel function ends.
    if (d && d->cancel != 0) xfer_proc(runner, p_run_nis_cancel_function);
    // The edges are consumed so that the press that skipped the scene isn't read again elsewhere.
    eat_switch_edge(0, NIS_SKIP_ROW);
    eat_switch_edge(1, NIS_SKIP_ROW);
    return -1.0f;
  }
  return 1.0f;
}

// ---- The relic drop ----------------------------------------------------------------------------

void release_thalmirite(rvobj* relic, fake_bone_matcher* matcher) {
  if (rvproc* holder = get_fake_bone_matcher_proc(matcher)) {
    // The relic must leave the holder's owned list first, or it would be destroyed along with the
    // holder.
    if (relic) rv_pull_discard(as_rvhdr(relic), &holder->owned_list);
    // The holder may be the process running this code, which must not destroy itself here.
    if (holder != aproc) rvhdr_destroy(as_rvhdr(holder));
  }
  if (!relic) return;
  relic->motion |= RVOBJ_POS_CHANGED;
  rvhdr* data = nullptr;
  if (!_create_rvproc_generic_nostack(PID_RELIC_DROP, PRIORITY_NIS, p_drop_thalmirite,
                                      sizeof(relic_drop_pdata), &data))
    return;
  auto* d = reinterpret_cast<relic_drop_pdata*>(data);
  // The drop starts from the pose the relic was held in, taken from its matrix.
  const RVMATRIX* m = relic->matrix;
  relic->pos = m->pos;
  mat_to_quat(&d->rotation, m);
  item_set(&d->relic, as_rvhdr(relic));
  snd_req_vol(RELIC_DROP_SOUND, RELIC_DROP_VOLUME);
}

f32 p_drop_thalmirite() {
  auto* d = reinterpret_cast<relic_drop_pdata*>(apdata);
  // The relic can vanish during the drop, so the reference is checked on each tick and the process
  // ends once it is gone.
  rvobj* relic = d ? as_rvobj(item_check(&d->relic)) : nullptr;
  if (!relic) return -1.0f;
  const RVQUAT upright = {0.0f, 0.0f, 0.0f, 1.0f};
  // Each tick turns a share of what remains, starting from the last result, so the turn slows as
  // it nears upright.
  interp_quat(&d->rotation, &upright, &d->rotation, RELIC_UPRIGHT_SHARE);
  quat_to_mat(relic->matrix, &d->rotation);
  if (relic->pos.y >= RELIC_REST_HEIGHT) {
    relic->pos.y -= RELIC_DROP_STEP;
    // The last step may overshoot, so the height is clamped. A relic released below the rest
    // height is not lifted.
    if (relic->pos.y < RELIC_REST_HEIGHT) relic->pos.y = RELIC_REST_HEIGHT;
  }
  update_obj_pos(relic);
  return 1.0f;
}

// ---- The unlock screen -------------------------------------------------------------------------

void show_odrevan_unlock_screen(s32 index) {
  // The two pictures form one 768-wide image, centred: on a 640-wide screen they start at -64 and
  // 448.
  const s32 x = (screen_width - 768) / 2;
  load_named_2d_pfxobj_xy(UNLOCK_ART_SLOT, UNLOCK_SCREEN_ID, "ODREVAN_UNLOCKED_A", 0, x, 0,
                          UNLOCK_SCREEN_LAYER);
  load_named_2d_pfxobj_xy(UNLOCK_ART_SLOT, UNLOCK_SCREEN_ID, "ODREVAN_UNLOCKED_B", 0, x + 512, 0,
                          UNLOCK_SCREEN_LAYER);
  // The high half of the id is 2 and the low half the index, so index 5 gives 0x20005.
  const char* text = get_string_by_id((2u << 16) | u32(index));
  if (text)
    if (rvpdata_string_obj* s = create_wrapped_string(
            UNLOCK_SCREEN_ID, load_font(UNLOCK_TEXT_FONT), text, screen_width / 4,
            s32(0.3f * f32(screen_height)), screen_width / 2, 0, 0, 0))
      insert_string_obj(&s->hdr);
  fade_from_black(8, 0);
  // A caller without its own stack can't sleep, so the fade process starts at once and only its
  // own delay holds the picture.
  if (aproc && rvproc_has_stack(aproc)) rvproc_sleep(f32(UNLOCK_SHOW_TICKS));
  _create_rvproc_generic_tinystack(PID_UNLOCK_FADE, PRIORITY_NIS, p_fade_fullscreen_image, 0,
                                   nullptr);
}

f32 p_fade_fullscreen_image() {
  rvproc_sleep(f32(UNLOCK_FADE_DELAY));
  // Alpha goes from 255 to 3 in 127 steps of 2; zero is set separately below.
  for (s32 alpha = 255; alpha >= 3; alpha -= 2) {
    pfx_2d_obj_set_alpha_by_id(UNLOCK_SCREEN_ID, u8(alpha));
    rvproc_sleep(1.0f);
  }
  pfx_2d_obj_set_alpha_by_id(UNLOCK_SCREEN_ID, 0);
  rvproc_sleep(1.0f);
  // Pictures and text share one id, so the fade needs no pointers to remove them.
  delete_screen_obj_oid(UNLOCK_SCREEN_ID);
  del_string_obj_by_id(UNLOCK_SCREEN_ID);
  return -1.0f;
}

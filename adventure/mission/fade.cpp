// fade.cpp -- the adventure mode's own screen fade (pid 0x2098): a screen-covering box whose alpha,
// and optionally the game volume, a process steps every tick, even while the game is paused.

#include "adventure/mission/mission.h"
#include "adventure/mission/mission_local.h"
#include "audio/game/game_sound.h"
#include "fight/game/game_info.h"
#include "fight/pads/pads.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/section/section.h"
#include "scene/twod/twod.h"

namespace {

// Fades the screen by stepping the alpha of one box, moving the game volume in step when asked.
// tarvel_fade_screen creates the process, fills its data, loads the box and takes the first step;
// p_tarvel_fade_screen then takes one step per run until alpha reaches its end. The pid serves as
// a lock, so a request made while a fade runs is dropped. After a fade to black the box stays up,
// and the next fade from black calls destroy_fade_box before loading its own.
constexpr s32 TARVEL_FADE_PRIORITY = 31;
constexpr s32 TARVEL_FADE_LAYER = 13;

tarvel_fade_pdata* running_fade() {
  rvproc* p = find_rvproc_pid(PID_TARVEL_FADE);
  return p ? reinterpret_cast<tarvel_fade_pdata*>(pdata_of_proc(p)) : nullptr;
}

}  // namespace

// Alpha alone decides the result; the volume is clamped on its own. With step 51, black takes five
// steps from alpha 0, while a volume of 0.7 loses 0.2 a step and is held at 0 from the fourth.
bool tarvel_fade_step(tarvel_fade_pdata* f, f32* volume, f32 volume_setting) {
  // The step is used modulo 256; a step of 0 there (0, 256...) fades at once rather than never.
  const s32 step = f->step & 0xFF;
  s32 alpha = f->colour[3];
  if (step == 0)
    alpha = f->to_black ? 255 : 0;
  else if (f->to_black)
    alpha = alpha + step > 255 ? 255 : alpha + step;
  else
    alpha = alpha - step < 0 ? 0 : alpha - step;
  f->colour[3] = u8(alpha);
  if (f->volume && volume) {
    const f32 v_step = step == 0 ? 1.0f : f32(step) / 255.0f;
    const f32 v = *volume;
    *volume = f->to_black ? (v - v_step < 0.0f ? 0.0f : v - v_step)
                          : (v + v_step > volume_setting ? volume_setting : v + v_step);
  }
  return f->to_black ? alpha == 255 : alpha == 0;
}

f32 p_tarvel_fade_screen() {
  auto* f = reinterpret_cast<tarvel_fade_pdata*>(apdata);
  if (!f) return -1.0f;
  // Returning 1 without a step holds the fade at its present alpha until the controller is back;
  // an online game fades on regardless.
  if (is_controller_removed() && !(g_game_info.flags[4] & GI4_ONLINE)) return 1.0f;
  auto* box = reinterpret_cast<rvpdata_screen_obj*>(item_check(&f->box));
  if (!box) return -1.0f;
  f32 volume = snd_get_game_vol();
  const bool done = tarvel_fade_step(f, &volume, game_volume);
  if (f->volume) snd_set_game_vol(volume);
  pfx_2d_obj_set_alpha(box, f->colour[3]);
  if (!done) return 1.0f;
  // Only a fade from black removes its box, now fully transparent. After a fade to black it must
  // stay, or the scene would show again.
  if (!f->to_black) rvhdr_destroy(&box->hdr);
  return -1.0f;
}

void tarvel_fade_screen(s32 step, s32 white, s32 volume, s32 to_black) {
  if (running_fade()) return;  // the running fade completes; this one is dropped
  if (!to_black) destroy_fade_box();
  rvhdr* data = nullptr;
  rvproc* process =
      _create_rvproc_generic_nostack(PID_TARVEL_FADE, TARVEL_FADE_PRIORITY, p_tarvel_fade_screen,
                                     sizeof(tarvel_fade_pdata), &data);
  auto* f = reinterpret_cast<tarvel_fade_pdata*>(data);
  if (!process || !f) return;
  process->flags |= RVPROC_RUN_PAUSED;
  f->to_black = to_black;
  f->step = step;
  f->white = white;
  f->volume = volume;
  f->colour[0] = f->colour[1] = f->colour[2] = 255;
  f->colour[3] = to_black ? 0 : 255;
  rvpdata_screen_obj* box =
      load_named_2d_pfxobj(SEC_SLOT_SYSTEM_ART, white == 1 ? WHITE_FADEBOX_ID : FADEBOX_ID,
                           white == 1 ? "WHITE_FADEBOX" : "FADEBOX", 0, TARVEL_FADE_LAYER);
  if (!box) return;  // the process ends at its first run
  box->x = box->y = -50;
  box->scale_x = 50.0f;
  box->scale_y = 40.0f;
  item_set(&f->box, &box->hdr);
  f32 v = snd_get_game_vol();
  // The first step is taken here, so the box never waits at its starting alpha for the process:
  // with step 8 a fade to black begins at alpha 8.
  tarvel_fade_step(f, &v, game_volume);
  if (volume) snd_set_game_vol(v);
  pfx_2d_obj_set_alpha(box, f->colour[3]);
}

void tarvel_fade_to_black(s32 step, s32 volume) { tarvel_fade_screen(step, 0, volume, 1); }
void tarvel_fade_from_black(s32 step, s32 volume) { tarvel_fade_screen(step, 0, volume, 0); }

// fade.cpp -- screen fades to and from black or white (a screen-covering picture whose alpha a
// process steps every tick, optionally with the game volume) and the alpha setters of the
// pictures and text objects of the screen list.

#include <cstring>

#include "kernel/proc/rv_pdata.h"
#include "kernel/proc/rv_services.h"
#include "scene/twod/twod_local.h"

namespace {
constexpr s32 FADE_PRIORITY = 31;
constexpr s32 FADE_LAYER = 13;
constexpr s32 FADE_DRAW_LAYER = 19;
constexpr s32 FADEBOX_ART = 1 << 16 | 0x17;  // the permanent art's black box

bool controller_removed() { return SERVICE(twod_services, is_controller_removed)() != 0; }
bool online() { return SERVICE(twod_services, is_online)() != 0; }

// A fade freezes while a controller is out, unless the game is online.
bool fade_held() { return controller_removed() && !online(); }

// Turns a per-tick step into one that allows for game speed: at half speed a step of 4 becomes 8.
// A speed of 0 or less counts as 1, which avoids the division.
f32 inverse_game_speed() {
  const f32 speed = rv_game_speed();
  return speed > 0 ? 1.0f / speed : 1.0f;
}

void delete_fade_boxes() {
  delete_screen_obj_oid(FADEBOX_ID);
  delete_screen_obj_oid(WHITE_FADEBOX_ID);
}

// The box covers the screen: at (-50, -50), scaled 50 x 40 over its small texture.
void place_fade_box(rvpdata_screen_obj* box) {
  box->x = -50;
  box->y = -50;
  box->flags |= SCREEN_OBJ_FADE_BOX;
  box->scale_x = 50;
  box->scale_y = 40;
}

void set_sprite_alpha(pfx2d_obj* sprite, u8 alpha) {
  for (pfx2d_vertex& v : sprite->vertices) v.a = alpha;
  sprite->geometry_flag = 1;
}

// Steps the alpha (and the volume) once; true when the fade is complete.
bool step_fade(fade_pdata* fade, rvpdata_screen_obj* box) {
  const s32 step = fade->alpha_step & 0xFF;
  const f32 volume_step = f32(fade->alpha_step) / 255.0f;
  s32 alpha = fade->colour[3];
  if (fade->direction == 1) {
    alpha = alpha + step > 255 ? 255 : alpha + step;
  } else {
    alpha = alpha - step < 0 ? 0 : alpha - step;
  }
  fade->colour[3] = u8(alpha);
  if (box->sprite) set_sprite_alpha(box->sprite, u8(alpha));
  if (fade->volume) {
    const f32 v = SERVICE(twod_services, snd_get_game_vol)();
    const f32 top = SERVICE(twod_services, game_volume);
    // The volume moves by the same fraction of full scale as the alpha, 16 / 255 or about 0.063
    // for a step of 16, and stays between 0 and the game volume setting.
    const f32 next = fade->direction == 1 ? (v - volume_step < 0 ? 0 : v - volume_step)
                                          : (v + volume_step > top ? top : v + volume_step);
    SERVICE(twod_services, snd_set_game_vol)(next);
  }
  return fade->direction == 1 ? alpha == 255 : alpha == 0;
}

// The box can be deleted by id while the fade runs, so the stamp is checked before each use.
rvpdata_screen_obj* live_box(const fade_pdata* fade) {
  rvpdata_screen_obj* box = fade->box;
  return box && fade->box_stamp != 0 && rv_read_instance(&box->hdr) == fade->box_stamp ? box
                                                                                       : nullptr;
}
}  // namespace

// Returns 1 to run again next tick and -1 to end. It ends early if its box has gone, which also
// releases the caller waiting in fade_screen.
f32 p_fade_screen() {
  if (fade_held()) return 1;
  auto* fade = reinterpret_cast<fade_pdata*>(apdata);
  rvpdata_screen_obj* box = fade ? live_box(fade) : nullptr;
  if (!box) return -1;
  if (!step_fade(fade, box)) return 1;
  // A finished fade from a colour removes its clear box. After a fade to a colour the opaque box
  // stays, keeping the screen covered until it is deleted.
  if (fade->direction == 0) rvhdr_destroy(&box->hdr);
  return -1;
}

// Starts the fade and sleeps until it ends, so it must be called from a process that can sleep. If
// a fade is already running it returns at once without waiting for it.
void fade_screen(s32 step, s32 white, s32 volume, s32 direction) {
  const s32 n = trunc_s32(f32(step) * inverse_game_speed());
  if (find_rvproc_pid(FADE_PID)) return;
  // Removes the box left by an earlier fade to a colour; otherwise that opaque box would still
  // hide the screen while the new one clears.
  if (direction == 0) delete_fade_boxes();

  rvhdr* data = nullptr;
  rvproc* process = _create_rvproc_generic_nostack(FADE_PID, FADE_PRIORITY, p_fade_screen,
                                                   sizeof(fade_pdata), &data);
  auto* fade = reinterpret_cast<fade_pdata*>(data);
  if (process && fade) {
    process->flags |= RVPROC_RUN_PAUSED;
    fade->direction = direction;
    fade->alpha_step = n;
    fade->white = white;
    fade->volume = volume;
    fade->box = nullptr;
    fade->box_stamp = 0;
    fade->colour[0] = fade->colour[1] = fade->colour[2] = 255;
    fade->colour[3] = direction == 1 ? 0 : 255;
    rvpdata_screen_obj* box =
        load_named_2d_pfxobj(SEC_SLOT_SYSTEM_ART, white ? WHITE_FADEBOX_ID : FADEBOX_ID,
                             white ? "WHITE_FADEBOX" : "FADEBOX", 0, FADE_LAYER);
    // Without a box the process still exists, but its first unheld run finds none and ends, so the
    // wait below finishes too.
    if (box) {
      fade->box = box;
      fade->box_stamp = box->hdr.instance;
      place_fade_box(box);
      // Drawn as layer 19 while keeping the list place of layer 13.
      box->layer = FADE_DRAW_LAYER;
      // Takes the first step now, so that the box has the fade's alpha before the first sleep and
      // not the one it was loaded with.
      step_fade(fade, box);
    }
  }

  s32 countdown = FADE_TIMEOUT_TICKS;
  while (find_rvproc_pid(FADE_PID)) {
    rvproc_sleep(1);
    // Ticks during which the fade is frozen do not count, so a long controller removal cannot use
    // up the timeout.
    if (!controller_removed() || online()) countdown--;
    // On timeout the boxes go as well, so even a fade to a colour then leaves the screen
    // uncovered.
    if (countdown < 0) {
      destroy_rvprocs_pid(FADE_PID);
      delete_fade_boxes();
      return;
    }
  }
}

void fade_to_black(s32 step, s32 volume) { fade_screen(step, 0, volume, 1); }
void fade_to_white(s32 step, s32 volume) { fade_screen(step, 1, volume, 1); }
void fade_from_black(s32 step, s32 volume) { fade_screen(step, 0, volume, 0); }
void fade_from_white(s32 step, s32 volume) { fade_screen(step, 1, volume, 0); }

// The process goes first, so nothing is left stepping a box that is being deleted.
void destroy_fade_box() {
  destroy_rvprocs_pid(FADE_PID);
  delete_fade_boxes();
}

// Covers the screen at once, without a process. Unlike a fading box, this one is also drawn at
// layer 13.
void create_fade_box() {
  destroy_fade_box();
  rvpdata_screen_obj* box =
      load_2d_pfxobj(SEC_SLOT_SYSTEM_ART, FADEBOX_ID, FADEBOX_ART, 0, FADE_LAYER);
  if (box) place_fade_box(box);
}

// ---- 2D alpha --------------------------------------------------------------------------------

namespace {
u8 alpha_byte(f32 alpha) {
  const f32 a = 255 * alpha;
  return u8(trunc_s32(a < 0 ? 0 : a > 255 ? 255 : a));
}

// apply_to_rvlist passes its callback only the item, so the id and alpha wanted travel through
// these two variables, set just before each walk.
s32 set_2dobj_oid = 0;
u8 set_2dobj_alpha = 0;

void obj_set_alpha_by_id(rvhdr* item) {
  // The screen list mixes pictures and text objects; the vtable tells which type the item may be
  // cast to.
  if (item->vtbl == &vtbl_rvpdata_screen_obj) {
    auto* picture = reinterpret_cast<rvpdata_screen_obj*>(item);
    if (picture->id == set_2dobj_oid) pfx_2d_obj_set_alpha(picture, set_2dobj_alpha);
  } else if (item->vtbl == &vtbl_rvpdata_string_obj) {
    auto* obj = reinterpret_cast<rvpdata_string_obj*>(item);
    if (obj->id != set_2dobj_oid) return;
    // A text can consist of several segments, each with its own colour, so the whole chain is
    // changed.
    for (pfxfont_segment* s = &obj->string.first; s; s = s->next) s->colour[3] = set_2dobj_alpha;
  }
}
}  // namespace

void pfx_2d_obj_set_alpha(rvpdata_screen_obj* picture, u8 alpha) {
  if (picture->sprite) set_sprite_alpha(picture->sprite, alpha);
}

void set_screen_obj_alpha(rvpdata_screen_obj* picture, f32 alpha) {
  if (picture) pfx_2d_obj_set_alpha(picture, alpha_byte(alpha));
}

void set_string_obj_alpha(rvpdata_string_obj* obj, f32 alpha) {
  if (obj) obj->string.first.colour[3] = alpha_byte(alpha);
}

void pfx_2d_obj_set_alpha_by_id(s32 id, u8 alpha) {
  set_2dobj_oid = id;
  set_2dobj_alpha = alpha;
  apply_to_rvlist(obj_set_alpha_by_id, &screen_obj_list);
}

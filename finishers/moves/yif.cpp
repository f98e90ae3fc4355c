// yif.cpp -- small effect operations of special moves, bosses and adventure scripts: clone lights
// and lights kept at a point or on a bone, the white flash, the boss's death shake, an animated
// texture on a sub-object, a drink in the hand, objects turned along a direction, scale over time
// and the boomerang held in the hand until it is let go.

#include <bit>
#include <cmath>

#include "audio/game/game_sound.h"
#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "finishers/moves/moves.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/script/rv_cmdscript.h"
#include "scene/art/art.h"
#include "scene/light/light.h"
#include "scene/morph/morph.h"
#include "scene/obj/rv_obj.h"
#include "scene/pipes/pipes.h"
#include "scene/twod/twod.h"

// Starts small processes for moves and scripts, beside helpers that act at once or sleep inside
// the caller. A starter creates a process and fills its payload. The light tracker, the shake and
// the binder then read that payload on each run and return 1 to run again or -1 to end. Payloads
// hold objects as items that are checked before use, so a process ends once its object is gone.
// The boomerang's throw and release share the caller's binder item. This flag is the shake's
// direction; it outlives the process, so a new shake starts the way the last one left it.
s32 moving_up = 1;

namespace {

// Payload of p_yif_point_light_tracker. It must begin with the rvhdr, because new_payload and
// payload cast the process data straight to this type.
struct light_tracker {
  rvhdr hdr;
  item obj;
  item light;
  s32 bone;
};
static_assert(sizeof(light_tracker) == 8 + 20);

// Payload of p_flash_screen; both durations are measured in game_speed units, not in passes of its
// loop.
struct flash_screen {
  rvhdr hdr;
  s32 flashes;
  f32 off_ticks;
  f32 on_ticks;
};

struct death_shake {
  rvhdr hdr;
  item obj;
  f32 amplitude;
  f32 speed;
  // Height of the object when the shake began, and the lower turning point of the movement.
  f32 base;
};
static_assert(sizeof(death_shake) == 8 + 20);

struct obj_binder {
  rvhdr hdr;
  item bound;
  item holder;
  s32 bone;
};
static_assert(sizeof(obj_binder) == 8 + 20);

constexpr s32 WHITE_FADEBOX_OID = 0x2056;
constexpr s32 FLASH_LAYER = 13, FLASH_DRAW_LAYER = 19;
constexpr s32 SND_FLASH_EVEN = 458, SND_FLASH_ODD = 457;
constexpr s32 BRANG_OID = 0xd000;
constexpr s32 CHAR_BOOMERANG = 21;
constexpr s32 DRINK_DONE_FUNCTION = 22;

template <class T>
T* new_payload(rvhdr* data) {
  // A null header is passed on as null, so callers test one pointer for both a failed process and
  // missing data.
  if (!data) return nullptr;
  zero_pdata_payload(sizeof(T), data);
  return reinterpret_cast<T*>(data);
}

template <class T>
T* payload() {
  // Nothing checks the type: a process function must ask for the same T that its starter filled.
  return reinterpret_cast<T*>(apdata);
}

rvobj* live(const item& it) { return as_rvobj(item_check(&it)); }
bool mirrored(const rvobj* o) { return o->frame_flags & RVOBJ_FLIPPED; }

// 1 / sqrt(x) by the bit estimate and two Newton steps.
f32 fast_inverse_sqrt(f32 x) {
  // x must be above 0, so callers test for zero first. For x = 4 the bit estimate is about 0.483,
  // the first step gives about 0.499 and the second about 0.5.
  const f32 half = 0.5f * x;
  f32 y = std::bit_cast<f32>(0x5f375a00u - (std::bit_cast<u32>(x) >> 1));
  y = y * (1.5f - half * y * y);
  y = y * (1.5f - half * y * y);
  return y;
}

// The matrix's axes: at along `at`, up as near (0, 1, 0) as it can be.
void look_along(RVMATRIX* m, const RVVECTOR& at, bool normalise_right) {
  // Leaves m->pos alone. An `at` parallel to world_up makes the cross product zero, so right and
  // up need a direction that is not vertical. Without normalise_right both take the length of the
  // horizontal part of `at`: (0.6, 0.8, 0) gives 0.6.
  const RVVECTOR world_up = {0.0f, 1.0f, 0.0f};
  m->at = at;
  v3_cross_v3(&m->right, &m->at, &world_up);
  if (normalise_right) normalize_v3(&m->right);
  v3_cross_v3(&m->up, &m->right, &m->at);
}

}  // namespace

// ---- Lights ------------------------------------------------------------------------------------

void initialize_clone_lights(const addr32<const light_def>* table) {
  rvobj* me = get_my_plyr_obj();
  // A list that already holds a light means the clone lights exist, so a repeated call adds no
  // second pair.
  if (!table || !me || first_rvhdr(&clone_light_list)) return;
  // The table must have two entries; a null one is skipped.
  for (s32 n = 0; n < 2; ++n) {
    const light_def* def = table[n].get();
    if (!def) continue;
    if (rvobj* light = load_light(def, &clone_light_list, nullptr))
      rv_insert(as_rvhdr(light), &me->attachments);
  }
}

rvobj* yif_spawn_point_light_at_world_pos(const light_def* def, const RVVECTOR* pos) {
  rvobj* light = def ? load_light(def, &point_light_list, nullptr) : nullptr;
  if (!light) return nullptr;
  // Without a position the light stays where load_light put it.
  if (pos) light->pos = *pos;
  update_obj_pos(light);
  return light;
}

rvobj* yif_attach_point_light_to_obj_bone(const light_def* def, rvobj* obj, s32 bone) {
  if (!def || !obj) return nullptr;
  rvobj* light = load_light(def, &point_light_list, nullptr);
  if (!light) return nullptr;
  rvhdr* data = nullptr;
  rvproc* p = _create_rvproc_generic_tinystack(
      PID_YIF_LIGHT_TRACKER, PRIORITY_YIF, p_yif_point_light_tracker, sizeof(light_tracker), &data);
  auto* t = p ? new_payload<light_tracker>(data) : nullptr;
  // In each failing case the light is not on the tracker's owned_list, so destroying the process
  // does not cover it and it is destroyed separately. The caller gets null with neither left
  // behind.
  if (!t || !rv_insert(as_rvhdr(light), &p->owned_list)) {
    if (p) rvhdr_destroy(as_rvhdr(p));
    rvhdr_destroy(as_rvhdr(light));
    return nullptr;
  }
  item_set(&t->obj, as_rvhdr(obj));
  item_set(&t->light, as_rvhdr(light));
  t->bone = bone;
  return light;
}

f32 p_yif_point_light_tracker() {
  auto* t = payload<light_tracker>();
  rvobj* obj = t ? live(t->obj) : nullptr;
  rvobj* light = t ? live(t->light) : nullptr;
  // Losing either the followed object or the light ends the tracking.
  if (!obj || !light) return -1.0f;
  get_bone_world_pos(obj, t->bone, &light->pos);
  update_obj_pos(light);
  return 1.0f;
}

// ---- The white flash ---------------------------------------------------------------------------

void yif_flash_screen(s32 flashes, f32 off_ticks, f32 on_ticks) {
  // Returns at once; the flashing runs in its own process, which has a stack because it sleeps in
  // the middle of its loop.
  rvhdr* data = nullptr;
  rvproc* p = _create_rvproc_generic_tinystack(PID_YIF_FLASH, PRIORITY_YIF, p_flash_screen,
                                               sizeof(flash_screen), &data);
  auto* f = p ? new_payload<flash_screen>(data) : nullptr;
  if (!f) return;
  f->flashes = flashes;
  f->off_ticks = off_ticks;
  f->on_ticks = on_ticks;
}

f32 p_flash_screen() {
  auto* f = payload<flash_screen>();
  if (!f) return -1.0f;
  rvpdata_screen_obj* box =
      load_named_2d_pfxobj_xy(SEC_SLOT_SYSTEM_ART, WHITE_FADEBOX_OID, "WHITE_FADEBOX",
                              SCREEN_OBJ_FADE_BOX, -50, -50, FLASH_LAYER);
  if (!box) return -1.0f;
  // The box can be destroyed while this process sleeps, so it is held as an item and checked again
  // after each sleep before the raw pointer is used.
  item held;
  item_set(&held, &box->hdr);
  box->layer = FLASH_DRAW_LAYER;  // drawn over everything, kept in the list place of layer 13
  box->scale_x = 50.0f;
  box->scale_y = 40.0f;
  snd_req(SND_FLASH_EVEN);
  bool on = true;
  f32 t = 0.0f;
  s32 count = 0;
  // With 2 flashes, on_ticks 3, off_ticks 2 and game_speed 1, the box shows for 3 passes, hides
  // for 2 and shows for 3 more. The count rises when a showing ends, so no hidden phase follows
  // the last one. A count of 0 or less skips the loop.
  while (count < f->flashes) {
    if (!item_check(&held)) return -1.0f;  // taken down by someone else: nothing left to flash
    pfx_2d_obj_set_alpha(box, on ? 255 : 0);
    t += game_speed;
    if (on && t >= f->on_ticks) {
      t = 0.0f;
      on = false;
      ++count;
    } else if (!on && t >= f->off_ticks) {
      t = 0.0f;
      on = true;
      // count is the number of finished flashes, so the second flash takes the odd sound, the
      // third the even one, and so on.
      snd_req(count & 1 ? SND_FLASH_ODD : SND_FLASH_EVEN);
    }
    rvproc_sleep(1.0f);
  }
  if (item_check(&held)) destroy_screen_obj(box);
  return -1.0f;
}

// ---- The boss's death shake --------------------------------------------------------------------

void yif_shake_ember_tyrant(f32 amplitude, f32 speed) {
  // Takes the current height as the base, so it has to be called while the object stands at its
  // resting place.
  rvobj* me = get_my_plyr_obj();
  if (!me) return;
  rvhdr* data = nullptr;
  rvproc* p = _create_rvproc_generic_nostack(PID_YIF_DEATH_SHAKE, PRIORITY_YIF, p_wz_death_shake,
                                             sizeof(death_shake), &data);
  auto* s = p ? new_payload<death_shake>(data) : nullptr;
  if (!s) return;
  item_set(&s->obj, as_rvhdr(me));
  s->amplitude = amplitude;
  s->speed = speed;
  s->base = me->pos.y;
  me->motion |= RVOBJ_POS_CHANGED;
  // The shake sets the height itself, so the grounded and pull-down behaviours are switched off
  // for it.
  me->behaviour &= u8(~(RVOBJ_GROUNDED | RVOBJ_PULL_DOWN));
}

// Removes the process and nothing else: the object keeps the height it had reached and the
// behaviour bits stay cleared.
void yif_stop_ember_tyrant_shake() { destroy_rvprocs_pid(PID_YIF_DEATH_SHAKE); }

f32 p_wz_death_shake() {
  auto* s = payload<death_shake>();
  rvobj* obj = s ? live(s->obj) : nullptr;
  if (!obj) return -1.0f;
  // Moves a fixed step per run and turns only after passing a limit. From base 10 with amplitude 1
  // and speed 0.5 it goes 10.5, 11, 11.5, then down through 10 to 9.5 and up again.
  if (moving_up) {
    obj->pos.y += s->speed;
    if (obj->pos.y - s->base > s->amplitude) moving_up = 0;
  } else {
    obj->pos.y -= s->speed;
    if (obj->pos.y < s->base) moving_up = 1;
  }
  obj->motion |= RVOBJ_POS_CHANGED;
  update_rvobj(obj);
  return 1.0f;
}

// ---- Animated texture, drink, facing -----------------------------------------------------------

void yif_attach_wiff_to_sobj(rvobj* obj, s32 sobj_id, const char* material, const char* texture,
                             sec_slot_handle slot, f32 frame_rate, s32 frame) {
  // Any missing input, or a sub-object that cannot be had, leaves the object as it was.
  rvsobj* sobj = obj ? obj_create_sobjs_by_id(obj, u32(sobj_id)) : nullptr;
  if (!sobj || !material || !texture) return;
  ani_texture_control* control =
      replace_sobj_texture_with_named_wiff(reinterpret_cast<rvhdr*>(sobj), slot, texture, material);
  if (!control) return;
  set_ani_texture_framerate(control, frame_rate);
  set_ani_texture_frame(control, frame);
}

void yif_attach_drink_obj_to_hand(rvobj* drink, const RVVECTOR* offset, const RVVECTOR* angles) {
  rvobj* me = get_my_plyr_obj();
  if (!drink || !me) return;
  // Copies the fighter's light flags so that the drink is lit like the hand holding it.
  drink->light_flags = me->light_flags;
  if (RpClump* clump = drink->clump[0]) specskin_initialize_clump(clump);
  bone_matcher* m = start_bone_matcher(me, YIF_DRINK_HAND_BONE, drink, 0, 0.0f);
  if (!m) return;
  m->flags_a |= BM_CHILD_ON_PARENT_BONE;
  rvbone* b = obj_bone(drink, 0);
  // The rotation is stored twice, as the bone's local matrix and as its quaternion; both must be
  // written together to agree.
  if (angles && b && b->local) {
    YXZ_angles_to_RVMATRIX(angles, b->local.get());
    YXZ_angles_to_quat(angles, &b->local_rot);
  }
  if (offset) bone_matcher_parent_set_offset(m, offset);
}

void yif_destroy_drink_obj_in_hand() {
  // The drink is not destroyed here. In an adventure fight the script of player number 1 is told
  // by running its function DRINK_DONE_FUNCTION.
  if (mode_of_play != MODE_OF_PLAY_ADVENTURE_FIGHT) return;
  rvpdata_plyr* second = get_plyr_pdata_plyr_num(1);
  if (cmo* script = second ? plyr_pdata_get_cmo(second) : nullptr)
    one_shot_script_func(script, DRINK_DONE_FUNCTION, 1);
}

void yif_face_obj(rvobj* obj, const RVVECTOR* dir) {
  RVMATRIX* m = obj && dir ? obj->matrix.get() : nullptr;
  if (!m) return;
  const f32 length_squared = dir->x * dir->x + dir->y * dir->y + dir->z * dir->z;
  RVVECTOR at = {0.0f, 0.0f, 0.0f};
  // A zero direction must not reach the inverse square root; `at` then stays zero.
  if (length_squared > 0.0f) {
    const f32 k = fast_inverse_sqrt(length_squared);
    at = {dir->x * k, dir->y * k, dir->z * k};
  }
  look_along(m, at, false);
}

void yif_setup_kiss_emitter_obj(rvobj* emitter) {
  rvobj* me = get_my_plyr_obj();
  RVMATRIX* m = emitter && me ? emitter->matrix.get() : nullptr;
  if (!m) return;
  RVVECTOR hand, chest, at;
  // A mirrored fighter has the hand on the other side, hence the other bone.
  get_bone_world_pos(me, mirrored(me) ? 25 : 24, &hand);
  get_bone_world_pos(me, 13, &chest);
  // The emitter faces along the line from the chest to the hand. This line may tilt up or down, so
  // look_along is asked to normalise right.
  v3_sub_v3(&at, &hand, &chest);
  normalize_v3(&at);
  look_along(m, at, true);
  m->pos = hand;
}

// ---- Scale over time ---------------------------------------------------------------------------

void obj_scale_over_time(rvobj* obj, const RVVECTOR* target, f32 ticks) {
  // Sleeps in the caller, so it must be called from a process that is able to sleep, and it
  // returns when the scaling is over.
  if (!obj || !target) return;
  item held;
  item_set(&held, as_rvhdr(obj));
  obj->motion |= RVOBJ_SCALE;
  const f32 span = ticks * game_speed;
  const RVVECTOR step = {(target->x - obj->scale.x) / span, (target->y - obj->scale.y) / span,
                         (target->z - obj->scale.z) / span};
  // At game_speed 1, going from scale 1 to 2 in 10 ticks takes nine steps of 0.1, and the
  // assignment after the loop lands exactly on the target. With ticks at 1 or below the target is
  // set at once.
  while (ticks > 1.0f) {
    f32* s = &obj->scale.x;
    const f32* d = &step.x;
    // A component that would drop below 0 is held at 0.
    for (s32 k = 0; k < 3; ++k) s[k] = s[k] + d[k] < 0.0f ? 0.0f : s[k] + d[k];
    rvproc_sleep(1.0f);
    if (!item_check(&held)) return;  // the object went while the caller slept
    ticks -= game_speed;
  }
  obj->scale = *target;
}

// ---- The boomerang -----------------------------------------------------------------------------

void yif_start_vessaly_boomerang_throw(item* binder, item* boomerang) {
  // Can be called again while the boomerang is held: a live model and a live binder process are
  // reused, and the binding is written afresh.
  rvpdata_plyr* me = get_my_plyr_pdata();
  rvobj* me_obj = get_my_plyr_obj();
  if (!binder || !boomerang || !me || !me_obj || me->character != CHAR_BOOMERANG) return;
  rvobj* b = live(*boomerang);
  if (!b) {
    b = load_named_model_for_player("BRANG", me->plyr_num, BRANG_OID, 0);
    if (!b) return;
    insert_fgnd_rvobj(b);
    item_set(boomerang, as_rvhdr(b));
  }
  b->motion |= RVOBJ_POS_SET | RVOBJ_POS_CHANGED | RVOBJ_ANG_SET | RVOBJ_ANG_CHANGED;
  // Stops any spin left from an earlier release, so the boomerang keeps its angle in the hand.
  b->motion &= u8(~RVOBJ_ANG_VEL);
  auto* process = reinterpret_cast<rvproc*>(item_check(binder));
  if (!process) {
    rvhdr* data = nullptr;
    process = _create_rvproc_generic_nostack(PID_YIF_BINDER, PRIORITY_YIF, p_bind_obj_to_obj_bone,
                                             sizeof(obj_binder), &data);
    if (!new_payload<obj_binder>(data)) return;
    item_set(binder, as_rvhdr(process));
  }
  auto* d = reinterpret_cast<obj_binder*>(pdata_of_proc(process));
  if (!d) return;
  item_set(&d->bound, as_rvhdr(b));
  item_set(&d->holder, as_rvhdr(me_obj));
  d->bone = mirrored(me_obj) ? 26 : 27;
}

void yif_release_vessaly_boomerang(item* binder) {
  // Without a live binder nothing happens, so a second release has no effect.
  auto* process = binder ? reinterpret_cast<rvproc*>(item_check(binder)) : nullptr;
  if (!process) return;
  auto* d = reinterpret_cast<obj_binder*>(pdata_of_proc(process));
  if (rvobj* b = d ? live(d->bound) : nullptr) {
    // Turns the spin back on that the throw switched off, here about the x axis.
    b->motion |= RVOBJ_ANG_SET | RVOBJ_ANG_CHANGED | RVOBJ_ANG_VEL;
    b->ang_vel.x = 0.3f;
  }
  // Ending the process is what lets go: the boomerang stays in the scene and is no longer moved to
  // the hand.
  rvhdr_destroy(as_rvhdr(process));
  item_clear(binder);
}

f32 p_bind_obj_to_obj_bone() {
  auto* d = payload<obj_binder>();
  rvobj* bound = d ? live(d->bound) : nullptr;
  rvobj* holder = d ? live(d->holder) : nullptr;
  // Ends when either the boomerang or its holder is gone.
  if (!bound || !holder) return -1.0f;
  get_bone_world_pos(holder, d->bone, &bound->pos);
  bound->motion |= RVOBJ_POS_CHANGED;
  update_rvobj(bound);
  return 1.0f;
}

// fades.cpp -- scene objects that fade away or pulse, short-lived point lights, the light kept
// turned toward the camera, the lightning bolt and the clearing of the fight display before a
// finisher. Each process sleeps one tick at a time while it works and dies when done; those of
// the arena also die as soon as there is no background object.

#include <algorithm>
#include <numbers>

#include "arenas/bgnd/bgnd.h"
#include "arenas/bgnd/bgnd_local.h"
#include "audio/game/game_sound.h"
#include "combat/lifebars/lifebars.h"
#include "fight/camera/camera.h"
#include "fight/collision/collision.h"
#include "fight/util/util.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/proc/rv_proc.h"
#include "scene/art/art.h"
#include "scene/light/light.h"
#include "scene/obj/rv_obj.h"
#include "scene/twod/twod.h"

const bgnd_flash lightning_alpha[] = {{255, 6}, {0, 4}, {255, 3}, {0, 2},
                                      {255, 3}, {0, 1}, {-1, -1}};

namespace {

constexpr f32 SLEEP_TICK = 1.0f, DIE = -1.0f;

struct fade_data {
  rvhdr hdr;
  item sobj;
  f32 step;
  s32 done;
  f32 alpha;
  s32 alpha_int;
};

struct point_light_data {
  rvhdr hdr;
  s32 ticks;
  item light;
  f32 rate;
};

// Modulates the sub-object's geometry by its material colour and sorts it as translucent.
void make_fadeable(rvsobj* s) {
  if (RpGeometry* g = RpAtomicGetGeometry(s->atomic)) g->flags |= rpGEOMETRYMODULATEMATERIALCOLOR;
  sobj_set_transl_flag(s);
}

// Alpha and specular of every material of its atomic set to the same integer.
void apply_alpha(rvsobj* s, s32 alpha) {
  if (!s->atomic) return;
  set_atomic_material_alpha(s->atomic, u8(std::clamp(alpha, 0, 255)));
  set_atomic_material_specular(s->atomic, alpha);
}

rvsobj* data_sobj(const item& it) { return reinterpret_cast<rvsobj*>(item_check(&it)); }

// A tiny-stack process of the arena's kind with zeroed data of `bytes`, on the owner's clean-up
// list; null when it cannot be made.
template <class T>
T* start(rvproc_entry* entry, rvobj* owner) {
  rvhdr* data = nullptr;
  rvproc* p =
      _create_rvproc_generic_tinystack(BGND_PID_FADE, BGND_FADE_PRIORITY, entry, sizeof(T), &data);
  if (!p) return nullptr;
  zero_pdata_payload(sizeof(T), data);
  if (owner) rv_insert(&p->hdr, &owner->further_list);
  return reinterpret_cast<T*>(data);
}

// The pulse of a sub-object of `owner`; `with_bgnd` makes it die without a background object.
bgnd_pulse_data* start_pulse(rvobj* owner, s32 id, bool with_bgnd, s32 visible, s32 hidden,
                             s32 min_alpha, s32 max_alpha, f32 fade_in, f32 fade_out) {
  rvsobj* s = owner ? obj_find_sobj_by_id(owner, u32(id)) : nullptr;
  if (!s || !s->atomic) return nullptr;
  build_sine_table();
  bgnd_pulse_data* d =
      start<bgnd_pulse_data>(with_bgnd ? p_bgnd_pulsate_object : p_pulsate_object, owner);
  if (!d) return nullptr;
  make_fadeable(s);
  item_set(&d->sobj, &s->hdr);
  d->visible_ticks = u32(visible);
  d->hidden_ticks = u32(hidden);
  d->fade_in = fade_in;
  d->fade_out = fade_out;
  d->counter = u32(visible);
  d->phase = BGND_PULSE_VISIBLE;
  d->min_alpha = u32(min_alpha);
  d->max_alpha = u32(max_alpha);
  d->alpha = f32(max_alpha);
  d->alpha_int = max_alpha;
  d->min_scale[0] = d->min_scale[1] = d->max_scale[0] = d->max_scale[1] = 1.0f;
  return d;
}

// Entry k of the sine table for the alpha's place between the bounds; false for equal bounds,
// which have no places between them. A pair of reversed bounds gives the quotient 0 (entry 0).
bool pulse_sine(const bgnd_pulse_data* d, f32* s) {
  const u32 span = d->max_alpha - d->min_alpha;
  if (span == 0) return false;
  const f32 k = (d->alpha - f32(d->min_alpha)) * f32(256u / span);
  *s = soul_sine[std::clamp(s32(k), 0, SOUL_SINE_ENTRIES - 1)];
  return true;
}

// One tick of a pulse: the phases, the alpha and the scale that follows it.
f32 pulse_step(bgnd_pulse_data* d) {
  rvsobj* s = data_sobj(d->sobj);
  if (!s || !s->atomic) return DIE;
  if (!(RpAtomicGetFlags(s->atomic) & rpATOMICRENDER)) {
    // Hidden by another verb: transparent until it is shown again, then it fades in.
    d->phase = BGND_PULSE_HIDDEN;
    d->counter = 1;
    d->alpha = 0.0f;
    d->alpha_int = 0;
    apply_alpha(s, 0);
    return SLEEP_TICK;
  }
  if (--d->counter == 0) {
    switch (d->phase) {
      case BGND_PULSE_VISIBLE:
        d->phase = BGND_PULSE_FADING_OUT;
        d->counter = BGND_PULSE_FADE_COUNTER;
        break;
      case BGND_PULSE_FADING_OUT:
        d->phase = BGND_PULSE_HIDDEN;
        d->counter = d->hidden_ticks;
        break;
      case BGND_PULSE_HIDDEN:
        d->phase = BGND_PULSE_FADING_IN;
        d->counter = BGND_PULSE_FADE_COUNTER;
        break;
      default:
        d->phase = BGND_PULSE_VISIBLE;
        d->counter = d->visible_ticks;
        break;
    }
    return SLEEP_TICK;
  }
  const f32 lo = f32(d->min_alpha), hi = f32(d->max_alpha);
  const f32 span_x = d->max_scale[0] - d->min_scale[0], span_y = d->max_scale[1] - d->min_scale[1];
  f32 sine = 0.0f;
  if (d->phase == BGND_PULSE_FADING_OUT) {
    if (d->alpha > lo + d->fade_out) {
      d->alpha -= d->fade_out;
    } else {
      d->alpha = lo;
      d->counter = 1;
    }
    if (d->alpha > lo && pulse_sine(d, &sine)) {
      if (s->scale.x > d->min_scale[0]) s->scale.x = s->scale.z = d->min_scale[0] + sine * span_x;
      if (s->scale.y > d->min_scale[1]) s->scale.y = d->min_scale[1] + sine * span_y;
    }
  } else if (d->phase == BGND_PULSE_FADING_IN) {
    d->alpha += d->fade_in;
    if (d->alpha < lo) d->alpha += d->fade_in;
    if (d->alpha >= hi) {
      d->alpha = hi;
      d->counter = 1;
    }
    if (d->alpha >= lo && d->alpha < hi) {
      if (pulse_sine(d, &sine)) {
        if (s->scale.x < d->max_scale[0]) s->scale.x = s->scale.z = d->min_scale[0] + sine * span_x;
        if (s->scale.y < d->max_scale[1]) s->scale.y = d->min_scale[1] + sine * span_y;
      }
    } else if (d->alpha < lo) {
      s->scale.x = s->scale.z = d->min_scale[0];
    }
  } else {
    return SLEEP_TICK;
  }
  d->alpha_int = s32(d->alpha);
  apply_alpha(s, d->alpha_int);
  return SLEEP_TICK;
}

}  // namespace

// ---- Fades and pulses ---------------------------------------------------------------------------

f32 p_bgnd_fade_object() {
  auto* d = reinterpret_cast<fade_data*>(apdata);
  rvsobj* s = d ? data_sobj(d->sobj) : nullptr;
  if (!s || !retrieve_bgnd_obj()) return DIE;
  if (d->alpha > d->step) {
    d->alpha -= d->step;
  } else {
    d->alpha = 0.0f;
    d->done = 1;
  }
  d->alpha_int = s32(d->alpha);
  apply_alpha(s, d->alpha_int);
  if (d->alpha == 0.0f) {
    hide_sobj(s);
    return DIE;
  }
  return SLEEP_TICK;
}

void bgnd_fade_object(s32 id, f32 step) {
  rvobj* bg = retrieve_bgnd_obj();
  rvsobj* s = bg ? obj_find_sobj_by_id(bg, u32(id)) : nullptr;
  if (!s || !s->atomic) return;
  fade_data* d = start<fade_data>(p_bgnd_fade_object, bg);
  if (!d) return;
  make_fadeable(s);
  item_set(&d->sobj, &s->hdr);
  d->step = step;
  d->alpha = 255.0f;
  d->alpha_int = 255;
}

f32 p_bgnd_pulsate_object() {
  auto* d = reinterpret_cast<bgnd_pulse_data*>(apdata);
  return d && retrieve_bgnd_obj() ? pulse_step(d) : DIE;
}

f32 p_pulsate_object() {
  auto* d = reinterpret_cast<bgnd_pulse_data*>(apdata);
  return d ? pulse_step(d) : DIE;
}

void bgnd_pulsate_object(s32 id, s32 visible, s32 hidden, f32 fade_in, f32 fade_out) {
  if (bgnd_pulse_data* d =
          start_pulse(retrieve_bgnd_obj(), id, true, visible, hidden, 0, 255, fade_in, fade_out)) {
    rvsobj* s = data_sobj(d->sobj);
    sobj_set_priority(s, BGND_PULSE_PRIORITY);
    s->z_offset = BGND_PULSE_Z_OFFSET;
  }
}

void bgnd_pulsate_object_with_caps(s32 id, s32 visible, s32 hidden, s32 min_alpha, s32 max_alpha,
                                   f32 fade_in, f32 fade_out) {
  start_pulse(retrieve_bgnd_obj(), id, true, visible, hidden, min_alpha, max_alpha, fade_in,
              fade_out);
}

void bgnd_pulsate_object_with_caps_and_scale(s32 id, s32 visible, s32 hidden, s32 min_alpha,
                                             s32 max_alpha, f32 fade_in, f32 fade_out, f32 spare_1,
                                             f32 spare_2, f32 min_x, f32 min_y, f32 max_x,
                                             f32 max_y) {
  bgnd_pulse_data* d = start_pulse(retrieve_bgnd_obj(), id, true, visible, hidden, min_alpha,
                                   max_alpha, fade_in, fade_out);
  if (!d) return;
  d->spare[0] = spare_1;
  d->spare[1] = spare_2;
  d->min_scale[0] = min_x;
  d->min_scale[1] = min_y;
  d->max_scale[0] = max_x;
  d->max_scale[1] = max_y;
  rvsobj* s = data_sobj(d->sobj);
  s->scale = {1.0f, 1.0f, 1.0f};
  s->motion |= RVOBJ_SCALE;
}

void pulsate_object(rvobj* obj, s32 id, s32 visible, s32 hidden, f32 fade_in, f32 fade_out) {
  start_pulse(obj, id, false, visible, hidden, 0, 255, fade_in, fade_out);
}

// ---- Point lights -------------------------------------------------------------------------------

f32 p_bgnd_point_light_life_span() {
  auto* d = reinterpret_cast<point_light_data*>(apdata);
  if (!d || !retrieve_bgnd_obj()) return DIE;
  rvhdr* light = item_check(&d->light);
  if (!light) return DIE;
  if (d->ticks > 0) {
    --d->ticks;
    return SLEEP_TICK;
  }
  if (d->rate != 0.0f && !adjust_point_light_associated_with_obj_radius(as_rvobj(light), d->rate))
    return SLEEP_TICK;
  rvhdr_destroy(light);
  return DIE;
}

rvobj* bgnd_place_point_light_for_ticks(const light_def* def, s32 ticks, s32 toward, f32 rate) {
  if (!def) return nullptr;
  // A copy: the script's definition stays as written, so a second call places the same light.
  light_def placed = *def;
  if (toward & 1) {
    RVVECTOR perp = tightrope_perp_uv;
    const rvobj* cam = camera_object();
    if (cam) {
      RVVECTOR to_light;
      v3_sub_v3(&to_light, &placed.point.position, &cam->pos);
      if (xz_dot_xz(&perp, &to_light) > 0.0f) perp = {-perp.x, -perp.y, -perp.z};
    }
    v3_add_v3_scaled(&placed.point.position, &placed.point.position, &perp,
                     0.5f * placed.point.radius);
  }
  rvobj* light = load_light(&placed, &point_light_list, nullptr);
  if (!light) return nullptr;
  point_light_data* d = start<point_light_data>(p_bgnd_point_light_life_span, nullptr);
  if (d) {
    d->ticks = ticks;
    item_set(&d->light, &light->hdr);
    d->rate = rate;
  }
  return light;
}

f32 p_track_cam_ang_y_light() {
  // A tracking process has a stack of its own: the start angle stays in this frame while the
  // process sleeps a tick at a time where it stands.
  if (!light_obj) return DIE;
  const f32 start_angle = light_obj->ang.y;
  while (light_obj) {
    if (const rvobj* cam = camera_object()) {
      light_obj->ang.y = cam->ang.y - std::numbers::pi_v<f32> + start_angle;
      light_obj->motion |= RVOBJ_ANG_CHANGED;
      update_rvobj(light_obj);
    }
    rvproc_sleep(SLEEP_TICK);
  }
  return DIE;
}

// ---- The lightning bolt -------------------------------------------------------------------------

namespace {

struct bolt_data {
  rvhdr hdr;
  RVVECTOR pos;  // y: the floor when the strike was called
  sec_slot_handle slot;
  item bolt;
  s32 step;   // BOLT_*
  s32 flash;  // the next row of lightning_alpha
  s32 alpha;  // of the fade-out
};

enum : s32 { BOLT_WAIT, BOLT_APPEAR, BOLT_FLASH, BOLT_FADE, BOLT_END };

}  // namespace

f32 p_lightning_strike_effect() {
  auto* d = reinterpret_cast<bolt_data*>(apdata);
  if (!d) return DIE;
  rvobj* bolt = reinterpret_cast<rvobj*>(item_check(&d->bolt));
  switch (d->step) {
    case BOLT_WAIT: d->step = BOLT_APPEAR; return f32(BGND_BOLT_DELAY_TICKS);
    case BOLT_APPEAR: {
      bolt = load_named_model_from_slot(d->slot, BGND_BOLT_MODEL, BGND_PID_BOLT, 0);
      if (!bolt) return DIE;
      item_set(&d->bolt, &bolt->hdr);
      snd_req(BGND_BOLT_SOUND);
      insert_fgnd_rvobj(bolt);
      obj_set_pos(bolt, &d->pos);
      rvsobj* s = obj_create_sobjs_by_id(bolt, 1);
      if (s) {
        s->render |= RVSOBJ_NO_ZWRITE;
        sobj_set_priority(s, BGND_BOLT_PRIORITY);
      }
      update_obj_pos(bolt);
      d->alpha = 255;
      if (!s) {
        d->step = BOLT_FADE;
        return 0.0f;
      }
      shake_camera(2, 0.02f);
      s->render |= RVSOBJ_FACE_CAMERA;
      d->step = BOLT_FLASH;
      return 0.0f;
    }
    case BOLT_FLASH: {
      const bgnd_flash& f = lightning_alpha[d->flash];
      if (f.alpha < 0) {
        d->step = BOLT_FADE;
        return 0.0f;
      }
      if (bolt) obj_set_sobj_alpha(bolt, 1, u8(f.alpha));
      ++d->flash;
      return f32(f.ticks);
    }
    case BOLT_FADE:
      if (d->alpha <= 0) {
        d->step = BOLT_END;
        return 0.0f;
      }
      if (bolt) obj_set_sobj_alpha(bolt, 1, u8(d->alpha));
      d->alpha -= BGND_BOLT_FADE_STEP;
      return SLEEP_TICK;
    default: item_destroy(&d->bolt); return DIE;
  }
}

void do_lightning_strike(const plyr_info_struct* info, const RVVECTOR* pos) {
  if (!info || !pos) return;
  rvhdr* data = nullptr;
  if (!_create_rvproc_generic_tinystack(BGND_PID_BOLT, BGND_FADE_PRIORITY,
                                        p_lightning_strike_effect, sizeof(bolt_data), &data))
    return;
  zero_pdata_payload(sizeof(bolt_data), data);
  auto* d = reinterpret_cast<bolt_data*>(data);
  d->pos = {pos->x, g_game_info.bgnd.ground_height, pos->z};
  d->slot = info->plyr_num == 0 ? BGND_BOLT_SLOT_1 : BGND_BOLT_SLOT_2;
}

// ---- The fight display before a finisher -------------------------------------------------------

void setup_screen_for_endstrike() {
  proc_create(p_move_pbars_off_screen, BGND_PID_PBARS_OFF);
  SERVICE(bgnd_services, kill_all_fstyle_signs)();
  del_string_obj_by_id(BGND_FIGHT_TEXT_ID);
}

// particle.cpp -- an effect's frame (frame slots, emitter world position, visibility, stream
// memory), the run of an ordinary effect, and the closed-form parametric effects.

#include "particles/core/particle_local.h"

#include "renderkit/rpworld.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

// Runs effects one frame at a time. pfx_frame_begin picks the next frame slot, swaps the stream
// sets and locks pool memory, and pfx_frame_end stores the live count and gives back what was not
// used. Between the two, pfx_run lets emitters add particles and then takes the behaviours in
// order, each packed behind the one before. Parametric effects instead keep births in a ring of
// slots, from which pfx_parametric_update computes each particle afresh from its age. This pointer
// is set only while pfx_run works through the behaviours.
pfx_effect* g_current_effect;

namespace {

// Empties the effect for a frame without stream memory; emitters keep their schedules.
void drop_particles(pfx_effect* effect) {
  // The behaviour counts must go along with the live count, or the next update would carry over
  // particles from streams that had no memory.
  effect->live_particles = 0;
  for (s32 i = 0; i < effect->behavior_count; ++i) {
    pfx_behavior_rec* b = pfx_behavior(effect, i);
    b->count = 0;
    b->added = 0;
  }
}

bool is_visible(const pfx_effect* effect) {
  if (effect->state & PFX_STATE_HIDDEN) return false;
  const RwCamera* camera = pfxsystem_globals.cull_camera;
  // Without the cull flag or a camera there is nothing to test against, so the effect counts as
  // visible. A sphere that only touches the frustum is visible too.
  if (!(effect->state & PFX_STATE_CULL) || !camera) return true;
  const RVVECTOR& c = effect->field_203;
  const RwSphere sphere = {{c.x, c.y, c.z}, effect->bounding_radius};
  return RwCameraFrustumTestSphere(camera, &sphere) != rwSPHEREOUTSIDE;
}

f32 blend(f32 a, f32 b, f32 f) { return (1.0f - f) * a + f * b; }
pfx_color blend(pfx_color a, pfx_color b, f32 f) { return blend_color(a, b, f); }

// Sample of a curve at u (0 to 1 over the particle's life), blended between neighbours; on a
// sample exactly (the last one, or a curve of one) the next one is not read.
template <class T>
T sample_curve(const T* samples, s32 length, f32 u) {
  length = std::min(length, PFX_CURVE_SAMPLES);
  if (length <= 0) return {};
  // Five samples and u = 0.3 give x = 1.2, so the result is 0.8 of sample 1 plus 0.2 of sample 2.
  const f32 x = u * static_cast<f32>(length - 1);
  const s32 i = std::clamp(trunc_s32(x), 0, length - 1);
  const f32 f = x - static_cast<f32>(i);
  if (f == 0.0f || i + 1 >= length) return samples[i];
  return blend(samples[i], samples[i + 1], f);
}

// One output field of the parametric update: this frame's render stream, element by element.
field_cursor output(pfx_effect* effect, pfx_field_id field) {
  return {static_cast<u8*>(pfx_get_field(effect, -2, field)), effect->frame_slots[0].render_stride};
}

}  // namespace

s32 pfx_frame_begin(pfx_effect* effect) {
  effect->previous_slot = effect->slot;
  effect->slot = (effect->slot + 1) % 3;
  // Slots are reused every third frame, so the old count is cleared until pfx_frame_end stores the
  // new one.
  effect->frame_slots[effect->slot].live = 0;
  pfxmetrics_event(effect->metrics, PFX_METRICS_FRAME_BEGIN);

  if (pfx_emitter_rec* e = pfx_get_emitter(effect, 0)) {
    if (const RVMATRIX* m = e->transform)
      p3_x_mat(&effect->field_203, &e->position, m);
    else
      effect->field_203 = e->position;
  }

  // Must follow the update of field_203, which is the centre of the sphere tested.
  effect->state |= PFX_STATE_VISIBLE;
  if (!is_visible(effect)) effect->state &= ~PFX_STATE_VISIBLE;

  pfx_stream_set* previous = effect->previous;
  pfx_stream_set* current = effect->current;
  // A render stride of 0 marks the first frame. Both sets are filled because they trade places
  // every frame.
  if (previous->stream[PFX_STREAM_RENDER].stride == 0) {
    for (pfx_stream_set* set : {previous, current}) {
      set->stream[PFX_STREAM_RENDER].stride = pfx_get_struct_size(effect, PFX_POSITION);
      set->stream[PFX_STREAM_PROPERTY].stride = pfx_get_struct_size(effect, PFX_VELOCITY);
    }
  }
  // What was written last frame becomes this frame's source, and the older set is reused for
  // writing.
  std::swap(previous, current);
  effect->previous = previous;
  effect->current = current;
  const s32 max = effect->max_particles;
  // Room is locked for the maximum, since the number of survivors and births is not yet known.
  current->stream[PFX_STREAM_PROPERTY].base =
      streampool_lock(PFX_POOL_PROPERTY, stream_bytes(max, effect->property_stride));
  current->stream[PFX_STREAM_RENDER].base =
      streampool_lock(PFX_POOL_RENDER, stream_bytes(max, effect->frame_slots[0].render_stride));

  // pfx_frame_end returns early while this flag is set, so it is lifted for this one call to
  // unlock the pools now. With the flag back, the call at the end of the frame only stores the
  // live count.
  if (effect->state & PFX_STATE_COMMIT_AT_BEGIN) {
    effect->state &= ~PFX_STATE_COMMIT_AT_BEGIN;
    pfx_frame_end(effect);
    effect->state |= PFX_STATE_COMMIT_AT_BEGIN;
  }
  // One lock may have succeeded where the other failed, so the caller must still call
  // pfx_frame_end after a result of 1, as pfx_run does.
  if (!current->stream[PFX_STREAM_PROPERTY].base || !current->stream[PFX_STREAM_RENDER].base) {
    drop_particles(effect);
    return 1;
  }
  return 0;
}

void update_live_particles(pfx_effect* effect) {
  effect->frame_slots[effect->slot].live = effect->live_particles;
}

void pfx_frame_end(pfx_effect* effect) {
  update_live_particles(effect);
  if (effect->state & PFX_STATE_COMMIT_AT_BEGIN) return;
  // Only the part in use is committed, leaving the rest of the reservation to later effects,
  // unless the effect asks to keep all of it.
  const s32 n =
      effect->state & PFX_STATE_KEEP_RESERVATION ? effect->max_particles : effect->live_particles;
  const pfx_stream_set* current = effect->current;
  // A pool whose lock failed belongs to whichever effect holds it.
  if (current->stream[PFX_STREAM_RENDER].base)
    streampool_unlock(PFX_POOL_RENDER, stream_bytes(n, effect->frame_slots[0].render_stride));
  if (current->stream[PFX_STREAM_PROPERTY].base)
    streampool_unlock(PFX_POOL_PROPERTY, stream_bytes(n, effect->property_stride));
}

void pfx_run(pfx_effect* effect, f32 dt) {
  effect->time += dt;
  if (pfx_frame_begin(effect)) {
    g_current_effect = nullptr;
    effect->live_particles = 0;
    pfx_frame_end(effect);
    return;
  }
  pfx_behaviors_frame_begin(effect);
  for (s32 i = 0; i < effect->emitter_count; ++i) pfx_emitter_run_frame(effect, i, dt);

  pfxmetrics_event(effect->metrics, PFX_METRICS_BEHAVIOR_BEGIN);
  g_current_effect = effect;
  s32 total = 0;
  for (s32 i = 0; i < effect->behavior_count; ++i) {
    pfx_behavior_rec* b = pfx_behavior(effect, i);
    pfx_behavior_rec* next = pfx_behavior(effect, i + 1);
    // The order is fixed: initial instructions need the newcomers still counted apart in added,
    // and the kill pass must see old and new particles together. With 10 carried and 3 added, the
    // kill pass tests 13.
    _pfxvm_execute_initial_behavior(b, dt);
    pfxvm_execute_behavior_update(b, dt);
    b->count += b->added;
    b->added = 0;
    pfxvm_execute_behavior_kill(b);
    // Only after the kill pass is the number of survivors known, and the next behaviour's
    // particles start right behind them. The last behaviour has no successor.
    if (next) behavior_adjust_streams(b, next);
    total += b->count;
  }
  g_current_effect = nullptr;
  effect->live_particles = total;
  pfxmetrics_event(effect->metrics, PFX_METRICS_BEHAVIOR_END);
  pfx_behaviors_frame_end(effect);
  pfx_frame_end(effect);
}

void pfx_parametric_spawn(pfx_effect* effect, f32 dt) {
  pfx_parametric_block* block = effect->parametric;
  if (!block || block->slot_count <= 0) return;
  pfxmetrics_event(effect->metrics, PFX_METRICS_EMIT_BEGIN);
  pfx_parametric_slot* slots = pfx_parametric_slots(block);
  s32 i = std::clamp(block->next_slot, 0, block->slot_count - 1);
  // The live count is borrowed as a slot index during the births, so the real value is kept here
  // and restored with the births added after each emitter.
  const s32 live_before = effect->live_particles;
  s32 born = 0;
  for (s32 k = 0; k < effect->emitter_count; ++k) {
    pfx_emitter_rec* e = pfx_get_emitter(effect, k);
    const s32 n = _pfx_emitter_get_birthcount(e, effect, dt);
    spawn_program program;
    prepare_spawn(&program, effect, e);
    for (s32 j = 0; j < n; ++j) {
      pfx_parametric_slot& slot = slots[i];
      slot.birth_time = effect->time;
      if (const RVMATRIX* m = e->transform)
        p3_x_mat(&slot.start, &e->position, m);
      else
        slot.start = e->position;
      // The program's parametric fields resolve to slot 0 plus the live count's slots.
      effect->live_particles = i;
      spawn_particle(program, effect, i);
      // Slots form a ring, so births beyond its size overwrite earlier ones: with 4 slots, slot 3
      // is followed by slot 0.
      i = i + 1 == block->slot_count ? 0 : i + 1;
    }
    born += n;
    effect->live_particles = live_before + born;
    e->births_this_cycle += n;
  }
  block->next_slot = i;
  pfxmetrics_event(effect->metrics, PFX_METRICS_EMIT_END);
}

void pfx_parametric_update(pfx_effect* effect) {
  pfx_parametric_block* block = effect->parametric;
  if (!block || effect->time == 0.0f || effect->live_particles == 0) return;
  pfxmetrics_event(effect->metrics, PFX_METRICS_BEHAVIOR_BEGIN);
  const u32 mask = effect->render_mask;
  const u8 options = effect->render_options2;
  // An option for per-slot rotation or size needs that field in the render stream; without it the
  // update stops here.
  if (((options & PFX_RO2_PARAM_ROTATION) && !(mask & PFX_RF_ROTATION)) ||
      ((options & PFX_RO2_PARAM_SIZE) && !(mask & PFX_RF_SIZE)))
    return;

  // A null base marks an output field the effect does not have, and the loop below skips it.
  const field_cursor none = {nullptr, 0};
  const pfx_texture_anim& anim = effect->texanim;
  const field_cursor position = output(effect, PFX_POSITION);
  const field_cursor size = mask & PFX_RF_SIZE ? output(effect, PFX_SIZE) : none;
  const field_cursor rotation = mask & PFX_RF_ROTATION ? output(effect, PFX_ROTATION) : none;
  const field_cursor color = mask & PFX_RF_COLOR ? output(effect, PFX_COLOR) : none;
  const field_cursor uv =
      anim.frames && (mask & PFX_RF_TEXCOORD) ? output(effect, PFX_TEXCOORD) : none;
  if (!position.base) return;

  const pfx_parametric_slot* slots = pfx_parametric_slots(block);
  const f32 lifetime = block->lifetime;
  s32 drawn = 0;
  for (s32 s = 0; s < block->slot_count; ++s) {
    const pfx_parametric_slot& slot = slots[s];
    const f32 a = effect->time - slot.birth_time;
    // A slot with birth time 0 has never been used. A particle exactly at its lifetime is still
    // drawn, with u = 1.
    if (a > lifetime || !(slot.birth_time > 0.0f)) continue;
    // Drag scales the whole displacement, not each step: a base of 0.5 at age 2 gives k = 0.25, so
    // velocity counts for k * a = 0.5 ticks.
    const f32 k = block->drag_base != 0.0f ? std::pow(block->drag_base, a) : 1.0f;
    const f32 u = lifetime > 0.0f ? a / lifetime : 0.0f;
    RVVECTOR p;
    add_scaled(&p, &slot.start, &slot.velocity, k * a);
    add_scaled(&p, &p, &block->acceleration, k * a);
    p.y += k * a * a * block->vertical_acceleration;
    // Skipped particles keep their slot and are tested again next frame, because the slots are
    // only read here.
    if (!(p.y > block->lowest_height)) continue;

    *at<RVVECTOR>(position[drawn]) = p;
    // Output is indexed by drawn, not by slot, so the elements stay packed. A base size of 2 with
    // growth 0.1 gives 2.5 at age 5.
    if (size.base) {
      *at<f32>(size[drawn]) = (options & PFX_RO2_PARAM_SIZE
                                   ? slot.size
                                   : sample_curve(block->size_curve, block->size_curve_length, u)) +
                              a * block->size_growth;
    }
    if (rotation.base) {
      f32 r;
      // Rotation by age wins when both options are set; the curve is used when neither is.
      if (options & PFX_RO2_ROTATION_BY_AGE)
        r = a * slot.rotation;
      else if (options & PFX_RO2_PARAM_ROTATION)
        r = slot.rotation;
      else
        r = sample_curve(block->rotation_curve, block->rotation_curve_length, u);
      *at<f32>(rotation[drawn]) = r;
    }
    if (color.base)
      *at<pfx_color>(color[drawn]) = sample_curve(block->color_curve, block->color_curve_length, u);
    if (uv.base) *at<pfx_uv>(uv[drawn]) = anim.frames.get()[pfx_texture_getframe(&anim, a)];
    ++drawn;
  }
  // From here on the live count means particles drawn, replacing the births added by
  // pfx_parametric_spawn, and it is what pfx_frame_end stores for the frame.
  effect->live_particles = drawn;
  pfxmetrics_event(effect->metrics, PFX_METRICS_BEHAVIOR_END);
}

s32 pfx_texture_getframe(const pfx_texture_anim* record, f32 age) {
  return texture_frame(age, record->ticks_per_frame, record->frame_count, record->mode);
}

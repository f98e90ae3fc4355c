// behavior.cpp -- behaviours: the update builders, binding to an effect's field offsets, the
// per-frame stream bases, the update program that carries particles from last frame's streams
// into this frame's, the packing of behaviours after a kill pass, and field scans.

#include "particles/core/particle_local.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

namespace {

// Filled by builders when a behaviour's list is full; never run.
pfx_update_insn dummy_instruction;

// Sets the id and stream only. The offset depends on an effect's layout, so it stays unset until
// bind_behavior_to_effect.
void set_vm_field(pfx_vm_field* f, pfx_field_id field) {
  f->id = field;
  f->stream = map_field_to_stream(field);
}

// The bounce's counter: pushed by the instruction before it, popped by the bounce.
struct field_stack {
  const pfx_vm_field* entry[2];
  s32 top;
  void push(const pfx_vm_field* f) {
    // A third push is dropped and a pop from an empty stack gives null, so unmatched pushes and
    // bounces never touch memory outside the two entries.
    if (top < 2) entry[top++] = f;
  }
  const pfx_vm_field* pop() { return top > 0 ? entry[--top] : nullptr; }
};

// Last frame's elements of a particle field (stride 0 for a shared value).
field_cursor last_frame(pfx_behavior_rec* b, const pfx_vm_field& f) {
  // With stride 0 each index lands on the same address, so the loops need no separate case for
  // shared values.
  if (field_is_shared(f.id)) return {static_cast<u8*>(pfx_get_field(b->effect, -1, f.id)), 0};
  if (f.stream < 0 || f.stream > PFX_STREAM_PARAMETRIC) return {nullptr, 0};
  const pfx_stream& s = b->read[f.stream];
  return {s.base ? s.base.get() + f.offset : nullptr, s.stride};
}

// This frame's elements of the carried particles, which follow the ones that joined.
field_cursor this_frame(pfx_behavior_rec* b, const pfx_vm_field& f) {
  if (f.stream < 0 || f.stream > PFX_STREAM_PARAMETRIC) return {nullptr, 0};
  const pfx_stream& s = b->write[f.stream];
  // Particle j of last frame lands at element added + j: with 3 joined particles, old element 0
  // goes to element 3. So added has to be final before the update program runs, or later arrivals
  // would be written over carried particles.
  return {s.base ? element(s, b->added) + f.offset : nullptr, s.stride};
}

// The value a second field names for every particle: its one address, read once.
const u8* one_value(pfx_behavior_rec* b, pfx_field_id field) {
  return static_cast<const u8*>(pfx_get_field(b->effect, -1, field));
}

// Works in place on this frame's values, so an earlier instruction must have carried the field.
// The box follows g_current_effect, not the behaviour's own effect pointer, so that global has to
// be set before the update program runs; without it the positions stay as they are.
void wrap_into_box(const pfx_update_insn& insn, field_cursor dst, s32 count) {
  const pfx_effect* effect = g_current_effect;
  if (!effect) return;
  const RVVECTOR& half = insn.arg.wrapbox.half;
  RVVECTOR centre;
  v3_add_v3_scaled(&centre, &effect->transform.pos, &effect->transform.at, insn.arg.wrapbox.offset);
  const f32 c[3] = {centre.x, centre.y, centre.z};
  const f32 h[3] = {half.x, half.y, half.z};
  for (s32 j = 0; j < count; ++j) {
    f32* p = at<f32>(dst[j]);
    bool inside = true;
    for (s32 k = 0; k < 3; ++k) inside = inside && p[k] >= c[k] - h[k] && p[k] <= c[k] + h[k];
    // Example for one axis with centre 0 and half extent 5: a value of 12 gives ceil(-17 / 10) =
    // -1 box size and ends at 2, while -7 gives ceil(0.2) = 1 and ends at 3. An axis at 3 gives
    // ceil(-0.8), which is zero, so it keeps its value when another axis has strayed.
    if (inside) continue;
    // Whole box sizes back towards the box; an empty extent leaves its axis alone.
    for (s32 k = 0; k < 3; ++k)
      if (h[k] > 0.0f) p[k] += std::ceil((c[k] - h[k] - p[k]) / (2.0f * h[k])) * 2.0f * h[k];
  }
}

// Position and velocity are changed in place in this frame's data, so the instructions that carry
// them must come earlier in the program. The counter is read from last frame and written to this
// one, also for particles above the floor, so it needs no copy instruction of its own.
void bounce(pfx_behavior_rec* b, const pfx_update_insn& insn, const pfx_vm_field* counter_field,
            field_cursor position, s32 count) {
  const field_cursor velocity = this_frame(b, insn.second);
  const field_cursor counter_in = last_frame(b, *counter_field);
  const field_cursor counter_out = this_frame(b, *counter_field);
  if (!velocity.base || !counter_in.base || !counter_out.base) return;
  // One floor height is read for the whole batch; it belongs to no effect, hence the null.
  const f32 floor = *static_cast<f32*>(pfx_get_field(nullptr, 0, PFX_ENVIRONMENT));
  const f32 r = insn.param;
  for (s32 j = 0; j < count; ++j) {
    RVVECTOR* p = at<RVVECTOR>(position[j]);
    RVVECTOR* v = at<RVVECTOR>(velocity[j]);
    s32 n = *at<s32>(counter_in[j]);
    if (p->y < floor) {
      // n is the number of bounces left. With restitution 0.5, n 2 and a vertical speed of -4, n
      // drops to 1 and the speed becomes 2. Once n is 0 the particle is laid on the floor with no
      // velocity.
      if (n > 0) {
        n -= 1;
        *v = {v->x * r, -v->y * r, v->z * r};
        v3_add_v3(p, p, v);
        // A particle deep below the floor may not clear it in one move, so its height is raised to
        // the floor.
        if (p->y < floor) p->y = floor;
      } else {
        *v = {0.0f, 0.0f, 0.0f};
        p->y = floor;
      }
    }
    *at<s32>(counter_out[j]) = n;
  }
}

// Starts from last frame's colour, so red, green and blue are carried along, while alpha is worked
// out afresh from the age and no rounding error builds up over the frames.
void fade_alpha(const pfx_update_insn& insn, field_cursor src, field_cursor dst, field_cursor age,
                s32 count) {
  const auto& f = insn.arg.fade;
  for (s32 j = 0; j < count; ++j) {
    pfx_color c = *at<pfx_color>(src[j]);
    const f32 a = *at<f32>(age[j]);
    s32 alpha;
    // With start 1, duration 2 and alpha going from 200 to 100, an age of 2 gives 200 - 1 * 100 /
    // 2 = 150. Later ages are held at the full duration by the min, so alpha stays at 100.
    if (a <= f.start)
      alpha = f.start_alpha;
    else if (f.duration > 0.0f)
      alpha = trunc_s32(static_cast<f32>(f.start_alpha) -
                        std::min(a - f.start, f.duration) *
                            static_cast<f32>(f.start_alpha - f.end_alpha) / f.duration);
    else
      alpha = f.end_alpha;  // a fade of no length is over at once
    // The cast keeps the low eight bits, so both alphas given to the builder have to lie between 0
    // and 255.
    c.a = static_cast<u8>(alpha);
    *at<pfx_color>(dst[j]) = c;
  }
}

void lerp_color(const pfx_update_insn& insn, field_cursor dst, field_cursor age, s32 count) {
  const auto& r = insn.arg.ramp;
  if (!r.colors) return;
  // Places in the ramp count from first, so the table needs first + last + 1 entries: first 4 and
  // last 3 use entries 4 to 7.
  const pfx_color* colors = r.colors.get() + r.first;
  for (s32 j = 0; j < count; ++j) {
    // With step 0.5, an age of 0.75 gives h = 1.5, halfway between colours 1 and 2. A step of 0
    // gives infinity for a positive age and an undefined value for age 0; the two tests below turn
    // these into the last and the first colour.
    f32 h = *at<f32>(age[j]) / r.step;
    if (!(h > 0.0f)) h = 0.0f;  // no negative (or undefined) place in the table
    pfx_color* out = at<pfx_color>(dst[j]);
    if (h > static_cast<f32>(r.last)) {
      *out = colors[r.last];
      continue;
    }
    const s32 i = trunc_s32(h);
    const f32 f = h - static_cast<f32>(i);
    // The early way out is needed, not just quicker: when h equals last, colour i + 1 would lie
    // past the end of the ramp.
    if (f == 0.0f) {
      *out = colors[i];
      continue;
    }
    *out = blend_color(colors[i], colors[i + 1], f);
  }
}

void animate_texture(const pfx_update_insn& insn, field_cursor dst, field_cursor age, s32 count) {
  const auto& t = insn.arg.texanim;
  const pfx_texture_anim* record = t.record;
  if (!record || !record->frames || record->frame_count <= 0) return;
  for (s32 j = 0; j < count; ++j) {
    // The frame is clamped to the record's own range, so a first_frame or frame count that does
    // not fit the record repeats an end frame instead of reading outside the array. In a record of
    // 8 frames, a computed 9 shows frame 7.
    const s32 frame =
        t.first_frame + texture_frame(*at<f32>(age[j]), t.frame_time, t.frame_count, t.mode);
    *at<pfx_uv>(dst[j]) = record->frames.get()[std::clamp(frame, 0, record->frame_count - 1)];
  }
}

}  // namespace

// ---- Builders ------------------------------------------------------------------------------

pfx_update_insn* add_update_insn(pfx_behavior_rec* b, s32 opcode, pfx_field_id field) {
  // Never returns null. Past the limit the caller gets the dummy and fills in its arguments as
  // usual, but update_count stays put and the instruction is lost without a report. All behaviours
  // share the dummy, so nothing may be read back from it.
  pfx_update_insn* insn =
      b->update_count < PFX_MAX_UPDATE_INSNS ? &b->update[b->update_count++] : &dummy_instruction;
  *insn = {};
  insn->opcode = opcode;
  set_vm_field(&insn->field, field);
  return insn;
}

// Like the other builders that check types, this one drops a mismatched request quietly: the
// caller gets no sign that the instruction is absent.
void pfxvm_update_age(pfx_behavior_rec* b, pfx_field_id field) {
  if (pfx_field_get_type(field) == PFX_TYPE_FLOAT) add_update_insn(b, PFX_UPDATE_AGE, field);
}

// The types must match because the handler reads both fields with one element type. The result is
// field + added * t.
void pfxvm_update_add(pfx_behavior_rec* b, pfx_field_id field, pfx_field_id added) {
  if (pfx_field_get_type(field) != pfx_field_get_type(added)) return;
  set_vm_field(&add_update_insn(b, PFX_UPDATE_ADD, field)->second, added);
}

// The handler multiplies this frame's value in place, so the field must already have been carried
// by an earlier instruction. The time step plays no part: a factor of 0.5 halves the field on each
// run.
void pfxvm_update_mul_scalar(pfx_behavior_rec* b, pfx_field_id field, f32 x, f32 y, f32 z) {
  if (pfx_field_get_type(field) == PFX_TYPE_VECTOR)
    add_update_insn(b, PFX_UPDATE_MUL_SCALAR, field)->arg.constant = {x, y, z};
}

void pfxvm_update_add_constant_v3(pfx_behavior_rec* b, pfx_field_id field, f32 x, f32 y, f32 z) {
  if (pfx_field_get_type(field) == PFX_TYPE_VECTOR)
    add_update_insn(b, PFX_UPDATE_ADD_CONSTANT, field)->arg.constant = {x, y, z};
}

// The float travels in the x component of the argument that the vector form fills whole; the
// handler tells the two apart by the field's type.
void pfxvm_update_add_constant(pfx_behavior_rec* b, pfx_field_id field, f32 value) {
  if (pfx_field_get_type(field) == PFX_TYPE_FLOAT)
    add_update_insn(b, PFX_UPDATE_ADD_CONSTANT, field)->arg.constant = {value, 0.0f, 0.0f};
}

void pfxvm_update_wrapbox(pfx_behavior_rec* b, pfx_field_id field, const RVVECTOR* half,
                          f32 offset) {
  if (pfx_field_get_type(field) != PFX_TYPE_VECTOR) return;
  pfx_update_insn* insn = add_update_insn(b, PFX_UPDATE_WRAPBOX, field);
  // The half extents are copied, so the caller's vector may be a temporary.
  insn->arg.wrapbox.half = *half;
  insn->arg.wrapbox.offset = offset;
}

// Meant for a field that should stay the same. A field that no instruction writes is not carried
// over, and its place in this frame's stream holds whatever was there.
void pfxvm_update_copy(pfx_behavior_rec* b, pfx_field_id field) {
  add_update_insn(b, PFX_UPDATE_COPY, field);
}

// One pairing is accepted; others add no instruction. The handler looks the source up by its id on
// each run, so binding leaves the source's offset alone.
void pfxvm_update_assign(pfx_behavior_rec* b, pfx_field_id field, pfx_field_id source) {
  if (field == PFX_POSITION && source == PFX_EMITTER_WORLD)
    set_vm_field(&add_update_insn(b, PFX_UPDATE_ASSIGN, field)->second, source);
}

void pfxvm_update_bounce(pfx_behavior_rec* b, pfx_field_id position, pfx_field_id velocity,
                         pfx_field_id counter, f32 restitution) {
  if (pfx_field_get_type(position) != PFX_TYPE_VECTOR ||
      pfx_field_get_type(velocity) != PFX_TYPE_VECTOR ||
      pfx_field_get_type(counter) != PFX_TYPE_INT)
    return;
  // The type checks come before the push so that a refused bounce leaves no stray entry on the
  // two-place stack. A bounce takes two instruction slots of the behaviour's list.
  vm_push_field(b, counter);
  pfx_update_insn* insn = add_update_insn(b, PFX_UPDATE_BOUNCE, position);
  insn->param = restitution;
  set_vm_field(&insn->second, velocity);
}

void pfxvm_update_fade_alpha(pfx_behavior_rec* b, pfx_field_id color, pfx_field_id age, f32 start,
                             f32 duration, s32 start_alpha, s32 end_alpha) {
  if (pfx_field_get_type(color) != PFX_TYPE_COLOR || pfx_field_get_type(age) != PFX_TYPE_FLOAT)
    return;
  pfx_update_insn* insn = add_update_insn(b, PFX_UPDATE_FADE_ALPHA, color);
  set_vm_field(&insn->second, age);
  insn->arg.fade = {start, duration, start_alpha, end_alpha};
}

void pfxvm_update_lerp_color(pfx_behavior_rec* b, pfx_field_id color, pfx_field_id age, f32 step,
                             s32 last, s32 first, const pfx_color* colors) {
  if (pfx_field_get_type(color) != PFX_TYPE_COLOR || pfx_field_get_type(age) != PFX_TYPE_FLOAT)
    return;
  // A negative value would index in front of the table: the handler keeps the place in the ramp
  // from going below 0 but trusts first and last.
  if (last < 0 || first < 0) return;
  pfx_update_insn* insn = add_update_insn(b, PFX_UPDATE_LERP_COLOR, color);
  set_vm_field(&insn->second, age);
  insn->arg.ramp.step = step;
  insn->arg.ramp.last = last;
  insn->arg.ramp.first = first;
  // The address is stored, not the colours, so the table must live as long as a behaviour that
  // runs this instruction.
  insn->arg.ramp.colors = colors;
}

void pfxvm_update_animate_texture(pfx_behavior_rec* b, pfx_field_id field, pfx_field_id age,
                                  f32 frame_time, s16 frame_count, s16 first_frame, s32 mode) {
  if (pfx_field_get_type(field) != PFX_TYPE_VECTOR || pfx_field_get_type(age) != PFX_TYPE_FLOAT)
    return;
  // The texture record is not set here, and the handler writes no frames while record is null.
  pfx_update_insn* insn = add_update_insn(b, PFX_UPDATE_ANIMATE_TEXTURE, field);
  set_vm_field(&insn->second, age);
  insn->arg.texanim.frame_time = frame_time;
  insn->arg.texanim.frame_count = frame_count;
  insn->arg.texanim.first_frame = first_frame;
  insn->arg.texanim.mode = mode;
}

void pfxvm_update_attract(pfx_behavior_rec* b, pfx_field_id field, pfx_field_id target, f32 rate) {
  if (pfx_field_get_type(field) != PFX_TYPE_VECTOR) return;
  pfx_update_insn* insn = add_update_insn(b, PFX_UPDATE_ATTRACT, field);
  insn->param = rate;
  set_vm_field(&insn->second, target);
}

void pfxvm_update_roundrobin(pfx_behavior_rec* b, pfx_field_id field) {
  if (pfx_field_get_type(field) == PFX_TYPE_PAIR) add_update_insn(b, PFX_UPDATE_ROUNDROBIN, field);
}

void vm_push_field(pfx_behavior_rec* b, pfx_field_id field) {
  add_update_insn(b, PFX_UPDATE_PUSH_FIELD, field);
}

// Moves a single instruction; the others keep their order. Right after pfxvm_update_bounce it
// would put the bounce ahead of its push, and with no counter to pop the bounce would do nothing.
void pfxvm_update_make_last_insn_first(pfx_behavior_rec* b) {
  if (b->update_count > 1)
    std::rotate(b->update, b->update + b->update_count - 1, b->update + b->update_count);
}

// ---- Binding and streams -------------------------------------------------------------------

void bind_behavior_to_effect(pfx_behavior_rec* b, pfx_effect* effect) {
  // Comes after the last builder call, since instructions added later would have no offsets. The
  // offsets hold for this effect's layout only, so binding to another effect means running this
  // again.
  b->effect = effect;
  const pfx_stream parametric =
      effect->parametric
          ? pfx_stream{reinterpret_cast<u8*>(pfx_parametric_slots(effect->parametric)),
                       static_cast<s32>(sizeof(pfx_parametric_slot))}
          : pfx_stream{nullptr, 0};
  // Parametric slots are one array per effect, so reading and writing share it, unlike the render
  // and property streams, whose bases move on each frame.
  b->read[PFX_STREAM_PARAMETRIC] = b->write[PFX_STREAM_PARAMETRIC] = parametric;

  for (s32 i = 0; i < b->update_count; ++i) {
    pfx_update_insn& insn = b->update[i];
    insn.field.offset = get_field_offset(effect, insn.field.id);
    // Only opcodes that read their second field through a cursor need its offset.
    switch (insn.opcode) {
      case PFX_UPDATE_ADD:
      case PFX_UPDATE_ATTRACT:  // a particle field as the target is read at its own place
      case PFX_UPDATE_BOUNCE:
      case PFX_UPDATE_FADE_ALPHA:
      case PFX_UPDATE_LERP_COLOR:
      case PFX_UPDATE_ANIMATE_TEXTURE:
        insn.second.offset = get_field_offset(effect, insn.second.id);
        break;
      default: break;
    }
  }
  for (s32 i = 0; i < b->kill_count; ++i)
    b->kill[i].offset = get_field_offset(effect, b->kill[i].field);
  for (s32 i = 0; i < b->initial_count; ++i)
    b->initial[i].offset = get_field_offset(effect, b->initial[i].field);

  // An effect without ages gets 0 for field and offset alike; has_age is what tells this apart
  // from an age stored at offset 0.
  const bool age = effect->property_mask & PFX_PF_AGE;
  b->age_field = age ? PFX_AGE : 0;
  b->has_age = age;
  b->age_offset = age ? get_field_offset(effect, PFX_AGE) : 0;
}

// To be called once per frame, after effect->current has moved on to the new streams. A second
// call would copy the fresh write base over the read base and lose last frame's data.
void pfx_behaviors_frame_begin(pfx_effect* effect) {
  const s32 n = effect->behavior_count;
  if (n <= 0) return;
  pfx_behavior_rec* first = pfx_behavior(effect, 0);
  // Strides are filled in once, while the first behaviour's is still 0, and are taken as fixed
  // from then on.
  if (first->read[PFX_STREAM_RENDER].stride == 0) {
    for (s32 i = 0; i < n; ++i) {
      pfx_behavior_rec* b = pfx_behavior(effect, i);
      b->read[PFX_STREAM_RENDER].stride = b->write[PFX_STREAM_RENDER].stride =
          effect->frame_slots[0].render_stride;
      b->read[PFX_STREAM_PROPERTY].stride = b->write[PFX_STREAM_PROPERTY].stride =
          effect->property_stride;
    }
  }
  for (s32 i = 0; i < n; ++i) {
    pfx_behavior_rec* b = pfx_behavior(effect, i);
    // What was written last frame is read in this one, so the bases are handed over before the
    // first behaviour's write bases are replaced below.
    for (s32 s = 0; s < 4; ++s) b->read[s].base = b->write[s].base;
  }
  // Later behaviours get their write bases when the one before them is packed
  // (behavior_adjust_streams), before their programs run.
  const pfx_stream_set* current = effect->current;
  first->write[PFX_STREAM_RENDER].base = current->stream[PFX_STREAM_RENDER].base;
  first->write[PFX_STREAM_PROPERTY].base = current->stream[PFX_STREAM_PROPERTY].base;
}

void pfxvm_execute_behavior_update(pfx_behavior_rec* b, f32 t) {
  // Covers the carried particles only. Those that joined this frame lie in front of them and
  // already have their values, from spawning or from packing.
  const s32 count = b->count;
  if (count <= 0) return;
  field_stack stack = {};
  const f32x4 tt = {t, t, t, t};
  for (s32 i = 0; i < b->update_count; ++i) {
    const pfx_update_insn& insn = b->update[i];
    const s32 s = insn.field.stream;
    // Without data from last frame there is nothing to carry, so the instruction is skipped, a
    // push included.
    if (s < 0 || s > PFX_STREAM_NONE || !b->read[s].base) continue;
    const field_cursor src = last_frame(b, insn.field);
    const field_cursor dst = this_frame(b, insn.field);
    // Whether the elements hold a fourth float after a vector field (read in one load).
    const bool src4 = four_floats(insn.field.offset, src.stride);
    const bool dst4 = four_floats(insn.field.offset, dst.stride);
    switch (insn.opcode) {
      case PFX_UPDATE_AGE: map_f32(count, dst, src, [t](f32 v) { return v + t; }); break;
      case PFX_UPDATE_ADD: {
        // The added value is last frame's, so a velocity changed earlier in this program moves the
        // particle from the next frame on. With position 1, velocity 4 and t 0.5 the result is 3.
        const field_cursor added = last_frame(b, insn.second);
        if (!added.base) break;
        if (pfx_field_get_type(insn.field.id) == PFX_TYPE_VECTOR) {
          map_v3(count, dst, src, src4, added, four_floats(insn.second.offset, added.stride),
                 [tt](f32x4 v, f32x4 w) { return v + w * tt; });
        } else if (pfx_field_get_type(insn.field.id) == PFX_TYPE_FLOAT) {
          for (s32 j = 0; j < count; ++j)
            *at<f32>(dst[j]) = *at<f32>(src[j]) + *at<f32>(added[j]) * t;
        }
        break;
      }
      case PFX_UPDATE_MUL_SCALAR: {
        const RVVECTOR& k = insn.arg.constant;
        const f32x4 kk = {k.x, k.y, k.z, 0.0f};
        map_v3(count, dst, dst, dst4, [kk](f32x4 v) { return v * kk; });
        break;
      }
      case PFX_UPDATE_ADD_CONSTANT:
        if (pfx_field_get_type(insn.field.id) == PFX_TYPE_VECTOR) {
          const RVVECTOR& c = insn.arg.constant;
          const f32x4 step = f32x4{c.x, c.y, c.z, 0.0f} * tt;
          map_v3(count, dst, src, src4, [step](f32x4 v) { return v + step; });
        } else {
          const f32 step = insn.arg.constant.x * t;
          map_f32(count, dst, src, [step](f32 v) { return v + step; });
        }
        break;
      case PFX_UPDATE_WRAPBOX: wrap_into_box(insn, dst, count); break;
      case PFX_UPDATE_COPY:
        field_copy({dst.base, dst.stride}, {src.base, src.stride}, get_field_size(insn.field.id),
                   count);
        break;
      case PFX_UPDATE_ASSIGN:
        if (const u8* value = one_value(b, insn.second.id))
          for (s32 j = 0; j < count; ++j) *at<RVVECTOR>(dst[j]) = *at<const RVVECTOR>(value);
        break;
      case PFX_UPDATE_BOUNCE:
        // If the push was skipped for lack of a stream, pop gives null and the whole bounce is
        // left out.
        if (const pfx_vm_field* counter = stack.pop()) bounce(b, insn, counter, dst, count);
        break;
      case PFX_UPDATE_FADE_ALPHA:
      case PFX_UPDATE_LERP_COLOR:
      case PFX_UPDATE_ANIMATE_TEXTURE: {
        // The age comes from this frame's data: the age instruction runs before these.
        const field_cursor age = this_frame(b, insn.second);
        if (!age.base) break;
        if (insn.opcode == PFX_UPDATE_FADE_ALPHA)
          fade_alpha(insn, src, dst, age, count);
        else if (insn.opcode == PFX_UPDATE_LERP_COLOR)
          lerp_color(insn, dst, age, count);
        else
          animate_texture(insn, dst, age, count);
        break;
      }
      case PFX_UPDATE_ATTRACT: {
        // One target for all: a particle field gives this behaviour's first particle's value
        // of last frame.
        const field_cursor target = last_frame(b, insn.second);
        if (!target.base) break;
        const RVVECTOR goal = *at<const RVVECTOR>(target.base);
        const f32 k = std::pow(insn.param, t);
        const f32x4 g = {goal.x, goal.y, goal.z, 0.0f}, kk = {k, k, k, k};
        map_v3(count, dst, src, src4, [g, kk](f32x4 p) { return p + (g - p) * kk; });
        break;
      }
      case PFX_UPDATE_ROUNDROBIN:
        // The 8 bytes are the two ints written at birth, carried unchanged.
        field_copy({dst.base, dst.stride}, {src.base, src.stride}, 8, count);
        break;
      case PFX_UPDATE_PUSH_FIELD: stack.push(&insn.field); break;
      default: break;
    }
  }
}

// The count of b has to be final for the frame, joined particles included, because the next
// behaviour starts right behind it. Each call relies on the write bases set by the one before, so
// behaviours are packed in order.
void behavior_adjust_streams(pfx_behavior_rec* b, pfx_behavior_rec* next) {
  const pfx_stream_set* current = b->effect->current;
  const s32 max = b->effect->max_particles;
  for (s32 s : {PFX_STREAM_RENDER, PFX_STREAM_PROPERTY}) {
    if (!b->write[s].base || !current->stream[s].base) continue;
    u8* packed = element(b->write[s], b->count);
    // Particles that changed behaviour wait at the top of the frame's streams.
    const u8* staged = element(current->stream[s], max - next->added);
    // With b->count 5, next->added 2 and max 100, elements 98 and 99 of the frame's stream move to
    // places 5 and 6 counted from b's base. The next behaviour then starts at 5 and writes its
    // carried particles from 7 on. In a nearly full effect the two ranges can overlap, hence
    // memmove.
    std::memmove(packed, staged, static_cast<size_t>(next->added) * b->write[s].stride);
    next->write[s].base = packed;
  }
}

// ---- Field scans and kill targets ----------------------------------------------------------

void pfx_behavior_scan_fields(const pfx_behavior_rec* b, pfx_field_masks* read,
                              pfx_field_masks* written) {
  // Read fields are filtered by class, while written fields are recorded without a filter.
  const auto add_read = [read](pfx_field_id field) {
    const s32 c = field_class(field);
    if (c == 0x100 || c == 0x300) add_field(read, field);
  };
  for (s32 i = 0; i < b->update_count; ++i) {
    const pfx_update_insn& insn = b->update[i];
    add_field(written, insn.field.id);
    switch (insn.opcode) {
      case PFX_UPDATE_AGE:
      case PFX_UPDATE_MUL_SCALAR:
      case PFX_UPDATE_ADD_CONSTANT:
      case PFX_UPDATE_WRAPBOX:
      case PFX_UPDATE_COPY:
      case PFX_UPDATE_ROUNDROBIN:
      // A pushed counter is both read and written: the bounce takes it from last frame and stores
      // it in this one.
      case PFX_UPDATE_PUSH_FIELD: add_read(insn.field.id); break;
      case PFX_UPDATE_ADD:
      case PFX_UPDATE_ASSIGN:
      case PFX_UPDATE_BOUNCE:
      case PFX_UPDATE_FADE_ALPHA:
      case PFX_UPDATE_LERP_COLOR:
      case PFX_UPDATE_ANIMATE_TEXTURE:
      case PFX_UPDATE_ATTRACT: add_read(insn.second.id); break;
      default: break;
    }
  }
  // Kill tests depend on their fields even when no update instruction mentions them.
  for (s32 i = 0; i < b->kill_count; ++i) add_read(b->kill[i].field);
}

// The targets must still point into keys, which lists the records in the same order as behaviors.
// With three behaviours, a kill in the first aimed at keys[1] is turned to behaviors[1], while one
// aimed at keys[2] is cleared.
void pfx_behaviors_fixup_targets(const addr32<pfx_behavior_rec>* behaviors,
                                 const pfx_behavior_rec* keys, s32 count) {
  for (s32 i = 0; i < count; ++i) {
    pfx_behavior_rec* b = behaviors[i];
    for (s32 k = 0; k < b->kill_count; ++k) {
      addr32<pfx_behavior_rec>& target = b->kill[k].target;
      if (!target) continue;
      // Only the next behaviour is packed behind this one's survivors.
      const bool next = i + 1 < count && target.get() == &keys[i + 1];
      target = next ? behaviors[i + 1].get() : nullptr;
    }
  }
}

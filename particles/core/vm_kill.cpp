// vm_kill.cpp -- a behaviour's kill and change instructions (threshold tests that remove a
// particle or hand it to the next behaviour) and its initial instructions (adjustments of the
// particles that joined this frame).

#include "particles/core/particle_local.h"
#include "particles/core/random.h"

#include <cstring>
#include <initializer_list>

namespace {

// Filled by builders when a list is full; never run.
pfx_kill_insn dummy_kill;
pfx_init_insn dummy_initial;

// Byte offset of y in a vector of three four-byte floats; x is at 0 and z at 8.
constexpr s32 kY = 4;

// A component test reads four bytes at the component: a particle field must hold them.
bool component_fits(pfx_field_id field, s32 component) {
  // A y test needs 8 bytes and a z test 12, so a four-byte field only accepts component 0. Shared
  // fields pass without a size check.
  return field_is_shared(field) || get_size(pfx_field_get_type(field)) >= component + 4;
}

// Null means only that the component doesn't fit the field. A full list still gives a usable
// pointer, to the dummy, so the test is dropped without the caller noticing. A null target makes
// the test a kill, any other a change of behaviour.
pfx_kill_insn* add_test(pfx_behavior_rec* b, s32 opcode, pfx_field_id field, s32 component,
                        f32 threshold, pfx_behavior_rec* target) {
  if (!component_fits(field, component)) return nullptr;
  pfx_kill_insn* insn = add_kill_insn(b, opcode, field);
  insn->component = component;
  insn->threshold.value = threshold;
  insn->target = target;
  return insn;
}

bool is_int_field(pfx_field_id field) { return pfx_field_get_type(field) == PFX_TYPE_INT; }

// The frame's streams end with the particles staged for the next behaviour, newest lowest.
u8* staging_slot(const pfx_effect* effect, s32 stream, s32 k) {
  const pfx_stream& s = effect->current->stream[stream];
  // With max_particles at 100, the first staged particle (k = 0) goes to element 99 and the next
  // to 98.
  return element(s, effect->max_particles - 1 - k);
}

// Tests every particle of the behaviour; a failing one leaves it, and the particle swapped into
// its place is tested next.
template <class Fails, class Fail>
void walk(pfx_behavior_rec* b, Fails fails, Fail fail) {
  // The index stays put after a failure, so fail must lower b->count or the loop would not end.
  // With five particles and number 2 failing, number 4 is copied into place 2, the count drops to
  // 4, and place 2 is tested again before moving on.
  for (s32 i = 0;;) {
    const s32 n = b->count;  // the passing particles are skipped in a tight loop
    while (i < n && !fails(i)) ++i;
    if (i >= n) return;
    fail(i);
  }
}

}  // namespace

// ---- Builders ------------------------------------------------------------------------------

pfx_kill_insn* add_kill_insn(pfx_behavior_rec* b, s32 opcode, pfx_field_id field) {
  // A full list hands out the shared dummy and leaves kill_count alone, so callers can fill in the
  // result without a null check.
  pfx_kill_insn* insn =
      b->kill_count < PFX_MAX_KILL_INSNS ? &b->kill[b->kill_count++] : &dummy_kill;
  *insn = {};
  insn->opcode = opcode;
  insn->field = field;
  // The offset stays 0 from the clearing above. The kill pass adds it to the stream's base, so it
  // has to hold the field's position before that pass runs.
  insn->stream = map_field_to_stream(field);
  return insn;
}

// Makes the kill pass fetch the threshold from a field each time it runs, instead of using the
// constant given to the builder. It is called after add_test, which stores the constant.
void set_reference_field(pfx_kill_insn* insn, pfx_field_id field) {
  insn->reference = 1;
  insn->threshold.field = field;
}

void pfxvm_kill_on_y_less_than_field(pfx_behavior_rec* b, pfx_field_id field,
                                     pfx_field_id reference) {
  if (pfx_kill_insn* insn = add_test(b, PFX_KILL_LESS, field, kY, 0.0f, nullptr))
    set_reference_field(insn, reference);
}

// Despite the word plane, this is a one-sided comparison with no path test: a particle is removed
// when its x is below the given value, even if it started there.
void pfxvm_kill_on_intersect_plane_x(pfx_behavior_rec* b, f32 x) {
  add_test(b, PFX_KILL_LESS, PFX_POSITION, 0, x, nullptr);
}

void pfxvm_kill_on_intersect_plane_y(pfx_behavior_rec* b, f32 y) {
  add_test(b, PFX_KILL_LESS, PFX_POSITION, kY, y, nullptr);
}

// The 8 is the byte offset of z within the position.
void pfxvm_kill_on_intersect_plane_z(pfx_behavior_rec* b, f32 z) {
  add_test(b, PFX_KILL_LESS, PFX_POSITION, 8, z, nullptr);
}

void pfxvm_kill_on_greater(pfx_behavior_rec* b, pfx_field_id field, f32 threshold) {
  add_test(b, PFX_KILL_GREATER, field, 0, threshold, nullptr);
}

// Both comparisons are false for NaN, so that is refused along with values outside 0 to 100. The
// position is not tested; it only gives the instruction a stream, without which the pass would
// skip it. The chance is drawn anew at each pass, so it is a rate per pass and not per lifetime.
void pfxvm_kill_percent(pfx_behavior_rec* b, f32 percent) {
  if (percent >= 0.0f && percent <= 100.0f)
    add_test(b, PFX_KILL_PERCENT, PFX_POSITION, 0, percent, nullptr);
}

// Only a pair field is accepted; the pass compares the integer in its first four bytes with the
// effect's birth total.
void pfxvm_kill_roundrobin(pfx_behavior_rec* b, pfx_field_id field) {
  if (pfx_field_get_type(field) == PFX_TYPE_PAIR)
    add_test(b, PFX_KILL_ROUNDROBIN, field, 0, 0.0f, nullptr);
}

// A particle above the threshold moves to the target behaviour with its field set to the
// threshold. With a null target it is killed instead.
void pfxvm_change_on_greater(pfx_behavior_rec* b, pfx_field_id field, f32 threshold,
                             pfx_behavior_rec* target) {
  add_test(b, PFX_KILL_GREATER, field, 0, threshold, target);
}

void pfxvm_change_on_less(pfx_behavior_rec* b, pfx_field_id field, f32 threshold,
                          pfx_behavior_rec* target) {
  add_test(b, PFX_KILL_LESS, field, 0, threshold, target);
}

void pfxvm_change_on_y_less(pfx_behavior_rec* b, pfx_field_id field, f32 threshold,
                            pfx_behavior_rec* target) {
  add_test(b, PFX_KILL_LESS, field, kY, threshold, target);
}

// The reference supplies both the limit and the value written: a particle that has sunk below the
// referenced height enters the target behaviour exactly at that height.
void pfxvm_change_on_y_less_than_field(pfx_behavior_rec* b, pfx_field_id field,
                                       pfx_field_id reference, pfx_behavior_rec* target) {
  if (pfx_kill_insn* insn = add_test(b, PFX_KILL_LESS, field, kY, 0.0f, target))
    set_reference_field(insn, reference);
}

// Like add_kill_insn, this gives the dummy when the list is full and so does not return null,
// which lets the builders below store the argument straight through the result.
pfx_init_insn* add_init_insn(pfx_behavior_rec* b, s32 opcode, pfx_field_id field) {
  pfx_init_insn* insn =
      b->initial_count < PFX_MAX_INITIAL_INSNS ? &b->initial[b->initial_count++] : &dummy_initial;
  *insn = {};
  insn->opcode = opcode;
  insn->field = field;
  insn->stream = map_field_to_stream(field);
  return insn;
}

void pfxvm_initial_reflect(pfx_behavior_rec* b, pfx_field_id field) {
  if (pfx_field_get_type(field) == PFX_TYPE_VECTOR) add_init_insn(b, PFX_INITIAL_REFLECT, field);
}

// The range is centre plus or minus spread: 10 and 2 give values between 8 and 12. The type is not
// checked here, and the pass writes one f32 at the field's start, so the field must be a float.
void pfxvm_initial_set_float_range(pfx_behavior_rec* b, pfx_field_id field, f32 centre,
                                   f32 spread) {
  add_init_insn(b, PFX_INITIAL_SET_RANGE, field)->arg.range = {centre, spread};
}

void pfxvm_initial_multiply_float_range(pfx_behavior_rec* b, pfx_field_id field, f32 centre,
                                        f32 spread) {
  add_init_insn(b, PFX_INITIAL_MULTIPLY_RANGE, field)->arg.range = {centre, spread};
}

// A shared addend is accepted without a type check, and the pass reads it as a vector. Any other
// addend must be declared as one.
void pfxvm_initial_add_v3(pfx_behavior_rec* b, pfx_field_id field, pfx_field_id added) {
  const bool vector_added = field_is_shared(added) || pfx_field_get_type(added) == PFX_TYPE_VECTOR;
  if (pfx_field_get_type(field) == PFX_TYPE_VECTOR && vector_added)
    add_init_insn(b, PFX_INITIAL_ADD_V3, field)->arg.added = added;
}

void pfxvm_initial_divert(pfx_behavior_rec* b, pfx_field_id field, f32 angle, f32 spread) {
  if (pfx_field_get_type(field) == PFX_TYPE_VECTOR)
    add_init_insn(b, PFX_INITIAL_DIVERT, field)->arg.range = {angle, spread};
}

// ---- Kill pass -----------------------------------------------------------------------------

void kill_behavior_particle(pfx_behavior_rec* b, s32 i) {
  // Removal takes constant time by copying the last particle over the removed one, so order is not
  // kept and saved indices go stale. The index must be below b->count. Removing the last particle
  // needs no copy, and memcpy must not be given the same block as source and destination.
  const s32 last = b->count - 1;
  if (i != last) {
    for (s32 s : {PFX_STREAM_RENDER, PFX_STREAM_PROPERTY})
      if (b->write[s].base)
        std::memcpy(element(b->write[s], i), element(b->write[s], last), b->write[s].stride);
  }
  // The count drops once, after both streams are patched, since a particle has the same index in
  // each.
  b->count = last;
}

void move_particle_to_behavior(pfx_behavior_rec* b, s32 i, pfx_behavior_rec* target) {
  // Staged apart from every behaviour's data; behavior_adjust_streams packs them later.
  for (s32 s : {PFX_STREAM_RENDER, PFX_STREAM_PROPERTY})
    if (b->write[s].base && b->effect->current->stream[s].base)
      std::memcpy(staging_slot(b->effect, s, target->added), element(b->write[s], i),
                  b->write[s].stride);
  // The copy to staging comes first because this call overwrites element i. The target's added
  // count is both the next staging index and the number of arrivals, so it rises only after the
  // copy has used it.
  kill_behavior_particle(b, i);
  target->added += 1;
}

// Instructions run in list order, each over the particles the earlier ones left in place. A
// particle already killed or moved is not tested again here.
void pfxvm_execute_behavior_kill(pfx_behavior_rec* b) {
  pfx_effect* effect = b->effect;
  for (s32 k = 0; k < b->kill_count; ++k) {
    const pfx_kill_insn& insn = b->kill[k];
    // An unknown opcode ends the behaviour's kill pass.
    if (insn.opcode < PFX_KILL_LESS || insn.opcode > PFX_KILL_ROUNDROBIN) return;
    const bool shared = field_is_shared(insn.field);
    field_cursor value;
    if (shared) {
      // A stride of 0 makes value[i] the same address for each particle, so a shared field gives
      // one verdict for the whole behaviour.
      value = {static_cast<u8*>(pfx_get_field(effect, -2, insn.field)), 0};
    } else if (insn.stream == PFX_STREAM_RENDER || insn.stream == PFX_STREAM_PROPERTY) {
      const pfx_stream& s = b->write[insn.stream];
      value = {s.base ? s.base.get() + insn.offset : nullptr, s.stride};
    } else {
      value = {nullptr, 0};
    }
    // A field without storage skips just this instruction. The check must come before the
    // component is added, since null plus 4 would no longer look null.
    if (!value.base) continue;
    value.base += insn.component;

    f32 threshold = insn.threshold.value;
    if (insn.reference) {
      // The reference is read once as a single float, before the walk, so all particles meet the
      // same limit in this pass.
      const f32* reference = static_cast<f32*>(pfx_get_field(effect, 0, insn.threshold.field));
      if (!reference) continue;
      threshold = *reference;
    }
    const bool as_int = is_int_field(insn.field);
    // Integer fields compare with the threshold cut toward zero: a limit of 2.7 becomes 2, so a
    // greater test removes a 3 but keeps a 2.
    const s32 int_threshold = trunc_s32(threshold);
    pfx_behavior_rec* target = insn.target;
    // Percent and round-robin tests kill even when a target is set.
    const bool change = target && (insn.opcode == PFX_KILL_LESS || insn.opcode == PFX_KILL_GREATER);
    // The particle keeps the threshold as its value; a shared value is left alone and so sends
    // the whole behaviour on.
    const auto fail = [&](s32 i) {
      if (!change) {
        kill_behavior_particle(b, i);
        return;
      }
      // The write must precede the move, which copies the particle's bytes. For a floor at 0, a
      // particle found at -0.3 arrives in the target behaviour at 0.
      if (!shared) {
        if (as_int)
          *at<s32>(value[i]) = int_threshold;
        else
          *at<f32>(value[i]) = threshold;
      }
      move_particle_to_behavior(b, i, target);
    };
    const auto ints = [&](s32 i) { return *at<s32>(value[i]); };
    const auto floats = [&](s32 i) { return *at<f32>(value[i]); };
    switch (insn.opcode) {
      // Both comparisons are strict, so a value equal to the threshold stays. A NaN also stays,
      // because float comparisons with it are false.
      case PFX_KILL_LESS:
        if (as_int)
          walk(
              b, [&](s32 i) { return ints(i) < int_threshold; }, fail);
        else
          walk(
              b, [&](s32 i) { return floats(i) < threshold; }, fail);
        break;
      case PFX_KILL_GREATER:
        if (as_int)
          walk(
              b, [&](s32 i) { return ints(i) > int_threshold; }, fail);
        else
          walk(
              b, [&](s32 i) { return floats(i) > threshold; }, fail);
        break;
      // The field's value is not read: each tested particle gets its own draw, including one just
      // swapped into a freed place.
      case PFX_KILL_PERCENT:
        walk(
            b, [&](s32) { return threshold > static_cast<f32>(rnd_int(100)); }, fail);
        break;
      // Reads the field as an integer even though as_int is false for a pair. With total_births at
      // 150, a particle holding 149 goes and one holding 150 stays.
      case PFX_KILL_ROUNDROBIN:
        walk(
            b, [&](s32 i) { return ints(i) < effect->total_births; }, fail);
        break;
    }
  }
}

// ---- Initial pass --------------------------------------------------------------------------

void _pfxvm_execute_initial_behavior(pfx_behavior_rec* b, f32) {
  // The particles that joined this frame must occupy elements 0 to added - 1 of the write streams,
  // because the loops below touch only those. The f32 argument is unused.
  const s32 n = b->added;
  if (n <= 0) return;
  pfx_effect* effect = b->effect;
  for (s32 k = 0; k < b->initial_count; ++k) {
    const pfx_init_insn& insn = b->initial[k];
    // Unlike the kill pass, this one changes only fields that live in a particle stream.
    if (insn.stream != PFX_STREAM_RENDER && insn.stream != PFX_STREAM_PROPERTY) continue;
    const pfx_stream& s = b->write[insn.stream];
    if (!s.base) continue;
    const field_cursor field = {s.base.get() + insn.offset, s.stride};
    // These bounds matter only to the two range opcodes. Divert takes its two numbers unchanged,
    // and the add opcode stores a field id in its argument.
    const f32 lo = insn.arg.range.a - insn.arg.range.b;
    const f32 hi = insn.arg.range.a + insn.arg.range.b;
    switch (insn.opcode) {
      case PFX_INITIAL_REFLECT:
        for (s32 j = 0; j < n; ++j) at<RVVECTOR>(field[j])->y = -at<RVVECTOR>(field[j])->y;
        break;
      case PFX_INITIAL_SET_RANGE:
        for (s32 j = 0; j < n; ++j) *at<f32>(field[j]) = rnd_between(lo, hi);
        break;
      // One draw scales all three components, so a vector keeps its direction unless the factor is
      // negative. Fields that are neither vector nor float are left as they are.
      case PFX_INITIAL_MULTIPLY_RANGE: {
        const s32 type = pfx_field_get_type(insn.field);
        for (s32 j = 0; j < n; ++j) {
          if (type == PFX_TYPE_VECTOR) {
            RVVECTOR* v = at<RVVECTOR>(field[j]);
            scale_v3(v, v, rnd_between(lo, hi));
          } else if (type == PFX_TYPE_FLOAT) {
            *at<f32>(field[j]) *= rnd_between(lo, hi);
          }
        }
        break;
      }
      case PFX_INITIAL_ADD_V3: {
        const pfx_field_id id = insn.arg.added;
        field_cursor added = {nullptr, 0};
        if (field_is_shared(id)) {
          // The stride stays 0, so the same shared vector is added to each new particle.
          added.base = static_cast<u8*>(pfx_get_field(effect, -2, id));
        } else {
          // The instruction's stored offset belongs to the field being changed, so the addend's
          // offset is looked up here.
          const s32 stream = map_field_to_stream(id);
          if (stream == PFX_STREAM_RENDER || stream == PFX_STREAM_PROPERTY) {
            const pfx_stream& as = b->write[stream];
            if (as.base) added = {as.base.get() + get_field_offset(effect, id), as.stride};
          }
        }
        // This leaves the switch only; the next instruction still runs.
        if (!added.base) break;
        for (s32 j = 0; j < n; ++j) {
          RVVECTOR* v = at<RVVECTOR>(field[j]);
          v3_add_v3(v, v, at<RVVECTOR>(added[j]));
        }
        break;
      }
      case PFX_INITIAL_DIVERT:
        for (s32 j = 0; j < n; ++j)
          rnd_bend_vector(at<RVVECTOR>(field[j]), insn.arg.range.a, insn.arg.range.b);
        break;
      default: break;
    }
  }
}

// emitter.cpp -- emitters: the spawn builders, the emission schedule (rate, cycles, quota,
// duration), the spawn program run for each new particle, and transfers between effects.

#include "particles/core/particle_local.h"
#include "particles/core/random.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// A length of 0 means a single cycle without end, not one that is over at once.
bool has_cycles(const pfx_emitter_rec* e) { return e->cycle_length != 0.0f; }

// Shapes write three floats: a smaller field would spill into its neighbours.
bool takes_vector(pfx_field_id field) { return pfx_field_get_type(field) == PFX_TYPE_VECTOR; }

// Null stands for a field of the wrong type as well as for a refusal by add_emitter_insn, so
// callers test the result before they fill in arguments.
pfx_spawn_insn* add_vector_insn(pfx_emitter_rec* e, s32 opcode, pfx_field_id field) {
  return takes_vector(field) ? add_emitter_insn(e, opcode, field) : nullptr;
}

// The emitter's offset and space applied to a freshly written field.
void place(const spawn_program& program, pfx_field_id field, u8* out) {
  const RVMATRIX* m = program.emitter->transform;
  switch (field) {
    case PFX_POSITION:
    case PFX_PARAM_START: {
      RVVECTOR* p = at<RVVECTOR>(out);
      // The offset is added before the matrix is applied, so it turns with the emitter. The matrix
      // step reads from a copy because its result goes back to the same storage.
      v3_add_v3(p, p, &program.emitter->position);
      if (m) {
        const RVVECTOR local = *p;
        p3_x_mat(p, &local, m);
      }
      break;
    }
    case PFX_VELOCITY:
      // A velocity is a direction: it skips the emitter's offset and uses the vector transform
      // instead of the point transform above.
      if (m) {
        const RVVECTOR local = *at<RVVECTOR>(out);
        v3_x_mat(at<RVVECTOR>(out), &local, m);
      }
      break;
    case PFX_ROTATION:
      // A rotation is a single angle, so the matrix reaches it only as the heading worked out in
      // prepare_spawn.
      if (m) *at<f32>(out) += program.heading;
      break;
    default: break;
  }
}

// Writes one instruction's value for the particle at `index`; false for an unknown opcode.
bool run_insn(const spawn_program& program, s32 i, pfx_effect* effect, s32 index) {
  const pfx_spawn_insn& insn = program.emitter->spawn[i];
  const pfx_spawn_args& a = insn.arg;
  // Success is returned so that the particle's remaining instructions still run.
  if (!program.dst[i].base) return true;  // the field does not resolve in this effect
  u8* out = program.dst[i][index];
  RVVECTOR* v = at<RVVECTOR>(out);
  switch (insn.opcode) {
    case PFX_SPAWN_POINT_COLOR:
      // One opcode serves two kinds of argument, and the field's type tells which member to read.
      if (program.type[i] == PFX_TYPE_COLOR)
        *at<pfx_color>(out) = a.color;
      else
        *v = a.point;
      break;
    case PFX_SPAWN_UV: *at<pfx_uv>(out) = a.uv; break;
    case PFX_SPAWN_VALUE: *at<f32>(out) = a.value; break;
    case PFX_SPAWN_BOX:
      pfx_spawn_box(v, a.box.corner.x, a.box.corner.y, a.box.corner.z, a.box.extent.x,
                    a.box.extent.y, a.box.extent.z);
      break;
    case PFX_SPAWN_TABLE: {
      const pfx_table* table = a.table.table;
      if (table->rows <= 0) break;
      const bool one_word = table->type == PFX_TYPE_COLOR || table->type == PFX_TYPE_FLOAT;
      // The third row after the first starts at byte 12 in a table of colours or floats, and at
      // byte 36 in the others.
      const s32 row_bytes = one_word ? 4 : 12;
      const u8* row = table->data.get() + row_bytes * rnd_int(static_cast<u32>(table->rows));
      // Rows of ints and pairs are three words wide; the field takes only its own size.
      std::memcpy(out, row, get_size(program.type[i]));
      break;
    }
    case PFX_SPAWN_LINE_1I: rnd_line_1i(a.line_i.low, a.line_i.high, at<s32>(out)); break;
    case PFX_SPAWN_LINE_1F: *at<f32>(out) = rnd_between(a.line_f.a, a.line_f.b); break;
    case PFX_SPAWN_SPHERE:
      rnd_sphere(v, &a.sphere.centre, a.sphere.distribution, a.sphere.inner, a.sphere.outer);
      break;
    case PFX_SPAWN_SPHERE_SECTION:
      rnd_point_in_sphere_section(v, &a.section.axis, a.section.radius, a.section.radius_spread,
                                  a.section.angle, a.section.angle_spread);
      break;
    case PFX_SPAWN_CYLINDER:
      rnd_point_in_cylinder(v, &a.cylinder.axis, a.cylinder.radius, a.cylinder.radius_spread,
                            a.cylinder.height, a.cylinder.height_spread);
      break;
    case PFX_SPAWN_DISC: rnd_point_in_disc(v, &a.disc.axis, a.disc.inner, a.disc.outer); break;
    case PFX_SPAWN_FROM_POS: {
      // The source is read from the very particle being spawned, so the instruction that writes it
      // must stand earlier in the list.
      if (!program.source[i].base) break;
      RVVECTOR from;
      v3_add_v3(&from, &program.emitter->position, &a.from_pos.offset);
      RVVECTOR to = *at<RVVECTOR>(program.source[i][index]);
      // The source position is already in the emitter's space; only the translation is undone.
      if (const RVMATRIX* m = program.emitter->transform) v3_sub_v3(&to, &to, &m->pos);
      rnd_vector_from_point(v, &from, &to, a.from_pos.speed, a.from_pos.spread);
      // The vertical part is replaced before place runs, so it is fixed in the emitter's own axes
      // and still turns with the matrix when the field is a velocity.
      if (a.from_pos.clamp == 1) v->y = a.from_pos.clamp_y;
      break;
    }
    case PFX_SPAWN_ROUNDROBIN:
      // total_births has not been raised for this particle yet, so the first one counts as 0.
      // After 10 births, with max_particles 100 and keep 20, the pair is 90 and 20.
      at<s32>(out)[0] = effect->total_births + effect->max_particles - a.roundrobin.keep;
      at<s32>(out)[1] = a.roundrobin.keep;
      break;
    // An unknown opcode makes spawn_particle stop before its counters move, so the next particle
    // uses the same element again.
    default: return false;
  }
  place(program, insn.field, out);
  return true;
}

// New particles go behind those already added to behaviour 0 this frame (the live count for an
// effect without behaviours).
s32 next_spawn_index(pfx_effect* effect) {
  return effect->behavior_count > 0 ? pfx_behavior(effect, 0)->added : effect->live_particles;
}

}  // namespace

// ---- Spawn builders ------------------------------------------------------------------------

pfx_spawn_insn* add_emitter_insn(pfx_emitter_rec* emitter, s32 opcode, pfx_field_id field) {
  // The first instruction for a field wins and later ones are refused. A compiled emitter takes no
  // more, because prepare_spawn relies on the stream and offset bound to each instruction.
  if ((emitter->flags & PFX_EMITTER_COMPILED) || has_spawncode_for(emitter, field)) return nullptr;
  if (emitter->spawn_count >= PFX_MAX_SPAWN_INSNS) {
    // A full list is reported, while the two refusals above are quiet.
    pfx_report(nullptr, "Too many spawn instructions: the spawn of field 0x%x is dropped",
               static_cast<unsigned>(field));
    return nullptr;
  }
  pfx_spawn_insn* insn = &emitter->spawn[emitter->spawn_count++];
  *insn = {};
  insn->opcode = opcode;
  insn->field = field;
  return insn;
}

s32 has_spawncode_for(const pfx_emitter_rec* emitter, pfx_field_id field) {
  for (s32 i = 0; i < emitter->spawn_count; ++i)
    if (emitter->spawn[i].field == field) return 1;
  return 0;
}

// Since add_emitter_insn admits one instruction per field, the first match is enough. The result
// points into the emitter's own array, so changes made through it take effect directly.
pfx_spawn_insn* pfx_emitter_find_insn(pfx_emitter_rec* emitter, pfx_field_id field) {
  for (s32 i = 0; i < emitter->spawn_count; ++i)
    if (emitter->spawn[i].field == field) return &emitter->spawn[i];
  return nullptr;
}

void pfx_emitter_scan_for_fields(const pfx_emitter_rec* emitter, pfx_field_masks* masks) {
  for (s32 i = 0; i < emitter->spawn_count; ++i) add_field(masks, emitter->spawn[i].field);
}

pfx_spawn_insn* pfxvm_spawn_point_color(pfx_emitter_rec* e, pfx_field_id field, pfx_color c) {
  // The check comes first because run_insn picks the colour argument by the field's type.
  if (pfx_field_get_type(field) != PFX_TYPE_COLOR) {
    pfx_report(nullptr, "Tried to spawn color in mismatched field 0x%x: the spawn is dropped",
               static_cast<unsigned>(field));
    return nullptr;
  }
  pfx_spawn_insn* insn = add_emitter_insn(e, PFX_SPAWN_POINT_COLOR, field);
  if (insn) insn->arg.color = c;
  return insn;
}

pfx_spawn_insn* pfxvm_spawn_uv(pfx_emitter_rec* e, pfx_field_id field, f32 u, f32 v) {
  pfx_spawn_insn* insn = add_vector_insn(e, PFX_SPAWN_UV, field);
  if (insn) insn->arg.uv = {u, v};
  return insn;
}

pfx_spawn_insn* pfxvm_spawn_value(pfx_emitter_rec* e, pfx_field_id field, f32 value) {
  pfx_spawn_insn* insn = add_emitter_insn(e, PFX_SPAWN_VALUE, field);
  if (insn) insn->arg.value = value;
  return insn;
}

pfx_spawn_insn* pfxvm_spawn_box(pfx_emitter_rec* e, pfx_field_id field, f32 x, f32 y, f32 z, f32 w,
                                f32 h, f32 d) {
  pfx_spawn_insn* insn = add_vector_insn(e, PFX_SPAWN_BOX, field);
  if (insn) {
    insn->arg.box.corner = {x, y, z};
    insn->arg.box.extent = {w, h, d};
  }
  return insn;
}

pfx_spawn_insn* pfxvm_spawn_set_field_from_table(pfx_emitter_rec* e, pfx_field_id field,
                                                 s32 table_index) {
  pfx_spawn_insn* insn = add_emitter_insn(e, PFX_SPAWN_TABLE, field);
  if (insn) {
    // This is an index, not yet an address. run_insn follows the same word as a pointer, so it has
    // to be replaced by the table's address before the emitter is marked compiled.
    insn->arg.table.table.raw = static_cast<u32>(table_index);
    insn->arg.table.field = field;
  }
  return insn;
}

pfx_spawn_insn* pfxvm_spawn_line_1i(pfx_emitter_rec* e, pfx_field_id field, s32 low, s32 high) {
  // The value is drawn and stored as an int, so only an int field will do.
  if (pfx_field_get_type(field) != PFX_TYPE_INT) return nullptr;
  pfx_spawn_insn* insn = add_emitter_insn(e, PFX_SPAWN_LINE_1I, field);
  if (insn) insn->arg.line_i = {low, high};
  return insn;
}

pfx_spawn_insn* pfxvm_spawn_line_1f(pfx_emitter_rec* e, pfx_field_id field, f32 a, f32 b) {
  pfx_spawn_insn* insn = add_emitter_insn(e, PFX_SPAWN_LINE_1F, field);
  if (insn) insn->arg.line_f = {a, b};
  return insn;
}

pfx_spawn_insn* pfxvm_spawn_sphere(pfx_emitter_rec* e, pfx_field_id field, const RVVECTOR* centre,
                                   f32 inner, f32 outer, s32 distribution) {
  pfx_spawn_insn* insn = add_vector_insn(e, PFX_SPAWN_SPHERE, field);
  // The centre is copied into the instruction, as are the axes and offsets in the builders below,
  // so the caller's vectors may be temporaries.
  if (insn) insn->arg.sphere = {*centre, inner, outer, distribution};
  return insn;
}

pfx_spawn_insn* pfxvm_spawn_sphere_section(pfx_emitter_rec* e, pfx_field_id field,
                                           const RVVECTOR* axis, f32 radius, f32 radius_spread,
                                           f32 angle, f32 angle_spread) {
  pfx_spawn_insn* insn = add_vector_insn(e, PFX_SPAWN_SPHERE_SECTION, field);
  if (insn) insn->arg.section = {*axis, radius, radius_spread, angle, angle_spread};
  return insn;
}

pfx_spawn_insn* pfxvm_spawn_cylinder(pfx_emitter_rec* e, pfx_field_id field, const RVVECTOR* axis,
                                     f32 radius, f32 radius_spread, f32 height, f32 height_spread) {
  pfx_spawn_insn* insn = add_vector_insn(e, PFX_SPAWN_CYLINDER, field);
  if (insn) insn->arg.cylinder = {*axis, radius, radius_spread, height, height_spread};
  return insn;
}

pfx_spawn_insn* pfxvm_spawn_disc(pfx_emitter_rec* e, pfx_field_id field, const RVVECTOR* axis,
                                 f32 inner, f32 outer) {
  pfx_spawn_insn* insn = add_vector_insn(e, PFX_SPAWN_DISC, field);
  if (insn) insn->arg.disc = {*axis, inner, outer};
  return insn;
}

pfx_spawn_insn* pfxvm_spawn_from_pos(pfx_emitter_rec* e, pfx_field_id field, const RVVECTOR* offset,
                                     f32 speed, f32 spread, pfx_field_id source, s32 clamp,
                                     f32 clamp_y) {
  // The source is read as three floats when a particle spawns, so a smaller field would bring in
  // bytes of its neighbours.
  if (!takes_vector(source)) return nullptr;
  pfx_spawn_insn* insn = add_vector_insn(e, PFX_SPAWN_FROM_POS, field);
  if (insn) insn->arg.from_pos = {*offset, speed, spread, source, clamp, clamp_y};
  return insn;
}

pfx_spawn_insn* pfxvm_spawn_roundrobin_mechanism(pfx_emitter_rec* e, pfx_field_id field, s32 keep) {
  // Two ints are written at birth, which only a pair has room for.
  if (pfx_field_get_type(field) != PFX_TYPE_PAIR) return nullptr;
  pfx_spawn_insn* insn = add_emitter_insn(e, PFX_SPAWN_ROUNDROBIN, field);
  if (insn) insn->arg.roundrobin = {0, keep};
  return insn;
}

// ---- Schedule ------------------------------------------------------------------------------

void pfx_emitter_reset(pfx_emitter_rec* e) {
  // Leaves the emitter stopped: no births are counted until someone clears the flag, as
  // pfx_emitter_restart_cycle does.
  e->cycle_number = 0;
  e->cycle_time = 0.0f;
  e->births_this_cycle = 0;
  e->accumulator = 0.0f;
  e->elapsed = 0.0f;
  // Each cycle draws its own length: a cycle_length of 2 with a variance of 0.5 gives a value
  // between 1.5 and 2.5.
  e->current_cycle_length =
      rnd_between(e->cycle_length - e->cycle_variance, e->cycle_length + e->cycle_variance);
  e->flags |= PFX_EMITTER_STOPPED;
}

s32 pfx_emitter_restart_cycle(pfx_emitter_rec* e) {
  // A limit of 0 means no limit. With a limit of 3, cycles 0, 1 and 2 run, and in cycle 2 the test
  // 2 + 1 >= 3 refuses another.
  if (e->cycle_limit && e->cycle_number + 1 >= e->cycle_limit) return 0;
  // A new cycle keeps the cycle count and the overall emitting time running.
  const s32 cycle = e->cycle_number;
  const f32 elapsed = e->elapsed;
  // The reset also clears the accumulator, so births paid in advance by the old cycle are not
  // charged to the new one.
  pfx_emitter_reset(e);
  e->cycle_number = cycle + 1;
  e->elapsed = elapsed;
  e->flags &= ~PFX_EMITTER_STOPPED;
  return 1;
}

s32 pfx_emitter_exhausted(const pfx_emitter_rec* e) {
  // A duration below 1 counts as no limit on the emitting time.
  if (e->duration >= 1.0f && e->elapsed > e->duration) return 1;
  const bool limited = e->cycle_limit != 0;
  const bool last_cycle =
      (!has_cycles(e) || limited) && (!limited || e->cycle_number >= e->cycle_limit - 1);
  // Before the last cycle neither quota nor cycle time ends the emitter, because another cycle
  // follows. An emitter with cycles but no limit has no last one; with neither, it is in its last
  // cycle from the start.
  if (!last_cycle) return 0;
  if (e->births_per_cycle && e->births_this_cycle >= e->births_per_cycle) return 1;
  return has_cycles(e) && e->cycle_time >= e->current_cycle_length;
}

// True for an emitter just as pfx_emitter_reset leaves it. Once started it is no longer unused,
// even if it has not given birth yet.
s32 pfx_emitter_unused(const pfx_emitter_rec* e) {
  return e->cycle_time == 0.0f && e->cycle_number == 0 && (e->flags & PFX_EMITTER_STOPPED) &&
         e->births_this_cycle == 0;
}

// Advances the clocks and the accumulator while it counts, so it is meant to be called once per
// emitter and frame. It leaves births_this_cycle to the caller, which knows how many particles
// were asked for in the end.
s32 _pfx_emitter_get_birthcount(pfx_emitter_rec* e, const pfx_effect* effect, f32 dt) {
  if ((e->flags & PFX_EMITTER_STOPPED) || pfx_emitter_exhausted(e)) return 0;
  f32 time = dt;
  if (has_cycles(e)) {
    // A cycle that filled up in an earlier call is restarted here, at the start of the next one.
    if (e->cycle_time >= e->current_cycle_length) {
      e->cycle_time = e->current_cycle_length;
      if (!pfx_emitter_restart_cycle(e)) return 0;
    }
    const f32 left = std::fmax(e->current_cycle_length - e->cycle_time, 0.0f);
    // The frame is cut at the end of the cycle and the rest is not handed on: with 0.125 left and
    // a dt of 0.25, births are counted for 0.125 only.
    if (time >= left) {
      time = left;
      e->cycle_time = e->current_cycle_length;
    } else {
      e->cycle_time += time;
    }
  }
  e->elapsed += time;
  // The frame that crosses the duration gives no births at all, not a share of them.
  if (e->duration >= 1.0f && e->elapsed > e->duration) return 0;

  s32 n;
  if (e->flags & PFX_EMITTER_FIXED_COUNT) {
    // In this mode the rate is a number of particles per call, whatever the length of the frame.
    n = trunc_s32(e->rate);
  } else {
    // Births are rounded up; the accumulator goes negative and later frames pay it back.
    e->accumulator += e->rate * time;
    // With rate 10 and frames of 0.125, each frame adds 1.25. The first gives 2 births and leaves
    // -0.75, the second 1 and -0.5, the third 1 and -0.25, the fourth 1 and 0: five births in half
    // a second, as the rate asks.
    n = trunc_s32(e->accumulator);
    e->accumulator -= static_cast<f32>(n);
    // The small threshold keeps a rounding residue from counting as one more birth.
    if (e->accumulator > 0.00001f) {
      n += 1;
      e->accumulator -= 1.0f;
    }
  }
  // Births cut off for lack of room are not made up later, since the accumulator has already been
  // charged for them.
  n = std::min(n, effect->max_particles - effect->live_particles);
  if (e->births_per_cycle) n = std::min(n, e->births_per_cycle - e->births_this_cycle);
  // Arriving particles count towards births_this_cycle too, so the quota may be overrun and the
  // difference negative.
  return std::max(n, 0);
}

// ---- Spawning ------------------------------------------------------------------------------

void prepare_spawn(spawn_program* program, pfx_effect* effect, pfx_emitter_rec* emitter) {
  *program = {};
  // For an emitter that is not compiled, program->emitter stays null, and spawn_particle then
  // refuses each particle.
  if (!(emitter->flags & PFX_EMITTER_COMPILED)) return;
  program->emitter = emitter;
  const bool streams = !pfx_is_parametric(effect);
  for (s32 i = 0; i < emitter->spawn_count; ++i) {
    const pfx_spawn_insn& insn = emitter->spawn[i];
    // These addresses lie in the current frame's streams, so a program is built anew for each run
    // and not kept across frames.
    if (streams && (insn.stream == PFX_STREAM_RENDER || insn.stream == PFX_STREAM_PROPERTY)) {
      // The compile step bound the field's stream and offset: no search of the descriptions.
      u8* base = effect->current->stream[insn.stream].base;
      program->dst[i] = {base ? base + insn.offset : nullptr,
                         insn.stream == PFX_STREAM_RENDER ? effect->frame_slots[0].render_stride
                                                          : effect->property_stride};
    } else {
      // Parametric effects, and fields outside the two streams, are looked up by id. This is done
      // once per instruction here, not once per particle.
      program->dst[i] = {static_cast<u8*>(pfx_get_field(effect, -2, insn.field)),
                         pfx_get_struct_size(effect, insn.field)};
    }
    program->type[i] = pfx_field_get_type(insn.field);
    if (insn.opcode == PFX_SPAWN_FROM_POS) {
      const pfx_field_id source = insn.arg.from_pos.source;
      program->source[i] = {static_cast<u8*>(pfx_get_field(effect, -2, source)),
                            pfx_get_struct_size(effect, source)};
    }
  }
  // The heading is the same for all particles of a run. A right axis of (1, 0, 0) gives 0, and (0,
  // 0, 1) gives about 1.571.
  if (const RVMATRIX* m = emitter->transform) program->heading = std::atan2(m->right.z, m->right.x);
}

// The index has to come from next_spawn_index. The counters move only after all instructions have
// run, so a failed particle leaves no trace in the counts. Raising added moves behaviour 0's
// carried particles back by one element, which is why spawning has to come before that behaviour's
// update.
bool spawn_particle(const spawn_program& program, pfx_effect* effect, s32 index) {
  effect->spawn_scratch = 0;
  if (!program.emitter) return false;
  for (s32 i = 0; i < program.emitter->spawn_count; ++i)
    if (!run_insn(program, i, effect, index)) return false;
  effect->live_particles += 1;
  if (effect->behavior_count > 0) pfx_behavior(effect, 0)->added += 1;
  effect->total_births += 1;
  return true;
}

void _pfxvm_execute_spawn(pfx_effect* effect, s32 emitter_index) {
  pfx_emitter_rec* emitter = pfx_get_emitter(effect, emitter_index);
  if (!emitter) return;
  spawn_program program;
  prepare_spawn(&program, effect, emitter);
  // The result is dropped: a failed spawn shows only in the unchanged counts.
  spawn_particle(program, effect, next_spawn_index(effect));
}

void pfx_emitter_run_frame(pfx_effect* effect, s32 emitter_index, f32 dt) {
  pfx_emitter_rec* e = pfx_get_emitter(effect, emitter_index);
  if (!e) return;
  pfxmetrics_event(effect->metrics, PFX_METRICS_EMIT_BEGIN);
  // Taken before the spawning below uses up the space. The transfers are measured against the same
  // starting value, and first lets the callback know where the new particles begin.
  s32 room = effect->max_particles - effect->live_particles;
  const s32 first = effect->live_particles;
  if (e->flags & PFX_EMITTER_COMPILED) {
    s32 n = _pfx_emitter_get_birthcount(e, effect, dt);
    // Arrivals are spawned like any other particle, so their other fields get the emitter's
    // values. With room 10, 6 births and transfers of 3 and 4, n is 10: seven particles take
    // arriving positions and the last three keep the ones the emitter gave them.
    for (const pfx_transfer* t = effect->incoming; t; t = t->next) n += t->count;
    n = std::min(n, room);
    const s32 first_index = next_spawn_index(effect);
    spawn_program program;
    prepare_spawn(&program, effect, e);
    // The index is asked for each time because spawn_particle raises the count it is based on.
    for (s32 k = 0; k < n; ++k) spawn_particle(program, effect, next_spawn_index(effect));
    // Arriving particles take the positions of the first new particles.
    if (effect->incoming) {
      const s32 stride = effect->frame_slots[0].render_stride;
      pfx_stream dst = {static_cast<u8*>(pfx_get_field(effect, -2, PFX_POSITION)), stride};
      if (dst.base) dst.base = element(dst, first_index);
      for (const pfx_transfer* t = effect->incoming; t && dst.base; t = t->next) {
        const s32 count = std::min(t->count, room);
        if (count <= 0) continue;
        copy_field_v3(dst, {t->source, t->stride}, count);
        dst.base = element(dst, count);
        // Lowering room with each transfer keeps the sum of copied positions within the space
        // found at the start.
        room -= count;
      }
    }
    // Arrivals are included, so they use up the cycle's quota as births do.
    e->births_this_cycle += n;
  }
  // The callback also runs on frames without births and then gets a count of 0.
  if (effect->spawn_callback) effect->spawn_callback(effect, first, effect->live_particles - first);
  // The list is dropped whether or not its particles found room, so transfers have to be queued
  // again for each frame.
  effect->incoming = nullptr;
  pfxmetrics_event(effect->metrics, PFX_METRICS_EMIT_END);
}

// ---- Transfers -----------------------------------------------------------------------------

void pfxvm_add_transfer(pfx_effect* effect, pfx_transfer* record) {
  // The newest record comes first, so when room runs short the ones queued earliest go without.
  // The record is linked, not copied, and must last until the target's pfx_emitter_run_frame.
  record->next = effect->incoming;
  effect->incoming = record;
}

void pfxvm_create_transfer(pfx_effect* target, pfx_effect* source) {
  if (source->behavior_count <= 0) return;
  // Only the particles in the source's last behaviour are offered, as they stand in its write
  // stream. The source's own counts are not changed.
  const pfx_behavior_rec* last = pfx_behavior(source, source->behavior_count - 1);
  u8* base = last->write[PFX_STREAM_RENDER].base;
  if (!base) return;
  pfx_transfer* record =
      at<pfx_transfer>(streampool_alloc(PFX_POOL_PROPERTY, sizeof(pfx_transfer)));
  // If the pool has no space the transfer is left out without a report.
  if (!record) return;
  record->count = last->count;
  // This points straight into the source's stream, so that data has to stay unchanged until the
  // target has emitted.
  record->source = base + get_field_offset(source, PFX_POSITION);
  record->stride = source->frame_slots[0].render_stride;
  pfxvm_add_transfer(target, record);
}

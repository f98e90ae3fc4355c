// particle_local.h -- helpers shared by the particle library's sources: field classes, strided
// element addresses and the definition report.
#pragma once

#include "particles/core/particle.h"

// The class of a field id: 0x100 render, 0x200 effect, 0x300 property, 0x400 parametric,
// 0x500 system, 0x600 user.
inline s32 field_class(pfx_field_id field) { return field & 0xf00; }

// Effect-level and system fields hold one value for every particle.
inline bool field_is_shared(pfx_field_id field) {
  const s32 c = field_class(field);
  return c == 0x200 || c == 0x500;
}

inline s64 round_up16(s64 n) { return (n + 15) & ~s64{15}; }

// Element i of a strided array.
inline u8* element(const pfx_stream& s, s32 i) { return s.base.get() + s.stride * i; }

// The value of type T at a byte address in a stream (T const for a const address).
template <class T, class Byte>
inline T* at(Byte* p) {
  return reinterpret_cast<T*>(p);
}

// d = a + b * s, inline: the per-particle loops run it for every particle of a stream.
inline void add_scaled(RVVECTOR* d, const RVVECTOR* a, const RVVECTOR* b, f32 s) {
  *d = {a->x + b->x * s, a->y + b->y * s, a->z + b->z * s};
}

// (1 - f) x a + f x b per channel, truncated.
inline pfx_color blend_color(pfx_color a, pfx_color b, f32 f) {
  const auto mix = [f](u8 x, u8 y) { return static_cast<u8>((1.0f - f) * x + f * y); };
  return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a)};
}

// A field of every particle in a stream (stride 0 for a value shared by all particles).
struct field_cursor {
  u8* base;
  s32 stride;
  u8* operator[](s32 i) const { return base + stride * i; }
};

// A definition fault that the library repairs or refuses and then goes on: a line of the debug
// report naming the effect, when there is one.
void pfx_report(const pfx_effect* effect, const char* fmt, ...)
    __attribute__((format(printf, 2, 3)));

// A float truncated toward zero and kept within s32 (NaN gives 0): counts and indices computed
// from definition values must not leave the integer range.
inline s32 trunc_s32(f32 v) {
  if (!(v == v)) return 0;
  if (v >= 2147483648.0f) return INT32_MAX;
  if (v < -2147483648.0f) return INT32_MIN;
  return static_cast<s32>(v);
}

// Bytes of `count` stream elements, saturated: a count from a definition can be any size, and
// a lock that large simply does not fit.
inline s32 stream_bytes(s32 count, s32 stride) {
  const s64 bytes = static_cast<s64>(count) * stride;
  return bytes > INT32_MAX ? INT32_MAX : static_cast<s32>(bytes);
}

// An emitter's spawn program with each instruction's destination resolved in this frame's data,
// ready to run for many particles.
struct spawn_program {
  pfx_emitter_rec* emitter;  // null: the emitter is not compiled and spawns nothing
  field_cursor dst[PFX_MAX_SPAWN_INSNS];
  field_cursor source[PFX_MAX_SPAWN_INSNS];  // opcode 15: the particle's own source field
  s32 type[PFX_MAX_SPAWN_INSNS];
  f32 heading;  // added to rotations under the emitter's transform
};
void prepare_spawn(spawn_program* program, pfx_effect* effect, pfx_emitter_rec* emitter);
// Runs the program for the particle at `index` and counts it (live, behaviour 0's joined,
// total births); false, and nothing counted, when it ends on an unknown opcode.
bool spawn_particle(const spawn_program& program, pfx_effect* effect, s32 index);

// Frame of a texture animation for an age: past the last frame, mode 1 wraps and every other
// mode holds the last frame.
inline s32 texture_frame(f32 age, f32 ticks_per_frame, s32 frame_count, s32 mode) {
  if (frame_count <= 0) return 0;
  const s32 i = trunc_s32(age / ticks_per_frame);
  if (i < 0) return 0;
  if (i < frame_count) return i;
  return mode == 1 ? i % frame_count : frame_count - 1;
}

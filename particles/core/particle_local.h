// particle_local.h -- helpers shared by the particle library's sources: field classes, strided
// element addresses and the definition report.
#pragma once

#include "particles/core/particle.h"

#include <xmmintrin.h>

#include <cstring>
#include <type_traits>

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

// ---- Per-particle loops over strided fields ------------------------------------------------
// A three-float field is worked on four floats at a time: an element that holds a fourth float
// after the field (its next field) is read with one load, the fourth float ignored; a field at
// the end of its element is read as three. Writes store exactly the field's twelve bytes.
typedef f32 f32x4 __attribute__((vector_size(16)));

// Whether elements of stride bytes hold a fourth float after a three-float field at offset.
inline bool four_floats(s32 offset, s32 stride) { return stride > 0 && offset + 16 <= stride; }

template <bool Four>
inline f32x4 load_v3(const u8* p) {
  f32x4 v = {0.0f, 0.0f, 0.0f, 0.0f};
  std::memcpy(&v, p, Four ? 16 : 12);
  return v;
}

inline void store_v3(u8* p, f32x4 v) {
  const __m128 m = reinterpret_cast<__m128>(v);
  _mm_storel_pi(reinterpret_cast<__m64*>(p), m);
  _mm_store_ss(reinterpret_cast<float*>(p + 8), _mm_movehl_ps(m, m));
}

// Calls step(d, a, b) for n elements of up to three strided arrays, two elements a turn.
template <class Step>
inline void for_strided(s32 n, u8* d, s32 ds, const u8* a, s32 as, const u8* b, s32 bs, Step step) {
  s32 j = 0;
  for (; j + 2 <= n; j += 2, d += 2 * ds, a += 2 * as, b += 2 * bs) {
    step(d, a, b);
    step(d + ds, a + as, b + bs);
  }
  if (j < n) step(d, a, b);
}

// dst = op(src) for n particles of three-float fields; src4: src's elements hold four floats.
template <class Op>
void map_v3(s32 n, field_cursor dst, field_cursor src, bool src4, Op op) {
  const auto run = [&](auto four) {
    for_strided(
        n, dst.base, dst.stride, src.base, src.stride, nullptr, 0,
        [&](u8* d, const u8* a, const u8*) { store_v3(d, op(load_v3<decltype(four)::value>(a))); });
  };
  if (src4)
    run(std::true_type{});
  else
    run(std::false_type{});
}

// dst = op(src, second) for n particles of three-float fields.
template <class Op>
void map_v3(s32 n, field_cursor dst, field_cursor src, bool src4, field_cursor second, bool second4,
            Op op) {
  const auto run = [&](auto four_a, auto four_b) {
    for_strided(
        n, dst.base, dst.stride, src.base, src.stride, second.base, second.stride,
        [&](u8* d, const u8* a, const u8* b) {
          store_v3(d, op(load_v3<decltype(four_a)::value>(a), load_v3<decltype(four_b)::value>(b)));
        });
  };
  if (src4 && second4)
    run(std::true_type{}, std::true_type{});
  else if (src4)
    run(std::true_type{}, std::false_type{});
  else if (second4)
    run(std::false_type{}, std::true_type{});
  else
    run(std::false_type{}, std::false_type{});
}

// dst = op(src) for n particles of one float each.
template <class Op>
void map_f32(s32 n, field_cursor dst, field_cursor src, Op op) {
  for_strided(n, dst.base, dst.stride, src.base, src.stride, nullptr, 0,
              [&](u8* d, const u8* a, const u8*) {
                f32 v;
                std::memcpy(&v, a, 4);
                v = op(v);
                std::memcpy(d, &v, 4);
              });
}

// Copies n elements of Size bytes between strided arrays.
template <s32 Size>
void copy_strided(s32 n, u8* d, s32 ds, const u8* a, s32 as) {
  for_strided(n, d, ds, a, as, nullptr, 0,
              [](u8* dd, const u8* aa, const u8*) { std::memcpy(dd, aa, Size); });
}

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

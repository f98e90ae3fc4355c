// gxmath_local.h -- helpers shared by the math modules of the kernel: bit casts, the turn
// fixed-point conversion, and the parts of slerp and the half-turn quaternion that the plain
// and the fast calls have in common.
#pragma once

#include "kernel/math/rv_math.h"

#include <bit>

namespace gxmath_local {

inline u32 f32_bits(f32 f) { return std::bit_cast<u32>(f); }
inline f32 bits_f32(u32 b) { return std::bit_cast<f32>(b); }

// Writes wa·a + wb·b of the shorter-arc spherical blend (t weights a) into d and returns the
// cosine |a·b| it blended at; the callers renormalise only above 1.001.
f32 quat_slerp_blend(RVQUAT* d, const RVQUAT* a, const RVQUAT* b, f32 t);

// q = the half turn about a unit axis perpendicular to the unit direction a.
void quat_half_turn(RVQUAT* q, const RVVECTOR* a);

}  // namespace gxmath_local

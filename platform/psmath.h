// psmath.h -- the console's paired-single matrix, vector and quaternion library on this host:
// plain single-precision implementations of the calls the game makes.
#pragma once

#include "platform/types.h"

// A 3-vector and a quaternion (w last), laid out as the console library lays them out.
struct Vec {
  f32 x, y, z;
};
struct Quaternion {
  f32 x, y, z, w;
};

// A 3x4 matrix m[row][column] for column vectors (v' = M·v, the translation in column 3), and
// a 4x4 projection matrix in the same convention.
typedef f32 Mtx[3][4];
typedef f32 Mtx44[4][4];
typedef f32 (*MtxPtr)[4];
typedef f32 (*Mtx44Ptr)[4];

static_assert(sizeof(Vec) == 12 && sizeof(Quaternion) == 16);
static_assert(sizeof(Mtx) == 48 && sizeof(Mtx44) == 64);

// ---- Vectors -------------------------------------------------------------------------------
// Outputs may be the same object as an input in every call.

// ab = a + b.
void PSVECAdd(const Vec* a, const Vec* b, Vec* ab);
// a_b = a - b.
void PSVECSubtract(const Vec* a, const Vec* b, Vec* a_b);
// dst = src * scale.
void PSVECScale(const Vec* src, Vec* dst, f32 scale);
// unit = src / |src|. A zero vector gives the zero vector (never NaN).
void PSVECNormalize(const Vec* src, Vec* unit);
// |v|.
f32 PSVECMag(const Vec* v);
// a . b.
f32 PSVECDotProduct(const Vec* a, const Vec* b);
// axb = a x b (right-handed).
void PSVECCrossProduct(const Vec* a, const Vec* b, Vec* axb);

// ---- Quaternions ---------------------------------------------------------------------------

// pq = p·q (Hamilton product); pq may be p or q.
void PSQUATMultiply(const Quaternion* p, const Quaternion* q, Quaternion* pq);
// unit = src / |src|; a zero quaternion gives all zeros. unit may be src.
void PSQUATNormalize(const Quaternion* src, Quaternion* unit);

// ---- Matrices ------------------------------------------------------------------------------

// m = the rotation of the unit quaternion q (column-vector convention), translation zero.
void PSMTXQuat(Mtx m, const Quaternion* q);

// m = the orthographic projection of the box left..right, bottom..top, near..far: x and y go to
// [-1, 1], view-space z = -near goes to -1 and z = -far to 0 (the console's clip depth range,
// as its perspective matrices give it), w = 1.
void C_MTXOrtho(Mtx44 m, f32 top, f32 bottom, f32 left, f32 right, f32 near, f32 far);

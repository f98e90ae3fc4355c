// psmath.cpp -- the paired-single vector, quaternion and matrix calls in plain single precision.
// Every result is computed into locals before the output is written, so outputs may alias
// inputs.

#include "platform/psmath.h"

#include <cmath>

// Does vector, quaternion and matrix arithmetic in single precision, without shared state. The
// normalising calls and PSMTXQuat test the squared length before dividing by it, so a zero input
// has a defined result. The matrix calls fill in every element, so the caller need not clear the
// matrix first.
void PSVECAdd(const Vec* a, const Vec* b, Vec* ab) {
  const Vec r = {a->x + b->x, a->y + b->y, a->z + b->z};
  *ab = r;
}

void PSVECSubtract(const Vec* a, const Vec* b, Vec* a_b) {
  const Vec r = {a->x - b->x, a->y - b->y, a->z - b->z};
  *a_b = r;
}

void PSVECScale(const Vec* src, Vec* dst, f32 scale) {
  const Vec r = {src->x * scale, src->y * scale, src->z * scale};
  *dst = r;
}

void PSVECNormalize(const Vec* src, Vec* unit) {
  const f32 m2 = src->x * src->x + src->y * src->y + src->z * src->z;
  // The hardware estimate turns a zero vector into NaNs; a zero direction is the useful answer.
  const f32 k = m2 > 0.0f ? 1.0f / std::sqrt(m2) : 0.0f;
  // For (3, 0, 4), m2 is 25 and k is 0.2, which gives (0.6, 0, 0.8).
  PSVECScale(src, unit, k);
}

f32 PSVECMag(const Vec* v) { return std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z); }

f32 PSVECDotProduct(const Vec* a, const Vec* b) { return a->x * b->x + a->y * b->y + a->z * b->z; }

void PSVECCrossProduct(const Vec* a, const Vec* b, Vec* axb) {
  const Vec r = {a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x};
  *axb = r;
}

// The order of the factors matters: x times y gives +z, and y times x gives -z. With the matrices
// of PSMTXQuat, pq turns by q first and then by p.
void PSQUATMultiply(const Quaternion* p, const Quaternion* q, Quaternion* pq) {
  const Quaternion r = {
      p->w * q->x + p->x * q->w + p->y * q->z - p->z * q->y,
      p->w * q->y - p->x * q->z + p->y * q->w + p->z * q->x,
      p->w * q->z + p->x * q->y - p->y * q->x + p->z * q->w,
      p->w * q->w - p->x * q->x - p->y * q->y - p->z * q->z,
  };
  *pq = r;
}

void PSQUATNormalize(const Quaternion* src, Quaternion* unit) {
  const f32 m2 = src->x * src->x + src->y * src->y + src->z * src->z + src->w * src->w;
  const f32 k = m2 > 0.0f ? 1.0f / std::sqrt(m2) : 0.0f;
  const Quaternion r = {src->x * k, src->y * k, src->z * k, src->w * k};
  *unit = r;
}

void PSMTXQuat(Mtx m, const Quaternion* q) {
  // 2 / |q|^2 keeps slightly denormalised quaternions a rotation; a zero one gives identity.
  const f32 n2 = q->x * q->x + q->y * q->y + q->z * q->z + q->w * q->w;
  // For q = (0, 0, 1, 1), n2 is 2 and s is 1, which gives a quarter turn about z although q is not
  // of unit length.
  const f32 s = n2 > 0.0f ? 2.0f / n2 : 0.0f;
  const f32 xs = q->x * s, ys = q->y * s, zs = q->z * s;
  const f32 wx = q->w * xs, wy = q->w * ys, wz = q->w * zs;
  const f32 xx = q->x * xs, xy = q->x * ys, xz = q->x * zs;
  const f32 yy = q->y * ys, yz = q->y * zs, zz = q->z * zs;

  m[0][0] = 1.0f - (yy + zz);
  m[0][1] = xy - wz;
  m[0][2] = xz + wy;
  m[0][3] = 0.0f;
  m[1][0] = xy + wz;
  m[1][1] = 1.0f - (xx + zz);
  m[1][2] = yz - wx;
  m[1][3] = 0.0f;
  m[2][0] = xz - wy;
  m[2][1] = yz + wx;
  m[2][2] = 1.0f - (xx + yy);
  m[2][3] = 0.0f;
}

// Opposite sides of the box must differ, or the reciprocals divide by zero. With near 1 and far
// 11, fn is 0.1: z = -1 gives 0.1 - 1.1 = -1, and z = -11 gives 1.1 - 1.1 = 0.
void C_MTXOrtho(Mtx44 m, f32 top, f32 bottom, f32 left, f32 right, f32 near, f32 far) {
  const f32 rl = 1.0f / (right - left);
  const f32 tb = 1.0f / (top - bottom);
  const f32 fn = 1.0f / (far - near);

  m[0][0] = 2.0f * rl;
  m[0][1] = 0.0f;
  m[0][2] = 0.0f;
  m[0][3] = -(right + left) * rl;
  m[1][0] = 0.0f;
  m[1][1] = 2.0f * tb;
  m[1][2] = 0.0f;
  m[1][3] = -(top + bottom) * tb;
  m[2][0] = 0.0f;
  m[2][1] = 0.0f;
  m[2][2] = -fn;
  m[2][3] = -far * fn;
  m[3][0] = 0.0f;
  m[3][1] = 0.0f;
  m[3][2] = 0.0f;
  m[3][3] = 1.0f;
}

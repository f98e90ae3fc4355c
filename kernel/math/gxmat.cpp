// gxmat.cpp -- the fast module's matrix, quaternion and vector calls, several of them over the
// paired-single library.

#include "kernel/math/gxmath.h"

#include "kernel/math/gxmath_local.h"
#include "platform/psmath.h"

using namespace gxmath_local;

namespace {

inline Vec to_vec(const RVVECTOR* v) { return {v->x, v->y, v->z}; }
inline RVVECTOR from_vec(const Vec& v) { return {v.x, v.y, v.z}; }
inline Quaternion to_quat(const RVQUAT* q) { return {q->x, q->y, q->z, q->w}; }
inline RVQUAT from_quat(const Quaternion& q) { return {q.x, q.y, q.z, q.w}; }

// d = v.x·right + v.y·up + v.z·at through locals, so d may be v.
inline RVVECTOR mat33_tx(const RVVECTOR& v, const RVMATRIX& m) {
  return {v.x * m.right.x + v.y * m.up.x + v.z * m.at.x,
          v.x * m.right.y + v.y * m.up.y + v.z * m.at.y,
          v.x * m.right.z + v.y * m.up.z + v.z * m.at.z};
}

}  // namespace

// ---- Matrices ------------------------------------------------------------------------------

void gxMat33Tx31(RVVECTOR* d, const RVVECTOR* v, const RVMATRIX* m) { *d = mat33_tx(*v, *m); }

void gxMatV3MatAddV3(RVVECTOR* d, const RVVECTOR* v, const RVMATRIX* m, const RVVECTOR* o) {
  const RVVECTOR r = mat33_tx(*v, *m);
  *d = {r.x + o->x, r.y + o->y, r.z + o->z};
}

void gxMatV3MatAddV3_Check(RVVECTOR* d, const RVVECTOR* v, const RVMATRIX* m, const RVVECTOR* o) {
  gxMatV3MatAddV3(d, v, m, o);
}

void gxMat33x33(RVMATRIX* d, const RVMATRIX* a, const RVMATRIX* b) {
  if (d == a || d == b) {
    // Writing over an operand: work from copies of both, and keep d's own flags.
    const RVMATRIX ca = *a, cb = *b;
    d->right = mat33_tx(ca.right, cb);
    d->up = mat33_tx(ca.up, cb);
    d->at = mat33_tx(ca.at, cb);
    return;
  }
  d->right = mat33_tx(a->right, *b);
  d->up = mat33_tx(a->up, *b);
  d->at = mat33_tx(a->at, *b);
  d->flags = a->flags & b->flags;
}

void gxMat33x33_Check(RVMATRIX* d, const RVMATRIX* a, const RVMATRIX* b) { gxMat33x33(d, a, b); }

void gxMatScaledByV3(RVMATRIX* d, const RVMATRIX* s, const RVVECTOR* k) {
  mat_scaled_by_v3(d, s, k);
}

// ---- Quaternions ---------------------------------------------------------------------------

void gxQuatMul(RVQUAT* d, const RVQUAT* a, const RVQUAT* b) {
  const Quaternion qa = to_quat(a), qb = to_quat(b);
  Quaternion r;
  PSQUATMultiply(&qa, &qb, &r);
  *d = from_quat(r);
}

void gxQuatQuatToMat(RVMATRIX* m, const RVQUAT* q) {
  const Quaternion pq = to_quat(q);
  Mtx r;
  PSMTXQuat(r, &pq);
  // Column j of the column-vector matrix is the image of axis j: row j here.
  m->right = {r[0][0], r[1][0], r[2][0]};
  m->up = {r[0][1], r[1][1], r[2][1]};
  m->at = {r[0][2], r[1][2], r[2][2]};
  m->pad1 = 0;
  m->pad2 = 0;
  m->flags = RV_MATRIX_ORTHONORMAL;
}

void gxQuatInterpQuat(RVQUAT* d, const RVQUAT* a, const RVQUAT* b, f32 t) {
  if (quat_slerp_blend(d, a, b, t) > 1.001f) gxQuatNorm(d);
}

void gxQuatNorm(RVQUAT* q) {
  Quaternion pq = to_quat(q);
  PSQUATNormalize(&pq, &pq);
  *q = from_quat(pq);
}

void gxQuatCopy(RVQUAT* d, const RVQUAT* s) { *d = *s; }

void gxQuatSetZero(RVQUAT* q) { *q = {0.0f, 0.0f, 0.0f, 1.0f}; }

// ---- Vectors -------------------------------------------------------------------------------

void gxVectUVV3ToV3(RVVECTOR* d, const RVVECTOR* from, const RVVECTOR* to) {
  const Vec vf = to_vec(from), vt = to_vec(to);
  Vec r;
  PSVECSubtract(&vt, &vf, &r);
  PSVECNormalize(&r, &r);
  *d = from_vec(r);
}

f32 gxVectAngleZX(const RVVECTOR* v) {
  // With no planar part the reciprocal root is 0, and arccos(0) is the quarter turn.
  const f32 a = gxMathArcCos(v->z * gxMathFastRSqrt(v->x * v->x + v->z * v->z));
  return v->x < 0.0f ? -a : a;
}

void gxVectV3V3ToQuat(RVQUAT* q, const RVVECTOR* a, const RVVECTOR* b) {
  const Vec va = to_vec(a), vb = to_vec(b);
  const f32 d = PSVECDotProduct(&va, &vb);
  if (d > 0.9999f) {
    gxQuatSetZero(q);
    return;
  }
  if (d < -0.9999f) {
    quat_half_turn(q, a);
    return;
  }
  Vec axis;
  PSVECCrossProduct(&va, &vb, &axis);
  const f32 len = PSVECMag(&axis);
  const f32 s = gxMathTableSqrt(0.5f * (1.0f - d));
  PSVECScale(&axis, &axis, len > 0.0f ? s / len : 0.0f);
  *q = {axis.x, axis.y, axis.z, gxMathTableSqrt(0.5f * (1.0f + d))};
}

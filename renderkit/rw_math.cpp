// rw_math.cpp -- the renderer kit's vector, matrix and quaternion operations on its 64-byte
// matrix (row vectors; rows right, up, at, pos).

#include <cmath>
#include <numbers>

#include "renderkit/rw_local.h"

// Does the vector, matrix and quaternion arithmetic on plain structs, with no shared state beyond
// a constant identity matrix. Points are row vectors, so in a product a * b the effect of a comes
// first. The matrix builders fill a local matrix and hand it to one combine step, which replaces,
// pre-multiplies or post-multiplies the target. A matrix also carries flag bits that describe its
// rows; a product keeps just the bits both factors have, so code that writes rows directly must
// refresh the flags with the update function.
void RwV3dAdd(RwV3d* o, const RwV3d* a, const RwV3d* b) {
  *o = {a->x + b->x, a->y + b->y, a->z + b->z};
}
void RwV3dSub(RwV3d* o, const RwV3d* a, const RwV3d* b) {
  *o = {a->x - b->x, a->y - b->y, a->z - b->z};
}
void RwV3dScale(RwV3d* o, const RwV3d* a, f32 s) { *o = {a->x * s, a->y * s, a->z * s}; }
f32 RwV3dDotProduct(const RwV3d* a, const RwV3d* b) {
  return a->x * b->x + a->y * b->y + a->z * b->z;
}
void RwV3dCrossProduct(RwV3d* o, const RwV3d* a, const RwV3d* b) {
  RwV3d r = {a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x};
  *o = r;
}
f32 RwV3dLength(const RwV3d* a) { return std::sqrt(RwV3dDotProduct(a, a)); }
// Returns the length from before the scaling, which callers compare with 0 to detect a vector
// without direction. (3, 0, 4) returns 5 and stores (0.6, 0, 0.8); a zero or NaN length fails the
// test and stores zeros instead of dividing. o may be the same vector as in.
f32 RwV3dNormalize(RwV3d* o, const RwV3d* in) {
  f32 len = RwV3dLength(in);
  if (len > 0.0f)
    RwV3dScale(o, in, 1.0f / len);
  else
    *o = {0, 0, 0};
  return len;
}

namespace {
// Weights the three rows by the components of v and leaves pos out, so points, directions and
// matrix rows can share it.
inline RwV3d rotate(const RwV3d& v, const RwMatrix* m) {
  return {v.x * m->right.x + v.y * m->up.x + v.z * m->at.x,
          v.x * m->right.y + v.y * m->up.y + v.z * m->at.y,
          v.x * m->right.z + v.y * m->up.z + v.z * m->at.z};
}
const RwMatrix identity_matrix = {{1, 0, 0}, rwMATRIXTYPEORTHONORMAL | rwMATRIXINTERNALIDENTITY,
                                  {0, 1, 0}, 0,
                                  {0, 0, 1}, 0,
                                  {0, 0, 0}, 0};
}  // namespace

RwV3d* RwV3dTransformPoints(RwV3d* out, const RwV3d* in, s32 count, const RwMatrix* m) {
  for (s32 i = 0; i < count; ++i) {
    // The rotated value is complete before out[i] is written, so out and in may be the same array.
    RwV3d r = rotate(in[i], m);
    out[i] = {r.x + m->pos.x, r.y + m->pos.y, r.z + m->pos.z};
  }
  return out;
}

RwV3d* RwV3dTransformVectors(RwV3d* out, const RwV3d* in, s32 count, const RwMatrix* m) {
  for (s32 i = 0; i < count; ++i) out[i] = rotate(in[i], m);
  return out;
}

RwMatrix* RwMatrixCreate() {
  auto* m = static_cast<RwMatrix*>(RwMalloc(sizeof(RwMatrix)));
  if (m) *m = identity_matrix;
  return m;
}
RwBool RwMatrixDestroy(RwMatrix* m) {
  RwFree(m);
  return TRUE;
}
void RwMatrixCopy(RwMatrix* dst, const RwMatrix* src) { *dst = *src; }
void RwMatrixSetIdentity(RwMatrix* m) { *m = identity_matrix; }

// Each row of a goes through the 3x3 part of b, and the translation also picks up b's pos. d must
// not be b: its rows are overwritten while later rows still need them.
RwMatrix* RwMatrixMultiply(RwMatrix* d, const RwMatrix* a, const RwMatrix* b) {
  d->right = rotate(a->right, b);
  d->up = rotate(a->up, b);
  d->at = rotate(a->at, b);
  RwV3d p = rotate(a->pos, b);
  d->pos = {p.x + b->pos.x, p.y + b->pos.y, p.z + b->pos.z};
  u32 type = a->flags & b->flags & rwMATRIXTYPEMASK;
  // The identity bit survives only if both factors have it; identity times a translation must not
  // pass for identity.
  u32 ident = a->flags & b->flags & rwMATRIXINTERNALIDENTITY;
  d->flags = type | ident;
  d->pad1 = d->pad2 = d->pad3 = 0;
  return d;
}

// Works in a local matrix, so dst may be s, and a singular input leaves dst untouched and returns
// null.
RwMatrix* RwMatrixInvert(RwMatrix* dst, const RwMatrix* s) {
  // Inverse of the 3x3 rotation part by cofactors, then the translation.
  const f32 a = s->right.x, b = s->right.y, c = s->right.z;
  const f32 d = s->up.x, e = s->up.y, f = s->up.z;
  const f32 g = s->at.x, h = s->at.y, i = s->at.z;
  const f32 A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
  const f32 det = a * A + b * B + c * C;
  // The test is for exactly zero, or an infinite or NaN determinant; a tiny but finite one is
  // still inverted.
  if (det == 0.0f || !std::isfinite(det)) {
    _rwErrorSetf(rwE_BADARG, "RwMatrixInvert: the matrix is singular");
    return nullptr;
  }
  const f32 r = 1.0f / det;
  RwMatrix m;
  m.right = {A * r, -(b * i - c * h) * r, (b * f - c * e) * r};
  m.up = {B * r, (a * i - c * g) * r, -(a * f - c * d) * r};
  m.at = {C * r, -(a * h - b * g) * r, (a * e - b * d) * r};
  // From q = p * M + pos follows p = q * inv(M) - pos * inv(M), so the three inverted rows must be
  // finished first. A scale of 2 with pos (4, 0, 0) gives p = (2, 0, 0) and an inverse pos of (-2,
  // 0, 0).
  RwV3d p = rotate(s->pos, &m);
  m.pos = {-p.x, -p.y, -p.z};
  m.flags = s->flags;
  m.pad1 = m.pad2 = m.pad3 = 0;
  *dst = m;
  return dst;
}

namespace {
// With preconcat t acts on a point before m does, with postconcat after it. The product goes to r
// because RwMatrixMultiply may not write over its second factor; a bad operation leaves m
// unchanged.
RwMatrix* combine(RwMatrix* m, const RwMatrix* t, RwOpCombineType op) {
  RwMatrix r;
  switch (op) {
    case rwCOMBINEREPLACE: *m = *t; return m;
    case rwCOMBINEPRECONCAT: RwMatrixMultiply(&r, t, m); break;
    case rwCOMBINEPOSTCONCAT: RwMatrixMultiply(&r, m, t); break;
    default: _rwErrorSetf(rwE_BADARG, "matrix combine: bad operation %d", op); return nullptr;
  }
  *m = r;
  return m;
}
}  // namespace

RwMatrix* RwMatrixTransform(RwMatrix* m, const RwMatrix* t, RwOpCombineType op) {
  return combine(m, t, op);
}

// The angle is in degrees and the axis need not have unit length.
RwMatrix* RwMatrixRotate(RwMatrix* m, const RwV3d* axis, f32 angle, RwOpCombineType op) {
  RwV3d u;
  if (RwV3dNormalize(&u, axis) == 0.0f) {
    _rwErrorSetf(rwE_BADARG, "RwMatrixRotate: zero axis");
    return nullptr;
  }
  const f32 rad = angle * std::numbers::pi_v<f32> / 180.0f;
  const f32 c = std::cos(rad), s = std::sin(rad), t = 1.0f - c;
  // Rotation of a row vector about u by the angle (right-handed).
  RwMatrix r;
  // A quarter turn about (0, 0, 1) has c = 0, s = 1, t = 1, so right becomes (0, 1, 0) and up (-1,
  // 0, 0).
  r.right = {t * u.x * u.x + c, t * u.x * u.y + s * u.z, t * u.x * u.z - s * u.y};
  r.up = {t * u.x * u.y - s * u.z, t * u.y * u.y + c, t * u.y * u.z + s * u.x};
  r.at = {t * u.x * u.z + s * u.y, t * u.y * u.z - s * u.x, t * u.z * u.z + c};
  r.pos = {0, 0, 0};
  r.flags = rwMATRIXTYPEORTHONORMAL;
  r.pad1 = r.pad2 = r.pad3 = 0;
  return combine(m, &r, op);
}

RwMatrix* RwMatrixTranslate(RwMatrix* m, const RwV3d* t, RwOpCombineType op) {
  RwMatrix r = identity_matrix;
  r.pos = *t;
  // Drops the identity bit copied from identity_matrix, which no longer holds once pos is set.
  r.flags = rwMATRIXTYPEORTHONORMAL;
  return combine(m, &r, op);
}

RwMatrix* RwMatrixScale(RwMatrix* m, const RwV3d* sc, RwOpCombineType op) {
  RwMatrix r = identity_matrix;
  r.right.x = sc->x;
  r.up.y = sc->y;
  r.at.z = sc->z;
  r.flags = 0;
  return combine(m, &r, op);
}

// Derives the type bits from the rows again, with an absolute tolerance on dot products and
// squared lengths. Rows scaled by 2 have dot products 0 but squared length 4, hence orthogonal.
// The identity bit is cleared and never set here.
RwMatrix* RwMatrixUpdate(RwMatrix* m) {
  const f32 eps = 1e-4f;
  auto near1 = [&](const RwV3d& v) { return std::fabs(RwV3dDotProduct(&v, &v) - 1.0f) < eps; };
  const bool ortho = std::fabs(RwV3dDotProduct(&m->right, &m->up)) < eps &&
                     std::fabs(RwV3dDotProduct(&m->up, &m->at)) < eps &&
                     std::fabs(RwV3dDotProduct(&m->at, &m->right)) < eps;
  u32 type = 0;
  if (ortho)
    type = (near1(m->right) && near1(m->up) && near1(m->at)) ? rwMATRIXTYPEORTHONORMAL
                                                             : rwMATRIXTYPEORTHOGONAL;
  m->flags = (m->flags & ~(rwMATRIXTYPEMASK | rwMATRIXINTERNALIDENTITY)) | type;
  return m;
}

// Keeps the direction of at, uses up as a hint for right, then rebuilds up from those two; pos is
// carried over. A zero at becomes (0, 0, 1).
RwMatrix* RwMatrixOrthoNormalize(RwMatrix* dst, const RwMatrix* src) {
  RwMatrix m = *src;
  RwV3d at, up, right;
  if (RwV3dNormalize(&at, &m.at) == 0.0f) at = {0, 0, 1};
  RwV3dCrossProduct(&right, &m.up, &at);
  if (RwV3dNormalize(&right, &right) == 0.0f) {
    // up parallel to at: pick any perpendicular right.
    RwV3d trial = std::fabs(at.x) < 0.9f ? RwV3d{1, 0, 0} : RwV3d{0, 1, 0};
    RwV3dCrossProduct(&right, &trial, &at);
    RwV3dNormalize(&right, &right);
  }
  RwV3dCrossProduct(&up, &at, &right);
  m.right = right;
  m.up = up;
  m.at = at;
  m.flags = (src->flags & ~(rwMATRIXTYPEMASK | rwMATRIXINTERNALIDENTITY)) | rwMATRIXTYPEORTHONORMAL;
  *dst = m;
  return dst;
}

RtQuat* RtQuatConvertFromMatrix(RtQuat* q, const RwMatrix* m) {
  // Row-vector convention: element [r][c] is row r (right, up, at), component c.
  const f32 m00 = m->right.x, m01 = m->right.y, m02 = m->right.z;
  const f32 m10 = m->up.x, m11 = m->up.y, m12 = m->up.z;
  const f32 m20 = m->at.x, m21 = m->at.y, m22 = m->at.z;
  const f32 tr = m00 + m11 + m22;
  f32 x, y, z, w;
  // Each branch computes s as four times one quaternion component and divides by it, choosing a
  // component that is not near zero. A half turn about x has trace -1 and m00 = 1, so s = 4, x = 1
  // and w = 0.
  if (tr > 0.0f) {
    f32 s = std::sqrt(tr + 1.0f) * 2.0f;
    w = 0.25f * s;
    x = (m12 - m21) / s;
    y = (m20 - m02) / s;
    z = (m01 - m10) / s;
  } else if (m00 > m11 && m00 > m22) {
    f32 s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
    w = (m12 - m21) / s;
    x = 0.25f * s;
    y = (m10 + m01) / s;
    z = (m20 + m02) / s;
  } else if (m11 > m22) {
    f32 s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
    w = (m20 - m02) / s;
    x = (m10 + m01) / s;
    y = 0.25f * s;
    z = (m21 + m12) / s;
  } else {
    f32 s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
    w = (m01 - m10) / s;
    x = (m20 + m02) / s;
    y = (m21 + m12) / s;
    z = 0.25f * s;
  }
  q->imag = {x, y, z};
  q->real = w;
  return q;
}

// Expects a unit quaternion, as nothing is normalised here. Writes the three rows and the flags;
// pos keeps whatever the matrix held.
RwMatrix* RtQuatConvertToMatrix(const RtQuat* q, RwMatrix* m) {
  const f32 x = q->imag.x, y = q->imag.y, z = q->imag.z, w = q->real;
  m->right = {1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)};
  m->up = {2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)};
  m->at = {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)};
  m->flags = rwMATRIXTYPEORTHONORMAL;
  return m;
}

// gxmath.h -- the fast math module: table square root, integer-estimate reciprocal square root,
// polynomial sine and cosine, series arctangent and arccosine, and the fast matrix, quaternion
// and vector calls. Stateless apart from the constant square-root table; any thread may call.
#pragma once

#include "kernel/math/rv_math.h"

#include <array>

// 8192 entries: entry 4096·q + m holds the float mantissa bits 10..22 of sqrt(x), shifted left
// by 2, for x = 1 + m/4096 (q = 1) or 2·(1 + m/4096) (q = 0). Index it with
// (bits(a) >> 11) & 0x1FFF; the entry shifted left by 8 is the root's mantissa.
extern const std::array<u16, 8192> GXMathSqrtTable;

// Square root from the table plus one Newton step (relative error below 2e-7 for normal
// floats); 0 for a <= 0.
f32 gxMathTableSqrt(f32 a);
// Reciprocal square root from an integer estimate plus two folded Newton steps (relative error
// below 5e-6 for normal floats); 0 for a <= 0.
f32 gxMathFastRSqrt(f32 a);

// Sine and cosine after reducing the angle to 2^20 steps a turn; polynomials of degree 7 and
// 8 on the first quarter (absolute error below 2e-5 for the sine and 1e-4 for the cosine).
// Angles beyond +-2^31 steps (about +-12868 radians) saturate.
f32 gxMathSin(f32 a);
f32 gxMathCos(f32 a);
void gxMathCosSin(f32* c, f32* s, f32 a);
f32 gxMathTan(f32 a);  // sine / cosine
// Arctangent from truncated series: coarse near |a| = 1 (about 0.7676 at 1, and the branches
// for |a| <= 1 and |a| > 1 do not meet exactly).
f32 gxMathArcTan(f32 a);
// Quadrant-correct arctangent of y/x in (-pi, pi]: y = 0 gives 0 (x >= 0) or pi (x < 0);
// x = 0 gives +-pi/2.
f32 gxMathArcTanYX(f32 y, f32 x);
// Arccosine: arcsine series on [-0.825, 0.825], straight-line pieces towards +-1; pi for
// a <= -1 and 0 for a >= 1.
f32 gxMathArcCos(f32 a);

// d = v.x·right + v.y·up + v.z·at; d must not be v.
void gxMat33Tx31(RVVECTOR* d, const RVVECTOR* v, const RVMATRIX* m);
// The same plus o; d must be neither v nor o. The _Check form is identical.
void gxMatV3MatAddV3(RVVECTOR* d, const RVVECTOR* v, const RVMATRIX* m, const RVVECTOR* o);
void gxMatV3MatAddV3_Check(RVVECTOR* d, const RVVECTOR* v, const RVMATRIX* m, const RVVECTOR* o);
// 3x3 product a·b. d may be a or b: then it works on copies and leaves d's flags alone;
// otherwise d.flags = a.flags & b.flags. pos and pads of d untouched. _Check is identical.
void gxMat33x33(RVMATRIX* d, const RVMATRIX* a, const RVMATRIX* b);
void gxMat33x33_Check(RVMATRIX* d, const RVMATRIX* a, const RVMATRIX* b);
// As mat_scaled_by_v3.
void gxMatScaledByV3(RVMATRIX* d, const RVMATRIX* s, const RVVECTOR* k);

// d = a·b through PSQUATMultiply.
void gxQuatMul(RVQUAT* d, const RVQUAT* a, const RVQUAT* b);
// Rotation of q into m's rows through PSMTXQuat; pad1 and pad2 zero, flags orthonormal, pos
// untouched.
void gxQuatQuatToMat(RVMATRIX* m, const RVQUAT* q);
// As interp_quat, renormalising through PSQUATNormalize.
void gxQuatInterpQuat(RVQUAT* d, const RVQUAT* a, const RVQUAT* b, f32 t);
void gxQuatNorm(RVQUAT* q);  // PSQUATNormalize(q, q)
void gxQuatCopy(RVQUAT* d, const RVQUAT* s);
void gxQuatSetZero(RVQUAT* q);  // (0, 0, 0, 1)

// d = (to - from) normalised through PSVECSubtract and PSVECNormalize (zero when equal).
void gxVectUVV3ToV3(RVVECTOR* d, const RVVECTOR* from, const RVVECTOR* to);
// Signed heading in (-pi, pi]: arccos of v.z / |v.xz|, negated when v.x < 0; pi/2 when v has
// no planar part.
f32 gxVectAngleZX(const RVVECTOR* v);
// As v3_v3_to_quat, through the paired-single vector calls.
void gxVectV3V3ToQuat(RVQUAT* q, const RVVECTOR* a, const RVVECTOR* b);

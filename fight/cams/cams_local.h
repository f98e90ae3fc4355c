// cams_local.h -- what the camera bodies of this module share.
#pragma once

#include "fight/cams/cams.h"

constexpr f32 TURN_THRESHOLD = 0.000001f;  // squared pitch and yaw difference counted as arrived
constexpr f32 ARRIVE_DISTANCE = 0.01f;     // a position this near is taken at once

// The data of a camera-script process (the scripted and the interaction camera's).
struct camera_script_pdata {
  rvhdr hdr;
  cmo* script;
  s32 function;
  s32 hold;
};

// 2 pi - a, reduced into [0, 2 pi).
f32 mirror_angle(f32 a);
// The camera moves by `rate` of the way to `to`, put on it within 0.01: 1 when there.
s32 close_in(rvobj* c, const RVVECTOR* to, f32 rate);
// Pitch and yaw turn by `rate` of the wrapped difference to `target` unless within the threshold
// (then set exactly when `snap`): 1 when within it.
s32 turn_toward_angles(rvobj* c, const RVVECTOR* target, f32 rate, bool snap);
// The camera aimed at the point with the table arc tangent: its pitch and yaw toward it.
void angles_toward(const RVVECTOR* from, const RVVECTOR* to, RVVECTOR* out);

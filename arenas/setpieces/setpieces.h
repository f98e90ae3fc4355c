// setpieces.h -- arena set pieces that tear a fighter apart: the explosion of a fighter into his
// fifteen limbs blown along a direction, and cutting a fighter in half.
#pragma once

#include "kernel/math/rv_math.h"
#include "kernel/proc/rv_struct.h"

struct rvobj;
struct plyr_info_struct;

constexpr s32 PID_PLAYER_BODY_EXPLODE = 0x2097;
constexpr s32 PRIORITY_SETPIECE = 31;

// The explosion's process data: the fighter, the direction and the speed.
struct body_explode_data {
  rvhdr hdr;
  addr32<plyr_info_struct> info;
  RVVECTOR direction;
  f32 speed;
};

// Starts the explosion (it runs once, on the process's first turn); nothing when the process
// cannot be made.
void player_body_explode(plyr_info_struct* info, const RVVECTOR* direction, f32 speed);
// Cuts every limb not yet cut, shows the wounds, stills the body's animation, then throws each
// limb along the direction at the speed (plus up to 0.05 at random in x and z), tumbling, with
// gravity -0.003.
f32 p_player_body_explode();
// Cuts the fighter's torso off and returns it moving freely; null when it is already cut or the
// cut fails (nothing changes then).
rvobj* cut_player_in_half(rvobj* fighter);

// Binds the set pieces' commands.
void setpieces_install();

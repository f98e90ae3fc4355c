// cloth_local.h -- what the cloth module's files share: the state of the update that is running,
// the bone guard, and the selections of the set-up commands.
#pragma once

#include "scene/cloth/cloth.h"

#include "kernel/math/gxmath.h"
#include "kernel/proc/rv_services.h"

// The object whose cloth is being updated: M (its frame's modelling matrix) and M's inverse, the
// game speed and its square root, and the frame count the posing stamps bones with.
struct cloth_tick_state {
  const RVMATRIX* obj_mat;
  RVMATRIX obj_mat_inv;
  f32 speed;
  f32 sqrt_speed;
  s32 exec_tick;
};
extern cloth_tick_state cloth_tick;

// The cylinder being tested: its record, O (the world position of its bone's parent), the axis,
// R² and, for the vector test, the parent's world matrix and its inverse.
struct cloth_cyl_state {
  cloth_coll* coll;
  RVVECTOR origin;
  RVVECTOR axis;
  f32 radius2;
  const RVMATRIX* parent_world;
  RVMATRIX parent_inv;
};
extern cloth_cyl_state cloth_cyl;

// The records the dynamics, stretch and write-back move: a bone that is collapsed, has no local
// matrix or is not handed to the cloth (RVBONE_SKIP) is left alone.
inline bool cloth_bone_movable(const cloth_bone* record) {
  const rvbone* bone = record->bone;
  return !(bone->flags2 & RVBONE2_COLLAPSED_ABOVE) && bone->local && (bone->flags & RVBONE_SKIP);
}

// The unit vector of v, or zero when v has no length.
inline RVVECTOR cloth_unit(const RVVECTOR& v) {
  RVVECTOR u = v;
  normalize_v3_length(&u);
  return u;
}

// ---- Selections of the set-up commands ----------------------------------------------------
// A selected record is held with its object's stamp, so that it ends when the object dies.
struct cloth_bone_selection {
  item obj;
  cloth_bone* record;
};
extern cloth_bone_selection rvh_cb1, rvh_cb2;
extern item rvh_cc1;   // a cloth_coll
extern item rvh_ccp1;  // a cloth_coll_plane
// The selected record while its object lives, else null.
cloth_bone* cloth_selected(const cloth_bone_selection& s);
void cloth_select(cloth_bone_selection* s, rvobj* obj, cloth_bone* record);
// Forgets every selection (a kernel reset: the objects they name are gone).
void clear_cloth_selections();

// Binds the set-up commands into the script command table.
void cloth_bind_commands();

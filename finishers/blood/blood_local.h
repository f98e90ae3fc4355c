// blood_local.h -- what the blood module's files share.
#pragma once

#include <vector>

#include "finishers/blood/blood.h"

// A process of the kind with generic data of `size` bytes (cleared past the header); its data,
// or null (nothing left behind). *out gets the process.
rvhdr* bld_generic_proc(s32 pid, s32 priority, rvproc_entry* entry, u32 size, rvproc** out);
rvobj* bld_live_obj(const item& it);
// Stops an emitter that rode a drop or glop and lets go of the object's matrix, which dies with
// the object: a stopped emitter still reads its matrix every frame.
void bld_release_emitter(fx_handle emitter);

// The parsed form of a blood-path item, shared by the fighters whose art holds the same bytes.
struct bld_vertex {
  s32 tag;
  RVVECTOR pos;  // model space
};
struct bld_blob {
  std::vector<u8> bytes;  // the item as read, to recognise it again
  std::vector<bld_vertex> vertices;
  std::vector<s32> triangles;   // three vertex indices each
  std::vector<s32> neighbours;  // three per triangle, -1 none
  std::vector<s32> targets[BLD_PATHS];
  std::vector<s32> edges[BLD_PATHS];
  s32 users = 0;
};
// The shared form by its key, or null.
const bld_blob* bld_blob_by_key(u32 key);

// Destroys the trickle effects that still live (before their processes go).
void bld_destroy_trickles();

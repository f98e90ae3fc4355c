// rv_pebble.h -- debris pieces: one atomic drawn once per piece matrix, each piece culled against
// the camera on its own, through a render callback that replaces the atomic's.
#pragma once

#include "kernel/math/rv_math.h"
#include "kernel/proc/rv_struct.h"
#include "renderkit/rpworld.h"

struct rvsobj;

// Flags of a piece, in the first byte of its flag word.
constexpr u8 PEBBLE_VISIBLE = 0x80;   // drawn this frame
constexpr u8 PEBBLE_BOUNDARY = 0x40;  // on the boundary of the camera's view
struct pebble_piece_flags {
  u8 bits;  // PEBBLE_*
  u8 spare[3];
};
static_assert(sizeof(pebble_piece_flags) == 4);

// Debris data: a managed record (answers the process-data query) with one block holding, in
// order, the piece matrices, the atomic's previous render callback, the user data and the piece
// flags. It dies with the sub-object that owns it.
struct pebble {
  rvhdr hdr;         // vtbl_pebble
  addr32<u8> block;  // from get_mem; the piece matrices open it
  s32 count;         // pieces
  s32 capacity;      // equal to the count
  addr32<codeaddr32<RpAtomic*(RpAtomic*)>> saved_callback;
  addr32<u8> user_data;  // count x the user size, for the caller
  addr32<pebble_piece_flags> piece_flags;
};
extern const rv_vtbl vtbl_pebble;

// Piece i's matrix, in the space the atomic's frame is drawn in: the draw uses the frame's world
// matrix followed by it, and culls the piece at its position row.
inline RVMATRIX* pebble_matrix(pebble* p, s32 i) {
  return reinterpret_cast<RVMATRIX*>(p->block.get()) + i;
}

// Makes debris data of `count` pieces with `user_size` bytes of user data each for the
// sub-object's atomic: every piece visible with an identity matrix; the atomic draws through
// pebble_render_callback from then on, and the sub-object forgets the cached pipeline state before
// each draw and owns the data. An atomic that already draws debris keeps that draw once: the new
// data falls back on pebble_render_nothing_callback. Null without a sub-object or atomic, or when
// memory runs out.
pebble* create_pebble_userdata(rvsobj* sobj, s32 count, s32 user_size);
// Frees the block and the record; the atomic keeps the debris callback, which then draws nothing.
void vdestroy_pebble(rvhdr* p);

// The debris draw: unless the sub-object turns per-piece culling off, each piece is marked
// visible, on the boundary or outside against the camera; every visible piece is then drawn with
// the previous render callback at its place, and the frame's world matrix and the atomic's world
// bounding sphere are restored. The atomic, or null when nothing was drawn.
RpAtomic* pebble_render_callback(RpAtomic* atomic);
RpAtomic* pebble_render_nothing_callback(RpAtomic* atomic);  // draws nothing, returns null

// rw_local.h -- helpers shared by the renderer kit's sources: big-endian words, checked sizes,
// object allocation through the plug-in registries, and the kit's private globals.
#pragma once

#include <cstring>

#include "renderkit/rwcore.h"

inline u32 rw_be32(const u8* p) {
  return (u32(p[0]) << 24) | (u32(p[1]) << 16) | (u32(p[2]) << 8) | u32(p[3]);
}
inline void rw_put_be32(u8* p, u32 v) {
  p[0] = u8(v >> 24);
  p[1] = u8(v >> 16);
  p[2] = u8(v >> 8);
  p[3] = u8(v);
}

// Reads one big-endian word; false (error set by the stream) at the end of the data.
inline bool rw_read_u32(RwStream* s, u32* v) {
  return RwStreamReadInt32(s, reinterpret_cast<s32*>(v), 4) != nullptr;
}
inline bool rw_read_s32(RwStream* s, s32* v) { return RwStreamReadInt32(s, v, 4) != nullptr; }
inline bool rw_read_f32(RwStream* s, f32* v) { return RwStreamReadReal(s, v, 4) != nullptr; }
inline bool rw_write_u32(RwStream* s, u32 v) {
  return RwStreamWriteInt32(s, reinterpret_cast<const s32*>(&v), 4) != nullptr;
}
inline bool rw_write_s32(RwStream* s, s32 v) { return RwStreamWriteInt32(s, &v, 4) != nullptr; }
inline bool rw_write_f32(RwStream* s, f32 v) { return RwStreamWriteReal(s, &v, 4) != nullptr; }

// Allocates an object of the registry's type (base record plus plug-in data), cleared, and
// counts it; the plug-in constructors are run by the caller once the base record is set up.
void* rw_object_alloc(RwPluginRegistry* reg);
void rw_object_free(RwPluginRegistry* reg, void* object);

// Reads exactly n bytes; false with the read error set otherwise.
bool rw_read_exact(RwStream* s, void* buffer, u32 n, const char* what);

// Sets the read error for a chunk whose contents do not fit its length.
void rw_error_chunk(const char* what, u32 need, u32 have);

// Frees the kit's private state at engine termination (free lists, current dictionary).
void rw_texture_engine_term();
void rw_frame_engine_term();
void rw_freelist_engine_term();

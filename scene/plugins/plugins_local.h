// plugins_local.h -- big-endian words of the plug-ins' stream chunks, read and written through
// the renderer kit's streams.
#pragma once

#include "renderkit/rwcore.h"

inline bool plugin_read_u32(RwStream* s, u32* v) {
  return RwStreamReadInt32(s, reinterpret_cast<s32*>(v), 4) != nullptr;
}
inline bool plugin_read_f32(RwStream* s, f32* v) { return RwStreamReadReal(s, v, 4) != nullptr; }
inline bool plugin_write_u32(RwStream* s, u32 v) {
  return RwStreamWriteInt32(s, reinterpret_cast<const s32*>(&v), 4) != nullptr;
}
inline bool plugin_write_f32(RwStream* s, f32 v) { return RwStreamWriteReal(s, &v, 4) != nullptr; }

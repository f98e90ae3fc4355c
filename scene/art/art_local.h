// art_local.h -- helpers shared by the art loader's sources.
#pragma once

#include "platform/types.h"

// A big-endian word of the disc's data.
inline u32 art_be32(const u8* p) {
  return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | u32(p[3]);
}

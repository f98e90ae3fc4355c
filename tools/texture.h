// texture.h -- encoders of the console's texture formats (tiled, big-endian, as the graphics
// layer and the disc hold them); the PNG writer and reader for pictures and fixtures come with it.
#pragma once

#include "platform/png.h"
#include "platform/types.h"

#include <string>
#include <vector>

// Bytes of one image level of w x h texels in format fmt (GX_TF_* or GX_TF_C*); 0 when the
// format is unknown.
u32 tex_level_size(u32 w, u32 h, u32 fmt);

// Encodes w x h RGBA texels (rows from the top) into fmt: GX_TF_I4, I8, IA4, IA8, RGB565, RGB5A3,
// RGBA8 or CMPR. With levels > 1, smaller levels made by a 2x2 box filter follow the first.
// Returns false, with a message in *err, for a bad size, format or level count.
bool tex_encode(const u8* rgba, u32 w, u32 h, u32 fmt, u32 levels, std::vector<u8>& out,
                std::string* err);

// Encodes a colour-indexed image: the indices in ci_fmt (GX_TF_C4, C8 or C14X2) and a lookup
// table of *entries colours in tlut_fmt (GX_TL_IA8, RGB565 or RGB5A3). A picture with more
// colours than the table holds gets the nearest ones.
bool tex_encode_ci(const u8* rgba, u32 w, u32 h, u32 ci_fmt, u32 tlut_fmt, std::vector<u8>& image,
                   std::vector<u8>& tlut, u32* entries, std::string* err);

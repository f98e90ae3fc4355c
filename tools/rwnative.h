// rwnative.h -- writes the renderer kit's native geometry: the console's vertex arrays and
// display lists of a model's geometry, in the struct chunk that follows a native geometry.
#pragma once

#include <vector>

#include "tools/rwwriter.h"

struct rww_native_options {
  // Fractional bits of 16-bit fixed-point positions, or -1 for 32-bit floats.
  s32 positionFrac = -1;
};

// The meshes of g as the kit builds them: for each material in order, the vertex indices of its
// triangles (three per triangle); materials without triangles are left out.
std::vector<std::vector<u16>> rww_native_meshes(const rww_geometry& g);

// Writes the native geometry struct chunk of g (platform 6; header size H; tail size S; the
// header: u16 token, u16 flags, u16 vertices, u16 meshes, u32 array count, the arrays {u32
// offset, u8 attribute, u8 type, u8 fractional bits, u8 stride}, the meshes' display lists {u32
// offset, u32 size}; then zero padding to a multiple of 32 from the stream's base and the display
// data: big-endian arrays from morph target 0 (positions, normals, prelit colours, texture
// coordinate sets) and one list of indexed triangles per mesh).
void rww_native_geometry_struct(rww_stream* s, const rww_geometry& g,
                                const rww_native_options& options = {});

// A whole native geometry chunk for g: the struct (format with the native bit, triangle and
// vertex counts, morph targets with their spheres and no arrays), the material list, the
// extension (g's plug-in chunks, with the mesh chunk replaced by one without indices), then the
// native struct chunk above.
void rww_native_geometry_chunk(rww_stream* s, const rww_geometry& g,
                               const rww_native_options& options = {});

// rwwriter.h -- writes the renderer kit's binary streams from plain model descriptions: chunk
// nesting, clumps with frames, geometry, materials, atomics and plug-in chunks, the kit's own
// plug-in bodies (meshes, skin, animation hierarchy, material effects), native textures and
// texture dictionaries; with two sample models (a textured quad, a skinned box of two bones).
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"

// A growing big-endian byte stream with nested chunks. Offsets for the 32-byte padding of
// native data count from `base`, the position of the stream's first byte in the file.
struct rww_stream {
  std::vector<u8> bytes;
  std::vector<size_t> open;  // header positions of the chunks being written
  u32 version = 0x36003;     // library version stamped into headers
  u32 build = 1;
  u32 base = 0;
};

void rww_u8(rww_stream* s, u8 v);
void rww_u16(rww_stream* s, u16 v);
void rww_u32(rww_stream* s, u32 v);
void rww_f32(rww_stream* s, f32 v);
void rww_bytes(rww_stream* s, const void* data, size_t n);
// Zero bytes up to the next multiple of 32 from the file start; returns how many.
u32 rww_pad32(rww_stream* s);
// Opens a chunk (its size is filled in when it is closed) / closes the innermost one.
void rww_begin(rww_stream* s, u32 type);
void rww_end(rww_stream* s);
// A whole chunk with a given body.
void rww_chunk(rww_stream* s, u32 type, const std::vector<u8>& body);
void rww_string(rww_stream* s, const char* text);  // string chunk, NUL, padded to 4

// A plug-in chunk of an extension: its id and body.
struct rww_plugin {
  u32 id;
  std::vector<u8> body;
};
void rww_extension(rww_stream* s, const std::vector<rww_plugin>& plugins);

// Matrices are 16 floats: right, flag, up, pad, at, pad, pos, pad (flag and pads as words).
struct rww_matrix {
  f32 m[16];
};
rww_matrix rww_identity();

// Animation hierarchy of a frame.
struct rww_hierarchy {
  s32 flags = 0;
  s32 keyFrameSize = 36;
  std::vector<s32> ids;
  std::vector<s32> nodeFlags;  // push 2, pop 1
};
std::vector<u8> rww_hanim_body(s32 nodeID, const rww_hierarchy* hierarchy);

struct rww_texture_ref {
  std::string name;
  std::string mask;
  u32 filtering = 0x1102;  // low byte filter, bits 8-11 u, 12-15 v addressing
};
void rww_texture_chunk(rww_stream* s, const rww_texture_ref& t);

// Material effects of a material (effect 0: none) and of an atomic.
struct rww_matfx {
  u32 effects = 0;  // 1 bump, 2 env, 3 bump+env, 4 dual, 5 UV transform, 6 dual + UV transform
  f32 bumpCoef = 0, bumpWidth = 0;
  const rww_texture_ref* bumpedTexture = nullptr;
  const rww_texture_ref* bumpTexture = nullptr;
  f32 envCoef = 0;
  s32 envFrameBufferAlpha = 0;
  const rww_texture_ref* envTexture = nullptr;
  s32 dualSrc = 5, dualDst = 6;
  const rww_texture_ref* dualTexture = nullptr;
};
std::vector<u8> rww_matfx_material_body(const rww_matfx& fx);
std::vector<u8> rww_matfx_atomic_body(bool enabled);

struct rww_material {
  u8 rgba[4] = {255, 255, 255, 255};
  f32 surface[3] = {1, 1, 1};  // ambient, specular, diffuse
  const rww_texture_ref* texture = nullptr;
  std::vector<rww_plugin> plugins;
};
void rww_material_chunk(rww_stream* s, const rww_material& m);

struct rww_morph_target {
  f32 sphere[4] = {0, 0, 0, 0};
  std::vector<f32> verts;    // 3 per vertex, or empty
  std::vector<f32> normals;  // 3 per vertex, or empty
};

struct rww_skin {
  u32 numBones = 0;
  std::vector<u8> usedBones;
  u32 maxWeights = 1;
  std::vector<u8> indices;  // maxWeights per vertex (when maxWeights > 1)
  std::vector<u8> weights;
  std::vector<rww_matrix> inverseBind;  // numBones
};
std::vector<u8> rww_skin_body(const rww_skin& skin, s32 numVertices);

struct rww_geometry {
  u32 format = 0;  // streamed format word (bits 16-23: texture coordinate sets)
  s32 numVertices = 0;
  std::vector<u8> prelit;                   // 4 per vertex when format has 0x08
  std::vector<std::vector<f32>> texCoords;  // per set, 2 per vertex
  std::vector<u16> triangles;               // v0, v1, v2, material index per triangle
  std::vector<rww_morph_target> morphTargets;
  std::vector<rww_material> materials;
  std::vector<rww_plugin> plugins;  // in the kit's registration order
};
void rww_geometry_chunk(rww_stream* s, const rww_geometry& g);
// The mesh chunk body the kit builds from triangles: one mesh per used material in order.
std::vector<u8> rww_mesh_body(const rww_geometry& g);
// Texture coordinate sets of a format word (bits 16-23, else 0x80: 2, else 0x04: 1).
s32 rww_texcoord_sets(u32 format);

struct rww_frame {
  f32 rot[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  f32 pos[3] = {0, 0, 0};
  s32 parent = -1;
  std::vector<rww_plugin> plugins;
};
struct rww_atomic {
  s32 frame = 0;
  s32 geometry = 0;
  u32 flags = 5;
  std::vector<rww_plugin> plugins;
};
struct rww_clump {
  std::vector<rww_frame> frames;
  std::vector<rww_geometry> geometries;
  std::vector<rww_atomic> atomics;
  std::vector<rww_plugin> plugins;
};
void rww_clump_chunk(rww_stream* s, const rww_clump& c);

// Native texture struct chunk (the console layout) and a texture dictionary of them.
struct rww_native_texture {
  std::string name, mask;
  u32 filtering = 0x1102;
  u8 lod[3] = {0, 0, 0};  // first, second, third
  f32 lodBias = 0;
  u32 rasterFlags = 0x0504;  // format bits and type
  u16 width = 0, height = 0;
  u8 depth = 32;
  u8 levels = 1, paletteFormat = 0, spare = 0;
  u32 nativeFlag = 0;
  std::vector<u8> image;
  std::vector<u8> palette;  // 2 << depth bytes for palettised formats
};
void rww_native_texture_struct(rww_stream* s, const rww_native_texture& t);
void rww_texture_dictionary(rww_stream* s, const std::vector<rww_native_texture>& textures);

// Sample models. Plug-in chunks follow the kit's attach order (world, skin, animation
// hierarchy, material effects), so that the kit writes them back byte for byte.
// A unit quad in the xy plane, two triangles, one material with the named texture.
rww_clump rww_sample_textured_quad(const rww_texture_ref* texture);
// A box of 8 vertices and 12 triangles on a root frame and a two-bone chain (node ids 1 and
// 2), skinned with two weights per vertex: bottom vertices to bone 0, top ones to bone 1.
rww_clump rww_sample_skinned_box();

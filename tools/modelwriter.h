// modelwriter.h -- the sample models' writer: a clump stream and its texture atlas from a plain
// description (docs/models.md): painted cells of one texture, a skeleton of numbered bones whose
// boxes are skinned rigidly to them, floors and sky domes.
#pragma once

#include <string>
#include <vector>

#include "tools/rwwriter.h"

// A cell of the texture atlas. Patterns: plain, stripes, checker, gradient (a at the top, b at the
// bottom) and face (eyes and mouth in b on a).
struct ModelPaint {
  std::string name;
  std::string pattern;
  u8 a[3] = {};
  u8 b[3] = {};
};
// A bone: its number (its index in the game's bone table, or a number whose node id carries
// node flags, such as the cloth bit 0x2000), its parent's number (-1 for the root), its joint
// in the model's space in the bind pose, and the severable limb it belongs to.
struct ModelBone {
  s32 number = 0;
  s32 parent = -1;
  f32 joint[3] = {};
  s32 limb = 0;  // 0 to 15, carried in bits 16 to 19 of the node id
};
// A box on a bone (centre from the joint, size), a floor plane (size in x and z, at height 0,
// its paint repeated `tiles` times across) or a sky dome (radius, rings from the top to the
// horizon, segments around), seen from inside.
struct ModelPart {
  std::string kind;  // "box", "plane", "dome"
  s32 bone = -1;
  f32 center[3] = {};
  f32 size[3] = {};
  f32 tiles = 1;
  s32 rings = 6, segments = 16;
  std::string paint;
  std::string front;  // a box's +z face (the face of a head); empty: the box's paint
  u32 material = 0;   // a box's material id (its Rvmaterial chunk); 0: the model's plain material
  size_t atomic = 0;  // the atomic it belongs to (index in ModelDesc::atomics)
};
// An atomic of the model: its id word and pipeline id (its Rvsobj chunk), and where its own frame
// sits in the model (the first atomic of a model with a skeleton is on the clump's frame).
struct ModelAtomic {
  u32 id = 0;
  u32 pipeline = 0;  // 0: the renderer's choice
  f32 at[3] = {};
};
// How the pipelines draw a material (by its id; 0 the plain one): its highlight's specular value
// (0: none), a texture of the model's section whose green channel is its alpha, a second texture
// blended over the base in the same draw (source alpha over inverse source alpha), and the speeds
// at which its texture coordinates scroll (first u and v, second u and v, per tick).
struct ModelMaterial {
  u32 id = 0;
  f32 specular = 0;
  std::string alpha_map;
  std::string dual;
  bool scrolls = false;
  f32 scroll[4] = {};
};
struct ModelDesc {
  std::string name;        // the model's and its texture's name
  u32 texture_width = 64;  // powers of two
  u32 texture_height = 64;
  std::vector<ModelAtomic> atomics = {{}};  // one at least; parts name theirs
  bool lit = true;                          // false: prelit white, drawn in its texture's colours
  std::vector<ModelPaint> paints;
  std::vector<ModelBone> bones;  // parents before children
  std::vector<ModelPart> parts;
  std::vector<ModelMaterial> materials;  // one per id, of ids the model has
};

// The node id of a bone in the model's animation hierarchy: its number + 1 (a tag list cannot
// hold 0), with its limb number in bits 16 to 19.
inline s32 model_node_id(s32 bone_number, s32 limb = 0) { return (limb << 16) | (bone_number + 1); }

// Builds the clump (one geometry per atomic, each with one material with the texture and one more
// over the same texture for each material id its boxes name; the skeleton's frames, hierarchy and
// skin when there are bones; with several atomics, each on a frame of its own under the clump's)
// and the texture's RGBA rows. False, with a message, for a part on an unknown bone or paint, a
// repeated paint or bone, a parent listed after its child, a skeleton in a model of several
// atomics, an atomic without parts, a tiled plane in a texture of several paints, or a texture
// size that is not a power of two to 1024.
bool model_build(const ModelDesc& desc, rww_clump* clump, std::vector<u8>* rgba,
                 std::string* error);

// Parses the text form (named `filename` in messages); false with one "file:line: message" line
// per fault.
bool model_parse(const std::string& text, const std::string& filename, ModelDesc* desc,
                 std::string* errors);

// Reads a text file and writes the clump stream and the texture as PNG; faults go to standard
// error. True on success.
bool model_build_file(const std::string& in_path, const std::string& stream_path,
                      const std::string& png_path);

// animwriter.h -- the animation-block writer: builds big-endian animation blocks from a plain
// description, given in code or as text (the text form is described in docs/animations.md).
#pragma once

#include "platform/types.h"

#include <string>
#include <vector>

// One key of a channel. The values depend on the channel type:
//   pos, pos_coarse, pos_coarse2   x y z (units)
//   rot_idle                       none
//   quat, quat2, quat48            x y z w
//   pose                           pose index 0..255, or -1 for no pose
//   pin                            bone index, or -1 to release
//   shape                          bone A, ax ay az, bone B, bx by bz
//   focal                          focal length
//   xform                          x y z, then qx qy qz qw
struct AnimKeyDesc {
  u32 frame = 0;
  f32 v[8] = {};
};

struct AnimChannelDesc {
  u32 type = 0;    // ANIM_CH_* of scene/anim/anim_block.h
  u32 bone = 0;    // bone index; for pose channels the hand or face slot
  u32 object = 0;  // object selector 0..15
  std::vector<AnimKeyDesc> keys;
  // Keyed layout: ascending frames, the first at 0 and the last at or after the last frame.
  // Frame layout: frame f takes the last key at or before f; the first key must be at 0.
};

struct AnimTagDesc {
  s32 frame = 0;
  s32 code = 0;
  u32 bone = 0;  // tag 0x503's bone
  s32 aux = 0;   // the fields that other readers of tags use
  u32 flag = 0;
  u32 value = 0;
};

struct AnimDesc {
  std::string name;  // kept in the block's first 24 bytes (at most 23 characters)
  u32 frames = 1;
  bool frame_layout = false;
  f32 loop[3] = {};  // root displacement of one loop (units)
  std::vector<AnimChannelDesc> channels;
  std::vector<AnimTagDesc> tags;  // written in ascending frame order
};

// Builds the block into *out. Returns false with a message in *error (out left empty) when the
// description cannot be written: an unknown type, a type outside its layout, keys out of
// order or missing at either end, values out of range of their fields.
bool anim_write(const AnimDesc& desc, std::vector<u8>* out, std::string* error);

// Parses the text form (named `filename` in messages). Returns false with one
// "file:line: message" line per fault in *errors.
bool anim_parse(const std::string& text, const std::string& filename, AnimDesc* desc,
                std::string* errors);

// Reads a text file and writes its block; prints faults, prefixed with the program's name, to
// standard error. Returns true on success.
bool anim_build_file(const std::string& in_path, const std::string& out_path);

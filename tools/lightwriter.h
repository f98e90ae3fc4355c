// lightwriter.h -- the light-definition writer: blocks of light sets (the 'LDEF' block the light
// loader reads) from a plain description, given in code or as text (docs/lights.md).
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"

// One light definition; the fields a type does not use stay 0.
struct LightDesc {
  s32 type = 0;   // 1 ambient, 2 point, 3 directional, 4 spot, 5 soft spot
  u32 flags = 0;  // the carrier object's light flags
  f32 color[4] = {1, 1, 1, 1};
  f32 angles[3] = {};    // directional and spot lights (radians)
  f32 position[3] = {};  // point and spot lights
  f32 radius = 0;        // point and spot lights
  f32 cone = 0;          // spot lights (radians)
};
struct LightSetDesc {
  std::string name;               // for messages only; sets keep their order
  std::vector<LightDesc> lights;  // at most three
};

// The block: 'LDEF', version 1, the set count, three definition offsets per set (0: none), then
// each definition at its type's length, all big-endian with the tracking word 0. False, with a
// message, for no set, more than 64, a set of more than three lights or an unknown type.
bool light_write(const std::vector<LightSetDesc>& sets, std::vector<u8>* out, std::string* error);

// Parses the text form (named `filename` in messages); false with one "file:line: message" line
// per fault.
bool light_parse(const std::string& text, const std::string& filename,
                 std::vector<LightSetDesc>* sets, std::string* errors);

// Reads a text file and writes its block; faults go to standard error. True on success.
bool light_build_file(const std::string& in_path, const std::string& out_path);

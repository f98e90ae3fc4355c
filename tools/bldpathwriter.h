// bldpathwriter.h -- the blood-path writer: the big-endian item "BLOODPATH" of a fighter's shared
// art (a coarse triangle mesh over the body, each vertex fastened to a bone, and ten paths of
// triangles that blood runs along), from a plain description given in code or as text (the text
// form is described in docs/blood.md).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/types.h"

constexpr int BLDPATH_PATHS = 10;

struct BloodPathVertexDesc {
  s32 bone_tag = 0;
  std::array<f32, 3> pos{};  // model space
};

struct BloodPathDesc {
  std::vector<BloodPathVertexDesc> vertices;
  std::vector<std::array<s32, 3>> triangles;          // vertex indexes
  std::array<std::vector<s32>, BLDPATH_PATHS> paths;  // triangle indexes, in running order
};

// The item: the header (vertex count and offset, triangle count and offset, two zero words, the
// ten path records' offsets), the vertices {bone tag, x, y, z}, the triangles, the ten path
// records {0, target count, targets' offset, edges' offset, three zero floats}, then each path's
// targets and its edges array (zeros: the reader works the edges out). Every word big-endian.
std::vector<u8> bloodpath_write(const BloodPathDesc& desc);

// Parses the text form (named `filename` in messages); false with one "file:line: message" line
// per fault in *errors. Indexes out of range, a path named twice and consecutive triangles of a
// path that share no edge are faults.
bool bloodpath_parse(const std::string& text, const std::string& filename, BloodPathDesc* desc,
                     std::string* errors);

// Reads a text file and writes its item; prints faults, prefixed with the program's name, to
// standard error. True on success.
bool bloodpath_build_file(const std::string& in_path, const std::string& out_path);

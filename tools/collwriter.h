// collwriter.h -- the collision-data writer: the big-endian collision item that arenas and map
// tiles carry (obstacle blocks of polygons), from a plain description given in code or as text
// (the text form is described in docs/collision.md).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/types.h"

// One polygon: its vertices (x, y, z) in file order. Triangles and quads make shapes; polygons
// of other sizes are written as given and passed over by the reader.
struct CollisionPolygonDesc {
  std::vector<std::array<f32, 3>> vertices;
};

// One obstacle block: the id (which decides what its polygons become) and its polygons.
struct CollisionObstacleDesc {
  u32 id = 0;
  std::vector<CollisionPolygonDesc> polygons;
};

// The item: the obstacle count, then each block (polygon count, id, polygons: vertex count and
// vertices), every word and float big-endian.
std::vector<u8> collision_write(const std::vector<CollisionObstacleDesc>& obstacles);

// Parses the text form (named `filename` in messages); false with one "file:line: message" line
// per fault in *errors.
bool collision_parse(const std::string& text, const std::string& filename,
                     std::vector<CollisionObstacleDesc>* obstacles, std::string* errors);

// Reads a text file and writes its item; prints faults, prefixed with the program's name, to
// standard error. True on success.
bool collision_build_file(const std::string& in_path, const std::string& out_path);

// navwriter.h -- the navigation writer: a region's "NAV" item (convex walkable areas of the x-z
// plane as half-planes, and the portals where two areas share an edge) from the areas' corners,
// given in code or as text (the text form is described in docs/adventure.md).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/types.h"

constexpr size_t NAVW_MAX_EDGES = 15;  // the reader's corner computation holds 15

struct NavAreaDesc {
  std::vector<std::array<f32, 2>> corners;  // x, z of a convex polygon, in either turning order
};

// The item, every word big-endian: the area count N, N offsets of the areas from the item's
// start (the art loader turns them into addresses: the item is packed as a relocatable block),
// then each area: its half-plane count E, E half-planes {nx, nz, d} (inside where
// nx x + nz z <= d; half-plane k lies on the polygon's edge from corner k to corner k + 1), its
// portal count and its portals {neighbour, x, z of the edge's first end, length, dx, dz}, whose
// normal (dz, -dx) points into the neighbour. A portal joins two areas wherever an edge of one is
// an edge of the other (the same two corners within 0.01). Empty with a message in *error for a
// polygon of fewer than 3 or more than 15 corners, a corner repeated, or a polygon not convex.
std::vector<u8> nav_write(const std::vector<NavAreaDesc>& areas, std::string* error);

// Parses the text form (named `filename` in messages): one "area x z x z ..." line per area;
// '#' starts a comment. False with one "file:line: message" line per fault in *errors.
bool nav_parse(const std::string& text, const std::string& filename,
               std::vector<NavAreaDesc>* areas, std::string* errors);

// Reads a text file and writes its item; prints faults, prefixed with the program's name, to
// standard error. True on success.
bool nav_build_file(const std::string& in_path, const std::string& out_path);

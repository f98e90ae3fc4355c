// bldpathwriter.cpp -- blood-path items from their text form.

#include "tools/bldpathwriter.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <sstream>

#include "tools/bundle.h"
#include "tools/quoted.h"
#include "tools/rwwriter.h"

namespace {

// Turns a text description of a mesh and its paths into one big-endian item. bloodpath_build_file
// reads the text, bloodpath_parse fills a BloodPathDesc and collects the faults, and
// bloodpath_write lays out the bytes only if there were none. Parsing takes two passes: the first
// reads lines, the second checks indexes, so a triangle may name vertices given further down.
// bloodpath_write checks nothing itself, so a description built in code must already keep the
// parser's rules.
constexpr u32 kHeaderBytes = 64, kVertexBytes = 16, kTriangleBytes = 12, kPathBytes = 28;
const char* const kPathNames[BLDPATH_PATHS] = {"armfrontL", "frontL", "sideL", "backL", "armbackL",
                                               "armfrontR", "frontR", "sideR", "backR", "armbackR"};

// Counts the corners of a that b also has: {0,1,2} and {2,1,3} share two, hence an edge. This
// relies on each triangle having three different corners, which the parser enforces. A triangle
// followed by itself counts three and passes.
bool shares_edge(const std::array<s32, 3>& a, const std::array<s32, 3>& b) {
  int shared = 0;
  for (s32 v : a) shared += v == b[0] || v == b[1] || v == b[2];
  return shared >= 2;
}

// A whole number in range, decimal or 0x hex.
bool to_int(const std::string& t, long long lo, long long hi, long long* out) {
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an old value would refuse
  // a good number.
  errno = 0;
  const long long v = std::strtoll(t.c_str(), &end, 0);
  if (t.empty() || *end || errno || v < lo || v > hi) return false;
  *out = v;
  return true;
}

}  // namespace

std::vector<u8> bloodpath_write(const BloodPathDesc& desc) {
  // The sections follow one another without gaps, so each offset comes from the counts before it.
  // With 3 vertices and 1 triangle, toff is 112, poff is 124 and the path arrays start at 404.
  const u32 voff = kHeaderBytes;
  const u32 toff = voff + u32(desc.vertices.size()) * kVertexBytes;
  const u32 poff = toff + u32(desc.triangles.size()) * kTriangleBytes;
  rww_stream s;
  rww_u32(&s, u32(desc.vertices.size()));
  rww_u32(&s, voff);
  rww_u32(&s, u32(desc.triangles.size()));
  rww_u32(&s, toff);
  rww_u32(&s, 0);
  rww_u32(&s, 0);  // the marker: non-negative in a file
  // Six words and these ten offsets make up the 64 bytes of kHeaderBytes; another header word
  // would shift every section.
  for (u32 p = 0; p < BLDPATH_PATHS; ++p) rww_u32(&s, poff + p * kPathBytes);
  for (const BloodPathVertexDesc& v : desc.vertices) {
    rww_u32(&s, u32(v.bone_tag));
    for (f32 c : v.pos) rww_f32(&s, c);
  }
  for (const std::array<s32, 3>& t : desc.triangles)
    for (s32 i : t) rww_u32(&s, u32(i));
  u32 arrays = poff + BLDPATH_PATHS * kPathBytes;
  for (const std::vector<s32>& path : desc.paths) {
    const u32 n = u32(path.size());
    rww_u32(&s, 0);
    rww_u32(&s, n);
    rww_u32(&s, arrays);
    // The edges come right after the n targets, so a path takes 8n bytes. With arrays at 404 and
    // three targets, the edges are at 416 and the next path starts at 428. An empty path gets
    // edges offset 0.
    rww_u32(&s, n ? arrays + n * 4 : 0);
    for (int k = 0; k < 3; ++k) rww_f32(&s, 0.0f);
    arrays += n * 8;
  }
  // Must run in the same order as the records above, whose offsets assume it.
  for (const std::vector<s32>& path : desc.paths) {
    for (s32 t : path) rww_u32(&s, u32(t));
    for (size_t u = 0; u < path.size(); ++u) rww_u32(&s, 0);
  }
  return std::move(s.bytes);
}

bool bloodpath_parse(const std::string& text, const std::string& filename, BloodPathDesc* desc,
                     std::string* errors) {
  *desc = {};
  errors->clear();
  std::istringstream in(text);
  std::string raw;
  int line = 0;
  // Uses the current value of line, so the later checks set line back to where the item was given.
  auto fault = [&](const std::string& what) {
    *errors += filename + ":" + std::to_string(line) + ": " + what + "\n";
  };
  bool have_bone = false;
  s32 bone = 0;
  // 0 means the path has not been given, since lines count from 1.
  std::array<int, BLDPATH_PATHS> path_line{};
  std::vector<int> triangle_line;
  while (std::getline(in, raw)) {
    ++line;
    std::istringstream words(raw.substr(0, raw.find('#')));
    const std::vector<std::string> w{std::istream_iterator<std::string>(words), {}};
    if (w.empty()) continue;
    if (w[0] == "bone") {
      long long tag = 0;
      if (w.size() != 2 || !to_int(w[1], -0x80000000ll, 0x7FFFFFFFll, &tag)) {
        fault("\"bone\" takes one bone tag (decimal or 0x hex)");
        continue;
      }
      bone = s32(tag);
      have_bone = true;
    } else if (w[0] == "vertex") {
      if (!have_bone) {
        fault("a vertex comes after a \"bone\" line");
        continue;
      }
      if (w.size() != 4) {
        fault("a vertex takes x y z");
        continue;
      }
      BloodPathVertexDesc v{bone, {}};
      bool ok = true;
      for (size_t c = 0; ok && c < 3; ++c) {
        char* end = nullptr;
        v.pos[c] = std::strtof(w[c + 1].c_str(), &end);
        // strtof also accepts inf and nan and returns infinity on overflow, so the finite test is
        // needed as well.
        ok = !*end && std::isfinite(v.pos[c]);
        if (!ok) fault(tool_quoted(w[c + 1]) + " is not a number");
      }
      if (ok) desc->vertices.push_back(v);
    } else if (w[0] == "triangle") {
      std::array<s32, 3> t{};
      bool ok = w.size() == 4;
      for (size_t k = 0; ok && k < 3; ++k) {
        long long i = 0;
        ok = to_int(w[k + 1], 0, 0x7FFFFFFFll, &i);
        t[k] = s32(i);
      }
      if (!ok) {
        fault("a triangle takes three vertex numbers");
        continue;
      }
      if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) {
        fault("a triangle takes three different vertices");
        continue;
      }
      desc->triangles.push_back(t);
      // Kept in step with desc->triangles, so a later index fault can name its line.
      triangle_line.push_back(line);
    } else if (w[0] == "path") {
      long long p = -1;
      for (int i = 0; i < BLDPATH_PATHS; ++i)
        if (w.size() >= 2 && w[1] == kPathNames[i]) p = i;
      // The number is tried only when no name matched and p is still -1.
      if (w.size() < 3 || (p < 0 && !to_int(w[1], 0, BLDPATH_PATHS - 1, &p))) {
        fault("a path takes its number (0 to 9) or name, then its triangles in order");
        continue;
      }
      if (path_line[size_t(p)]) {
        fault("path " + std::to_string(p) + " is already given on line " +
              std::to_string(path_line[size_t(p)]));
        continue;
      }
      std::vector<s32> targets;
      bool ok = true;
      for (size_t k = 2; ok && k < w.size(); ++k) {
        long long t = 0;
        ok = to_int(w[k], 0, 0x7FFFFFFFll, &t);
        if (!ok) fault(tool_quoted(w[k]) + " is not a triangle number");
        targets.push_back(s32(t));
      }
      if (!ok) continue;
      // Recorded only once all targets are read, so a refused line does not claim the path.
      path_line[size_t(p)] = line;
      desc->paths[size_t(p)] = std::move(targets);
    } else {
      fault("expected \"bone\", \"vertex\", \"triangle\" or \"path\", not " + tool_quoted(w[0]));
    }
  }
  // Indexes, checked once everything is read.
  for (size_t t = 0; t < desc->triangles.size(); ++t) {
    line = triangle_line[t];
    for (s32 v : desc->triangles[t])
      if (size_t(v) >= desc->vertices.size())
        fault("vertex " + std::to_string(v) + " is not given (there are " +
              std::to_string(desc->vertices.size()) + ")");
  }
  // Edges are compared only if nothing has failed so far: a refused triangle line shifts the
  // numbers of those after it, and the comparison would report false breaks.
  const bool triangles_ok = errors->empty();
  for (int p = 0; p < BLDPATH_PATHS; ++p) {
    line = path_line[size_t(p)];
    const std::vector<s32>& path = desc->paths[size_t(p)];
    for (size_t u = 0; u < path.size(); ++u) {
      if (size_t(path[u]) >= desc->triangles.size()) {
        fault("triangle " + std::to_string(path[u]) + " is not given (there are " +
              std::to_string(desc->triangles.size()) + ")");
      } else if (triangles_ok && u > 0 && size_t(path[u - 1]) < desc->triangles.size() &&
                 !shares_edge(desc->triangles[size_t(path[u - 1])],
                              desc->triangles[size_t(path[u])])) {
        fault("path " + std::to_string(p) + ": triangles " + std::to_string(path[u - 1]) + " and " +
              std::to_string(path[u]) + " share no edge");
      }
    }
  }
  line = 0;
  // Reported only when there is no other fault, as a refused triangle line may be the reason the
  // list is empty.
  if (desc->triangles.empty() && errors->empty()) *errors = filename + ": no triangle\n";
  return errors->empty();
}

bool bloodpath_build_file(const std::string& in_path, const std::string& out_path) {
  std::vector<u8> bytes;
  std::string error;
  if (!bundle_read_file(in_path, bytes, error)) {
    std::fprintf(stderr, "bldpathtool: %s\n", tool_printable(error).c_str());
    return false;
  }
  BloodPathDesc desc;
  std::string errors;
  if (!bloodpath_parse(std::string(bytes.begin(), bytes.end()), tool_printable(in_path), &desc,
                       &errors)) {
    std::istringstream lines(errors);
    for (std::string l; std::getline(lines, l);)
      std::fprintf(stderr, "bldpathtool: %s\n", l.c_str());
    return false;
  }
  const std::vector<u8> item = bloodpath_write(desc);
  // bundle_write_file writes a temporary file and renames it, so a failed write leaves an earlier
  // output in place.
  if (!bundle_write_file(out_path, item.data(), item.size(), error)) {
    std::fprintf(stderr, "bldpathtool: %s\n", tool_printable(error).c_str());
    return false;
  }
  return true;
}

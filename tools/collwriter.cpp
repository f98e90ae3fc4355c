// collwriter.cpp -- collision items from their text form.

#include "tools/collwriter.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <sstream>

#include "tools/bundle.h"
#include "tools/quoted.h"
#include "tools/rwwriter.h"

// Turns a text description of collision obstacles into the binary item and writes it to a file.
// collision_build_file drives the path: it reads the input, has collision_parse fill a vector of
// descriptions, and hands that vector to collision_write only when parsing found no fault, so a
// bad description leaves the output unwritten. Counts are taken from the vectors' sizes during
// writing, which keeps them in step with the data that follows them.
std::vector<u8> collision_write(const std::vector<CollisionObstacleDesc>& obstacles) {
  rww_stream s;
  rww_u32(&s, u32(obstacles.size()));
  for (const CollisionObstacleDesc& o : obstacles) {
    rww_u32(&s, u32(o.polygons.size()));
    rww_u32(&s, o.id);
    for (const CollisionPolygonDesc& p : o.polygons) {
      rww_u32(&s, u32(p.vertices.size()));
      for (const std::array<f32, 3>& v : p.vertices)
        for (f32 c : v) rww_f32(&s, c);
    }
  }
  // A member of a local object is not moved implicitly on return, so without std::move the whole
  // buffer would be copied.
  return std::move(s.bytes);
}

bool collision_parse(const std::string& text, const std::string& filename,
                     std::vector<CollisionObstacleDesc>* obstacles, std::string* errors) {
  obstacles->clear();
  errors->clear();
  std::istringstream in(text);
  std::string raw;
  int line = 0;
  auto fault = [&](const std::string& what) {
    *errors += filename + ":" + std::to_string(line) + ": " + what + "\n";
  };
  while (std::getline(in, raw)) {
    ++line;
    // Without a '#', find returns npos and substr keeps the whole line.
    std::istringstream words(raw.substr(0, raw.find('#')));
    const std::vector<std::string> w{std::istream_iterator<std::string>(words), {}};
    if (w.empty()) continue;
    if (w[0] == "obstacle") {
      char* end = nullptr;
      errno = 0;
      const unsigned long long id =
          w.size() == 2 && w[1][0] != '-' ? std::strtoull(w[1].c_str(), &end, 0) : 0;
      // end stays null when the word count is wrong or the id begins with a minus sign, so this
      // one test covers those cases along with trailing text and overflow.
      if (!end || *end || errno || id > 0xFFFFFFFFull) {
        fault("\"obstacle\" takes one id, 0 to 4294967295 (decimal or 0x hex)");
        continue;
      }
      obstacles->push_back({u32(id), {}});
    } else if (w[0] == "polygon") {
      if (obstacles->empty()) {
        fault("a polygon comes after an \"obstacle\" line");
        continue;
      }
      // Ten words are the keyword and nine coordinates: 9 % 3 = 0, a triangle. Nine words leave 8
      // % 3 = 2 and are refused.
      if (w.size() < 4 || (w.size() - 1) % 3) {
        fault("a polygon takes x y z for each of its vertices");
        continue;
      }
      CollisionPolygonDesc p;
      bool ok = true;
      for (size_t i = 1; ok && i < w.size(); i += 3) {
        std::array<f32, 3>& v = p.vertices.emplace_back();
        for (size_t c = 0; ok && c < 3; ++c) {
          const std::string& t = w[i + c];
          char* end = nullptr;
          v[c] = std::strtof(t.c_str(), &end);
          // "1.5x" stops short of the terminator, and "1e99" overflows to infinity; both fail,
          // which also ends the two loops, so a polygon line reports one fault at most.
          ok = !*end && std::isfinite(v[c]);
          if (!ok) fault(tool_quoted(t) + " is not a number");
        }
      }
      if (ok) obstacles->back().polygons.push_back(std::move(p));
    } else {
      fault("expected \"obstacle\" or \"polygon\", not " + tool_quoted(w[0]));
    }
  }
  if (obstacles->empty() && errors->empty()) *errors = filename + ": no obstacle\n";
  return errors->empty();
}

bool collision_build_file(const std::string& in_path, const std::string& out_path) {
  std::vector<u8> bytes;
  std::string error;
  if (!bundle_read_file(in_path, bytes, error)) {
    std::fprintf(stderr, "colltool: %s\n", tool_printable(error).c_str());
    return false;
  }
  std::vector<CollisionObstacleDesc> obstacles;
  std::string errors;
  if (!collision_parse(std::string(bytes.begin(), bytes.end()), tool_printable(in_path), &obstacles,
                       &errors)) {
    std::istringstream lines(errors);
    for (std::string l; std::getline(lines, l);) std::fprintf(stderr, "colltool: %s\n", l.c_str());
    return false;
  }
  const std::vector<u8> item = collision_write(obstacles);
  if (!bundle_write_file(out_path, item.data(), item.size(), error)) {
    std::fprintf(stderr, "colltool: %s\n", tool_printable(error).c_str());
    return false;
  }
  return true;
}

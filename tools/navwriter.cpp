// navwriter.cpp -- "NAV" items from their areas' corners.

#include "tools/navwriter.h"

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

// Turns convex polygons into a binary item of half-planes and portals. nav_build_file reads the
// text, nav_parse makes areas of it, and nav_write finds the shared edges and writes the words.
// planes_of checks polygons for both: in nav_parse a bad one is reported with its line, and
// nav_write covers areas that come from code. Half-plane k must stay in step with edge k, because
// the portals take their direction from it.
constexpr f32 kSameCorner = 0.01f;
// A portal is six 4-byte words and a plane three. nav_write computes offsets from these sizes, so
// they must change together with the words it writes.
constexpr u32 kPortalBytes = 24, kPlaneBytes = 12;

using corner = std::array<f32, 2>;

struct plane {
  f32 nx, nz, d;
};

struct portal {
  s32 neighbour;
  f32 x, z, length, dx, dz;
};

bool same(const corner& a, const corner& b) {
  return std::fabs(a[0] - b[0]) <= kSameCorner && std::fabs(a[1] - b[1]) <= kSameCorner;
}

// Positive or negative by the direction of the turn from o over a to b, and 0 when the three lie
// on one line; the size is twice the triangle's area.
f32 cross(const corner& o, const corner& a, const corner& b) {
  return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
}

// The half-planes of a polygon, outward normals of unit length; empty with *error when the
// polygon is not a convex one of 3 to 15 distinct corners.
std::vector<plane> planes_of(const NavAreaDesc& area, std::string* error) {
  const std::vector<corner>& c = area.corners;
  const size_t n = c.size();
  if (n < 3 || n > NAVW_MAX_EDGES) {
    *error =
        "an area has 3 to " + std::to_string(NAVW_MAX_EDGES) + " corners, not " + std::to_string(n);
    return {};
  }
  // All pairs are compared, not just neighbours. This also keeps the edge lengths below from being
  // zero, which they are divided by.
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j)
      if (same(c[i], c[j])) {
        *error = "corners " + std::to_string(i) + " and " + std::to_string(j) + " are the same";
        return {};
      }
  // Every turn the same way, none straight: a straight corner would give two parallel
  // half-planes, whose lines never meet where the reader looks for the corner.
  f32 turn = 0.0f;
  for (size_t i = 0; i < n; ++i) {
    const f32 t = cross(c[i], c[(i + 1) % n], c[(i + 2) % n]);
    // turn is 0 only before the first corner has been judged; after that each corner must have the
    // same sign as the one before.
    if (std::fabs(t) < 1e-4f || (turn != 0.0f && (t > 0.0f) != (turn > 0.0f))) {
      *error = "the polygon is not convex at corner " + std::to_string((i + 1) % n);
      return {};
    }
    turn = t;
  }
  // side makes the normals point outward for either turning order. For the square (0,0), (1,0),
  // (1,1), (0,1) the turn is positive, and edge 0 gets the normal (0, -1) with d = 0, so inside
  // means z >= 0.
  const f32 side = turn > 0.0f ? 1.0f : -1.0f;
  std::vector<plane> planes;
  for (size_t k = 0; k < n; ++k) {
    const corner& p = c[k];
    const corner& q = c[(k + 1) % n];
    const f32 ex = q[0] - p[0], ez = q[1] - p[1];
    const f32 len = std::sqrt(ex * ex + ez * ez);
    const f32 nx = side * ez / len, nz = -side * ex / len;
    planes.push_back({nx, nz, nx * p[0] + nz * p[1]});
  }
  return planes;
}

}  // namespace

std::vector<u8> nav_write(const std::vector<NavAreaDesc>& areas, std::string* error) {
  if (areas.empty()) {
    *error = "there are no areas";
    return {};
  }
  std::vector<std::vector<plane>> planes;
  for (size_t a = 0; a < areas.size(); ++a) {
    std::string why;
    planes.push_back(planes_of(areas[a], &why));
    if (planes.back().empty()) {
      *error = "area " + std::to_string(a) + ": " + why;
      return {};
    }
  }
  std::vector<std::vector<portal>> portals(areas.size());
  for (size_t a = 0; a < areas.size(); ++a) {
    const std::vector<corner>& ca = areas[a].corners;
    for (size_t k = 0; k < ca.size(); ++k) {
      const corner& p = ca[k];
      const corner& q = ca[(k + 1) % ca.size()];
      // Every area is compared with every other from both sides, so a shared edge yields a portal
      // in each of the two areas.
      for (size_t b = 0; b < areas.size(); ++b) {
        if (b == a) continue;
        const std::vector<corner>& cb = areas[b].corners;
        for (size_t j = 0; j < cb.size(); ++j) {
          const corner& r = cb[j];
          const corner& s = cb[(j + 1) % cb.size()];
          // Both pairings are tried because the two areas may list the shared edge in the same or
          // in opposite directions.
          if (!((same(p, r) && same(q, s)) || (same(p, s) && same(q, r)))) continue;
          // Along the edge so that its normal (dz, -dx) is this area's outward one.
          const plane& h = planes[a][k];
          const f32 dx = -h.nz, dz = h.nx;
          // The sign of the dot product tells whether p to q runs along (dx, dz); if not, the
          // portal starts at q.
          const bool from_p = (q[0] - p[0]) * dx + (q[1] - p[1]) * dz > 0.0f;
          const corner& first = from_p ? p : q;
          const f32 length = std::hypot(q[0] - p[0], q[1] - p[1]);
          portals[a].push_back({s32(b), first[0], first[1], length, dx, dz});
        }
      }
    }
  }
  const u32 n = u32(areas.size());
  rww_stream s;
  rww_u32(&s, n);
  // The first area follows the count and the N offsets. With two areas it starts at 12; if it has
  // 4 planes and 1 portal it takes 4 + 48 + 4 + 24 = 80 bytes, so the second starts at 92.
  u32 at = 4 + 4 * n;
  for (u32 a = 0; a < n; ++a) {
    rww_u32(&s, at);
    at += 4 + kPlaneBytes * u32(planes[a].size()) + 4 + kPortalBytes * u32(portals[a].size());
  }
  for (u32 a = 0; a < n; ++a) {
    rww_u32(&s, u32(planes[a].size()));
    for (const plane& h : planes[a]) {
      rww_f32(&s, h.nx);
      rww_f32(&s, h.nz);
      rww_f32(&s, h.d);
    }
    rww_u32(&s, u32(portals[a].size()));
    for (const portal& p : portals[a]) {
      rww_u32(&s, u32(p.neighbour));
      for (f32 v : {p.x, p.z, p.length, p.dx, p.dz}) rww_f32(&s, v);
    }
  }
  // bytes is a member of a local, so without the move it would be copied.
  return std::move(s.bytes);
}

bool nav_parse(const std::string& text, const std::string& filename,
               std::vector<NavAreaDesc>* areas, std::string* errors) {
  areas->clear();
  errors->clear();
  std::istringstream in(text);
  std::string raw;
  int line = 0;
  auto fault = [&](const std::string& what) {
    *errors += filename + ":" + std::to_string(line) + ": " + what + "\n";
  };
  while (std::getline(in, raw)) {
    ++line;
    std::istringstream words(raw.substr(0, raw.find('#')));
    const std::vector<std::string> w{std::istream_iterator<std::string>(words), {}};
    if (w.empty()) continue;
    if (w[0] != "area") {
      fault("unknown line " + tool_quoted(w[0]) + " (an area line begins with \"area\")");
      continue;
    }
    // The word "area" plus pairs makes an odd count, so an even one means a coordinate lacks its
    // partner.
    if (w.size() % 2 == 0) {
      fault("an area takes pairs of x z");
      continue;
    }
    NavAreaDesc area;
    bool ok = true;
    for (size_t k = 1; ok && k + 1 < w.size(); k += 2) {
      corner c{};
      for (size_t m = 0; ok && m < 2; ++m) {
        char* end = nullptr;
        // strtof reports a value out of range through errno and does not clear it on success, so
        // an old error must be wiped first.
        errno = 0;
        c[m] = std::strtof(w[k + m].c_str(), &end);
        // The end test refuses trailing text as in "1.5x"; isfinite refuses "inf" and "nan", which
        // strtof accepts.
        ok = *end == '\0' && errno == 0 && std::isfinite(c[m]);
      }
      area.corners.push_back(c);
    }
    if (!ok) {
      fault("a corner's coordinates are numbers");
      continue;
    }
    std::string why;
    // The planes are used only as a check here; nav_write computes them again.
    if (planes_of(area, &why).empty()) {
      fault(why);
      continue;
    }
    areas->push_back(std::move(area));
  }
  if (errors->empty() && areas->empty()) {
    line = 0;
    fault("there are no areas");
  }
  return errors->empty();
}

bool nav_build_file(const std::string& in_path, const std::string& out_path) {
  std::vector<u8> bytes;
  std::string error;
  if (!bundle_read_file(in_path, bytes, error)) {
    std::fprintf(stderr, "navtool: %s\n", tool_printable(error).c_str());
    return false;
  }
  std::vector<NavAreaDesc> areas;
  std::string errors;
  if (!nav_parse(std::string(bytes.begin(), bytes.end()), tool_printable(in_path), &areas,
                 &errors)) {
    std::istringstream lines(errors);
    for (std::string l; std::getline(lines, l);) std::fprintf(stderr, "navtool: %s\n", l.c_str());
    return false;
  }
  const std::vector<u8> item = nav_write(areas, &error);
  // A valid item holds at least its area count, so an empty one means nav_write failed and has set
  // error.
  if (item.empty() || !bundle_write_file(out_path, item.data(), item.size(), error)) {
    std::fprintf(stderr, "navtool: %s\n", tool_printable(error).c_str());
    return false;
  }
  return true;
}

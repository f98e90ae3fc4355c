// nav.cpp -- the navigation areas of a region: convex areas of half-planes in the x-z plane,
// joined by portals. The block is read once into host records (checked, native order), each area
// registered on the tiles it overlaps; point queries, the breadth-first next area on the way to
// a goal, and the directions through a portal or back into an area.
#include <cmath>
#include <cstring>
#include <vector>

#include "adventure/npc/npc.h"
#include "adventure/world/world.h"
#include "platform/os.h"
#include "scene/art/art.h"

namespace {

constexpr sec_slot_handle REGION_ART_SLOT = 0x60029;

// A portal is a segment that starts at (x, z) and runs `length` along (dx, dz). The steering code
// takes its middle from these values, and its distances along the portal hold only when (dx, dz)
// has unit length.
struct nav_portal {
  s32 neighbour;
  f32 x, z;
  f32 length;
  f32 dx, dz;
};

// A point belongs to the area when nx * x + nz * z <= d holds for each of the first `edges`
// entries, so the normals point outward. Entries past `edges` are not set.
struct nav_area {
  s32 edges;
  f32 nx[NAV_MAX_EDGES], nz[NAV_MAX_EDGES], d[NAV_MAX_EDGES];
  std::vector<nav_portal> portals;
};

struct nav_state {
  std::vector<nav_area> areas;
  // Both are sized to the area count at load. An area enters the queue at most once per search, so
  // the queue cannot overflow.
  std::vector<s32> queue, pred;  // scratch of the breadth-first search
  // Indexed by tile number; each list holds indices into `areas`, so it must be rebuilt whenever
  // `areas` changes.
  std::vector<std::vector<s32>> tiles;
};
nav_state nav;

u32 be32(const u8* p) { return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | u32(p[3]); }
f32 bef(const u8* p) {
  const u32 w = be32(p);
  f32 f;
  std::memcpy(&f, &w, 4);
  return f;
}

// Drops whatever navigation state exists and returns false, so a failed check can report, clean up
// and leave in one statement. A negative area means the fault concerns the block as a whole.
bool refuse(const char* why, s32 area) {
  if (area >= 0)
    OSReport("the region's NAV block is refused: area %d %s; NPCs walk straight\n", area, why);
  else
    OSReport("the region's NAV block is refused: %s; NPCs walk straight\n", why);
  nav_reset();
  return false;
}

bool valid(s32 area) { return area >= 0 && area < s32(nav.areas.size()); }

bool inside(const nav_area& a, f32 x, f32 z) {
  for (s32 k = 0; k < a.edges; ++k)
    if (a.nx[k] * x + a.nz[k] * z > a.d[k] + NAV_TOLERANCE) return false;
  return true;
}

// The crossing of the lines of half-planes a and b. Parallel lines have none; the point of line
// a nearest the origin stands in for it.
void intersect_xz_lines(const nav_area& ar, s32 a, s32 b, f32* x, f32* z) {
  // Cramer's rule on the two line equations; a zero determinant means the normals are parallel and
  // the division below would fail.
  const f32 det = ar.nx[a] * ar.nz[b] - ar.nz[a] * ar.nx[b];
  if (det == 0.0f) {
    *x = ar.nx[a] * ar.d[a];
    *z = ar.nz[a] * ar.d[a];
    return;
  }
  *x = (ar.d[a] * ar.nz[b] - ar.nz[a] * ar.d[b]) / det;
  *z = (ar.nx[a] * ar.d[b] - ar.d[a] * ar.nx[b]) / det;
}

// Whether an area overlaps the square around a tile's centre (conservatively: a corner test,
// then the half-planes against the square's corners and sides).
bool area_touches_square(const nav_area& a, f32 cx, f32 cz) {
  const s32 n = a.edges;
  f32 px[NAV_MAX_EDGES], pz[NAV_MAX_EDGES];
  // Corner k is where edges k and k + 1 meet, so the half-planes must be stored in order around
  // the area. The edge tests below rely on this numbering.
  for (s32 k = 0; k < n; ++k) intersect_xz_lines(a, k, (k + 1) % n, &px[k], &pz[k]);
  const f32 minx = cx - NAV_TILE_REACH, maxx = cx + NAV_TILE_REACH;
  const f32 minz = cz - NAV_TILE_REACH, maxz = cz + NAV_TILE_REACH;
  bool allBelowX = true, allAboveX = true, allBelowZ = true, allAboveZ = true, allIn = true;
  for (s32 k = 0; k < n; ++k) {
    allBelowX = allBelowX && px[k] < minx;
    allAboveX = allAboveX && px[k] > maxx;
    allBelowZ = allBelowZ && pz[k] < minz;
    allAboveZ = allAboveZ && pz[k] > maxz;
    allIn = allIn && px[k] >= minx && px[k] <= maxx && pz[k] >= minz && pz[k] <= maxz;
  }
  // With all corners beyond one side of the square, that side separates the two shapes and they
  // cannot overlap.
  if (allBelowX || allAboveX || allBelowZ || allAboveZ) return false;
  if (allIn) return true;
  const f32 sx[4] = {minx, minx, maxx, maxx}, sz[4] = {minz, maxz, maxz, minz};
  // The sides (last to first), (first to second), ... lie on these lines, in that order.
  const s32 side_first[4] = {3, 0, 1, 2};
  bool anyOutside = false;
  for (s32 k = 0; k < n; ++k) {
    bool in[4];
    s32 ins = 0;
    for (s32 c = 0; c < 4; ++c) {
      // The plain half-plane is used here, without NAV_TOLERANCE.
      in[c] = a.nx[k] * sx[c] + a.nz[k] * sz[c] <= a.d[k];
      ins += in[c];
    }
    // The whole square lies outside this half-plane, so it is outside the area whatever the other
    // edges say.
    if (ins == 0) return false;
    if (ins == 4) continue;
    anyOutside = true;
    // The polygon's edge on half-plane k runs between corners k - 1 and k.
    const s32 k2 = (k + n - 1) % n;
    for (s32 s = 0; s < 4; ++s) {
      const s32 c0 = side_first[s], c1 = (c0 + 1) % 4;
      // The line of half-plane k cuts only those sides of the square whose two corners fall on
      // different sides of it.
      if (in[c0] == in[c1]) continue;
      bool crosses;
      switch (s) {
        case 0: crosses = (pz[k] > minz) != (pz[k2] > minz); break;
        case 1: crosses = (px[k] > minx) != (px[k2] > minx); break;
        case 2: crosses = (pz[k] > maxz) != (pz[k2] > maxz); break;
        default: crosses = (px[k] > maxx) != (px[k2] > maxx); break;
      }
      // The line cuts this side, and the edge's two end points lie on opposite sides of the side's
      // own line, so the edge itself passes through the side.
      if (crosses) return true;
    }
  }
  // If no half-plane cut off a corner, the square lies wholly within the area. If some did but no
  // edge crossed a side, the two are taken as apart.
  return !anyOutside;
}

// Rebuilds the tile lists from the current grid and areas, so both must be in place first. Without
// a grid the lists stay empty, and only the hint can find an area.
void setup_per_tile_navigations() {
  nav.tiles.clear();
  if (!tarvel_pdata) return;
  const s32 count = tarvel_pdata->tile_columns * tarvel_pdata->tile_rows;
  if (count <= 0) return;
  nav.tiles.resize(size_t(count));
  for (s32 i = 0; i < s32(nav.areas.size()); ++i)
    for (s32 t = 0; t < count; ++t) {
      const tarvel_tile* tile = get_nth_tile_struct(t);
      if (!tile) continue;
      std::vector<s32>& list = nav.tiles[size_t(t)];
      // Areas are visited in ascending order, so each list is sorted by index, and a full tile
      // skips the later areas.
      if (s32(list.size()) >= NAV_TILE_MAX_AREAS) continue;
      if (area_touches_square(nav.areas[size_t(i)], tile->centre[0], tile->centre[2]))
        list.push_back(i);
    }
}

// The excess of a point over an area's half-planes: false when it is inside; otherwise the
// least and the largest positive excesses with their normals.
struct excess {
  f32 least, most;
  f32 least_n[2], most_n[2];
};
// Fills `e` only when it returns true; callers must not read it otherwise. With a single
// half-plane violated, least and most are the same entry.
bool unit_vector_to_area(const nav_area& a, const f32 point[3], excess* e) {
  bool outside = false;
  for (s32 k = 0; k < a.edges; ++k) {
    // The same widened limit as in inside(), so the two functions agree on which points are within
    // the area.
    const f32 x = a.nx[k] * point[0] + a.nz[k] * point[2] - (a.d[k] + NAV_TOLERANCE);
    if (x <= 0.0f) continue;
    if (!outside || x < e->least) {
      e->least = x;
      e->least_n[0] = a.nx[k];
      e->least_n[1] = a.nz[k];
    }
    if (!outside || x > e->most) {
      e->most = x;
      e->most_n[0] = a.nx[k];
      e->most_n[1] = a.nz[k];
    }
    outside = true;
  }
  return outside;
}

void blend_back(const excess& e, f32 out[3]) {
  // Both excesses are positive here, so k lies in (0, 1]. With least 1 and most 4, k is 0.25: the
  // most violated normal weighs 0.75 and the other 0.25. The sum is negated because the normals
  // point outward.
  const f32 k = e.least / e.most;
  f32 x = -(k * e.least_n[0] + (1.0f - k) * e.most_n[0]);
  f32 z = -(k * e.least_n[1] + (1.0f - k) * e.most_n[1]);
  const f32 len2 = x * x + z * z;
  // Opposed normals can cancel to a zero vector, which is passed on as it is rather than divided
  // by its length.
  if (len2 > 0.0f) {
    const f32 inv = 1.0f / std::sqrt(len2);
    x *= inv;
    z *= inv;
  }
  out[0] = x;
  out[1] = 0.0f;
  out[2] = z;
}

}  // namespace

void nav_reset() {
  nav.areas.clear();
  nav.queue.clear();
  nav.pred.clear();
  nav.tiles.clear();
  // The hero's stored area is an index into the list just cleared, so it must not outlive it.
  if (tarvel_pdata) tarvel_pdata->hero_nav_area = -1;
}

s32 nav_area_count() { return s32(nav.areas.size()); }

bool nav_load_block(const u8* block, u32 size) {
  nav_reset();
  if (!block || size < 4) return refuse("it is too short to hold its area count", -1);
  const u32* words = reinterpret_cast<const u32*>(block);
  const u32 n = words[0];
  if (n == 0) return refuse("it holds no areas", -1);
  // Computed in 64 bits, because a huge count times 4 would wrap in 32 bits and pass the test. It
  // also bounds the allocation below by the size of the block.
  if (u64(n) * 4 + 4 > size) return refuse("it is too short for its table of areas", -1);
  const u32 base = addr_to_word(block);
  // Read into a local vector and moved into `nav` only once every area has passed, so no query
  // sees a half-read block.
  std::vector<nav_area> areas(n);
  for (u32 i = 0; i < n; ++i) {
    const u32 at = words[1 + i] - base;  // addresses back to offsets (wrapping when below)
    if (at % 4 || u64(at) + 8 > size) return refuse("lies outside the block", s32(i));
    const u8* p = block + at;
    const s32 edges = s32(be32(p));
    if (edges < 1 || edges > NAV_MAX_EDGES)
      return refuse("has a half-plane count outside 1 to 15", s32(i));
    // Room for the edge count, the half-planes at 12 bytes each and the portal count: four edges
    // need 4 + 48 + 4 = 56 bytes. This must pass before the portal count is read.
    if (u64(at) + 4 + 12u * u32(edges) + 4 > size) return refuse("runs past the block", s32(i));
    nav_area& a = areas[i];
    a.edges = edges;
    for (s32 k = 0; k < edges; ++k) {
      a.nx[k] = bef(p + 4 + 12 * k);
      a.nz[k] = bef(p + 8 + 12 * k);
      a.d[k] = bef(p + 12 + 12 * k);
    }
    const u8* q = p + 4 + 12 * edges;
    const u32 portals = be32(q);
    // A portal takes 24 bytes. The 64-bit product keeps a large count from wrapping before the
    // resize below trusts it.
    if (u64(at) + 8 + 12u * u32(edges) + 24ull * portals > size)
      return refuse("has portals past the block", s32(i));
    a.portals.resize(portals);
    for (u32 k = 0; k < portals; ++k) {
      const u8* r = q + 4 + 24 * k;
      nav_portal& po = a.portals[k];
      po.neighbour = s32(be32(r));
      // Checked against the full count, since a portal may lead to an area not read yet. Later
      // code indexes with the neighbour without testing it again.
      if (po.neighbour < 0 || u32(po.neighbour) >= n)
        return refuse("has a portal to an area that does not exist", s32(i));
      po.x = bef(r + 4);
      po.z = bef(r + 8);
      po.length = bef(r + 12);
      po.dx = bef(r + 16);
      po.dz = bef(r + 20);
    }
  }
  nav.areas = std::move(areas);
  nav.queue.assign(n, 0);
  nav.pred.assign(n, -1);
  setup_per_tile_navigations();
  return true;
}

bool tarvel_nav_init() {
  nav_reset();
  u32 size = 0;
  const u8* block = static_cast<const u8*>(load_named_binary_block(REGION_ART_SLOT, "NAV", &size));
  if (!block) return false;
  return nav_load_block(block, size);
}

// The pointer is into the tile's own list and holds only until the tile lists are next rebuilt or
// cleared.
const s32* nav_tile_areas(s32 tile, s32* count) {
  if (tile < 0 || tile >= s32(nav.tiles.size())) {
    *count = 0;
    return nullptr;
  }
  *count = s32(nav.tiles[size_t(tile)].size());
  return nav.tiles[size_t(tile)].data();
}

// Tries the cheapest candidates first: the hinted area, then those behind its portals, then the
// list of the tile under the point. An invalid hint such as -1 goes straight to the tile.
s32 nav_what_area_is_point_in(const f32 point[3], s32 hint) {
  if (nav.areas.empty()) return -1;
  const f32 x = point[0], z = point[2];
  if (valid(hint)) {
    const nav_area& h = nav.areas[size_t(hint)];
    // Testing the hint first keeps a point in its present area where tolerances overlap, instead
    // of switching back and forth at a border.
    if (inside(h, x, z)) return hint;
    for (const nav_portal& p : h.portals)
      if (inside(nav.areas[size_t(p.neighbour)], x, z)) return p.neighbour;
  }
  s32 count = 0;
  const s32* list = nav_tile_areas(get_tile_from_position(point), &count);
  for (s32 k = 0; k < count; ++k)
    if (inside(nav.areas[size_t(list[k])], x, z)) return list[k];
  return -1;
}

// Returns the first step of a path with the fewest portals; distances play no part. Equal paths
// are settled by the order of the portals.
s32 nav_which_area_is_next(s32 from, s32 to) {
  if (!valid(from) || !valid(to)) return -1;
  if (from == to) return from;
  std::fill(nav.pred.begin(), nav.pred.end(), -1);
  // The start is its own predecessor, which marks it as visited so that no portal leads the search
  // back into it.
  nav.pred[size_t(from)] = from;
  size_t head = 0, tail = 0;
  nav.queue[tail++] = from;
  bool met = false;
  while (head < tail && !met) {
    const s32 a = nav.queue[head++];
    for (const nav_portal& p : nav.areas[size_t(a)].portals) {
      if (nav.pred[size_t(p.neighbour)] < 0) {
        nav.pred[size_t(p.neighbour)] = a;
        nav.queue[tail++] = p.neighbour;
      }
      if (p.neighbour == to) {
        met = true;
        break;
      }
    }
  }
  if (!met) return -1;
  // Follows the predecessors back from the goal to the area reached directly from the start. For
  // the path 0, 3, 5, 7 it goes from 7 to 5 to 3 and returns 3, whose predecessor is 0.
  s32 a = to;
  while (nav.pred[size_t(a)] != from) a = nav.pred[size_t(a)];
  return a;
}

// Uses the first portal that leads to `to`. When there is none, `out` is left as the caller had
// it.
void nav_get_unit_vector_to_nav_portal(f32 out[3], const f32 point[3], s32 from, s32 to) {
  if (!valid(from)) return;
  for (const nav_portal& p : nav.areas[size_t(from)].portals) {
    if (p.neighbour != to) continue;
    const f32 mx = p.x + 0.5f * p.length * p.dx, mz = p.z + 0.5f * p.length * p.dz;
    f32 vx = mx - point[0], vz = mz - point[2];
    // How far the portal's middle lies from the point, measured along the portal.
    const f32 f = vx * p.dx + vz * p.dz;
    // Off to the side, the direction aims at the middle; within a quarter of the length it goes
    // straight across. For a portal of length 8 the change comes 2 units from the middle.
    if (std::fabs(f) >= 0.25f * p.length) {
      const f32 len = std::sqrt(vx * vx + vz * vz);
      if (len > 0.0f) {
        vx /= len;
        vz /= len;
      }
      out[0] = vx;
      out[1] = 0.0f;
      out[2] = vz;
    } else {
      // The perpendicular's side comes from the portal's direction, not from the point: (1, 0)
      // along the portal gives (0, -1) across it.
      out[0] = p.dz;
      out[1] = 0.0f;
      out[2] = -p.dx;
    }
    return;
  }
}

// Returns 0 and leaves `out` alone when the point is already inside or the area does not exist.
s32 nav_get_unit_vector_to_area(s32 area, f32 out[3], const f32 point[3]) {
  if (!valid(area)) return 0;
  excess e;
  if (!unit_vector_to_area(nav.areas[size_t(area)], point, &e)) return 0;
  blend_back(e, out);
  return 1;
}

s32 nav_get_unit_vector_to_closest_area(f32 out[3], const f32 point[3]) {
  if (nav.areas.empty()) return 0;
  bool found = false;
  excess best{};
  for (const nav_area& a : nav.areas) {
    excess e;
    // Being inside any area ends the search: there is nowhere to go back to, and `out` stays
    // unwritten.
    if (!unit_vector_to_area(a, point, &e)) return 0;
    // Closeness is judged by the largest excess over an area's half-planes, which can be less than
    // the true distance near a corner. Ties keep the earlier area.
    if (!found || e.most < best.most) {
      best = e;
      found = true;
    }
  }
  blend_back(best, out);
  return 1;
}

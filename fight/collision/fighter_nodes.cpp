// fighter_nodes.cpp -- the fighters' collision records: the spheres fixed to their bones, kept in
// world space by the collision process; the attack spheres a move builds for a check, and the
// tests of attacks, shapes and the two fighters' limbs against a fighter.

#include "fight/collision/collision.h"

#include <algorithm>

#include "fight/fighter/fighter.h"
#include "kernel/proc/rv_mem.h"
#include "kernel/proc/rv_proc.h"
#include "scene/obj/rv_obj.h"

// clang-format off
const col_def col_def_list[COL_DEF_ROWS] = {
    // tag                        side            limb   attack  body
    {COL_DEF_COMMON | 1,          COL_SIDE_LEFT,   0.35f, 0.225f, 0.225f},
    {COL_DEF_COMMON | 2,          COL_SIDE_RIGHT,  0.35f, 0.225f, 0.225f},
    {COL_DEF_COMMON | 4,          COL_SIDE_LEFT,   0.0f,  0.188f, 0.16f},
    {COL_DEF_COMMON | 5,          COL_SIDE_RIGHT,  0.0f,  0.188f, 0.16f},
    {COL_DEF_COMMON | 6,          COL_SIDE_MIDDLE, 0.35f, 0.225f, 0.225f},
    {COL_DEF_COMMON | 7,          COL_SIDE_LEFT,   0.17f, 0.188f, 0.188f},
    {COL_DEF_COMMON | 8,          COL_SIDE_RIGHT,  0.17f, 0.188f, 0.188f},
    {COL_DEF_COMMON | 0x0A,       COL_SIDE_LEFT,   0.0f,  0.125f, 0.125f},
    {COL_DEF_COMMON | 0x0B,       COL_SIDE_RIGHT,  0.0f,  0.125f, 0.125f},
    {COL_DEF_COMMON | 0x0C,       COL_SIDE_LEFT,   0.0f,  0.125f, 0.125f},
    {COL_DEF_COMMON | 0x0E,       COL_SIDE_RIGHT,  0.0f,  0.125f, 0.125f},
    {COL_DEF_COMMON | 0x0F,       COL_SIDE_LEFT,   0.0f,  0.125f, 0.125f},
    {COL_DEF_COMMON | 0x11,       COL_SIDE_RIGHT,  0.0f,  0.125f, 0.125f},
    {COL_DEF_COMMON | 0x10,       COL_SIDE_MIDDLE, 0.0f,  0.125f, 0.125f},
    {COL_DEF_COMMON | 0x12,       COL_SIDE_LEFT,   0.0f,  0.125f, 0.125f},
    {COL_DEF_COMMON | 0x13,       COL_SIDE_RIGHT,  0.0f,  0.125f, 0.125f},
    {COL_DEF_COMMON | 0x14,       COL_SIDE_LEFT,   0.0f,  0.125f, 0.1f},
    {COL_DEF_COMMON | 0x15,       COL_SIDE_RIGHT,  0.0f,  0.125f, 0.1f},
    {COL_DEF_COMMON | 0x16,       COL_SIDE_LEFT,   0.12f, 0.125f, 0.125f},
    {COL_DEF_COMMON | 0x17,       COL_SIDE_RIGHT,  0.12f, 0.125f, 0.125f},
    {COL_DEF_COMMON | 0x18,       COL_SIDE_LEFT,   0.0f,  0.125f, 0.0f},
    {COL_DEF_COMMON | 0x19,       COL_SIDE_RIGHT,  0.0f,  0.125f, 0.0f},
    {COL_DEF_EXTRA_ARMS | 0x44,   COL_SIDE_LEFT,   0.0f,  0.125f, 0.125f},
    {COL_DEF_EXTRA_ARMS | 0x46,   COL_SIDE_LEFT,   0.0f,  0.188f, 0.16f},
    {COL_DEF_EXTRA_ARMS | 0x48,   COL_SIDE_LEFT,   0.0f,  0.125f, 0.0f},
    {COL_DEF_EXTRA_ARMS | 0x51,   COL_SIDE_LEFT,   0.0f,  0.125f, 0.125f},
    {COL_DEF_EXTRA_ARMS | 0x53,   COL_SIDE_LEFT,   0.0f,  0.188f, 0.16f},
    {COL_DEF_EXTRA_ARMS | 0x55,   COL_SIDE_LEFT,   0.0f,  0.125f, 0.0f},
};
// clang-format on

namespace {

// Each list names bones by index, chain by chain: -1 starts a new chain and 0 ends the list, so
// bone 0 cannot be listed. The order inside a chain matters, because add_plyr_body_attack_nodes
// takes the direction of the extra tip from the chain's last two spheres.
constexpr s32 kForearmL[] = {20, 22, 24, 0};
constexpr s32 kForearmR[] = {21, 23, 25, 0};
constexpr s32 kLowlegL[] = {4, 7, 0};
constexpr s32 kLowlegR[] = {5, 8, 0};
constexpr s32 kLowlegs[] = {5, 8, -1, 4, 7, 0};
constexpr s32 kArmLeft[] = {15, 18, 20, 22, 24, 0};
constexpr s32 kArmRight[] = {17, 19, 21, 23, 25, 0};
constexpr s32 kLegLeft[] = {1, 4, 7, 10, 0};
constexpr s32 kLegRight[] = {2, 5, 8, 11, 0};
constexpr s32 kArmBoth[] = {17, 19, 21, 23, 25, -1, 15, 18, 20, 22, 24, 0};
constexpr s32 kArmLegRight[] = {17, 19, 21, 23, 25, -1, 2, 5, 8, 11, 0};
constexpr s32 kArmLegLeft[] = {15, 18, 20, 22, 24, -1, 1, 4, 7, 10, 0};
constexpr s32 kLegBoth[] = {1, 4, 7, 10, -1, 2, 5, 8, 11, 0};
constexpr s32 kBack[] = {1, 2, 0};
// These are the indices 0x44 to 0x55 of the extra-arm rows. A fighter whose row count stops before
// those rows gets no spheres from this list, as the build ends at its first entry.
constexpr s32 kExtraLowerArms[] = {68, 70, 72, -1, 81, 83, 85, 0};

}  // namespace

// Indexed by the region number. Entry 0 is null because set_plyr_attack_region takes region 0 to
// mean the weapons, and add_plyr_body_attack_nodes turns it away before the list is read.
const s32* const attack_region_list[ATTACK_REGIONS] = {
    nullptr,  kForearmL, kForearmR, kLowlegL,     kLowlegR,    kLowlegs, kArmLeft, kArmRight,
    kLegLeft, kLegRight, kArmBoth,  kArmLegRight, kArmLegLeft, kLegBoth, kBack,    kExtraLowerArms,
};

namespace {

constexpr f32 BODY_CYLINDER_RADIUS = 0.3f;
constexpr f32 BODY_CYLINDER_HEIGHT = 2.5f;
constexpr f32 BODY_CYLINDER_DROP = 1.0f;  // its base below the object's position
constexpr f32 BIG_BOSS_BODY_SCALE = 1.3f;
// Takes the bone index out of a row's tag, dropping the group bits that are or'ed in above it.
constexpr u32 BONE_INDEX_MASK = 0xfff;

// While on, the shapes tested against the fighters are kept for the debug drawing.
bool debug_capture_on() {
  // The second flag also makes render_collision_regions skip the fighters, so shapes are not
  // collected while it hides them.
  return (g_game_info.flags[1] & GI1_COLLISION_DEBUG) &&
         !(g_game_info.flags[2] & GI2_COLLISION_FLAG);
}

// The extra-arm rows stand last in col_def_list, so a shorter count is enough to leave them out.
// Without fighter data the count is 0: a reset then makes no nodes and a region build stops at its
// first bone.
s32 rows_of(const plyr_info_struct* info) {
  const rvpdata_plyr* fighter = info->pdata.get();
  if (!fighter) return 0;
  return fighter->character == CHAR_FOUR_ARMS ? COL_DEF_ROWS : COL_DEF_COMMON_ROWS;
}

// The shape is cleared whole first, so nothing of an earlier kind is left in the parts a sphere
// does not use.
void sphere_at(col_shape* shape, const RVVECTOR& center, f32 radius) {
  *shape = {};
  shape->kind = COL_SPHERE;
  shape->sphere.center = center;
  shape->sphere.radius = radius;
}

// The centre is the bone's own origin, so once carried the sphere sits at the bone's world
// position. Copying local to world also sets the world kind and radius, which carry_to_world does
// not write. Until the first carry the world sphere lies at the world origin.
void bone_node(collision_node* node, rvbone* bone, f32 radius) {
  node->bone = bone;
  sphere_at(&node->local, {0.0f, 0.0f, 0.0f}, radius);
  node->world = node->local;
}

// The local shape carried by the bone's world matrix. Quads are not carried.
void carry_to_world(collision_node* node) {
  const rvbone* bone = node->bone.get();
  // With no bone to follow, the node keeps the world shape it had last.
  if (!bone) return;
  const RVMATRIX& m = bone->world;
  const col_shape& local = node->local;
  col_shape& world = node->world;
  switch (col_kind(&local)) {
    // Only the centre is transformed; the radius stays as bone_node set it, so a scaled bone
    // matrix does not change the sphere's size.
    case COL_SPHERE: p3_x_mat(&world.sphere.center, &local.sphere.center, &m); break;
    case COL_CYLINDER:
      v3_x_mat(&world.cyl.axis.p, &local.cyl.axis.p, &m);
      p3_x_mat(&world.cyl.base.p, &local.cyl.base.p, &m);
      break;
    // A box is three axes, each with the range the box covers along it. For a rigid move x' = xR +
    // t, the value of x' along the turned axis is the old value plus t along that axis. For
    // example, a range of -0.5 to 0.5 on an axis that ends up as (0, 1, 0), with a translation of
    // (3, 2, 0), shifts by 2 and becomes 1.5 to 2.5.
    case COL_BOX: {
      // Each axis turned, its range moved by the translation's share along it.
      struct axis {
        const RVVECTOR* from;
        RVVECTOR* to;
        const f32 *lo_from, *hi_from;
        f32 *lo_to, *hi_to;
      };
      const axis axes[] = {
          {&local.box.up, &world.box.up, &local.box.up_min, &local.box.up_max, &world.box.up_min,
           &world.box.up_max},
          {&local.box.v, &world.box.v, &local.box.v_min, &local.box.v_max, &world.box.v_min,
           &world.box.v_max},
          {&local.box.u, &world.box.u, &local.box.u_min, &local.box.u_max, &world.box.u_min,
           &world.box.u_max},
      };
      for (const axis& a : axes) {
        v3_x_mat(a.to, a.from, &m);
        // Must follow the turn above: the shift is measured along the new axis, not the local one.
        const f32 shift = v3_dot_v3(&m.pos, a.to);
        *a.lo_to = *a.lo_from + shift;
        *a.hi_to = *a.hi_from + shift;
      }
      break;
    }
    default: break;
  }
}

// Stores an attack sphere (moved by the lead offset when asked), kept for the debug drawing while
// that is on; dropped when the record has no body nodes or either list is full.
void append_attack_node(plyr_collision* record, rvbone* bone, const col_shape& sphere, bool lead) {
  if (record->body_count == 0 || record->attack_count >= PLYR_ATTACK_NODES) return;
  const bool capture = debug_capture_on();
  if (capture && record->debug_count >= PLYR_DEBUG_SHAPES) return;
  collision_node& node = record->attack[record->attack_count++];
  node.bone = bone;
  // Both copies hold world coordinates. Attack nodes are not carried by
  // update_player_collision_nodes, so a sphere stays where its bone was when it was built.
  node.local = node.world = sphere;
  const rvobj* obj = record->obj.get();
  // The lead pushes the sphere along the way the object faces, by the distance given to
  // start_plyr_attack. The local copy keeps the place without the lead.
  if (lead && obj) {
    RVVECTOR heading;
    uv_from_angle_y(&heading, obj->ang.y);
    v3_x_v_add_v3(&node.world.sphere.center, &heading, record->lead_distance);
  }
  // Copied after the lead is applied, so the drawing shows the sphere that is really tested.
  if (capture) record->debug[record->debug_count++] = node.world;
}

void append_attack_sphere(plyr_collision* record, rvbone* bone, const RVVECTOR& center, f32 radius,
                          bool lead = true) {
  col_shape sphere;
  sphere_at(&sphere, center, radius);
  append_attack_node(record, bone, sphere, lead);
}

// The first of the character's rows for the bone index, or -1.
s32 row_for_bone(s32 index, s32 rows) {
  // An index matches in either group. Index 20 (0x14) gives row 16; index 68 (0x44) gives row 22
  // when the extra-arm rows are counted in, else -1.
  for (s32 r = 0; r < rows; ++r) {
    const u32 tag = col_def_list[r].tag;
    if (tag == (COL_DEF_COMMON | u32(index)) || tag == (COL_DEF_EXTRA_ARMS | u32(index))) return r;
  }
  return -1;
}

plyr_collision* my_collision() {
  plyr_info_struct* info = get_plyr_info();
  return info ? plyr_collision_of(info) : nullptr;
}

// Captured shapes live until they have been drawn: the drawing sets debug_reset, and the next node
// update or capture against the fighter empties the list here. Count and mark are cleared
// together, or new shapes would be thrown away as already drawn.
void empty_debug_shapes(plyr_collision* record) {
  record->debug_count = 0;
  record->debug_reset = 0;
}

// The attack is over for this check: its spheres become the previous ones.
void use_up_attack_nodes(plyr_collision* record) {
  // Copies previous_count nodes rather than attack_count. set_plyr_attack_region sets that number
  // before it adds its halfway spheres, so those are left out and sphere i of the next check is
  // compared with sphere i of this one.
  std::copy_n(record->attack, record->previous_count, record->previous);
  record->attack_count = 0;
}

}  // namespace

plyr_collision* plyr_collision_of(const plyr_info_struct* info) {
  return static_cast<plyr_collision*>(info->collision.get());
}

// The record is allocated once; a later call keeps it and just resets it. When no memory can be
// had the fighter stays without a record, which the users of plyr_collision_of accept by testing
// for null.
void init_player_collision(plyr_info_struct* info) {
  if (!info->collision) {
    auto* record = static_cast<plyr_collision*>(get_mem(sizeof(plyr_collision)));
    if (!record) return;
    *record = {};
    info->collision = record;
  }
  reset_player_collision(info);
}

void term_player_collision(plyr_info_struct* info) {
  if (void* record = info->collision.get()) free_mem(record);
  // Cleared so that a second call frees nothing and lookups find no record.
  info->collision = nullptr;
}

// Rebuilds the nodes from the fighter's present object, so the object and the fighter data have to
// be in place first. Without an object the record stays empty except for a body cylinder at the
// origin.
void reset_player_collision(plyr_info_struct* info) {
  plyr_collision* record = plyr_collision_of(info);
  if (!record) return;
  record->obj = nullptr;
  record->body_count = record->attack_count = record->previous_count = 0;
  record->debug_count = record->limb_count = 0;
  record->debug_reset = 0;
  record->limb_scale = 1.0f;
  record->lead_distance = 0.0f;
  const RVVECTOR origin = {0.0f, 0.0f, 0.0f};
  record->body_cylinder = {};
  record->body_cylinder.kind = COL_CYLINDER;
  build_col_shape_vertical_cylinder(&record->body_cylinder, &origin, BODY_CYLINDER_RADIUS,
                                    BODY_CYLINDER_HEIGHT);

  rvobj* obj = info->obj.get();
  if (!obj) return;
  record->obj = obj;
  rvpdata_plyr* fighter = info->pdata.get();
  const s32 rows = rows_of(info);
  // The scale applies to the body spheres alone: 0.225 becomes 0.2925, while the limb spheres that
  // push the fighters apart keep their table size.
  const f32 body_scale =
      fighter && SERVICE(collision_services, is_big_boss)(fighter) ? BIG_BOSS_BODY_SCALE : 1.0f;
  for (s32 r = 0; r < rows; ++r) {
    const col_def& row = col_def_list[r];
    rvbone* bone = obj_bone(obj, s32(row.tag & BONE_INDEX_MASK));
    if (!bone) continue;  // a skeleton without this bone: no node for it
    // Set for each bone found, even when its row makes no node: rows such as 0x18 have an attack
    // radius only, and the attack spheres read bone->world too.
    bone->flags |= RVBONE_CALC_WORLD;
    // A radius of 0 in the table means no node of that sort. Rows beyond a list's capacity are
    // passed over.
    if (row.body_radius != 0.0f && record->body_count < PLYR_BODY_NODES)
      bone_node(&record->body[record->body_count++], bone, row.body_radius * body_scale);
    if (row.limb_radius != 0.0f && record->limb_count < PLYR_LIMB_NODES)
      bone_node(&record->limb[record->limb_count++], bone, row.limb_radius);
  }
}

void update_player_collision_nodes(plyr_collision* record) {
  if (record->body_count > 0) {
    for (u32 i = 0; i < record->body_count; ++i) carry_to_world(&record->body[i]);
    for (u32 i = 0; i < record->limb_count; ++i) carry_to_world(&record->limb[i]);
  }
  // Done once the shapes have been drawn, so they stay visible for at least one drawing.
  if (record->debug_reset) empty_debug_shapes(record);
  if (const rvobj* obj = record->obj.get()) {
    // The object's position is not at the cylinder's foot. At height 1.2 the base goes to 0.2, and
    // with a height of 2.5 the cylinder reaches 2.7.
    record->body_cylinder.cyl.base.p = obj->pos;
    record->body_cylinder.cyl.base.p.y -= BODY_CYLINDER_DROP;
  }
}

void update_players_collision_nodes() {
  for (const plyr_info_struct& info : g_game_info.players)
    if (plyr_collision* record = plyr_collision_of(&info)) update_player_collision_nodes(record);
}

f32 p_collision_update() {
  update_players_collision_nodes();
  return 1.0f;
}

void init_collision_system() {
  global_collision_list = nullptr;
  tarvel_shadow_collision_lists = nullptr;
  global_collision_callback = nullptr;
  // Any earlier update process is removed first, so calling this again leaves a single one
  // running.
  destroy_rvprocs_pid(PID_COLLISION_UPDATE);
  create_rvproc(PRIORITY_COLLISION_UPDATE, get_rvproc_nostack(nullptr), PID_COLLISION_UPDATE,
                p_collision_update, nullptr);
}

void term_collision_system() { destroy_rvprocs_pid(PID_COLLISION_UPDATE); }

void start_plyr_attack(f32 lead) {
  plyr_collision* record = my_collision();
  if (!record) return;
  record->lead_distance = lead;
  // With no previous spheres the first check of the new attack has nothing to compare with, so no
  // halfway sphere is put between the last attack's end and this one's start.
  record->previous_count = 0;
}

// Adds one sphere per listed bone, at the bone's current world position and with the table's
// attack radius times size. A nonzero extend adds one more sphere past the end of each chain.
// Spheres are appended to those already there; collide_plyr_vs_plyr is what uses them up.
void add_plyr_body_attack_nodes(s32 region, f32 size, f32 extend) {
  plyr_info_struct* info = get_plyr_info();
  plyr_collision* record = info ? plyr_collision_of(info) : nullptr;
  if (!record || region <= 0 || region >= ATTACK_REGIONS) return;
  const rvobj* obj = record->obj.get();
  if (!obj) return;
  const s32 rows = rows_of(info);
  const bool mirrored = (obj->frame_flags & RVOBJ_FLIPPED) != 0;
  const s32* list = attack_region_list[region];
  u32 chain_start = record->attack_count;
  s32 last_row = -1;
  for (const s32* entry = list; *entry != 0; ++entry) {
    if (*entry == -1) {
      chain_start = record->attack_count;
      continue;
    }
    s32 r = row_for_bone(*entry, rows);
    // Spheres added before this point stay in the record.
    if (r < 0) return;  // a bone the character has no row for ends the build
    if (mirrored) {
      // Left and right change places; a last left row has no partner and stays.
      const s32 side = col_def_list[r].side;
      // In the common rows a left row is directly followed by its right partner, so one step swaps
      // them: bone 4 is row 2 and becomes row 3, bone 5. Keep the pairs adjacent when changing the
      // table.
      if (side == COL_SIDE_LEFT && r + 1 < rows)
        ++r;
      else if (side == COL_SIDE_RIGHT && r > 0)
        --r;
    }
    last_row = r;
    const col_def& row = col_def_list[r];
    if (rvbone* bone = obj_bone(obj, s32(row.tag & BONE_INDEX_MASK))) {
      append_attack_sphere(record, bone, bone->world.pos, size * row.attack_radius);
    }
    // Looking one entry ahead is within the array, since a nonzero entry is followed at least by
    // the closing 0.
    const bool chain_ends = entry[1] == -1 || entry[1] == 0;
    // Two spheres are needed to give a direction. Counting from chain_start keeps a short chain
    // from borrowing a sphere of the chain before it.
    if (chain_ends && extend != 0.0f && record->attack_count - chain_start >= 2) {
      const RVVECTOR& p = record->attack[record->attack_count - 2].world.sphere.center;
      const RVVECTOR& q = record->attack[record->attack_count - 1].world.sphere.center;
      RVVECTOR d, tip = p;
      v3_sub_v3(&d, &q, &p);
      const f32 length = length_v3(&d);
      // Lengthens the line from p to q by extend. With p and q 0.3 apart and extend 0.2 the factor
      // is 0.5 / 0.3, which puts the tip 0.5 from p, or 0.2 beyond q. When both lie on one spot
      // there is no direction, so the tip stays at p and the division by zero is avoided.
      if (length != 0.0f) v3_add_v3_scaled(&tip, &p, &d, (length + extend) / length);
      append_attack_sphere(record, nullptr, tip, size * col_def_list[last_row].attack_radius);
    }
  }
}

// Lays a sphere on each bone of the weapon and one at its tip. The definition gives the radius
// first, then the tip's offset in the space of the last bone found. All spheres of one weapon
// share the radius size * def[0].
void generate_weapon_collision_nodes(plyr_collision* record, rvobj* weapon, f32 size) {
  // Has to come before the loop, which reads the bones' world positions.
  update_bone_hierarchy(weapon);
  f32 def[4] = {};
  SERVICE(collision_services, get_weapon_collision_def)(weapon, def);
  const f32 radius = size * def[0];
  const RVVECTOR tip_offset = {def[1], def[2], def[3]};
  const u32 first = record->attack_count;
  rvbone* last = nullptr;
  for (s32 b = 0; b < weapon->bone_count; ++b) {
    if (rvbone* bone = obj_bone(weapon, b)) {
      append_attack_sphere(record, bone, bone->world.pos, radius);
      last = bone;
    }
  }
  if (last) {
    RVVECTOR tip;
    p3_x_mat(&tip, &tip_offset, &last->world);
    append_attack_sphere(record, last, tip, radius);
  }
  // Gaps between the weapon's spheres are filled; the fills go after them.
  const u32 end = record->attack_count;
  // The end is fixed before the loop because each fill raises attack_count; otherwise the fills
  // themselves would be compared as neighbours.
  for (u32 i = first; i + 1 < end; ++i) {
    const col_sphere& a = record->attack[i].world.sphere;
    const col_sphere& b = record->attack[i + 1].world.sphere;
    // The radii are equal, so twice the radius is the distance at which two spheres just touch. At
    // radius 0.1, centres 0.3 apart leave a gap of 0.1.
    if (dist_v3_to_v3(&a.center, &b.center) > 2.0f * a.radius) {
      RVVECTOR middle;
      midpoint_v3(&middle, &a.center, &b.center);
      append_attack_sphere(record, record->attack[i + 1].bone.get(), middle, b.radius);
    }
  }
}

// Prepares one check: builds the spheres from the body region or the weapons, then adds halfway
// spheres for fast ones. collide_plyr_vs_plyr comes next; it tests the spheres, keeps them as the
// previous ones and empties the list.
void set_plyr_attack_region(s32 region, f32 size, f32 extend) {
  rvpdata_plyr* fighter = get_my_plyr_pdata();
  plyr_collision* record = my_collision();
  if (!fighter || !record) return;
  // Leaves the drawing with this check's spheres, and makes room for them: append_attack_node
  // drops a sphere when the debug list is full.
  if (debug_capture_on()) empty_debug_shapes(record);
  if (region != 0) {
    add_plyr_body_attack_nodes(region, size, extend);
  } else {
    rvobj* weapons[2] = {};
    // The count is held to the two places the array has, whatever the service returns.
    const s32 count =
        std::clamp(SERVICE(collision_services, plyr_weapon_objs)(fighter, weapons), 0, 2);
    for (s32 w = 0; w < count; ++w)
      if (weapons[w]) generate_weapon_collision_nodes(record, weapons[w], size);
  }
  // On an attack's first check the spheres serve as their own previous ones, so every distance
  // below is 0 and nothing is added.
  if (record->previous_count == 0) {
    std::copy_n(record->attack, record->attack_count, record->previous);
    record->previous_count = record->attack_count;
  }
  // A sphere that moved more than its diameter since the last check: one more halfway back. Only
  // spheres the last check also had are compared; the others have no previous place.
  const u32 compared = std::min(record->previous_count, record->attack_count);
  // Must be set after compared is taken from the old count and before the loop appends, so that
  // the halfway spheres are not counted.
  record->previous_count = record->attack_count;
  for (u32 i = 0; i < compared; ++i) {
    const col_sphere& now = record->attack[i].world.sphere;
    const col_sphere& before = record->previous[i].world.sphere;
    // A sphere of radius 0.125 that moved 0.4 is beyond 0.25, so another goes in 0.2 from both
    // places. Without it a target between the two could be passed over.
    if (dist_v3_to_v3(&now.center, &before.center) > 2.0f * now.radius) {
      RVVECTOR middle;
      midpoint_v3(&middle, &now.center, &before.center);
      // No lead here: both centres were stored with it already, and adding it again would push the
      // sphere off the path.
      append_attack_sphere(record, record->attack[i].bone.get(), middle, before.radius, false);
    }
  }
}

// Tests the spheres in order and stops at the first that touches a body sphere of the opponent.
// Each sphere reached is tried against the obstacles before the bodies, so the hitting sphere
// still affects them, while those after it do not.
s32 collide_plyr_vs_plyr() {
  plyr_info_struct* info = get_plyr_info();
  rvpdata_plyr* his = get_his_plyr_pdata();
  plyr_info_struct* his_info = his ? his->plyr_info : nullptr;
  plyr_collision* record = info ? plyr_collision_of(info) : nullptr;
  const plyr_collision* target = his_info ? plyr_collision_of(his_info) : nullptr;
  if (!record || !target) return 0;
  s32 hit = 0;
  if (target->body_count > 0) {
    for (u32 i = 0; i < record->attack_count && !hit; ++i) {
      const col_shape* shape = &record->attack[i].world;
      test_collision_vs_obstacles(info, shape);
      for (u32 b = 0; b < target->body_count && !hit; ++b)
        hit = test_collision(shape, &target->body[b].world);
    }
  }
  // Runs on a hit and on a miss alike, so the next check starts from an empty list and has these
  // places to compare with.
  use_up_attack_nodes(record);
  return hit;
}

s32 collide_shape_vs_plyr(plyr_info_struct* info, const col_shape* shape) {
  plyr_collision* record = plyr_collision_of(info);
  if (!record) return 0;
  if (debug_capture_on()) {
    // The shapes may have been drawn since the last node update; emptying here keeps the new shape
    // from being cleared along with them.
    if (record->debug_reset) empty_debug_shapes(record);
    // A full list costs only the drawing of this shape; the test below still takes place.
    if (record->debug_count < PLYR_DEBUG_SHAPES) record->debug[record->debug_count++] = *shape;
  }
  for (u32 b = 0; b < record->body_count; ++b)
    if (test_collision(shape, &record->body[b].world)) return 1;
  return 0;
}

s32 collide_cylinder_vs_plyr(plyr_info_struct* info, const RVVECTOR* base, const RVVECTOR* angles,
                             f32 radius, f32 height) {
  col_shape cylinder;
  // Called for the base, radius and height; the axis it sets is replaced just below. Without
  // angles the cylinder lies along +z.
  build_col_shape_vertical_cylinder(&cylinder, base, radius, height);
  if (angles)
    uv_from_angles_xy(&cylinder.cyl.axis.p, angles->x, angles->y);
  else
    cylinder.cyl.axis.p = {0.0f, 0.0f, 1.0f};
  return collide_shape_vs_plyr(info, &cylinder);
}

s32 collide_sphere_vs_plyr(plyr_info_struct* info, const RVVECTOR* center, f32 radius) {
  col_shape sphere;
  // A null centre stands for the world origin.
  sphere_at(&sphere, center ? *center : RVVECTOR{0.0f, 0.0f, 0.0f}, radius);
  return collide_shape_vs_plyr(info, &sphere);
}

// Returns the deepest overlap between any limb sphere of one fighter and any of the other, or 0
// when none touch or a record is missing. It is a maximum, not a sum, so several touching limbs do
// not add up.
f32 repel_check_plyrs() {
  const plyr_collision* one = plyr_collision_of(&g_game_info.players[0]);
  const plyr_collision* two = plyr_collision_of(&g_game_info.players[1]);
  if (!one || !two || two->body_count == 0) return 0.0f;
  f32 deepest = 0.0f;
  for (u32 i = 0; i < one->limb_count; ++i) {
    // Worked on copies, so limb_scale is applied afresh each time and does not build up in the
    // record.
    col_shape a = one->limb[i].world;
    a.sphere.radius *= one->limb_scale;
    for (u32 j = 0; j < two->limb_count; ++j) {
      col_shape b = two->limb[j].world;
      b.sphere.radius *= two->limb_scale;
      if (!test_collision(&a, &b)) continue;
      // Both shapes are spheres, as bone_node makes limb nodes. Radii of 0.35 and 0.35 with
      // centres 0.5 apart overlap by 0.2.
      const f32 overlap =
          a.sphere.radius + b.sphere.radius - dist_v3_to_v3(&a.sphere.center, &b.sphere.center);
      deepest = std::max(deepest, overlap);
    }
  }
  return deepest;
}

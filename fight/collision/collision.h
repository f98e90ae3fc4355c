// collision.h -- collision shapes and their tests, the arena's background obstacles made from
// collision data and the fighters' steps against them, the fighting line that holds the two
// fighters together, and the adventure map's world collision list with its shadow exclusion
// lists.
//
// Coordinates are world units, y is up, "horizontal" means x and z only. Tests answer 1 or 0;
// ray tests answer a distance, or COL_NO_HIT when nothing is hit (callers treat any t <= 0 as no
// hit). Shapes are plain records copied by value; no test allocates.
#pragma once

#include "kernel/math/rv_math.h"
#include "kernel/proc/rv_struct.h"
#include "kernel/proc/services.h"
#include "kernel/section/section.h"
#include "scene/art/art.h"
#include "platform/types.h"
#include "renderkit/rwcore.h"

#include <cfloat>

struct rvpdata_plyr;      // a fighter record
struct plyr_info_struct;  // a player's record in the game record
struct rvobj;             // a game object
struct rvbone;            // a bone of a game object

// ---- Shapes ---------------------------------------------------------------------------------

// Shape kinds: the low three bits of col_shape::kind.
enum : u32 {
  COL_SPHERE = 1,
  COL_CYLINDER = 2,
  COL_BOX = 3,  // a vertical prism
  COL_QUAD = 4,
};

// What a ray test answers when nothing is hit.
constexpr f32 COL_NO_HIT = -FLT_MAX;

// A point or vector in the first three floats of a four-float slot.
struct col_slot {
  RVVECTOR p;
  f32 w;
};

struct col_sphere {
  RVVECTOR center;
  f32 radius;
};

struct col_cylinder {
  col_slot axis;  // a unit vector; (0, 1, 0) for every upright cylinder
  col_slot base;  // the centre of the base
  f32 radius;
  f32 height;
};

// The points whose projections on the u, v and up axes all lie strictly between the matching
// minimum and maximum. The corners lie in the top face (up = up_max), for built boxes at
// (u max, v max), (u max, v min), (u min, v min), (u min, v max) in that order.
struct col_box {
  col_slot corner[4];
  RVVECTOR up;
  f32 up_max;
  RVVECTOR v;
  f32 up_min;
  RVVECTOR u;
  f32 v_min;
  f32 v_max;
  f32 u_max;
  f32 u_min;
  f32 radius;  // horizontal bounding radius about the box's middle; 0 when not computed
};

// A one-sided wall: it blocks from the side its normal normalise((c1 - c0) x (c3 - c0)) faces.
struct col_quad {
  col_slot corner[4];
};

// Every kind lays its fields over 32 floats, followed by the kind word.
struct col_shape {
  union {
    f32 f[32];
    col_sphere sphere;
    col_cylinder cyl;
    col_box box;
    col_quad quad;
  };
  u32 kind;  // only the low three bits are read
};
static_assert(sizeof(col_box) == 32 * sizeof(f32));
static_assert(sizeof(col_shape) == 132);

inline u32 col_kind(const col_shape* s) { return s->kind & 7; }

// Builds a vertical box turned by `angle` about y: u axis (sin, 0, cos), v axis (-cos, 0, sin);
// depth along u, width along v, both centred on the position, height up from it (no position:
// the origin). Returns 1.0, or 0 for a null shape.
f32 build_col_shape_vertical_box(col_shape* shape, const RVVECTOR* position, f32 width, f32 height,
                                 f32 depth, f32 angle);
// Builds a vertical box from four points: p3 and p2 two top corners on the u-max side, p1 a
// bottom point on the u-min side below the corner next to p2, p4 the fourth top corner. The top is
// at p3.y, the bottom at p1.y; corners c0 = p3, c1 = p2, c2 = (p1.x, p4.y, p1.z), c3 = p4. Bounding
// radius 0. Any null argument leaves the shape untouched.
void build_col_shape_vertical_box_from_corners(col_shape* shape, const RVVECTOR* p1,
                                               const RVVECTOR* p2, const RVVECTOR* p3,
                                               const RVVECTOR* p4);
// An upright cylinder standing on `base` (null: the origin). Returns 1.
s32 build_col_shape_vertical_cylinder(col_shape* shape, const RVVECTOR* base, f32 radius,
                                      f32 height);

// Overlap of two shapes when one of them is a sphere (in either order); every other pair gives
// 0. Sphere and sphere or cylinder: bounds inclusive; sphere and box: its centre strictly inside;
// sphere and quad: collide_sphere_and_quad.
s32 test_collision(const col_shape* a, const col_shape* b);
// The sphere's centre inside a box (strictly) or a cylinder (horizontally, height ignored); the
// sphere's radius does not count. Other shapes: 0.
s32 collide_sphere_and_box(const col_shape* sphere, const col_shape* shape);
// The sphere's centre within its radius of the quad's plane (inclusive) and inside its edges.
s32 collide_sphere_and_quad(const col_shape* sphere, const col_shape* quad);
// As collide_sphere_and_box, for a point.
s32 is_point_inside_shape(const col_shape* shape, const RVVECTOR* point);
// The point inside the quad's four edges (on an edge counts as inside); the plane is not tested.
s32 is_point_inside_quad(const col_shape* quad, const RVVECTOR* point);

// The centre: a sphere's centre, a cylinder's middle, a box's middle, a quad's mean corner.
void get_center_for_shape(const col_shape* shape, RVVECTOR* out);
// The horizontal unit vector (y 0) from the point toward a cylinder's base, a box's middle, or
// the quad's plane (its normal, turned toward the quad). A sphere leaves out untouched.
void xz_unit_vector_to_shape(RVVECTOR* out, const col_shape* shape, const RVVECTOR* point);

// The distance t along the ray origin + direction·t to the nearest face of a box (entry or exit,
// so from inside it finds the way out), the horizontal distance to a cylinder's side (height
// ignored; from outside only), or the quad; COL_NO_HIT for a miss and for spheres.
f32 ray_intersection_with_shape(const col_shape* shape, const RVVECTOR* origin,
                                const RVVECTOR* direction);
f32 ray_intersection_with_quad(const RVVECTOR* origin, const RVVECTOR* direction,
                               const col_shape* quad);

// ---- Repulsion ------------------------------------------------------------------------------

// What the pair routines are told: which shape moves and the motions (the displacement over the
// step being resolved; the moving shape already stands at its end).
struct repel_record {
  s32 moving_side;                // 2: the first shape moves; 1: the second
  const RVVECTOR* motion_first;   // or null
  const RVVECTOR* motion_second;  // or null
  u32 side_flag;                  // written by the cylinder-quad push: 1 when it follows the motion
};

// Pushes a moving shape (standing at the end of its motion) out of a static one: 1 when pushed.
// A moving cylinder is pushed out of a cylinder, box or quad. A moving box or quad against a
// static cylinder is handed to the pair routine with the cylinder first and the second named as
// moving: against a box that answers 1 when they are near and moves nothing; against a quad the
// static cylinder is pushed away from it. Every other pair, and a static sphere, gives 0.
s32 repel_a_from_b(col_shape* moving, col_shape* fixed, const RVVECTOR* motion);
// The first cylinder (moving side 2) slides round the second in the direction of its motion, or
// is pushed straight out to ra + rb when its motion did not bring it in (coincident bases: +z).
// With moving side 1 the second cylinder moves; any other side answers 1 with nothing moved.
s32 repel_cylinders(col_shape* a, col_shape* b, repel_record* record);
// The cylinder is held r + 0.001 in front of the quad's plane, unless it stood wholly behind it
// and moves along the normal (it passes).
s32 repel_cylinder_and_quad(col_shape* cylinder, const col_shape* quad, repel_record* record);
// The cylinder is pushed out of the box's four side walls, and out through the nearest side face
// (0.01 beyond it) when its middle ended inside. Only the moving cylinder is ever moved.
s32 repel_cylinder_and_box(col_shape* cylinder, const col_shape* box, repel_record* record);

// ---- Collision objects ----------------------------------------------------------------------

// Id word bit: the object takes no part in the obstacle segment test.
constexpr u32 COLLISION_OBJ_NO_SEGMENT = 0x10000;

// A managed shape for lists.
struct collision_obj {
  rvhdr hdr;
  u32 id;  // the collision-data id (or 0) and flag bits the adventure code tests with masks
  col_shape shape;
};

// A managed holder of one owning list of collision objects.
struct collision_obj_list {
  rvhdr hdr;
  rvlist list;
};

// A new object with a zero id word (its shape is not cleared), or null.
collision_obj* get_collision_obj();
void collision_obj_set_shape(collision_obj* object, const col_shape* shape);
// Sets the base of a cylinder object; other kinds are left alone.
void update_collision_obj_pos(collision_obj* object, const RVVECTOR* position);
// An empty holder, or null; destroying it destroys its objects.
collision_obj_list* get_collision_obj_list();
// The node, or null when no node can be had (nothing changed).
rvptr* insert_on_collision_obj_list(collision_obj* object, collision_obj_list* holder);

// ---- Obstacles ------------------------------------------------------------------------------

// Obstacle flags.
enum : u8 {
  OBSTACLE_NO_REPULSION = 0x80,       // touches are reported but never push
  OBSTACLE_DISABLED = 0x40,           // skipped by every test
  OBSTACLE_DANGER_ZONE = 0x20,        // skipped by the segment test
  OBSTACLE_INVERTED = 0x10,           // touched while the fighter is not inside it; never pushes
  OBSTACLE_CALLBACK_DECLINED = 0x08,  // the arena declined this obstacle in the current step
};

// A managed solid of the arena: its collision objects (owned) under one id.
struct obstacle {
  rvhdr hdr;
  u32 id;
  u16 internal_id;  // the creation serial shifted left by 2
  u8 flags;
  s32 type;  // get_obstacle_type_from_id(id)
  rvlist objects;
};

// What the arena's callback hears of a touch or an attack hit.
struct obstacle_event {
  u32 id;
  u32 type;
  RVVECTOR* direction;  // a touch: the fighter's motion with y 0; a hit: toward the shape
  rvpdata_plyr* fighter;
  u8 flags;  // OBSTACLE_EVENT_TOUCH for a touch by the fighter's body
};
constexpr u8 OBSTACLE_EVENT_TOUCH = 0x80;

// The callback answers non-zero to have the obstacle destroyed.
typedef s32 (*obstacle_callback)(obstacle_event* event);

// The background obstacles and the arena's callback.
struct constrain_info {
  rvlist obstacles;
  obstacle_callback callback;
};
extern struct constrain_info constrain_info;

// Slots the arena's collision data is read from: the board game's capture fight, and the rest.
constexpr sec_slot_handle BGND_COLLISION_SLOT_CAPTURE = 0x8003D;
constexpr sec_slot_handle BGND_COLLISION_SLOT = 0x2001E;

// Clears the list and callback words (nothing is destroyed: they may name wiped memory after a
// mode switch) and, for a non-empty name, makes the obstacles of that collision item.
void initialize_bgnd_collisions(const char* collision_name);
// Clears the callback and destroys the obstacle list.
void terminate_bgnd_collisions();
void set_arena_obstacle_callback(obstacle_callback callback);
// Restarts the internal ids at 0; run at every mode switch.
void reset_obstacle_internal_id();

// Types by id: 0 for 1-10, 1 for 11-20, 2 for 21-30, 3 for 31-40, 4 for 41-60, 5 for 61-160,
// 6 for 161-255, 7 for 256-511, 8 for every other id.
s32 get_obstacle_type_from_id(u32 id);
// A new empty obstacle (id 0, type 8, no flags, the next internal id), or null.
obstacle* get_obstacle();
// The obstacles of the named collision item of a slot, put on the list: quads (types 1, 3, 4),
// or cylinders and boxes (types 5, 6). A missing item makes nothing; an item whose counts or
// sizes overrun it is reported, and nothing is made from the obstacle block that overruns or
// any after it.
void generate_obstacles(sec_slot_handle slot, const char* name, rvlist* list);
// A new background obstacle holding a copy of the shape, or null.
obstacle* add_shape_to_background_obstacle_list(const col_shape* shape, u32 id);
void set_background_obstacle_disable_flag(u32 id, s32 on);  // disabled = on & 1
void set_background_obstacle_repel_flag(u32 id, s32 on);    // no repulsion = on == 0
void delete_obstacle_from_background_by_id(u32 id);
// The centre of the first live object of the first live background obstacle with the id; 1, or
// 0 when there is none.
s32 get_first_shape_center_for_obstacle_id(u32 id, RVVECTOR* out);
// The centre of the collision object a list node refers to; 0 for a null or dead node.
s32 get_shape_center_for_collision_obstacle(rvptr* node, RVVECTOR* out);
// 1 and the nearest hit point when the segment meets an object of an enabled obstacle that is no
// danger zone (objects with COLLISION_OBJ_NO_SEGMENT are passed by); 0 otherwise and for any
// null argument.
s32 segment_against_obstacle_list(const RVVECTOR* start, const RVVECTOR* end, RVVECTOR* out,
                                  struct constrain_info* record);

// A fighter's movement over a tick, from `previous` by `motion`, against the record's obstacles:
// cut into floor(|motion| / 0.27) + 1 sub-steps (horizontal length), each tried with a cylinder
// of radius 0.3 and height 2.5 based 1.0 below the sub-step's point; the first sub-step that
// pushes gives the position's x and z, and when none does the position is left as it is. The
// fighter's grab partner, while he has one, is moved by the same displacement.
void repel_against_obstacle_list(plyr_info_struct* info, const RVVECTOR* previous,
                                 const RVVECTOR* motion, RVVECTOR* position,
                                 struct constrain_info* record);
// One sub-step: the moving shape (standing at the sub-step's end; `anchor` is the point of it the
// pair routines move) against every object of every enabled obstacle. Every push is measured from
// the same start and their sum (of the first 20) is applied once: 1 with the anchor moved and its
// x and z in out, else 0 with the anchor and out as they were. A touched obstacle is reported to
// the arena's callback with the motion, whose y is set to 0 in place; the callback is asked once
// per obstacle and movement step (sub-step 0 forgets the declines), and an obstacle it destroys
// pushes nothing. An inverted obstacle is touched while the shape is outside it and never pushes;
// one without repulsion is reported and never pushes. A push marks the fighter constrained.
s32 repel_shape_against_obstacle_list(plyr_info_struct* info, col_shape* shape, RVVECTOR* motion,
                                      RVVECTOR* out, struct constrain_info* record,
                                      RVVECTOR* anchor, s32 index);
// An attack shape against the enabled background obstacles: each obstacle it overlaps is
// reported to the arena's callback (with the horizontal unit vector from the fighter toward the
// shape hit) and destroyed when the callback answers non-zero. 1 when any obstacle was hit.
s32 test_collision_vs_obstacles(plyr_info_struct* info, const col_shape* shape);
// Gates that the attack test and the callbacks pass through; every collision is allowed.
s32 local_collision_allowed();
s32 local_collision_allowed_plyr_pdata();
s32 local_obstacle_callback(obstacle* o);

// ---- The fighting line ------------------------------------------------------------------------

// An along-line coordinate is the horizontal dot product of a position with tightrope_uv.

constexpr s32 PID_CONSTRAIN_PLAYERS = 0x1003;
constexpr s32 PRIORITY_CONSTRAIN_PLAYERS = 26;  // after the fighters and their collision process
constexpr f32 ARENA_EDGE_RADIUS = 12.0f;        // the arena as a circle about the origin

// The line: its horizontal direction (from player 1 toward player 2 when first aimed, its sense
// kept since), its horizontal normal (uv.z, 0, -uv.x) and offset (normal · player 1's position).
extern RVVECTOR tightrope_uv;
extern RVVECTOR tightrope_perp_uv;
extern f32 tightrope_dist;
extern s32 tightrope_set;            // aimed since the last reset
extern s32 tightrope_set_this_tick;  // aimed during the current tick

// Where the fighters stood at the end of the last tick.
struct constrain_state_struct {
  RVVECTOR pos1;
  f32 along1;
  RVVECTOR pos2;
  f32 along2;
  s32 walls_latched;  // the walls stand where the fighters were when they passed 6.5 apart
};
extern constrain_state_struct constrain_state;

// The spacing walls' along-line coordinates (left < right), and how far the fighter nearer each
// wall stood inside it at the last tick (0 when on or beyond it), kept by side.
extern f32 left_wall, right_wall;
extern f32 left_wall_player_dist, right_wall_player_dist;

// Starts the fighting line's process unless it runs, with the line and the last positions
// cleared; a running process keeps its state.
void start_constrain_proc();
// One tick of the line (then it sleeps a tick): both fighters (and partner objects) grounded,
// turned toward each other when they ask for it, held on the line, pushed apart and within the
// spacing walls, pushed out of the obstacles, and their positions recorded.
f32 p_constrain_players();
// While both fighters are held on an aimed line, each is kept within 0.1 of it; otherwise the
// line is aimed again through them (unless they stand on one point horizontally).
void keep_players_on_tightrope();
// The fighters pushed apart by 0.75 d^2 for a limb overlap d, held within the spacing walls
// unless either is off the line, and pushed out of the obstacles.
void repel_players();
// While the process runs: the player's (0: player 1, any other: player 2) last position, and the
// line is aimed again at the next tick.
void set_constrain_last_pos(s32 player, const RVVECTOR* position);
// For the current fighter: tightrope_uv when he stands before the opponent along the line, else
// its opposite; nothing outside either fighter's context.
void uv_to_opponent(RVVECTOR* out);
// The fighters' distance along the line at the last tick.
f32 get_constrain_player_distance();
// The distance along the horizontal unit direction from the point to the circle of the radius
// about the origin; 0 on or outside it.
f32 xz_ray_circle_intersection_dist(const RVVECTOR* point, const RVVECTOR* direction, f32 radius);
// The distance from the position along the direction to the arena's edge, 0 on or beyond it,
// negative when the direction looks outward (within about 34 degrees of straight out).
f32 dist_from_plyr_pos_to_arena_edge(const RVVECTOR* position, const RVVECTOR* direction);
// The distance from the current fighter to the edge straight behind him, 0 without his object.
f32 dist_behind_me();

// What the fighting line and the fighters' collision nodes ask of the subsystems not built yet:
// X(entry, type, provider, if null, what it is), see kernel/proc/services.h.
// clang-format off
#define COLLISION_SERVICES(X)                                                                      \
  X(repel_check_plyrs, f32(), fight_collision, DEFAULT(0.0f),                                      \
    "the deepest overlap of the two fighters' limb spheres; 0 for none")                           \
  X(player_is_stationary, s32(rvpdata_plyr* record), camera, DEFAULT(0),                           \
    "1 while the fighter stands still")                                                            \
  X(bgnd_clear_danger_zone_callback, void(rvpdata_plyr* record), arenas, SKIP,                     \
    "forgets the arena's danger-zone callback of the fighter before his obstacle step")         \
  X(is_big_boss, s32(rvpdata_plyr* record), fight_util, DEFAULT(0),                                \
    "1 when the fighter's character data marks a big boss")                                        \
  X(plyr_weapon_objs, s32(rvpdata_plyr* record, rvobj* out[2]), combat, DEFAULT(0),                \
    "the live weapon objects of the fighter's weapon record (at most two), and their count")       \
  X(get_weapon_collision_def, void(rvobj* weapon, f32 out[4]), combat, STOP,                       \
    "the weapon's collision radius and tip offset (in its last bone's space)")                     \
  X(render_background_danger_areas, void(), camera, SKIP,                                          \
    "draws the camera's danger areas for the collision debug drawing")                             \
  X(insert_collision_on_proper_tile_list, s32(collision_obj* box), adventure, DEFAULT(0),          \
    "files a shadow-exclusion box on the list of the map tile holding its centre; 1 when filed")
// clang-format on
SERVICE_TABLE(collision_services, COLLISION_SERVICES);

// ---- Fighter collision nodes and attack regions --------------------------------------------

// One shape fixed to a bone of a fighter's object: kept in the bone's space and in world space.
struct collision_node {
  addr32<rvbone> bone;
  col_shape local;
  col_shape world;
};

constexpr u32 PLYR_BODY_NODES = 28;
constexpr u32 PLYR_ATTACK_NODES = 36;
constexpr u32 PLYR_DEBUG_SHAPES = 36;
constexpr u32 PLYR_LIMB_NODES = 7;

// A fighter's collision record (the player-info record's `collision`): body spheres that attacks
// hit, limb spheres that keep the two fighters apart, and the attack spheres of the check under
// way with those of the previous check of the same attack.
struct plyr_collision {
  addr32<rvobj> obj;
  col_shape body_cylinder;  // radius 0.3, height 2.5, based 1.0 below the object every tick
  collision_node body[PLYR_BODY_NODES];
  collision_node attack[PLYR_ATTACK_NODES];
  collision_node previous[PLYR_ATTACK_NODES];
  col_shape debug[PLYR_DEBUG_SHAPES];  // the shapes tested lately, for the debug drawing
  collision_node limb[PLYR_LIMB_NODES];
  u32 body_count;
  u32 attack_count;
  u32 previous_count;
  u32 debug_count;
  u32 limb_count;
  u32 debug_reset;    // the debug shapes were drawn: the next capture starts an empty list
  f32 limb_scale;     // multiplies the limb radii in the push-apart test
  f32 lead_distance;  // attack spheres are moved this far along the fighter's heading
};

// A row of the bone table that places a fighter's spheres. The bone index is the tag's low 12
// bits; a zero radius makes no node of that kind.
struct col_def {
  u32 tag;   // COL_DEF_COMMON or COL_DEF_EXTRA_ARMS | bone index
  s32 side;  // COL_SIDE_*
  f32 limb_radius;
  f32 attack_radius;
  f32 body_radius;
};
constexpr u32 COL_DEF_COMMON = 0x1000;
constexpr u32 COL_DEF_EXTRA_ARMS = 0x4000;  // the four-armed character's extra arms
enum : s32 { COL_SIDE_LEFT = 1, COL_SIDE_RIGHT = 2, COL_SIDE_MIDDLE = 3 };
constexpr s32 COL_DEF_ROWS = 28;
constexpr s32 COL_DEF_COMMON_ROWS = 22;  // every character's; the rest only the four-armed one's
extern const col_def col_def_list[COL_DEF_ROWS];

// The attack regions that moves name by number: bone lists where -1 ends a chain and 0 the list.
// Region 0 has no list: the weapons' nodes are built instead.
constexpr s32 ATTACK_REGIONS = 16;
extern const s32* const attack_region_list[ATTACK_REGIONS];

constexpr s32 PID_COLLISION_UPDATE = 0x4001;
constexpr s32 PRIORITY_COLLISION_UPDATE = 25;  // before the fighting line

// The player-info record's collision record; null when it has none.
plyr_collision* plyr_collision_of(const plyr_info_struct* info);

// A new collision record for the player, reset; an old one is kept. Nothing when no memory can be
// had (the player then has no collision record).
void init_player_collision(plyr_info_struct* info);
// Frees the player's collision record, if any, and clears the pointer.
void term_player_collision(plyr_info_struct* info);
// Rebuilds the record's bone nodes from the player's fighter object: the body cylinder, and body
// and limb spheres at the bones of the character's rows (28 for the four-armed character, 22 for
// the others), each marked for a world matrix; a big boss's body spheres are 1.3 times the row's
// radius. A bone the object lacks makes no node. Nothing without a collision record.
void reset_player_collision(plyr_info_struct* info);
// The record's body and limb nodes carried to world space by their bones (when it has body
// nodes), the debug shapes emptied when drawn, the body cylinder moved under the object.
void update_player_collision_nodes(plyr_collision* record);
// update_player_collision_nodes for player 1's record, then player 2's.
void update_players_collision_nodes();
// The collision process's body: updates both players' nodes and sleeps a tick.
f32 p_collision_update();
// Empties the world collision list, the shadow exclusion lists and the world callback (their
// words only: after a mode switch they name wiped memory) and starts the collision process again.
void init_collision_system();
// Ends the collision process.
void term_collision_system();

// Of the current fighter: a new attack, whose spheres move `lead` along his heading; the last
// attack's spheres are forgotten.
void start_plyr_attack(f32 lead);
// Builds the current fighter's attack spheres for a check: region 0 the weapons', others the
// region's bones (spheres of `size` times the rows' attack radius, each chain of at least two
// extended `extend` beyond its tip). A sphere that moved more than its diameter since the last
// check of the attack gets one more halfway back. At most PLYR_ATTACK_NODES are kept.
void set_plyr_attack_region(s32 region, f32 size, f32 extend);
// The bone spheres of a region (set_plyr_attack_region's first step). A mirrored fighter's left
// and right rows change places; a bone no row of the character names ends the build.
void add_plyr_body_attack_nodes(s32 region, f32 size, f32 extend);
// A sphere at every bone of the weapon object and at its tip, and one more halfway between two
// neighbours that lie apart by more than twice the first one's radius.
void generate_weapon_collision_nodes(plyr_collision* record, rvobj* weapon, f32 size);
// The current fighter's attack spheres against the obstacles and the opponent's body spheres: 1
// on a hit of the opponent, else 0. Every check uses up the attack spheres, kept as the previous
// ones; 0 with nothing changed when either fighter has no collision record.
s32 collide_plyr_vs_plyr();
// 1 when the shape overlaps (test_collision) a body sphere of the player; captured for the debug
// drawing while that is on.
s32 collide_shape_vs_plyr(plyr_info_struct* info, const col_shape* shape);
// A cylinder based at `base` (null: the origin) along the unit vector of the angles' pitch and
// heading ((0, 0, 1) without angles), and a sphere, against the player's body spheres.
s32 collide_cylinder_vs_plyr(plyr_info_struct* info, const RVVECTOR* base, const RVVECTOR* angles,
                             f32 radius, f32 height);
s32 collide_sphere_vs_plyr(plyr_info_struct* info, const RVVECTOR* center, f32 radius);
// The deepest overlap r1 + r2 - distance of the two fighters' limb spheres (radii times their
// owner's limb scale); 0 when none overlap or when a fighter lacks a record or player 2 has no
// body spheres.
f32 repel_check_plyrs();

// ---- The collision debug drawing --------------------------------------------------------------

// Draws, over the frame and without depth test, depth write or texture (the three states are
// restored), what the game record's third flag byte selects: the arena's danger zones alone, or
// the fighters' spheres and cylinders, the camera's danger areas and the obstacles, and in the
// adventure the hero's cylinder, the world objects and the shadow exclusion zones. Spheres are
// circles facing the camera. Nothing without a camera.
void render_collision_regions();
// One shape's lines in the colour.
void render_col_shape(const col_shape* shape, RwRGBA colour);
// A fighter's body spheres yellow, limb spheres blue (times the limb scale), captured shapes red
// (marked drawn), the body cylinder green.
void render_player_joints(plyr_collision* record);
// The game record's collision drawing flag: on & 1.
void set_collision_render_state(s32 on);

// ---- Collision data ---------------------------------------------------------------------------

// A box from a quad of collision data (vertices A, B, C, D in file order): the top at A's height
// (at least 0.001), the bottom at y = 0 of the data; the points turned by the angles (applied
// about y, x, z) and then offset when given. Its bounding radius is computed. Null when no object
// can be had.
collision_obj* convert_cdf_quad_to_collision_box(const RVVECTOR vertices[4], const RVVECTOR* angles,
                                                 const RVVECTOR* offset);
// An upright cylinder from a triangle of collision data: from the base vertex (of the two after
// the top vertex, the one nearer the top horizontally; the second on a tie) up to the top vertex,
// as wide as the two lower vertices are apart.
collision_obj* convert_cdf_triangle_to_collision_cylinder(const RVVECTOR vertices[3],
                                                          const RVVECTOR* angles,
                                                          const RVVECTOR* offset);

// ---- The world collision list (adventure) -----------------------------------------------------

// What the world callback hears: the id word of a world object that pushed the hero, and the
// object itself (ids can be shared; the object names its owner).
struct world_collision_event {
  u32 id;
  const collision_obj* shape;
};
typedef void (*world_collision_callback)(world_collision_event* event);

extern rvlist global_collision_list;  // owns its objects
extern world_collision_callback global_collision_callback;
extern rvlist tarvel_shadow_collision_lists;   // collision_obj_list holders, not owned
extern col_shape tarvel_hero_collision_shape;  // the hero's last repulsion cylinder

// The world objects of a collision item (by art id): triangles become cylinders, quads boxes,
// or quads turned by the angles and then offset when the block's id is 1; each carries the
// block's id and goes on the world list, and on the extra list (not owning) when one is given.
void generate_collision_objects(sec_slot_handle slot, artid id, const RVVECTOR* offset,
                                const RVVECTOR* angles, rvlist* extra);
// A new world object with a copy of the shape and the id word, or null.
collision_obj* add_shape_to_global_collision_list(const col_shape* shape, u32 id);
// One walk of the world list, so that its dead nodes are dropped.
void purge_global_collision_list();
// OR or toggle bits in the id word of every live object of a holder; null does nothing.
void set_flag_for_all_collisions(collision_obj_list* holder, u32 bits);
void exclusive_or_flags_for_all_collisions(collision_obj_list* holder, u32 bits);
void set_global_collision_callback(world_collision_callback callback);

// The shadow-exclusion boxes of a collision item (by art id): every quad becomes a box carrying
// its block's id, filed by the adventure's map under the tile that holds it; triangles make
// nothing. A box no tile takes is destroyed at once.
void generate_shadow_collision_objects(sec_slot_handle slot, artid id);
void insert_collision_list_on_tarvel_shadow_lists(collision_obj_list* holder);
void remove_collision_list_from_tarvel_shadow_lists(collision_obj_list* holder);
void destroy_tarvel_shadow_collision_lists();
// 1 when the point lies within a box or cylinder of a shadow list, grown by the margin.
s32 is_point_inside_shadow_exclusion_zone(const RVVECTOR* point, f32 margin);

// Segment tests against the world list: its solids (not quads) whose id word shares no bit with
// the mask, or its quads only. As segment_against_obstacle_list.
s32 collide_segment_against_global_collision_list(const RVVECTOR* start, const RVVECTOR* end,
                                                  RVVECTOR* out, u32 mask);
s32 collide_segment_against_global_collision_list_quads(const RVVECTOR* start, const RVVECTOR* end,
                                                        RVVECTOR* out);
// A point inside a solid (not masked out) is pulled back toward the target, to the nearest
// surface crossed on the way from the target: 1 and that point in out, else 0.
s32 repel_point_against_global_collision_list_toward_target(const RVVECTOR* point,
                                                            const RVVECTOR* target, RVVECTOR* out,
                                                            u32 mask);
// A character's step: out = position + motion, pushed out of the cylinders and boxes (not masked
// out) one after another by a cylinder of radius 0.35 and height 2.4 based 1.2 below. 1 when
// pushed.
s32 npc_repel_against_global_collision_list(const RVVECTOR* position, const RVVECTOR* motion,
                                            RVVECTOR* out, u32 mask);
// The hero's step: as above with the cylinder based 1.0 below, resolved by
// repel_cylinder_against_global_collision_list; the cylinder is kept in
// tarvel_hero_collision_shape.
s32 repel_against_global_collision_list(const RVVECTOR* position, const RVVECTOR* motion,
                                        RVVECTOR* out);
// Up to five passes over the world's cylinders and boxes, each push measured from the pass's
// start: one push is applied, several are summed (in the fifth pass the step is cancelled: the
// cylinder goes back to base - motion). 1 when any pass pushed.
s32 repel_cylinder_against_global_collision_list(col_shape* cylinder, const RVVECTOR* motion);

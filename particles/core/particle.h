// particle.h -- the particle library: the effect record, particle fields and the double-half
// frame stream pools, effect memory and compile, emitters and their spawn programs, behaviours
// with their update, kill and initial programs, the effect frame and run, parametric effects,
// and per-effect timing records.
//
// Particles are not objects: every attribute is a field named by a 32-bit id, stored field by
// field in strided arrays (streams). Each frame an effect locks fresh stream memory in the
// current half of two global pools and its behaviours carry last frame's particles into it,
// instruction by instruction. Main thread only. Records below whose size is fixed keep it with
// 32-bit address fields (platform/console_memory.h): the effect builders copy and size them.
#pragma once

#include "kernel/math/rv_math.h"
#include "platform/console_memory.h"

struct RwCamera;
struct RwTexture;
struct pfx_effect;

// ---- Field ids -----------------------------------------------------------------------------
// A field id's class is bits 8 to 11: 0x1xx render stream, 0x2xx one value in the effect
// record, 0x3xx property stream, 0x4xx parametric slot, 0x5xx system-wide value, 0x6xx the
// caller-sized user area.
typedef s32 pfx_field_id;

enum : pfx_field_id {
  PFX_POSITION = 0x100,  // three floats
  PFX_COLOR = 0x101,     // R, G, B, A bytes
  PFX_SIZE = 0x102,      // float: scale of the quad
  PFX_ROTATION = 0x103,  // float: rotation of the quad, radians
  PFX_TEXCOORD = 0x104,  // u, v first; 16 bytes in the render stream
  PFX_SHADER = 0x163,    // laid out only while a shader-size hook is installed

  PFX_EFFECT_VECTOR = 0x200,     // vector, initially (0, -0.003, 0)
  PFX_EFFECT_VECTOR_2 = 0x201,   // vector (the only effect-level field with a value type)
  PFX_EMITTER_POSITION = 0x202,  // emitter 0's position
  PFX_EMITTER_WORLD = 0x203,     // emitter 0's world position, recomputed every frame
  PFX_EFFECT_FLOAT = 0x204,      // float

  PFX_VELOCITY = 0x300,     // three floats
  PFX_AGE = 0x301,          // float: ticks since birth
  PFX_TABLE_INDEX = 0x302,  // int: row of the effect's table the particle was born from
  PFX_VECTOR_A = 0x303,
  PFX_VECTOR_B = 0x304,
  PFX_FLOAT_A = 0x305,
  PFX_FLOAT_B = 0x306,
  PFX_INT_A = 0x307,  // counters such as remaining bounces
  PFX_INT_B = 0x308,
  PFX_ROUNDROBIN = 0x309,  // pair of ints {dies after this many total births, keep count}

  PFX_PARAM_START = 0x400,     // a parametric slot's start position
  PFX_PARAM_SIZE = 0x402,      // its size
  PFX_PARAM_ROTATION = 0x403,  // its rotation

  PFX_ENVIRONMENT = 0x500,  // float set once a frame by the game: the floor height of bounces
  PFX_SYSTEM_VECTOR = 0x501,
  PFX_SYSTEM_FLOAT = 0x502,

  PFX_USER = 0x600,  // base of the effect's user area
};

// Value types (pfx_field_get_type) and their sizes (get_size).
enum : s32 {
  PFX_TYPE_VECTOR = 1,  // 12 bytes
  PFX_TYPE_COLOR = 2,   // 4 bytes
  PFX_TYPE_FLOAT = 3,   // 4 bytes
  PFX_TYPE_INT = 4,     // 4 bytes
  PFX_TYPE_PAIR = 5,    // 8 bytes
};

// Stream numbers (map_field_to_stream).
enum : s32 {
  PFX_STREAM_RENDER = 0,
  PFX_STREAM_PROPERTY = 1,
  PFX_STREAM_PARAMETRIC = 2,
  PFX_STREAM_NONE = 3,  // effect-level fields
};

// Render-mask flags.
enum : u32 {
  PFX_RF_POSITION = 0x002,
  PFX_RF_COLOR = 0x010,
  PFX_RF_SIZE = 0x020,
  PFX_RF_ROTATION = 0x040,
  PFX_RF_TEXCOORD = 0x100,
  PFX_RF_SHADER = 0x200,  // also: texture frames chosen by age
};

// Property-mask flags.
enum : u32 {
  PFX_PF_VELOCITY = 0x001,
  PFX_PF_AGE = 0x002,
  PFX_PF_VECTOR_A = 0x004,
  PFX_PF_VECTOR_B = 0x008,
  PFX_PF_FLOAT_A = 0x010,
  PFX_PF_FLOAT_B = 0x020,
  PFX_PF_INT_A = 0x040,
  PFX_PF_INT_B = 0x080,
  PFX_PF_ROUNDROBIN = 0x100,
  PFX_PF_TABLE_INDEX = 0x200,
};

// A row of a field table: {field id, flag bit in its mask, value type}.
struct pfx_field_row {
  pfx_field_id id;
  u32 flag;
  s32 type;
};

// The field tables. Each ends with a row whose flag and type are 0.
extern const pfx_field_row render_fields[];
extern const s32 _num_render_fields;  // 6
extern const pfx_field_row properties[];
extern const pfx_field_row parametric_fields[];

// A pair of field masks.
struct pfx_field_masks {
  u32 render;
  u32 property;
};

// Where a field lives in an effect: {id, stream, byte offset inside the stream element}. A
// description list ends with {-1, -1, -1}.
struct pfx_field_desc {
  pfx_field_id id;
  s32 stream;
  s32 offset;
};
static_assert(sizeof(pfx_field_desc) == 12);

// ---- Small records -------------------------------------------------------------------------

struct pfx_color {
  u8 r, g, b, a;
};
static_assert(sizeof(pfx_color) == 4);

struct pfx_uv {
  f32 u, v;
};

// One strided array: base address and bytes from one element to the next.
struct pfx_stream {
  addr32<u8> base;
  s32 stride;
};

// An effect's streams of one frame: render, property, and room for two more.
struct pfx_stream_set {
  pfx_stream stream[4];
};
static_assert(sizeof(pfx_stream_set) == 32);

// One of an effect's three frame slots, used round-robin: what the renderer draws.
struct pfx_frame_slot {
  RVMATRIX transform;
  s32 live;
  s32 render_stride;
};
static_assert(sizeof(pfx_frame_slot) == 72);

// A data table an effect spawns from: rows of one word (types 2 and 3) or three words.
struct pfx_table {
  s32 type;
  s32 rows;
  addr32<u8> data;
};

// Texture animation: a grid of frames in one texture, chosen by age.
struct pfx_texture_anim {
  s16 frame_count;
  s16 mode;  // 0 hold the last frame, 1 loop
  f32 ticks_per_frame;
  f32 frame_width, frame_height;  // in texture coordinates
  addr32<pfx_uv> frames;          // corner of each frame
};

// Particles handed from another effect for one frame: `count` positions from `source` on.
// Taken from the top of the property pool.
struct pfx_transfer {
  s32 count;
  addr32<u8> source;
  s32 stride;
  addr32<pfx_transfer> next;
};
static_assert(sizeof(pfx_transfer) == 16);

// ---- Spawn instructions and emitters -------------------------------------------------------

enum : s32 {
  PFX_SPAWN_POINT_COLOR = 0,
  PFX_SPAWN_UV = 1,
  PFX_SPAWN_VALUE = 2,
  PFX_SPAWN_BOX = 3,
  PFX_SPAWN_TABLE = 5,
  PFX_SPAWN_LINE_1I = 8,
  PFX_SPAWN_LINE_1F = 9,
  PFX_SPAWN_SPHERE = 10,
  PFX_SPAWN_SPHERE_SECTION = 11,
  PFX_SPAWN_CYLINDER = 13,
  PFX_SPAWN_DISC = 14,
  PFX_SPAWN_FROM_POS = 15,
  PFX_SPAWN_ROUNDROBIN = 16,
};

// Parameters of a spawn instruction, by opcode.
union pfx_spawn_args {
  pfx_color color;  // 0 on a colour field
  RVVECTOR point;   // 0 on any other field
  pfx_uv uv;        // 1
  f32 value;        // 2
  struct {
    RVVECTOR corner, extent;
  } box;  // 3
  struct {
    addr32<pfx_table> table;  // the table index 0 or 1 until the compile binds it
    pfx_field_id field;
  } table;  // 5
  struct {
    s32 low, high;
  } line_i;  // 8
  struct {
    f32 a, b;
  } line_f;  // 9
  struct {
    RVVECTOR centre;
    f32 inner, outer;
    s32 distribution;
  } sphere;  // 10
  struct {
    RVVECTOR axis;
    f32 radius, radius_spread, angle, angle_spread;
  } section;  // 11
  struct {
    RVVECTOR axis;
    f32 radius, radius_spread, height, height_spread;
  } cylinder;  // 13
  struct {
    RVVECTOR axis;
    f32 inner, outer;
  } disc;  // 14
  struct {
    RVVECTOR offset;
    f32 speed, spread;
    pfx_field_id source;
    s32 clamp;
    f32 clamp_y;
  } from_pos;  // 15
  struct {
    s32 zero, keep;
  } roundrobin;  // 16
  u32 word[8];
};

// Writes one field of each new particle. Stream and offset are bound by the compile step.
struct pfx_spawn_insn {
  s32 opcode;
  pfx_field_id field;
  s32 stream;
  s32 offset;
  u32 reserved[9];
  pfx_spawn_args arg;
};
static_assert(sizeof(pfx_spawn_insn) == 84);

// Emitter flags.
enum : u8 {
  PFX_EMITTER_FIXED_COUNT = 0x10,  // rate is a count per frame
  PFX_EMITTER_COMPILED = 0x40,     // spawn program bound: the emitter may emit
  PFX_EMITTER_STOPPED = 0x80,
};

constexpr s32 PFX_MAX_SPAWN_INSNS = 8;

struct pfx_emitter_rec {
  RVVECTOR position;  // in effect space; field 0x202
  f32 rate;           // per tick, or per frame with the fixed-count flag
  f32 accumulator;    // fractional births carried between frames
  f32 elapsed;
  f32 duration;  // below 1.0: no limit
  u8 flags;
  u8 pad[3];
  f32 cycle_length;  // 0: no cycles
  f32 cycle_variance;
  s32 births_per_cycle;  // 0: no quota
  s32 cycle_limit;       // 0: unlimited
  f32 current_cycle_length;
  f32 cycle_time;
  s32 births_this_cycle;
  s32 cycle_number;
  s32 reserved;
  pfx_spawn_insn spawn[PFX_MAX_SPAWN_INSNS];
  s32 spawn_count;
  addr32<RVMATRIX> transform;  // the emitter's space, or null
};
static_assert(sizeof(pfx_emitter_rec) == 748);

// ---- Behaviour instructions and behaviours -------------------------------------------------

// A field an instruction works on: id, stream and offset in the stream element.
struct pfx_vm_field {
  pfx_field_id id;
  s32 stream;
  s32 offset;
};

enum : s32 {
  PFX_UPDATE_AGE = 1,
  PFX_UPDATE_ADD = 2,
  PFX_UPDATE_MUL_SCALAR = 3,
  PFX_UPDATE_ADD_CONSTANT = 4,
  PFX_UPDATE_WRAPBOX = 7,
  PFX_UPDATE_COPY = 8,
  PFX_UPDATE_ASSIGN = 9,
  PFX_UPDATE_BOUNCE = 11,
  PFX_UPDATE_FADE_ALPHA = 12,
  PFX_UPDATE_LERP_COLOR = 13,
  PFX_UPDATE_ANIMATE_TEXTURE = 14,
  PFX_UPDATE_ATTRACT = 15,
  PFX_UPDATE_ROUNDROBIN = 16,
  PFX_UPDATE_PUSH_FIELD = 17,
};

// Parameter words of an update instruction, by opcode.
union pfx_update_args {
  RVVECTOR constant;  // 3: the three factors; 4: the added vector, or the float in x
  struct {
    RVVECTOR half;  // half extents
    f32 offset;     // along the effect's at axis
  } wrapbox;        // 7
  struct {
    f32 start, duration;
    s32 start_alpha, end_alpha;
  } fade;  // 12
  struct {
    f32 step;
    s32 last, first;
    addr32<const pfx_color> colors;
  } ramp;  // 13
  struct {
    f32 frame_time;
    s16 frame_count, first_frame;
    s32 mode;  // 0 hold, 1 loop
    addr32<pfx_texture_anim> record;
  } texanim;  // 14
  u32 word[4];
};

// Carries one field of every particle of a behaviour from last frame into this one.
struct pfx_update_insn {
  s32 opcode;
  f32 param;  // attract rate, bounce restitution
  pfx_vm_field field;
  pfx_vm_field second;  // opcodes 2, 9 and 11 to 15
  pfx_update_args arg;
};
static_assert(sizeof(pfx_update_insn) == 48);

enum : s32 {
  PFX_KILL_LESS = 1,
  PFX_KILL_GREATER = 2,
  PFX_KILL_PERCENT = 3,
  PFX_KILL_ROUNDROBIN = 4,
};

struct pfx_behavior_rec;

// Tests one field of every particle; a failing particle dies or, with a target, moves there.
struct pfx_kill_insn {
  s32 opcode;
  pfx_field_id field;
  s32 stream;
  s32 offset;
  s32 component;                    // 0 x, 4 y, 8 z
  addr32<pfx_behavior_rec> target;  // a key while building, the behaviour after fix-up
  s32 reference;                    // 1: the threshold is read from a field
  union {
    f32 value;
    pfx_field_id field;
  } threshold;
};
static_assert(sizeof(pfx_kill_insn) == 32);

enum : s32 {
  PFX_INITIAL_REFLECT = 1,
  PFX_INITIAL_SET_RANGE = 2,
  PFX_INITIAL_MULTIPLY_RANGE = 3,
  PFX_INITIAL_ADD_V3 = 4,
  PFX_INITIAL_DIVERT = 5,
};

// Adjusts the starting values of the particles that joined a behaviour this frame.
struct pfx_init_insn {
  s32 opcode;
  pfx_field_id field;
  s32 stream;
  s32 offset;
  union {
    struct {
      f32 a, b;  // centre and spread, or the two angles of a divert
    } range;
    pfx_field_id added;  // 4
  } arg;
};
static_assert(sizeof(pfx_init_insn) == 24);

constexpr s32 PFX_MAX_KILL_INSNS = 4;
constexpr s32 PFX_MAX_UPDATE_INSNS = 12;
constexpr s32 PFX_MAX_INITIAL_INSNS = 4;
constexpr s32 PFX_MAX_BEHAVIORS = 10;

// A group of an effect's particles sharing one program. Its particles of this frame lie packed
// after those of the behaviours before it.
struct pfx_behavior_rec {
  s32 count;            // carried from last frame; after the update, all of them
  s32 added;            // joined this frame (born or moved in)
  pfx_stream read[4];   // last frame: render, property, parametric, none
  pfx_stream write[4];  // this frame
  addr32<pfx_effect> effect;
  pfx_field_id age_field;  // 0x301 when the effect has an age, else 0
  s32 has_age;
  s32 age_offset;
  s32 kill_count;
  pfx_kill_insn kill[PFX_MAX_KILL_INSNS];
  s32 update_count;
  pfx_update_insn update[PFX_MAX_UPDATE_INSNS];
  s32 initial_count;
  pfx_init_insn initial[PFX_MAX_INITIAL_INSNS];
  s32 reserved;
};
static_assert(sizeof(pfx_behavior_rec) == 904);

// ---- Parametric effects --------------------------------------------------------------------

constexpr s32 PFX_CURVE_SAMPLES = 64;

// One particle of a parametric effect.
struct pfx_parametric_slot {
  RVVECTOR start;     // 0x400
  RVVECTOR velocity;  // 0x300
  f32 birth_time;     // not above 0: never used
  f32 rotation;       // 0x403
  f32 size;           // 0x402
  u32 spare;
};
static_assert(sizeof(pfx_parametric_slot) == 40);

// Curves and constants of a parametric effect; its slots follow it (pfx_parametric_slots).
struct pfx_parametric_block {
  f32 size_curve[PFX_CURVE_SAMPLES];
  s32 size_curve_length;
  f32 rotation_curve[PFX_CURVE_SAMPLES];
  s32 rotation_curve_length;
  pfx_color color_curve[PFX_CURVE_SAMPLES];
  s32 color_curve_length;
  RVVECTOR acceleration;  // a velocity term, scaled by the drag factor
  f32 vertical_acceleration;
  f32 drag_base;    // 0: no drag; else the drag factor is drag_base^age
  f32 size_growth;  // added per tick of age
  s32 slot_count;
  s32 next_slot;
  f32 lifetime;       // older particles are not drawn
  f32 lowest_height;  // particles not above it are not drawn
};

inline pfx_parametric_slot* pfx_parametric_slots(pfx_parametric_block* block) {
  return reinterpret_cast<pfx_parametric_slot*>(block + 1);
}

// ---- Metrics -------------------------------------------------------------------------------

// Eight counters of one frame of one effect.
struct pfx_metrics_record {
  u32 word[8];
};

// A per-effect buffer of timing records, named after the effect.
struct pfx_metrics_buffer {
  char name[256];  // the effect's name + ".ppd", truncated to fit
  s32 armed;       // the next event starts a new record
  s32 count;
  s32 capacity;
  addr32<pfx_metrics_record> records;
};
static_assert(sizeof(pfx_metrics_buffer) == 272);

// The hooks through which metrics are timed and written; an empty entry is not called.
struct metrics_interface {
  void* (*open_new)(pfx_metrics_buffer* buffer);  // -> file handle, or null
  void* (*open_append)(pfx_metrics_buffer* buffer);
  void (*write)(void* file, const void* data, s32 bytes);
  void (*close)(void* file);
  void (*start_timer)(s32 timer);
  u32 (*stop_timer)(s32 timer);  // -> elapsed count
};

// Event codes: class 0x1000 start, 0x2000 stop, 0x4000 special; the low bits name the counter.
enum : s32 {
  PFX_METRICS_FRAME_BEGIN = 0x1000,
  PFX_METRICS_FRAME_END = 0x2000,
  PFX_METRICS_EMIT_BEGIN = 0x1001,
  PFX_METRICS_EMIT_END = 0x2001,
  PFX_METRICS_BEHAVIOR_BEGIN = 0x1003,
  PFX_METRICS_BEHAVIOR_END = 0x2003,
  PFX_METRICS_FLUSH = 0x4002,
  PFX_METRICS_DRAWN = 0x4005,
};

// Frame totals of all effects: this frame's and the last one's.
extern pfx_metrics_record current_frame_data;
extern pfx_metrics_record last_frame_data;

// Installs a copy of the six hooks.
void pfxmetrics_set_interface(const metrics_interface* table);
// Bytes of a buffer of `records` records: records x 32 + 272, or 0 for none.
s32 pfxmetrics_estimate_size(s32 records);
// Sets up a buffer of `records` records in `memory` (pfxmetrics_estimate_size bytes); null for
// no records.
pfx_metrics_buffer* pfxmetrics_set_mem(void* memory, s32 records);
// Names the buffer's file after the effect and, when the open hook gives a file, writes the
// header "PFX Metrics File", 0x1a and version 2. Empties the buffer and disarms it.
void pfxmetrics_init(pfx_metrics_buffer* buffer, const char* effect_name);
// Appends the records to the file when the append hook gives one; empties the buffer.
void pfxmetrics_flush(pfx_metrics_buffer* buffer);
// The record being filled: the buffer's current one, or a shared default without a buffer.
pfx_metrics_record* pfxmetrics_get_current(pfx_metrics_buffer* buffer);
// Records one event (codes above); a full buffer flushes and starts again at record 0.
void pfxmetrics_event(pfx_metrics_buffer* buffer, s32 code);
// Moves this frame's totals to the last frame's and clears them.
void pfxmetrics_begin_frame();

// ---- The effect record ---------------------------------------------------------------------

// State flags.
enum : u8 {
  PFX_STATE_COMMIT_AT_BEGIN = 0x08,   // commit the stream reservation when the frame opens
  PFX_STATE_KEEP_RESERVATION = 0x10,  // commit max particles at frame end, not the live count
  PFX_STATE_VISIBLE = 0x20,           // visible this frame
  PFX_STATE_CULL = 0x40,              // cull the bounding sphere against the camera
  PFX_STATE_HIDDEN = 0x80,
};

// Render options.
enum : u8 {
  PFX_RO_NO_ZTEST = 0x01,
  PFX_RO_SCREEN_SPACE = 0x02,
  PFX_RO_LIGHT_FOLLOWS = 0x04,
  PFX_RO_LIT = 0x08,
  PFX_RO_FIXED_AXES = 0x10,
  PFX_RO_TEXTURE = 0x20,
  PFX_RO_GLOBAL_SIZE = 0x40,
  PFX_RO_GLOBAL_COLOR = 0x80,
};

// Render options 2.
enum : u8 {
  PFX_RO2_ALPHA_MAP = 0x02,
  PFX_RO2_ROTATION_BY_AGE = 0x10,  // parametric: rotation = age x the slot's rotation
  PFX_RO2_PARAM_SIZE = 0x20,       // parametric: per-particle size (0x402)
  PFX_RO2_PARAM_ROTATION = 0x40,   // parametric: per-particle rotation (0x403)
  PFX_RO2_CAMERA_AXES = 0x80,      // billboard axes from the camera
};

typedef void pfx_spawn_callback(pfx_effect* effect, s32 first, s32 count);

struct pfx_effect {
  RVMATRIX transform;  // the camera's world matrix, stored before each render
  u8 state;
  u8 pad0[3];
  addr32<pfx_stream_set> previous;  // last frame's streams (read)
  addr32<pfx_stream_set> current;   // this frame's streams (written)
  f32 time;
  s32 max_particles;
  s32 live_particles;
  s32 slot, previous_slot;
  u32 property_mask;
  s32 user_size;
  addr32<u8> user_area;
  s32 property_stride;
  pfx_frame_slot frame_slots[3];
  addr32<pfx_parametric_block> parametric;  // null for ordinary effects
  u8 render_options;
  u8 render_options2;
  u8 pad1[2];
  RVVECTOR light_attenuation;
  pfx_color light_color;
  RVVECTOR light_position;
  f32 depth_bias;
  addr32<RwTexture> texture, alpha_texture;
  s32 blend_mode;  // 1 additive
  pfx_texture_anim texanim;
  RVVECTOR fixed_axis1, fixed_axis2;
  f32 width_factor, height_factor;
  pfx_color global_color;
  f32 global_size;
  f32 bounding_radius;
  s32 emitter_count;
  addr32<pfx_emitter_rec> emitters;
  addr32<pfx_transfer> incoming;
  s32 behavior_count;
  addr32<addr32<pfx_behavior_rec>> behaviors;
  u32 render_mask;
  s32 description_count;
  addr32<pfx_field_desc> descriptions;
  s32 spawn_scratch;
  RVVECTOR field_200;
  RVVECTOR field_203;
  RVVECTOR field_201;
  f32 field_204;
  addr32<pfx_table> tables[2];
  codeaddr32<pfx_spawn_callback> spawn_callback;  // after the emitters of a frame
  addr32<char> name;
  s32 association;  // matched by the effect banks' lookup by id
  addr32<pfx_metrics_buffer> metrics;
  f32 kill_plane;             // a parametric effect's lowest drawn height at layout
  u32 parametric_table;       // non-zero marks a parametric effect
  addr32<void> extra;         // the extra bytes of the build description
  addr32<void> extra_blocks;  // blocks of pfx_effect_memory_alloc, linked by their first word
  s32 total_births;
};
// get_field_offset measures effect-level fields from 0x201, so they keep this order.
static_assert(offsetof(pfx_effect, field_203) == offsetof(pfx_effect, field_200) + 12);
static_assert(offsetof(pfx_effect, field_201) == offsetof(pfx_effect, field_203) + 12);
static_assert(offsetof(pfx_effect, field_204) == offsetof(pfx_effect, field_201) + 12);

// ---- Configuration, system globals, pools, counters ----------------------------------------

// Library configuration; the system never changes it.
struct pfx_config {
  s32 normalised_uv;  // 1: frame tables are in 0..1 units
  s32 align_addend;   // render-stream offsets are rounded as (offset + addend) & ~mask
  s32 align_mask;
  s32 (*shader_size)(u32 render_mask);  // extra shader bytes; while set, 0x163 is laid out
  s32 spare0;
  void (*halt)(const char* text);  // receives halt texts in place of the formatted print
  s32 spare1, spare2;
};
extern pfx_config _pfx_config;

struct pfxsystem_globals_rec {
  RVMATRIX camera;  // the frame's camera matrix, fourth word of each row 0.0
  f32 environment;  // 0x500
  RVVECTOR vector;  // 0x501
  f32 value;        // 0x502
  s32 widescreen_x, widescreen_y;
  const RwCamera* cull_camera;
};
extern pfxsystem_globals_rec pfxsystem_globals;

constexpr s32 PFX_POOL_HALF_SIZE = 150000;
constexpr s32 PFX_POOL_BYTES = 300016;

enum : s32 {
  PFX_POOL_RENDER = 0,
  PFX_POOL_PROPERTY = 1,
};

struct streambuffer_info {
  s32 committed;  // bytes from the bottom of the current half
  s32 lock_size;  // asked for by the open lock
  u8 locked;
  u8 backward;
  u8 half;
  u8 halves;
  addr32<u8> half_base;
  addr32<u8> pool_base;
  s32 half_size;
  s32 top;  // bytes taken from the top of the current half
};
extern streambuffer_info stream_pools[2];

// Clears both pools: two halves of 150,000 bytes each, the current half at the pool's base.
void streampool_init();
// Bytes free for a lock or a top allocation.
s32 streampool_size(s32 pool);
// The current half's free bottom for `bytes`, or null when it does not fit or the pool is
// already locked.
u8* streampool_lock(s32 pool, s32 bytes);
// Ends the lock and commits `used` rounded up to 16; a `used` beyond the lock commits nothing.
void streampool_unlock(s32 pool, s32 used);
// `bytes` from the top of the current half for this frame, or null.
u8* streampool_alloc(s32 pool, s32 bytes);
// Steps every pool that committed anything to its next half (backward when its flag is set).
void streampool_nextframe();
// Toggles the render pool's backward flag.
void streampool_skiprenderstream();

void pfxsystem_init();
// Once per rendered frame: metrics frame totals, then the pool step.
void pfxsystem_frame_begin();
void pfxsystem_skip_render_frame();
// Copies the camera matrix (fourth word of each row 0.0) and the culling camera.
void pfxsystem_set_frame_info(s32 a, s32 b, const RVMATRIX* camera_matrix, const RwCamera* camera);
// Stores a float into a system field (0x5xx); other ids are ignored.
void pfxsystem_set_global(pfx_field_id field, f32 value);
// The two wide-screen offsets the font layer adds to every string position (x added, y taken
// off); (0, 0) unless set.
void pfxsystem_widescreen_offset(s32 x, s32 y);
void get_pfxsystem_widescreen_offset(s32* x, s32* y);

extern s32 current_particle_count;
extern s32 global_particle_count;
extern s32 max_global_particle_count;
void pfx_count_begin();
void pfx_count_add(const pfx_effect* effect);  // the live count of its current frame slot
void pfx_count_end();

// Reports a definition error and stops: the halt hook, else "PFX HALT:%s\n", then a panic.
[[noreturn]] void pfx_halt(const char* text);

// ---- Fields --------------------------------------------------------------------------------

s32 map_field_to_stream(pfx_field_id field);  // -1 for classes without a stream
s32 get_size(s32 type);
s32 pfx_field_get_type(pfx_field_id field);
s32 get_propfield_size(pfx_field_id field);
s32 get_renderfield_size(pfx_field_id field);
s32 get_field_size(pfx_field_id field);  // property size, else render size, else 0
u32 map_field_to_propertyflag(pfx_field_id field);
u32 map_field_to_renderflag(pfx_field_id field);
// ORs the field's flag into the masks: 0x1xx and 0x4xx the render flag of 0x1nn, 0x3xx the
// property flag.
void add_field(pfx_field_masks* masks, pfx_field_id field);
s32 count_bits(u32 word);
s32 get_field_count(const pfx_field_masks* masks);

// Address of a field. `which`: -1 last frame's streams, -2 this frame's, 0 none (only
// effect-level and system fields resolve). Particle fields give the first particle's element;
// parametric fields give slot 0. Null when the field does not resolve.
void* pfx_get_field(pfx_effect* effect, s32 which, pfx_field_id field);
// Stride of the field's stream; halts on an unknown class.
s32 pfx_get_struct_size(const pfx_effect* effect, pfx_field_id field);
// Offset of the field in its stream element (0 when absent); effect-level fields give their
// distance from 0x201 in the record.
s32 get_field_offset(const pfx_effect* effect, pfx_field_id field);
s32 has_field_description(const pfx_effect* effect, pfx_field_id field);
// Adds the field to the effect's masks; once the effect is laid out it never gains a field.
void pfxvm_require_field(pfx_effect* effect, pfx_field_id field);
// Writes an effect's description list from its masks; returns the number of entries before
// the end entry.
s32 fill_field_description(pfx_field_desc* list, const pfx_field_masks* masks, s32 parametric);
void add_field_description(pfx_field_desc* entry, pfx_field_id field, s32 stream, s32 offset);
// Copies `count` elements of `size` bytes between strided arrays.
void field_copy(pfx_stream dst, pfx_stream src, s32 size, s32 count);
void copy_field_v3(pfx_stream dst, pfx_stream src, s32 count);

// ---- Record accessors ----------------------------------------------------------------------

inline bool pfx_is_parametric(const pfx_effect* effect) { return effect->parametric_table != 0; }
// Null out of range.
inline pfx_emitter_rec* pfx_get_emitter(pfx_effect* effect, s32 i) {
  return i >= 0 && i < effect->emitter_count ? &effect->emitters.get()[i] : nullptr;
}
inline s32 pfx_num_behaviors(const pfx_effect* effect) { return effect->behavior_count; }
// Null out of range.
inline pfx_behavior_rec* pfx_behavior(pfx_effect* effect, s32 i) {
  return i >= 0 && i < effect->behavior_count ? effect->behaviors.get()[i].get() : nullptr;
}
void pfx_set_texture(pfx_effect* effect, RwTexture* texture);
void pfx_render_set_blendmode(pfx_effect* effect, s32 mode);
void pfx_register_table(pfx_effect* effect, s32 index, pfx_table* table);  // index 0 or 1
// 0 when the effect has no texture, or its render mask holds both 0x100 and 0x200; else 1.
s32 pfx_verify(const pfx_effect* effect);
s32 pfx_memory_is_set(const pfx_effect* effect);

// ---- Memory layout, initialisation, compile ------------------------------------------------

enum : u8 {
  PFX_BUILD_EMITTER_MATRIX = 0x80,  // reserve emitter 0's transform matrix in the block
};

// What an effect's creator asks for besides the masks.
struct pfx_build_info {
  s32 behavior_count;
  s32 metrics_entries;
  s32 emitter_count;
  u8 options;
  u8 pad[3];
  s32 extra_bytes;
  s32 user_bytes;  // per particle
  addr32<const char> name;
};

// The block an effect needs, by part (pfx_estimate_size).
struct pfx_size_record {
  s32 property_stride;
  s32 render_stride;
  s32 shader_bytes;
  s32 parametric_bytes;
  s32 emitter_matrix_bytes;
  s32 name_bytes;
  s32 stream_set_bytes;
  s32 metrics_entries;
  s32 metrics_bytes;
  s32 description_count;
  s32 description_bytes;
  s32 behavior_count;
  s32 behavior_bytes;
  s32 emitter_count;
  s32 emitter_bytes;
  s32 extra_bytes;
  s32 total;
  s32 property_field_count;
  s32 property_stride_again;
  s32 user_bytes;
};

// Zeroes the record and sets its defaults (global size 0.13 and colour white, both on).
void pfxvm_init(pfx_effect* effect);
s32 pfx_estimate_render_size(u32 render_mask);
s32 pfx_particle_estimate_size(u32 property_mask);
// Fills the size record from the effect's masks and the description; nothing (the record is
// left as it was) for an effect with max particles 0, or whose block would not fit 32 bits.
void pfx_estimate_size(const pfx_effect* effect, pfx_size_record* size,
                       const pfx_build_info* build);
// Lays the effect out in `block` (size->total bytes, 4-aligned): user area, parametric
// block, emitters, emitter matrix, extra block, behaviours, descriptions, metrics, stream sets,
// name.
void pfx_set_memory(pfx_effect* effect, void* block, const pfx_size_record* size);
// A further general block for the effect, aligned (at least 4), kept until the general blocks
// are wiped; null when none is left.
void* pfx_effect_memory_alloc(pfx_effect* effect, s32 bytes, s32 alignment);
// Copies the programs of `count` prepared behaviours into the effect's, when the counts agree.
void pfx_copy_behavior_list(pfx_effect* effect, s32 count, const pfx_behavior_rec* source);
// Binds the behaviours, reports and repairs definition conflicts, and binds and enables
// emitter 0's spawn program.
void pfxvm_compile(pfx_effect* effect);
// Binds emitter 0's spawn program; it stays disabled when a field is not laid out or a table
// does not match.
void _pfx_emitter_compile(pfx_effect* effect);

// ---- Emitters ------------------------------------------------------------------------------

// Appends {opcode, field}; null when the emitter is compiled, already writes the field or is
// full (reported).
pfx_spawn_insn* add_emitter_insn(pfx_emitter_rec* emitter, s32 opcode, pfx_field_id field);
s32 has_spawncode_for(const pfx_emitter_rec* emitter, pfx_field_id field);
pfx_spawn_insn* pfx_emitter_find_insn(pfx_emitter_rec* emitter, pfx_field_id field);
void pfx_emitter_scan_for_fields(const pfx_emitter_rec* emitter, pfx_field_masks* masks);

// The spawn builders; each returns the instruction, or null when refused.
pfx_spawn_insn* pfxvm_spawn_point_color(pfx_emitter_rec* e, pfx_field_id field, pfx_color c);
pfx_spawn_insn* pfxvm_spawn_uv(pfx_emitter_rec* e, pfx_field_id field, f32 u, f32 v);
pfx_spawn_insn* pfxvm_spawn_value(pfx_emitter_rec* e, pfx_field_id field, f32 value);
pfx_spawn_insn* pfxvm_spawn_box(pfx_emitter_rec* e, pfx_field_id field, f32 x, f32 y, f32 z, f32 w,
                                f32 h, f32 d);
pfx_spawn_insn* pfxvm_spawn_set_field_from_table(pfx_emitter_rec* e, pfx_field_id field,
                                                 s32 table_index);
pfx_spawn_insn* pfxvm_spawn_line_1i(pfx_emitter_rec* e, pfx_field_id field, s32 low, s32 high);
pfx_spawn_insn* pfxvm_spawn_line_1f(pfx_emitter_rec* e, pfx_field_id field, f32 a, f32 b);
pfx_spawn_insn* pfxvm_spawn_sphere(pfx_emitter_rec* e, pfx_field_id field, const RVVECTOR* centre,
                                   f32 inner, f32 outer, s32 distribution);
pfx_spawn_insn* pfxvm_spawn_sphere_section(pfx_emitter_rec* e, pfx_field_id field,
                                           const RVVECTOR* axis, f32 radius, f32 radius_spread,
                                           f32 angle, f32 angle_spread);
pfx_spawn_insn* pfxvm_spawn_cylinder(pfx_emitter_rec* e, pfx_field_id field, const RVVECTOR* axis,
                                     f32 radius, f32 radius_spread, f32 height, f32 height_spread);
pfx_spawn_insn* pfxvm_spawn_disc(pfx_emitter_rec* e, pfx_field_id field, const RVVECTOR* axis,
                                 f32 inner, f32 outer);
// A vector from emitter position + offset through the particle's own `source` field, of length
// speed to speed + spread; with `clamp` 1 its y is then clamp_y.
pfx_spawn_insn* pfxvm_spawn_from_pos(pfx_emitter_rec* e, pfx_field_id field, const RVVECTOR* offset,
                                     f32 speed, f32 spread, pfx_field_id source, s32 clamp,
                                     f32 clamp_y);
pfx_spawn_insn* pfxvm_spawn_roundrobin_mechanism(pfx_emitter_rec* e, pfx_field_id field, s32 keep);

// Schedule: reset (cycle counters cleared, a cycle length drawn, stopped set), cycle restart
// (refused, 0, past the cycle limit), exhausted (no more particles will come), unused (reset
// and never run).
void pfx_emitter_reset(pfx_emitter_rec* emitter);
s32 pfx_emitter_restart_cycle(pfx_emitter_rec* emitter);
s32 pfx_emitter_exhausted(const pfx_emitter_rec* emitter);
s32 pfx_emitter_unused(const pfx_emitter_rec* emitter);
// Births of one frame of dt ticks; advances the schedule.
s32 _pfx_emitter_get_birthcount(pfx_emitter_rec* emitter, const pfx_effect* effect, f32 dt);
// One emitter's frame: births and waiting transfers, the spawn callback, the transfer list
// cleared.
void pfx_emitter_run_frame(pfx_effect* effect, s32 emitter_index, f32 dt);
// Runs one emitter's spawn program for one new particle.
void _pfxvm_execute_spawn(pfx_effect* effect, s32 emitter_index);
void pfxvm_add_transfer(pfx_effect* effect, pfx_transfer* record);
// Hands the source's last behaviour's particles of this frame to the target's next emission.
void pfxvm_create_transfer(pfx_effect* target, pfx_effect* source);

// ---- Behaviours ----------------------------------------------------------------------------

// Appends {opcode, field}; a full list returns a scratch instruction that is never run.
pfx_update_insn* add_update_insn(pfx_behavior_rec* b, s32 opcode, pfx_field_id field);
// The update builders; a field of the wrong type adds nothing.
void pfxvm_update_age(pfx_behavior_rec* b, pfx_field_id field);
void pfxvm_update_add(pfx_behavior_rec* b, pfx_field_id field, pfx_field_id added);
void pfxvm_update_mul_scalar(pfx_behavior_rec* b, pfx_field_id field, f32 x, f32 y, f32 z);
void pfxvm_update_add_constant_v3(pfx_behavior_rec* b, pfx_field_id field, f32 x, f32 y, f32 z);
void pfxvm_update_add_constant(pfx_behavior_rec* b, pfx_field_id field, f32 value);
void pfxvm_update_wrapbox(pfx_behavior_rec* b, pfx_field_id field, const RVVECTOR* half,
                          f32 offset);
void pfxvm_update_copy(pfx_behavior_rec* b, pfx_field_id field);
// Accepted only for position from 0x203 (emitter 0's world position).
void pfxvm_update_assign(pfx_behavior_rec* b, pfx_field_id field, pfx_field_id source);
// Pushes the counter field, then bounces position off the floor (system field 0x500).
void pfxvm_update_bounce(pfx_behavior_rec* b, pfx_field_id position, pfx_field_id velocity,
                         pfx_field_id counter, f32 restitution);
void pfxvm_update_fade_alpha(pfx_behavior_rec* b, pfx_field_id color, pfx_field_id age, f32 start,
                             f32 duration, s32 start_alpha, s32 end_alpha);
// Blends along colors[first .. first + last] by age / step.
void pfxvm_update_lerp_color(pfx_behavior_rec* b, pfx_field_id color, pfx_field_id age, f32 step,
                             s32 last, s32 first, const pfx_color* colors);
// Frames from the effect's texture animation, whose record the effect builder patches in.
void pfxvm_update_animate_texture(pfx_behavior_rec* b, pfx_field_id field, pfx_field_id age,
                                  f32 frame_time, s16 frame_count, s16 first_frame, s32 mode);
void pfxvm_update_attract(pfx_behavior_rec* b, pfx_field_id field, pfx_field_id target, f32 rate);
void pfxvm_update_roundrobin(pfx_behavior_rec* b, pfx_field_id field);
void vm_push_field(pfx_behavior_rec* b, pfx_field_id field);
// Moves the last update instruction to the front.
void pfxvm_update_make_last_insn_first(pfx_behavior_rec* b);

// Kill and change builders; a full list drops the instruction. A change's target is the
// following behaviour (pfx_behaviors_fixup_targets turns any other target into a kill).
pfx_kill_insn* add_kill_insn(pfx_behavior_rec* b, s32 opcode, pfx_field_id field);
void set_reference_field(pfx_kill_insn* insn, pfx_field_id field);
void pfxvm_kill_on_y_less_than_field(pfx_behavior_rec* b, pfx_field_id field,
                                     pfx_field_id reference);
void pfxvm_kill_on_intersect_plane_x(pfx_behavior_rec* b, f32 x);
void pfxvm_kill_on_intersect_plane_y(pfx_behavior_rec* b, f32 y);
void pfxvm_kill_on_intersect_plane_z(pfx_behavior_rec* b, f32 z);
void pfxvm_kill_on_greater(pfx_behavior_rec* b, pfx_field_id field, f32 threshold);
void pfxvm_kill_percent(pfx_behavior_rec* b, f32 percent);  // refused outside 0 to 100
void pfxvm_kill_roundrobin(pfx_behavior_rec* b, pfx_field_id field);
void pfxvm_change_on_greater(pfx_behavior_rec* b, pfx_field_id field, f32 threshold,
                             pfx_behavior_rec* target);
void pfxvm_change_on_less(pfx_behavior_rec* b, pfx_field_id field, f32 threshold,
                          pfx_behavior_rec* target);
void pfxvm_change_on_y_less(pfx_behavior_rec* b, pfx_field_id field, f32 threshold,
                            pfx_behavior_rec* target);
void pfxvm_change_on_y_less_than_field(pfx_behavior_rec* b, pfx_field_id field,
                                       pfx_field_id reference, pfx_behavior_rec* target);

// Initial builders; a full list drops the instruction.
pfx_init_insn* add_init_insn(pfx_behavior_rec* b, s32 opcode, pfx_field_id field);
void pfxvm_initial_reflect(pfx_behavior_rec* b, pfx_field_id field);
void pfxvm_initial_set_float_range(pfx_behavior_rec* b, pfx_field_id field, f32 centre, f32 spread);
void pfxvm_initial_multiply_float_range(pfx_behavior_rec* b, pfx_field_id field, f32 centre,
                                        f32 spread);
void pfxvm_initial_add_v3(pfx_behavior_rec* b, pfx_field_id field, pfx_field_id added);
void pfxvm_initial_divert(pfx_behavior_rec* b, pfx_field_id field, f32 angle, f32 spread);

// Binds the behaviour's instructions to the effect's field offsets.
void bind_behavior_to_effect(pfx_behavior_rec* b, pfx_effect* effect);
// Points every behaviour's read streams at last frame's data and behaviour 0's write streams at
// this frame's.
void pfx_behaviors_frame_begin(pfx_effect* effect);
inline void pfx_behaviors_frame_end(pfx_effect*) {}
// Carries the behaviour's particles from last frame's streams into this frame's.
void pfxvm_execute_behavior_update(pfx_behavior_rec* b, f32 t);
// Kills or moves the particles that fail the kill instructions.
void pfxvm_execute_behavior_kill(pfx_behavior_rec* b);
// Runs the initial instructions on the particles that joined this frame.
void _pfxvm_execute_initial_behavior(pfx_behavior_rec* b, f32 t);
void kill_behavior_particle(pfx_behavior_rec* b, s32 i);
void move_particle_to_behavior(pfx_behavior_rec* b, s32 i, pfx_behavior_rec* target);
// Packs the particles that joined `next` this frame right behind b's survivors.
void behavior_adjust_streams(pfx_behavior_rec* b, pfx_behavior_rec* next);
// Adds the fields the behaviour reads and writes to two mask pairs.
void pfx_behavior_scan_fields(const pfx_behavior_rec* b, pfx_field_masks* read,
                              pfx_field_masks* written);
// Replaces every kill target key by the effect's behaviour it stands for: &keys[j] (the
// prepared record j) stands for behaviors[j]. A change may only target the following behaviour;
// any other key becomes no target (a kill).
void pfx_behaviors_fixup_targets(const addr32<pfx_behavior_rec>* behaviors,
                                 const pfx_behavior_rec* keys, s32 count);

// ---- Frame and run -------------------------------------------------------------------------

// The effect whose behaviours run; null outside pfx_run.
extern pfx_effect* g_current_effect;

// Opens the effect's frame: next frame slot, emitter 0's world position, visibility, fresh
// stream memory. 1 when no stream memory could be had (the effect is emptied), else 0.
s32 pfx_frame_begin(pfx_effect* effect);
// Closes the frame: the live count into the frame slot, the stream memory committed.
void pfx_frame_end(pfx_effect* effect);
void update_live_particles(pfx_effect* effect);
inline void pfx_frame_end_check(pfx_effect*) {}
// Advances an ordinary effect by dt ticks: frame, emitters, behaviours.
void pfx_run(pfx_effect* effect, f32 dt);
// Births of a parametric effect's emitters into its slot ring.
void pfx_parametric_spawn(pfx_effect* effect, f32 dt);
// Evaluates every slot in closed form into this frame's render stream.
void pfx_parametric_update(pfx_effect* effect);

// Frame of a texture animation for an age: past the last frame, loop wraps and every other
// mode holds the last frame.
s32 pfx_texture_getframe(const pfx_texture_anim* record, f32 age);

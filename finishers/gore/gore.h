// gore.h -- gore debris and severed limbs: ten kinds of small gore models, each a debris set of
// copies that are thrown from a bone, bounce and splat, or ride on a bone; and the fighters'
// severed limbs thrown with gravity and floor bounces, a whole body burst apart, the head popped
// up, limbs pinned to another fighter's bones, animated or thrown away.
#pragma once

#include "kernel/math/rv_math.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/rv_struct.h"
#include "scene/limbs/limbs.h"

struct rvobj;
struct pebble;
struct limbset;
struct anim_script;
struct rvpdata_plyr;
struct plyr_info_struct;

// ---- Processes ---------------------------------------------------------------------------------
constexpr s32 PID_GORE2_UPDATE = 0x603f;
constexpr s32 PID_LIMB_BURST = 0x6014;  // the limb motion process of a body burst
constexpr s32 PID_LIMB_PIN = 0x6017;
constexpr s32 PID_HEAD_POP = 0x6020;  // the limb motion process of a popped head
constexpr s32 PID_ANIM_LIMB = 0x9012;
constexpr s32 PRIORITY_GORE = 31;

// The bone number that names the object itself where a bone is asked for.
constexpr s32 GORE_BONE_SELF = 0x40000000;

// ---- Gore debris -------------------------------------------------------------------------------
constexpr s32 GORE2_KINDS = 10;
constexpr s32 GORE2_OBJ_ID = 0x602a;
constexpr u32 GORE2_SLOT = 0x10005;  // the permanent art's slot
constexpr s32 GORE2_RENDER_PRIORITY = 18;
constexpr u32 GORE2_LIGHT_FLAGS = 0x800;  // lit by the gore light list

// A kind: the model's art id (file 2 of the slot, item 7 to 16), its copies and the height above
// the arena's floor at which a thrown copy lands.
struct gore2_kind {
  u32 art;
  s32 copies;
  f32 ground_offset;
};
static_assert(sizeof(gore2_kind) == 12);
extern const gore2_kind pbl_gore2_obj_list[GORE2_KINDS];
// The kind of an art id, or -1 when no kind has it.
s32 gore2_kind_of(u32 art);

// Flags of a copy's record.
constexpr u8 GORE2_AT_REST = 0x80;
constexpr u8 GORE2_HAS_ANGLES = 0x40;
constexpr u8 GORE2_HAS_SCALE = 0x20;
constexpr u8 GORE2_HAS_VECTOR = 0x10;  // velocity while thrown, offset while riding
constexpr u8 GORE2_RIDES = 0x08;

// The record of one copy, in the debris data's user data.
struct gore2_record {
  u8 flags;  // GORE2_*
  u8 pad[3];
  RVVECTOR ang;  // applied in Y, X, Z order
  RVVECTOR scale;
  RVVECTOR vec;  // velocity or offset
  f32 gravity;   // added to the vertical velocity every tick
  s32 bounces;   // left
  f32 restitution;
  item ridden;     // the object ridden on
  s32 bone;        // the bone ridden on, or GORE_BONE_SELF
  u32 owner_word;  // the owner's fighter record, for the splat
};
static_assert(sizeof(gore2_record) == 68);

// The gore debris process's data: each kind's debris and the next copy to use.
struct gore2_update_data {
  rvhdr hdr;
  addr32<pebble> render[GORE2_KINDS];
  s32 next[GORE2_KINDS];
};
static_assert(sizeof(gore2_update_data) == 88);
// The running debris process's data, or null.
gore2_update_data* gore2_update_pdata();

// Sets the debris up for a fight: the process, the gore light and each kind's model with its
// copies parked out of sight. A kind whose model cannot be read is skipped. Ends a running one.
void start_gore2_update();
// Sets one kind up over a model already loaded: its first sub-object draws the copies. 0 when the
// debris is not set up, the kind is no kind or the model has no sub-object.
s32 gore2_setup_kind(s32 kind, rvobj* model);
// Throws the kind's next copy from the object's bone: velocity turned by the bone's world matrix,
// angles, scale, and an offset from the bone, each when given; the copy falls with the gravity
// and bounces `bounces` times before it rests and splats for the owner.
void start_gore2_pebbles(u32 art, s32 bone, rvobj* obj, rvpdata_plyr* owner,
                         const RVVECTOR* velocity, const RVVECTOR* angles, const RVVECTOR* scale,
                         const RVVECTOR* offset, f32 gravity, s32 bounces, f32 restitution);
// The next copy of the kind rides on the bone of the object (which must be the current fighter's
// unless the bone is GORE_BONE_SELF): the copy number, or -1 for an unknown art id or a missing
// bone (no copy is used then).
s32 attach_gore2_obj(rvobj* obj, s32 bone, u32 art, const RVVECTOR* offset, const RVVECTOR* angles);
// The copy is no longer drawn (nothing for a bad kind or copy number).
void destroy_gore2_obj(u32 art, s32 copy);
f32 p_gore2_update();
// The kind's debris and a copy's record and matrix, for watchers and tests (null when there is
// none).
pebble* gore2_render(s32 kind);
gore2_record* gore2_record_of(s32 kind, s32 copy);
bool gore2_drawn(s32 kind, s32 copy);

// ---- Limbs -------------------------------------------------------------------------------------
// A limb's ground contact: its root bone and radius.
struct limb_ground_map {
  ground_coll_row rows[2];  // the root bone's row and the end row
};
extern const limb_ground_map limbbid_bid_map[LIMB_COUNT];

// The limb motion process's data.
struct limb_motion_data {
  rvhdr hdr;
  addr32<plyr_info_struct> info;
  addr32<rvpdata_plyr> record;
  addr32<limbset> limbs;
  u32 moving;               // a bit per limb number
  s32 ticks_left;           // the process ends when they fall below 0
  u32 sound_window_end;     // exec_tick_ctr until which a settling limb may splash
  u32 floor_on;             // a bit per limb
  f32 floor[LIMB_COUNT];    // height of each limb's floor
  s32 bounces[LIMB_COUNT];  // left per limb
  f32 restitution;
  f32 air_damping;  // multiplies the horizontal velocity every tick in the air
  u32 sliding;      // a bit per limb
  f32 slide_step;   // taken off each horizontal velocity component every tick while sliding
  u32 unused[37];
};
static_assert(sizeof(limb_motion_data) == 320);

// A limb pin's data.
struct limb_pin_data {
  rvhdr hdr;
  addr32<plyr_info_struct> info;  // of the cut fighter
  addr32<rvpdata_plyr> record;
  addr32<limbset> limbs;
  item body;    // the cut fighter's object
  item holder;  // the holder's object
  s32 limb;
  s32 anchor;       // the limb whose root bone is the pin's point
  s32 holder_bone;  // negative: the holder object itself
  RVVECTOR offset;
  RVVECTOR ang;
  s32 ticks_left;
};
static_assert(sizeof(limb_pin_data) == 76);

constexpr s32 LIMB_PIN_TICKS = 600;
constexpr u32 LIMB_SPLASH_WINDOW = 60;

// The fighter's limb motion data, made with the pid when he has none (refused without a limb
// set); first the pin of the limb `key` is destroyed. Either way the splash window is extended to
// 60 ticks from now. Null without a fighter or limb set, or when no process can be made.
limb_motion_data* limb_sever_find_existing_update_proc(plyr_info_struct* info, s32 key, s32 pid);
// Cuts the limb when not yet cut and sets it moving: velocity, gravity (when not 0), the
// fighter's light flags, a floor at the arena's floor + floor_offset with `bounces` bounces when
// floor_on; restitution and ticks for the whole process. The limb object, or null (nothing
// without motion data).
rvobj* limb_sever_set_motion(rvobj* obj, s32 limb, const RVVECTOR* velocity,
                             limb_motion_data* motion, s32 floor_on, s32 bounces, s32 ticks,
                             s32 mode, f32 gravity, f32 floor_offset, f32 restitution);
// The limb of the fighter object, cut now when not yet cut; null when it cannot be.
rvobj* rvh_limb_sever(rvobj* obj, s32 limb, s32 mode);
// Cuts the limb (without keeping it) and puts it far out of the world. The limb, or null.
rvobj* limb_sever_throw_away(plyr_info_struct* info, s32 limb, s32 mode);
// Cuts the head off and throws it up with the velocity (in the fighter's space) and gravity; it
// bounces 3 times and rests for 210 ticks. The head, or null.
rvobj* limb_sever_pop_head_up(plyr_info_struct* info, f32 vx, f32 vy, f32 vz, f32 gravity);
// Bursts the fighter's body into its limbs, which fly for 1000 ticks.
void limb_sever_explode_apart(plyr_info_struct* info);
// The same for player 0 or 1; other numbers do nothing.
void limb_sever_explode_apart_plyr_num(s32 player);
// Pins the cut fighter's limb (cut when not yet cut) to the holder's bone for 600 ticks, its
// anchor limb's root at the offset, turned by the angles.
void limb_sever_bone_attach(plyr_info_struct* holder, s32 holder_bone, const RVVECTOR* offset,
                            const RVVECTOR* angles, plyr_info_struct* cut, s32 limb, s32 anchor,
                            s32 mode);
// Destroys the pin of that limb, if any.
void limb_sever_destroy_existing_attach_proc(plyr_info_struct* info, s32 limb);
// Sets the slide step and turns sliding on for every limb.
void limb_sever_update_slide_end_coeff(limb_motion_data* motion, f32 step);
// Cuts every limb not yet cut, in order, keeping each in the fighter record.
void init_plyr_severed_limb_list(plyr_info_struct* info);
// An anim process (PID_ANIM_LIMB) driving the cut limb through the animation; null when the limb
// cannot be cut.
rvproc* plyr_spawn_his_anim_limb(plyr_info_struct* info, s32 limb, s32 mode, anim_script* anim,
                                 s32 arg, rvproc_entry* entry, f32 speed);
f32 p_limb_sever_update();
f32 p_limb_sever_attach();

// The live cut limb of the player-info's fighter, or null.
rvobj* limb_sever_limb_obj(plyr_info_struct* info, s32 limb);
// The next tick at which a settling limb may play the splash sound.
extern u32 limb_next_splash_tick;

// Fills the finishers' gore calls and binds the gore commands.
void gore_install();

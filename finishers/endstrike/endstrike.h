// endstrike.h -- finishing moves: the three starts that turn the performer's fighter process into
// the finisher process, the finisher state that finisher scripts address by byte offset, the
// scene fade, the sequence that runs the performer's and the victim's script functions, the
// finisher camera, the common end and the closing sound; the distance window of the finisher
// input, the circle test against the arena, placing, releasing and bursting the victim, the
// body-slam splat, cloth-boned props and effect spawns at bones. Then the props of finisher
// scripts: the fake bone matcher and the processes that face, bounce, scale and follow objects,
// materials hidden by id and bone-matcher tweaks; and the finisher family's script commands of
// all of it.
#pragma once

#include "fight/fighter/fighter.h"
#include "kernel/math/rv_math.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/services.h"
#include "scene/cloth/cloth.h"
#include "scene/fxbank/pfxscript.h"
#include "scene/morph/morph.h"
#include "scene/obj/rv_obj.h"

struct rv_file_table;

// ---- The finisher kind and the character's finisher record ---------------------------------

// g_game_info.endstrike_kind: which finishing move runs (or ran last).
constexpr s32 ENDSTRIKE_NONE = 0, ENDSTRIKE_FIRST = 1, ENDSTRIKE_SECOND = 2, ENDSTRIKE_SELF = 3;

// A character's finisher record: fifteen words that the character data row's finisher column
// points at (in the character script's table data). Function words are function numbers of the
// character script; a performer function of 0 or -1 means none, a victim function of 0 none and
// of -1 an invalid finisher.
struct endstrike_info {
  addr32<const char> section_1;  // the animation section of finisher 1 in the finisher bundle
  s32 performer_1;
  s32 victim_1;
  f32 min_distance_1;  // the input is accepted when min < distance < max
  f32 max_distance_1;
  u32 word_5;
  addr32<const char> section_2;
  s32 performer_2;
  s32 victim_2;
  f32 min_distance_2;
  f32 max_distance_2;
  u32 words_11_12[2];
  s32 self_function;          // the self-finisher; 0 or -1 none
  s32 self_function_partner;  // the partner character's, with his second partner in front
};
static_assert(sizeof(endstrike_info) == 15 * 4);
static_assert(offsetof(endstrike_info, section_2) == 24 &&
              offsetof(endstrike_info, self_function) == 52);

// The fighter's finisher record, or null when his character has none or the record does not lie
// whole within his script's table data (reported once per call).
const endstrike_info* endstrike_info_of(const rvpdata_plyr* record);

// ---- The finisher state --------------------------------------------------------------------

// 212 bytes in console memory whose address is parameter 1 of every finisher script function;
// scripts read and write it by byte offset.
struct endstrike_state {
  addr32<plyr_info_struct> performer_info;  // 0; the self-finisher's victim word names him too
  addr32<rvobj> performer_obj;              // 4
  addr32<rvproc> finisher_proc;             // 8: the performer's fighter process
  addr32<rvproc> performer_anim_proc;       // 12
  addr32<rvpdata_anim> performer_anim;      // 16
  addr32<rvpdata_plyr> performer;           // 20
  addr32<plyr_info_struct> victim_info;     // 24
  addr32<rvobj> victim_obj;                 // 28
  addr32<rvproc> victim_proc;               // 32: null when gone
  addr32<rvproc> victim_anim_proc;          // 36: null when gone
  addr32<rvpdata_anim> victim_anim;         // 40
  addr32<rvpdata_plyr> victim;              // 44
  s32 side;            // 48: 1 when the performer stands to the right of the victim on screen
  u8 scratch_52[10];   // 52..61: cleared at each start
  u8 scripts_62[70];   // 62..131: the scripts' own (a held jug's matcher at 56, a prop's at 92)
  u8 scratch_132[10];  // 132..141: cleared at each start
  u8 scripts_142[30];
  u8 scratch_172[10];  // 172..181: cleared at each start
  u8 scripts_182[30];
};
static_assert(sizeof(endstrike_state) == 212);
static_assert(offsetof(endstrike_state, victim_info) == 24 &&
              offsetof(endstrike_state, victim) == 44);
static_assert(offsetof(endstrike_state, side) == 48 && offsetof(endstrike_state, scratch_52) == 52);
static_assert(offsetof(endstrike_state, scratch_132) == 132);
static_assert(offsetof(endstrike_state, scratch_172) == 172);

// The one finisher state (in console memory, zero until the first finisher).
endstrike_state* get_endstrike_state_ptr();

// ---- Globals -------------------------------------------------------------------------------

constexpr sec_slot_handle ENDSTRIKE_SLOT_PLAYER_1 = 0x4000c;  // the loser's group
constexpr sec_slot_handle ENDSTRIKE_SLOT_PLAYER_2 = 0x3000c;
constexpr s32 ENDSTRIKE_ANIM_ENTRY = 35;  // the performer's table: the opening pairs both
constexpr s32 ENDSTRIKE_CAMERA_ENTRY = 47, ENDSTRIKE_CAMERA_ENTRY_50HZ = 48;
constexpr s32 SND_ENDSTRIKE_START = 6811, SND_ENDSTRIKE_CLOSE = 6812;
constexpr s32 SND_SELF_ENDSTRIKE_START = 6813, SND_SELF_ENDSTRIKE_CLOSE = 6814;
constexpr s32 PID_ENDSTRIKE_CAM = 0x6000;
constexpr s32 PID_BODYSPLAT = 0x601d;
constexpr s32 BODYSPLAT_OBJECT_ID = 0x6008;
constexpr s32 ENDSTRIKE_END_TICKS = 60;
constexpr f32 ENDSTRIKE_FAR_PLANE = 10.0f;
constexpr f32 ENDSTRIKE_FADE_TICKS = 30.0f;
// A bone id that means the object itself in the effect spawns and the facing process.
constexpr s32 BONE_OBJECT = 0x40000000;

extern sec_slot_handle endstrike_anim_slot;
extern anim_script* endstrike_anim_script;
extern hsl_sound_handle endstrike_loop_sound;

// ---- Process bodies ------------------------------------------------------------------------

// The starts: entered by a jump of the performer's fighter process (a process with a stack),
// which from then on is the finisher process; each ends in end_of_endstrike.
f32 start_endstrike();
f32 start_2nd_endstrike();
f32 start_suicide();
// The common end: the finished flag, 60 ticks, the finisher's game state popped, then sleep.
f32 end_of_endstrike();
f32 p_endstrike_cam();
// The victim's fighter process: the stored function of the performer's script, then sleep.
f32 call_endstrike_script_function();
f32 p_bodyslam_bodysplat();

// ---- Operations ----------------------------------------------------------------------------

// 1 when the world is prepared (game state 15 pushed), 0 when the finisher is refused.
s32 init_endstrike_world();
// Runs in the finisher process; returns when the performer's function returns.
void run_endstrike_sequence(s32 performer_function, s32 victim_function);
// Stops the start sound and plays the close (6814 after a self-finisher, else 6812).
void play_final_endstrike_music();
// 1 when the fighters stand strictly inside the distance window of the action's finisher;
// actions other than the two finishers pass.
s32 endstrike_check_distance(u32 action);
// 1 when the fighter's finisher record names finisher 1's performer function, and in his alternate
// costume finisher 2's too: the fight flow offers finishers only then.
s32 endstrike_record_ready(rvpdata_plyr* record, s32 alt_costume);
// Fades the arena into black fog over 30 ticks, sleeping the caller until done.
void fade_endstrike_screen();

// The circle record of est_bgnd_char_setup_radius_check.
struct endstrike_circle {
  s32 mode;         // 0 test only; otherwise test and move
  RVVECTOR centre;  // y not read
  f32 radius;       // negative: the fighters must stand outside |radius|
};
static_assert(sizeof(endstrike_circle) == 20);
constexpr s32 CIRCLE_CHARACTER_NO_MOVE = 18;  // his first finisher never moves the victim
constexpr f32 CIRCLE_MOVE_SHARE = 0.65f;
s32 est_bgnd_char_setup_radius_check(const endstrike_circle* circle);

void set_victim_v3_units_away(f32 x, f32 z);
void endstrike_release_other_player();
void endstrike_explode_victim(plyr_info_struct* victim, f32 unused_1, f32 unused_2);
void start_bodyslam_bodysplat(f32 x, f32 z, f32 start_scale, f32 end_scale, f32 step);
rvobj* load_cloth_boned_model(const char* name, s32 translucent, s32 player, s32 object_id,
                              const s32* bone_tags, const cloth_param_row* cloth, s32 cloth_rows);

// A row of the multi-emitter table; a negative bone ends it.
struct multi_emitter_row {
  s32 bone;
  RVVECTOR offset;
};
static_assert(sizeof(multi_emitter_row) == 16);
void fire_multi_emitter_pfx_via_tbl(const char* effect, const multi_emitter_row* table, rvobj* obj,
                                    fx_handle* out);
fx_handle pfxhandle_spawn_at_bid(const char* effect, rvobj* obj, s32 bone);
fx_handle pfxhandle_spawn_at_bid_next(fx_handle handle, rvobj* obj, s32 bone);
fx_handle pfxhandle_spawn_at_bid_next_bind_render(fx_handle handle, rvobj* obj, s32 bone);
fx_handle pfxhandle_bgnd_spawn_at_sobj_id(const char* effect, s32 id);

// ---- The title pictures of a finishing move ---------------------------------------------------

// The finisher bundle's art section "endstrike_art.sec" names its title pictures
// ENDSTRIKE_TITLE_1, ENDSTRIKE_TITLE_2, ...: the first four are shown when it has four, the first
// two when it has two or three.
constexpr sec_slot_handle ENDSTRIKE_TITLES_SLOT = 0x50015;
constexpr s32 ENDSTRIKE_TITLES_ID = 0x6004;  // the pictures' object id
constexpr s32 ENDSTRIKE_TITLES_MAX = 4, ENDSTRIKE_TITLES_ALPHA_STEP = 4;
constexpr s32 SND_TITLES_IN = 0x19, SND_TITLES_SHOWN = 0x17;
// After a finishing move against a fighter who is no big boss: the section added to the titles'
// slot, and the titles faded in by 4 alpha levels a tick, sleeping the caller (the round's
// process) until they stand whole. A missing bundle, section, slot or pictures is reported and
// nothing is shown.
void show_endstrike_titles();
// Fades the titles out as the round's texts fade (16 ticks, sleeping the caller) and removes them.
void hide_endstrike_titles();

// ---- Props, matchers and weapons -----------------------------------------------------------

constexpr s32 PID_FAKE_BONE_MATCHER = 0x600c, PID_FACE_OBJ = 0x600d, PID_GRND_BOUNCE = 0x600b;
constexpr s32 PID_OBJ_SCALAR = 0x600a, PID_OBJ_POS_MATCHER = 0x6009;
constexpr s32 PRIORITY_ENDSTRIKE_PROPS = 31, PRIORITY_FACE_OBJ = 30;

// Flag byte of the fake bone matcher.
constexpr u8 FKBM_USE_ANGLES = 0x80, FKBM_USE_SCALE = 0x40, FKBM_USE_OFFSET = 0x20;
constexpr u8 FKBM_FOLLOW_ROTATION = 0x10;

// The fake bone matcher's payload (the process's generic data).
struct fake_bone_matcher {
  rvhdr hdr;
  item process;
  item moved;
  item target;
  u8 flags;  // FKBM_*
  u8 flags_unused[3];
  s32 bone;         // of the target; negative: the target's own matrix
  RVVECTOR angles;  // radians, Y-X-Z order
  RVVECTOR scale;
  RVVECTOR offset;  // in the bone's frame
  f32 blend_left;
  f32 blend_total;
  RVVECTOR blend_start;
  u32 reserved[2];  // the payload's 96 bytes
};
static_assert(sizeof(fake_bone_matcher) == 8 + 96);

// Glues `moved` to the target's bone; the matcher owns `moved` from then on. Null (and no
// process) when the target has no such bone or the process cannot be made.
fake_bone_matcher* es_fake_bone_matcher(rvobj* moved, rvobj* target, s32 bone,
                                        const RVVECTOR* angles, const RVVECTOR* scale,
                                        const RVVECTOR* offset, s32 follow_rotation,
                                        f32 blend_ticks);
void reset_fake_bone_matcher(fake_bone_matcher* m, const RVVECTOR* angles, const RVVECTOR* scale,
                             const RVVECTOR* offset, s32 bone, rvobj* target, f32 blend_ticks);
rvproc* get_fake_bone_matcher_proc(fake_bone_matcher* m);
void fkbm_obj_face_obj(fake_bone_matcher* m, rvobj* a, s32 bone_a, rvobj* b, s32 bone_b);
constexpr s32 SND_BOUNCE_A = 3482, SND_BOUNCE_B = 3477, SND_BOUNCE_LAST = 3476;
void obj_grnd_bounce(rvobj* obj, const RVVECTOR* velocity, f32 gravity, f32 landing_height,
                     s32 bounces, f32 factor);
void start_obj_scalar_proc(rvobj* obj, const RVVECTOR* start, const RVVECTOR* target,
                           const RVVECTOR* step);
void obj_match_obj_pos(rvobj* leader, rvobj* follower, f32 rate, s32 snap_now);
void obj_hide_material_by_id(rvobj* obj, s32 id);
void obj_unhide_material_by_id(rvobj* obj, s32 id);
void bone_matcher_reset_dest_mat_rot(rvobj* obj, s32 bone);
void bone_matcher_set_ang_pos(bone_matcher* m, rvobj* obj, s32 bone, const RVVECTOR* angles,
                              const RVVECTOR* offset, s32 offset_in_use);

f32 p_fake_bone_matcher_proc();
f32 p_face_obj();
f32 p_obj_grnd_bounce();
f32 p_obj_scalar_proc();
f32 p_obj_pos_matcher();

// Unless he is the partner character, the fighter's next style until a weapon style, at most
// three times.
void advance_to_weapon_style(rvpdata_plyr* record);

// Binds the finisher family's commands of the machinery and the props into the command table.
void endstrike_cmds_install();

// ---- What the finishers ask of their neighbours ---------------------------------------------
// X(entry, type, provider, if null, what it is): see kernel/proc/services.h. The camera's and the
// combat layer's calls are filled by endstrike_install; the gore and blood calls stay null until
// their subsystem exists.
// clang-format off
#define ENDSTRIKE_SERVICES(X)                                                                      \
  X(finisher_bundle, rv_file_table*(), sample, DEFAULT(nullptr),                                   \
    "the disc's finisher bundle \"endstrikeanims.ssf\"")                                           \
  X(xfer_idle_camera, void(), fight, STOP, "the camera to the idle camera")                        \
  X(camera_init_animation, void(anim_script* anim, rvproc_entry* then), fight, STOP,               \
    "prepares the camera animation, `then` holding the camera after it")                           \
  X(camera_set_animation_parent_angle, void(const RVVECTOR* angles, s32 parent_first), fight, STOP, \
    "the camera animation's parent rotation")                                                      \
  X(camera_set_animation_parent_position, void(const RVVECTOR* pos), fight, STOP,                  \
    "the camera animation's parent translation")                                                   \
  X(camera_run_animation, void(s32 wait), fight, STOP, "runs the prepared camera animation")       \
  X(camera_set_animation_mirror_plane, void(s32 plane), fight, STOP,                               \
    "mirrors the camera animation in a plane")                                                     \
  X(init_ground_move, void(), combat, STOP, "the current fighter's ground move")                   \
  X(set_ani_speed, void(f32 speed), combat, STOP, "the current fighter's animation speed")         \
  X(glitch_to_stance, void(f32 rate), combat, STOP, "the current fighter into his stance")         \
  X(face_opponent_now, void(), combat, STOP, "turns the current fighter to his opponent")          \
  X(is_my_chest_to_screen, s32(), combat, STOP, "1 when his chest faces the screen")               \
  X(is_weapon_style, s32(const moveset* style), combat, DEFAULT(0), "1 for a weapon style")        \
  X(advance_active_moveset, void(rvpdata_plyr* record), combat, STOP, "the record's next style")   \
  X(release_other_player, void(), fight, STOP, "releases a grabbed opponent")                      \
  X(two_player_animation_blend, void(anim_script* anim, s32 flag, s32 side, f32 weight, f32 blend),\
    combat, SKIP, "the paired animation of both fighters")                                         \
  X(is_a_to_the_right_of_b, s32(rvobj* a, rvobj* b), combat, DEFAULT(0),                          \
    "1 when object a stands to the right of object b on screen")                                   \
  X(plyr_turn_off_shadowbox, void(s32 player), fight, SKIP, "hides the player's shadow box")       \
  X(setup_screen_for_endstrike, void(), arenas, SKIP, "clears the fight's display")                \
  X(start_gore2_update, void(), finishers, SKIP, "the gore update of a finisher")                  \
  X(limb_sever_explode_apart, void(plyr_info_struct* victim), finishers, SKIP,                     \
    "bursts the victim's body into severed limbs")                                                 \
  X(start_blood_particles, s32(s32 type, s32 bone, rvpdata_plyr* record, rvobj* limb),             \
    finishers, DEFAULT(0), "blood particles at a bone of a severed limb")
// clang-format on
SERVICE_TABLE(endstrike_services, ENDSTRIKE_SERVICES);

// Fills the services the finishers provide: the starts and the distance window of the buttons
// and the input matcher, the closing sound of the round loop, the fake bone matcher of severed
// limbs; and the camera's and the combat layer's calls of endstrike_services.
void endstrike_install();

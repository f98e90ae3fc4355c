// moves.h -- special moves' own machinery: the spear on a chain, thrown at the opponent (or at the
// camera, or upward from a get-up), its flight, sticking in the victim or springing back from a
// block, its return to the hand, and the chain laid as particles along a decaying wave.
#pragma once

#include "combat/hits/hits.h"
#include "combat/pfx/create_pfx.h"
#include "kernel/math/rv_math.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/services.h"
#include "kernel/section/section.h"

struct rvobj;
struct rvpdata_plyr;
struct pfx;
struct light_def;
struct plyr_info_struct;

constexpr s32 PID_VN_SPEAR = 0x5019;
constexpr s32 PRIORITY_VN_SPEAR = 2;
constexpr s32 PID_VN_SPEAR_CHAIN = 0x501a;
constexpr s32 PRIORITY_VN_SPEAR_CHAIN = 45;

// Flags of the spear's payload.
constexpr u8 VN_SPEAR_BLOCKED = 0x80, VN_SPEAR_SCRIPTED = 0x40, VN_SPEAR_UPWARD = 0x20;
constexpr u8 VN_SPEAR_CAMERA = 0x10;

constexpr f32 VN_SPEAR_SPEED = 0.15f;
constexpr f32 VN_SPEAR_HIT_REACH = 0.2f;      // squared, in the ground plane
constexpr f32 VN_SPEAR_RANGE = 200.0f;        // squared
constexpr f32 VN_SPEAR_CATCH_REACH = 1.5f;    // squared, at the thrower
constexpr f32 VN_SPEAR_FACING_DOT = 0.75f;    // below it the thrower has turned away
constexpr f32 VN_SPEAR_SPRING_BACK = -2.25f;  // horizontal velocity factor of the way back
constexpr s32 VN_SPEAR_BLINKS = 8;            // turns of the blocked flashing, 3 ticks apart
constexpr s32 VN_SPEAR_REACTION = 0xA3;
constexpr f32 VN_SPEAR_DAMAGE = 0.06f;
constexpr s32 VN_SPEAR_PUZZLE_REACTION = 0x22;
constexpr s32 VN_SPEAR_CHAIN_PARTICLES = 100;
constexpr s32 SND_VN_SPEAR_THROW = 716;
constexpr s32 SND_VN_SPEAR_STICK = 717, SND_VN_SPEAR_STICK_HERO = 779;
constexpr s32 SND_VN_SPEAR_BLOCK = 718, SND_VN_SPEAR_BLOCK_HERO = 780;

// The spear process's payload: attacker data whose header is the thrower's opponent, copied at
// the throw.
struct vn_spear_pdata {
  rvhdr hdr;
  attacker_header victim;
  u8 flags;  // VN_SPEAR_*
  u8 flags_unused[3];
  addr32<rvpdata_plyr> thrower;
  item spear;
  item bone_matcher;  // the matcher that glues the spear to the victim's bone
  item target;        // given by scripts; kept, not used by the steps
  s32 victim_bone;
  s32 blink;
  item chain;
};

// The chain effect's fields (its user data).
struct vn_spear_chain {
  item spear_proc;  // the spear process whose payload it follows
  s32 waves;        // n
  s32 hand_bone;    // 24 or 25
  s32 steps;        // the step count the running time is measured against
  f32 amplitude;    // A
  f32 phase;
  f32 decay;
  f32 growth;  // spacing growth, at most 1.02
  f32 growth_increment;
  f32 running_time;  // ticks the effect has run, by game_speed
};

// While a spear step runs: its payload and its object (null otherwise).
extern vn_spear_pdata* pdata_vn_spear;
extern rvobj* vn_spear_obj;

// ---- Throwing ----------------------------------------------------------------------------------
// The current fighter throws his spear toward the opponent in the ground plane, or straight ahead
// when the opponent stands behind him. The spear process or null.
rvproc* start_vexmire_spear(s32 victim_bone);
// Throws the fighter's spear with the velocity; scripted: a script takes over after a hit; upward:
// the get-up's version. The spear process, or null without a live spear.
rvproc* fire_vn_spear(rvpdata_plyr* thrower, const RVVECTOR* velocity, s32 victim_bone,
                      s32 scripted, rvobj* target, s32 upward);
// The spear at the camera: from the fighter raised by 0.8 to the camera in `ticks` ticks.
rvproc* fire_spear_at_camera(rvpdata_plyr* thrower, s32 ticks);

// ---- Scripts' hold on a spear ------------------------------------------------------------------
void xfer_spearproc_to_retract(rvproc* process);
void retract_spear_from_camera(rvproc* process);
void destroy_spearproc_bonematcher(rvproc* process);
void insert_rvobj_spearproc_parentobjitem(rvobj* object, rvproc* process);
rvobj* get_spearobj_from_spearproc(rvproc* process);

// ---- The steps ---------------------------------------------------------------------------------
f32 p_vn_spear1();
f32 p_vn_spear2();
f32 p_vn_spear_blocked();
f32 p_vn_spear3_pre();
f32 p_vn_spear3();
f32 p_vn_spear4();
f32 p_vn_spear_retract();
f32 p_vn_spear2_getup();
f32 p_vn_spear4_getup();
f32 p_vn_spear2_victory();
f32 p_vn_spear_retract_victory();
f32 p_vn_spear4_victory();
f32 p_vn_spear_kill();
f32 p_pfx_vn_spear();

// The data table the spear takes, thrown or in hand, by character; -1: it keeps its table.
s32 vn_spear_table(s32 character, s32 thrown);

// The chain's wave, one tick: advances the wave while the running time is ahead of the step
// count, then lays at most `max` particle positions from the spear back toward the hand. Returns
// the number laid.
s32 vn_spear_lay_chain(vn_spear_chain* c, const RVVECTOR* spear, const RVVECTOR* hand, bool blocked,
                       f32 speed, RVVECTOR* out, s32 max);

// ---- Special-move effect operations -------------------------------------------------------------

constexpr s32 PID_YIF_LIGHT_TRACKER = 0xa02a;
constexpr s32 PID_YIF_FLASH = 0x2098;
constexpr s32 PID_YIF_DEATH_SHAKE = 0xa029;
constexpr s32 PID_YIF_BINDER = 0xa027;
constexpr s32 PRIORITY_YIF = 31;
constexpr s32 YIF_DRINK_HAND_BONE = 25;

// The up/down direction that every death shake follows (1 up).
extern s32 moving_up;

// The current fighter's clone lights, once: the table's two definitions (null entries skipped)
// on the clone light list, each carried by his object.
void initialize_clone_lights(const addr32<const light_def>* table);
// A point light left at the position / kept at the object's bone by a tracker that owns it. The
// light's carrier, or null.
rvobj* yif_spawn_point_light_at_world_pos(const light_def* def, const RVVECTOR* pos);
rvobj* yif_attach_point_light_to_obj_bone(const light_def* def, rvobj* obj, s32 bone);
// The white full-screen box: `on` ticks white, `off` ticks dark, `flashes` times.
void yif_flash_screen(s32 flashes, f32 off_ticks, f32 on_ticks);
// The current fighter's object bobs up to `amplitude` above its height and back, `speed` a tick.
void yif_shake_ember_tyrant(f32 amplitude, f32 speed);
void yif_stop_ember_tyrant_shake();
// The object's sub-object made, its material's texture (named `material`) replaced by the slot's
// animated texture `texture` running at the rate from the frame.
void yif_attach_wiff_to_sobj(rvobj* obj, s32 sobj_id, const char* material, const char* texture,
                             sec_slot_handle slot, f32 frame_rate, s32 frame);
// The drink glued to the current fighter's hand; in an adventure fight, the second fighter's
// script's function 22 takes it away.
void yif_attach_drink_obj_to_hand(rvobj* drink, const RVVECTOR* offset, const RVVECTOR* angles);
void yif_destroy_drink_obj_in_hand();
// The object's matrix turned to look along the direction (up kept toward +y); not updated.
void yif_face_obj(rvobj* obj, const RVVECTOR* dir);
// The emitter at the current fighter's hand, looking away from his chest.
void yif_setup_kiss_emitter_obj(rvobj* emitter);
// Scales the object toward the target over `ticks` ticks, sleeping the calling process between
// steps; ends on the target exactly.
void obj_scale_over_time(rvobj* obj, const RVVECTOR* target, f32 ticks);
// The boomerang (loaded once into *boomerang) held at the current fighter's hand by a binder
// process (*binder); only for the boomerang's character. The release lets it spin away.
void yif_start_vessaly_boomerang_throw(item* binder, item* boomerang);
void yif_release_vessaly_boomerang(item* binder);
f32 p_yif_point_light_tracker();
f32 p_flash_screen();
f32 p_wz_death_shake();
f32 p_bind_obj_to_obj_bone();

// ---- Prison grab, camera wall and snapshot fade -------------------------------------------------

constexpr s32 PID_PRISON_GRAB = 0x603d, PRIORITY_PRISON_GRAB = 31;
constexpr s32 PID_CAMERA_WALL = 0x6008, PRIORITY_CAMERA_WALL = 31;
constexpr s32 PID_SNAPSHOT_FADE = 0x6007, PRIORITY_SNAPSHOT_FADE = 46;

// The prison grab's payload.
struct prison_grab_pdata {
  rvhdr hdr;
  item obj;
  f32 end_x, end_z;
  f32 x, y, z;  // where the slide stands (y kept as it was)
  f32 heading;  // the target, 0 to 2 pi
  s32 done;     // the next turn flings the object outward and ends
  s32 arrived;
};

// A row of an arena script's camera zone table (44 bytes); a kind of CAMERA_ZONE_END or more ends
// the table.
enum : s32 {
  CAMERA_ZONE_CIRCLE = 0,
  CAMERA_ZONE_RECTANGLE = 1,
  CAMERA_ZONE_NEVER = 2,
  CAMERA_ZONE_END = 3
};
struct camera_zone {
  s32 kind;
  f32 area[4];  // circle: centre x, centre z, radius, radius squared; rectangle: x min, x max,
                // z min, z max (exclusive)
  u32 unused[3];
  addr32<const s32> hide;  // sub-object ids of the background, ended by a negative id
  addr32<const s32> show;
  addr32<const s32> mark;  // ids 11 to 18 also name the extra objects
};
static_assert(sizeof(camera_zone) == 44);

// The camera wall's payload.
struct camera_wall_pdata {
  rvhdr hdr;
  addr32<camera_zone> zones;
  item extras[8];  // for ids 11 to 18
  s32 current;     // the zone the camera stands in, -1 none
  s32 restored;    // the level transition's restore was done
};

// Slides the object toward the point pulled `distance` toward the arena's centre, turning it to
// the heading; the current fighter goes into the grab's state. The payload, or null.
prison_grab_pdata* start_prison_grab_proc(rvobj* obj, const RVVECTOR* point, f32 heading,
                                          f32 distance);
void done_prison_grab_proc(prison_grab_pdata* grab);
// In arena row 2 only: every grab ends and the arena script's function 39 runs.
void stop_prison_grab_proc();
// 1 while the fighter may be grabbed.
s32 wzp_check_plyr_state_for_grab(rvpdata_plyr* record);
// (Re)starts the camera wall over the arena script's zone table.
void zov_camera_wall_show_hide_alpha(camera_zone* zones);
// Names the object for one of the ids 11 to 18 of the zones' mark lists.
void zov_wzp_camera_tarvchar_show_hide_alpha(s32 id, rvobj* obj);
// The screen's picture taken and faded out over 64 ticks.
void start_rvpfx_FadeSnapShot();
f32 p_prison_grab();
f32 p_camera_wall_show_hide_alpha();
f32 p_rvpfx_fadingrun();

// ---- Smoke cloud, decoy and bow -----------------------------------------------------------------

constexpr s32 PID_SMOKE_1 = 0xB011, PID_SMOKE_2 = 0xB012;  // by the maker's player number
constexpr s32 PID_DECOY_1 = 0xB00E, PID_DECOY_2 = 0xB00F;
constexpr s32 PID_BOW = 0xB009;
constexpr s32 PRIORITY_CLOUD = 31;
constexpr s32 DRESKAR_SMOKE_EMITTERS = 10;
constexpr s32 DECOY_MIST_EFFECTS = 9;

// The cloud's payload: attacker data, so that its contacts go through reaction_xfer_him.
struct dreskar_smoke_pdata {
  rvhdr hdr;
  attacker_header victim;
  item own;                              // the maker's object
  RVVECTOR pos;                          // where he stood
  f32 duration;                          // ticks left
  u32 emitters[DRESKAR_SMOKE_EMITTERS];  // effect handles, 0 none
};

// A row of the decoy's bone pairs: the fighter's bone that poses decoy bone i (the row's
// index); the second value is not read.
struct decoy_bone_pair {
  s32 fighter_bone;
  s32 clone_bone;
};
extern const decoy_bone_pair frimmel_clone_bones[20];

// The decoy's payload: attacker data.
struct frimmel_decoy_pdata {
  rvhdr hdr;
  attacker_header victim;
  item decoy;
  item own;
  addr32<plyr_info_struct> info;
  s32 pair_count;
  addr32<const decoy_bone_pair> pairs;
  f32 duration;
  s32 flash_state;  // 1 at the start; 0 shows the light tint, 1 the dark one
  f32 flash_timer;
  s32 flashes_left;
  u32 mist[DECOY_MIST_EFFECTS];
};

struct bow_pdata {
  rvhdr hdr;
  item bow;
  item own;
  s32 bone;
  f32 duration;
  f32 growth;  // 0 to 1: the bow's height
};

// Character 6's eye glows off (both names do the same).
void kill_pallux_eyes();
void dizzy_kill_pfx();
void wux_debug_script(s32, s32, f32);
// The cloud where the current fighter stands, for `duration` ticks; one per side. The computer
// is told to keep away from it.
void start_dreskar_smoke(f32 duration);
void start_dreskar_smoke_pfx(dreskar_smoke_pdata* cloud);
// Ends the opponent's cloud (the caller stands facing it) and stops its effects.
void destroy_dreskar_smoke();
// The opponent carried by the move while the attacker stays in state 0x1200, or falling.
void dreskar_collision_control_victim(s32 fall);
f32 dreskar_collide_victim();
f32 dreskar_collide_victim_falldown();
// The current fighter's decoy for `duration` ticks; one per side.
void start_frimmel_decoy(f32 duration);
// The same from a decoy model whose bone table is built; the decoy goes with the process. The
// payload, or null (the decoy destroyed).
frimmel_decoy_pdata* start_frimmel_decoy_obj(rvobj* decoy, f32 duration);
// The opponent's decoy fades out at once.
void destroy_frimmel_decoy();
// The bow on the current fighter's bone: it grows for 10 ticks, follows the bone for `duration`
// ticks and shrinks in 5.
void start_bow(s32 bone, f32 duration);
f32 p_dreskar_smoke();
f32 p_create_decoy();
f32 p_decoy();
f32 p_decoy_shrink();
f32 p_bow_ctrl();
f32 p_bow_retract();

// ---- Characters' finisher effects ---------------------------------------------------------------

constexpr s32 PID_ICE_CHUNK = 0x6037, PID_ICE_BLOCK = 0x6035, PID_SONIC_WAVES = 0x6030;
constexpr s32 PID_SUMMONED_BOLT = 0x602b, PID_FOLD_ARMS = 0x5002, PID_ICEMAN = 0x6036;
constexpr s32 ICE_CHUNKS = 9, SONIC_RINGS = 5, ICEMAN_FADES = 6;
constexpr s32 ICE_BLOCK_SMALL_CHARACTER = 10, SONIC_CHARACTER = 8, FOLD_ARMS_CHARACTER = 30;
// Byte offsets in the finisher state of the held jug's bone matcher and of a prop's fake one.
constexpr s32 ENDSTRIKE_HELD_JUG_OFFSET = 56, ENDSTRIKE_HELD_PROP_OFFSET = 92;

struct ice_chunk_pdata {
  rvhdr hdr;
  item performer;
  item chunks;
  item pebbles[ICE_CHUNKS];  // one debris record a chunk sub-object
};

struct iceman_pdata {
  rvhdr hdr;
  item man;
  s32 newest;              // the newest material fading in
  u8 alpha[ICEMAN_FADES];  // of materials 0, 2, 3, 4, 5 and 6
};

struct ice_block_pdata {
  rvhdr hdr;
  item block;
  f32 end_scale;
  f32 step;
};

struct sonic_ring {
  RVVECTOR scale;
  RVVECTOR travel;
  f32 age;  // 0: not flying
};

struct sonic_waves_pdata {
  rvhdr hdr;
  s32 stop;
  item performer;
  item curl;
  item rings[SONIC_RINGS];
  item curl_pebbles;
  sonic_ring ring[SONIC_RINGS];
  RVVECTOR mouth;
  RVVECTOR direction;
  s32 next;
  f32 spawn_timer;
  f32 duration;
  u32 sounds[2];
  s32 owner_mask;
  s32 finisher;  // made during a finisher
};

struct lightning_bolt_pdata {
  rvhdr hdr;
  addr32<rvpdata_plyr> fighter;
  item bolt;
  s32 ticks;
  s32 bone;  // -1: the bolt goes at its next shown tick
  s32 phase;
  s32 flash_counter;
  f32 flash_alpha;
  f32 fade_step;
};

constexpr s32 PID_LIGHTNING = 0x602c, PID_VEIL = 0x2091;
constexpr s32 LIGHTNING_ROWS = 3;
// The self-finisher's late tinkle of the ice.
constexpr s32 SND_TINKLE = 851;

// The two steps of a lightning object's widening: start and target scale, the step, and the
// row of the widening table it follows.
struct lightning_scroll_pdata {
  rvhdr hdr;
  item obj;
  RVVECTOR start;
  RVVECTOR target;
  RVVECTOR step;
  s32 index;
  s32 row;
};

// A lightning object's flicker: shown and hidden by turns, its texture scrolling now one way,
// now the other.
struct lightning_flash_pdata {
  rvhdr hdr;
  item obj;
  item scroll;  // the object's texture-scroll control
  f32 speed;
  s32 ticks;
  f32 base_sleep;
};

// Ice chunks on the performer's severed limbs; the effect ends when a limb is not severed.
void frimmel_start_ice_chunks(rvpdata_plyr* fighter);
// The ice man beside the performer, his six materials fading in one after the other; the model
// or null.
rvobj* frimmel_start_iceman();
// The ice block growing at the victim (to y scale 1.0 by 0.015 for character 10, else to 0.8 by
// 0.01); the block or null.
rvobj* frimmel_start_iceblock();
// Sonic rings from the current fighter's mouth for `duration` ticks; the effect or null.
sonic_waves_pdata* vaelith_sonic_waves(f32 duration);
// Flag 0: the rings stop at their next tick with their sounds.
void vaelith_sonic_sounds(sonic_waves_pdata* waves, s32 flag);
void vaelith_scream_react_sound_start();
// A bolt flickering at the fighter's bone; the kill makes it go at its next shown tick.
lightning_bolt_pdata* es_ostrand_summon_lightning_bolt(rvpdata_plyr* fighter, s32 bone,
                                                       const char* model);
void kill_ostrand_summon_lightning_bolt(lightning_bolt_pdata* bolt);
// Character 30's folded arms on the object.
void est_thulgar_fold_arms(rvpdata_plyr* fighter, rvobj* obj, f32 speed, s32 flags);
// Props taken into the performer's hand; the prop or null. The jug's bone matcher goes to the
// finisher state's offset 56, the torch's and the doll's fake one to offset 92.
rvobj* endstrike_grubbel_get_jug(RVVECTOR* angles, const RVVECTOR* offset);
rvobj* endstrike_grubbel_get_torch(const RVVECTOR* angles, const RVVECTOR* offset);
u32 endstrike_grubbel_light_fart_torch(rvobj* obj);
rvobj* endstrike_ilvane_get_doll(const RVVECTOR* angles, const RVVECTOR* scale,
                                 const RVVECTOR* offset);
// The ice ball thrown from the current fighter's hand: kind 0 melts on its own, kind 1 freezes
// the victim first; other kinds throw nothing.
void rvh_start_endstrike_iceball(s32 kind);
// A fighter process's body: sixty ticks later the tinkle of the ice, then sleep for good.
f32 frimmel_his_tinkle_snd();
// A lightning object widened in two steps of the row (0 to 2) of the widening table, its texture
// scrolling at `speed`; with `flash` it also flickers. A row outside the table starts nothing.
void start_ostrand_lightning_scroll(rvobj* obj, f32 y_scale, f32 speed, s32 flash, s32 row);
// The performer's first weapon held at the angles (Y-X-Z), mirrored when his animation is.
void fix_axe_angle(const RVVECTOR* angles);
// The veil torn off the performer: hidden on him, a model of its own playing his animation 36.
void es_ysvarra_start_veil_ripoff();
f32 p_frimmel_ice_chunk();
f32 p_fq2_iceblock_scalar();
f32 p_frimmel_iceblock_alpha();
f32 p_vh_sonic_waves();
f32 p_ostrand_summon_lightning_bolt();
f32 p_ostrand_lightning_scrolling();
f32 p_ostrand_lightning_flash();
f32 fq_kill_myself();
f32 frimmel_freeze_victim();
f32 p_3d_distance_handler();
f32 frimmel_rx_freeze();

// ---- Programmed particle effects of special moves and the grinder ------------------------------
// Effects made in code rather than from effect banks: each keeps its particles in its user data
// and its own process (priority 46) runs its program once a tick, moving, fading, removing (the
// last live particle moves into the gap, which is processed again) and adding particles up to its
// capacity, then copies them into the effect's streams to be drawn.

// The particle-builder records the programmed effects are made from. Every row leaves the
// texture to its starter (PFX_PARAMS_NO_TEXTURE); rows 1 and 4 to 7 bind their emitter to a new
// object; rows 5 to 7 set their effect up for splats.
constexpr s32 YIF_PFX_ROWS = 8;
extern const pfx_params yif_pfx_table[YIF_PFX_ROWS];

constexpr s32 PID_LIFT_SMOKE = 0xA015, PID_FALLING_SMOKE = 0xA001;
constexpr s32 PID_CRUSH_BLOOD = 0xA00E, PID_CRUSH_CHUNKS = 0xA010;  // the spews share 0xA010
constexpr f32 GRINDER_FAR_WALL_Z = 21.65f;  // where spewed meat hits the wall
constexpr f32 GRINDER_CHUTE_Z = 12.2f;      // chunks landing from here on do not bounce

// One particle of a programmed effect.
struct yif_particle {
  RVVECTOR pos;
  u8 color[4];  // R, G, B, A
  f32 size;
  f32 rotation;
  RVVECTOR vel;  // world units per tick
  f32 age;       // ticks
  s32 state;     // crush chunks: bounces, then ticks towards removal
};

// A programmed effect's user data: its words, then `capacity` particles.
struct yif_pfx_data {
  item fighter_obj;     // the smokes' fighter
  rvpdata_plyr* owner;  // the blood splats' owner (null: none)
  s32 set;              // the skeleton set new smoke is placed on, 0 or 1
  f32 life;             // ticks
  f32 spawn_time;       // particles are added only while it is above 0
  f32 fade;             // lift smoke: fade delay (ticks); falling smoke: fade rate (alpha a tick)
  f32 spawn_amount;     // particles added at a time
  s32 capacity;
  s32 count;
  yif_particle* particles() { return reinterpret_cast<yif_particle*>(this + 1); }
};

// One tick of each program on its data: 1 to run again next tick, -1 to end. `emitter` is where
// the grinder's effects spawn from.
s32 yif_lift_smoke_tick(yif_pfx_data* d);
s32 yif_falling_smoke_tick(yif_pfx_data* d);
void yif_crush_blood_burst(yif_pfx_data* d, const RVVECTOR* emitter);
void yif_crush_blood_tick(yif_pfx_data* d);
void yif_crush_chunks_tick(yif_pfx_data* d);
s32 yif_spew_tick(yif_pfx_data* d, const RVVECTOR* emitter);

// The effects' processes: the program on the running effect (apfx), its particles drawn.
f32 pfx_talvio_lift_smoke();
f32 pfx_react_falling_attach_smoke_to_bones_proc();
f32 pfx_gw_grinder_crush_blood();
f32 pfx_gw_grinder_crush_chunks();
f32 pfx_gw_grinder_meat_spew();

// Kind 0: lift smoke around the current fighter; 1: smoke clinging to him as he falls; 2 and 3:
// the dash reaction's effects on him started and stopped; 4: the hand explosion. Others: nothing.
void quorrin_function(s32 kind);
// The grinder's effects, placed at the point; the last crush-blood and crush-chunks effects made
// are kept.
void gw_start_grinder_crush_blood(const RVVECTOR* pos);
void gw_start_grinder_crush_chunks(const RVVECTOR* pos, rvpdata_plyr* owner);
void gw_start_grinder_meat_spew(const RVVECTOR* pos, rvpdata_plyr* owner);
void gw_start_grinder_chunk_spew(const RVVECTOR* pos, rvpdata_plyr* owner);
// One burst of crush blood on the kept effect (none: nothing).
void gw_spawn_grinder_crush_blood();
// The arena's crush effect at the current fighter's root, then five bursts of crush blood a tick
// apart; sleeps the calling process.
void gw_spawn_grinder_crush_pfx();
// The grinder's rollers (the background's sub-objects 1 and 2) turn at the speed, opposite ways.
void gw_set_grinder_speed(f32 speed);
// The current fighter's (character 18's) hand explodes at his opponent: the bank's "hand_explode"
// on a new object at his hand, facing the opponent.
void yif_pelk_projectile_hand_explode();
extern item p_grinder_crush_blood_pfx, p_grinder_crush_chunks_pfx;

// What the special moves need of the weapons, the puzzle fighters, the art, collision, hits and
// the adventure trials. X(entry, type, provider, if null, what it is): see
// kernel/proc/services.h.
// clang-format off
#define MOVES_SERVICES(X)                                                                          \
  X(spear_obj, rvobj*(rvpdata_plyr* record), weapons, DEFAULT(nullptr),                            \
    "the fighter's auxiliary weapon object (his spear), or null")                                  \
  X(set_aux_weapon_state, void(rvpdata_plyr* record, s32 thrown, s32 table), weapons, SKIP,        \
    "the auxiliary weapon's thrown word and, unless -1, its data table")                           \
  X(plyr_aux_weapon_release, void(rvpdata_plyr* record, rvobj* weapon), weapons, SKIP,             \
    "lets the auxiliary weapon go from the fighter's hand")                                        \
  X(pz_fighter_reaction_xfer_him, void(s32 reaction), puzzle, SKIP,                                \
    "the puzzle fighter's reaction on his opponent")                                               \
  X(load_model_from_slot, rvobj*(sec_slot_handle slot, const char* name, s32 id, s32 translucent), \
    finishers_moves, DEFAULT(nullptr), "a named model of the slot as a new object, or null")       \
  X(collide_cylinder_vs_plyr,                                                                      \
    s32(plyr_info_struct* info, const RVVECTOR* base, const RVVECTOR* angles, f32 radius,          \
        f32 height),                                                                               \
    finishers_moves, DEFAULT(0), "1 when the cylinder touches the fighter's body")                 \
  X(reaction_xfer_him, s32(s32 reaction, s32 block_requirement, f32 damage), finishers_moves,      \
    DEFAULT(0), "a blow of the running attacker process on its victim")                            \
  X(trial_state_collision_check, void(s32 contact, s32 player), adventure, SKIP,                   \
    "the adventure trial's count of a cloud's or decoy's contact (0: it ended)")
// clang-format on
SERVICE_TABLE(moves_services, MOVES_SERVICES);

// Binds the spear's commands.
void moves_install();

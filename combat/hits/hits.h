// hits.h -- hit resolution: the one operation through which every landed or blocked blow of a
// fight passes (reaction_xfer_him), the constant reaction table it dispatches by, the loadable
// reaction slots, the boss's reaction remap, the damage operations without a reaction, the queries
// on the current attack's reaction, the script trampolines a reaction runs in and the attacker
// header that every process landing blows keeps. docs/hits.md gives the decisions.
#pragma once

#include <array>

#include "combat/stance/stance.h"
#include "fight/fighter/fighter.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/services.h"

// ---- The reaction table ------------------------------------------------------------------------

// How a reaction runs in the victim's fighter process.
constexpr s32 XFER_C_HANDLER = 1;        // target: a reaction handler (reaction_handler_id)
constexpr s32 XFER_OWN_SCRIPT = 2;       // target: a function of the victim's character script
constexpr s32 XFER_ATTACKER_SCRIPT = 3;  // target: a function of the attacker's character script
constexpr s32 XFER_SHARED_SCRIPT = 4;    // target: a function of the shared reactions script
constexpr s32 XFER_ARENA_SCRIPT = 5;     // target: a function of the arena's script

// Flags of a reaction.
constexpr u32 XFER_GROUND_MOVE = 0x001;  // the victim starts with the ground-move initialiser
constexpr u32 XFER_AIR_MOVE = 0x002;     // the air-move initialiser
constexpr u32 XFER_3D_MOVE = 0x004;      // the 3D-move initialiser
constexpr u32 XFER_UNBLOCKABLE = 0x008;
constexpr u32 XFER_AIR_OK = 0x010;      // an airborne victim keeps it instead of the air hit
constexpr u32 XFER_ARENA_BITS = 0x0E0;  // passed to the arena's notice, not read here
constexpr u32 XFER_KEEP_DANGER_ZONE = 0x100;
constexpr u32 XFER_BREAKABLE = 0x200;  // the victim may break the combo

// Launch kinds.
constexpr s32 LAUNCH_GROUND = 0, LAUNCH_LAUNCHER = 1, LAUNCH_RESET_BLOCKS = 2;

// One reaction: five 32-bit words.
struct xfer_entry {
  s32 kind;  // XFER_*
  u32 target;
  s32 power;  // 0, 1, 3, 4, 5; 100 for projectiles
  s32 launch_kind;
  u32 flags;
};
static_assert(sizeof(xfer_entry) == 20);

constexpr s32 REACTION_COUNT = 315;
constexpr s32 REACTION_COMBO_BREAKER = 0x78, REACTION_COMBO_BROKEN_1 = 0x79,
              REACTION_COMBO_BROKEN_2 = 0x7A;
constexpr s32 REACTION_COUNTER_CATCH = 0xBE;
constexpr s32 REACTION_AIR_HIT = 0xF1;
constexpr s32 REACTION_BLOCK_P0 = 0xF2, REACTION_BLOCK_P1 = 0xF3, REACTION_BLOCK_P3 = 0xF4,
              REACTION_BLOCK_P5 = 0xF5, REACTION_BLOCK_PROJECTILE = 0xF6;
constexpr s32 POWER_PROJECTILE = 100;
// The loadable reactions: ids LOADABLE_REACTION_FIRST + slot, slot 0 to 7.
constexpr s32 LOADABLE_REACTION_FIRST = 0xE6, LOADABLE_REACTION_SLOTS = 8;

// The reaction handlers the table's C rows name. A handler is a process entry of the victim's
// fighter process; the modules that write them bind them by name (reaction_handler_bind).
// clang-format off
#define REACTION_HANDLERS(X)                                                                       \
  X(r_ZZZZZZZ) X(r_gut3_onbutt) X(r_gut3_onfeet) X(r_gut3_onfeet_hard) X(r_chest2_stumble)         \
  X(r_chest2_separate) X(r_chest2_stumble_shake) X(r_face3_onback) X(r_head3_onback)               \
  X(r_feet3_swept_out) X(r_feet3_sweptin_rev) X(r_feet3_sweptout_rev) X(r_feet3_swept_in)          \
  X(r_combo_breaker) X(r_combo_broken_part1) X(r_combo_broken_part2) X(r_feet1_stay_close)         \
  X(r_feet1a) X(r_sidehead3_spin) X(r_sidehead3_dive) X(r_sidehead3_dive_opposite)                 \
  X(r_frimmel_iceball) X(r_iceball_reversal) X(r_vexmire_spear_1) X(r_vexmire_spear_2) X(r_throw)  \
  X(r_esp1_A) X(r_esp1_B) X(r_piston_lo) X(r_piston_hi) X(r_summon_flames) X(r_pallux_slam)        \
  X(r_stomped) X(r_judo_throw1) X(r_counter_catch_med) X(r_counter_caught_abort) X(r_shocker_fall) \
  X(r_saw_blade) X(r_post_surf_throw) X(r_fan_lift) X(r_slamdown_final_hitter)                     \
  X(r_popup_final_hitter) X(r_obstacle_falldown) X(p_gw_throw_plyr_in_grinder)                     \
  X(r_enough_air_already) X(r_hit_airborn1) X(r_block_hit_p0) X(r_block_hit_p1) X(r_block_hit_p3)  \
  X(r_block_hit_p5) X(r_block_hit_projectile) X(r_corner_repell) X(r_null) X(r_ysvarra_hit)        \
  X(r_lightning_launch) X(r_airborn_small_lift) X(r_arena_fall_transition) X(r_odrevan_slam)       \
  X(r_corner_repell_ani) X(r_charge_launch)
// clang-format on
#define REACTION_HANDLER_ID(name) RH_##name,
enum reaction_handler_id : u32 { REACTION_HANDLERS(REACTION_HANDLER_ID) REACTION_HANDLER_COUNT };
#undef REACTION_HANDLER_ID
// The target of the three C rows that name no handler (ids 168, 186 and 225).
constexpr u32 RH_NONE = 0xFFFFFFFFu;

// Rows 0 to 314, constant.
extern const xfer_entry tbl_xfer_addresses[REACTION_COUNT];
// The loadable slots: only kind and target are read; power, launch kind and flags come from the
// main table's rows 0xE6 to 0xED. At start-up every slot is the arena's script, function 0.
extern xfer_entry g_loadable_reaction_scripts[LOADABLE_REACTION_SLOTS];
// The boss's replacement of ids 0 to 312; -1 keeps the id.
constexpr s32 BIG_BOSS_TABLE_SIZE = 313;
extern const std::array<s32, BIG_BOSS_TABLE_SIZE> big_boss_reaction_tbl;

// The handler's name ("r_throw"), or null for an id that is not one.
const char* reaction_handler_name(u32 handler);
// Binds the handler's entry by its name; false (nothing bound) for a name the table does not use.
bool reaction_handler_bind(const char* name, rvproc_entry* entry);
// The entry bound for the handler, or null.
rvproc_entry* reaction_handler_entry(u32 handler);
// 1 when the id names a reaction that can run: within the table and not one of the three rows
// without a handler.
s32 reaction_id_valid(s32 reaction);

// ---- The attacker header -----------------------------------------------------------------------

// What a process that lands blows keeps right after the managed header of its data: the victim,
// in the order of a fighter record's opponent fields.
struct attacker_header {
  item his_proc;
  rvpdata_plyr* his_pdata;
  rvobj* his_obj;
};
// The operation table of generic data that begins with an attacker header (projectiles, the
// spear, decoys); destroyed as generic data.
extern const rv_vtbl vtbl_rvpdata_attacker;
// Data of `size` bytes (header included, at least the attacker header) with that table, the
// attacker header cleared; null when out of memory.
rvhdr* get_rvpdata_attacker(u32 size);
// The header of attacker data, or null for any other data.
attacker_header* pdata_attacker_header(rvhdr* data);
// The attacker header of a process's data: a fighter record's opponent fields or the header of
// attacker data. False for any other data (nothing written).
bool blow_victim(rvhdr* data, attacker_header* out);

// The computer opponent was faked out; every resolution clears it.
extern s32 g_drone_faked_out;

// ---- Hit resolution ----------------------------------------------------------------------------

// Block requirements: the attack's height class.
constexpr s32 BLOCK_STANDING = 0, BLOCK_DUCKING = 1, BLOCK_NONE = 2, BLOCK_COMPUTER_ONLY = 3,
              BLOCK_STANDING_4 = 4, BLOCK_ANY = 5, BLOCK_BOSS_ONLY = 6, BLOCK_STANDING_7 = 7,
              BLOCK_DUCKING_8 = 8, BLOCK_ANY_9 = 9;

// The victim is taken from the running process's attacker header. 1 when the blow went through
// (hit or ordinary block); 0 when it was refused (an arena finisher or transition under way, a
// finishing move started this round, an id that names no reaction, a process without an attacker
// header, no victim) or the computer victim decided to block. Returns with the context it found.
s32 reaction_xfer_him(s32 reaction, s32 block_requirement, f32 damage);
// While the opponent is launched: one hit less in his count, then the reaction unblockable with no
// damage. Otherwise nothing.
void reaction_xfer_him_nohit(s32 reaction);
// The boss's replacement for a reaction; 0x7A first shows the breaker over the boss.
s32 big_boss_reaction_remap(s32 reaction);

// The flags (0 without a current attack) and the power (2 without one) of the current attack
// reaction of player 2's fighter for player 1, else player 1's fighter.
u32 reaction_fetch_current_flags(s32 player);
s32 reaction_fetch_current_power_level(s32 player);
// Slot 0 to 7 (another value does nothing): the script function of loadable reaction 0xE6 + slot.
void load_script_as_reaction(u32 slot, s32 function);

// ---- Damage without a reaction -----------------------------------------------------------------

// Each scales the amount (x 0.8; x the attacker's boost while it lasts; x 1.15 against a boss or a
// weapon style), takes it off the victim's life and adds it to his combo damage.
void damage_player(rvpdata_plyr* record, f32 amount);
void damage_him(f32 amount);  // the running fighter's opponent
void damage_me(f32 amount);   // the running fighter; nothing outside a fighter's context
void damage_p1(f32 amount);
void damage_p2(f32 amount);

// ---- Process entries of the victim's process ---------------------------------------------------

// Each runs the function left pending in the process's interpreter, from a fresh script stack:
// of the shared reactions script, of the running fighter's own script, of his opponent's.
f32 r_call_script_function();
f32 r_call_player_char_script_function();
f32 r_call_other_player_char_script_function();
// The running fighter process continues in r_call_script_function at once.
void jump_to_pending_script_function();
// A boss's stage strikes the fighter: both his block flags (block-disabled and launched) set,
// his reaction clean-up run, and his fighter process moved into the shared reactions script's
// function BOSS_STAGE_STRIKE_FUNCTION. A fighter without a process or interpreter keeps his
// flags and is reported.
void boss_stage_strike(rvpdata_plyr* target);
constexpr s32 BOSS_STAGE_STRIKE_FUNCTION = 111;
// A placeholder reaction: the process idles a tick at a time until moved on.
f32 r_ZZZZZZZ();

// ---- Attacks
// ------------------------------------------------------------------------------------- The verbs a
// move script attacks with. Each acts for the current fighter (the attacker) against his opponent
// (the victim), in the attacker's own process, which the stepping verbs sleep a tick at a time.
// Arguments: the attack region (0 the weapon's nodes), the reaction row, the block requirement, the
// end frame, the size of the attack spheres, the attack value (their lead along the attacker's
// heading) and the damage (a share of a full life bar).

// Collision results beside COLLISION_NONE (-1).
constexpr s32 COLLISION_MISSED = 0, COLLISION_HIT = 1, COLLISION_BLOCKED = 2,
              COLLISION_DONT_CARE = 3;  // the attack's outcome does not matter: a miss at its end
// Attack phases.
constexpr s32 ATTACK_PHASE_RUNNING = 1, ATTACK_PHASE_OVER = 3;
// A throw's block requirement: the victim's state decides whether he can be taken at all.
constexpr s32 BLOCK_THROW = BLOCK_BOSS_ONLY;
// A throw takes a victim whose own attack started fewer than this many ticks ago.
constexpr s32 THROW_EARLY_ATTACK_TICKS = 10;
// The attacker's secondary-state bit that stops an attack on its first contact.
constexpr s32 SECONDARY_STOP_AT_CONTACT = 0x400;
// The push that moves a too-close opponent away, and the throw of the step throw.
constexpr s32 REACTION_TOO_CLOSE = 0x135, REACTION_STEP_THROW = 0xAD;

// Steps the animation a frame a tick to the end frame, testing the region each frame, until the
// first contact (hit or block, handed to reaction_xfer_him) or the end. The animation stays on the
// frame of the contact. 1 on a hit or a block, 0 on a miss; a contact with an opponent in the
// counter stance moves the attacker's process into j_counter_caught instead.
s32 ani_col_abort(s32 region, s32 reaction, s32 block, f32 end_frame, f32 size, f32 attack,
                  f32 damage);
// The same, but the animation always steps on to the end frame (the first contact lands the blow,
// later frames test no more), unless the attacker's secondary state has SECONDARY_STOP_AT_CONTACT.
// Block requirements 0, 5 and 7 pass over low or ducking victims, 6 is a throw.
void ani_to_frame_x_col(s32 region, s32 reaction, s32 block, f32 end_frame, f32 size, f32 attack,
                        f32 damage);
// One test of the region against the opponent (extend: the chains' extension); no hit applied.
s32 collision_2(s32 region, f32 size, f32 extend);
// The collision result from the opponent's block: blocked or hit.
void set_collision_made_flag();
// A pending result (none or don't care) becomes a miss, told to the mission's statistics.
void check_to_register_miss();
// A cylinder of the radius and height from the attacker's position along his heading against
// the opponent; on contact the blow lands and the answer is 1 (also when it was refused).
s32 player_area_collision_check(s32 reaction, s32 block, f32 radius, f32 height, f32 damage);
// A summoned strike: where the opponent stands now (script floats 1 and 2), then the strike there
// half a unit wide.
void vexmire_summon_read();
void vexmire_summon_collide();
// A ground quake: every opponent not in the air is hit.
void quake_collision_check();
// A propelled body attack: region 7 tested for at most 20 ticks.
void frimmel_propell_collision();
// After a hit or a block in the air (nothing otherwise): the fighter hangs, playing to the frame
// over the ticks (or sleeping them), then falls under the gravity given.
void air_collision_pause(s32 ticks, f32 frame, f32 gravity);

// ---- Two-fighter animations
// ---------------------------------------------------------------------- The attacker's animation
// poses both fighters: the victim's process idles, his state is STATE_HELD_VICTIM, his bones are
// held to the attacker's by the grab, and his own animation fades out over 10 ticks while the
// attacker's fades in. Each sleeps a tick except the blend variant without his animation.

void idle_victim();
void two_player_animation(anim_script* anim, f32 speed);
void two_player_animation_match_attacker(anim_script* anim, f32 speed);  // his mirroring follows
void two_player_animation_flip(anim_script* anim, f32 speed);            // both mirrored
// his_anim 0: his animation stays as it is and the grab holds him loosely (no share, no approach);
// the attacker's animation starts at the frame at once.
void two_player_animation_blend(anim_script* anim, s32 his_anim, s32 flip, f32 speed, f32 frame);
// The held opponent released into the reaction.
void qov_release_other_player(s32 reaction);
// An opponent closer than a unit is pushed away (reaction REACTION_TOO_CLOSE).
void qov_too_close_repell();
// The step throw, continuations of the fighter's process: the step in and the throw's test, which
// goes on in the reaction when it takes; and the retreat when it missed or was blocked.
void step_throw_into_check();
[[noreturn]] void step_throw_outof_retract();

// ---- Attack timing -----------------------------------------------------------------------------
// The operations move scripts start an attack with, and the opponent's block loop and the computer
// opponent read: the attack counter and its end tick.

constexpr s32 ATTACK_INFO_END_TICK = 1;    // exec_tick_ctr when the published attack ends
constexpr s32 ATTACK_INFO_VOICE_TICK = 2;  // exec_tick_ctr of the fighter's last attack voice
// A second attack voice within this many ticks of the last is not played.
constexpr s32 ATTACK_VOICE_GAP = 30;

// The attack's end tick := exec_tick_ctr + int(frames / speed + 0.5); the attack counter + 1.
void share_my_attack_info(f32 frames, f32 speed);
// Counted in the mission's statistics (6 for requirement 0, else 7), then the block requirement.
void set_block_requirement(s32 requirement);
// An attack played to frame x: its start tick and phase, the collision result cleared, the attack
// published; `anim` (0: the playing one) blended in with the mode and blend, its speed and
// weight; the voice and swing words each carry a frame in their upper 16 bits and an id in their
// lower 16: the fighter plays to each frame that is not 0 and lies below x, the earlier first
// (the swing first on a tie), and fires its event there: the swing sound (whoosh_fx), the voice
// (random_voice) unless his last one is ATTACK_VOICE_GAP ticks or less back. Then on to frame x.
void attack_to_frame_x(anim_script* anim, s32 voice, s32 swing, u32 mode, f32 x, f32 blend,
                       f32 speed, f32 weight);

// ---- Flying attacks ----------------------------------------------------------------------------
// A jumping fighter's attack: the attack region tested a frame a tick until it connects, a pause
// in the air on a hit or block, then the fall and the landing into the stance. The early forms,
// asked for during the jump's launch, are played as the late form against an opponent in a hit
// reaction (state bit 0x400).

constexpr s32 SHARED_ANI_FLYING_LANDING = 7;
constexpr s32 SHARED_ANI_FLYING_KICK_BIG = 158, SHARED_ANI_FLYING_KICK = 159,
              SHARED_ANI_FLYING_PUNCH = 160;
f32 j_flying_punch();
f32 j_flying_kick();   // a big character's
f32 j_flying_kick2();  // the others'
f32 j_flying_punch_early();
f32 j_flying_kick1_early();
f32 j_flying_kick2_early();

// ---- Blocking ----------------------------------------------------------------------------------

constexpr s32 SHARED_ANI_BLOCK_START = 170, SHARED_ANI_BLOCK_HOLD = 171;
// The standing block's impacts by the state they move into (0xA01, 0xA02, 0xA03, then 0xA00
// again), and the holds they end in.
constexpr s32 SHARED_ANI_BLOCK_IMPACT[4] = {183, 173, 177, 180};       // into 0xA00 .. 0xA03
constexpr s32 SHARED_ANI_BLOCK_IMPACT_HOLD[4] = {171, 174, 178, 181};  // in 0xA00 .. 0xA03
constexpr s32 SHARED_ANI_DUCK_BLOCK_START = 184, SHARED_ANI_DUCK_BLOCK_HOLD = 185;
// A weapon style's block in its own animation slots.
constexpr s32 STYLE_ANIM_WEAPON_BLOCK_START = 9, STYLE_ANIM_WEAPON_BLOCK_HOLD = 10;
constexpr s32 STYLE_ANIM_WEAPON_DUCK_BLOCK_START = 13, STYLE_ANIM_WEAPON_DUCK_BLOCK_HOLD = 14;
// Ticks a block waits for an attack: from its start, and after each attack.
constexpr s32 BLOCK_FIRST_DEADLINE = 120, BLOCK_NEXT_DEADLINE = 90;
// A block started within this many ticks of the last one's end keeps counting the attacks blocked
// in a row.
constexpr s32 BLOCK_CHAIN_TICKS = 10;
// The words of the record's block loop: the opponent's attack counter last seen, the attacks
// blocked in a row, and exec_tick_ctr when the last block ended.
constexpr s32 BLOCK_WORD_SEEN_ATTACK = 0, BLOCK_WORD_IN_A_ROW = 1, BLOCK_WORD_END_TICK = 2;

// exec_tick_ctr until which a computer blocker keeps blocking.
extern s32 g_min_time_in_block_for_drone;

// The block button's entry, and the block's starts and loops (fighter process entries).
f32 x_block();
f32 block_a_intro();
f32 block_a_intro_glitch();
f32 weapon_block();
f32 blend_to_duck_block();
f32 j_block_loop();
f32 j_duck_block_loop();
// The computer blocker's way out when the computer opponent has none of its own: stance, then
// j_exit.
f32 block_released();

// ---- The wall monitor --------------------------------------------------------------------------

constexpr s32 PID_WALL_MONITOR = 0x1008;
constexpr s32 PRIORITY_WALL_MONITOR = 27;  // after the fighting line
// The monitor's process (no stack, no data), unless one runs already.
void create_wall_monitor();
// Each tick, once both players' fighter objects exist, player 1 then player 2: a fighter in state
// 0x0602 whose object's wall-touch bit is set goes into the wall hit (r_hit_wall), the bit
// cleared.
f32 p_wall_monitor();

// ---- What hit resolution asks of its neighbours ------------------------------------------------
// X(entry, type, provider, if null, what it is): see kernel/proc/services.h.
// clang-format off
#define HITS_SERVICES(X)                                                                           \
  X(show_boss_breaker, void(rvpdata_plyr* boss), combat, SKIP,                                     \
    "the breaker flash and picture over the boss whose combo was broken")                          \
  X(drone_ai_get_big_boss_damage_scale, f32(rvpdata_plyr* record), ai, DEFAULT(0.9f),              \
    "the damage scale of a computer-controlled boss")                                              \
  X(drone_ai_check_block_at_reactions, s32(), ai, DEFAULT(0),                                      \
    "1 when the current computer fighter blocks the blow now")                                     \
  X(drone_ai_check_combo_breaker, s32(), ai, DEFAULT(0),                                           \
    "1 when the current computer fighter breaks the combo")                                        \
  X(drone_ai_hit, void(), ai, SKIP, "tells the current fighter's AI that he was hit")              \
  X(drone_ai_reset_ai_cmd, void(), ai, SKIP, "clears the current computer fighter's command")      \
  X(run_reaction_cleanup_function, void(rvpdata_plyr* record), combat, SKIP,                       \
    "runs the fighter's reaction clean-up script function")                                        \
  X(normal_scale, void(rvpdata_plyr* record), combat, SKIP,                                        \
    "returns the fighter to his normal scale")                                                     \
  X(weapon_rest_anim, anim_script*(rvpdata_plyr* record), combat, DEFAULT(nullptr),                \
    "the weapon rest animation of the fighter's active style, or null")                            \
  X(clear_wall_mark, void(rvobj* obj), combat, SKIP, "clears the wall monitor's mark of the object")\
  X(check_for_combo_message, void(), combat, DEFAULT(close_combo_counts),                          \
    "closes the current fighter's combo: its message, the mission's record, the counts cleared")   \
  X(unfreeze_player, void(), combat, SKIP, "the current fighter's frozen look undone")             \
  X(stop_prison_grab_proc, void(), finishers, SKIP, "stops the arena's prison-grab processes")    \
  X(check_damage_valid_yq, s32(s32 player, f32 damage), arenas, DEFAULT(0),                        \
    "1 when the arena takes the blow's damage as 0")                                               \
  X(trial_damage_callback, f32(s32 player, s32 hit_kind, f32 damage), adventure,                   \
    DEFAULT(keep_damage), "the adventure mission's damage for a blow")                             \
  X(enable_bgnd_obj_repel, void(s32 object), arenas, SKIP,                                         \
    "restarts the arena's repulsion by the object")                                                \
  X(bgnd_rx_notify, void(plyr_info_struct* info, s32 reaction, s32 power, u32 flags), arenas,      \
    SKIP, "the arena's notice of a reaction")                                                      \
  X(xfer_player_proc_to_script, void(rvobj* fighter, s32 function), arenas, STOP,                  \
    "moves the fighter's process into a function of the arena's script")                           \
  X(trial_state_collision_check, void(s32 hit, s32 player_1), adventure, SKIP,                     \
    "tells the adventure mission's statistics of an attack's contact (1) or miss (0)")             \
  X(j_counter_caught, rvproc_entry, combat, DEFAULT(j_exit),                                       \
    "where an attacker caught by the counter stance goes on; null: his move ends")                 \
  X(r_hit_wall, rvproc_entry, combat, DEFAULT(j_exit_react),                                       \
    "the wall hit of a fighter flying into a wall")                                                \
  X(drone_ai_get_min_time_in_block, s32(), ai, DEFAULT(0),                                         \
    "ticks the current computer fighter keeps a block up at least")                                \
  X(drone_ai_check_block_fakeout, s32(), ai, DEFAULT(0),                                           \
    "1 when the current computer fighter fakes the block")                                         \
  X(drone_ai_check_next_block_state, s32(), ai, DEFAULT(0),                                        \
    "1 when the current computer fighter ends his block at a new attack")                          \
  X(drone_blocking_done, rvproc_entry, ai, DEFAULT(block_released),                                \
    "where a computer fighter goes on when his block ends")
// clang-format on
// The fallbacks: the current fighter's hit, air-hit and combo counts and combo damage cleared; the
// damage as it is.
void close_combo_counts();
f32 keep_damage(s32 player, s32 hit_kind, f32 damage);
SERVICE_TABLE(hits_services, HITS_SERVICES);

// Binds r_ZZZZZZZ, fills the fighter code's damage and pending-function entries and the script
// commands' reaction entries.
void hits_install();
// Fills the entries the attack timing, the flying attacks and the block answer.
void block_install();
// Fills the entries the velocity verbs, the movement process, the wall states and monitor, the
// charge-up and the damage multipliers answer.
void forces_install();

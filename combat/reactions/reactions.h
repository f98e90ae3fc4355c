// reactions.h -- what a hit fighter does and what a blow looks, sounds and feels like: the C
// reaction handlers that hit resolution moves the victim's process into (each a process entry of
// the victim's fighter process, me the victim and him the attacker) and their continuations; the
// hit and block effects (pain voice, impact, camera shake, blood, sweat, rumble, facial damage,
// the weapon clash), the swing sound, the hit flashes and the pictures that float over a fighter;
// the reaction clean-up script, the breaker shown over the boss, his voice gap and taunts; the
// distance kept between rounds, the death throes and the get-up from the floor by floor pose.
// docs/reactions.md gives the decisions.
#pragma once

#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/services.h"
#include "kernel/section/section.h"
#include "scene/twod/twod.h"

// ---- Weapon classes ----------------------------------------------------------------------------

// 0 to 2 edged, 3 blunt, 4 other, 5 bare hands.
constexpr s32 WEAPON_CLASS_BARE = 5, WEAPON_CLASS_BLUNT = 3;
// Flags of a weapon description (its word WEAPON_DESC_FLAGS_WORD).
constexpr u32 WEAPON_EDGED = 0x04, WEAPON_CLASS_02 = 0x02, WEAPON_CLASS_08 = 0x08,
              WEAPON_CLASS_10 = 0x10, WEAPON_CLASS_20 = 0x20, WEAPON_CLASS_40 = 0x40,
              WEAPON_KEEP_CLASS = 0x80, WEAPON_HEAVY_SWING = 0x100;
constexpr s32 WEAPON_DESC_FLAGS_WORD = 23, WEAPON_DESC_EFFECT_WORD = 24, WEAPON_DESC_WORDS = 28;
// The attack region of a weapon blow, and the region that means the held item's.
constexpr s32 REGION_WEAPON = 0, REGION_HELD_ITEM = 16;

// The flags of the weapon of the fighter's active style; 0 for no weapon style.
u32 fighter_weapon_flags(const rvpdata_plyr* record);
// The class of those flags (WEAPON_CLASS_BARE for none).
s32 weapon_class_of_flags(u32 flags);
s32 fighter_weapon_class(const rvpdata_plyr* record);
// The attacker's region with the held-item rule: 16 counts as 0 under a weapon style.
s32 attack_region_of(const rvpdata_plyr* attacker);
// The current fighter's attack region (his next blows' region).
void set_attackers_attack_region(s32 region);

// ---- Hit and block effects ---------------------------------------------------------------------

// Flags f of got_hit_fx.
constexpr u8 HIT_FX_NO_VOICE = 0x01, HIT_FX_NO_IMPACT = 0x02, HIT_FX_RUMBLE_LIGHT = 0x04,
             HIT_FX_RUMBLE_HEAVY = 0x08, HIT_FX_NO_BLOOD = 0x10;
// Bones the effects use.
constexpr s32 BONE_HEAD = 9, BONE_FACE = 16, BONE_SPINE = 20, BONE_ARM_L = 24, BONE_ARM_R = 25,
              BONE_BODY_CLASH = 28;
// Block sound kinds t of blocked_fx.
constexpr s32 BLOCK_SOUND_PROJECTILE = 5, BLOCK_SOUND_NORMAL = 10, BLOCK_SOUND_HEAVY = 11;
// Sound groups (rows of the hit and voice call tables).
constexpr s32 IMPACT_BLOCK_THUD = 6, IMPACT_WEAPON = 13;
// The clash sounds.
constexpr s32 SND_CLASH_EDGED = 3476, SND_CLASH_HEAVY_A = 3477, SND_CLASH_BLUNT_EDGED = 3478,
              SND_CLASH_BLUNT = 3480, SND_CLASH_BLUNT_HEAVY = 3481, SND_CLASH_HEAVY_B = 3482;

// The pain voice group of a strength, and the impact group of (voice class, weapon class,
// strength); -1 for no impact.
s32 pain_voice_group(s32 strength);
s32 impact_group(s32 voice_class, s32 weapon_class, s32 strength);
// The camera shake of a class: count 0 for none.
struct shake_params {
  s32 count;
  f32 amplitude;
};
shake_params shake_of_class(s32 shake_class);
// The rumble of (class, flags): strength 0 for none; strength at most 10.
struct rumble_params {
  s32 strength, ticks;
};
rumble_params rumble_of(s32 shake_class, u8 flags);

void got_hit_fx(s32 a, s32 b, s32 c, s32 d, s32 e, u8 f, f32 x);
void execute_hit_voice_sound(s32 a, s32 b, u8 f);
void execute_rumble(s32 c, u8 f);
void blocked_fx(s32 t, s32 c, s32 unused_1, s32 unused_2, u8 f);
s32 random_block_hit(s32 attacker_class, s32 victim_class, s32 heavy);
void whoosh_fx(s32 kind);

// ---- Flashes and pictures ----------------------------------------------------------------------

constexpr f32 FLASH_LOW = 0.5f, FLASH_MEDIUM = 1.15f, FLASH_HIGH = 1.7f;
// The player whose effect bank a fighter's effects come from (0 or 1).
s32 fx_player_of(const rvpdata_plyr* record);
// The named effect of that player's bank at the object's bone (use_bone), or over its root bone at
// the floor height plus `height`; a missing effect or bone is skipped (reported in debug builds).
// 1 when the effect was started.
s32 general_flash_fx(s32 player, rvobj* obj, const char* name, s32 bone, s32 use_bone, f32 height);
s32 fight_fx_im_hit_flash(s32 player, rvobj* obj, s32 bone, s32 use_bone, f32 height);
s32 fight_fx_im_hit_with_breaker_flash(s32 player, rvobj* obj, s32 bone, s32 use_bone, f32 height);
s32 flash_hit_at_bid(s32 bone);
s32 flash_hit_at_bid_with_y(f32 height);
// The open-hit flashes: only when the current fighter's open-when-hit flag is set.
void low_flash_check();
void medium_flash_check();
void high_flash_check();
void fight_fx_blades_clash(rvpdata_plyr* record);

// The section slot of the fighting art that holds "BREAKER".
constexpr sec_slot_handle SLOT_FIGHT_ART = 0x10005;
constexpr s32 PID_IMAGE_FADER = 0xC02A, PRIORITY_IMAGE_FADER = 31;
constexpr s32 IMAGE_DRIFT_STEPS = 60, IMAGE_ALPHA_STEP = 8, IMAGE_STEP_TICKS = 2;
constexpr s32 IMAGE_LAYER = 2;
struct image_fader_pdata {
  rvhdr hdr;
  item picture;
  s32 side;  // the player-info port word: 0 drifts left, otherwise right
  s32 alpha;
  s32 hold;
};
// Shows the named picture of the slot over the fighter of the player-info record (his bone 9 at
// the floor height plus `height`) and starts its fader. The picture, or null.
rvpdata_screen_obj* display_image_by_plyr(sec_slot_handle slot, const char* name,
                                          plyr_info_struct* info, s32 unused, f32 height);
f32 p_image_fader();
// One step of a fader: false when the picture is gone and the fader ends.
bool image_fader_step(image_fader_pdata* d);
// The breaker flash and the "BREAKER" picture over the fighter, dark red when his opponent has no
// breakers left. The picture, or null.
rvpdata_screen_obj* show_breaker_over(rvpdata_plyr* record);

// ---- Clean-up, the boss
// --------------------------------------------------------------------------

void run_reaction_cleanup_function(rvpdata_plyr* record);
// 1 and the next allowed tick (in the current fighter's AI record) moved `gap` ticks on when the
// boss may call out now, else 0.
s32 can_big_boss_make_special_vo_call(s32 gap);
// Set when the boss's round-1 taunt is over (its camera handed back, or the taunt ended without
// one); big_boss_wait_for_intro waits for it, at most 300 ticks, and clears it.
extern s32 intro_tap_out;
void big_boss_wait_for_intro();
// The boss (the current fighter's opponent) taunts toward the screen: his fighter process moves
// into wz_screen_taunt, which restores him on the arena, allows his blocks, turns him to the
// screen when his chest faces away (animation 412 at double speed for 30 frames, the camera
// reframing each), calls out (sound 0x1B4 or 0x1B5) and plays his taunt (animation 425, blended
// out from frame 20) before his stance and j_exit. Nothing without an opponent or his process.
void wz_taunt_at_screen();
f32 wz_screen_taunt();

// The look-at camera: each tick for `duration` ticks the camera stands at `distance` from the
// target along the target's heading turned by `angle`, `height` above him, and looks at him raised
// by `look_offset`; afterwards the fight camera takes over again (the camera put back where it was
// first when `restore` is set).
struct at_cam_data {
  item target;  // weak handle of the object looked at
  s32 duration;
  f32 angle;  // radians, added to the target's heading
  f32 distance, height, look_offset;
  s32 restore;
};
extern at_cam_data at_cam;
// Fills at_cam and moves the camera process into p_lookat_cam; nothing without a target.
void lookat_cam_setup(rvobj* target, s32 duration, f32 angle, f32 distance, f32 height,
                      f32 look_offset, s32 restore);
// The camera process's body while at_cam runs; back to p_camera_proc when the camera object or
// the target is gone, and at the end, where the other fighter is shown again.
f32 p_lookat_cam();
// The boss's taunt at round 1 in his own process: a draw picks one of two look-at cameras or none,
// then his taunt animation (410) with three calls and camera shakes, his stance and j_exit.
f32 big_boss_taunt_cam_cut();

// ---- Floor poses and between rounds ------------------------------------------------------------

f32 getup_from_ground();
f32 force_some_distance();
f32 give_some_distance();
f32 go_into_twitch_death();
f32 go_into_major_pain();
void in_fight_random_snd_check();
void dead_fighter_snd_chain_check(rvpdata_plyr* record, s32 delay, s32 delay_range, s32 percent);
// The get-up animation of a floor pose (shared animation number), -1 for the poses that blend
// straight to the stance; `flag_08` the animation flag 0x08, `coin` the even-odds draw.
s32 getup_anim_of_pose(s32 pose, bool flag_08, bool coin);

// ---- The handlers ------------------------------------------------------------------------------

f32 r_gut3_onbutt();
f32 r_gut3_onfeet();
f32 r_gut3_onfeet_hard();
f32 r_chest2_stumble();
f32 r_chest2_stumble_shake();
f32 chest_stumble_both();
f32 r_chest2_separate();
f32 r_face3_onback();
f32 r_head3_onback();
f32 r_feet3_swept_out();
f32 r_feet3_swept_in();
f32 r_feet3_sweptout_rev();
f32 r_feet3_sweptin_rev();
f32 r_feet1_stay_close();
f32 r_feet1a();
f32 r_sidehead3_spin();
f32 r_sidehead3_dive();
f32 r_sidehead3_dive_opposite();
f32 r_combo_breaker();
f32 r_combo_broken_part1();
f32 r_combo_broken_part2();
f32 r_throw();
f32 r_piston_lo();
f32 r_piston_hi();
f32 r_stomped();
f32 r_judo_throw1();
f32 r_counter_catch_med();
f32 j_counter_caught();
f32 r_counter_caught_abort();
f32 r_vexmire_spear_1();
f32 r_vexmire_spear_2();
f32 r_esp1_A();
f32 r_esp1_B();
f32 r_summon_flames();
f32 r_frimmel_iceball();
f32 r_iceball_reversal();
f32 r_pallux_slam();
f32 r_odrevan_slam();
f32 r_complete_pallux_slam();
f32 r_saw_blade();
f32 r_shocker_fall();
f32 r_post_surf_throw();
f32 r_fan_lift();
f32 r_slamdown_final_hitter();
f32 r_popup_final_hitter();
f32 r_jump_slambounce_final_hit();
f32 r_jump_chin3_final_hit();
f32 r_obstacle_falldown();
f32 r_enough_air_already();
f32 r_hit_airborn1();
f32 r_airborn_small_lift();
f32 r_block_hit_p0();
f32 r_block_hit_p1();
f32 r_block_hit_p3();
f32 r_block_hit_p5();
f32 r_block_hit_projectile();
f32 j_block_common_reaction();
f32 r_corner_repell();
f32 r_corner_repell_ani();
f32 r_null();
f32 r_ysvarra_hit();
f32 r_lightning_launch();
f32 r_charge_launch();
f32 r_hit_wall();

// The wall hit's window: the stick is read while the animation is below this frame.
constexpr f32 WALL_WINDOW_FRAME = 23.0f;
// The breaker holds the attacker this many ticks before the knock-back.
constexpr s32 BREAKER_HOLD_TICKS = 10, BREAKER_HELD_TICKS = 40;

// ---- What these ask of the subsystems not built yet --------------------------------------------
// X(entry, type, provider, if null, what it is): see kernel/proc/services.h.
// clang-format off
#define REACTIONS_SERVICES(X)                                                                      \
  X(blood_emitter, void(rvobj* fighter, u32 types, s32 bone), finishers, SKIP,                     \
    "blood emitters of the type bits at a bone of the fighter")                                    \
  X(sweat_emitter, void(rvobj* fighter, u32 types, s32 bone), finishers, SKIP,                     \
    "sweat emitters of the type bits at a bone of the fighter")                                    \
  X(mouth_bleed, void(rvobj* fighter), finishers, SKIP, "the fighter bleeds from the mouth")      \
  X(heavy_bleed, void(rvobj* fighter, s32 bone), finishers, SKIP,                                  \
    "heavy bleeding of the fighter at a bone")                                                     \
  X(large_ground_fx, void(), arenas, SKIP, "the arena's effect of a fighter hitting the ground")  \
  X(change_drone_style, void(s32 style), ai, SKIP,                                                 \
    "makes the current computer fighter change to the style")                                      \
  X(destroy_frimmel_decoy, void(), finishers, SKIP,                                                \
    "shrinks away the clone decoy of the current fighter's opponent")
// clang-format on
SERVICE_TABLE(reactions_services, REACTIONS_SERVICES);

// Binds the handlers into the reaction table and fills the entries they answer.
void reactions_install();

// scriptutil.h -- small operations of the fighters' compiled scripts: counters and answers of the
// current fighter, his motion, the geometry of the two fighters about the arena's centre, effect
// resumes and gushers gated by the blood level, and the arena's landing routine.
#pragma once

#include "kernel/math/rv_math.h"
#include "scene/fxbank/pfxscript.h"

struct rvobj;
struct rvpdata_anim;
struct gusher_rec;
struct rvhdr;
struct rvpdata_plyr;
struct rvproc;

// The arena whose landing routine runs when a fighter lands, the mode of play in which it does
// not, and the routine's number in the arena script.
constexpr s32 LANDING_EFFECT_ARENA = 6;
constexpr s32 LANDING_EFFECT_SKIPPED_MODE = 6;
constexpr s32 LANDING_EFFECT_ROUTINE = 43;

// ---- Counters and answers ----------------------------------------------------------------------
void increment_taunts_performed();
s32 get_taunts_performed();                     // 0 without a current fighter
s32 is_reaction_xfer_him_allowed();             // 1 unless the online bit is set
s32 is_local_plyr();                            // always 1
f32 get_adjusted_speed(f32 speed, f32 unused);  // the speed unchanged
s32 get_current_bgnd();
s32 is_drone();  // 1 while the computer drives the current fighter
// 1 only online, when the record and its opponent exist and the opponent waits on a condition.
s32 check_for_online_condition(rvpdata_plyr* record);
// Emptied operations of the online game: they change nothing.
void enable_no_adjustment_f(s32 on);
void enable_no_sync_anim_f(s32 on);
void online_combo_record();
void online_combo_adjust();
void zov_script_debug_quickie(s32 a, f32 b, s32 c);
s32 get_collision_result();  // the current fighter's; COLLISION_NONE without one
void clear_collision_result();
void collision_result_dont_care();
// One test of the region: on a hit the collision is marked, the reaction sent and 1 returned.
s32 single_frame_collision_check(s32 region, f32 a, f32 b, s32 reaction, s32 argument, f32 damage);

// ---- The current fighter's motion
// ---------------------------------------------------------------- Velocity (sin(heading) x speed,
// vy, cos(heading) x speed).
void plyr_set_vel_xz_y(f32 speed, f32 vy);
void plyr_scale_pos_vel(f32 x, f32 y, f32 z);
// Gravity on at g, the object pulled down onto the ground.
void plyr_set_gravity(f32 g);
// The side's fighter (1 the second, else the first) stops: no gravity, no velocity.
void rvh_plyr_stop(s32 side);
// The side's fighter turns to face the arena's origin, plus the offset; nothing at the origin.
void rvh_set_plyr_to_center_ang_offset(s32 side, f32 offset);
// The fighting line's last position of the current fighter.
void set_constrain_last_pos_pdata(const RVVECTOR* position);
// Each fighter in turn lets go of an opponent he holds; the current fighter is the same after.
void release_both_players();
// Every projectile process ends and neither fighter has a projectile lodged in him.
void remove_impaled_projectiles();
void kill_plyr_life(s32 player);  // empties that player's life

// ---- Animation records -------------------------------------------------------------------------
f32 plyr_get_anim_frame();    // the current fighter's frame (0.0 without one)
f32 plyr_get_anim_hiframe();  // his animation's last frame
f32 animpdata_get_anim_hiframe(rvpdata_anim* anim);
void set_pdata_anim_step(rvpdata_anim* anim, f32 step);
rvproc* proc_of_anim_pdata(rvpdata_anim* anim);  // its process while it lives, else null

// ---- Geometry ----------------------------------------------------------------------------------
// 1 / sqrt(x) from the float's bits refined by two Newton steps; 0 for 0.
f32 fast_inv_sqrt(f32 x);
// The ground-plane unit vector of v (x and z; y 0), or zero for a zero-length one.
void unit_xz(RVVECTOR* d, const RVVECTOR* v);
// which 0: the second fighter is the victim, else the first; the dot of the victim's direction
// from the origin with his direction to the attacker (0.0 without both objects).
f32 rvh_get_victim_to_tr_dot(s32 which);
// The ground-plane unit vector from a to b dotted with (v.x, v.z).
f32 rvobj_pos_pos_dot_normal_xz(rvobj* a, rvobj* b, const RVVECTOR* v);
// The camera moves away from the arena's centre past its victim.
void rvh_bgnd_cam_offset_away(f32 distance, f32 height);

// ---- Effects and blood -------------------------------------------------------------------------
// Resumes the effect at the object's bone: mode 1 places it at the bone's world position, mode 3
// binds it to the bone, any other mode to the object. Gate 1: only at the full blood level.
void resume_effect_at_obj_bid(rvobj* obj, s32 bone, fx_handle handle, s32 mode, s32 gate);
// The same on the fighter of that player number.
void resume_effect_at_plyr_num_bid(s32 player, s32 bone, fx_handle handle, s32 mode, s32 gate);
// A heart-beat gusher on the side's fighter's bone (kept on gusher_list); null below the full
// blood level or when none can be made.
gusher_rec* rvh_start_gusher(s32 side, s32 bone, f32 dx, f32 dy, f32 dz, f32 ox, f32 oy, f32 oz);
// The side's fighter bleeds a large bleed at the location.
void rvh_victim_bleed(s32 side, s32 location);

// The background's effect of that name restarted on the background's sub-object of that id, the
// binding not owning the sub-object; nothing unless both exist.
void rvh_bgnd_pfx_bind_to_sobj(const char* name, s32 sobj_id);
// The bone table of the arena's preloaded model in that slot, when there is one.
void rvh_npc_build_bones_tbl(s32 slot, const s32* tags);
// The record goes on the object's clean-up list and dies with it.
void rvscripts_rvobj_insert_rvobj_cleanuplist(rvhdr* record, rvobj* obj);
// Each destroys a record a script made through its own table while it lives; else nothing.
void rvscripts_destroy_bonematcher(rvhdr* matcher);
void rvscripts_destroy_fk_bonematcher(rvhdr* matcher);
void rvscripts_destroy_gusher(rvhdr* gusher);
// A sound request (or random voice) made as the opponent; 0 without one.
s32 play_his_snd_req(s32 sound);
s32 play_his_random_voice(s32 row);

// ---- Collision loops and the frame stepper (each sleeps the calling fighter's process) -------
// The values the frame stepper's abort check compares with; kept until a script sets them again.
extern s32 cur_zone_check, cur_grab_check;
void rvscripts_set_anim_check_flag(s32 zone, s32 grab);
// The cylinder of the radius and height tested against the opponent each tick for `ticks` ticks
// of game time, the animation stepped a frame between tests, until a contact; then a pending
// result counts as a miss.
void player_area_collision_ticks(f32 radius, f32 height, s32 reaction, f32 damage, s32 argument,
                                 f32 ticks);
// While the fighter is above ground + land height (at most `ticks` ticks): the animation stepped a
// frame a tick, the region tested while he is above ground + test height and his frame is below
// the last test frame; a hit sends the reaction and ends the loop. Then a pending result counts as
// a miss.
void flying_collision(s32 region, f32 a, f32 b, s32 reaction, s32 argument, f32 damage,
                      f32 land_height, f32 test_height, f32 last_test_frame, f32 ticks);
// Plays the animation to the frame (its last frame at most), a frame a tick; returns at once,
// before a step, whenever the zone check equals `zone` and the grab check differs from `grab`.
void animpdata_ani_to_frame_x_with_flag_check(rvpdata_anim* anim, f32 frame, s32 zone, s32 grab);

// ---- The arena ---------------------------------------------------------------------------------
// When a fighter lands in the arena that has a landing routine (outside the puzzle mode of play),
// runs that routine of the arena script in a fresh interpreter.
void check_bgnd_effect();

// Fills the combat layer's landing call and binds the commands.
void scriptutil_install();

// verbs.cpp -- the small sound, voice, effect and record verbs of move scripts, and the numbered
// verb table through which scripts call character verbs by number.

#include <algorithm>

#include "audio/game/game_sound.h"
#include "combat/cmds/cmds.h"
#include "combat/hits/hits.h"
#include "combat/motion/motion.h"
#include "combat/roundend/roundend_local.h"
#include "combat/states/states.h"
#include "combat/styles/styles.h"
#include "fight/camera/camera.h"
#include "fight/pads/pads.h"
#include "kernel/proc/rv_services.h"

namespace {

// The rumble of shake_hit_voice: its strength per unit of amplitude, at most, and its length per
// shake tick.
constexpr f32 RUMBLE_PER_AMPLITUDE = 400.0f;
constexpr s32 RUMBLE_MAX = 10, RUMBLE_TICKS_PER_SHAKE = 15;
constexpr s32 SND_VEXMIRE_CALL = 723;
constexpr s32 CHAR_VEXMIRE = 0;
// The moveset whose fighters never track heads.
constexpr s32 STYLE_WORD_NO_HEAD_TRACKING = 0x33;
// Bleeding levels of the gut and the face.
constexpr s32 GUT_BLEED = 9, FACE_BLEED = 16;
// The impaled fighter's bleeding process in the adventure.
constexpr s32 PRIORITY_TARVEL_BLEEDING = 31;

// The level picks one of three bleeding services and `where` goes through as their second
// argument: 9 from gut_bleed_me, 16 from face_bleed_me. The small and the large service get the
// fighter twice, as the bleeder and as the source. A level other than 1, 2 or 3 does nothing.
void bleed_me(s32 level, s32 where) {
  rvobj* me = plyr_obj;
  switch (level) {
    case 1: SERVICE(roundend_services, plyr_bleed_small_cycle_ext)(me, where, me); break;
    case 2: SERVICE(roundend_services, plyr_bleed_medium_cycle)(me, where); break;
    case 3: SERVICE(roundend_services, plyr_bleed_large_ext)(me, where, me); break;
    default: break;
  }
}

// These three empty bodies fill slots 5, 29 and 43 of the verb table, so a script that calls those
// numbers reaches a function without effect.
void break_point() {}
void fan_lift_prep() {}
void slip_voice() {}
void wait_for_backland_verb() { wait_for_backland(); }

}  // namespace

f32 debug_x, debug_y, debug_z;
s32 debug_int_1, debug_int_2;

void play_sound_1(s32 sound) { snd_req(sound); }

void play_sound_2(s32 sound_1, s32 sound_2) {
  snd_req(sound_1);
  snd_req(sound_2);
}

// The first swap makes the opponent the active fighter, so random_voice picks from his voices. The
// second swap must follow on every path, or the rest of the script would run on the wrong fighter.
void random_voice_him(s32 row) {
  swap_active_plyr_proc();
  random_voice(row);
  swap_active_plyr_proc();
}

// A row of -1 means no sound of that kind; row 0 is passed on like other rows.
void random_hit_n_voice(s32 hit_row, s32 voice_row) {
  if (hit_row != -1) random_hit(hit_row);
  if (voice_row != -1) random_voice(voice_row);
}

// The shake and the sounds come before the process test, so they also happen when no fighter
// process is running. Only the rumble needs one, because the pid decides whose pad shakes.
void shake_hit_voice(s32 ticks, s32 hit_row, s32 voice_row, f32 amplitude) {
  if (ticks != 0) shake_camera(ticks, amplitude);
  random_hit_n_voice(hit_row, voice_row);
  // The product is cut to a whole number and then capped: an amplitude of 0.016 gives 6.4, so 6,
  // while 0.05 gives 20, so 10. The length is not capped: 8 shake ticks give 120.
  const s32 strength = std::min(s32(amplitude * RUMBLE_PER_AMPLITUDE), RUMBLE_MAX);
  if (!aproc) return;
  if (aproc->pid == PID_PLYR_PROC)
    ck_rumble_controller(g_game_info.players[0].plyr_num, strength, ticks * RUMBLE_TICKS_PER_SHAKE);
  else if (aproc->pid == PID_PLYR_PROC + 1)
    ck_rumble_controller(g_game_info.players[1].plyr_num, strength, ticks * RUMBLE_TICKS_PER_SHAKE);
}

void vexmire_voice_call() {
  if (plyr_pdata && plyr_pdata->character == CHAR_VEXMIRE) snd_req(SND_VEXMIRE_CALL);
}

// The camera is set up between two swaps, so the service sees the opponent as the active fighter;
// the second swap gives the caller his own fighter back.
void special_move_cam_him(f32 orbit, f32 radius, f32 height, f32 yaw, f32 pitch, s32 move, s32 hold,
                          s32 extra) {
  swap_active_plyr_proc();
  auto camera = SERVICE(combat_cmds_services, special_move_cam_setup);
  camera(orbit, radius, height, yaw, pitch, move, hold, extra);
  swap_active_plyr_proc();
}

// The animation process is moved to an idle entry and not ended, which lets auto_ani_on move the
// same process back to p_animate. Without an animation process both verbs do nothing.
void auto_ani_off() {
  if (plyr_anim_proc) xfer_proc(plyr_anim_proc, p_anim_idle);
}

void auto_ani_on() {
  if (plyr_anim_proc) xfer_proc(plyr_anim_proc, p_animate);
}

// Works on both player slots whichever fighter calls it; a slot without an object is passed over.
// Nothing here sets the bit again.
void disable_both_repel_flags() {
  for (plyr_info_struct& info : g_game_info.players)
    if (rvobj* obj = info.obj.get()) obj->behaviour &= u8(~RVOBJ_PUSH_APART);
}

// Despite its name this can also turn tracking off: for a blind fighter or one in the excluded
// moveset the bit is cleared, even if it was set before.
void head_tracking_on() {
  rvobj* obj = plyr_obj;
  rvpdata_plyr* me = plyr_pdata;
  if (!obj || !me) return;
  const moveset* style = me->active_moveset;
  const bool never = is_blind(me) || (style && style->style_word == STYLE_WORD_NO_HEAD_TRACKING);
  if (never)
    obj->behaviour &= u8(~RVOBJ_HEAD_TRACK);
  else
    obj->behaviour |= RVOBJ_HEAD_TRACK;
}

void head_tracking_off() {
  if (plyr_obj) plyr_obj->behaviour &= u8(~RVOBJ_HEAD_TRACK);
}

// Does nothing unless the active style is a weapon style, since both of its weapon slots are
// handed to the impaling service.
void impale_him() {
  rvpdata_plyr* me = plyr_pdata;
  if (!me || !me->active_moveset || !is_weapon_style(me->active_moveset)) return;
  moveset* style = me->active_moveset;
  auto impale = SERVICE(combat_cmds_services, player_impale);
  impale(as_rvobj(item_check(&style->weapons[0])), as_rvobj(item_check(&style->weapons[1])));
}

void start_impale_bleeding() {
  rvpdata_plyr* me = plyr_pdata;
  if (!me) return;
  // The rate is set before the mode is tested, so the fighter bleeds in every mode; only the
  // adventure also gets the process that records it.
  me->bleed_rate = IMPALE_BLEED_RATE;
  if (rv_mode_of_play() == MODE_OF_PLAY_ADVENTURE)
    create_rvproc(PRIORITY_TARVEL_BLEEDING, get_rvproc_nostack(nullptr), PID_TARVEL_BLEEDING,
                  SERVICE(roundend_services, p_tarvel_register_bleeding), nullptr);
}

void gut_bleed_me(s32 level) { bleed_me(level, GUT_BLEED); }
void face_bleed_me(s32 level) { bleed_me(level, FACE_BLEED); }

// Plays the opponent's own animation 20 on the current fighter, then sleeps one tick, so it must
// be called from a process that can sleep. The tick passes even when there is no animation data.
void temp_vomit() {
  const rvpdata_plyr* him = plyr_pdata ? plyr_pdata->his_pdata : nullptr;
  if (plyr_anim_pdata)
    transition_to_anim_script(plyr_anim_pdata, char_anim(him, CHAR_ANI_FIRST_REACTION),
                              ANIM_MODE_LOOP, 0.1f);
  sleep_ticks(1);
}

void zero_my_hit_count() {
  if (plyr_pdata) plyr_pdata->hit_count = 0;
}

// The verb's "1" is index 0 of script_floats.
void set_my_float_1(f32 x) {
  if (plyr_pdata) plyr_pdata->script_floats[0] = x;
}

// With two or more air hits this does not return: the process continues in the final-hit reaction
// and the rest of the calling script is dropped. With 0 or 1 the script goes on.
// popup_reaction_max_hit_rules works the same way with its own reaction.
void slamdown_reaction_max_hit_rules() {
  if (plyr_pdata && plyr_pdata->air_hit_count >= 2)
    continue_in(SERVICE(roundend_services, r_jump_slambounce_final_hit));
}

void popup_reaction_max_hit_rules() {
  if (plyr_pdata && plyr_pdata->air_hit_count >= 2)
    continue_in(SERVICE(roundend_services, r_jump_chin3_final_hit));
}

// Until this runs the five globals hold zero, as static storage does.
void init_debug_variables() {
  debug_x = 1.3f;
  debug_y = 1.1f;
  debug_z = 0.008f;
  debug_int_1 = debug_int_2 = 30;
}

// clang-format off
qov_fn* const qov_function_pointers[QOV_SLOTS] = {
    quake_collision_check,     // 0
    vexmire_summon_read,       // 1
    vexmire_summon_collide,    // 2
    nullptr, nullptr,          // 3, 4
    break_point,               // 5
    nullptr, nullptr, nullptr, nullptr,  // 6 to 9
    auto_ani_on,               // 10
    nullptr,                   // 11
    disable_both_repel_flags,  // 12
    taunt_raise_my_life_bar,   // 13
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // 14 to 22
    gut_tumble_air_check,      // 23
    nullptr,                   // 24
    impale_him,                // 25
    nullptr, nullptr, nullptr, // 26 to 28
    fan_lift_prep,             // 29
    wait_for_backland_verb,    // 30
    nullptr, nullptr,          // 31, 32
    start_impale_bleeding,     // 33
    frimmel_propell_collision, // 34
    nullptr,                   // 35
    disable_supercharge,       // 36
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // 37 to 42 (42: the attacks' counter hook)
    slip_voice,                // 43
    electric_shaky_voice,      // 44
    nullptr, nullptr, nullptr, // 45 to 47
    vexmire_voice_call,        // 48
    drift_downwards,           // 49
    nullptr,                   // 50
    zero_my_hit_count,         // 51
    temp_vomit,                // 52
};
// clang-format on

void qov_call(s32 n) {
  // The number comes from a script: anything outside the table is ignored.
  if (n < 0 || n >= QOV_SLOTS) return;
  // An empty slot is skipped silently, so a script may call an unfilled number.
  if (qov_fn* fn = qov_function_pointers[n]) fn();
}

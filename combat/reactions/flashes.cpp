// flashes.cpp -- the effects started over a fighter by name from his player's effect bank (the
// hit flashes, the breaker flash, the blade clash), the pictures that float over a fighter and
// fade ("BREAKER"), the reaction clean-up script, and the boss's voice gap and intro wait.

#include "ai/drone/drone.h"
#include "combat/reactions/reactions.h"

#include "combat/roundend/roundend.h"
#include "combat/stance/stance.h"
#include "fight/camera/camera.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/script/rv_cmdscript.h"
#include "platform/os.h"
#include "particles/core/particle.h"
#include "particles/twod/pfx2d.h"
#include "scene/fxbank/pfxscript.h"
#include "scene/obj/rv_obj.h"

namespace {

// Indexed by the 0 or 1 that fx_player_of returns.
constexpr s32 FX_OWNER_OF_PLAYER[2] = {FX_OWNER_PLAYER_1, FX_OWNER_PLAYER_2};
constexpr pfx_field_id FX_PARAM_VECTOR = 0x202;
constexpr s32 BONE_WEAPON_ROOT = 0;
constexpr s32 TRIAL_FLASH_LOW = 0x1F, TRIAL_FLASH_MEDIUM = 0x1E, TRIAL_FLASH_HIGH = 0x1D;
constexpr s32 INTRO_WAIT_TICKS = 300;

void report_missing(const char* what, const char* name) {
#ifndef NDEBUG
  // Debug builds only: a missing effect or picture is skipped silently when NDEBUG is defined.
  OSReport("duelforge: %s \"%s\" is missing; skipped\n", what, name);
#else
  (void)what;
  (void)name;
#endif
}

// The effect started at the bone of the object: bound there, resumed.
bool start_effect_at(fx_handle handle, rvobj* obj, s32 bone) {
  if (!handle || !obj) return false;
  // Binding comes before the restart so that emission begins at the new bone and not where the
  // effect was last used. The bone is taken as given; a bone that comes from data must be tested
  // by the caller.
  fx_bind_emitter_to_obj_bone(handle, obj, bone);
  fx_restart_emit(handle);
  fx_resume_emit(handle);
  return true;
}

void open_flash(f32 height, s32 trial_state) {
  rvpdata_plyr* me = plyr_pdata;
  // Only a fighter marked open when hit flashes. The trial count goes up whether or not the effect
  // could be started, since the flash's result is not used.
  if (!me || !me->open_when_hit) return;
  fight_fx_im_hit_flash(fx_player_of(me), plyr_obj, 0, 0, height);
  SERVICE(stance_services, trial_increment_state_value)(me->plyr_num, trial_state, 0);
}

}  // namespace

// Any nonzero player number becomes 1 and a missing record 0, which keeps the result within the
// two-entry owner table.
s32 fx_player_of(const rvpdata_plyr* record) { return record && record->plyr_num != 0 ? 1 : 0; }

// With use_bone the height is ignored; without it the bone is. Returns 1 when the effect was
// started, otherwise 0.
s32 general_flash_fx(s32 player, rvobj* obj, const char* name, s32 bone, s32 use_bone, f32 height) {
  if (!obj || !name) return 0;
  const fx_handle handle = fx_by_owner(name, FX_OWNER_OF_PLAYER[player == 0 ? 0 : 1]);
  if (!handle) {
    report_missing("the effect", name);
    return 0;
  }
  if (use_bone) {
    // The bone comes from data: a bone the model lacks is skipped.
    if (!obj_bone(obj, bone)) {
      report_missing("the flash's bone for", name);
      return 0;
    }
    return start_effect_at(handle, obj, bone) ? 1 : 0;
  }
  // Over the root bone: the effect's emitter is bound there and raised to the height above the
  // floor.
  if (!start_effect_at(handle, obj, obj->root_bone)) return 0;
  RVVECTOR at;
  get_bone_world_pos(obj, obj->root_bone, &at);
  // The parameter is an offset from the bound bone, so the bone's own height is taken off: with
  // the floor at 0, a height of 5 and the root at 3, the offset is 2. The flash thus starts at the
  // same height over a standing or an airborne fighter.
  fx_set_param_v3(handle, FX_PARAM_VECTOR, 0.0f, g_game_info.bgnd.ground_height + height - at.y,
                  0.0f);
  return 1;
}

s32 fight_fx_im_hit_flash(s32 player, rvobj* obj, s32 bone, s32 use_bone, f32 height) {
  return general_flash_fx(player, obj, "hit_fx", bone, use_bone, height);
}

s32 fight_fx_im_hit_with_breaker_flash(s32 player, rvobj* obj, s32 bone, s32 use_bone, f32 height) {
  return general_flash_fx(player, obj, "breaker_hit_fx", bone, use_bone, height);
}

s32 flash_hit_at_bid(s32 bone) {
  // The height of 0 is a filler, as a flash at a bone does not read it.
  return fight_fx_im_hit_flash(fx_player_of(plyr_pdata), plyr_obj, bone, 1, 0.0f);
}

s32 flash_hit_at_bid_with_y(f32 height) {
  return fight_fx_im_hit_flash(fx_player_of(plyr_pdata), plyr_obj, 0, 0, height);
}

void low_flash_check() { open_flash(FLASH_LOW, TRIAL_FLASH_LOW); }
void medium_flash_check() { open_flash(FLASH_MEDIUM, TRIAL_FLASH_MEDIUM); }
void high_flash_check() { open_flash(FLASH_HIGH, TRIAL_FLASH_HIGH); }

// Prefers the fighter's first weapon as the place of the clash and falls back on his body when
// that weapon is gone or hidden.
void fight_fx_blades_clash(rvpdata_plyr* record) {
  if (!record) return;
  rvobj* target = nullptr;
  s32 bone = BONE_WEAPON_ROOT;
  if (record->active_moveset)
    if (rvobj* weapon = as_rvobj(item_check(&record->active_moveset->weapons[0]));
        weapon && !(weapon->frame_flags & RVOBJ_HIDDEN))
      target = weapon;
  if (!target) {
    target = as_rvobj(item_check(&record->obj));
    // The bone must change along with the target, since BONE_WEAPON_ROOT is meant for the weapon's
    // object.
    bone = BONE_BODY_CLASH;
  }
  // One test covers both targets; if the chosen object lacks the bone, none of the three effects
  // starts.
  if (!target || !obj_bone(target, bone)) return;
  const s32 player = fx_player_of(record);
  const style_table_row* table =
      record->active_moveset ? record->active_moveset->style_table.get() : nullptr;
  const u32* words = table ? static_cast<const u32*>(table->weapon[0].get()) : nullptr;
  for (const char* name : {"blade_flash", "blade_sparks", "blade_bouncy_sparks"}) {
    const fx_handle handle = fx_by_owner(name, FX_OWNER_OF_PLAYER[player]);
    if (!handle) {
      report_missing("the effect", name);
      // Each effect stands alone, so a missing one does not hold back the others.
      continue;
    }
    fx_bind_emitter_to_obj_bone(handle, target, bone);
    if (words) {
      // The description is an array of words, but the three from this index hold floats and are
      // read as such. Without a description the effect's vector parameter is left as it is.
      const f32* v = reinterpret_cast<const f32*>(words + WEAPON_DESC_EFFECT_WORD);
      fx_set_param_v3(handle, FX_PARAM_VECTOR, v[0], v[1], v[2]);
    }
    fx_resume_emit(handle);
  }
}

// ---- Pictures over a fighter
// ---------------------------------------------------------------------

rvpdata_screen_obj* display_image_by_plyr(sec_slot_handle slot, const char* name,
                                          plyr_info_struct* info, s32, f32 height) {
  // Returns null, with nothing left on screen, when the fighter, the name, the picture or the
  // fader process is lacking.
  rvobj* fighter = info ? info->obj.get() : nullptr;
  if (!fighter || !name) return nullptr;
  rvpdata_screen_obj* picture = load_named_2d_pfxobj(slot, 0, name, 0, IMAGE_LAYER);
  if (!picture) {
    report_missing("the picture", name);
    return nullptr;
  }
  // The point: bone 9 (the object's position when the model lacks it) at the given height above
  // the floor.
  RVVECTOR at = fighter->pos;
  if (obj_bone(fighter, BONE_HEAD)) get_bone_world_pos(fighter, BONE_HEAD, &at);
  // Only x and z come from the bone; the height is measured from the floor, so the picture does
  // not follow a crouch or a jump.
  at.y = g_game_info.bgnd.ground_height + height;
  RwV2d screen{0.0f, 0.0f};
  camera_get_screen_pos_from_world_pos(&at, &screen);
  const pfx2d_obj* sprite = picture->sprite.get();
  const s32 width = sprite ? sprite->texture_width : 0;
  // Centres the picture across the point: at screen x 320 a texture 128 wide starts at 256.
  // Without a sprite the width counts as 0 and the left edge sits on the point.
  picture->x = s32(screen.x) - width / 2;
  picture->y = s32(screen.y);
  rvhdr* data = nullptr;
  // The fader is what removes the picture in the end, so if its process cannot be made the picture
  // is destroyed at once.
  if (!_create_rvproc_generic_nostack(PID_IMAGE_FADER, PRIORITY_IMAGE_FADER, p_image_fader,
                                      sizeof(image_fader_pdata), &data)) {
    destroy_screen_obj(picture);
    return nullptr;
  }
  auto* d = reinterpret_cast<image_fader_pdata*>(data);
  // Held as an item so that image_fader_step can find out that the picture was destroyed
  // elsewhere.
  item_set(&d->picture, as_rvhdr(picture));
  d->side = s32(info->port);
  d->alpha = 255;
  d->hold = IMAGE_DRIFT_STEPS;
  return picture;
}

// One step of drift and fade; false means the work is over, because the picture is gone or has
// just been destroyed.
bool image_fader_step(image_fader_pdata* d) {
  auto* picture = reinterpret_cast<rvpdata_screen_obj*>(item_check(&d->picture));
  if (!picture) return false;
  picture->y -= 1;
  picture->x += d->side == 0 ? -1 : 1;
  // The picture drifts at full alpha until the hold runs out, then goes on drifting while it
  // fades.
  if (d->hold > 0) {
    --d->hold;
    return true;
  }
  // A remainder smaller than one step drops straight to 0, so alpha cannot go negative and wrap in
  // the u8 cast. With a step of 10, 25 becomes 15, and 15 becomes 0 rather than 5.
  d->alpha = d->alpha - IMAGE_ALPHA_STEP < IMAGE_ALPHA_STEP ? 0 : d->alpha - IMAGE_ALPHA_STEP;
  pfx_2d_obj_set_alpha(picture, u8(d->alpha));
  if (d->alpha > 0) return true;
  destroy_screen_obj(picture);
  return false;
}

f32 p_image_fader() {
  auto* d = reinterpret_cast<image_fader_pdata*>(apdata);
  // Gives -1 when there is nothing more to fade, otherwise the ticks until the next step.
  if (!d || !image_fader_step(d)) return -1.0f;
  return f32(IMAGE_STEP_TICKS);
}

rvpdata_screen_obj* show_breaker_over(rvpdata_plyr* record) {
  if (!record || !record->plyr_info) return nullptr;
  rvobj* obj = as_rvobj(item_check(&record->obj));
  // The flash and the picture are independent: the picture is still tried when the effect is
  // missing.
  fight_fx_im_hit_with_breaker_flash(fx_player_of(record), obj, 0, 0, FLASH_HIGH);
  rvpdata_screen_obj* picture =
      display_image_by_plyr(SLOT_FIGHT_ART, "BREAKER", record->plyr_info, 0, FLASH_HIGH);
  const rvpdata_plyr* breaker = record->his_pdata;
  // The record is the fighter whose attack was broken, so the breaker is his opponent. If that
  // opponent has no breakers left, the picture turns dark red.
  if (picture && breaker && breaker->combo_breakers_left == 0)
    if (pfx2d_obj* sprite = picture->sprite.get()) {
      for (pfx2d_vertex& v : sprite->vertices) {
        v.r = 128;
        v.g = 0;
        v.b = 0;
        v.a = 255;
      }
      sprite->geometry_flag = 1;
    }
  return picture;
}

// ---- The reaction clean-up
// ------------------------------------------------------------------------

void run_reaction_cleanup_function(rvpdata_plyr* record) {
  if (!record || !record->char_record || !record->char_record->reaction_cleanup_function) return;
  // The script function works on the current-fighter globals, so they are pointed at this record
  // for the call and put back afterwards; the caller may be running for the other fighter.
  rvpdata_plyr* saved_me = plyr_pdata;
  rvpdata_plyr* saved_him = his_pdata;
  rvobj* saved_obj = plyr_obj;
  rvobj* saved_his_obj = his_obj;
  rvobj* me_obj = as_rvobj(item_check(&record->obj));
  rvobj* opp_obj = record->his_pdata ? as_rvobj(item_check(&record->his_pdata->obj)) : nullptr;
  plyr_pdata = record;
  his_pdata = record->his_pdata;
  plyr_obj = me_obj;
  his_obj = opp_obj;
  // The call needs both fighters' objects alive and a loaded script. When it is skipped, the
  // globals are still restored below.
  if (me_obj && opp_obj && record->script) {
    // On the global interpreter, the fighter its parameter; the active interpreter comes back.
    const u32 parameter = addr_to_word(record);
    cmdscript_call(record->script, record->char_record->reaction_cleanup_function, 1, &parameter);
  }
  plyr_pdata = saved_me;
  his_pdata = saved_him;
  plyr_obj = saved_obj;
  his_obj = saved_his_obj;
}

// ---- The boss
// ---------------------------------------------------------------------------------------

s32 intro_tap_out = 0;

s32 can_big_boss_make_special_vo_call(s32 gap) {
  DroneAI* ai = my_drone_ai();
  const s32 now = exec_tick_ctr;
  // The gap must have fully passed: a call granted at tick 100 with a gap of 60 stores 160, and
  // the next is granted from tick 161. A refused call leaves the stored tick alone, so asking
  // often does not lengthen the wait.
  if (s32(ai->boss_voice_state) < now) {
    ai->boss_voice_state = now + gap;
    return 1;
  }
  return 0;
}

void big_boss_wait_for_intro() {
  // Sleeps a tick at a time so that a tap is noticed within one tick; without one the wait lasts
  // 300 ticks. The flag is not cleared on entry, so a tap made before the call ends the wait at
  // once.
  for (s32 t = 0; t < INTRO_WAIT_TICKS && !intro_tap_out; ++t) rvproc_sleep(1.0f);
  // Cleared on the way out so that this tap does not cut short the next intro.
  intro_tap_out = 0;
}

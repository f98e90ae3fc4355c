// hero.cpp -- the hero's own model in a mission's arena: loaded beside the human's fighter, a
// script process of its own (pid 0x9007) for the opening scene, the transform into the fighter at
// the first round start and back into the hero when the mission is passed, each in a burst of the
// transform effects on the model's bones.

#include "adventure/hero/hero.h"
#include "adventure/mission/mission.h"
#include "adventure/mission/mission_local.h"
#include "audio/game/game_sound.h"
#include "combat/stance/stance.h"
#include "fight/camera/camera.h"
#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "fight/round/round.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/script/rv_cmdscript.h"
#include "platform/os.h"
#include "scene/anim/rv_anim.h"
#include "scene/fxbank/pfxscript.h"
#include "scene/light/light.h"
#include "scene/obj/rv_obj.h"
#include "scene/pfx/rv_particle.h"

namespace {

// Swaps the human's fighter for a separate hero model and back, with two processes cooperating in
// each direction. The loader hides the fighter, gives the model an animation and a script process,
// and keeps their handles in the mission record, where later steps look them up again. One process
// plays its half of the animation, moves the other into a finishing entry, and keeps its own
// animation stepping until that entry is left. The flow functions start the first process and wait
// the same way. Each transform entry must therefore end by jumping to another entry, even when it
// had nothing to do, or its waiter would not wake.
constexpr s32 HERO_SCRIPT_PRIORITY = 31;
constexpr s32 TRANSFORM_SOUND = 0x15EF;
constexpr s32 TRANSFORM_FX_OBJ_ID = 0x6015;
constexpr s32 TRANSFORM_FX_BONE = 16;  // the bone the first emitter's new object is placed at
// The emitters 1 to 10 of each transform effect ride these bones of the object.
constexpr s32 kTransformBones[10] = {0, 20, 21, 24, 25, 4, 5, 10, 11, 9};
constexpr const char* kTransformEffects[2] = {"hero_transform_smoke", "hero_transform_explode"};
constexpr f32 HERO_SCALE = 1.1f;
constexpr u32 TRANSFORM_BLEND_FLAGS = 67;
constexpr u32 IDLE_BLEND_FLAGS = 64;
// Both directions meet at this frame of the hero's clip: going into the fighter it plays on from
// 32, coming back it starts at 32 and plays down to 0.
constexpr f32 HERO_TRANSFORM_FRAME = 32.0f;
// The fighter's clip is entered at 63 on the way in; on the way back it runs from 105 down to 63,
// a span of 42 frames.
constexpr f32 FIGHTER_TRANSFORM_FIRST = 63.0f, FIGHTER_TRANSFORM_LAST = 105.0f;
// The fighter is parked here while the hero stands in the arena.
constexpr RVVECTOR PARKED_FIGHTER = {4000.0f, 0.0f, 4000.0f};

// Accepts a null record, so callers can pass current_mission() straight in and test just the
// result.
rvobj* hero_object(const mission_state_t* m) {
  return m ? as_rvobj(item_check(&m->hero_obj)) : nullptr;
}
rvproc* live_proc(const item& it) { return reinterpret_cast<rvproc*>(item_check(&it)); }
rvpdata_anim* anim_of(rvproc* p) {
  return p ? reinterpret_cast<rvpdata_anim*>(pdata_of_proc(p)) : nullptr;
}
rvpdata_plyr* human_fighter(const mission_state_t* m) {
  return m && m->human ? m->human->pdata.get() : nullptr;
}
rvobj* object_of(const rvpdata_plyr* f) { return f ? as_rvobj(item_check(&f->obj)) : nullptr; }
rvproc* fighter_proc(const rvpdata_plyr* f) { return f ? live_proc(f->own_proc) : nullptr; }
anim_script* bgnd_entry(s32 n) { return bgnd_animations[n].get(); }
// The handle of emitter n of an effect.
fx_handle emitter_handle(fx_handle effect, s32 n) {
  // Bits 14 and 15 are cleared and refilled with the emitter kind, and n is added from bit 16 up,
  // so emitter 3 adds 0x30000. The number is only OR-ed in, so the effect's handle must have those
  // upper bits clear.
  return (effect & ~(3u << 14)) | FX_KIND_EMITTER << 14 | u32(n) << 16;
}

// Sleeps a tick at a time while `p` still runs `entry`; at once without a stack to sleep on.
void wait_while_in(rvproc* p, rvproc_entry* entry) {
  // Liveness is tested before the entry is read. The wait ends as soon as the process jumps to
  // another entry, not when the process itself ends.
  while (p && rvproc_lives(p) && p->entry.get() == entry && aproc && rvproc_has_stack(aproc))
    rvproc_sleep(1.0f);
}

// Copies position and angles but not scale, so the hero keeps his 1.1 when he takes over the
// fighter's place.
void copy_place(rvobj* to, const rvobj* from) {
  RVVECTOR v;
  obj_get_pos(from, &v);
  obj_set_pos(to, &v);
  obj_get_ang(from, &v);
  obj_set_ang(to, &v);
}

}  // namespace

bool mission_hero_is_own_character(s32 character) {
  return character == HERO_OWN_CHARACTER_A || character == HERO_OWN_CHARACTER_B;
}

void pw_tarvel_trial_monk(rvproc*) {
  // The running process is the script's, but the animation belongs to another process, so its data
  // is looked up through the handle at each wake. A vanished animation process gives null rather
  // than an old pointer.
  const mission_state_t* m = current_mission();
  current_anim_pdata = m ? anim_of(live_proc(m->hero_anim_proc)) : nullptr;
}
// Cleared on sleep so that commands run by other processes do not act on the hero's animation.
void ps_tarvel_trial_monk(rvproc*) { current_anim_pdata = nullptr; }

// Places the model loaded for the mission beside the fighter and gives it its processes.
void trial_place_monk(mission_state_t* m, rvproc* anim_proc) {
  rvpdata_anim* a = anim_of(anim_proc);
  rvobj* hero = a ? as_rvobj(item_check(&a->obj)) : nullptr;
  if (!hero) return;
  xfer_proc(anim_proc, p_animate);
  item_set(&m->hero_anim_proc, &anim_proc->hdr);
  // Taking over the fighter's light flags keeps the two bodies lit alike, so the swap does not
  // show as a change of lighting.
  if (const rvobj* fighter = object_of(human_fighter(m))) hero->light_flags = fighter->light_flags;
  // Without a start row the model stays where the loader put it; the remaining set-up still runs.
  if (round_start_row* row = SERVICE(round_services, bgnd_start_row)(mission_human_number())) {
    obj_set_pos(hero, &row->pos);
    obj_set_ang(hero, &row->angles);
  }
  const RVVECTOR scale = {HERO_SCALE, HERO_SCALE, HERO_SCALE};
  obj_set_scale(hero, &scale);
  hero->frame_flags &= u8(~RVOBJ_PIN_BONE);
  item_set(&m->hero_obj, as_rvhdr(hero));
  insert_ground_me_rvobj(hero);
  hero->behaviour |= RVOBJ_GROUNDED | RVOBJ_PULL_DOWN;
  // Refreshed after place, scale and flags are all set, so the object's derived state reflects
  // them together.
  update_rvobj(hero);
  rvproc* script =
      _create_rvproc_generic_bigstack(PID_HERO_SCRIPT, HERO_SCRIPT_PRIORITY, p_idle, 0, nullptr);
  // If this process cannot be made, the hero still stands and animates, but
  // mission_transform_into_player finds no script and skips the transform.
  if (script) {
    set_process_as_scriptable(script);
    script->wake_hook = pw_tarvel_trial_monk;
    script->sleep_hook = ps_tarvel_trial_monk;
    item_set(&m->hero_script_proc, &script->hdr);
  }
  // The animated face texture for lip sync is made with the hero's model in the regions; until
  // that maker exists the hero has none and lip sync on him skips its texture.
}

// The record is fetched again after the load because the mission can end during that wait, which
// would leave the first pointer stale. The fighter is hidden only once a model process exists.
void trial_load_monk() {
  mission_state_t* m = current_mission();
  if (!m || !m->human || mission_hero_is_own_character(m->human->character)) return;
  rvproc* anim_proc = load_hero_model(bgnd_entry(BGND_HERO_IDLE));
  m = current_mission();  // the load waits for the art
  if (!m) return;
  // Without the hero's model the fighter stays in view: nothing would stand in his place.
  if (!anim_proc) return;
  if (rvobj* fighter = object_of(human_fighter(m))) fighter->frame_flags |= RVOBJ_HIDDEN;
  trial_place_monk(m, anim_proc);
}

void trial_show_monk(s32 show) {
  rvobj* hero = hero_object(current_mission());
  if (!hero) return;
  if (show)
    unhide_obj(hero);
  else
    hide_obj(hero);
}

rvobj* trial_get_monk() { return hero_object(current_mission()); }

void start_hero_transform_effect(rvobj* obj) {
  if (!obj) return;
  for (const char* name : kTransformEffects) {
    // An effect that cannot be started is skipped and the other one still plays.
    const fx_handle effect = fx(name);
    pfx* p = pfx_from_handle(effect);
    if (!p) continue;
    // Emitter 0 gets an object of its own, set once at the bone's world position, so it stays
    // there while emitters 1 to 10 follow the moving body.
    if (rvobj* holder = pfx_bind_emitter_num_to_new_obj(p, TRANSFORM_FX_OBJ_ID, 0)) {
      RVVECTOR at{};
      get_bone_world_pos(obj, TRANSFORM_FX_BONE, &at);
      obj_set_pos(holder, &at);
      update_rvobj(holder);
    }
    fx_restart_emit(emitter_handle(effect, 0));
    // Emitter numbers start at 1 and the bone table at 0, so emitter 1 rides bone 0 and emitter 10
    // rides bone 9. Each is bound before its restart, so that it emits from the bone from the
    // start.
    for (s32 n = 1; n <= 10; ++n) {
      pfx_bind_emitter_num_to_obj_bone(p, obj, kTransformBones[n - 1], n);
      fx_restart_emit(emitter_handle(effect, n));
    }
  }
}

// ---- Into the fighter ---------------------------------------------------------------------------

f32 p_transform_into_player() {
  // Runs in the hero's script process. Without a model or a fighter it drops straight to p_idle,
  // which also releases mission_transform_into_player.
  mission_state_t* m = current_mission();
  rvproc* anim_proc = m ? live_proc(m->hero_anim_proc) : nullptr;
  rvpdata_anim* a = anim_of(anim_proc);
  rvproc* fighter = fighter_proc(human_fighter(m));
  if (a && fighter) {
    a->cur.speed = 0.8f;
    // The model's process is idled because this function steps the animation itself; leaving it in
    // p_animate would have two processes driving one clip.
    xfer_proc(anim_proc, p_anim_idle);
    if (anim_script* half = bgnd_entry(BGND_HERO_TRANSFORM)) {
      transition_to_anim_script(a, half, TRANSFORM_BLEND_FLAGS, 0.05f);
      // The frame is set after the transition, which takes no start frame of its own.
      a->cur.frame = HERO_TRANSFORM_FRAME;
    }
    snd_req(TRANSFORM_SOUND);
    xfer_player_proc(fighter, p_finish_transform_player);
    // The fighter's process now does the visible swap. This loop keeps the hero moving through it
    // and ends when that process jumps on to its stance or dies.
    while (rvproc_lives(fighter) && fighter->entry.get() == p_finish_transform_player) {
      if (rvproc_lives(anim_proc)) advance_anim(a);
      rvproc_sleep(1.0f);
    }
  }
  jump_sleep(p_idle, 0.0f);
}

// Runs in the fighter's process while p_transform_into_player waits on it.
f32 p_finish_transform_player() {
  mission_state_t* m = current_mission();
  rvpdata_plyr* f = human_fighter(m);
  rvobj* obj = object_of(f);
  rvpdata_anim* a = f ? anim_of(live_proc(f->anim_proc)) : nullptr;
  rvobj* hero = hero_object(m);
  if (obj && a) {
    xfer_proc(live_proc(f->anim_proc), p_anim_idle);
    if (anim_script* half = bgnd_entry(BGND_FIGHTER_TRANSFORM))
      set_anim_script_frame(a, half, TRANSFORM_BLEND_FLAGS, FIGHTER_TRANSFORM_FIRST);
    // Only the position is taken from the hero; the fighter's angles stay as they were. He is
    // still hidden, so the move is not seen.
    if (hero) {
      RVVECTOR v;
      obj_get_pos(hero, &v);
      obj_set_pos(obj, &v);
    }
    start_hero_transform_effect(obj);
    shake_camera(3, 0.03f);
    // The effects get 15 ticks to build up before the bodies change, so that they cover the swap.
    rvproc_sleep(15.0f);
    RVVECTOR scale = {1.0f, 0.8f, 1.0f};
    obj_set_scale(obj, &scale);
    // Showing one body and hiding the other happen with no sleep between them, so no frame shows
    // both or neither.
    unhide_obj(obj);
    if (hero) hide_obj(hero);
    // Stops ten frames short of the clip's end, leaving the rest to the blend into the stance: a
    // last frame of 90 ends the loop at 80. Without a clip the loop is skipped.
    const f32 end = a->cur.anim ? anim_script_lastframe(a->cur.anim) - 10.0f : 0.0f;
    while (a->cur.anim && a->cur.frame < end) {
      advance_anim(a);
      // Height grows from 0.8 by 0.02 a tick and is capped at 1, so full height takes about ten
      // ticks.
      scale.y = scale.y + 0.02f > 1.0f ? 1.0f : scale.y + 0.02f;
      obj_set_scale(obj, &scale);
      rvproc_sleep(1.0f);
    }
    // The loop can end before the growth does, for instance at 0.88 after four ticks, so full
    // height is forced here.
    scale.y = 1.0f;
    obj_set_scale(obj, &scale);
    obj->motion &= u8(~RVOBJ_SCALE);
  }
  jump_sleep(j_exit_blend_stance, 0.0f);
}

// ---- Back to the hero ---------------------------------------------------------------------------

f32 p_transform_into_monk() {
  // Runs in the human fighter's process. Without the hero's script process the fighter plays his
  // half and returns to his stance with no swap.
  mission_state_t* m = current_mission();
  rvpdata_plyr* f = human_fighter(m);
  rvobj* obj = object_of(f);
  rvproc* anim_proc = f ? live_proc(f->anim_proc) : nullptr;
  rvpdata_anim* a = anim_of(anim_proc);
  rvproc* script = m ? live_proc(m->hero_script_proc) : nullptr;
  if (obj && a) {
    xfer_proc(anim_proc, p_anim_idle);
    if (anim_script* half = bgnd_entry(BGND_FIGHTER_TRANSFORM)) {
      transition_to_anim_script_frame(a, half, TRANSFORM_BLEND_FLAGS, 0.05f,
                                      FIGHTER_TRANSFORM_LAST);
      // Negative speed plays the clip backwards, which is why the loop below waits for the frame
      // to fall to 63 instead of rise to an end.
      a->cur.speed = -1.0f;
    }
    const RVVECTOR one = {1.0f, 1.0f, 1.0f};
    obj_set_scale(obj, &one);
    while (a->cur.anim && a->cur.frame > FIGHTER_TRANSFORM_FIRST) {
      advance_anim(a);
      rvproc_sleep(1.0f);
    }
    snd_req(TRANSFORM_SOUND);
    if (script) {
      xfer_proc(script, p_finish_transform_monk);
      while (rvproc_lives(script) && script->entry.get() == p_finish_transform_monk) {
        advance_anim(a);
        rvproc_sleep(1.0f);
      }
    }
  }
  jump_sleep(j_exit_blend_stance, 0.0f);
}

// Runs in the hero's script process while the fighter's process keeps the fighter's clip stepping.
f32 p_finish_transform_monk() {
  mission_state_t* m = current_mission();
  rvproc* anim_proc = m ? live_proc(m->hero_anim_proc) : nullptr;
  rvpdata_anim* a = anim_of(anim_proc);
  rvobj* hero = hero_object(m);
  rvpdata_plyr* f = human_fighter(m);
  rvobj* fighter = object_of(f);
  if (a && hero) {
    a->cur.speed = -0.8f;
    xfer_proc(anim_proc, p_anim_idle);
    if (anim_script* half = bgnd_entry(BGND_HERO_TRANSFORM))
      set_anim_script_frame(a, half, TRANSFORM_BLEND_FLAGS, HERO_TRANSFORM_FRAME);
    a->cur.speed = -0.8f;
    // Must come before the fighter is parked, or the hero would appear at the parking place
    // instead of where the fighter stood.
    if (fighter) copy_place(hero, fighter);
    update_rvobj(hero);
    // The effects ride the fighter because he is still the visible body.
    start_hero_transform_effect(fighter);
    shake_camera(3, 0.03f);
    rvproc_sleep(15.0f);
    // The camera process is idled before the fighter is moved away, so it cannot follow him to the
    // parking place.
    if (rvproc* camera = get_camera_proc()) xfer_proc(camera, p_idle);
    if (f) {
      hide_player(f, 1);
      const RVVECTOR zero{};
      if (fighter) {
        obj_set_pos(fighter, &PARKED_FIGHTER);
        obj_set_ang(fighter, &zero);
      }
      // The fighter's second object is parked as well, otherwise it would stay behind in the
      // arena.
      if (rvobj* second = as_rvobj(item_check(&f->look_obj))) {
        obj_set_pos(second, &PARKED_FIGHTER);
        obj_set_ang(second, &zero);
      }
    }
    unhide_obj(hero);
    while (a->cur.anim && a->cur.frame > 0.0f) {
      advance_anim(a);
      rvproc_sleep(1.0f);
    }
    // Speed is made positive again before p_animate takes over, or the idle would run backwards.
    a->cur.speed = 1.0f;
    xfer_proc(anim_proc, p_animate);
    if (anim_script* idle = bgnd_entry(BGND_HERO_IDLE))
      transition_to_anim_script(a, idle, IDLE_BLEND_FLAGS, 0.1f);
  }
  jump_sleep(p_idle, 0.0f);
}

// ---- The round's transforms, from the flow ------------------------------------------------------

void mission_transform_into_player(mission_state_t* m) {
  // Needs a non-null record. The hero_transformed test keeps later rounds from repeating the
  // transform.
  rvproc* script = live_proc(m->hero_script_proc);
  if (script && hero_object(m) && !m->hero_transformed) {
    xfer_proc(script, p_transform_into_player);
    wait_while_in(script, p_transform_into_player);
  }
  // The wait can outlast the mission, so the record is fetched again before it is written.
  if ((m = current_mission())) m->hero_transformed = 1;
}

void mission_transform_into_monk(mission_state_t* m) {
  if (hero_object(m)) {
    if (rvproc* fighter = fighter_proc(human_fighter(m))) {
      xfer_player_proc(fighter, p_transform_into_monk);
      wait_while_in(fighter, p_transform_into_monk);
    }
  }
  if ((m = current_mission())) m->hero_transformed = 1;
}

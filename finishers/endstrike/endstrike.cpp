// endstrike.cpp -- the finisher process: the three starts, the world's preparation, the scene
// fade, the sequence that acts the finisher out in both fighters' scripts, the finisher camera,
// the end and the closing sound.

#include "finishers/endstrike/endstrike.h"

#include "arenas/bgnd/bgnd.h"
#include "audio/game/game_sound.h"
#include "combat/hits/hits.h"
#include "fight/camera/camera.h"
#include "fight/game/game_info.h"
#include "fight/round/round.h"
#include "kernel/file/rv_fileinfo.h"
#include "kernel/proc/rv_services.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/section/section.h"
#include "platform/os.h"
#include "scene/display/display.h"
#include "scene/render/render.h"

SERVICE_TABLE_DEFINE(endstrike_services, ENDSTRIKE_SERVICES, finishers_endstrike);

// Set by finisher_start from the performer's player number; the load, the unload and the wait all
// use this one handle, so they must agree on it.
sec_slot_handle endstrike_anim_slot;
anim_script* endstrike_anim_script;
// Holds the start sound from start_chores until play_final_endstrike_music stops it; 0 means there
// is nothing to stop.
hsl_sound_handle endstrike_loop_sound;

namespace {

#define SVC(entry) SERVICE(endstrike_services, entry)

constexpr s32 PID_LENS_FLARES = 0x3019, PID_GUSHERS = 0x501b, PID_PROJECTILES = 0x2026;
constexpr s32 PID_PARTNER_PROCS[2] = {0xc028, 0xc029};
// Character numbers for which init_endstrike_world returns 0 before it changes anything but its
// two flags.
constexpr s32 REFUSED_CHARACTERS[] = {2, 13};
// The partner character's self-finisher camera, by partner in front and 50 Hz.
constexpr s32 PARTNER_CAMERA_ENTRY[2][2] = {{36, 39}, {38, 40}};
constexpr s32 PRIORITY_ENDSTRIKE_CAM = 31;

// Whether init_endstrike_world pushed the finisher's game state for the finisher that runs: the
// end pops only what was pushed, so a refused start leaves the fight's own state on the stack.
bool state_pushed;
// The finisher state (the program image lies in console memory, so scripts can hold its address).
endstrike_state the_state;
// Whether the finisher that runs was accepted: the end moves the victim's processes only then.
bool accepted;

endstrike_state* state() { return get_endstrike_state_ptr(); }
bool is_pal() { return rv_refresh_rate() == 50; }
// Tests performer and self-finisher functions, where 0 and -1 both mean none. A victim function is
// compared with -1 alone, because 0 is valid there and means that he runs no script.
bool function_set(s32 f) { return f != 0 && f != -1; }
// Reduces the field to exactly 0 or 1, since the result indexes PARTNER_CAMERA_ENTRY and is
// compared with the finisher's number.
s32 partner_in_front(const rvpdata_plyr* r) { return r->sidekick_active != 0 ? 1 : 0; }
rvproc* live_proc(const item& it) { return reinterpret_cast<rvproc*>(item_check(&it)); }

// Flips the animation's mirror bit and the object's together so that the two stay in step. It is
// an exclusive or, so a second call undoes the first.
void toggle_mirror(rvpdata_anim* anim, rvobj* obj) {
  if (anim) anim->cur.flags ^= ANIM_MIRROR;
  if (obj) obj->frame_flags ^= RVOBJ_FLIPPED;
}

void clear_behaviour(u8 flags) {
  for (rvobj* obj : {plyr_obj, his_obj})
    if (obj) obj->behaviour &= u8(~flags);
}

constexpr u8 RELEASE_FLAGS =
    RVOBJ_GROUNDED | RVOBJ_PUSH_APART | RVOBJ_HEAD_TRACK | RVOBJ_TIGHTROPE | RVOBJ_FACE_OPPONENT;

// Runs function f of the script in the running process's interpreter, with the state's address
// as parameter 1, to its end.
void run_with_state(cmo* script, s32 f) {
  // Runs in the interpreter of the calling process, so it must be called from a process that has
  // one; without a script or an interpreter it does nothing.
  cmdscript* s = active_cmdscript;
  if (!script || !s) return;
  // Function numbers count from 1: a script of 40 functions accepts 1 to 40, while 0, -1 and 41
  // are reported and not run.
  if (f < 1 || f > script->function_count) {
    OSReport("duelforge: a finisher names function %d of %s, which it lacks\n", f, script->name);
    return;
  }
  cmdscript_reset_stack();
  cmdscript_set_parameters(s, 1, addr_to_word(state()));
  cmdscript_setup_execution(script, f);
  cmdscript_execute(script);
}

// The arena's finisher routine of the current level, only when level row 0 names one too.
void run_arena_hook() {
  const bgnd_data_table_row* row = bgnd_data_row();
  const bgnd_level_row* level = bgnd_level();
  if (!row || !row->levels || !level) return;
  if (row->levels.get()[0].endstrike_routine == 0 || level->endstrike_routine == 0) return;
  // The routine number belongs to the arena's script, not to the fighter's, and the routine gets
  // the same state address as the finisher functions.
  run_with_state(g_game_info.bgnd.bgnd_script.get(), level->endstrike_routine);
}

// The finisher camera: the animation prepared with the camera held at its end afterwards, and
// the process that runs it.
void start_camera(anim_script* camera) {
  // Written even when the entry is null, so the global does not keep the camera of an earlier
  // finisher.
  endstrike_anim_script = camera;
  if (!camera) return;
  // The preparation comes before the process exists, because p_endstrike_cam only places and runs
  // what was prepared here.
  SVC(camera_init_animation)(camera, p_animate_and_freeze);
  _create_rvproc_generic_tinystack(PID_ENDSTRIKE_CAM, PRIORITY_ENDSTRIKE_CAM, p_endstrike_cam, 0,
                                   nullptr);
}

// The arena's busy processes, impaled weapons and projectiles gone, the reaction clean-ups, the
// music stopped, the start sound and the side flag.
void start_chores(s32 sound) {
  destroy_rvprocs_pid(PID_LENS_FLARES);
  destroy_rvprocs_pid(PID_GUSHERS);
  for (plyr_info_struct& info : g_game_info.players)
    if (rvpdata_plyr* r = info.pdata.get()) SERVICE(round_services, unimpale_victim)(r);
  // The projectile processes go first and the counts of lodged projectiles are zeroed after them,
  // so no count outlives its projectiles.
  destroy_rvprocs_pid(PID_PROJECTILES);
  for (plyr_info_struct& info : g_game_info.players)
    if (rvpdata_plyr* r = info.pdata.get()) r->lodged_projectiles = 0;
  for (plyr_info_struct& info : g_game_info.players) {
    rvpdata_plyr* r = info.pdata.get();
    if (r && r->char_record && r->char_record->reaction_cleanup_function != 0)
      SERVICE(hits_services, run_reaction_cleanup_function)(r);
  }
  stop_tunes();
  endstrike_loop_sound = snd_req(sound);
  // The one state field that init_endstrike_world leaves alone. The paired animation and the
  // camera mirroring read it, so the chores must run before either.
  state()->side = SVC(is_a_to_the_right_of_b)(plyr_obj, his_obj) ? 1 : 0;
}

// The refused start: the kind back to 0 and straight to the end.
[[noreturn]] void refuse() {
  // The end still runs after a refusal, but with both flags false it neither moves the victim's
  // processes nor pops a game state.
  g_game_info.endstrike_kind = ENDSTRIKE_NONE;
  jump_sleep(end_of_endstrike, 0.0f);
}

[[noreturn]] void finisher_start(s32 kind) {
  const bool second = kind == ENDSTRIKE_SECOND;
  // Set before init_endstrike_world, which reads the kind to choose how the performer is made
  // ready.
  g_game_info.endstrike_kind = kind;
  if (!init_endstrike_world()) refuse();
  const endstrike_info* info = endstrike_info_of(plyr_pdata);

  endstrike_anim_slot =
      plyr_pdata->plyr_num == 0 ? ENDSTRIKE_SLOT_PLAYER_1 : ENDSTRIKE_SLOT_PLAYER_2;
  // Empties the slot of all its files before the new section goes in; against the partner
  // character the slot is left as it is.
  if (his_pdata->character != CHAR_PARTNERS) {
    if (const s32 n = get_slot_file_count(endstrike_anim_slot); n > 0)
      unload_section_slot_file(endstrike_anim_slot, n);
  }
  // The bundle must be loaded before the lookup by name, which searches for the finisher's section
  // in it.
  if (rv_file_table* bundle = SVC(finisher_bundle)()) load_ssf(bundle);
  const char* section = info ? (second ? info->section_2 : info->section_1).get() : nullptr;
  // The section's animations go into the performer's own table from entry 35 on. That is where the
  // sequence later finds the paired opening, so the entry must not be read before the load is
  // done.
  if (rv_file_info* file = section ? find_section_by_name(section) : nullptr)
    add_anim_section_async(
        endstrike_anim_slot, file,
        reinterpret_cast<addr32<void>*>(&plyr_pdata->anims[ENDSTRIKE_ANIM_ENTRY]),
        u16(PLYR_CHAR_ANIMS - ENDSTRIKE_ANIM_ENTRY), 1, 0);
  else if (section)
    OSReport("duelforge: the finisher section %s is not in the finisher bundle\n", section);

  // The fade sleeps for about 30 ticks while the section loads in the background; the wait after
  // the chores covers whatever is left of the load.
  fade_endstrike_screen();
  start_chores(SND_ENDSTRIKE_START);
  wait_for_slot_load(endstrike_anim_slot);

  // Without a record the performer function becomes 0 and the victim function -1, and either value
  // alone keeps the sequence from running.
  const s32 performer_function = info ? (second ? info->performer_2 : info->performer_1) : 0;
  const s32 victim_function = info ? (second ? info->victim_2 : info->victim_1) : -1;
  // The partner character's first finisher needs partner 0 in front and his second needs partner
  // 1. With partner 1 in front, ENDSTRIKE_FIRST compares 1 with 0 and goes straight to the end.
  const bool wrong_partner =
      plyr_pdata->character == CHAR_PARTNERS && partner_in_front(plyr_pdata) != (second ? 1 : 0);
  if (function_set(performer_function) && victim_function != -1 && !wrong_partner)
    run_endstrike_sequence(performer_function, victim_function);
  jump_sleep(end_of_endstrike, 0.0f);
}

// The partner character's partner animation idle and his partner processes gone.
void end_partner(rvpdata_plyr* r) {
  if (!r || r->character != CHAR_PARTNERS) return;
  if (rvproc* anim = live_proc(r->sidekick_anim_proc)) xfer_proc(anim, p_anim_idle);
  destroy_rvprocs_pid(PID_PARTNER_PROCS[r->plyr_num == 0 ? 0 : 1]);
}

}  // namespace

endstrike_state* get_endstrike_state_ptr() { return &the_state; }

const endstrike_info* endstrike_info_of(const rvpdata_plyr* record) {
  if (!record || !record->char_record || record->char_record->finisher == 0) return nullptr;
  // The record is stored as a console address, so it is turned into a pointer here and then
  // checked against the bounds of the script's table data.
  const auto* info = word_to_addr<const endstrike_info>(record->char_record->finisher);
  const cmo* script = record->script;
  const u8* data = script ? reinterpret_cast<const u8*>(script->table_data.get()) : nullptr;
  const u8* p = reinterpret_cast<const u8*>(info);
  // The whole 60-byte record must fit. In 1000 bytes of table data an offset of 940 passes, as it
  // ends exactly at 1000, and 941 is reported. A missing script counts as out of range too.
  if (!data || p < data || p + sizeof(endstrike_info) > data + script->table_data_bytes) {
    OSReport("duelforge: character %d's finisher record runs past the end of his script\n",
             record->character);
    return nullptr;
  }
  return info;
}

// ---- Starts ----------------------------------------------------------------------------------

f32 start_endstrike() { finisher_start(ENDSTRIKE_FIRST); }
f32 start_2nd_endstrike() { finisher_start(ENDSTRIKE_SECOND); }

f32 start_suicide() {
  g_game_info.endstrike_kind = ENDSTRIKE_SELF;
  if (!init_endstrike_world()) refuse();
  fade_endstrike_screen();
  start_chores(SND_SELF_ENDSTRIKE_START);

  rvpdata_plyr* me = plyr_pdata;
  const endstrike_info* info = endstrike_info_of(me);
  const bool partner = me->character == CHAR_PARTNERS;
  const s32 front = partner ? partner_in_front(me) : 0;
  // Only the partner character with his second partner in front uses self_function_partner;
  // everyone else uses self_function.
  const s32 function = !info                   ? 0
                       : partner && front == 1 ? info->self_function_partner
                                               : info->self_function;
  // self_function must be set even when the partner's function was chosen: with self_function 0
  // and self_function_partner 12 nothing runs.
  if (!info || !function_set(info->self_function) || !function_set(function))
    jump_sleep(end_of_endstrike, 0.0f);

  if (!SVC(is_my_chest_to_screen)()) toggle_mirror(plyr_anim_pdata, plyr_obj);
  run_arena_hook();
  if (plyr_obj) plyr_obj->behaviour &= u8(~(RVOBJ_HEAD_TRACK | RVOBJ_TIGHTROPE | RVOBJ_PUSH_APART));
  if (plyr_obj) plyr_obj->extra |= RVOBJ_OFF_LINE;
  SERVICE(render_services, plyr_turn_off_mirrorguy)(me->plyr_num);
  SVC(plyr_turn_off_shadowbox)(me->plyr_num);
  // For the partner character the table gives 36 or 39 with the first partner in front and 38 or
  // 40 with the second, the latter of each pair at 50 Hz. Other characters use 47, or 48 at 50 Hz.
  const s32 entry = partner ? PARTNER_CAMERA_ENTRY[front][is_pal() ? 1 : 0]
                            : (is_pal() ? ENDSTRIKE_CAMERA_ENTRY_50HZ : ENDSTRIKE_CAMERA_ENTRY);
  start_camera(plyr_pdata->anims[entry].get());
  // Gives the new camera process a tick to start before the script function takes over this
  // process.
  rvproc_sleep(1.0f);
  // In a self-finisher the performer is also the victim, so script code that acts on the victim's
  // info word reaches him. It must follow init_endstrike_world, which stores the opponent there.
  state()->victim_info = state()->performer_info;
  run_with_state(plyr_pdata ? plyr_pdata->script : nullptr, function);
  jump_sleep(end_of_endstrike, 0.0f);
}

s32 init_endstrike_world() {
  // Both flags are cleared before the first return, so a refusal cannot inherit the values of an
  // earlier finisher.
  accepted = false;
  state_pushed = false;
  rvpdata_plyr* me = plyr_pdata;
  rvpdata_plyr* him = his_pdata;
  if (!me || !him) return 0;
  for (s32 c : REFUSED_CHARACTERS)
    if (me->character == c) return 0;

  if (g_game_info.endstrike_kind != ENDSTRIKE_SELF) {
    SVC(init_ground_move)();
    SVC(set_ani_speed)(1.0f);
    SVC(glitch_to_stance)(0.5f);
    SVC(xfer_idle_camera)();
  } else {
    SVC(face_opponent_now)();
    if (!SVC(is_my_chest_to_screen)() && plyr_obj) plyr_obj->frame_flags ^= RVOBJ_FLIPPED;
  }
  // At most one turn of each style: a fighter whose every style carries weapons stays in one.
  for (s32 n = 0; n < 3 && SVC(is_weapon_style)(me->active_moveset); ++n)
    SVC(advance_active_moveset)(me);

  endstrike_state* s = state();
  s->performer_info = me->plyr_info;
  s->performer_obj = plyr_obj;
  s->finisher_proc = aproc;
  s->performer_anim_proc = plyr_anim_proc;
  s->performer_anim = plyr_anim_pdata;
  s->performer = me;
  s->victim_info = him->plyr_info;
  s->victim_obj = his_obj;
  // Both processes are looked up again at each start and may be null; the check below the clearing
  // then refuses the finisher.
  rvproc* victim_proc = live_proc(me->his_proc);
  rvproc* victim_anim_proc = live_proc(him->anim_proc);
  s->victim_proc = victim_proc;
  s->victim_anim_proc = victim_anim_proc;
  s->victim_anim =
      victim_anim_proc ? reinterpret_cast<rvpdata_anim*>(pdata_of_proc(victim_anim_proc)) : nullptr;
  s->victim = him;
  // Only the three scratch ranges are zeroed. The scripts' ranges between them keep what the last
  // finisher left, so a script cannot count on zeros there.
  std::fill(std::begin(s->scratch_52), std::end(s->scratch_52), u8(0));
  std::fill(std::begin(s->scratch_132), std::end(s->scratch_132), u8(0));
  std::fill(std::begin(s->scratch_172), std::end(s->scratch_172), u8(0));
  if (!s->victim_proc || !s->victim_anim_proc || !s->victim_anim) return 0;

  // Pushed only after the last check that can refuse, so a return of 0 always means that nothing
  // was pushed.
  push_game_state(GAME_STATE_FINISHER);
  state_pushed = true;
  accepted = true;
  f_endstrike_finished = 0;
  SERVICE(render_services, plyr_turn_off_mirrorguy)(him->plyr_num);
  SVC(plyr_turn_off_shadowbox)(him->plyr_num);
  for (const item* extra : {&him->look_obj, &him->spare_obj})
    if (rvobj* obj = as_rvobj(item_check(extra))) obj->frame_flags |= RVOBJ_HIDDEN;
  SVC(start_gore2_update)();
  SVC(setup_screen_for_endstrike)();
  return 1;
}

void fade_endstrike_screen() {
  background_color = {0, 0, 0, 0};
  g_game_info.bgnd.sky_obj = nullptr;
  fog_on = 1;
  fog_type = 1;
  fog_distance = 0.0f;
  fog_color_real = {0.0f, 0.0f, 0.0f, 0.0f};
  turn_fog_on();
  // Without a camera the fog is still set, but the function returns at once and the caller does
  // not sleep.
  if (!Camera) return;
  f32 far = RwCameraGetFarClipPlane(Camera);
  // The step is fixed from the starting distance, which makes the fade linear. From 310 it is (310
  // - 10) / 30 = 10, reaching 10 after 30 ticks. A far plane already at 10 or nearer skips the
  // loop.
  const f32 step = (far - ENDSTRIKE_FAR_PLANE) / ENDSTRIKE_FADE_TICKS;
  while (far > ENDSTRIKE_FAR_PLANE) {
    // The clamp lands the last step exactly on the final plane, so rounding cannot carry it past.
    far = std::max(far - step, ENDSTRIKE_FAR_PLANE);
    RwCameraSetFarClipPlane(Camera, far);
    rvproc_sleep(1.0f);
  }
}

void run_endstrike_sequence(s32 performer_function, s32 victim_function) {
  constexpr u8 FREE = RVOBJ_FACE_OPPONENT | RVOBJ_HEAD_TRACK | RVOBJ_TIGHTROPE | RVOBJ_PUSH_APART;
  clear_behaviour(FREE);
  for (rvobj* obj : {plyr_obj, his_obj})
    if (obj) obj->motion &= u8(~RVOBJ_POS_VEL);
  plyr_pdata->block_disabled = 1;
  his_pdata->block_disabled = 1;
  if (plyr_obj && his_obj) {
    // Half a turn from the performer's yaw, so the two face each other: a performer at 0.5 radians
    // puts the victim at about 3.64.
    his_obj->ang.y = plyr_obj->ang.y + RV_PI;
    his_obj->motion |= RVOBJ_ANG_CHANGED;
  }
  SVC(two_player_animation_blend)
  (plyr_pdata->anims[ENDSTRIKE_ANIM_ENTRY].get(), 1, state()->side, 1.0f, 0.0f);
  if (!SVC(is_my_chest_to_screen)()) toggle_mirror(plyr_anim_pdata, plyr_obj);
  run_arena_hook();
  // Cleared a second time because the arena's routine has run in between and its script can change
  // the object.
  if (plyr_obj) plyr_obj->behaviour &= u8(~RVOBJ_HEAD_TRACK);
  if (his_obj) his_obj->behaviour |= RVOBJ_GROUNDED | RVOBJ_PULL_DOWN;
  start_camera(
      plyr_pdata->anims[is_pal() ? ENDSTRIKE_CAMERA_ENTRY_50HZ : ENDSTRIKE_CAMERA_ENTRY].get());
  rvproc_sleep(1.0f);

  // From here the victim is driven on his own: he is released, and his animation process is moved
  // to p_animate.
  endstrike_release_other_player();
  if (rvproc* anim = state()->victim_anim_proc.get()) xfer_proc(anim, p_animate);
  for (rvobj* obj : {plyr_obj, his_obj})
    if (obj) obj->behaviour |= RVOBJ_GROUNDED;

  if (victim_function != 0) {
    rvproc* victim = state()->victim_proc.get();
    cmdscript* vs = victim ? get_cmdscript_for_proc(victim) : nullptr;
    // The victim's interpreter is loaded from outside: the state address as its parameter and the
    // function number in next_function. call_endstrike_script_function picks both up when the
    // victim's process runs, so they must be set before the transfer.
    if (vs) {
      cmdscript_reset_stack_of(vs);
      cmdscript_set_parameters(vs, 1, addr_to_word(state()));
      vs->next_function = victim_function;
      xfer_player_proc(victim, call_endstrike_script_function);
      // With player 0 as the victim, the performer's function starts one tick later, which gives
      // the victim's process a turn first.
      if (state()->victim.get()->plyr_num == 0) rvproc_sleep(1.0f);
    }
  }
  // Only the performer's function is waited for; the victim's runs in its own process and can
  // still be going when this returns.
  run_with_state(plyr_pdata ? plyr_pdata->script : nullptr, performer_function);
}

f32 call_endstrike_script_function() {
  const rvpdata_plyr* performer = state()->performer.get();
  cmdscript* s = active_cmdscript;
  // The number is looked up in the performer's script, because the performer's record names both
  // functions; the victim's own script is not used.
  cmo* script = performer ? performer->script : nullptr;
  if (s && script && s->next_function >= 1 && s->next_function <= script->function_count) {
    // Read out of the frame before the stack is reset, then handed on as parameter 1 of the new
    // function.
    const u32 parameter = s->frame->w[3];
    cmdscript_reset_stack();
    cmdscript_set_parameters(s, 1, parameter);
    cmdscript_setup_execution(script, s->next_function);
    cmdscript_execute(script);
  } else if (s) {
    OSReport("duelforge: the finisher's victim function %d is not in the performer's script\n",
             s->next_function);
  }
  jump_sleep(player_sleep_forever, 0.0f);
}

f32 p_endstrike_cam() {
  const endstrike_state* s = state();
  rvobj* camera = as_rvobj(item_check(&camera_item));
  const rvobj* performer = s->performer_obj.get();
  if (camera && performer) {
    // Only the yaw is passed on, a quarter turn less than the camera's: a camera at 3.14 gives
    // about 1.57. Pitch and roll stay 0.
    const RVVECTOR angles = {0.0f, camera->ang.y - RV_PI / 2.0f, 0.0f};
    // Takes the performer's x and z but the arena's ground height, so the camera path does not
    // rise when he is off the ground.
    const RVVECTOR pos = {performer->pos.x, g_game_info.bgnd.ground_height, performer->pos.z};
    SVC(camera_set_animation_parent_angle)(&angles, 0);
    SVC(camera_set_animation_parent_position)(&pos);
  }
  // The camera path is mirrored when the performer stands on the right, following the same side
  // value as the paired animation.
  if (s->side == 1) SVC(camera_set_animation_mirror_plane)(2);
  SVC(camera_run_animation)(0);
  jump_sleep(player_sleep_forever, 0.0f);
}

f32 end_of_endstrike() {
  const endstrike_state* s = state();
  if (plyr_anim_proc) xfer_proc(plyr_anim_proc, p_anim_idle);
  if (accepted) {
    if (g_game_info.endstrike_kind != ENDSTRIKE_SELF) {
      // These pointers were stored at the start and the scripts have run since, so each process is
      // checked to be still alive before it is transferred.
      if (rvproc* anim = s->victim_anim_proc.get(); anim && rvproc_lives(anim))
        xfer_proc(anim, p_anim_idle);
      if (rvproc* victim = s->victim_proc.get(); victim && rvproc_lives(victim))
        xfer_player_proc(victim, player_sleep_forever);
      const plyr_info_struct* info = s->victim_info.get();
      if (info && info->character == CHAR_PARTNERS) end_partner(s->victim.get());
    } else {
      // Uses the performer's record, because in a self-finisher the state's victim record still
      // names the opponent.
      end_partner(plyr_pdata);
    }
  }
  reset_game_speed();
  // The flag goes up before the 60 ticks and the game state is popped after them, so whoever reads
  // the flag still finds the finisher's state pushed for that time.
  f_endstrike_finished = 1;
  rvproc_sleep(f32(ENDSTRIKE_END_TICKS));
  if (state_pushed) pop_game_state();
  state_pushed = false;
  // Does not return: the process sleeps on until something else transfers or destroys it.
  for (;;) rvproc_sleep(f32(ENDSTRIKE_END_TICKS));
}

void play_final_endstrike_music() {
  if (endstrike_loop_sound) snd_stop(endstrike_loop_sound);
  // Cleared so that a second call does not stop a handle that is no longer this finisher's.
  endstrike_loop_sound = 0;
  // Reads the kind, so it must be called before the kind is changed; any kind but the
  // self-finisher, 0 included, gets the ordinary close.
  snd_req(g_game_info.endstrike_kind == ENDSTRIKE_SELF ? SND_SELF_ENDSTRIKE_CLOSE
                                                       : SND_ENDSTRIKE_CLOSE);
}

// fighter_procs.cpp -- the fighters' processes (the fighter process's first body, the transfer of a
// fighter process into another body, the auxiliary process) and the random choice of a character.

#include "fight/fighter/fighter.h"
#include "kernel/math/mtrand2.h"
#include "kernel/script/rv_cmdscript.h"
#include "platform/os.h"
#include "scene/art/art.h"
#include "scene/pipes/pipes.h"
#include "scene/tracking/tracking.h"

// A fighter's process runs p_plyr_start once: it readies the record and object, waits a bounded
// time for the opponent, then jumps into the body that suits the mode of play and the control
// state. A separate process waits in p_plyr_aux for a fighter's object, then stays in p_plyr_aux2,
// which applies bleeding and drives the computer's watcher or the tick callback. Both rely on the
// current process's globals, such as plyr_pdata and plyr_obj. rnd_plyrs works on the player infos
// alone, whose costume flag p_plyr_start later reads.
f32 player_sleep_forever() { return 1.0f; }

// The script stack is emptied before the transfer, so the new body does not inherit calls the old
// one left unfinished. A process without script state is simply transferred.
void xfer_player_proc(rvproc* process, rvproc_entry* entry) {
  if (cmdscript* state = get_cmdscript_for_proc(process)) cmdscript_reset_stack_of(state);
  xfer_proc(process, entry);
}

// The pid picks the slot to wait for: PID_PLYR_AUX_PROC watches players[1], another pid
// players[0]. Until that object exists the test is repeated.
f32 p_plyr_aux() {
  const s32 opponent = aproc->pid == PID_PLYR_AUX_PROC ? 1 : 0;
  if (!g_game_info.players[opponent].obj) return 1.0f;
  jump_sleep(p_plyr_aux2, 0.0f);
}

f32 p_plyr_aux2() {
  rvpdata_plyr* record = plyr_pdata;
  // Either flag alone stops the bleeding, but the rest of the tick still runs.
  const bool round_goes_on = (g_game_info.flags[0] & GI0_ROUND_OVER) == 0 &&
                             (g_game_info.flags[1] & GI1_MATCH_DECIDED) == 0;
  // The rate is negated on its way to the damage service: 0.5 is passed as -0.5.
  if (record->bleed_rate != 0.0f && round_goes_on) {
    if (record->plyr_num == 0)
      SERVICE(fighter_services, damage_p1)(-record->bleed_rate);
    else
      SERVICE(fighter_services, damage_p2)(-record->bleed_rate);
  }
  if (record->computer_controlled == 1)
    SERVICE(fighter_services, drone_ai_watcher)(record);
  else if (record->tick_callback)
    record->tick_callback(record);
  return 1.0f;
}

void draw_random_character(plyr_info_struct* info, u32 costume_odds) {
  s32 character = 0;
  bool alt_costume = false;
  s32 draws = 0;
  // The loop is bounded so that a roster with nearly everything locked cannot hang it. Character
  // and costume are redrawn together, since the lock is asked about the pair.
  for (; draws < RANDOM_CHARACTER_DRAWS; ++draws) {
    character = randu0(CHARACTER_COUNT);
    alt_costume = randu0(costume_odds) == 0;
    if (!SERVICE(fighter_services, is_char_locked)(character, alt_costume ? 1 : 0)) break;
  }
  // A successful draw breaks out before the increment, so the count reaches the limit only when
  // every draw was locked. Character 0 in the plain costume is then taken without a lock check.
  if (draws == RANDOM_CHARACTER_DRAWS) {
    character = 0;
    alt_costume = false;
  }
  info->character = character;
  if (alt_costume)
    info->flags[0] |= PLYR_ALT_COSTUME;
  else
    info->flags[0] &= u8(~PLYR_ALT_COSTUME);
}

void rnd_plyrs() {
  for (plyr_info_struct& info : g_game_info.players) draw_random_character(&info, 4);
  // This comes after both draws, when the two choices are final.
  SERVICE(fighter_services, resolve_alternate_palettes)(&g_game_info.players[1]);
}

// ---- The start of a fighter process -------------------------------------------------------------

namespace {

// The reflection double's bones: bone i of the fighters' skeleton is the node tagged i + 1.
constexpr s32 SKELETON_BONES = 26;
constexpr s32 RVOBJ_TYPE_REFLECTION = 4;
constexpr s32 REFLECTION_SOBJ_PRIORITY = 6;
constexpr u32 ARENA_SHADOWS = 0x01, ARENA_MIRROR = 0x08;
// Keep this a whole number: the wait adds it up as an integer, so 0.5 would count as 0 and the
// wait could never time out.
constexpr f32 OPPONENT_WAIT_STEP = 2.0f;

// The extra entry stays zero after tags 1 to 26; build_bones_tbl is given no count.
struct skeleton_tags {
  s32 tags[SKELETON_BONES + 1];
};
constexpr skeleton_tags make_shadow_bones() {
  skeleton_tags t{};
  for (s32 i = 0; i < SKELETON_BONES; ++i) t.tags[i] = i + 1;
  return t;
}
constexpr skeleton_tags shadow_bones = make_shadow_bones();

s32 costume_of(const rvpdata_plyr* record) {
  return (record->plyr_info->flags[0] & PLYR_ALT_COSTUME) ? 1 : 0;
}

void make_reflection_double(rvpdata_plyr* record, rvobj* obj) {
  const u32 arena = SERVICE(render_services, get_bgnd_flags)();
  if (!g_game_info.bgnd.bgnd_loaded || !(arena & (ARENA_SHADOWS | ARENA_MIRROR))) return;
  rvobj* double_ = load_named_model_from_slot(PLAYER_CHAR_SLOT[record->plyr_num], "REFLECT",
                                              PID_PLYR_REFLECTION, 0);
  if (!double_) return;
  SetupShadowPlayerPipeline(nullptr);
  build_bones_tbl(double_, shadow_bones.tags);
  pull_bone_hierarchy_rvobj(double_);
  if (arena & ARENA_SHADOWS) insert_fgnd_rvobj(double_);
  // With shadows but no mirror, the double is kept for the shadow process yet not shown.
  if (!(arena & ARENA_MIRROR)) hide_obj(double_);
  double_->further_words[0] = RVOBJ_TYPE_REFLECTION;
  record->reflection_word = record->char_record->reflection_word[costume_of(record)];
  obj_create_sobjs(double_);
  if (rvsobj* first = obj_first_sobj(double_)) sobj_set_priority(first, REFLECTION_SOBJ_PRIORITY);
  item_set(&record->reflection_double, &double_->hdr);
  if (init_shadow(record, double_) && item_check(&record->shadow.box))
    create_shadow_proc(PID_SHADOW_OBJ_PLAYER_1 + record->plyr_num, record, obj, double_);
}

// The object word and the start-up function of the costume, for the object given.
void start_object(rvpdata_plyr* record, rvobj* obj) {
  const s32 costume = costume_of(record);
  obj->further_words[1] = u32(record->char_record->object_word[costume]);
  // A zero entry means the costume has no start-up function.
  if (const s32 f = record->char_record->startup_function[costume])
    cmdscript_call(record->script, f);
}

void start_head_tracking(rvpdata_plyr* record, rvobj* obj) {
  if (rvproc* p = create_rvproc_headtracking(PID_HEADTRACK_OPPONENT, obj, record))
    rv_insert_no_own(&p->hdr, &obj->attachments);
}

}  // namespace

f32 p_plyr_start() {
  rvpdata_plyr* record = plyr_pdata;
  rvobj* obj = plyr_obj;
  if (rvpdata_anim* state = plyr_anim_pdata) {
    set_root_and_obj_movement_weights(state, 0.0f, 1.0f);
    if (record->active_moveset)
      set_anim_script(state, record->active_moveset->anims[0], ANIM_MODE_LOOP);
  }
  make_reflection_double(record, obj);
  start_object(record, obj);

  // The xor maps 0 to 1 and 1 to 0. Being a reference, it shows what the other process fills in
  // during the sleeps.
  const plyr_info_struct& his_info = g_game_info.players[record->plyr_num ^ 1];
  s32 waited = 0;
  while (!(his_info.obj && his_info.pdata) && waited < OPPONENT_WAIT_TICKS) {
    rvproc_sleep(OPPONENT_WAIT_STEP);
    waited += s32(OPPONENT_WAIT_STEP);
  }
  if (his_info.obj && his_info.pdata) {
    // The opponent's process may be null even when his object and record exist.
    item_set(&record->his_proc, his_info.proc ? &his_info.proc->hdr : nullptr);
    record->his_pdata = his_info.pdata;
    record->his_obj = his_info.obj;
  } else {
    OSReport("duelforge: fighter %d's opponent was never made; he fights alone\n",
             record->plyr_num + 1);
  }
  pw_plyr();

  record->life_raise_factor = 1.0f;
  record->damage_multiplier = 1.0f;
  record->bgnd_reaction_override = -1;
  record->own_attack_reaction = NO_REACTION;
  record->finisher_style = 0;
  record->facial_damage = 0.0f;
  start_head_tracking(record, obj);
  if (record->char_record->flags & CHAR_HAS_SIDEKICK)
    if (rvobj* partner = plyr_pdata_get_sidekick_obj(record)) {
      // The start-up function is not handed an object, so plyr_obj points at the partner meanwhile
      // and is restored before the chores run.
      plyr_obj = partner;
      start_object(record, partner);
      start_head_tracking(record, partner);
      plyr_obj = obj;
    }
  SERVICE(fighter_services, player_initialize_chores)();

  // Puzzle mode is tested first, so it also overrides computer control.
  rvproc_entry* control;
  if (rv_mode_of_play() == MODE_OF_PLAY_PUZZLE)
    control = SERVICE(fighter_services, p_plyr_pz_fighter_start);
  else if (record->plyr_info->control_state == PLYR_CONTROL_COMPUTER)
    control = SERVICE(fighter_services, drone_start);
  else
    control = SERVICE(fighter_services, p_joy_start);
  jump_sleep(control, 0.0f);
}

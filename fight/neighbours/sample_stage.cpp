// sample_stage.cpp -- the sample stage as a mode, in the place of the fighter records until they
// are built: the sample arena (row 0 of the arena table) with the sample fighters read from the
// sample disc, the entries of the scene's and the sound's tables that read them, and the
// stand-ins of the attract mode, the select screen and the round loop, which start and show a
// fight on the arena.

#include <initializer_list>

#include "combat/lifebars/lifebars.h"
#include "df_sample_disc.h"
#include "fight/camera/camera.h"
#include "fight/collision/collision.h"
#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "fight/loading/loading.h"
#include "fight/loop/main_loop.h"
#include "fight/neighbours/neighbours.h"
#include "fight/neighbours/neighbours_local.h"
#include "fight/pads/pads.h"
#include "fight/round/round.h"
#include "frontend/menus/menus.h"
#include "kernel/file/rv_fileinfo.h"
#include "kernel/math/mtrand2.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/section/section.h"
#include "particles/core/particle.h"
#include "platform/dvd.h"
#include "platform/host.h"
#include "platform/os.h"
#include "platform/sdl/vi.h"
#include "scene/art/art.h"
#include "scene/cloth/cloth.h"
#include "scene/display/display.h"
#include "scene/fxbank/pfxscript.h"
#include "scene/light/light.h"
#include "scene/pfx/rv_particle.h"
#include "scene/pipes/pipes.h"
#include "scene/twod/twod.h"

namespace {

// Slots of the fighting memory scheme: each player's art, the auxiliary slot, the arena's art.
constexpr sec_slot_handle PLAYER_ART_SLOT[2] = {0x3000a, 0x4000a};
// Each player's shared art slot, which holds the textures of the fighter's effect bank, and the
// owner bits of that bank.
constexpr sec_slot_handle PLAYER_FX_SLOT[2] = {0x3000b, 0x4000b};
constexpr s32 PLAYER_FX_OWNER[2] = {FX_OWNER_PLAYER_1, FX_OWNER_PLAYER_2};
// The script slot that each player's effect bank is read into, and the bank.
constexpr s32 PLAYER_FX_SCRIPT_SLOT[2] = {16, 17};
constexpr const char* FIGHTER_FX_BANK = "fx_sample.rvb";
constexpr sec_slot_handle ANIM_SLOT = 0x50015;  // 0x50014 holds the load screen's pictures
constexpr sec_slot_handle ARENA_SLOT = 0x2001e;
constexpr s32 FIGHTER_OBJECT_ID[2] = {RVOBJ_ID_PLAYER_1, RVOBJ_ID_PLAYER_2};
// The stand-in's own processes take pids that no part of the game uses.
constexpr s32 PID_FIGHTER_ANIM = 0x5002, PID_FIGHTER_DIRECTOR = 0x7F10, PID_FIGHT_SOUNDS = 0x7F01;
constexpr s32 STAGE_ARENA = 0;  // the stage is the arena table's first row
// The light lists that light a fighter: the players' lights and the point lights.
constexpr u32 FIGHTER_LIGHTS = LIGHT_PLYR | LIGHT_POINT;
// The sample fight's characters: 0 for player 1, 2 for player 2.
constexpr s32 SAMPLE_FIGHT_CHARACTERS[2] = {0, 2};
// The sample fighter's character record as the sound banks read it: the first voice set's bank.
constexpr char_sound_banks FIGHTER_SOUNDS = {-1, SB_FIRST_VOICES, -1, -1};
// The bank lists a fight applies: the stage's, player 1's and player 2's early parts, then the
// whole in-game set.
constexpr s32 FIGHT_SOUND_LISTS[] = {14, 12, 13, 2};
constexpr s32 PERMANENT_SOUND_LIST = 0;
// Call rows of the director's sounds: a jogging footstep, a high whoosh.
constexpr s32 FOOT_JOG = 0, HIT_WHOOSH_HIGH = 7;

addr32<void> fighter_anims[SAMPLE_ANIM_COUNT];
load_context fx_context[2];  // of the fighters' effect banks, for as long as the mode lasts
sample_fighter fighters[2];
s32 configured_fighters = 2;
bool configured_directed = true;

// The stand-in's fighter record, as the shadows receive it.
rvpdata_plyr* fighter_record(sample_fighter* f) { return reinterpret_cast<rvpdata_plyr*>(f); }
sample_fighter* sample_record(rvpdata_plyr* r) { return reinterpret_cast<sample_fighter*>(r); }

}  // namespace

// ---- What the stage answers in the place of the arena and the fighter records ------------------
// A record that is not one of the stage's sample fighters is a fighter record made by
// create_player: the fighters' own answers hold for it.

namespace {

bool is_sample(rvpdata_plyr* record) {
  const sample_fighter* f = sample_record(record);
  return f >= fighters && f < fighters + 2;
}

// FNV-1a, 64 bits, over a run of bytes.
constexpr u64 FNV_OFFSET = 0xcbf29ce484222325ull;
void digest_bytes(u64* h, const void* data, size_t size) {
  const u8* b = static_cast<const u8*>(data);
  for (size_t i = 0; i < size; ++i) *h = (*h ^ b[i]) * 0x100000001b3ull;
}
template <typename T>
void digest_value(u64* h, const T& v) {
  digest_bytes(h, &v, sizeof v);
}

// A fighter's part of the digest of a run's final state: his record's state words and his
// position. The fighters are deleted when the fight is left, before the match's end is reported:
// each deletion keeps his part.
u64 fighter_digest(const plyr_info_struct& info) {
  u64 h = FNV_OFFSET;
  if (const rvpdata_plyr* r = info.pdata.get()) {
    digest_value(&h, r->state);
    digest_value(&h, r->secondary_state);
    digest_value(&h, r->previous_state);
  }
  if (const rvobj* obj = info.obj.get()) digest_value(&h, obj->pos);
  return h;
}
u64 fighter_digest_at_deletion[2] = {FNV_OFFSET, FNV_OFFSET};

// The count of matches the round loop had ended when the last sample fight was set up (-1
// before), and the attract cycle counter then (a restart of the attract sequence counts it).
s32 matches_at_set_up = -1;
s32 attract_cycle_at_set_up = 0;

}  // namespace

void sample_stage_delete_player(s32 player) {
  if (player < 0 || player > 1) return;
  // Only a sample fight's fighters are digested: outside one the record may still name the
  // fighters of an earlier start whose memory is gone.
  if (const plyr_info_struct& info = g_game_info.players[player];
      matches_at_set_up >= 0 && (info.obj || info.pdata))
    fighter_digest_at_deletion[player] = fighter_digest(info);
  if (fighters[player].obj) {
    TearDownShadow(fighter_record(&fighters[player]));  // its box, raster and texture
    fighters[player] = {};
    g_game_info.players[player].obj = nullptr;
  }
  delete_player(player);
}

bool sample_stage_render_player(s32 index, render_player* out) {
  sample_fighter* f = sample_fighter_of(index);
  if (!f) return plyr_render_player(index, out);
  *out = {reinterpret_cast<rvhdr*>(f), f->obj, f->obj, as_rvobj(item_check(&f->shadow.box)), true};
  return true;
}

shadow_block* sample_stage_shadow_block(rvpdata_plyr* record) {
  return is_sample(record) ? &sample_record(record)->shadow : plyr_shadow_block(record);
}
s32 sample_stage_player_index(rvpdata_plyr* record) {
  return is_sample(record) ? s32(sample_record(record) - fighters) : record->plyr_num;
}
s32 sample_stage_character(rvpdata_plyr* record) {
  return is_sample(record) ? 0 : record->character;
}

void sample_stage_limb_player(plyr_info_struct* info, limb_player* out) {
  *out = {};
  sample_fighter* f = info ? sample_fighter_of(info->plyr_num) : nullptr;
  if (!f) return plyr_limb_player(info, out);
  out->index = info->plyr_num;
  out->record = fighter_record(f);
  out->fighter = f->obj;
}

void sample_stage_limb_fighter(rvpdata_plyr* record, limb_fighter* out) {
  if (!is_sample(record)) return plyr_limb_fighter(record, out);
  sample_fighter* f = sample_record(record);
  *out = {f->limbs, &f->limb_process, nullptr, false};
}

const char_sound_banks* sample_stage_character_banks(s32 player) {
  return sample_fighter_of(player) ? &FIGHTER_SOUNDS : nullptr;
}

weapon_copy_pair (*standin_real_weapon_pair)(rvpdata_plyr* record, s32 k) = nullptr;
weapon_copy_pair sample_stage_weapon_pair(rvpdata_plyr* record, s32 k) {
  if (is_sample(record) || !standin_real_weapon_pair) return {};
  return standin_real_weapon_pair(record, k);
}

namespace {

// ---- The sample fighters ------------------------------------------------------------------------

// The director of a sample fighter: idle, then two steps, then a punch, round and round. Until
// move scripts drive the fighters, it also gives the choreography's moments their sounds and
// effects, as the moves will: a footstep as each foot lands, the dust ring round the feet while
// the fighter walks, the whoosh as the fist goes out, and the sparks from the fist from the moment
// it lands until it is drawn back.
struct director_pdata {
  rvhdr hdr;
  item anim;       // the fighter's animation state
  s32 player;      // 0 or 1
  s32 move;        // the animation playing
  s32 ticks_left;  // before the next one starts
};
constexpr s32 IDLE = 0, WALK = 1, PUNCH = 2;
constexpr f32 BLEND_RATE = 0.15f;
constexpr s32 MOVE_TICKS[SAMPLE_ANIM_COUNT] = {100, 64, 26};
// The life a punch takes from the opponent as its fist lands, as a hit would.
constexpr f32 SAMPLE_PUNCH_DAMAGE = 0.05f;

enum class cue_kind { footstep, whoosh, sparks_on, sparks_off };
struct choreography_cue {
  s32 move;
  f32 frame;  // played in the tick the animation reaches it
  cue_kind kind;
};
constexpr choreography_cue CUES[] = {
    {WALK, 16.0f, cue_kind::footstep},    {WALK, 32.0f, cue_kind::footstep},
    {PUNCH, 5.0f, cue_kind::whoosh},      {PUNCH, 9.0f, cue_kind::sparks_on},
    {PUNCH, 20.0f, cue_kind::sparks_off},
};

// Whether the slot's last step reached `frame` (stepping past the loop's end and round).
bool reached(const anim_slot& s, f32 frame) {
  return s.prev_frame <= s.frame ? s.prev_frame < frame && frame <= s.frame
                                 : frame > s.prev_frame || frame <= s.frame;
}

fx_handle fighter_fx(const director_pdata* d, const char* name) {
  return fx_by_owner(name, PLAYER_FX_OWNER[d->player]);
}

void start_move(director_pdata* d, rvpdata_anim* state, s32 move) {
  d->move = move;
  d->ticks_left = MOVE_TICKS[move];
  transition_to_anim_script(state, sample_animation(move), ANIM_MODE_LOOP, BLEND_RATE);
  state->cur.speed = 1.0f;
  const fx_handle dust = fighter_fx(d, "dust_ring");
  if (move == WALK) {
    fx_restart_emit(dust);
  } else {
    fx_pause_emit(dust);
  }
}

void play_cue(const director_pdata* d, cue_kind kind) {
  switch (kind) {
    case cue_kind::footstep: random_foot(FOOT_JOG); break;
    case cue_kind::whoosh: random_hit(HIT_WHOOSH_HIGH); break;
    case cue_kind::sparks_on:
      fx_restart_emit(fighter_fx(d, "sparks"));
      adjust_player_life(1 - d->player, -SAMPLE_PUNCH_DAMAGE);  // the hits' stand-in
      break;
    case cue_kind::sparks_off: fx_pause_emit(fighter_fx(d, "sparks")); break;
  }
}

// Runs every tick, after the fighter's animation process has stepped.
f32 p_sample_fighter_director() {
  auto* d = reinterpret_cast<director_pdata*>(apdata);
  auto* state = as_rvpdata_anim(item_check(&d->anim));
  if (!state) return -1.0f;
  if (d->ticks_left <= 0) {
    start_move(d, state, (d->move + 1) % SAMPLE_ANIM_COUNT);
  } else {
    for (const choreography_cue& cue : CUES)
      if (cue.move == d->move && reached(state->cur, cue.frame)) play_cue(d, cue.kind);
  }
  --d->ticks_left;
  return 1.0f;
}

// Feet on the floor: the bottom of each foot box.
const ground_coll_row sample_fighter_ground[] = {
    {10, {0.0f, -0.08f, 0.05f}, 0.0f},
    {11, {0.0f, -0.08f, 0.05f}, 0.0f},
    {-1, {0.0f, 0.0f, 0.0f}, 0.0f},
};

// The sash tied at the back of the belt: a knot held to the belt and five links that hang, swing
// and settle, pushed aside by the thighs (which run from the hips' joints to the calves').
constexpr s32 SASH_BONES = 6;
const cloth_param_row sample_sash[SASH_BONES] = {
    // tag, spring root, retention, gravity, -, contact damping, wind base and factor, softness, -
    {0x2041, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    {0x2042, 0.30f, 0.9f, 1.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f},
    {0x2043, 0.25f, 0.9f, 1.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f},
    {0x2044, 0.20f, 0.9f, 1.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f},
    {0x2045, 0.18f, 0.9f, 1.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f},
    {0x2046, 0.15f, 0.9f, 1.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f},
};
constexpr s32 LEFT_CALF = 7, RIGHT_CALF = 8;
constexpr f32 THIGH_RADIUS = 0.1f;

void tie_sash(rvobj* obj) {
  start_cloth_bones(obj);
  update_bone_hierarchy(obj);  // the world matrices the cloth starts from
  cloth_bones_init_by_tbl(obj, sample_sash, SASH_BONES);
  for (s32 calf : {LEFT_CALF, RIGHT_CALF}) {
    cloth_coll* thigh = insert_cloth_coll(obj, calf, THIGH_RADIUS);
    for (s32 i = 1; thigh && i < obj->cloth_bone_count; ++i)
      cloth_coll_insert_bone(thigh, &obj->cloth_bones.get()[i]);
  }
}

bool load_fighter(s32 player, bool directed) {
  rvobj* obj = load_named_model_for_player("fighter", player, FIGHTER_OBJECT_ID[player], 0);
  // The bone table also puts the fighter on the bone process's list, once.
  if (!obj || !build_bones_tbl(obj, sample_fighter_bones)) {
    OSReport("duelforge: the sample fighter cannot be read from fighter.sec\n");
    return false;
  }
  obj_create_sobjs(obj);
  specskin_initialize_clump(obj->clump[0]);
  limb_sever_hide_z_meat_chunks_all(obj);  // the cut faces show only once a limb is severed
  obj->light_flags = LIGHT_PLYR;
  const RVVECTOR pos = {player == 0 ? 0.7f : -0.7f, 0.0f, 0.0f};
  const RVVECTOR angles = {0.0f, player == 0 ? -RV_PI * 0.5f : RV_PI * 0.5f, 0.0f};
  obj_set_pos(obj, &pos);
  obj_set_ang(obj, &angles);
  obj->motion |= RVOBJ_ANG_SET;
  insert_fgnd_rvobj(obj);
  obj_set_ground_colls(obj, sample_fighter_ground);
  obj_set_ground_colls_y(obj, 0.0f);
  obj->behaviour |= RVOBJ_PULL_DOWN;
  insert_ground_me_rvobj(obj);
  update_rvobj(obj);
  tie_sash(obj);

  rvpdata_anim* state = nullptr;
  if (!create_rvproc_anim(PID_FIGHTER_ANIM, p_animate, &state)) return false;
  item_set(&state->obj, as_rvhdr(obj));
  set_anim_script(state, sample_animation(0), ANIM_MODE_LOOP);
  state->cur.speed = directed ? 1.0f : 0.0f;
  obj_enable_grounding(obj);
  fighters[player] = {obj, state, {}, {}, {}};
  g_game_info.players[player].plyr_num = player;
  g_game_info.players[player].obj = obj;    // the owner of its effect bank
  static bool shadow_missing_said = false;  // once a run: the fight goes on without shadows
  if ((!init_shadow_system() || !init_shadow(fighter_record(&fighters[player]), obj)) &&
      !shadow_missing_said) {
    OSReport("duelforge: the fighters' shadows cannot be made; the fight goes on without them\n");
    shadow_missing_said = true;
  }

  // The fighter's effect bank, with the fighter as its owner; the dust ring rises round its feet.
  fx_context[player] = {PLAYER_FX_SLOT[player], obj, 0};
  if (!load_effect_bank_with_context(FIGHTER_FX_BANK, &fx_context[player])) {
    OSReport("duelforge: the sample fighter's effect bank cannot be read from fx_sample.rvb\n");
    return false;
  }
  pfx_bind_emitter_to_obj(find_pfx_by_handle(fx_by_owner("dust_ring", PLAYER_FX_OWNER[player])),
                          obj, false);

  if (directed) {
    rvhdr* data = nullptr;
    if (_create_rvproc_generic_nostack(PID_FIGHTER_DIRECTOR, 31, p_sample_fighter_director,
                                       sizeof(director_pdata), &data)) {
      auto* d = reinterpret_cast<director_pdata*>(data);
      item_set(&d->anim, as_rvhdr(state));
      d->player = player;
      d->move = SAMPLE_ANIM_COUNT - 1;  // so that idle comes first
      d->ticks_left = 0;
    }
  }
  return true;
}

// ---- The stage ----------------------------------------------------------------------------------

// The fight camera, placed as it frames fighters close together in the middle of the stage (on
// the side of -z, looking along +z), and handed to the follow body. It frames the fighters once
// both are in; with one it stays where it was put.
bool start_camera() {
  if (!Camera && !init_camera()) {
    OSReport("duelforge: the sample stage has no camera\n");
    return false;
  }
  const RVVECTOR pos = {0.0f, 1.55f, -CAMERA_MIN_DISTANCE}, angles = {0.1f, 0.0f, 0.0f};
  set_camera_position(&pos);
  set_camera_angle(&angles);
  if (rvobj* camera = camera_object()) update_rvobj(camera);
  turn_camera_on();
  start_constrain_proc();
  force_midpoint_calculation_update = 1;
  xfer_camera(p_camera_proc, 1);
  return true;
}

}  // namespace

const s32 sample_fighter_bones[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                    14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26,
                                    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 37, 38, 0};

// ---- The mode
// --------------------------------------------------------------------------------------

namespace {

// The fight's sound banks, set up once the fighters are in; the music starts when they are loaded.
f32 p_fight_sounds() {
  for (s32 list : FIGHT_SOUND_LISTS) setup_sound_banks(list);
  wait_for_sound_banks_to_load();
  start_tunes();
  return -1.0f;
}

// The stage in the world that the mode switch made, as an arena and a fight's loading would set
// it up; false (with a message) when a file of the disc cannot be used.
bool enter_stage(s32 count, bool directed) {
  set_section_memory_scheme(SMM_FIGHTING);
  // Every entry reads the stage afresh: the scenery's controls are made as its art is read.
  for (sec_slot_handle slot : {PLAYER_ART_SLOT[0], PLAYER_ART_SLOT[1], PLAYER_FX_SLOT[0],
                               PLAYER_FX_SLOT[1], ANIM_SLOT, ARENA_SLOT})
    unload_section_slot(slot);
  push_game_state(GAME_STATE_FIGHT);  // the state the fight camera frames the fighters in
  if (!start_camera()) return false;
  load_ssf(&fight_file_table[0]);
  for (s32 p = 0; p < count && p < 2; ++p) {
    load_art_section_async(PLAYER_ART_SLOT[p], &sec_fighter);
    load_art_section_async(PLAYER_FX_SLOT[p], &sec_fighter_fx);
  }
  if (count > 0)
    add_anim_section_async(ANIM_SLOT, &sec_fighter_anims, fighter_anims, SAMPLE_ANIM_COUNT, 0, 1);
  for (s32 p = 0; p < count && p < 2; ++p) {
    wait_for_slot_load(PLAYER_ART_SLOT[p]);
    wait_for_slot_load(PLAYER_FX_SLOT[p]);
  }
  wait_for_slot_load(ANIM_SLOT);
  // The fighters' effect scripts are read with the rest, so that the set-up below waits for
  // nothing: the stage's scenery and the fighters' sashes move a step a tick from its end,
  // however long the reads took.
  for (s32 p = 0; p < count && p < 2; ++p)
    cmdscript_loadfile_by_name(PLAYER_FX_SCRIPT_SLOT[p], FIGHTER_FX_BANK);
  for (s32 n = 0; n < SAMPLE_ANIM_COUNT && count > 0; ++n)
    if (!fighter_anims[n]) {
      OSReport("duelforge: the sample fighter's animations cannot be read\n");
      return false;
    }
  // The arena's load sets its row, floor and loaded word.
  if (!SERVICE(gamelogic_services, load_background)(STAGE_ARENA)) return false;
  load_ssf(&fight_file_table[0]);  // the arena's load made its own bundle current
  g_game_info.round_number = 1;
  for (s32 p = 0; p < count && p < 2; ++p)
    if (!load_fighter(p, directed)) return false;
  if (msi)
    create_rvproc(31, get_rvproc_bigstack(nullptr), PID_FIGHT_SOUNDS, p_fight_sounds, nullptr);
  return true;
}

// The mode body's stage, or the end of the program when it cannot be read.
void enter_stage_or_end() {
  if (enter_stage(configured_fighters, configured_directed)) return;
  end_game_loop(1);
  rvproc_die();
}

[[noreturn]] void idle() {
  for (;;) rvproc_sleep(1000.0f);
}

}  // namespace

void sample_stage_configure(s32 count, bool directed) {
  configured_fighters = count;
  configured_directed = directed;
}

f32 p_sample_stage() {
  enter_stage_or_end();
  idle();
}

bool sample_stage_ready() { return g_game_info.bgnd.bgnd_loaded != 0; }

bool sample_stage_enter(s32 count, bool directed) {
  sample_stage_configure(count, directed);
  gamelogic_jump(JUMP_FIGHT, p_sample_stage);
  while (!sample_stage_ready() && game_exit_status() < 0) game_frame_logic();
  return sample_stage_ready();
}

sample_fighter* sample_fighter_of(s32 player) {
  return player >= 0 && player < 2 && fighters[player].obj ? &fighters[player] : nullptr;
}

anim_script* sample_animation(s32 n) {
  return n >= 0 && n < SAMPLE_ANIM_COUNT ? static_cast<anim_script*>(fighter_anims[n].get())
                                         : nullptr;
}

namespace {

// A digest of the state a run ends in, in its parts: the game record's values (its flags, round,
// clock, wager and players' lives, rounds, streaks, characters and control), each fighter record's
// state words with his position, the frame counter, and the random generator's block and index.
// Two runs of the same recording and seed print the same digest.
struct state_digest {
  u64 game = FNV_OFFSET, fighters = FNV_OFFSET, random = FNV_OFFSET;
  s32 ticks = 0;
  u64 whole() const {
    u64 h = FNV_OFFSET;
    for (u64 part : {game, fighters, random, u64(u32(ticks))}) digest_value(&h, part);
    return h;
  }
};

state_digest final_state_digest() {
  state_digest d;
  const game_info_struct& g = g_game_info;
  digest_bytes(&d.game, g.flags, 3);
  digest_value(&d.game, g.flags[4]);
  for (s32 v : {g.round_number, g.round_clock, g.endstrike_kind, g.human_players, g.bet_placed,
                g.bet_amount, g.bet_paid, g.award_kind, g.award_amount})
    digest_value(&d.game, v);
  for (s32 p = 0; p < 2; ++p) {
    const plyr_info_struct& info = g.players[p];
    for (f32 v : {info.life, info.start_life}) digest_value(&d.game, v);
    for (s32 v : {info.rounds_won, info.wins_in_a_row, info.character, info.control_state})
      digest_value(&d.game, v);
    digest_value(&d.fighters, info.obj ? fighter_digest(info) : fighter_digest_at_deletion[p]);
  }
  d.ticks = exec_tick_ctr;
  s32 next = 0;
  const u32* block = rnd_state(&next);
  digest_bytes(&d.random, block, 624 * sizeof(u32));
  digest_value(&d.random, next);
  return d;
}

}  // namespace

void end_headless_after_match() {
  const bool ended =
      matches_at_set_up >= 0 &&
      (game_loop_count != matches_at_set_up || g_game_info.attract_page != attract_cycle_at_set_up);
  if (!ended || vi_host_has_window()) return;
  const plyr_info_struct* players = g_game_info.players;
  OSReport("duelforge: match over: winner %s, rounds %d-%d, lives %.3f-%.3f\n",
           winner == 1   ? "player 1"
           : winner == 2 ? "player 2"
                         : "none",
           int(players[0].rounds_won), int(players[1].rounds_won), double(players[0].life),
           double(players[1].life));
  const state_digest d = final_state_digest();
  OSReport(
      "duelforge: final state digest %016llx (game %016llx, fighters %016llx, frame %d, "
      "random %016llx)\n",
      static_cast<unsigned long long>(d.whole()), static_cast<unsigned long long>(d.game),
      static_cast<unsigned long long>(d.fighters), int(d.ticks),
      static_cast<unsigned long long>(d.random));
  end_game_loop(0);
  idle();
}

void standin_set_up_players(s32 humans) {
  // The ports are bound to their players as the select screen leaves them: a port that the
  // menus gave to a player gives him up, and each human's port names him as its owner (the
  // controller reads of a port go to its owner only).
  for (port_info_struct& port : g_game_info.ports) port.owner = nullptr;
  g_game_info.human_players = 0;
  for (s32 p = 0; p < 2; ++p) {
    plyr_info_struct& info = g_game_info.players[p];
    init_plyr_info_struct(&info);
    info.character = SAMPLE_FIGHT_CHARACTERS[p];
    info.plyr_num = p;
    info.control_state = p < humans ? PLYR_CONTROL_HUMAN : PLYR_CONTROL_COMPUTER;
    info.port = p < humans ? p : NO_PORT;
    if (p < humans) {
      g_game_info.ports[p].owner = &info;
      ++g_game_info.human_players;
    }
  }
}

void standin_set_up_sample_fight(s32 humans) {
  matches_at_set_up = game_loop_count;
  attract_cycle_at_set_up = g_game_info.attract_page;
  sample_stage_configure(0, false);
  standin_set_up_players(humans);
  g_game_info.bgnd.bgnd_row = STAGE_ARENA;
  g_game_info.flags[4] &= u8(~GI4_ATTRACT_DEMO);
}

f32 standin_sample_fight() {
  standin_set_up_sample_fight(rv_mode_of_play() == MODE_OF_PLAY_VERSUS ? 2 : 1);
  gamelogic_jump(JUMP_FIGHT, p_gamelogic);
  idle();  // never reached from the turn: the jump ends it
}

rvproc_entry* standin_real_ladder = nullptr;
rvproc_entry* standin_real_champion = nullptr;
rvproc_entry* standin_real_pselect = nullptr;
rvproc_entry* standin_real_main_menu = nullptr;

f32 standin_headless_end_then_ladder() {
  end_headless_after_match();
  jump_sleep(standin_real_ladder, 0.0f);
}

f32 standin_headless_end_then_champion() {
  end_headless_after_match();
  jump_sleep(standin_real_champion, 0.0f);
}

f32 standin_headless_end_then_pselect() {
  end_headless_after_match();
  jump_sleep(standin_real_pselect, 0.0f);
}

f32 standin_headless_end_then_main_menu() {
  end_headless_after_match();
  jump_sleep(standin_real_main_menu, 0.0f);
}

void sample_stage_start_plyrs() {
  // A fight without its arena (the load said why) has nothing to stand on: the program ends.
  if (!g_game_info.bgnd.bgnd_obj) {
    end_game_loop(1);
    rvproc_die();
  }
  start_plyrs();
  // The stage lights its fighters, and a partner character's second object as well.
  for (plyr_info_struct& info : g_game_info.players) {
    if (info.obj) info.obj->light_flags = FIGHTER_LIGHTS;
    rvpdata_plyr* record = info.pdata.get();
    if (rvobj* partner = record ? plyr_pdata_get_sidekick_obj(record) : nullptr)
      partner->light_flags = FIGHTER_LIGHTS;
  }
}

// standin.cpp -- the stand-in for the fight runtime: the game's start-up as far as it is built,
// a fight on the sample stage with the sample fighters, and the frame of the main loop.

#include "fight/standin/standin.h"

#include <initializer_list>

#include "audio/game/game_sound.h"
#include "df_sample_disc.h"
#include "kernel/discerr/disc_error.h"
#include "kernel/file/hvfile.h"
#include "kernel/file/rv_fileinfo.h"
#include "kernel/file/rv_hwfile.h"
#include "kernel/math/mtrand2.h"
#include "kernel/mem/game_heaps.h"
#include "kernel/proc/rv_mem.h"
#include "kernel/proc/rv_services.h"
#include "kernel/section/section.h"
#include "scene/fxbank/pfxscript.h"
#include "particles/core/particle.h"
#include "platform/card/card.h"
#include "platform/host.h"
#include "platform/os.h"
#include "platform/sdl/vi.h"
#include "scene/art/art.h"
#include "scene/cloth/cloth.h"
#include "scene/display/display.h"
#include "scene/gcinit/gcinit.h"
#include "scene/glue/gcdisplay.h"
#include "scene/glue/gcutils.h"
#include "scene/light/light.h"
#include "scene/limbs/limbs.h"
#include "scene/pfx/rv_particle.h"
#include "scene/pipes/pipes.h"
#include "scene/render/render.h"
#include "scene/shadow/shadow.h"
#include "scene/twod/twod.h"

// ---- The fight runtime's state, as far as the other subsystems read it --------------------------
s32 exec_tick_ctr = 0;
f32 game_speed = 1.0f;
s32 mode_of_play = MODE_OF_PLAY_ARCADE;
const f32 standin_floor_height = 0.0f;  // the stage's floor

namespace {

// Slots of the fighting memory scheme: each player's art, the auxiliary slot, the arena's art.
constexpr sec_slot_handle PLAYER_ART_SLOT[2] = {0x3000a, 0x4000a};
// Each player's shared art slot, which holds the textures of the fighter's effect bank, and the
// owner bits of that bank.
constexpr sec_slot_handle PLAYER_FX_SLOT[2] = {0x3000b, 0x4000b};
constexpr s32 PLAYER_FX_OWNER[2] = {FX_OWNER_PLAYER_1, FX_OWNER_PLAYER_2};
constexpr sec_slot_handle ANIM_SLOT = 0x50014;
constexpr sec_slot_handle STAGE_SLOT = 0x2001e;
constexpr s32 FIGHTER_OBJECT_ID[2] = {RVOBJ_ID_PLAYER_1, RVOBJ_ID_PLAYER_2};
constexpr s32 FLOOR_OBJECT_ID = 0x2010, SKY_OBJECT_ID = 0x2011, CAMERA_OBJECT_ID = 0x2012;
constexpr s32 BANNER_OBJECT_ID = 0x2013, LAMP_OBJECT_ID = 0x2014;
constexpr s32 PID_FIGHTER_ANIM = 0x5002, PID_FIGHTER_DIRECTOR = 0x2001, PID_FIGHT_SOUNDS = 0x2001;
// The light sets of the stage's block, in the arena's order.
constexpr s32 LIGHT_SET_BGND = 0, LIGHT_SET_BGND_SPEC = 1, LIGHT_SET_PLYR = 2;
// The stage's arena row as far as the scene reads it: the fighters cast shadows, along the key
// light of the floor (the background's directional light), at this strength.
constexpr u32 STAGE_FLAGS = 0x1;
constexpr RVVECTOR STAGE_SHADOW_ANGLES = {0.9f, 0.45f, 0.0f};
constexpr f32 STAGE_SHADOW_STRENGTH = 0.6f;
// The floor draws before the shadow boxes (priority 12), which darken it.
constexpr s32 FLOOR_PRIORITY = 6;
// The stage's sound row, in the first arena's place: no banks of its own, concrete footsteps, the
// tunes of round 1 and of the later rounds, the finish and end stings.
constexpr bgnd_sound_row STAGE_SOUNDS = {
    {-1, -1, -1, SB_FIRST_FOOTSTEPS}, 6988, 6989, -1, 6991, 6992, nullptr, nullptr};
// The sample fighter's character record as the sound banks read it: the first voice set's bank.
constexpr char_sound_banks FIGHTER_SOUNDS = {-1, SB_FIRST_VOICES, -1, -1};
// The bank lists a fight applies: the stage's, player 1's and player 2's early parts, then the
// whole in-game set.
constexpr s32 FIGHT_SOUND_LISTS[] = {14, 12, 13, 2};
constexpr s32 PERMANENT_SOUND_LIST = 0;
// Call rows of the director's sounds: a jogging footstep, a high whoosh.
constexpr s32 FOOT_JOG = 0, HIT_WHOOSH_HIGH = 7;

addr32<void> fighter_anims[STANDIN_ANIM_COUNT];
load_context fx_context[2];  // of the fighters' effect banks, for as long as the fight lasts
standin_fighter fighters[2];
rvobj* sky = nullptr;

// The stand-in's fighter record, as the shadows receive it.
rvpdata_plyr* fighter_record(standin_fighter* f) { return reinterpret_cast<rvpdata_plyr*>(f); }
standin_fighter* standin_record(rvpdata_plyr* r) { return reinterpret_cast<standin_fighter*>(r); }

// The fighters' shadows go (their boxes, rasters and textures), then the fighters.
void drop_fighters() {
  for (standin_fighter& f : fighters) TearDownShadow(fighter_record(&f));
  fighters[0] = fighters[1] = {};
}

}  // namespace

// ---- What the stand-in provides in the place of the fight runtime and the arenas ----------------

s32 get_language() { return get_platform_language_setting(); }
s32 get_language_setting() {
  const s32 language = get_language();
  return language >= 1 && language <= 4 ? language : 5;
}

const s32 standin_arena_index = 0;
rvobj* standin_sky_object() { return sky; }
u32 standin_bgnd_flags() { return STAGE_FLAGS; }
const bgnd_sound_row* standin_arena_row() { return &STAGE_SOUNDS; }

rvobj* standin_player_obj(s32 player) {
  const standin_fighter* f = standin_fighter_of(player);
  return f ? f->obj : nullptr;
}

bool standin_camera_position(RVVECTOR* position) {
  const rvobj* camera = as_rvobj(item_check(&camera_item));
  if (camera) *position = camera->pos;
  return camera != nullptr;
}

bool standin_render_player(s32 index, render_player* out) {
  standin_fighter* f = standin_fighter_of(index);
  if (!f) return false;
  *out = {reinterpret_cast<rvhdr*>(f), f->obj, f->obj, as_rvobj(item_check(&f->shadow.box)), true};
  return true;
}

shadow_block* standin_shadow_block(rvpdata_plyr* record) { return &standin_record(record)->shadow; }
s32 standin_player_index(rvpdata_plyr* record) { return s32(standin_record(record) - fighters); }

// The stand-in's fighter records stand for the player-info records too.
plyr_info_struct* standin_player_info(s32 player) {
  return reinterpret_cast<plyr_info_struct*>(standin_fighter_of(player));
}

void standin_limb_player(plyr_info_struct* info, limb_player* out) {
  standin_fighter* f = reinterpret_cast<standin_fighter*>(info);
  *out = {};
  if (!f) return;
  out->index = s32(f - fighters);
  out->record = fighter_record(f);
  out->fighter = f->obj;
}

void standin_limb_fighter(rvpdata_plyr* record, limb_fighter* out) {
  standin_fighter* f = standin_record(record);
  *out = {f->limbs, &f->limb_process, nullptr, false};
}

const char_sound_banks* standin_character_banks(s32 player) {
  return standin_fighter_of(player) ? &FIGHTER_SOUNDS : nullptr;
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
constexpr s32 MOVE_TICKS[STANDIN_ANIM_COUNT] = {100, 64, 26};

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
  transition_to_anim_script(state, standin_animation(move), ANIM_MODE_LOOP, BLEND_RATE);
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
    case cue_kind::sparks_on: fx_restart_emit(fighter_fx(d, "sparks")); break;
    case cue_kind::sparks_off: fx_pause_emit(fighter_fx(d, "sparks")); break;
  }
}

// Runs every tick, after the fighter's animation process has stepped.
f32 p_sample_fighter_director() {
  auto* d = reinterpret_cast<director_pdata*>(apdata);
  auto* state = as_rvpdata_anim(item_check(&d->anim));
  if (!state) return -1.0f;
  if (d->ticks_left <= 0) {
    start_move(d, state, (d->move + 1) % STANDIN_ANIM_COUNT);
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
  set_anim_script(state, standin_animation(0), ANIM_MODE_LOOP);
  state->cur.speed = directed ? 1.0f : 0.0f;
  obj_enable_grounding(obj);
  fighters[player] = {obj, state, {}, {}, {}};
  static bool shadow_missing_said = false;  // once a run: the fight goes on without shadows
  if ((!init_shadow_system() || !init_shadow(fighter_record(&fighters[player]), obj)) &&
      !shadow_missing_said) {
    OSReport("duelforge: the fighters' shadows cannot be made; the fight goes on without them\n");
    shadow_missing_said = true;
  }

  // The fighter's effect bank, with the fighter as its owner; the dust ring rises round its feet.
  fx_context[player] = {PLAYER_FX_SLOT[player], obj, 0};
  if (!load_effect_bank_with_context("fx_sample.rvb", &fx_context[player])) {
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
      d->move = STANDIN_ANIM_COUNT - 1;  // so that idle comes first
      d->ticks_left = 0;
    }
  }
  return true;
}

// ---- The stage ----------------------------------------------------------------------------------

void make_camera() {
  RwCamera* camera = RwCameraCreate();
  RwFrame* frame = RwFrameCreate();
  RwRaster* raster = RwRasterCreate(640, 480, 32, rwRASTERTYPECAMERA | rwRASTERFORMAT8888);
  RwRaster* z = RwRasterCreate(640, 480, 0, rwRASTERTYPEZBUFFER);
  if (!camera || !frame || !raster || !z)
    OSPanic(__FILE__, __LINE__, "the camera cannot be made: the permanent heap is full");
  RwCameraSetFrame(camera, frame);
  RwCameraSetRaster(camera, raster);
  RwCameraSetZRaster(camera, z);
  const RwV2d window = {0.45f, 0.3375f};  // 640 x 480
  RwCameraSetViewWindow(camera, &window);
  RwCameraSetNearClipPlane(camera, 0.1f);
  RwCameraSetFarClipPlane(camera, 100.0f);
  RpWorldAddCamera(World, camera);
  rvobj* obj = get_rvobj_frame(CAMERA_OBJECT_ID, frame);
  if (!obj) OSPanic(__FILE__, __LINE__, "the camera object cannot be made");
  const RVVECTOR pos = {0.0f, 1.3f, -3.4f}, angles = {0.1f, 0.0f, 0.0f};
  obj_set_pos(obj, &pos);
  obj_set_ang(obj, &angles);
  obj->motion |= RVOBJ_ANG_SET;
  update_rvobj(obj);
  Camera = camera;
  item_set(&camera_item, as_rvhdr(obj));
  camera_mat = obj->matrix;
}

// The stage's scenery at the back: the banner, whose material scrolls (its control made as the
// model loads), and the lamp, whose face shows the animated texture sign_frames.
bool load_scenery() {
  rvobj* banner = load_named_model_for_bgnd("banner", BANNER_OBJECT_ID, 0);
  rvobj* lamp = load_named_model_for_bgnd("sign", LAMP_OBJECT_ID, 0);
  const u32 frames = get_artid_of_named_item_in_slot(STAGE_SLOT, "sign_frames");
  if (!banner || !lamp || !frames ||
      !attach_wiff_to_atomic_material(STAGE_SLOT, frames, obj_get_1st_atomic(lamp), "sign"))
    return false;
  for (rvobj* obj : {banner, lamp}) {
    insert_fgnd_rvobj(obj);
    update_rvobj(obj);
  }
  return true;
}

bool load_stage() {
  u32 size = 0, sets = 0;
  void* block = load_named_binary_block(STAGE_SLOT, "stage_lights", &size);
  const light_set* light_sets = block ? light_block_load(block, size, "stage.sec", &sets) : nullptr;
  rvobj* floor = load_named_model_for_bgnd("floor", FLOOR_OBJECT_ID, 0);
  sky = load_named_model_for_bgnd("sky", SKY_OBJECT_ID, 0);
  if (!light_sets || sets <= u32(LIGHT_SET_PLYR) || !floor || !sky || !load_scenery()) {
    OSReport("duelforge: the sample stage cannot be read from stage.sec\n");
    return false;
  }
  load_lights(&light_sets[LIGHT_SET_BGND], &bgnd_light_list);
  load_lights(&light_sets[LIGHT_SET_BGND_SPEC], &bgnd_spec_light_list);
  load_lights(&light_sets[LIGHT_SET_PLYR], &plyr_light_list);
  floor->light_flags = LIGHT_BGND;
  obj_set_all_sobjs_priority(floor, FLOOR_PRIORITY);
  insert_fgnd_rvobj(floor);
  ShadowStrength = STAGE_SHADOW_STRENGTH;
  UpdateShadowCameraLightSource(&STAGE_SHADOW_ANGLES);
  update_rvobj(floor);
  return true;
}

}  // namespace

const s32 sample_fighter_bones[] = {1,  2,  3,  4,  5,  6,  -1, 8,  9,  10, 11, 12, -1,
                                    14, 15, 16, 17, -1, 19, 20, -1, -1, 23, 24, 25, 26,
                                    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 37, 38, 0};

// ---- Start-up -----------------------------------------------------------------------------------

s32 gameart_is_loaded = 0;

bool standin_start_game() {
  gc_start_reset_watch();
  game_heaps_init();
  gc_native_display_init();
  gc_native_display_render_image();
  hardware_init();
  if (!init_display()) {
    OSReport("duelforge: the renderer could not start\n");
    return false;
  }
  gc_native_display_pass_to_RW();
  disc_error_init();  // its callback on the drive, before the file system starts
  hvfile_init_for_rv(0);
  pfxsystem_init();
  rvpfx_init();
  rv_system_init();
  init_section_system();
  rv_hwfile_init();
  CARDInit();  // the memory cards; slot A's card is made blank at the first start
  if (!init_sounds()) OSReport("duelforge: the sound library could not start; no sound\n");
  if (msi) setup_sound_banks(PERMANENT_SOUND_LIST);
  load_systemart_phase_1();
  load_systemart_phase_2();
  gameart_is_loaded = 1;
  sgenrand(u32(OSGetTime()));
  return true;
}

// ---- The fight ----------------------------------------------------------------------------------

namespace {

// The fight's sound banks, set up once the fighters are in; the music starts when they are loaded.
f32 p_fight_sounds() {
  for (s32 list : FIGHT_SOUND_LISTS) setup_sound_banks(list);
  wait_for_sound_banks_to_load();
  start_tunes();
  return -1.0f;
}

}  // namespace

bool standin_enter_fight(s32 count, bool directed) {
  // The mode switch's clean-up and rebuild, in its order as far as it is built.
  stop_ani_texture_control();
  stop_uv_scroll_process();
  wait_for_display_to_flush();
  drop_fighters();
  display_shutdown();
  unload_all_effect_banks();
  rv_system_reset();
  start_ani_texture_control();
  start_uv_scroll_process();
  pfxscript_initialize();
  set_section_memory_scheme(SMM_FIGHTING);
  World = RpWorldCreate(nullptr);
  if (!World) OSPanic(__FILE__, __LINE__, "the world cannot be made: the permanent heap is full");
  make_camera();
  sky = nullptr;

  load_ssf(&fight_file_table[0]);
  for (s32 p = 0; p < count && p < 2; ++p) {
    load_art_section_async(PLAYER_ART_SLOT[p], &sec_fighter);
    load_art_section_async(PLAYER_FX_SLOT[p], &sec_fighter_fx);
  }
  add_anim_section_async(ANIM_SLOT, &sec_fighter_anims, fighter_anims, STANDIN_ANIM_COUNT, 0, 1);
  load_art_section_async(STAGE_SLOT, &sec_stage);
  for (s32 p = 0; p < count && p < 2; ++p) {
    wait_for_slot_load(PLAYER_ART_SLOT[p]);
    wait_for_slot_load(PLAYER_FX_SLOT[p]);
  }
  wait_for_slot_load(ANIM_SLOT);
  wait_for_slot_load(STAGE_SLOT);
  for (s32 n = 0; n < STANDIN_ANIM_COUNT; ++n)
    if (!fighter_anims[n]) {
      OSReport("duelforge: the sample fighter's animations cannot be read\n");
      return false;
    }
  if (!load_stage()) return false;
  for (s32 p = 0; p < count && p < 2; ++p)
    if (!load_fighter(p, directed)) return false;
  if (msi)
    create_rvproc(31, get_rvproc_bigstack(nullptr), PID_FIGHT_SOUNDS, p_fight_sounds, nullptr);
  return true;
}

standin_fighter* standin_fighter_of(s32 player) {
  return player >= 0 && player < 2 && fighters[player].obj ? &fighters[player] : nullptr;
}

anim_script* standin_animation(s32 n) {
  return n >= 0 && n < STANDIN_ANIM_COUNT ? static_cast<anim_script*>(fighter_anims[n].get())
                                          : nullptr;
}

void standin_leave_fight() {
  stop_ani_texture_control();
  stop_uv_scroll_process();
  wait_for_display_to_flush();
  drop_fighters();
  display_shutdown();
  unload_all_effect_banks();
  stop_tunes();
  destroy_all_rvprocs();
  purge_delayed_mem_frees();
  for (sec_slot_handle slot : {PLAYER_ART_SLOT[0], PLAYER_ART_SLOT[1], PLAYER_FX_SLOT[0],
                               PLAYER_FX_SLOT[1], ANIM_SLOT, STAGE_SLOT})
    unload_section_slot(slot);
  sky = nullptr;
}

void standin_frame_logic() {
  ++exec_tick_ctr;
  do_delayed_mem_frees();
  handle_reset_switch();
  rvpfx_set_environment();
  rvproc_dispatch();
  hvFileTick();
  hslTick();
}

void standin_frame_render() {
  if (World) Render();
  purge_master_clean_up_list();
}

void standin_frame() {
  standin_frame_logic();
  standin_frame_render();
}

int standin_main() {
  if (!standin_start_game()) return 1;
  if (!standin_enter_fight(2, true)) return 1;
  if (vi_host_has_window()) {
    while (!vi_host_window_closed()) standin_frame();
    return 0;
  }
  // No display: three seconds of the fight, then the frame taken by the debug capture, whose
  // process writes it while the frames go on (ten seconds at the most).
  constexpr s32 FRAMES_BEFORE_CAPTURE = 180, FRAMES_FOR_CAPTURE = 600;
  for (s32 i = 0; i < FRAMES_BEFORE_CAPTURE; ++i) standin_frame();
  save_screen = 1;
  standin_frame();
  for (s32 i = 0; i < FRAMES_FOR_CAPTURE && find_rvproc_pid(PID_SCREEN_CAPTURE); ++i)
    standin_frame();
  OSReport("duelforge: no display; the frame was written to %s/hostwrite/001.tga\n",
           host_options().save_dir);
  return 0;
}

// bgnd.cpp -- the arena table's locks and cycle, the arena script's rows checked and read in
// place, loading an arena, the intro camera's hooks and the arena finisher's and level
// transition's hooks.

#include "arenas/bgnd/bgnd.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "fight/fighter/fighter.h"
#include "fight/camera/camera.h"
#include "fight/collision/collision.h"
#include "fight/pads/pads.h"
#include "fight/round/round.h"
#include "kernel/script/rv_cmdscript.h"
#include "platform/os.h"
#include "saves/card/memcard.h"
#include "scene/anim/rv_anim.h"
#include "scene/art/art.h"
#include "scene/cloth/cloth.h"
#include "scene/display/display.h"
#include "scene/fxbank/pfxscript.h"
#include "scene/shadow/shadow.h"

SERVICE_TABLE_DEFINE(bgnd_services, BGND_SERVICES, arenas_bgnd);

const s32 bgnd_cycle_tbl[BGND_CYCLE_LENGTH + 1] = {0,  19, 18, 15, 6,  11, 12, 14, 7,  1,  8,
                                                   16, 20, 17, 9,  21, 2,  5,  3,  13, 10, -1};

namespace {

bgnd_info_struct& bgnd() { return g_game_info.bgnd; }

// ---- Locks ---------------------------------------------------------------------------------

// The open rows of the mode: the defaults ORed with what the profiles on both cards unlocked.
u64 open_rows() {
  return get_mode_of_play() == MODE_OF_PLAY_PUZZLE ? default_pz_bgnd_bits | gp_data.puzzle_arenas
                                                   : default_bgnd_bits | gp_data.arenas;
}

}  // namespace

s32 is_bgnd_locked(s32 row) {
  if (row < 0 || row > BGND_NONE) return 1;
  return (open_rows() >> row) & 1 ? 0 : 1;
}

s32 bgnd_row_stands_in(s32 row) {
  if (row < 0 || row >= BGND_ROW_COUNT) return 0;
  return global_background_data[row].flags & BGND_STAND_IN ? 1 : 0;
}

s32 get_next_bgnd() {
  // A position the cycle does not hold starts it again.
  s32 pos = bgnd().bgnd_cycle_pos;
  if (pos < 0 || pos >= BGND_CYCLE_LENGTH) pos = 0;
  auto advance = [&pos] {
    if (bgnd_cycle_tbl[++pos] == -1) pos = 0;
  };
  // Every row of the cycle lies in 0 to 34, and the default masks open some of them, so the
  // search ends.
  s32 row = bgnd_cycle_tbl[pos];
  while (is_bgnd_locked(row)) {
    advance();
    row = bgnd_cycle_tbl[pos];
  }
  advance();
  bgnd().bgnd_cycle_pos = pos;
  return row;
}

// ---- The arena script's shape ------------------------------------------------------------------

namespace {

constexpr u32 LIGHT_DEF_WORDS = sizeof(light_def) / 4;
constexpr s32 LIGHT_SET_SIZE = 3;  // definitions a light_set holds

// The local table whose first row is `first`, with its column types; false when none is.
struct table_shape {
  s32 number = 0;
  s32 rows = 0;
  u32 columns = 0;
  const u8* types = nullptr;
};
bool shape_of(const cmo* script, const void* first, table_shape* out) {
  out->number = get_table_index_by_pointer(script, first);
  if (!out->number) return false;
  out->rows = get_row_count_for_table(script, out->number);
  out->types = get_column_types_for_table(script, out->number, &out->columns);
  return out->types != nullptr;
}

// A text or table cell must be of that column type or 0: any other word would be read as an
// address.
bool cell_is(const table_shape& shape, const void* row, size_t offset, u8 type) {
  u32 word;
  std::memcpy(&word, static_cast<const u8*>(row) + offset, 4);
  return word == 0 || shape.types[offset / 4] == type;
}

// Why a light table cannot be loaded, or null: a light_set holds at most three definitions, each
// a full row whose tracking word is 0 (a process body cannot come from data).
const char* light_table_fault(const cmo* script, const light_def* defs) {
  if (!defs) return nullptr;
  table_shape shape;
  if (!shape_of(script, defs, &shape)) return "a light column names no table of the script";
  if (shape.columns != LIGHT_DEF_WORDS) return "a light table's rows are not 15 words";
  if (shape.rows > LIGHT_SET_SIZE) return "a light table holds more than three lights";
  for (s32 i = 0; i < shape.rows; ++i)
    if (defs[i].tracking) return "a light definition names a tracking process";
  return nullptr;
}

// Why the loaded arena script cannot be used, or null. Its data row and level rows are read in
// place, so each row must be as wide as its view and every text and table cell must be one.
const char* arena_script_fault(const cmo* script) {
  const auto* data =
      static_cast<const bgnd_data_table_row*>(get_data_table(script, script->string_table));
  table_shape shape;
  if (!data || !shape_of(script, data, &shape) || shape.rows < 1) return "it has no data row";
  if (shape.columns < BGND_DATA_ROW_WORDS) return "its data row is shorter than 43 words";
  for (size_t text :
       {offsetof(bgnd_data_table_row, art_section), offsetof(bgnd_data_table_row, collision),
        offsetof(bgnd_data_table_row, sky), offsetof(bgnd_data_table_row, anim_section)})
    if (!cell_is(shape, data, text, CMO_COLUMN_STRING)) return "a data-row name is not a text";
  for (size_t table :
       {offsetof(bgnd_data_table_row, effect_banks), offsetof(bgnd_data_table_row, levels)})
    if (!cell_is(shape, data, table, CMO_COLUMN_TABLE)) return "a data-row list is not a table";
  // The music code's own operations would be code addresses, which data cannot give.
  if (data->music_start || data->music_stop) return "its data row names music operations";

  if (const addr32<const char>* banks = data->effect_banks.get()) {
    table_shape list;
    if (!shape_of(script, banks, &list) || list.columns != 1 || list.types[0] != CMO_COLUMN_STRING)
      return "its effect-bank list is not a table of names";
    bool ended = false;
    for (s32 i = 0; i < list.rows && !ended; ++i) ended = !banks[i];
    if (!ended) return "its effect-bank list has no ending row";
  }

  const bgnd_level_row* levels = data->levels.get();
  if (!levels) return nullptr;  // refused later unless the load stops at the data row
  table_shape level;
  if (!shape_of(script, levels, &level) || level.rows < 1) return "its level table has no rows";
  if (level.columns != BGND_LEVEL_ROW_WORDS) return "its level rows are not 27 words";
  for (s32 i = 0; i < level.rows; ++i) {
    const bgnd_level_row& row = levels[i];
    for (size_t table :
         {offsetof(bgnd_level_row, bgnd_lights), offsetof(bgnd_level_row, bgnd_spec_lights),
          offsetof(bgnd_level_row, plyr_lights)})
      if (!cell_is(level, &row, table, CMO_COLUMN_TABLE)) return "a light column is not a table";
    for (const light_def* defs :
         {row.bgnd_lights.get(), row.bgnd_spec_lights.get(), row.plyr_lights.get()})
      if (const char* fault = light_table_fault(script, defs)) return fault;
  }
  return nullptr;
}

// The definitions of a light table of the script as a light_set (the table holds up to three).
light_set light_set_of(const light_def* defs, const cmo* script = bgnd().bgnd_script.get()) {
  light_set set = {};
  table_shape shape;
  if (defs && shape_of(script, defs, &shape))
    for (s32 i = 0; i < shape.rows; ++i) set.defs[i] = &defs[i];
  return set;
}

void load_light_table(const light_def* defs, rvlist* list,
                      const cmo* script = bgnd().bgnd_script.get()) {
  if (!defs) return;
  const light_set set = light_set_of(defs, script);
  load_lights(&set, list);
}

// ---- Routines ----------------------------------------------------------------------------

// Runs routine f (0: none) of the arena script in the active interpreter.
void run_in_active(s32 f) {
  cmo* script = bgnd().bgnd_script.get();
  if (!f || !script) return;
  cmdscript_setup_execution(script, f);
  cmdscript_execute(script);
}

// Runs routine f in the running interpreter, or on the global one when nothing runs.
void run_routine(s32 f) {
  if (active_cmdscript)
    run_in_active(f);
  else if (f && bgnd().bgnd_script)
    cmdscript_call(bgnd().bgnd_script.get(), f);
}

void run_routine_fresh(s32 f) {
  fresh_cmdscript fresh;
  if (fresh.state) run_in_active(f);
}

void set_clip_planes(const bgnd_data_table_row* data) {
  if (!Camera) return;
  RwCameraSetNearClipPlane(Camera, data->near_clip);
  RwCameraSetFarClipPlane(Camera, data->far_clip);
}

// Every name of the data row's effect-bank list, loaded under the load context {art slot,
// background object, 0} with the arena script as the running interpreter's script.
void load_effect_banks(const bgnd_data_table_row* data, sec_slot_handle slot) {
  const addr32<const char>* names = data->effect_banks.get();
  cmo* script = bgnd().bgnd_script.get();
  if (!names) return;
  cmdscript* state = active_cmdscript ? active_cmdscript : &global_script_interpreter;
  cmdscript* previous = active_cmdscript;
  active_cmdscript = state;
  state->script = script;
  const load_context context = {slot, bgnd().bgnd_obj, 0};
  cmdscript_set_load_context(script, &context);
  for (; *names; ++names) load_effect_bank(names->get());
  cmdscript_set_load_context(script, nullptr);
  active_cmdscript = previous;
}

bool refuse(s32 row, const char* script, const char* why) {
  OSReport("duelforge: arena %d (%s) cannot be loaded: %s\n", row, script ? script : "no script",
           why);
  return false;
}

}  // namespace

// ---- Loading -----------------------------------------------------------------------------------

s32 load_background(s32 row) {
  if (row < 0 || row >= BGND_ROW_COUNT) return refuse(row, nullptr, "no such arena row");
  const s32 mode = get_mode_of_play();
  if (mode == MODE_OF_PLAY_PUZZLE && row != BGND_ROW_PUZZLE_LADDER) return 0;
  const bgnd_table_row& entry = global_background_data[row];
  if (!entry.bundle || !entry.script)
    return refuse(row, entry.script, "its bundle is not on this disc");

  bgnd_info_struct& b = bgnd();
  load_ssf(entry.bundle);
  cmo* script = cmdscript_loadfile_by_name(BGND_SCRIPT_SLOT, entry.script);
  b.bgnd_script = script;
  b.bgnd_data = nullptr;
  b.bgnd_level = nullptr;
  if (!script) return refuse(row, entry.script, "its script cannot be read");
  if (const char* why = arena_script_fault(script)) return refuse(row, entry.script, why);
  auto* data = static_cast<bgnd_data_table_row*>(get_data_table(script, script->string_table));
  b.bgnd_data = data;
  b.bgnd_level = data->levels.get();

  // What the arena's routines collected last time: the words only, the objects died with the
  // world.
  init_misc_bgnd_data();
  b.bgnd_item_list = nullptr;
  b.bgnd_weapon_list = nullptr;
  b.bgnd_npc_list = nullptr;
  SERVICE(bgnd_services, clear_collision_to_script)();

  if (data->load_flags & BGND_LOAD_STOP) return 1;
  const bgnd_level_row* level = b.bgnd_level.get();
  if (!level) return refuse(row, entry.script, "its data row has no level table");

  sec_slot_handle slot = BGND_ART_SLOT;
  if (mode == MODE_OF_PLAY_BOARD_GAME || mode == MODE_OF_PLAY_BOARD_GAME_FIGHT) {
    if (!(entry.flags & BGND_BOARD_GAME)) return 0;
    slot = BGND_ART_SLOT_BOARD_GAME;
  } else if (mode == MODE_OF_PLAY_VAULT) {
    if (!(entry.flags & BGND_VAULT)) return 0;
    slot = BGND_ART_SLOT_VAULT;
  }
  if (row == BGND_ROW_LADDER) slot = BGND_ART_SLOT_LADDER;

  if (data->art_section) load_art_section_by_name(slot, data->art_section.get());
  rvobj* bg = load_named_model_from_slot(slot, BGND_MODEL_NAME, BGND_OBJECT_ID, 0);
  b.bgnd_obj = bg;
  if (data->anim_section)
    load_background_anims(data->anim_section.get(), row);
  else
    std::memset(bgnd_animations, 0, sizeof bgnd_animations);

  init_weapon_trail_light_list();
  load_light_table(level->bgnd_spec_lights.get(), &bgnd_spec_light_list);
  load_light_table(level->plyr_lights.get(), &plyr_light_list);
  load_light_table(level->bgnd_lights.get(), &bgnd_light_list);
  if (!bg) return refuse(row, entry.script, "its art has no \"BACKGROUND\" model");
  insert_fgnd_rvobj(bg);
  bg->light_flags = level->bgnd_lights ? BGND_OBJ_LIGHTS : BGND_OBJ_LIGHTS_NONE;

  // The display keeps its clear colour opaque.
  set_background_color(u8(s32(data->clear_color[0])), u8(s32(data->clear_color[1])),
                       u8(s32(data->clear_color[2])));
  b.ground_height = 0.0f;
  if (const char* sky = data->sky.get(); sky && *sky) {
    b.sky_obj = load_named_model_from_slot(slot, sky, BGND_SKY_OBJECT_ID, 0);
    if (rvobj* obj = b.sky_obj.get()) rv_insert(as_rvhdr(obj), &bg->further_list);
  }
  for (rvlist* list : {&weapon_trail_light_list, &bgnd_light_list, &plyr_light_list})
    apply_to_rvlist(add_rvj_light_obj_to_bgnd_cleanup_list, list);

  if (data->flags & BGND_FLAG_SHADOWS) UpdateShadowCameraLightSource(&level->shadow_angles);
  ShadowStrength = level->shadow_strength;

  fog_color_real = {data->fog_color[0] / 255.0f, data->fog_color[1] / 255.0f,
                    data->fog_color[2] / 255.0f, data->fog_color[3] / 255.0f};
  set_clip_planes(data);
  fog_density = data->fog_density;
  fog_distance = data->fog_distance;
  if (data->fog_on)
    turn_fog_on();
  else
    turn_fog_off();

  if (mode != MODE_OF_PLAY_BOARD_GAME && mode != MODE_OF_PLAY_VAULT)
    initialize_bgnd_collisions(data->collision.get());
  set_clip_planes(data);
  b.bgnd_row = row;

  load_effect_banks(data, slot);
  run_routine(data->load_routine);
  b.wall_hider = nullptr;
  run_routine(level->after_load_routine);

  b.bgnd_loaded = 1;
  std::memset(b.floor_bytes, 0, sizeof b.floor_bytes);
  if (mode == MODE_OF_PLAY_BOARD_GAME_FIGHT)
    SERVICE(bgnd_services, rv_chess_init_bgnd_for_fight_mode)();
  return 1;
}

void init_bgnd_info_struct() {
  bgnd_info_struct& b = bgnd();
  b.bgnd_loaded = 0;
  b.bgnd_data = nullptr;
  b.bgnd_level = nullptr;
  b.board_game_word = 0;
  b.bgnd_level_num = 0;
  b.bgnd_obj = nullptr;
  b.sky_obj = nullptr;
  b.bgnd_item_serial = 0;
}

rvobj* retrieve_bgnd_obj() { return bgnd().bgnd_obj.get(); }

u32 get_bgnd_flags() {
  const bgnd_data_table_row* data = bgnd().bgnd_data.get();
  return bgnd().bgnd_loaded && data ? data->flags : 0;
}

const bgnd_data_table_row* bgnd_data_row() { return bgnd().bgnd_data.get(); }

const bgnd_sound_row* bgnd_arena_sound_row() {
  static bgnd_sound_row row;
  const bgnd_data_table_row* data = bgnd().bgnd_data.get();
  if (!bgnd().bgnd_loaded || !data) return nullptr;
  std::copy(std::begin(data->sound_banks), std::end(data->sound_banks), row.banks);
  row.first_tune = data->tunes[0];
  row.later_tune = data->tunes[1];
  row.second_music = data->second_music;
  row.finish_music = data->finish_music;
  row.end_music = data->end_music;
  row.music_start = nullptr;  // the load refuses a row that names music operations
  row.music_end = nullptr;
  return &row;
}

round_start_row* bgnd_start_row(s32 player) {
  static round_start_row rows[2];
  const bgnd_level_row* level = bgnd().bgnd_loaded ? bgnd().bgnd_level.get() : nullptr;
  if ((player != 0 && player != 1) || !level) return nullptr;
  round_start_row& row = rows[player];
  row.pos = level->start[player].pos;
  row.pos.y = level->ground_height;  // the row's own height is unused
  row.angles = level->start[player].angles;
  return &row;
}

anim_script* bgnd_intro_camera_animation() {
  return bgnd().bgnd_loaded ? static_cast<anim_script*>(bgnd_animations[0].get()) : nullptr;
}
const bgnd_level_row* bgnd_level() { return bgnd().bgnd_level.get(); }

void add_rvj_light_obj_to_bgnd_cleanup_list(rvhdr* light) {
  if (rvobj* bg = bgnd().bgnd_obj.get()) rv_insert(light, &bg->further_list);
}

s32 load_mode_script_lights(const cmo* script) {
  if (!script) return 0;
  if (const char* why = arena_script_fault(script)) {
    OSReport("duelforge: %s: its arena record cannot be used: %s; the scene goes unlit\n",
             script->name, why);
    return 0;
  }
  const auto* data =
      static_cast<const bgnd_data_table_row*>(get_data_table(script, script->string_table));
  const bgnd_level_row* level = data->levels.get();
  if (!level) {
    OSReport("duelforge: %s: its arena record has no level table; the scene goes unlit\n",
             script->name);
    return 0;
  }
  init_weapon_trail_light_list();
  load_light_table(level->bgnd_spec_lights.get(), &bgnd_spec_light_list, script);
  load_light_table(level->plyr_lights.get(), &plyr_light_list, script);
  load_light_table(level->bgnd_lights.get(), &bgnd_light_list, script);
  if (data->flags & BGND_FLAG_SHADOWS) UpdateShadowCameraLightSource(&level->shadow_angles);
  ShadowStrength = level->shadow_strength;
  return 1;
}

// ---- Levels -----------------------------------------------------------------------------------

void bgnd_set_new_ground_plane(f32 h) {
  if (bgnd().bgnd_row >= 0) bgnd().ground_height = h;
  cloth_change_ground_plane_for(h);
  for (plyr_info_struct& info : g_game_info.players)
    if (rvobj* obj = info.obj.get()) {
      obj->ground_y = h;
      shadow_set_new_ground_plane(info.pdata.get(), obj, h);
    }
  cam_set_ground_plane(h);
}

void bgnd_swap_level(s32 n) {
  bgnd_info_struct& b = bgnd();
  cmo* script = b.bgnd_script.get();
  bgnd_data_table_row* data = b.bgnd_data.get();
  bgnd_level_row* levels = data ? data->levels.get() : nullptr;
  // The table's last row is no usable level; a negative n would read before the table.
  if (!script || !levels || n < 0 || n >= get_row_count_for_table_by_pointer(script, levels) - 1)
    return;
  fresh_cmdscript fresh;
  if (!fresh.state) return;

  bgnd_pause_wall_hider();
  const bgnd_level_row* level = &levels[n];
  b.bgnd_level = &levels[n];
  rvobj* bg = b.bgnd_obj.get();
  if (level->bgnd_lights) {
    const light_set set = light_set_of(level->bgnd_lights.get());
    load_back_in_lights(&set, &bgnd_light_list);
    if (bg) bg->light_flags = BGND_OBJ_LIGHTS;
  } else {
    clear_all_lights_in(&bgnd_light_list);
    if (bg) bg->light_flags = 0;
  }
  if (level->bgnd_spec_lights) {
    const light_set set = light_set_of(level->bgnd_spec_lights.get());
    load_back_in_lights(&set, &bgnd_spec_light_list);
  }
  if (level->plyr_lights) {
    const light_set set = light_set_of(level->plyr_lights.get());
    load_back_in_lights(&set, &plyr_light_list);
  } else {
    clear_all_lights_in(&plyr_light_list);
  }
  if (data->flags & BGND_FLAG_SHADOWS) UpdateShadowCameraLightSource(&level->shadow_angles);
  ShadowStrength = level->shadow_strength;
  bgnd_set_new_ground_plane(level->ground_height);

  run_in_active(level->entry_routine);
  b.bgnd_level_num = u32(n);
  // The level's after-load routine adds the hider's checks for this level.
  item seen = {};
  bgnd_wall_hider_forget_checks(&seen);
  run_in_active(level->after_load_routine);
  bgnd_wall_hider_resume(&seen);
}

// ---- Hooks -------------------------------------------------------------------------------------

void bgnd_anim_camera_setup() {
  const bgnd_data_table_row* data = bgnd().bgnd_data.get();
  SERVICE(bgnd_services, cam_set_intro_cam_pause_ticks)(0.0f);
  run_routine_fresh(data ? data->camera_setup_routine : 0);
}

void bgnd_anim_camera_ended() {
  const bgnd_data_table_row* data = bgnd().bgnd_data.get();
  run_routine_fresh(data ? data->camera_ended_routine : 0);
}

namespace {

void set_frozen(s32 frozen) {
  for (plyr_info_struct& info : g_game_info.players)
    if (rvpdata_plyr* record = info.pdata.get()) record->frozen = frozen;
}

// The start of an arena finisher or of a level transition: the fight held still, `bit` set.
void hold_fight(u8 bit) {
  SERVICE(bgnd_services, drone_ai_dont_think)();
  turn_controllers_off();
  g_game_info.flags[0] =
      u8((g_game_info.flags[0] & ~(GI0_ARENA_FINISHER | GI0_LEVEL_TRANSITION)) | bit);
  const auto hide = SERVICE(bgnd_services, plyr_weapon_trail_hide);
  hide(0);
  hide(1);
  set_frozen(1);
}

void release_fight() {
  g_game_info.flags[0] &= u8(~(GI0_ARENA_FINISHER | GI0_LEVEL_TRANSITION));
  set_frozen(0);
  SERVICE(bgnd_services, drone_ai_ok_to_think)();
}

}  // namespace

void bgnd_level_endstrike_start(s32 kind) {
  hold_fight(GI0_ARENA_FINISHER);
  g_game_info.endstrike_kind = kind;
}

void bgnd_level_endstrike_end() {
  g_game_info.flags[0] |= GI0_ARENA_FINISHER_DONE;
  reset_collision_system();
  release_fight();
}

void bgnd_level_transition_start() { hold_fight(GI0_LEVEL_TRANSITION); }

void bgnd_level_transition_end() {
  for (plyr_info_struct& info : g_game_info.players) {
    if (rvobj* obj = info.obj.get()) {
      obj->behaviour |= RVOBJ_TIGHTROPE;
      obj->extra &= u8(~RVOBJ_OFF_LINE);
    }
    if (rvpdata_plyr* record = info.pdata.get()) record->flags &= u8(~PLYR_HELD_BY_HAZARD);
  }
  turn_controllers_on();
  release_fight();
}

void bgnd_run_routine_fresh(s32 f) { run_routine_fresh(f); }
void bgnd_run_routine_in_active(s32 f) { run_in_active(f); }

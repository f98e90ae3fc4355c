// ladder_screen.cpp -- the ladder screen between the one-player fights: the tower arena dressed
// with the arenas of the ladder's rungs, the computer's opponent and the human's character of the
// coming fight, the arena's name, the ladder time, the rating and the award the fight pays, then
// the fight; and the champion screen after a completed ladder.

#include <cstdio>

#include "arenas/bgnd/bgnd.h"
#include "audio/game/game_sound.h"
#include "fight/camera/camera.h"
#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "fight/gameutil/gameutil.h"
#include "fight/loading/loading.h"
#include "fight/loop/main_loop.h"
#include "fight/pads/pads.h"
#include "fight/round/round.h"
#include "fight/util/util.h"
#include "frontend/menus/menus.h"
#include "frontend/pselect/pselect.h"
#include "kernel/math/mtrand2.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/section/section.h"
#include "particles/twod/pfx2d.h"
#include "scene/anim/rv_anim.h"
#include "scene/art/art.h"
#include "scene/light/light.h"
#include "scene/obj/rv_obj.h"
#include "scene/tracking/tracking.h"
#include "saves/card/memcard.h"
#include "scene/twod/twod.h"

// The tower's arena pictures and where each arena's name is drawn. The pictures are named by the
// arena's row: "LADDER_A18" for row 18.
const ladder_tower_row ladder_data_table[BGND_ROW_COUNT] = {
    {0, "LADDER_A0", 320, 33},   {1, "LADDER_A1", 320, 33},   {2, "LADDER_A2", 320, 73},
    {3, "LADDER_A3", 320, 33},   {4, "LADDER_A4", 320, 73},   {5, "LADDER_A5", 320, 33},
    {6, "LADDER_A6", 320, 33},   {7, "LADDER_A7", 320, 73},   {8, "LADDER_A8", 320, 33},
    {9, "LADDER_A9", 320, 33},   {10, "LADDER_A10", 320, 33}, {11, "LADDER_A11", 320, 73},
    {12, "LADDER_A12", 320, 33}, {13, "LADDER_A13", 320, 33}, {14, "LADDER_A14", 320, 33},
    {15, "LADDER_A15", 320, 73}, {16, "LADDER_A16", 320, 33}, {17, "LADDER_A17", 320, 33},
    {18, "LADDER_A18", 320, 33}, {19, "LADDER_A19", 320, 73}, {20, "LADDER_A20", 320, 33},
    {21, "LADDER_A21", 320, 33},
};
const ladder_tower_row pz_ladder_data_table[6] = {
    {0, "PZ_LADDER_A0", 320, 33},   {8, "PZ_LADDER_A8", 320, 33},   {9, "PZ_LADDER_A9", 320, 33},
    {18, "PZ_LADDER_A18", 320, 33}, {19, "PZ_LADDER_A19", 320, 33}, {21, "PZ_LADDER_A21", 320, 33},
};
const ladder_char_picture pz_char_ladder_data[12] = {
    {0, "PZ_LADDER_C0"}, {1, "PZ_LADDER_C1"},   {5, "PZ_LADDER_C5"},   {6, "PZ_LADDER_C6"},
    {8, "PZ_LADDER_C8"}, {3, "PZ_LADDER_C3"},   {10, "PZ_LADDER_C10"}, {12, "PZ_LADDER_C12"},
    {4, "PZ_LADDER_C4"}, {21, "PZ_LADDER_C21"}, {19, "PZ_LADDER_C19"}, {23, "PZ_LADDER_C23"},
};

rvpdata_string_obj* bgnd_name_item = nullptr;

// The tower's figures are named by the character: "LADDER_C0" for character 0.
const ladder_model_row ladder_models[] = {
    {0, "LADDER_C0"},   {1, "LADDER_C1"},   {2, "LADDER_C2"},   {3, "LADDER_C3"},
    {4, "LADDER_C4"},   {5, "LADDER_C5"},   {6, "LADDER_C6"},   {7, "LADDER_C7"},
    {8, "LADDER_C8"},   {9, "LADDER_C9"},   {10, "LADDER_C10"}, {11, "LADDER_C11"},
    {12, "LADDER_C12"}, {13, "LADDER_C13"}, {14, "LADDER_C14"}, {15, "LADDER_C15"},
    {16, "LADDER_C16"}, {17, "LADDER_C17"}, {18, "LADDER_C18"}, {19, "LADDER_C19"},
    {20, "LADDER_C20"}, {21, "LADDER_C21"}, {22, "LADDER_C22"}, {23, "LADDER_C23"},
    {24, "LADDER_C24"}, {25, "LADDER_C25"}, {26, "LADDER_C26"}, {27, "LADDER_C27"},
    {28, "LADDER_C28"}, {29, "LADDER_C29"}, {-1, nullptr},
};
const char LADDER_SECOND_FIGURE_MODEL[] = "LADDER_C27_B";

// The tower's rungs lie 3 apart, rung 0's floor 0.3 above the ground. The figures still to be
// fought face the camera at the right of their rung; the beaten ones stand at its left, turned
// away; the small second figure stands behind the first.
const ladder_place ladder_pos_tbl[FIGHT_LADDER_RUNGS] = {
    {0.6f, 0.3f, 0.0f, 0.0f},  {0.6f, 3.3f, 0.0f, 0.0f},  {0.6f, 6.3f, 0.0f, 0.0f},
    {0.6f, 9.3f, 0.0f, 0.0f},  {0.6f, 12.3f, 0.0f, 0.0f}, {0.6f, 15.3f, 0.0f, 0.0f},
    {0.6f, 18.3f, 0.0f, 0.0f}, {0.6f, 21.3f, 0.0f, 0.0f},
};
const ladder_place dead_pos_tbl[FIGHT_LADDER_RUNGS] = {
    {-0.9f, 0.3f, 0.3f, 2.6f},  {-0.9f, 3.3f, 0.3f, 2.6f},  {-0.9f, 6.3f, 0.3f, 2.6f},
    {-0.9f, 9.3f, 0.3f, 2.6f},  {-0.9f, 12.3f, 0.3f, 2.6f}, {-0.9f, 15.3f, 0.3f, 2.6f},
    {-0.9f, 18.3f, 0.3f, 2.6f}, {-0.9f, 21.3f, 0.3f, 2.6f},
};
const ladder_place ladder_small_pos_tbl[FIGHT_LADDER_RUNGS] = {
    {-0.5f, 0.3f, -0.5f, 0.4f},  {-0.5f, 3.3f, -0.5f, 0.4f},  {-0.5f, 6.3f, -0.5f, 0.4f},
    {-0.5f, 9.3f, -0.5f, 0.4f},  {-0.5f, 12.3f, -0.5f, 0.4f}, {-0.5f, 15.3f, -0.5f, 0.4f},
    {-0.5f, 18.3f, -0.5f, 0.4f}, {-0.5f, 21.3f, -0.5f, 0.4f},
};
// The puzzle tower's ledges lie 3.571 apart, rung 0's top at -30.6042; the opponent stands in
// the middle of his, in front of the panels, facing the camera.
const ladder_place pz_ladder_pos_tbl[PUZZLE_LADDER_RUNGS] = {
    {0.0f, -30.6042f, 0.3f, 0.0f}, {0.0f, -27.0332f, 0.3f, 0.0f}, {0.0f, -23.4622f, 0.3f, 0.0f},
    {0.0f, -19.8912f, 0.3f, 0.0f}, {0.0f, -16.3202f, 0.3f, 0.0f}, {0.0f, -12.7492f, 0.3f, 0.0f},
};
const char LADDER_POSE_FUNCTION[] = "ladder_pose";
// The climb camera holds each rung's view from frame 30 x rung to the next and rises between them.
const ladder_frames ladder_frame_tbl[FIGHT_LADDER_RUNGS] = {
    {0.0f, 1.0f},    {1.0f, 31.0f},    {31.0f, 61.0f},   {61.0f, 91.0f},
    {91.0f, 121.0f}, {121.0f, 151.0f}, {151.0f, 181.0f}, {181.0f, 211.0f},
};

namespace {

constexpr s32 LADDER_TEXT_ID = 0x209A;
constexpr s32 LADDER_FONTS[] = {0, 1, 3, 9};
constexpr s32 LADDER_SOUND_BANKS = 11;
constexpr s32 ARENA_NAME_FONT = 9, TIME_FONT = 0;
constexpr s32 TEXT_LAYER = 20;
constexpr u32 TEXT_TIME_HOURS = 0x10029, TEXT_TIME_MINUTES = 0x1002A;
constexpr s32 RATING_STRING = 36;
constexpr s32 SOUND_LADDER_NEXT = 6816, SOUND_PZ_LADDER_FIRST = 6817, SOUND_PZ_LADDER_NEXT = 6818;
constexpr s32 SOUND_LADDER_FIRST = 6815;
constexpr s32 AWARD_Y = 35;

char arena_name_text[64];
char ladder_time_text[64];
char rating_text[64];

bool puzzle_play() { return rv_mode_of_play() == MODE_OF_PLAY_PUZZLE; }

const ladder_tower_row* tower_row_of(s32 arena) {
  if (puzzle_play()) {
    for (const ladder_tower_row& row : pz_ladder_data_table)
      if (row.arena == arena) return &row;
    return &pz_ladder_data_table[0];
  }
  return arena >= 0 && arena < BGND_ROW_COUNT && ladder_data_table[arena].picture
             ? &ladder_data_table[arena]
             : nullptr;
}

// The human of a ladder fight: the player whose control state is the human's.
plyr_info_struct* ladder_human() {
  plyr_info_struct* players = g_game_info.players;
  return players[0].control_state == PLYR_CONTROL_HUMAN ? &players[0] : &players[1];
}

// The computer of a ladder fight, once the set-up has chosen it.
plyr_info_struct* ladder_computer() {
  plyr_info_struct* players = g_game_info.players;
  return players[0].control_state == PLYR_CONTROL_COMPUTER ? &players[0] : &players[1];
}

bool human_has_profile() {
  const plyr_info_struct* human = ladder_human();
  if (human->control_state != PLYR_CONTROL_HUMAN) return false;
  return (human == &g_game_info.players[0] ? p1_profile_status : p2_profile_status) == 1;
}

s32 ladder_level() {
  return get_game_option(puzzle_play() ? GAME_OPTION_PUZZLE_DIFFICULTY
                                       : GAME_OPTION_FIGHT_DIFFICULTY);
}

// The tower's material pairs take the pictures of the rungs' arenas (and, in the puzzle ladder,
// of the opponents). A tower without those materials keeps its own.
void dress_tower() {
  if (!puzzle_play()) {
    for (s32 rung = 0; rung < FIGHT_LADDER_RUNGS; ++rung) {
      const ladder_rung& r = ladder_rung_at(rung);
      const ladder_tower_row* row =
          tower_row_of(is_bgnd_locked(r.arena) ? r.fallback_arena : r.arena);
      if (!row) continue;
      bgnd_append_texture_to_material(18 - rung, 8 - rung, row->picture, 0);
      bgnd_swap_textures(18 - rung, 8 - rung, 1);
    }
    return;
  }
  for (s32 rung = 0; rung < PUZZLE_LADDER_RUNGS; ++rung) {
    const ladder_rung& r = ladder_rung_at(rung);
    const ladder_tower_row* row = tower_row_of(r.arena);
    bgnd_append_texture_to_material(8 - rung, 28 - rung, row->picture, 0);
    bgnd_swap_textures(8 - rung, 28 - rung, 1);
    const s32 opponent =
        is_char_locked(r.opponent, r.opponent == 21 ? 1 : 0) ? r.fallback_opponent : r.opponent;
    for (const ladder_char_picture& picture : pz_char_ladder_data)
      if (picture.character == opponent) {
        bgnd_append_texture_to_material(18 - rung, 38 - rung, picture.picture, 0);
        bgnd_swap_textures(18 - rung, 38 - rung, 1);
      }
  }
}

void set_text_alpha(rvpdata_string_obj* text, s32 alpha) {
  if (!text) return;
  const u8 rgba[4] = {255, 255, 255, u8(alpha < 0 ? 0 : alpha > 255 ? 255 : alpha)};
  pfxfont_set_string_color(&text->string, rgba);
}

void sleep_scaled(s32 frames) { rvproc_sleep(f32(frames) * inverse_game_speed); }

// The figures have the fighters' body bones (legs, trunk, arms and head, without hands): bone i is
// the node tagged i + 1.
const s32 ladder_figure_bones[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                   14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 0};

const char* ladder_model_of(s32 character) {
  for (const ladder_model_row* row = ladder_models; row->character != -1; ++row)
    if (row->character == character) return row->model;
  return nullptr;
}

// The opponents stand on the rungs: every rung but the coming one and the last, and the second
// figure of rung 6.
void place_ladder_figures() {
  for (s32 rung = 0; rung < FIGHT_LADDER_RUNGS - 1; ++rung)
    if (rung != curr_ladder_pos) place_plyr_on_ladder(rung, 0);
  place_plyr_on_ladder(6, 1);
}

// The camera flies to the rung: the tower's intro on rung 0 (slow in the fighting ladder, fast in
// the puzzle ladder), the climb from the rung below on later rungs of the fighting ladder, a cut
// to the rung in the puzzle ladder. The camera keeps the animation's last view when it ends.
void start_ladder_camera(bool puzzle) {
  set_intro_camera_path(1);
  if (curr_ladder_pos == 0) {
    if (anim_script* intro = bgnd_animations[LADDER_ANIM_INTRO].get()) {
      camera_init_animation(intro, p_animate_and_freeze);
      cam_set_intro_cam_speed((puzzle ? 1.5f : 0.5f) * game_speed);
      camera_run_animation(0);
    }
  } else if (puzzle) {
    const RVVECTOR pos = {0.0f, -26.2832f + 3.571f * f32(curr_ladder_pos - 1), 7.37695f};
    const RVVECTOR target = {0.0f, pos.y, 0.0f};
    go_to_camera_cut(&pos, &target);
  } else if (anim_script* climb = bgnd_animations[LADDER_ANIM_CLIMB].get()) {
    const ladder_frames& frames = ladder_frame_tbl[curr_ladder_pos];
    camera_init_animation(climb, p_animate_and_freeze);
    camera_run_animation_start_end(0, 1, frames.start, frames.end);
  }
}

// The intro's last stretch eases out: the camera's speed falls by a tenth each frame.
void slow_ladder_camera() {
  for (s32 frame = 0; frame < 22; ++frame) {
    if (const rvpdata_camera* camera = get_pdata_of_camera())
      camera_set_speed_scalar(camera->speed * 0.9f);
    rvproc_sleep(1);
  }
}

// The body the opponent's fighter process takes on the rung: his script's pose, once, then
// nothing more (his animation process goes on playing what the pose left).
f32 p_ladder_pose() {
  rvpdata_plyr* record = plyr_pdata;
  if (record && record->script)
    if (const s32 f = get_script_function_by_name(record->script, LADDER_POSE_FUNCTION)) {
      cmdscript_setup_execution(record->script, f);
      cmdscript_execute(record->script);
    }
  jump_sleep(player_sleep_forever, 1.0f);
}

// The coming opponent as a fighter on its rung: in his stance, posed every frame, his head
// following the camera (character 12 has no head to turn), then his script's pose. False when he
// could not be made (and nothing of him is left).
bool make_ladder_opponent(plyr_info_struct* computer, bool puzzle) {
  const s32 n = computer->plyr_num;
  // The model's load started with the set-up; the fighter takes the art once it is in.
  while (find_rvproc_pid(PID_PLYR_PRELOAD + n)) rvproc_sleep(1);
  if (!create_player(n, computer)) return false;
  rvobj* obj = computer->obj.get();
  rvpdata_plyr* record = computer->pdata.get();
  if (!obj || !record) return true;
  if (computer->character == 27) tag_team_activate_player(obj, 1);
  const ladder_place& at = puzzle ? pz_ladder_pos_tbl[curr_ladder_pos % PUZZLE_LADDER_RUNGS]
                                  : ladder_pos_tbl[curr_ladder_pos % FIGHT_LADDER_RUNGS];
  set_obj_pos(obj, at.x, at.y, at.z);
  set_obj_ang(obj, 0.0f, at.heading, 0.0f);
  obj_set_ground_colls_y(obj, at.y - 10.0f);
  obj_enable_grounding(obj);
  obj->light_flags = LIGHT_PLYR | LIGHT_POINT;  // the tower's lights for fighters
  if (rvproc* anim = reinterpret_cast<rvproc*>(item_check(&record->anim_proc))) {
    rvpdata_anim* state = as_rvpdata_anim(pdata_of_proc(anim));
    anim_script* stance = SERVICE(fighter_services, active_style_stance)(record);
    if (state && stance) set_anim_script(state, stance, ANIM_MODE_LOOP);
    xfer_proc(anim, p_animate);
  }
  if (computer->character != 12) create_rvproc_headtracking(PID_HEADTRACK_CAMERA, obj, record);
  if (rvproc* fighter = find_rvproc_pid(PID_PLYR_PROC + n))
    xfer_player_proc(fighter, p_ladder_pose);
  update_rvobj(obj);
  return true;
}

}  // namespace

rvobj* place_plyr_on_ladder(s32 rung, s32 second) {
  if (rung < 0 || rung >= FIGHT_LADDER_RUNGS) return nullptr;
  const ladder_rung& r = ladder_rung_at(rung);
  const s32 character = is_char_locked(r.opponent, 0) ? r.fallback_opponent : r.opponent;
  const char* model = second ? LADDER_SECOND_FIGURE_MODEL : ladder_model_of(character);
  rvobj* obj = model ? load_named_model_from_slot(
                           BGND_ART_SLOT_LADDER, model,
                           LADDER_FIGURE_ID + rung + (second ? FIGHT_LADDER_RUNGS : 0), 0)
                     : nullptr;
  if (!obj) {
    OSReport("duelforge: the tower has no figure for character %d on rung %d\n", int(character),
             int(rung));
    return nullptr;
  }
  if (!build_bones_tbl(obj, ladder_figure_bones)) {
    OSReport("duelforge: the tower's figure %s refuses the fighters' skeleton\n", model);
    destroy_rvobj(obj);
    return nullptr;
  }
  const ladder_place& at = second                   ? ladder_small_pos_tbl[rung]
                           : rung < curr_ladder_pos ? dead_pos_tbl[rung]
                                                    : ladder_pos_tbl[rung];
  set_obj_pos(obj, at.x, at.y, at.z);
  set_obj_ang(obj, 0.0f, at.heading, 0.0f);
  obj->light_flags = LIGHT_PLYR | LIGHT_POINT;
  insert_ground_me_rvobj(obj);
  insert_fgnd_rvobj(obj);
  animate_obj(obj, bgnd_animations[LADDER_ANIM_POSE + rung].get(), 0, 0, 0, 1.0f, 0);
  update_rvobj(obj);
  return obj;
}

bool character_on_disc(s32 character) {
  if (character < 0 || character >= CHARACTER_COUNT) return false;
  const player_data_row& row = global_player_data[character];
  return row.table && row.script;
}

s32 ladder_fight_opponent(s32 human_character) {
  const s32 opponent = ladder_get_current_opponent();
  if (character_on_disc(opponent)) return opponent;
  const ladder_rung& rung = ladder_rung_at(curr_ladder_pos);
  if (character_on_disc(rung.fallback_opponent)) return rung.fallback_opponent;
  // A disc without the rung's fighters: the first other character it has, else the human's own.
  for (s32 c = 0; c < CHARACTER_COUNT; ++c)
    if (c != human_character && character_on_disc(c)) return c;
  return human_character;
}

void format_ladder_time(char* out, size_t size, s32 seconds) {
  if (seconds < 0) seconds = 0;
  const s32 h = seconds / 3600, m = seconds / 60 - 60 * h, s = seconds - 60 * m - 3600 * h;
  // The disc's texts take the seconds, and the minutes after hours, as two digits ("%02d"); a
  // disc without the time's texts shows the plain clock.
  if (h != 0) {
    if (const char* format = get_string_by_id(TEXT_TIME_HOURS))
      format_text(out, size, format, {fmt_d(h), fmt_02d(m), fmt_02d(s)});
    else
      std::snprintf(out, size, "%d:%02d:%02d", int(h), int(m), int(s));
  } else {
    if (const char* format = get_string_by_id(TEXT_TIME_MINUTES))
      format_text(out, size, format, {fmt_d(m), fmt_02d(s)});
    else
      std::snprintf(out, size, "%d:%02d", int(m), int(s));
  }
}

void build_ladder_hud_data() {
  const bool puzzle = puzzle_play();
  const s32 arena = ladder_get_current_bgnd();
  const ladder_tower_row* row = tower_row_of(arena);
  bgnd_name_item = nullptr;
  if (row && arena >= 0 && arena < BGND_ROW_COUNT) {
    const char* name = get_string_by_id(0x10000u + global_background_data[arena].name_string);
    std::snprintf(arena_name_text, sizeof arena_name_text, "%s", name ? name : "");
    bgnd_name_item = string_center_xy(LADDER_TEXT_ID, ARENA_NAME_FONT, arena_name_text, row->x,
                                      puzzle ? row->y + 60 : row->y, TEXT_LAYER);
    set_text_alpha(bgnd_name_item, 0);
  }
  format_ladder_time(ladder_time_text, sizeof ladder_time_text, ladder_time);
  string_left_xy(LADDER_TEXT_ID, TIME_FONT, ladder_time_text, 49, 399, TEXT_LAYER);
  format_text(rating_text, sizeof rating_text, get_string(RATING_STRING),
              {fmt_d(ladder_rating(curr_ladder_pos, ladder_level()))});
  string_left_xy(LADDER_TEXT_ID, TIME_FONT, rating_text, 49, 379, TEXT_LAYER);

  if (!human_has_profile()) return;
  g_game_info.award_amount = ladder_award(curr_ladder_pos, puzzle, ladder_level());
  if (!puzzle) {
    g_game_info.award_kind = ladder_zells[randu0(4)];
    show_zell_award(0, g_game_info.award_amount, g_game_info.award_kind, AWARD_Y);
  }
}

void ladder_set_up_fighters() {
  plyr_info_struct* players = g_game_info.players;
  plyr_info_struct* computer;
  if (players[0].control_state == PLYR_CONTROL_COMPUTER) {
    computer = &players[0];
    computer->plyr_num = 0;
  } else {
    computer = &players[1];
    computer->control_state = PLYR_CONTROL_COMPUTER;
    computer->plyr_num = 1;
  }
  plyr_info_struct* human = computer == &players[0] ? &players[1] : &players[0];
  if (curr_ladder_pos >= 1 && curr_ladder_char != -1) human->character = curr_ladder_char;
  computer->character = ladder_fight_opponent(human->character);
  computer->flags[0] = 0;
  resolve_alternate_palettes(human);
  load_plyr_model_async(computer == &players[0] ? 0 : 1, computer->character, computer->flags[0]);
  g_game_info.bgnd.bgnd_row = ladder_get_current_bgnd();
}

f32 p_ladder_select() {
  const bool puzzle = puzzle_play();
  set_section_memory_scheme(puzzle ? SMM_FIGHTING : SMM_LADDER);
  push_game_state(GAME_STATE_LADDER);
  turn_controllers_off();
  // Which side the computer takes, before anything is loaded: the fighters' models start loading
  // while the tower is shown.
  load_ssf(loading_disc.game_art_bundle);
  load_art_section_language(FIGHTING_ART_SLOT, loading_disc.fighting_art);
  for (s32 font : LADDER_FONTS) load_font(font);
  setup_sound_banks(LADDER_SOUND_BANKS);
  wait_for_sound_banks_to_load();
  set_process_as_scriptable(aproc);
  const s32 tower = puzzle ? BGND_ROW_PUZZLE_LADDER : BGND_ROW_LADDER;
  const bool tower_up = load_background(tower);
  if (tower_up) {
    dress_tower();
    if (!puzzle) place_ladder_figures();
  } else
    OSReport("duelforge: the ladder's tower (arena %d) cannot be loaded; the fight follows\n",
             int(tower));

  ladder_set_up_fighters();
  build_ladder_hud_data();

  if (tower_up) start_ladder_camera(puzzle);
  SERVICE(menu_services, turn_camera_on)();
  // The fighting ladder's first rung is announced after the camera's first sweep; every other
  // rung at once.
  const bool first_sweep = curr_ladder_pos == 0 && !puzzle;
  if (curr_ladder_pos == 0 && puzzle)
    snd_req(SOUND_PZ_LADDER_FIRST);
  else if (curr_ladder_pos != 0)
    snd_req(puzzle ? SOUND_PZ_LADDER_NEXT : SOUND_LADDER_NEXT);
  fade_from_black(20, 1);
  if (first_sweep) {
    sleep_scaled(72);
    snd_req(SOUND_LADDER_FIRST);
    slow_ladder_camera();
  }
  plyr_info_struct* computer = ladder_computer();
  const bool opponent_up = tower_up && make_ladder_opponent(computer, puzzle);
  camera_wait_for_animation_completion();

  for (f32 alpha = 0.0f; alpha < 255.0f;) {
    alpha += 8.0f * game_speed;
    set_text_alpha(bgnd_name_item, s32(alpha));
    rvproc_sleep(1);
  }
  if (puzzle && human_has_profile()) {
    g_game_info.award_kind = pz_ladder_zells[randu0(2)];
    show_zell_award(0, g_game_info.award_amount, g_game_info.award_kind, AWARD_Y);
    rvproc_sleep(30);
  }
  if (puzzle)
    rvproc_sleep(90);
  else
    sleep_scaled(90);

  fade_to_black(10, 1);
  destroy_rvprocs_pid(PID_HEADTRACK_CAMERA);
  // The fight makes its fighters afresh.
  if (opponent_up) delete_player(computer->plyr_num);
  set_intro_camera_path(0);
  del_string_obj_by_id(LADDER_TEXT_ID);
  bgnd_name_item = nullptr;
  if (puzzle)
    gamelogic_jump(JUMP_PUZZLE, SERVICE(menu_services, p_puzzle_fighter));
  else
    gamelogic_jump(JUMP_FIGHT, p_gamelogic);
  rvproc_die();
}

// ---- The champion screen
// ----------------------------------------------------------------------------

namespace {

constexpr s32 CHAMPION_ART_SLOT = 0x140064;
constexpr s32 CHAMPION_A_ID = 0x4002, CHAMPION_B_ID = 0x4003;
constexpr s32 SOUND_CHAMPION = 6827;
constexpr s32 CHAMPION_TICKS = 800;
constexpr s32 GAME_STATE_ENDING = 12;
constexpr s32 ROW_SKIP = 6;

// After the champion screen: the winner's ending, which goes on to the credits.
[[noreturn]] void to_the_ending() {
  gamelogic_jump(JUMP_ENDINGS, p_character_ending_sequence);
  rvproc_die();
}

}  // namespace

f32 p_champion_screen() {
  push_game_state(GAME_STATE_ENDING);
  if (char_for_ending == NO_ENDING_CHARACTER) to_the_ending();
  push_game_state(GAME_STATE_ENDING);
  set_process_as_scriptable(aproc);
  set_section_memory_scheme(SMM_OSSARY);
  turn_controllers_on();
  SERVICE(menu_services, turn_camera_on)();
  unload_section_slot(CHAMPION_ART_SLOT);
  if (!load_art_section_by_name(CHAMPION_ART_SLOT, "champion_art.sec"))
    OSReport("duelforge: the champion screen's pictures are not on this disc\n");
  snd_req(SOUND_CHAMPION);
  load_named_2d_pfxobj_xy(CHAMPION_ART_SLOT, CHAMPION_A_ID, "CHAMPION_A", 0, -64, 0, 30);
  load_named_2d_pfxobj_xy(CHAMPION_ART_SLOT, CHAMPION_B_ID, "CHAMPION_B", 0, 448, 0, 30);
  fade_from_black(30, 1);
  turn_controllers_on();
  const s32 winner = winner_for_ending == 1 ? 1 : 0;
  const s32 port = g_game_info.players[winner].port;
  for (s32 tick = 0; tick < CHAMPION_TICKS; ++tick) {
    if (port >= 0 && port < PORT_COUNT && check_switch_edge(port, ROW_SKIP)) break;
    rvproc_sleep(1);
  }
  turn_controllers_off();
  fade_to_black(12, 1);
  to_the_ending();
}

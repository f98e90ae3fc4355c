// setup.cpp -- the board game's entry: the game's definition completed, the board, both sides and
// their pieces set up, the board camera; the sides' knowledge of each other after a fight; the
// mode's clean-up.

#include <algorithm>
#include <cmath>

#include "audio/game/game_sound.h"
#include "boardgame/boardgame.h"
#include "combat/roundend/roundend.h"
#include "ai/drone/drone.h"
#include "fight/camera/camera.h"
#include "fight/cams/cams.h"
#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "fight/loading/loading.h"
#include "fight/loop/main_loop.h"
#include "fight/pads/pads.h"
#include "fight/round/round.h"
#include "frontend/client/client.h"
#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/rv_services.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/section/section.h"
#include "platform/os.h"
#include "renderkit/rpworld.h"
#include "renderkit/rwdraw.h"
#include "scene/display/display.h"
#include "scene/obj/rv_obj.h"
#include "scene/twod/twod.h"

// Takes the board game from its definition to a running board, and back to the board after a
// capture fight. p_rv_chess wipes this save data and goes on into p_rv_chess_continue, which makes
// the mode's process and publishes its data as rv_chess_pdata; p_rv_chess_init then chooses the
// new set-up or, if the save data holds a snapshot, the restore. Both load the configuration
// before making pieces, start the piece processes after the manager, and end in p_rv_chess_loop.
// boardgame_install hooks the board's functions into the service tables of the rest of the game.
rv_chess_save_data board_game_save_data;
// Filled by load_ingame_art, which waits for the load to finish before it returns.
addr32<anim_script> rvc_in_fight_anims[RVC_ANIMS];

namespace {

constexpr u32 KNOWLEDGE_START = 4;
constexpr u32 RATING_START = 4, RATING_MAX = 10;
constexpr f32 EVEN_LOSSES = 0.2f;  // losses closer than this rate both sides alike
constexpr f32 SMALL_LOSS = 0.2f, BIG_LOSS = 0.35f;
constexpr u32 SPELLCASTER_A = 3, SPELLCASTER_B = 4;  // what is learnt of one is learnt of both

// The computer's strategy by difficulty (0 to 4) and a roll of randu0(100) against the bounds.
constexpr u32 STRATEGY_BOUNDS[] = {20, 45, 55, 60, 90, 95};
// One row per difficulty; the six bounds split the roll into seven columns.
constexpr u8 STRATEGY[5][7] = {{0, 0, 0, 0, 0, 0, 0},
                               {0, 0, 0, 0, 0, 0, 0},
                               {0, 2, 2, 2, 4, 4, 1},
                               {2, 3, 1, 1, 1, 5, 5},
                               {3, 3, 1, 5, 5, 5, 5}};

constexpr s32 SOUND_BANKS_BOARD = 6;
constexpr f32 NEAR_CLIP = 5.0f, FAR_CLIP = 1500.0f;
constexpr u32 RESOURCE_ARENA = 0x48000;
constexpr sec_slot_handle LOAD_METER_SLOT = 0x11005C;
constexpr sec_slot_handle INGAME_ART_SLOT = 0xE003E, INGAME_ANIM_SLOT = 0xE003F;
constexpr const char* INGAME_ART = "rvchess_ingame_art.sec";
constexpr const char* INGAME_ANIMS = "rvchess_ingame_anims.sec";
constexpr s32 TEAM_FUNCTION = 1;  // the configuration's function that defines a side's pieces

// Arena board row words.
constexpr s32 ROW_SETUP = 0, ROW_FIGHT = 2, ROW_RESTORE = 3, ROW_MUSIC = 6;

// The board camera.
constexpr f32 VIEW_ANGLE = 0.287979f;
constexpr f32 CAMERA_HEIGHT = 30.2f, CAMERA_DISTANCE = 33.2f;
constexpr RVVECTOR TRAPS_CAMERA = {-38.45f, 24.8f, 0.0f};
constexpr s32 TRAPS_QUADRANT = 3;  // the trap view looks along +x
constexpr f32 DEMO_ORBIT_END_Z = 20.3f, DEMO_ORBIT_STEP = 0.1f;

// The attract demo's preset traps: side 0's on (4, 4), side 1's on (5, 5).
constexpr u8 DEMO_TRAPS[RVC_SIDES][2] = {{4, 4}, {5, 5}};

bool attract_demo() { return (g_game_info.flags[4] & GI4_ATTRACT_DEMO) != 0; }

[[noreturn]] void to_attract_mode(const char* why) {
  OSReport("duelforge: %s; the board game goes to the attract mode\n", why);
  gamelogic_jump(JUMP_ATTRACT, SERVICE(main_loop_services, p_attract_mode));
  rvproc_die();  // never reached from a process's turn: the jump ends it
}

// Looks at earlier slots alone, because later ones may still hold characters from a previous draw.
bool taken_before(const rv_chess_side_definition& side, s32 slot, s32 character) {
  for (s32 s = 0; s < slot; ++s)
    if (side.characters[s] == character) return true;
  return false;
}

void draw_characters(rv_chess_side_definition* side) {
  for (s32 slot = 0; slot < RVC_DEFINITION_SLOTS; ++slot) {
    s32 character = 0;
    for (s32 draw = 1;; ++draw) {
      character = available_chess_chars[randu0(RVC_ROSTER_ROWS)];
      // The last permitted draw is not tested but gives up with character 0, so the loop ends even
      // if every character is locked or taken.
      if (draw == RVC_CHARACTER_DRAWS) {
        character = 0;
        break;
      }
      if (!taken_before(*side, slot, character) &&
          !SERVICE(fighter_services, is_char_locked)(character, 0))
        break;
    }
    side->characters[slot] = character;
  }
}

// Counts how many bounds the roll has reached. A roll of 50 passes 20 and 45 but not 55, so column
// 2: strategy 2 at difficulty 2, strategy 1 at difficulty 3. Difficulties outside 0 to 4 use the
// nearest row.
u32 strategy_for(s32 difficulty, u32 roll) {
  const s32 row = std::clamp(difficulty, 0, 4);
  u32 column = 0;
  while (column < std::size(STRATEGY_BOUNDS) && roll >= STRATEGY_BOUNDS[column]) ++column;
  return STRATEGY[row][column];
}

// The ratings of the side that lost less by `margin` (above 0.2) and of the other.
void rate(f32 margin, u32* better, u32* worse) {
  struct rating_row {
    f32 above;
    u32 better, worse;
  };
  // Searched from the highest margin down, so the first match is the strongest: 0.65 fails 0.89
  // and 0.79, passes 0.6 and rates 6 against 1. A margin of 0.4 or less keeps 4 against 3.
  constexpr rating_row ROWS[] = {{0.89f, 8, 1}, {0.79f, 7, 1}, {0.6f, 6, 1}, {0.4f, 5, 2}};
  *better = 4;
  *worse = 3;
  for (const rating_row& r : ROWS)
    if (margin > r.above) {
      *better = r.better;
      *worse = r.worse;
      return;
    }
}

// A side learns of a class from the rating the other side's fighter earned.
void learn(rv_chess_team* team, u32 piece_class, u32 rating) {
  if (!team || piece_class >= u32(RVC_CLASSES)) return;
  u32* knowledge = team->knowledge_base;
  // The mean of old and new in whole numbers, so one fight shifts the estimate halfway: knowledge
  // 4 and rating 7 give 5.
  knowledge[piece_class] = (knowledge[piece_class] + rating) / 2;
  if (piece_class == SPELLCASTER_A || piece_class == SPELLCASTER_B)
    knowledge[SPELLCASTER_A] = knowledge[SPELLCASTER_B] = rating;
}

// Set once a game has reported that its arena registers no board row.
bool rowless_arena_reported = false;

// The arena's board row; an arena without one is reported once a game (its set-up and restores).
const u32* arena_board_row() {
  // May be null; callers test the result before they read a word from it.
  const u32* row = rv_chess_fetch_chess_table();
  if (!row && !rowless_arena_reported) {
    OSReport("duelforge: arena %u registers no board row; the board has no music of its own\n",
             g_chess_definition_info.arena);
    rowless_arena_reported = true;
  }
  return row;
}

// Runs a function of the arena's script named by a word of its board row; an arena without a row
// runs nothing.
void run_arena_row_function(s32 word) {
  const u32* row = rv_chess_fetch_chess_table();
  // A zero word stands for no function.
  if (!row || !row[word]) return;
  if (cmo* script = g_game_info.bgnd.bgnd_script.get()) cmdscript_call(script, s32(row[word]));
}

// Each trap is recorded with its team and also placed on the board, so that the two agree. Both
// teams must exist already.
void place_demo_traps() {
  for (s32 side = 0; side < RVC_SIDES; ++side) {
    rv_chess_team* team = rv_chess_pdata->teams[side];
    team->trap_x = DEMO_TRAPS[side][0];
    team->trap_y = DEMO_TRAPS[side][1];
    rv_chess_place_special_cell_at(DEMO_TRAPS[side][0], DEMO_TRAPS[side][1], RVC_CELL_TRAP,
                                   f32(side), 0.0f, 0.0f, 0.0f, 0);
  }
}

void load_ingame_art() {
  rv_file_table* bundle = SERVICE(boardgame_services, board_game_ingame_bundle)();
  if (!bundle) {
    OSReport("duelforge: the disc has no board game's in-game bundle; the board goes without it\n");
    return;
  }
  // The section loads below take their files from the bundle loaded last, so this has to come
  // first.
  load_ssf(bundle);
  if (!add_art_section_by_name_async_language(INGAME_ART_SLOT, INGAME_ART))
    OSReport("duelforge: the in-game bundle has no %s\n", INGAME_ART);
  // The slot is emptied before the animations are loaded into it again.
  unload_section_slot(INGAME_ANIM_SLOT);
  if (!add_anim_section_by_name_async(INGAME_ANIM_SLOT, INGAME_ANIMS,
                                      reinterpret_cast<addr32<void>*>(rvc_in_fight_anims),
                                      RVC_ANIMS, 0, 1))
    OSReport("duelforge: the in-game bundle has no %s\n", INGAME_ANIMS);
  // The loads above are asynchronous; without these waits the set-up would go on, and load its
  // next bundle, while they were still running.
  wait_for_slot_load(INGAME_ART_SLOT);
  wait_for_slot_load(INGAME_ANIM_SLOT);
}

// What a new game and a restored one both begin with: an empty board, the board's sound banks
// with their tracking, the board's arena and the camera's clip planes.
void set_up_board_scene(rv_chess_pdata_t* d) {
  rv_chess_clear_board(d->board);
  setup_sound_banks(SOUND_BANKS_BOARD);
  wait_for_sound_banks_to_load();
  // Emptied before the tracking process starts, since that process is given this list's address.
  d->manager.tracked_sounds = nullptr;
  start_sound_tracking_process(&d->manager.tracked_sounds);
  SERVICE(gamelogic_services, load_background)(s32(g_chess_definition_info.arena));
  if (Camera) {
    RwCameraSetNearClipPlane(Camera, NEAR_CLIP);
    RwCameraSetFarClipPlane(Camera, FAR_CLIP);
  }
}

}  // namespace

// ---- Definitions
// ----------------------------------------------------------------------------------

void rv_chess_set_default_chess_game() {
  // Both sides are left to human players; the flag at the end tells p_rv_chess_init that a
  // definition exists.
  rv_chess_definition& d = g_chess_definition_info;
  d.arena = RVC_DEFAULT_ARENA;
  for (rv_chess_side_definition& side : d.sides) {
    side.computer = 0;
    draw_characters(&side);
  }
  d.valid = 1;
}

// Like the default game, but with a random arena and the computer on both sides.
void rv_chess_set_default_chess_demo_game() {
  rv_chess_definition& d = g_chess_definition_info;
  d.arena = u32(available_chess_bgnds[randu0(std::size(available_chess_bgnds))]);
  for (rv_chess_side_definition& side : d.sides) {
    side.computer = 1;
    draw_characters(&side);
  }
  d.valid = 1;
}

// Completes a definition made elsewhere. An arena number out of range becomes a random one, and a
// computer side has its characters drawn here, replacing what it held; a human side keeps its
// choice. The demo's sides are therefore drawn a second time.
void rv_chess_set_up_passed_in_chess_game() {
  rv_chess_definition& d = g_chess_definition_info;
  if (d.arena >= RVC_ARENAS)
    d.arena = u32(available_chess_bgnds[randu0(std::size(available_chess_bgnds))]);
  for (rv_chess_side_definition& side : d.sides)
    if (side.computer == 1) draw_characters(&side);
}

// Puts a team back to its starting state, so it has to run before pieces are added or saved values
// are copied in: the counts, portraits, knowledge and strategy set earlier are lost.
void rv_chess_team_init(s32 side) {
  if (!rv_chess_pdata || side < 0 || side >= RVC_SIDES) return;
  rv_chess_team* team = rv_chess_pdata->teams[side];
  team->live_count = team->dead_count = 0;
  for (item& portrait : team->class_portraits) item_clear(&portrait);
  team->ai_step = 0;
  for (u32& k : team->knowledge_base) k = KNOWLEDGE_START;
  team->strategy[0] = strategy_for(game_settings.boardgame_difficulty, randu0(100));
  if (get_game_state() == GAME_STATE_ATTRACT) {
    const u32 roll = randu0(100);
    // In the attract mode the difficulty does not count: half the rolls give strategy 1, a tenth
    // give 3 and the remaining four tenths 5.
    team->strategy[0] = roll < 50 ? 1 : roll < 60 ? 3 : 5;
  }
}

// Rates both fighters by the power they lost and lets each team learn about the other's class. Say
// side 0 wins, losing 0.1 against 0.8. The margin of 0.7 rates 6 against 1, the loser's point
// drops to 0, and the clear win lifts the winner to 8. From a knowledge of 4, team 0 then holds 2
// for the loser's class and team 1 holds 6 for the winner's, if neither is a spellcaster.
void rv_chess_calc_knowledge_base(const rv_chess_piece* p0, const rv_chess_piece* p1, s32 winner) {
  if (!rv_chess_pdata || !p0 || !p1) return;
  const f32 l0 = board_game_save_data.fight_start_lives[0] - p0->power;
  const f32 l1 = board_game_save_data.fight_start_lives[1] - p1->power;
  const f32 d = l0 - l1;
  u32 r0 = RATING_START, r1 = RATING_START;
  // A negative difference means that side 0 lost less, so its rating takes the better place.
  if (d < -EVEN_LOSSES)
    rate(-d, &r0, &r1);
  else if (d > EVEN_LOSSES)
    rate(d, &r1, &r0);

  // The loser's rating drops by one. The ratings are unsigned, so the test for zero keeps them
  // from wrapping round to a huge value.
  if (winner == 1 && r1 > 0)
    --r1;
  else if (winner == 2 && r0 > 0)
    --r0;
  // A clear win needs both a small loss for the winner and a big one for the loser.
  if (winner == 1 && l0 < SMALL_LOSS && l1 > BIG_LOSS) {
    r0 += 2;
    if (r1 > 0) --r1;
  } else if (winner == 2 && l1 < SMALL_LOSS && l0 > BIG_LOSS) {
    r1 += 2;
    if (r0 > 0) --r0;
  }
  r0 = std::min(r0, RATING_MAX);
  r1 = std::min(r1, RATING_MAX);
  // Crosswise: team 0 learns about side 1's piece and the other way round.
  learn(rv_chess_pdata->teams[0], p1->piece_class, r1);
  learn(rv_chess_pdata->teams[1], p0->piece_class, r0);
}

// ---- The board camera
// -------------------------------------------------------------------------------

void rv_chess_camera_init() {
  CameraSize(Camera, nullptr, std::tan(VIEW_ANGLE), DEFAULT_ASPECTRATIO);
  RVVECTOR position = {0.0f, CAMERA_HEIGHT, -CAMERA_DISTANCE};
  // A snapshot brings back the view held before the fight, so p_rv_chess_game_restore may drop its
  // snapshot mark only after this has run.
  if (board_game_save_data.snapshot_present) {
    const f32* saved = board_game_save_data.camera_return;
    position = {saved[0], saved[1], saved[2]};
  } else if (rv_chess_pdata && rv_chess_pdata->manager.side_to_move == 1) {
    // Side 1 looks at the board from the opposite edge.
    position.z = CAMERA_DISTANCE;
  }
  const RVVECTOR centre = {0.0f, 0.0f, 0.0f};
  go_to_camera_cut(&position, &centre);
  // The stick's orbit about the board centre, with no path pending and no zoom held.
  if (rv_chess_camera_info* cam = rv_chess_fetch_camera_info()) {
    cam->path_end = nullptr;
    std::fill(std::begin(cam->look_point), std::end(cam->look_point), 0.0f);
    cam->viewing_quadrant = 0;
    cam->zoom_held = 0;
    cam->flags &= ~RVC_CAMERA_ZOOM;
  }
  g_chess_cam.arrived = nullptr;
  g_chess_cam.look_point = centre;
  xfer_camera(p_rv_chess_cam_control, 0);
  // The quadrant is read from the camera's matrix, brought up to the cut at once rather than by
  // the next tick's update, so that the set-up keeps its ticks.
  if (rvobj* camera = camera_object()) {
    // Without this update the quadrant below would be worked out from the camera's place before
    // the cut.
    update_rvobj(camera);
    if (rv_chess_pdata) rv_chess_set_viewing_quadrant(camera);
  }
}

void rv_chess_camera_init_for_place_traps() {
  rv_chess_camera_init();
  // The normal set-up comes first for the orbit and control state, then the cut to the trap view.
  // The quadrant is written last, as the one the set-up worked out belongs to the other view.
  const RVVECTOR centre = {0.0f, 0.0f, 0.0f};
  go_to_camera_cut(&TRAPS_CAMERA, &centre);
  if (rv_chess_camera_info* cam = rv_chess_fetch_camera_info())
    cam->viewing_quadrant = TRAPS_QUADRANT;
}

// Returns 1 and a fixed step while the camera's z is at most 20.3, then 0, which leaves out
// unwritten. A null out is allowed.
s32 rv_chess_fake_demo_cam(f32* out) {
  const rvobj* camera = camera_object();
  if (!camera || camera->pos.z > DEMO_ORBIT_END_Z) return 0;
  if (out) *out = DEMO_ORBIT_STEP;
  return 1;
}

// ---- The mode -----------------------------------------------------------------------------------

void rv_chess_cleanup() {
  rv_chess_clear_controller();
  rv_chess_pdata = nullptr;
  g_active_piece = nullptr;
  g_active_team = nullptr;
  g_active_piece_being_defined = nullptr;
  g_active_class_definition = nullptr;
}

void rv_chess_init_bgnd_for_fight_mode() { run_arena_row_function(ROW_FIGHT); }

// The entry for a new game. Wiping the save data also removes any snapshot, which makes
// p_rv_chess_init take the new set-up and not the restore. The demo mark has to be set after the
// wipe or it would be lost.
f32 p_rv_chess() {
  rv_chess_cleanup();
  board_game_save_data = {};
  rowless_arena_reported = false;
  for (plyr_info_struct& info : g_game_info.players) info.rounds_won = 0;
  if (attract_demo()) {
    board_game_save_data.board_flags |= RVC_SAVE_DEMO;
    rv_chess_set_default_chess_demo_game();
  }
  return p_rv_chess_continue();
}

// Leaves the save data alone, so a snapshot in it survives up to p_rv_chess_init. This process
// only prepares the ground and makes the mode's process, then ends; a failure on the way leads to
// the attract mode.
f32 p_rv_chess_continue() {
  push_game_state(attract_demo() ? GAME_STATE_ATTRACT : GAME_STATE_BOARD_CONTINUE);
  // Piece processes of an earlier board are not carried over, so the count starts afresh.
  G_BOARD_GAME_BIGSTACK_COUNTER = 0;
  SERVICE(main_loop_services, turn_controllers_off)();
  set_section_memory_scheme(SMM_RV_CHESS);
  set_mode_of_play(MODE_OF_PLAY_BOARD_GAME);
  RwResourcesSetArenaSize(RESOURCE_ARENA);
  display_load_meter(LOAD_METER_SLOT);
  rvproc_sleep(1.0f);  // the load screen makes its bundle current once, before the loads here
  SERVICE(gamelogic_services, turn_camera_on)();
  load_ssf(loading_disc.game_art_bundle);
  load_art_section_language(FIGHTING_ART_SLOT, loading_disc.fighting_art);

  rvhdr* data = nullptr;
  rvproc* process = _create_rvproc_generic_bigstack(
      RVC_MODE_PID, RVC_MODE_PRIORITY, p_rv_chess_init, sizeof(rv_chess_pdata_t), &data);
  if (!process || !data) to_attract_mode("the board game's process could not be made");
  // Cleared before the first fields are set, since the set-up relies on zeros in the rest.
  zero_pdata_payload(sizeof(rv_chess_pdata_t), data);
  auto* pdata = reinterpret_cast<rv_chess_pdata_t*>(data);
  pdata->manager.game_mode = RVC_MODE_LOADING;
  pdata->loaded_count = 0;
  if (!rv_chess_make_board_records(pdata)) to_attract_mode("the board's records could not be made");
  // Published only when the board's records exist, and before this process gives up its turn,
  // because p_rv_chess_init reads it straight away.
  rv_chess_pdata = pdata;
  set_process_as_scriptable(process);
  return -1.0f;
}

// Clears what must not be taken over, then jumps to the restore or the set-up. The jumps do not
// return, so nothing below the first one runs when there is a snapshot.
f32 p_rv_chess_init() {
  rv_chess_pdata_t* d = rv_chess_pdata;
  g_active_piece = nullptr;
  item_clear(&d->square_cursor.marker);
  for (rv_chess_cursor& cursor : d->side_cursors) item_clear(&cursor.marker);
  if (board_game_save_data.snapshot_present == 1) jump_sleep(p_rv_chess_game_restore, 0.0f);
  if (!g_chess_definition_info.valid) rv_chess_set_default_chess_game();
  rv_chess_set_up_passed_in_chess_game();
  jump_sleep(p_rv_chess_game_setup, 0.0f);
}

// Builds a new game's board behind the load screen and then shows it. The order is binding: the
// configuration script has to be loaded before it can define the teams, and the piece art before
// the pieces that use it.
f32 p_rv_chess_game_setup() {
  rv_chess_pdata_t* d = rv_chess_pdata;
  const bool demo = get_game_state() == GAME_STATE_ATTRACT;
  set_up_board_scene(d);
  // Done before the board-game bundle is loaded, because this loads a bundle of its own and the
  // later steps need the board-game one.
  load_ingame_art();

  rv_file_table* bundle = SERVICE(boardgame_services, board_game_bundle)();
  if (!bundle) to_attract_mode("the disc has no board-game bundle");
  load_ssf(bundle);
  if (!rv_chess_load_common_data()) to_attract_mode("the board game's configuration is unusable");
  rv_chess_load_piece_art();
  for (s32 side = 0; side < RVC_SIDES; ++side) {
    rv_chess_team_init(side);
    // The configuration function is called without a side, so it finds the team it is to fill
    // through this pointer.
    g_active_team = d->teams[side];
    cmdscript_call(g_board_game_controller.configuration_script, TEAM_FUNCTION);
    // Let go of after each side, so that a later command cannot alter the last piece made.
    g_active_piece_being_defined = nullptr;
    rv_chess_load_team_art(side);
  }
  g_active_team = nullptr;

  const u32* row = arena_board_row();
  run_arena_row_function(ROW_SETUP);
  if (demo)
    rv_chess_camera_init();
  else
    rv_chess_camera_init_for_place_traps();
  rv_chess_game_manager_init(0);
  // Returns after the pieces' first stance scripts as far as it waits for them, so most of the
  // settling happens before the fade.
  rv_chess_alive_pieces_initialize();
  if (row) d->board_music = u32(snd_req(s32(row[ROW_MUSIC])));

  // Announces that loading is done; the loop below then waits until the loading flag itself is
  // taken off.
  g_game_info.flags[0] |= GI0_LOADING_FINISHED;
  SERVICE(main_loop_services, turn_camera_off)();
  while (g_game_info.flags[0] & GI0_LOADING) rvproc_sleep(1.0f);
  if (!demo) rv_chess_set_game_mode(RVC_MODE_TRAPS);

  const s32 pause_slot = SERVICE(gamelogic_services, get_pause_menu_ssh)();
  // A negative slot means there is no pause menu section to handle.
  if (pause_slot >= 0) unload_section_slot(pause_slot);
  if (demo && (board_game_save_data.board_flags & RVC_SAVE_DEMO)) rv_chess_show_demo_caption();
  if (!demo && pause_slot >= 0) preload_screen_data("pause_menu/pause_menu", pause_slot);
  SERVICE(gamelogic_services, turn_camera_on)();
  fade_from_black(10, 1);
  SERVICE(main_loop_services, turn_controllers_on)();

  // Human players place their traps first, and the jump does not return. The lines below are
  // therefore the demo's alone, with its preset traps.
  if (!demo) jump_sleep(p_rv_chess_place_traps, 0.0f);
  place_demo_traps();
  rv_chess_set_game_mode(RVC_MODE_FREE);
  jump_sleep(p_rv_chess_loop, 0.0f);
}

// ---- The restore after a capture fight ---------------------------------------------------------

namespace {

// What the snapshot keeps of a piece beyond its creation: its queued event, class (keeping its
// power), used spells and restrictions.
void restore_piece_state(rv_chess_piece* piece, const rv_chess_saved_piece& saved) {
  if (saved.event_pending) {
    piece->queued_event = saved.queued_event;
    piece->queued_event_turn = saved.queued_event_turn;
    piece->flags |= RVC_PIECE_EVENT_PENDING;
  }
  // Takes no piece: it applies to the one being defined, which is the piece rv_chess_create_piece
  // has just made. So this has to run before another piece is created.
  rv_chess_set_piece_type_as(saved.piece_class, 1);
  // Written after the class is set, so that the snapshot's values are the ones that stay.
  piece->used_spells = saved.used_spells;
  std::copy(std::begin(saved.restrictions), std::end(saved.restrictions), piece->restrictions);
}

// The piece's attached effects started again for the turns they had left, so that each still
// ends on its saved turn; a second effect of kind 1 is not started.
void restore_piece_effects(rv_chess_piece* piece, const rv_chess_saved_piece& saved) {
  constexpr u32 ONCE_ONLY_KIND = 1;
  constexpr s32 RESTART = 2;
  // The manager takes its turn from the snapshot only after the sides are made: count from the
  // snapshot's turn.
  const u32 turn = board_game_save_data.turn_counter;
  // The effects count their expiry turns from the manager's turn: it is the snapshot's already.
  if (rv_chess_pdata) rv_chess_pdata->manager.turn_counter = turn;
  const u32 count = std::min<u32>(saved.effect_count, RVC_SAVED_EFFECTS);
  bool once_only_running = false;
  rv_chess_piece* previous = g_active_piece;
  // Effects attach to the active piece, so it is borrowed for the loop and put back afterwards.
  g_active_piece = piece;
  for (u32 e = 0; e < count; ++e) {
    const rv_chess_saved_effect& effect = saved.effects[e];
    if (effect.kind == ONCE_ONLY_KIND) {
      if (once_only_running) continue;
      once_only_running = true;
    }
    // Saved as an absolute turn but started with a duration: expiry on turn 9 with the snapshot at
    // turn 6 leaves 3. The signed casts keep an expiry already past from becoming a huge number.
    const s32 turns = s32(effect.expiry_turn) - s32(turn);
    rv_chess_launch_special_fx(effect.kind, RESTART, turns);
  }
  g_active_piece = previous;
}

// Guards the loops over the saved pieces against a count larger than their table, keeping the
// first ones and reporting the rest.
u32 clamp_count(u32 count, u32 limit, const char* what, s32 side) {
  if (count <= limit) return count;
  OSReport("duelforge: the board's snapshot holds %u %s pieces for side %d; %u are restored\n",
           count, what, side, limit);
  return limit;
}

// Sound 1, 2, 3 or 5 (or with `power_cell` 1, 2, 17 or 18) by a roll of randu0(100) against 20,
// 40 and 60 (80 for a power cell).
s32 cheer_sound(bool power_cell) {
  const u32 r = randu0(100);
  if (power_cell) return r < 20 ? 1 : r < 40 ? 2 : r < 80 ? 17 : 18;
  return r < 20 ? 1 : r < 40 ? 2 : r < 60 ? 3 : 5;
}

// The winner of a capture fight: at least 0.03 power, a fight won for its side, its sounds.
void reward_winner(rv_chess_piece* winner, bool on_power_cell) {
  constexpr f32 LEAST_POWER = 0.03f;
  constexpr s32 LEADER_SOUND = 12, EARLY = 15, LATE = 260;
  // A fighter can win with almost no life left; the floor keeps the piece from standing on the
  // board with zero power.
  winner->power = std::max(winner->power, LEAST_POWER);
  ++board_game_save_data.sides[winner->side].statistics[RVC_STAT_FIGHTS_WON];
  // Tested before the leader, so a leader that wins on a power cell gets that cell's sound alone.
  if (on_power_cell) {
    snd_req_delay(cheer_sound(true), EARLY);
    rv_chess_pdata->manager.flags |= RVC_MANAGER_SKIP_RECOUNT;
  } else if (winner->piece_class == u32(RVC_LEADER)) {
    snd_req_delay(LEADER_SOUND, EARLY);
    snd_req_delay(cheer_sound(false), LATE);
  }
}

rv_chess_piece* piece_on(const u8 cell[2]) {
  if (!rvc_on_board(cell[0], cell[1])) return nullptr;
  return rvc_cell(rv_chess_pdata->board, cell[0], cell[1])->piece;
}

}  // namespace

// Makes both sides again from the snapshot. Live pieces fill the team's slots from the front, and
// captured ones keep the slots at the very end, so with two captured the last two slots are
// theirs.
void rv_chess_restore_teams() {
  const rv_chess_save_data& save = board_game_save_data;
  for (s32 side = 0; side < RVC_SIDES; ++side) {
    const rv_chess_saved_side& s = save.sides[side];
    rv_chess_team* team = rv_chess_pdata->teams[side];
    rv_chess_team_init(side);
    rv_chess_load_team_art(side);
    const u32 live = clamp_count(s.live_count, RVC_PIECES, "live", side);
    for (u32 k = 0; k < live; ++k) {
      const rv_chess_saved_piece& p = s.pieces[k];
      // The piece that fought takes its power from the life left in the fight; the others take the
      // saved value.
      const f32 power = p.id == save.fighter_ids[side] ? g_game_info.players[side].life : p.power;
      rv_chess_piece* piece =
          rv_chess_create_piece(u8(side), k, p.id, p.x, p.y, p.roster_index, 1, power);
      if (!piece) {
        OSReport("duelforge: side %d's piece %u cannot be made again; it is left out\n", side, k);
        continue;
      }
      ++team->live_count;
      restore_piece_state(piece, p);
      restore_piece_effects(piece, p);
    }
    // Captured pieces may take at most the slots the live ones leave, so the two groups cannot
    // overlap.
    const u32 dead = clamp_count(s.dead_count, RVC_PIECE_SLOTS - live, "captured", side);
    for (u32 element = RVC_PIECE_SLOTS - dead; element < u32(RVC_PIECE_SLOTS); ++element) {
      const rv_chess_saved_piece& p = s.pieces[element];
      // Made unplaced and without power: the record exists, but its model is hidden and it stands
      // on no cell.
      rv_chess_piece* piece =
          rv_chess_create_piece(u8(side), element, p.id, 0, 0, p.roster_index, 0, 0.0f);
      if (!piece) continue;
      restore_piece_state(piece, p);
    }
    team->dead_count = dead;
    g_active_piece_being_defined = nullptr;
    // rv_chess_team_init has put starting values here, so the saved ones have to be copied after
    // it.
    std::copy(std::begin(s.knowledge_base), std::end(s.knowledge_base), team->knowledge_base);
    std::copy(std::begin(s.strategy), std::end(s.strategy), team->strategy);
    team->trap_x = s.trap_x;
    team->trap_y = s.trap_y;
  }
}

void rv_chess_restore_board() {
  for (s32 x = 0; x < RVC_BOARD_SIZE; ++x)
    for (s32 y = 0; y < RVC_BOARD_SIZE; ++y) {
      // The saved cells run column by column: x picks the block of RVC_BOARD_SIZE entries and y
      // the entry in it.
      const rv_chess_saved_cell& c = board_game_save_data.cells[RVC_BOARD_SIZE * x + y];
      rv_chess_place_special_cell_at(u32(x), u32(y), c.special_type, c.parameters[0],
                                     c.parameters[1], c.parameters[2], c.parameters[3], 1);
    }
}

// Finds both fighters by their saved cells, updates the teams' knowledge, rewards the winner and
// requests the follow-up for the side that won. The teams and the special cells must be restored
// already.
void rv_chess_apply_fight_result(s32 fight_winner) {
  rv_chess_save_data& save = board_game_save_data;
  rv_chess_piece* attacker = piece_on(save.attacker_cell);
  rv_chess_piece* defender = piece_on(save.defender_cell);
  // Both cells must hold a piece and the two must be enemies; otherwise the result is reported as
  // not applied and the board stays as restored.
  if (!attacker || !defender || attacker->side == defender->side) {
    OSReport(
        "duelforge: the board's snapshot has no fight between its attacker and defender "
        "cells; the fight's result is not applied\n");
    return;
  }
  // The knowledge is worked out by side and not by role, so the two are sorted first.
  rv_chess_piece* side_0 = attacker->side == 0 ? attacker : defender;
  rv_chess_piece* side_1 = attacker->side == 0 ? defender : attacker;
  // Comes before reward_winner, which may raise the power that the losses are computed from.
  rv_chess_calc_knowledge_base(side_0, side_1, fight_winner);
  // Winner 1 stands for side 0 and winner 2 for side 1. Any other value counts as a win for the
  // defender.
  const bool attacker_won =
      (fight_winner == 1 && attacker->side == 0) || (fight_winner == 2 && attacker->side == 1);
  if (attacker_won) {
    const rv_chess_cell* cell =
        rvc_cell(rv_chess_pdata->board, save.defender_cell[0], save.defender_cell[1]);
    // Only an attacker can earn the power cell's reward, by taking the cell the defender stood on.
    reward_winner(attacker, cell->special_type == RVC_CELL_POWER);
    rv_chess_request_attacker_won(attacker, save.defender_cell[0], save.defender_cell[1]);
  } else {
    reward_winner(defender, false);
    rv_chess_request_defender_won(defender, save.attacker_cell[0], save.attacker_cell[1]);
  }
}

// Rebuilds the board after a capture fight. It shares the scene, configuration and art steps with
// the new set-up, but the pieces, cells and turn come from the snapshot and no traps are placed by
// hand.
f32 p_rv_chess_game_restore() {
  rv_chess_pdata_t* d = rv_chess_pdata;
  set_game_switch_maps();
  set_up_board_scene(d);
  rv_file_table* bundle = SERVICE(boardgame_services, board_game_bundle)();
  if (!bundle) to_attract_mode("the disc has no board-game bundle");
  load_ssf(bundle);
  if (!rv_chess_load_common_data()) to_attract_mode("the board game's configuration is unusable");
  rv_chess_load_piece_art();
  rv_chess_restore_teams();

  const u32* row = arena_board_row();
  run_arena_row_function(ROW_RESTORE);
  rv_chess_camera_init();
  rv_chess_game_manager_init(1);
  rv_chess_alive_pieces_initialize();
  // Special cells go back before the fight's result is applied, because the result depends on
  // whether the defender stood on a power cell.
  rv_chess_restore_board();
  if (row) d->board_music = u32(snd_req(s32(row[ROW_MUSIC])));
  g_game_info.flags[0] |= GI0_LOADING_FINISHED;
  // The snapshot is used up here, after the camera has read its return position; left set, it
  // would make the next start restore this board again.
  board_game_save_data.snapshot_present = 0;
  SERVICE(main_loop_services, turn_camera_off)();
  while (g_game_info.flags[0] & GI0_LOADING) rvproc_sleep(1.0f);

  // Held back until loading has ended.
  rv_chess_apply_fight_result(winner);
  if (board_game_save_data.board_flags & RVC_SAVE_DEMO) rv_chess_show_demo_caption();
  unload_section_slot(LOAD_METER_SLOT);
  SERVICE(gamelogic_services, turn_camera_on)();
  fade_from_black(10, 1);
  SERVICE(main_loop_services, turn_controllers_on)();
  // The capture was the turn's move, so the turn is closed before the loop starts.
  rv_chess_end_of_turn();
  jump_sleep(p_rv_chess_loop, 0.0f);
}

// Does nothing but come back each tick. That keeps the process alive, and with it the data
// rv_chess_pdata points to.
f32 p_rv_chess_loop() { return 1.0f; }

// Fills in the hooks through which the main loop, rounds, pads and computer players reach the
// board game. It has to run before any of them is used for a board game.
void boardgame_install() {
  main_loop_services.rv_chess_cleanup = rv_chess_cleanup;
  gamelogic_services.rv_chess_in_fight_setup = rv_chess_in_fight_setup;
  round_services.rv_chess_advantage_hud = rv_chess_advantage_hud;
  round_services.rv_chess_check_for_endstrike = rv_chess_check_for_endstrike;
  round_services.rv_chess_game_just_ended = rv_chess_game_just_ended;
  round_services.rv_chess_transition_from_fight = rv_chess_transition_from_fight;
  ai_services.rv_chess_get_current_difficulty_for_ai = rv_chess_get_current_difficulty_for_ai;
  // The round start writes the count it is given; the board's hook writes the fighter's record
  // itself, so the count is read back from there.
  roundend_services.rv_chess_set_breaker_value = [] {
    rv_chess_set_breaker_value();
    return plyr_pdata ? plyr_pdata->combo_breakers_left : ROUND_COMBO_BREAKERS;
  };
  roundend_services.rv_chess_did_the_king_just_lose = rv_chess_did_the_king_just_lose;
  roundend_services.rv_chess_should_i_fall_down = rv_chess_should_i_fall_down;
  rv_chess_cams_install();
  pads_services.p_board_switch_1 = p_board_switch_1;
  pads_services.p_board_switch_2 = p_board_switch_2;
  pads_services.p_board_switch_3 = p_board_switch_3;
  pads_services.p_board_switch_4 = p_board_switch_4;
  pads_services.p_board_switch_r2 = p_board_switch_r2;
  pads_services.p_board_switch_l1 = p_board_switch_l1;
  pads_services.p_board_switch_over_3 = p_board_switch_over_3;
}

// rv_services.h -- the kernel's upward services: the game state that every layer reads (the mode
// of play, the frame counter, the game speed, the language), what the scheduler asks of the game,
// and the start-up and reset steps of the subsystems above the kernel (the game record, fonts,
// objects, bones, cloth and morphs), with their one reader each.
#pragma once

#include "kernel/proc/services.h"

struct rvproc;

// The kinds of game that run (mode_of_play).
constexpr s32 MODE_OF_PLAY_ARCADE = 0;
constexpr s32 MODE_OF_PLAY_VERSUS = 1;
constexpr s32 MODE_OF_PLAY_PROFILE_SCREENS = 3;
constexpr s32 MODE_OF_PLAY_PRACTICE = 4;
constexpr s32 MODE_OF_PLAY_VAULT_GALLERY = 5;
constexpr s32 MODE_OF_PLAY_PUZZLE = 6;
constexpr s32 MODE_OF_PLAY_ADVENTURE = 7;
constexpr s32 MODE_OF_PLAY_ADVENTURE_FIGHT = 8;
constexpr s32 MODE_OF_PLAY_BOARD_GAME = 9;
constexpr s32 MODE_OF_PLAY_BOARD_GAME_FIGHT = 10;
constexpr s32 MODE_OF_PLAY_VAULT = 11;
constexpr s32 MODE_OF_PLAY_BOARD_GAME_OVER = 12;
constexpr s32 MODE_OF_PLAY_MENUS = 13;  // attract mode and the menus; the start-up's mode

// X(entry, type, provider, if null, what it is): see services.h.
// clang-format off
#define RV_SERVICES(X)                                                                             \
  /* ---- Game state, one definition each (the fight runtime's) ---- */                            \
  X(mode_of_play, s32, fight, DEFAULT(MODE_OF_PLAY_MENUS), "the kind of game that runs")           \
  X(exec_tick_ctr, s32, fight, DEFAULT(0), "the main loop's frame counter, every frame")           \
  X(game_speed, f32, fight, DEFAULT(1.0f),                                                         \
    "ticks of game time per displayed frame; game-speed sleeps run down by it")                    \
  X(set_game_speed, void(f32 speed), fight, SKIP, "sets game_speed and its derived values")        \
  X(get_language, s32(), fight, DEFAULT(0),                                                        \
    "the language index: 0 English, 1 Spanish, 2 German, 3 French, 4 Italian")                     \
  X(get_language_setting, s32(), fight, DEFAULT(5),                                                \
    "the text slot of the language: 1 Spanish to 4 Italian, 5 English")                            \
  X(set_language, void(s32 language), fight, SKIP,                                                 \
    "the menu's language choice, 0 to 4 (others ignored); it outlives a mode switch")              \
  X(refresh_rate, s32(), scene_glue, DEFAULT(60), "the television's refresh rate, 50 or 60")       \
  /* ---- Read by the scheduler (rvproc_dispatch) ---- */                                          \
  X(procs_paused, bool(), fight, DEFAULT(false),                                                   \
    "whether the pause bit of the game record is set; read once per pass")                         \
  X(activate_cmdscript, void(rvproc* process), kernel_script, SKIP,                                \
    "makes a scriptable process's interpreter state active for its turn")                          \
  X(deactivate_cmdscript, void(), kernel_script, SKIP, "clears it after the turn")                 \
  X(init_rvpdata_plyrs, void(), fight, SKIP, "init_rvproc: resets the pool of fighter records")    \
  X(pause_procs, void(s32 on), fight, SKIP,                                                        \
    "sets or clears the pause bit (init_rvproc clears it)")                                        \
  /* ---- Kernel reset (rv_system_reset), in the order they are called ---- */                     \
  X(init_global_vars, void(), fight, SKIP,                                                         \
    "the game's globals for a new mode (the kernel rearms the stamp counter just before)")         \
  X(reset_ani_data_space, void(), scene_anim, SKIP, "the animation's per-mode data")               \
  X(init_weapon_trails, void(), scene_cloth, SKIP, "empties the weapon-trail list")                \
  X(start_obj_proc, void(), scene_obj, SKIP, "starts the object process")                          \
  X(init_2d_obj_lists, void(), scene_twod, SKIP, "empties the 2D layer's lists")                   \
  X(start_bone_hierarchy_proc, void(), scene_obj, SKIP, "starts the bone process")                 \
  X(start_cloth_proc, void(), scene_cloth, SKIP, "starts the cloth process")                       \
  X(start_morph_proc, void(), scene_morph, SKIP, "starts the morph process")                       \
  X(set_background_color, void(u8 r, u8 g, u8 b, u8 a), scene_display, SKIP,                       \
    "the clear colour of a normal frame")                                                          \
  X(init_font_system, void(), scene_twod, SKIP, "the fonts")                                       \
  /* ---- Kernel start-up (rv_system_init) ---- */                                                 \
  X(set_force_bgnd_num, void(s32 arena), fight, SKIP, "the arena forced by a mode; -1: none")      \
  X(set_mode_of_play, void(s32 mode), fight, SKIP, "sets mode_of_play")                            \
  X(clear_play_time_counters, void(), fight, SKIP, "the two play-time counters of g_game_info")    \
  X(init_port_info_struct, void(), fight, SKIP, "the port records")                                \
  X(clear_game_settings_words, void(), frontend, SKIP,                                             \
    "the two words of game_settings cleared at start-up")                                          \
  X(init_cmdscript_system, void(), kernel_script, SKIP, "the script system")                       \
  X(clear_game_info_word, void(), fight, SKIP, "the word after the flag bytes of g_game_info")     \
  X(atm_reset_current_page, void(s32 page), frontend, SKIP, "restarts the attract sequence")       \
  X(reset_game_state, void(), fight, SKIP, "empties the game-state stack")                         \
  X(push_game_state, void(s32 state), fight, SKIP, "pushes a game state")                          \
  X(init_player_switch_maps, void(), fight, SKIP, "the per-player switch maps")                    \
  X(init_plyr_info_structs, void(), fight, SKIP, "the first, then the second player-info record")  \
  X(init_bet_info_struct, void(), fight, SKIP, "the bet record")                                   \
  /* ---- Files, drawing and delayed frees ---- */                                                 \
  X(disable_renderer_files, void(), scene_gcinit, SKIP,                                            \
    "switches off the renderer's own file interface (disable_default_filesystem)")                 \
  X(gx_draw_done_wait, void(), scene_display, SKIP,                                                \
    "returns once the graphics processor has drawn everything queued so far; null: no display "    \
    "has started, so nothing waits to be drawn")                                                   \
  X(pfxfont_release_delayed_vertex_buffers, void(), particles_twod, SKIP,                          \
    "releases the font layer's delayed vertex buffers after each delayed-free walk")
// clang-format on
SERVICE_TABLE(rv_services, RV_SERVICES);

// ---- The shared game state, read through the table
// -----------------------------------------------
inline s32 rv_mode_of_play() { return SERVICE(rv_services, mode_of_play); }
inline s32 rv_exec_tick() { return SERVICE(rv_services, exec_tick_ctr); }
inline f32 rv_game_speed() { return SERVICE(rv_services, game_speed); }
inline s32 rv_language() { return SERVICE(rv_services, get_language)(); }
inline s32 rv_language_setting() { return SERVICE(rv_services, get_language_setting)(); }
inline s32 rv_refresh_rate() { return SERVICE(rv_services, refresh_rate)(); }

// Returns when the graphics processor has finished everything queued so far: the draw-done
// queue's wait when the display has installed it, else at once.
void GProfile_GCN_GxDrawDone();

// rv_services.h -- the services of other subsystems that the kernel's scheduler and reset call
// (game speed, the pause bit, interpreter states, and the start-up and reset steps of the
// game record, fonts, objects, bones, cloth and morphs). Each subsystem fills in its entries
// when it starts; an entry left null is a step whose subsystem is not built, and is skipped.
#pragma once

#include "platform/types.h"

struct rvproc;

struct rv_kernel_services {
  // ---- Read by the scheduler (rvproc_dispatch) ----
  // Ticks of game time per displayed frame (game_speed); null reads as 1.0. Game-speed sleeps
  // run down by it.
  const f32* game_speed;
  // True while the pause bit of the game record is set; read once per pass. Null: never paused.
  bool (*procs_paused)();
  // Make a scriptable process's interpreter state active for its turn, and clear it after.
  void (*activate_cmdscript)(rvproc* process);
  void (*deactivate_cmdscript)();
  // init_rvproc: reset the pool of fighter records; pause_procs(0).
  void (*init_rvpdata_plyrs)();
  void (*pause_procs)(s32 on);

  // ---- Kernel reset (rv_system_reset), in the order they are called ----
  void (*init_global_vars)();  // the kernel rearms the stamp counter just before
  void (*reset_ani_data_space)();
  void (*init_weapon_trails)();
  void (*start_obj_proc)();
  void (*init_2d_obj_lists)();
  void (*start_bone_hierarchy_proc)();
  void (*start_cloth_proc)();
  void (*start_morph_proc)();
  void (*set_background_color)(u8 r, u8 g, u8 b, u8 a);
  void (*init_font_system)();

  // ---- Kernel start-up (rv_system_init) ----
  void (*set_force_bgnd_num)(s32 arena);  // -1: no forced arena
  void (*set_mode_of_play)(s32 mode);
  void (*clear_play_time_counters)();  // the two play-time second counters of g_game_info
  void (*init_port_info_struct)();
  void (*clear_game_settings_words)();  // the two words of game_settings cleared at start-up
  void (*init_cmdscript_system)();
  void (*clear_game_info_word)();  // the word after the flag bytes of g_game_info
  void (*atm_reset_current_page)(s32 page);
  void (*reset_game_state)();
  void (*push_game_state)(s32 state);
  void (*init_player_switch_maps)();
  void (*init_plyr_info_structs)();  // the first, then the second player-info record
  void (*init_bet_info_struct)();

  // ---- Read by the file records, section loads and script loads ----
  // The game's language index, 0 English to 4 Italian (the fight runtime keeps it). Null: 0.
  s32 (*get_language)();
  // The television's refresh rate, 50 or 60 (the platform utilities). Null: 60.
  s32 (*refresh_rate)();

  // Switches off the renderer's own file interface (disable_default_filesystem).
  void (*disable_renderer_files)();

  // ---- The draw-done wait (GProfile_GCN_GxDrawDone) ----
  // Returns once the graphics processor has drawn everything queued so far, through the
  // display's draw-done queue. Null: no display has started, so nothing waits to be drawn.
  void (*gx_draw_done_wait)();

  // ---- Delayed frees ----
  // Releases the font layer's own delayed vertex buffers after each delayed-free walk.
  void (*pfxfont_release_delayed_vertex_buffers)();
};

// The services in use. All entries start null.
extern rv_kernel_services rv_services;

// Returns when the graphics processor has finished everything queued so far: the draw-done
// queue's wait when the display has installed it, else at once.
void GProfile_GCN_GxDrawDone();

// The language index and refresh rate through the services, with their defaults.
inline s32 rv_language() { return rv_services.get_language ? rv_services.get_language() : 0; }
inline s32 rv_refresh_rate() { return rv_services.refresh_rate ? rv_services.refresh_rate() : 60; }

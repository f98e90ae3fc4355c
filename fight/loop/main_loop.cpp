// main_loop.cpp -- start-up, the frame loop, the mode switch and the microsecond timers.
//
// The mode switch needs no long jump: a switch asked for during a process's turn ends that turn
// (its call chain owns nothing: every turn runs on a stack of its own or in a call the scheduler
// unwinds) and the pass with it; the frame loop then switches on its own stack, skips the rest
// of the frame and starts the next one.

#include "fight/loop/main_loop.h"

#include <cstdio>
#include <string>
#include <vector>

#include "audio/game/game_sound.h"
#include "audio/hsl/hsl.h"
#include "audio/movie/movie.h"
#include "kernel/discerr/disc_error.h"
#include "kernel/file/hashtable.h"
#include "kernel/file/hvfile.h"
#include "kernel/file/rv_fileinfo.h"
#include "kernel/file/rv_hwfile.h"
#include "kernel/math/mtrand2.h"
#include "kernel/mem/game_heaps.h"
#include "kernel/proc/rv_mem.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/section/section.h"
#include "particles/core/particle.h"
#include "platform/host.h"
#include "platform/os.h"
#include "platform/png.h"
#include "platform/sdl/pad.h"
#include "platform/sdl/vi.h"
#include "renderkit/rwcore.h"
#include "renderkit/rwdraw.h"
#include "scene/display/display.h"
#include "scene/fxbank/pfxscript.h"
#include "scene/gcinit/gcinit.h"
#include "scene/glue/gcdisplay.h"
#include "scene/light/light.h"
#include "scene/pfx/rv_particle.h"
#include "scene/render/render.h"
#include "scene/twod/twod.h"

SERVICE_TABLE_DEFINE(main_loop_services, MAIN_LOOP_SERVICES, fight_loop);

usec_timer_data usec_timers[USEC_TIMERS];

namespace {

constexpr s32 STARTUP_TIMER = 3;
constexpr f32 WORLD_HALF_SIZE = 100.0f;

// The switch asked for and not made yet, and the top-level process still to be made.
bool g_switch_requested = false;
rvproc_entry* g_jump_entry = nullptr;
rvproc_entry* g_top_level_entry = nullptr;  // set while its process could not be made
s32 g_top_level_mode = 0;                   // the jump mode it belongs to, for the message
bool g_in_frame_loop = false;
int g_exit_status = -1;
frame_timings g_timings = {};

// Adds the time from its making to its end to a total, in seconds.
struct timed {
  f64* total;
  OSTime start = OSGetTime();
  ~timed() { *total += f64(OSGetTime() - start) / OS_TIMER_CLOCK; }
};

const char* jump_mode_name(s32 mode) {
  switch (mode) {
    case JUMP_ATTRACT: return "attract";
    case JUMP_SELECT: return "select screens";
    case JUMP_FIGHT: return "fight";
    case JUMP_PUZZLE: return "puzzle";
    case JUMP_ADVENTURE: return "adventure";
    case JUMP_BOARD_GAME: return "board game";
    case JUMP_MENUS: return "menus";
    case JUMP_VAULT: return "vault";
    case JUMP_ENDINGS: return "endings";
    case JUMP_CREDITS: return "credits";
    default: return "unnamed";
  }
}

// Makes the mode's top-level process; on failure it is tried once more at the next pass.
void start_top_level(s32 mode, rvproc_entry* entry) {
  g_top_level_entry = nullptr;
  if (create_rvproc(TOP_LEVEL_PRIORITY, get_rvproc_bigstack(nullptr), PID_TOP_LEVEL, entry,
                    nullptr))
    return;
  g_top_level_entry = entry;
  g_top_level_mode = mode;
}

// The retry of a top-level process that could not be made; false when it fails again.
bool retry_top_level() {
  rvproc_entry* entry = g_top_level_entry;
  if (!entry) return true;
  start_top_level(g_top_level_mode, entry);
  if (!g_top_level_entry) return true;
  OSReport(
      "duelforge: the top-level process of the %s mode (jump mode %d) cannot be made; the "
      "game ends\n",
      jump_mode_name(g_top_level_mode), int(g_top_level_mode));
  g_top_level_entry = nullptr;
  end_game_loop(1);
  return false;
}

// gamelogic_jump's steps 4 to 6, on the frame loop's own stack.
void switch_mode() {
  g_switch_requested = false;
  get_clean_system();
  start_top_level(jump_target_mode, g_jump_entry);
  SERVICE(main_loop_services, turn_controllers_on)();
}

// After a step of the frame: the switch asked for during it, which abandons the frame.
bool switched() {
  if (!g_switch_requested) return false;
  switch_mode();
  return true;
}

bool keep_running() { return g_exit_status < 0 && !vi_host_window_closed(); }

// The replay's pictures asked for (--shot): each taken once the frame that took its read has been
// drawn. A picture that cannot be taken or written ends the run as a failure, after the frame.
u32 g_next_shot = 0;
void take_due_shot() {
  const HostOptions& o = host_options();
  if (g_next_shot >= o.shot_count || o.shots[g_next_shot].read != pad_host_replay_reads()) return;
  const HostShot& shot = o.shots[g_next_shot++];
  constexpr u32 kMaxSide = 1024;
  std::vector<u8> rgba(size_t(kMaxSide) * kMaxSide * 4);
  u32 w = 0, h = 0;
  std::string error = "no frame was shown";
  if (vi_host_read_shown(rgba.data(), u32(rgba.size()), &w, &h) &&
      png_write(shot.file, rgba.data(), w, h, &error))
    return;
  std::fprintf(stderr, "duelforge: --shot %s: %s\n", shot.file, error.c_str());
  end_game_loop(1);
}

// Start-up's steps that may fail: one line naming the step, and the game does not start.
bool started(bool ok, const char* what, const char* step) {
  if (!ok) OSReport("duelforge: %s (%s failed)\n", what, step);
  return ok;
}

}  // namespace

// ---- Start-up
// ------------------------------------------------------------------------------------

bool game_startup() {
  const timed time{&g_timings.startup};
  gc_start_reset_watch();
  gc_aram_init();
  hvMemUserConfigInitMemSystem();
  gc_aram_hvmem_heap_setup();
  // The boot picture, drawn directly before the renderer owns the screen.
  tile_image(loading_image);
  gc_native_display_init();
  gc_grab_renderpipe();
  gc_native_display_render_image();
  gc_release_renderpipe();
  gc_native_display_pass_to_RW();
  setup_fixed_block_heaps();
  start_usec_timer(STARTUP_TIMER);
  if (!started(hardware_init() != 0, "the hardware could not start", "hardware_init") ||
      !started(init_display() != 0, "the renderer could not start", "init_display"))
    return false;
  disc_error_init();  // its callback on the drive, before the file system starts
  hvfile_init_for_rv(0);
  rvpfx_init();
  initialize_language_settings();
  reset_game_speed();
  reset_game_state();
  push_game_state(GAME_STATE_STARTUP);
  rv_system_init();
  init_section_system();
  init_file_loading_table();
  SERVICE(main_loop_services, init_switch_log)();
  rv_hwfile_init();
  init_pakfile_system();
  if (!started(SERVICE(gcutils_services, init_controller)() != FALSE,
               "the controllers could not start", "init_controller") ||
      !started(SERVICE(main_loop_services, init_memcard)() != 0,
               "the memory-card library could not start", "init_memcard"))
    return false;
  if (!init_sounds()) OSReport("duelforge: the sound library could not start; no sound\n");
  SERVICE(main_loop_services, init_player_profiles)();
  SERVICE(main_loop_services, init_gsettings)();
  SERVICE(main_loop_services, tarvel_state_init)();
  if (msi) setup_sound_banks(0);
  load_systemart_phase_1();
  get_clean_system();
  load_systemart_phase_2();
  gameart_is_loaded = 1;
  pfxsystem_init();
  const u64 startup_usecs = stop_usec_timer(STARTUP_TIMER);
  const HostOptions& options = host_options();
  sgenrand(options.seed_given ? options.seed : u32(startup_usecs));
  start_top_level(JUMP_ATTRACT, SERVICE(main_loop_services, p_attract_mode));
  exec_tick_ctr = 0;
  game_tick_ctr = 0;
  return true;
}

// ---- The frame loop
// ------------------------------------------------------------------------------

namespace {

// A frame's steps run with this set, so that a switch asked for during them waits for the end of
// the step.
struct in_frame_loop {
  in_frame_loop() { g_in_frame_loop = true; }
  ~in_frame_loop() { g_in_frame_loop = false; }
};

}  // namespace

bool game_frame_logic() {
  in_frame_loop frame;
  const timed time{&g_timings.logic};
  if (!retry_top_level()) return false;
  ++g_timings.frames;
  ++exec_tick_ctr;
  if (!procs_paused() && network_pause_procs == 0) ++game_tick_ctr;
  do_delayed_mem_frees();
  SERVICE(main_loop_services, scan_switches)();
  SERVICE(main_loop_services, service_game_timers)();
  if (!SERVICE(main_loop_services, is_controller_removed)() &&
      SERVICE(main_loop_services, ck_mcard_msg)())
    SERVICE(main_loop_services, mcard_msg_handler)();
  if (!procs_paused()) SERVICE(main_loop_services, unstack_switches)();
  rvpfx_set_environment();
  {
    const timed pass{&g_timings.processes};
    rvproc_dispatch();
  }
  if (switched()) return false;
  {
    const timed tick{&g_timings.files_and_sound};
    hvFileTick();
  }
  if (switched()) return false;
  {
    const timed tick{&g_timings.files_and_sound};
    hslTick();
  }
  return !switched();
}

void game_frame_render() {
  in_frame_loop frame;
  const timed time{&g_timings.drawing};
  if (World) {
    if (host_options().logic_only)
      render_without_drawing();
    else
      Render();
  }
  if (switched()) return;
  purge_master_clean_up_list();
}

bool game_frame() {
  const timed time{&g_timings.whole};
  if (game_frame_logic()) game_frame_render();
  take_due_shot();
  // A replay that ends the run: after the frame that took its last read (or at once when the
  // file was refused or damaged, which is a failure).
  if (host_options().end_with_replay && !pad_host_replaying())
    end_game_loop(pad_host_replay_error().empty() ? 0 : 1);
  return keep_running();
}

int game_main() {
  if (!game_startup()) return 1;
  while (game_frame()) {
  }
  return g_exit_status < 0 ? 0 : g_exit_status;
}

void end_game_loop(int status) {
  if (g_exit_status < 0) g_exit_status = status;
}

int game_exit_status() { return g_exit_status; }

const frame_timings& game_frame_timings() { return g_timings; }

// ---- The mode switch
// -----------------------------------------------------------------------------

void gamelogic_jump(s32 mode, rvproc_entry* entry) {
  reset_game_state();
  push_game_state(GAME_STATE_MODE);
  SERVICE(main_loop_services, turn_controllers_off)();
  g_jump_entry = entry;
  jump_target_mode = mode;
  if (aproc) {
    g_switch_requested = true;
    rvproc_end_pass();
    rvproc_die();
  }
  if (g_in_frame_loop) {
    g_switch_requested = true;
    return;
  }
  switch_mode();
}

void get_clean_system() {
  reset_game_speed();
  SERVICE(main_loop_services, turn_camera_off)();
  turn_fog_off();
  use_feedback_effect = 0;
  SERVICE(main_loop_services, reset_obstacle_internal_id)();
  SERVICE(main_loop_services, turn_all_rumble_motors_off)();
  SERVICE(main_loop_services, turn_all_ports_on)();
  SERVICE(main_loop_services, turn_switch_log_off)();
  destroy_list(&pfx_render_list);
  destroy_list(&pfx_clone_render_list);
  SERVICE(main_loop_services, delete_player)(0);
  SERVICE(main_loop_services, delete_player)(1);
  g_game_info.flags[1] &= ~GI1_FIGHTERS_CREATED;
  SERVICE(main_loop_services, cleanup_player_globals)();
  SERVICE(main_loop_services, destroy_background_extras)();
  movie_player_reset();
  script_system_reset();
  SERVICE(main_loop_services, terminate_bgnd_collisions)();
  SERVICE(main_loop_services, clear_ground_fx)();
  stop_ani_texture_control();
  stop_uv_scroll_process();
  SERVICE(main_loop_services, screen_engine_cleanup)();
  destroy_all_rvprocs();
  destroy_fonts();
  delete_light_lists();
  SERVICE(main_loop_services, cleanup_minigame_system)();
  SERVICE(main_loop_services, cleanup_tarvel)();
  SERVICE(main_loop_services, rv_chess_cleanup)();
  SERVICE(main_loop_services, cleanup_drone_ai)();
  SERVICE(main_loop_services, cleanup_fight)();
  wait_for_display_to_flush();
  display_shutdown();
  purge_delayed_mem_frees();
  RwResourcesEmptyArena();
  RwFreeListPurgeAllFreeLists();
  unload_all_effect_banks();
  SERVICE(main_loop_services, term_collision_system)();
  rv_system_reset();
  start_ani_texture_control();
  start_uv_scroll_process();
  SERVICE(main_loop_services, menu_init)();
  SERVICE(main_loop_services, bleed_init)();
  init_file_loading_table();
  SERVICE(main_loop_services, initialize_background_danger_zones)();
  if (msi) {
    hslStopAll(msi);
    hslUnDuckAll(msi);
    snd_set_game_vol(game_volume);
  }
  bgnd_music_ptr1 = 0;
  bgnd_music_ptr2 = 0;
  toggle_normal_2d_rendering(1);
  SERVICE(main_loop_services, clear_mcard_msg_active)();
  const RwBBox bounds = {{WORLD_HALF_SIZE, WORLD_HALF_SIZE, WORLD_HALF_SIZE},
                         {-WORLD_HALF_SIZE, -WORLD_HALF_SIZE, -WORLD_HALF_SIZE}};
  World = RpWorldCreate(&bounds);
  if (!World) OSPanic(__FILE__, __LINE__, "the world cannot be made: the permanent heap is full");
  SERVICE(main_loop_services, init_collision_system)();
  SERVICE(main_loop_services, init_camera)();
  SERVICE(main_loop_services, init_screen_engine)();
  pfxscript_initialize();
}

// The kernel rearms the instance counter of managed objects just before it calls this.
void init_global_vars() {
  apdata_save = nullptr;
  SERVICE(main_loop_services, init_bgnd_info_struct)();
  init_game_info_struct();
  const s32 top = get_game_state();
  g_game_info.flags[0] &= ~GI0_ROUND_OVER;
  plyr_pdata = nullptr;
  plyr_obj = nullptr;
  his_obj = nullptr;
  his_pdata = nullptr;
  plyr_anim_proc = nullptr;
  plyr_anim_pdata = nullptr;
  for (item* handle : {&p1_freeze_light_item, &p2_freeze_light_item, &p1_freeze_proc_item,
                       &p2_freeze_proc_item, &rope_proc_item, &sobj_ctrl_proc_item})
    item_clear(handle);
  f_endstrike_finished = 0;
  f_endstrike_available = 0;
  f_endstrike_was_done = 0;
  b_game_timer_off = 0;
  reset_game_state();
  push_game_state(top);
  SERVICE(main_loop_services, turn_controllers_on)();
  SERVICE(main_loop_services, setDroneOverrideSwitch)(0, nullptr);
  register_c_table("g_game_info", &g_game_info);
  for (const char* name : {"tarvel_human_bones", "flipped_tarvel_human_bones", "monk_ground_colls"})
    if (void* table = SERVICE(main_loop_services, adventure_script_table)(name))
      register_c_table(name, table);
}

// ---- Microsecond timers
// --------------------------------------------------------------------------

namespace {
u64 now_usecs() { return u64(OSTicksToMicroseconds(OSGetTime())); }
}  // namespace

void start_usec_timer(s32 n) {
  if (n < 0 || n >= USEC_TIMERS) return;
  usec_timers[n] = {1, 0, now_usecs(), 0};
}

u64 stop_usec_timer(s32 n) {
  if (n < 0 || n >= USEC_TIMERS) return 0;
  usec_timer_data& t = usec_timers[n];
  const u64 now = now_usecs();
  t.running = 0;
  t.elapsed = now >= t.start ? now - t.start : t.start - now;
  return t.elapsed;
}

// gcutils.cpp -- the reset watch and reset thread, the render-pipe mutex, brightness, picture
// offset, television-format and language queries, path building and the debug timers.

#include "scene/glue/gcutils.h"

#include "kernel/discerr/disc_error.h"
#include "kernel/proc/rv_services.h"
#include "platform/sdl/gx.h"
#include "platform/sdl/pad.h"
#include "platform/sdl/vi.h"
#include "renderkit/rwdraw.h"
#include "scene/glue/gcdisplay.h"

#include <algorithm>
#include <atomic>
#include <cstring>

// Turns the reset button and the window's close request into an orderly shutdown, and gathers
// small display, query and path helpers. The alarm handler records requests in g_watch and, once
// no save is being written, resumes a suspended thread. That thread takes the render-pipe mutex,
// cancels the main thread, waits for it to park in handle_reset_switch, then idles the graphics
// processor and resets. gc_start_reset_watch has to run on the main thread, because it records its
// caller as the thread to stop.
SERVICE_TABLE_DEFINE(gcutils_services, GCUTILS_SERVICES, scene_glue);
s32 gc_screen_brightness = 10;
s32 display_offset_x;
s32 display_offset_y;
s32 gc_frame_buffer_alpha;

namespace {

constexpr s32 kMaxOffset = 12;
constexpr u32 kResetStackSize = 2048;
// How long the reset thread waits for the main thread to reach its frame boundary before it
// goes on regardless (it may be parked in another waiting call already).
constexpr OSTime kParkWait = OSMillisecondsToTicks(250);

struct ResetWatch {
  s32 running;
  OSThread* main_thread;
  OSMutex gp_mutex;
  OSThread reset_thread;
  alignas(32) u8 reset_stack[kResetStackSize];
  OSAlarm alarm;
  s32 pressed;
  s32 must_reset;
  s32 must_quit;                  // the window's close request: end instead of restarting
  // Together with main_parked this forms a handshake between two threads, hence the atomics: the
  // reset thread sets this one, the main thread answers with the other.
  std::atomic<bool> stopping;     // the reset thread has stopped the main thread
  std::atomic<bool> main_parked;  // the main thread has reached its frame boundary
};
ResetWatch g_watch;
bool g_mutex_ready;

char pathname_buffer[PATHNAME_BUFFER_SIZE];

// Runs from both the watch start and gc_grab_renderpipe, so the mutex works whichever comes first;
// the flag keeps a second call from reinitialising a mutex that may be held.
void init_mutex_once() {
  if (g_mutex_ready) return;
  OSInitMutex(&g_watch.gp_mutex);
  g_mutex_ready = true;
}

bool writing() {
  return SERVICE(gcutils_services, f_writing_to_memcard) != 0 ||
         SERVICE(gcutils_services, f_writing_tarvel_profile) != 0;
}

void* do_console_reset(void*) {
  ResetWatch& w = g_watch;
  // Blocks until the main thread has left its current direct drawing. The mutex is not released
  // again, since this function ends in the system reset.
  OSLockMutex(&w.gp_mutex);
  if (OSThread* main = w.main_thread) {
    // Set before the cancel and the wait, because handle_reset_switch parks only once it sees this
    // flag.
    w.stopping = true;
    OSCancelThread(main);
    w.main_thread = nullptr;
    const OSTime start = OSGetTime();
    while (!w.main_parked && OSGetTime() - start < kParkWait) OSYieldThread();
  }
  GXDrawDone();
  GXAbortFrame();
  GXDrawDone();
  VISetBlack(TRUE);
  VIFlush();
  VIWaitForRetrace();
  // Stops further ticks from resuming this thread while it finishes the reset.
  if (w.running) OSCancelAlarm(&w.alarm);
  for (s32 port = 0; port < 4; port++) SERVICE(gcutils_services, turn_rumble_off)(port);
  OSResetSystem(w.must_quit ? OS_RESET_SHUTDOWN : OS_RESET_RESTART, u32(is_progressive_scan_mode()),
                FALSE);
}

s32 clamp_offset(s32 v) { return std::clamp(v, -kMaxOffset, kMaxOffset); }

}  // namespace

void gc_start_reset_watch() {
  ResetWatch& w = g_watch;
  if (w.running) return;
  init_mutex_once();
  w.main_thread = OSGetCurrentThread();
  // The stack argument is the end of the array because the stack grows downward. The new thread
  // stays suspended until reset_watch resumes it.
  OSCreateThread(&w.reset_thread, do_console_reset, nullptr, w.reset_stack + kResetStackSize,
                 kResetStackSize, OS_PRIORITY_MAX, OS_THREAD_ATTR_DETACH);
  OSCreateAlarm(&w.alarm);
  OSSetPeriodicAlarm(&w.alarm, 0, OSMillisecondsToTicks(16), reset_watch);
  w.running = 1;
}

void gc_stop_reset_watch() {
  ResetWatch& w = g_watch;
  if (!w.running) return;
  OSCancelAlarm(&w.alarm);
  OSCancelThread(&w.reset_thread);
  // From here handle_reset_switch itself acts on a close request, as the alarm no longer does.
  w.running = 0;
}

void reset_watch(OSAlarm*, OSContext*) {
  ResetWatch& w = g_watch;
  const BOOL down = OSGetResetButtonState();
  if (down) w.pressed = 1;
  // The reset fires on release: a tick that sees the button down sets pressed, and a later tick
  // that sees it up sets must_reset. The flags are not cleared here, so a request made during a
  // save is carried out on the first tick after it.
  if (w.pressed && !down) w.must_reset = 1;
  if (pad_host_close_requested()) w.must_quit = 1;
  if ((w.must_reset || w.must_quit) && !writing()) {
    OSResumeThread(&w.reset_thread);
    OSYieldThread();
  }
}

void handle_reset_switch() {
  pad_host_poll();
  if (g_watch.stopping) {
    g_watch.main_parked = true;
    for (;;) OSYieldThread();  // the reset thread has cancelled this thread: it stops here
  }
  // With the watch stopped (a fatal drive error) the reset button does nothing, but the player
  // can still close the window.
  if (!g_watch.running && pad_host_close_requested() && !writing())
    OSResetSystem(OS_RESET_SHUTDOWN, 0, FALSE);
}

void gc_grab_renderpipe() {
  init_mutex_once();
  OSLockMutex(&g_watch.gp_mutex);
}

void gc_release_renderpipe() { OSUnlockMutex(&g_watch.gp_mutex); }

void gc_enable_alpha_writes(bool on) { GXSetAlphaUpdate(on ? TRUE : FALSE); }

void gc_setup_render_mode(bool destination_alpha) {
  gc_frame_buffer_alpha = destination_alpha ? 1 : 0;
  GXSetPixelFmt(destination_alpha ? GX_PF_RGBA6_Z24 : GX_PF_RGB8_Z24, GX_ZC_LINEAR);
  adjust_gamma();
}

void adjust_gamma() {
  const s32 b = gc_screen_brightness;
  // The taps add up to 7b - 6: at the neutral 10 they are 8, 8, 10, 12, 10, 8, 8, in total 64. b
  // must be at least 2, or b - 2 would wrap in the u8.
  const u8 taps[7] = {u8(b - 2), u8(b - 2), u8(b), u8(b + 2), u8(b), u8(b - 2), u8(b - 2)};
  pokeFilter(taps);
}

// Integer division truncates toward zero, so settings 45 to 55 all give 10; 0 gives 2 and 100
// gives 18. The new value shows only after adjust_gamma runs.
void set_gc_display_props(s32 setting) { gc_screen_brightness = (setting - 50) / 6 + 10; }

void render_post_3D_effect() {
  static bool first = true;
  if (first) {
    // Done on the first call even when the effect is off, so the buffers are set up before
    // feedback_effect can need them.
    setup_post_effect_buffers();
    first = false;
  }
  if (use_feedback_effect) feedback_effect();
  // Updated after the effect, so feedback_effect can still compare the current flag with the
  // previous frame's.
  old_use_feedback_effect = use_feedback_effect;
}

s32 is_widescreen_mode() { return 0; }
void render_startup() {}
void set_texture_mipmap_KL_manual() {}
void clear_alpha_channel() {}

void adjust_display_offset(s32 dx, s32 dy, s32 reset) {
  if (reset) {
    display_offset_x = display_offset_y = 0;
  } else {
    // The offset accumulates and saturates: 10 moved by 5 stays at 12. It is kept even when there
    // is no render mode to apply it to.
    display_offset_x = clamp_offset(display_offset_x + dx);
    display_offset_y = clamp_offset(display_offset_y + dy);
  }
  GXRenderModeObj* mode = _RwDlRenderMode;
  if (!mode) return;
  const s32 base = is_pal_mode() ? 30 : 40;
  mode->viXOrigin = u16(base + display_offset_x);
  mode->viYOrigin = u16(display_offset_y);
  VIConfigure(mode);
  VIFlush();
  VIWaitForRetrace();
  VIWaitForRetrace();
}

void gc_movie_start() { adjust_display_offset(0, 0, 1); }

s32 refresh_rate() { return VIGetTvFormat() == VI_PAL ? 50 : 60; }

bool is_pal_mode() {
  const u32 format = VIGetTvFormat();
  return format == VI_PAL || format == VI_EURGB60;
}

s32 get_platform_language_setting() { return gc_game_language(OSGetLanguage()); }

s32 gc_game_language(u8 console_language) {
  switch (console_language) {
    case OS_LANG_GERMAN: return 2;
    case OS_LANG_FRENCH: return 3;
    case OS_LANG_SPANISH: return 1;
    case OS_LANG_ITALIAN: return 4;
    default: return 0;  // English, and Dutch, which the game does not have
  }
}

const char* get_movie_path() { return "/moviegc/"; }

char* pathname_create(const char* name, bool art) {
  if (!name) return nullptr;
  const char* prefix = art ? "/art/" : "";
  const size_t prefix_len = std::strlen(prefix), name_len = std::strlen(name);
  // The >= leaves room for the terminator: with the 5-character art prefix, a name of up to 114
  // characters fits.
  if (prefix_len + name_len >= PATHNAME_BUFFER_SIZE) return nullptr;
  std::memcpy(pathname_buffer, prefix, prefix_len);
  std::memcpy(pathname_buffer + prefix_len, name, name_len + 1);
  std::replace(pathname_buffer, pathname_buffer + prefix_len + name_len, '\\', '/');
  return pathname_buffer;
}

s64 debug_get_usec_timer() { return OSTicksToMicroseconds(OSGetTime()); }
s64 debug_get_msec_timer() { return OSTicksToMilliseconds(OSGetTime()); }

void pad_motor_stop(s32 port) { PADControlMotor(port, PAD_MOTOR_STOP); }

void gc_init_controller() { SERVICE(gcutils_services, init_controller)(); }

void gcutils_install() {
  rv_services.refresh_rate = refresh_rate;
  disc_error_services.gc_movie_start = gc_movie_start;
  disc_error_services.gc_stop_reset_watch = gc_stop_reset_watch;
  disc_error_services.handle_reset_switch = handle_reset_switch;
  disc_error_services.gc_grab_renderpipe = gc_grab_renderpipe;
  disc_error_services.gc_release_renderpipe = gc_release_renderpipe;
  disc_error_services.gc_native_display_render_text = gc_native_display_render_text;
}

// gcutils.h -- the console layer's utilities: the reset watch and the reset thread, the
// render-pipe mutex, brightness and copy filter, the picture offset, television-format queries,
// the console's language, path building and the debug timers.
#pragma once

#include <atomic>

#include "kernel/proc/services.h"
#include "platform/os.h"
#include "platform/sdl/pad.h"
#include "platform/types.h"

// The pad library's motor stop of a port: what stops the rumble before the fight runtime does.
void pad_motor_stop(s32 port);

// What the reset path and the progressive-scan check ask of the game's subsystems.
// X(entry, type, provider, if null, what it is): see kernel/proc/services.h.
// clang-format off
#define GCUTILS_SERVICES(X)                                                                        \
  X(f_writing_to_memcard, std::atomic<s32>, saves, DEFAULT(0), "the memory-card code is writing")      \
  X(f_writing_tarvel_profile, std::atomic<s32>, adventure, DEFAULT(0), "the adventure mode is saving") \
  X(turn_rumble_off, void(s32 port), fight, DEFAULT(pad_motor_stop), "stops a port's rumble")      \
  X(init_controller, BOOL(), fight, DEFAULT(PADInit), "starts the controllers")
// clang-format on
SERVICE_TABLE(gcutils_services, GCUTILS_SERVICES);

// ---- Reset watch -----------------------------------------------------------------------------
// Starts the watch once (first thing in main): the render-pipe mutex, the suspended reset thread
// and an alarm every 16 ms. A press and release of the reset button (on this host the Ctrl+R
// chord) restarts the program with the progressive-scan choice as the reset code; a close
// request of the window ends it the same way. Either waits while a card or adventure save is
// being written.
void gc_start_reset_watch();
// Stops the watch (a fatal drive error): the reset button does nothing from then on.
void gc_stop_reset_watch();
// The watch's alarm handler (every 16 ms).
void reset_watch(OSAlarm* alarm, OSContext* context);
// The main thread's frame boundary for the reset: waiting loops and the pad scan call it. On this
// host it also reads the input events (so the reset chord and the close request are seen), and
// when the reset thread has stopped the main thread, the main thread parks here.
void handle_reset_switch();
// The render-pipe mutex, held by the main thread around every direct drawing outside the
// renderer's frame, so that a reset never cuts one short. Recursive.
void gc_grab_renderpipe();
void gc_release_renderpipe();

// ---- Display ---------------------------------------------------------------------------------
extern s32 gc_screen_brightness;  // 10 is neutral
extern s32 display_offset_x;      // -12 to 12
extern s32 display_offset_y;
// TRUE while frame buffers keep destination alpha (set by gc_setup_render_mode).
extern s32 gc_frame_buffer_alpha;

void gc_enable_alpha_writes(bool on);
// Pixel format with or without destination alpha, then adjust_gamma.
void gc_setup_render_mode(bool destination_alpha);
// Loads the vertical copy filter for gc_screen_brightness: taps b-2, b-2, b, b+2, b, b-2, b-2.
void adjust_gamma();
// Brightness from the settings' 0-100 value: (setting - 50) / 6 + 10; applied by adjust_gamma.
void set_gc_display_props(s32 setting);
// The frame's post pass: the feedback effect while it is on.
void render_post_3D_effect();
s32 is_widescreen_mode();  // always 0
void render_startup();
void set_texture_mipmap_KL_manual();
void clear_alpha_channel();
// Moves (or with reset != 0 centres) the picture, each axis within -12 to 12, and shows it.
void adjust_display_offset(s32 dx, s32 dy, s32 reset);
// Centres the picture before full-screen drawing.
void gc_movie_start();

// ---- Console queries -------------------------------------------------------------------------
// 50 on a PAL console, else 60 (EURGB60 runs at 60).
s32 refresh_rate();
// TRUE on PAL and EURGB60 consoles.
bool is_pal_mode();
// The console's language as the game's index: 0 English, 1 Spanish, 2 German, 3 French,
// 4 Italian (others read as English).
s32 get_platform_language_setting();
// The same map for any console language number.
s32 gc_game_language(u8 console_language);
const char* get_movie_path();  // "/moviegc/"

// A path in one shared 120-byte buffer (overwritten by every call): "/art/" + name when art is
// set, else name, with every '\' turned into '/'. Null for a null name or a path that does not
// fit the buffer.
constexpr u32 PATHNAME_BUFFER_SIZE = 120;
char* pathname_create(const char* name, bool art);

// Microseconds and milliseconds of the time base.
s64 debug_get_usec_timer();
s64 debug_get_msec_timer();

// ---- Start-up --------------------------------------------------------------------------------
// Starts the controllers for the progressive-scan check (the fight runtime's init_controller when
// it has filled gcutils_services, else the pad library).
void gc_init_controller();
// Fills the services that the console layer answers: the kernel's refresh rate, and the
// disc-error screen's display, reset-watch and render-pipe entries.
void gcutils_install();

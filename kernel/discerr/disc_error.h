// disc_error.h -- the disc-error screen: the drive's error states mapped to six messages in the
// player's language, shown full screen while the main thread waits for the drive to recover.
#pragma once

#include "kernel/file/hvfile.h"
#include "kernel/proc/services.h"
#include "platform/types.h"

// Draws text in the console's ROM font through the console layer's entry below: what the screen
// draws with while the game's art is not loaded, or when the 2D layer has not filled its entry.
void draw_text_in_rom_font(const char* text);

// What the screen asks of the subsystems above the kernel. X(entry, type, provider, if null, what
// it is): see services.h. The text language is the kernel's (rv_language_setting).
// clang-format off
#define DISC_ERROR_SERVICES(X)                                                                     \
  X(pause_all_game_sounds, void(), audio_game, SKIP, "pauses everything that plays")               \
  X(unpause_all_game_sounds, void(), audio_game, SKIP, "resumes it")                               \
  X(turn_all_rumble_motors_off, void(), fight, SKIP, "stops every rumble motor")                   \
  X(gameart_is_loaded, s32, fight, DEFAULT(0),                                                     \
    "non-zero once the game's fonts and pictures are loaded")                                      \
  X(draw_text_with_game_font, void(const char* text), scene_render,                                \
    DEFAULT(draw_text_in_rom_font),                                                                \
    "draws text centred on a cleared screen in the game's font, on every frame buffer")            \
  X(gc_movie_start, void(), scene_glue, SKIP, "centres the picture")                               \
  X(gc_stop_reset_watch, void(), scene_glue, SKIP, "stops the reset watch")                        \
  X(handle_reset_switch, void(), scene_glue, SKIP, "the waiting loop's reset check")               \
  X(gc_grab_renderpipe, void(), scene_glue, SKIP, "takes the render-pipe mutex")                   \
  X(gc_release_renderpipe, void(), scene_glue, SKIP, "releases it")                                \
  X(gc_native_display_render_text, void(const char* text), scene_glue, SKIP,                       \
    "text in the console's ROM font, before the game's art exists")
// clang-format on
SERVICE_TABLE(disc_error_services, DISC_ERROR_SERVICES);

// Message indices: 1 any other file error, 2 fatal drive error, 3 unreadable disc, 4 no disc,
// 5 wrong disc, 6 cover open.
struct disc_error_map_row {
  s32 code;  // an hvFileError
  s32 index;
};
constexpr u32 DISC_ERROR_MAP_ROWS = 30;
extern const disc_error_map_row error_map[DISC_ERROR_MAP_ROWS];

// 7 rows of texts (ISO 8859-1) by language slot: English, Spanish, German, French, Italian, and
// English again for "no language set".
constexpr u32 DISC_ERROR_TEXT_ROWS = 7;
constexpr u32 DISC_ERROR_LANGUAGE_SLOTS = 6;
extern const char* const disc_error_string_table[DISC_ERROR_TEXT_ROWS][DISC_ERROR_LANGUAGE_SLOTS];

// The message index of a file error code (1 for a code the map does not hold).
s32 disc_error_index(s32 code);
// The text of a message index in the current language.
const char* disc_error_text(s32 index);

// The handler in use (initially fs_error_handler): (message index, text) -> 0.
extern s32 (*async_error_handler)(s32 index, const char* text);
// Non-zero while the handler runs.
extern volatile s32 in_error_handler;
// Set to 1 each time the handler has shown a message; the main menu clears it.
extern s32 disc_error_occurred;

// Installs hvfile_error_callback as the file system's device-error callback on "cdrom"; main
// calls it before the file system starts.
void disc_error_init();
// The device-error callback: a raised, non-zero error shows its message; anything else nothing.
void hvfile_error_callback(hvFileErrorState state, hvFileError error, const char* mountName,
                           hvFileCommand* command, void* userData);
// The movie layer's drive poll: shows the message of a drive error state, if any.
void check_handle_disc_error();
// Pauses sound and rumble and shows the text, redrawing it, until the drive state differs from
// the one it found; then clears the screen, resumes sound and sets disc_error_occurred. Shows
// nothing when the drive has already left its error state. A call from inside the handler on
// the same thread returns 0 at once; one from another thread waits for it to finish and
// returns 0. Returns 0.
s32 fs_error_handler(s32 index, const char* text);

// gcinit.h -- the console layer's start-up between main, the heaps and the renderer: the hardware
// start-up with the screen size, the renderer's plug-ins attached in their fixed order, and the
// display set-up's small hooks; with rwmem.h's memory hooks and file switch-off.
#pragma once

#include "kernel/proc/services.h"
#include "scene/gcinit/rwmem.h"

// The disc drive, the 640 x 480 frame size (screen_width, screen_height of the 2D layer) and the
// debug timers; always 1. main calls it once, after the heaps and before the display set-up.
s32 hardware_init();

// The renderer's plug-ins in their fixed order: world (whose device attach adds the alpha pass),
// skin, animation (RtAnimInitialize first), specular data, specular skin, material effects, and
// the engine's Rvobj, Rvsobj, Rvmaterial and ColorSet. Stops at the first failure, naming it
// through the debug-message hook ("RpWorldPluginAttach failed."), and answers 0; 1 when all
// attached. A failure leaves the engine initialised.
s32 AttachPlugins();

// The display device is always there: 1.
s32 select_display_device();
// Hooks of the display set-up and the hardware start-up with no effect the system sees.
void init_debug_message_handler();
void init_debug_timers();
// The debug-message hook: on this host the text goes to the console report.
void debug_print_message(const char* text);

// The plug-ins of modules built on the renderer's start-up, attached in their places by
// AttachPlugins. X(entry, type, provider, if null, what it is): see kernel/proc/services.h.
// clang-format off
#define GCINIT_SERVICES(X)                                                                         \
  X(specskin_plugin_attach, RwBool(), scene_pipes, DEFAULT(TRUE),                                  \
    "attaches the specular skin pipeline's plug-in (TRUE: attached, or nothing to attach)")        \
  X(alpha_pass_attach, RwBool(), scene_pipes, DEFAULT(TRUE),                                       \
    "attaches the alpha pass, which the world's device attach adds")
// clang-format on
SERVICE_TABLE(gcinit_services, GCINIT_SERVICES);

// Fills the kernel's switch-off of the renderer's own file interface.
void gcinit_install();

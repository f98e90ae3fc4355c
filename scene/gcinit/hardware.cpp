// hardware.cpp -- the hardware start-up and the renderer's plug-ins in their fixed order.

#include "kernel/proc/rv_services.h"
#include "particles/twod/pfx2d.h"
#include "platform/dvd.h"
#include "platform/os.h"
#include "renderkit/rphanim.h"
#include "renderkit/rpmatfx.h"
#include "renderkit/rpskin.h"
#include "scene/gcinit/gcinit.h"
#include "scene/plugins/rv_plugins.h"

// Runs the renderer's plug-in attachment from a table that pairs each attach function with the
// text reported if it fails, beside the small start-up calls of the console layer. Two of the
// attachments go through the service table, so the module that provides them is never called by
// name here. One of these, the alpha pass, is not a table row but a hook that must be set before
// the world's row runs.
SERVICE_TABLE_DEFINE(gcinit_services, GCINIT_SERVICES, scene_gcinit);

namespace {
constexpr s32 SCREEN_WIDTH = 640;
constexpr s32 SCREEN_HEIGHT = 480;

RwBool specskin_attach() { return SERVICE(gcinit_services, specskin_plugin_attach)(); }
RwBool alpha_pass_attach() { return SERVICE(gcinit_services, alpha_pass_attach)(); }
// The && skips RpHAnimPluginAttach when the animation start-up fails, so both failures share one
// message.
RwBool anim_attach() { return RtAnimInitialize() && RpHAnimPluginAttach(); }

struct plugin_step {
  RwBool (*attach)();
  const char* failure;
};
const plugin_step plugin_steps[] = {
    {RpWorldPluginAttach, "RpWorldPluginAttach failed."},
    {RpSkinPluginAttach, "RpSkinPluginAttach failed."},
    {anim_attach, "RpHAnimPluginAttach failed."},
    {RpSpecularPluginAttach, "RpSpecularPluginAttach failed."},
    {specskin_attach, "specskin_plugin_attach failed."},
    {RpMatFXPluginAttach, "RpMatFXPluginAttach failed."},
    {RpClumpRvobjPluginAttach, "RpClumpRvobjPluginAttach failed."},
    {RpAtomicRvsobjPluginAttach, "RpAtomicRvsobjPluginAttach failed."},
    {RpMaterialRvmaterialPluginAttach, "RpMaterialRvmaterialPluginAttach failed."},
    {RpColorSetPluginAttach, "RpColorSetPluginAttach failed."},
};
}  // namespace

s32 hardware_init() {
  DVDInit();
  screen_width = SCREEN_WIDTH;
  screen_height = SCREEN_HEIGHT;
  init_debug_timers();
  return 1;
}

s32 AttachPlugins() {
  // The world's device attach adds the alpha-pass material plug-in last.
  RpWorldSetDeviceAttachHook(alpha_pass_attach);
  // Rows attached before a failure stay attached; those after it are never tried.
  for (const plugin_step& step : plugin_steps) {
    if (!step.attach()) {
      debug_print_message(step.failure);
      return 0;
    }
  }
  return 1;
}

s32 select_display_device() { return 1; }
void init_debug_message_handler() {}
void init_debug_timers() {}
void debug_print_message(const char* text) { OSReport("%s\n", text); }

// Stores the function without calling it, so the renderer's file interface is untouched until the
// kernel uses this entry.
void gcinit_install() { rv_services.disable_renderer_files = renderer_file_interface_off; }

// display.cpp -- the display's state: world, camera, background colour, the display switch,
// the render-state router and the default state of a 3D pass.

#include "scene/display/display.h"

#include "kernel/proc/rv_services.h"
#include "scene/art/art.h"
#include "scene/obj/rv_obj.h"

namespace {
// Gives the table an ordinary function whose address it can hold.
RpAtomic* kit_atomic_render(RpAtomic* atomic) { return RpAtomicRender(atomic); }
}  // namespace

// The entries are positional and must follow the order of render_kit_ops. Some neighbours share a
// signature, such as begin and end update, so swapping them would still compile.
const render_kit_ops render_kit_default = {
    RwRenderStateSet,  RwRenderStateGet,   RwCameraClear, RwCameraBeginUpdate,
    RwCameraEndUpdate, RwCameraShowRaster, RpClumpRender, kit_atomic_render,
};
// A writable copy: replacing an entry here redirects the calls made through it, and
// render_kit_default stays intact to restore from.
render_kit_ops render_kit = render_kit_default;

RpWorld* World = nullptr;
RwCamera* Camera = nullptr;
item camera_item = {};
const RVMATRIX* camera_mat = nullptr;

s32 renderkit_initialized = 0;
s32 display_off = 0;
RwRGBA background_color = {0, 0, 0, 0};
const RwRGBA load_meter_bgnd_color = {0, 0, 0, 0};
s32 f_render_all_atomics = 0;
s32 cached_rs_src_blend = rwBLENDSRCALPHA;

s32 add_clump_to_world(RpClump* clump, RpWorld* world) {
  if (!clump || !world) return 0;
  return RpWorldAddClump(world, clump) ? 1 : 0;
}

void pull_clump_from_world(RpClump* clump) {
  if (clump && RpClumpGetWorld(clump)) RpWorldRemoveClump(World, clump);
}

void set_background_color(u8 r, u8 g, u8 b) { background_color = {r, g, b, 255}; }

// This is a plain switch, not a counter: one turn_display_on undoes any number of calls.
void turn_display_off() { display_off = 1; }
void turn_display_on() { display_off = 0; }

// For the states with setters of their own, 1 means only that the state was handled, since the
// setter's answer is dropped.
s32 set_render_state(s32 state, s32 value) {
  switch (state) {
    case rwRENDERSTATEZTESTENABLE: RwRenderStateSet_rwRENDERSTATEZTESTENABLE(value); return 1;
    case rwRENDERSTATEZWRITEENABLE: RwRenderStateSet_rwRENDERSTATEZWRITEENABLE(value); return 1;
    case rwRENDERSTATETEXTUREFILTER: RwRenderStateSet_rwRENDERSTATETEXTUREFILTER(value); return 1;
    case rwRENDERSTATEVERTEXALPHAENABLE:
      RwRenderStateSet_rwRENDERSTATEVERTEXALPHAENABLE(value);
      return 1;
    case rwRENDERSTATECULLMODE: RwRenderStateSet_rwRENDERSTATECULLMODE(value); return 1;
    case rwRENDERSTATESRCBLEND:
      // Held: the renderer sets blend factors as a pair, so the source waits for its destination.
      cached_rs_src_blend = value;
      return 1;
    case rwRENDERSTATEDESTBLEND:
      // The held source is not used up: a second destination without a new source pairs with the
      // same one. A source set after its destination has no effect until another destination
      // arrives.
      return RwRenderStateSet_SRCBLEND_DESTBLEND(cached_rs_src_blend, value);
    default: return render_kit.render_state_set(RwRenderState(state), rwRenderStateValue(value));
  }
}

void setup_default_render_state() {
  RwRenderStateSet_rwRENDERSTATECULLMODE(rwCULLMODECULLBACK);
  RwRenderStateSet_rwRENDERSTATEZWRITEENABLE(1);
  RwRenderStateSet_rwRENDERSTATEZTESTENABLE(1);
  render_kit.render_state_set(rwRENDERSTATESHADEMODE, rwRenderStateValue(2));
  // Resets the held factor along with the renderer's pair, so that a later destination blend on
  // its own pairs with source alpha and not with a source left from an earlier pass.
  cached_rs_src_blend = rwBLENDSRCALPHA;
  RwRenderStateSet_SRCBLEND_DESTBLEND(rwBLENDSRCALPHA, rwBLENDINVSRCALPHA);
  update_fog_render_states();
}

void display_install() {
  // The service passes a fourth byte, which is ignored here because set_background_color fixes
  // alpha at 255.
  rv_services.set_background_color = [](u8 r, u8 g, u8 b, u8) { set_background_color(r, g, b); };
  rv_services.gx_draw_done_wait = gx_draw_done_wait;
  rvobj_services.pull_clump_from_world = pull_clump_from_world;
  // World is read at each call, not at installation, so this may be installed before the world
  // exists; until then the call answers 0. The camera service below likewise answers null while
  // there is no Camera.
  art_services.add_clump_to_world = [](RpClump* clump) { return add_clump_to_world(clump, World); };
  art_services.game_camera_frame = [] { return Camera ? RwCameraGetFrame(Camera) : nullptr; };
}

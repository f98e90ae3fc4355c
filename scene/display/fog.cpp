// fog.cpp -- the fog settings turned into render states, and the one-state setters.

#include "scene/display/display.h"

// Holds the fog settings as globals and turns them into render states. Changing a setting, or
// calling turn_fog_on or turn_fog_off, touches only the globals; nothing reaches the renderer
// until update_fog_render_states runs. The setters at the end bypass these globals and pass one
// value straight through.
s32 fog_on = 0;
s32 fog_type = rwFOGTYPELINEAR;
RwRGBAReal fog_color_real = {1.0f, 1.0f, 1.0f, 1.0f};
u32 fog_color = 0xFFFFFFFFu;
f32 fog_distance = 0.01f;
f32 fog_density = 1.0f;

namespace {
RwBool set_state(RwRenderState state, s32 value) {
  return render_kit.render_state_set(state, rwRenderStateValue(value));
}
// A channel of 0 to 1 as a byte: scaled, truncated, low 8 bits (no clamping).
u32 channel_byte(f32 c) { return u32(s32(c * 255.0f)) & 0xFF; }
}  // namespace

void update_fog_render_states() {
  if (!fog_on) {
    set_render_state(rwRENDERSTATEFOGENABLE, 0);
    return;
  }
  set_render_state(rwRENDERSTATEFOGENABLE, 1);
  set_render_state(rwRENDERSTATEFOGTYPE, fog_type);
  // Packs opaque alpha, then red, green and blue from high byte to low: {1, 0.5, 0} gives bytes
  // 255, 127 and 0, so 0xFFFF7F00.
  fog_color = 0xFF000000u + channel_byte(fog_color_real.red) * 65536 +
              channel_byte(fog_color_real.green) * 256 + channel_byte(fog_color_real.blue);
  set_render_state(rwRENDERSTATEFOGCOLOR, s32(fog_color));
  if (Camera) RwCameraSetFogDistance(Camera, fog_distance);
}

void turn_fog_on() { fog_on = 1; }

void turn_fog_off() {
  // The colour is lost here, so turn_fog_on alone brings back black fog until a colour is set
  // again.
  fog_color_real = {0.0f, 0.0f, 0.0f, 0.0f};
  fog_on = 0;
}

RwBool RwRenderStateSet_SRCBLEND_DESTBLEND(s32 source, s32 destination) {
  set_state(rwRENDERSTATESRCBLEND, source);
  // Only the destination blend's result is returned.
  return set_state(rwRENDERSTATEDESTBLEND, destination);
}
RwBool RwRenderStateSet_rwRENDERSTATEVERTEXALPHAENABLE(s32 value) {
  return set_state(rwRENDERSTATEVERTEXALPHAENABLE, value);
}
RwBool RwRenderStateSet_rwRENDERSTATECULLMODE(s32 value) {
  return set_state(rwRENDERSTATECULLMODE, value);
}
RwBool RwRenderStateSet_rwRENDERSTATEZTESTENABLE(s32 value) {
  return set_state(rwRENDERSTATEZTESTENABLE, value);
}
RwBool RwRenderStateSet_rwRENDERSTATEZWRITEENABLE(s32 value) {
  return set_state(rwRENDERSTATEZWRITEENABLE, value);
}
RwBool RwRenderStateSet_rwRENDERSTATETEXTUREFILTER(s32 value) {
  return set_state(rwRENDERSTATETEXTUREFILTER, value);
}

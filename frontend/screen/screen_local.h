// screen_local.h -- what the screen engine's files share and no caller needs: the block's check
// and relocation, the engine's own actions, and small helpers.
#pragma once

#include "frontend/screen/screen.h"
#include "kernel/math/rv_math.h"

// Checks a "SCREEN" block whole (see ScreenInstancer::LoadSetData); a refused block is reported
// with the set's name. relocate: the block is in the disc's form and must be relocated.
bool screen_check_block(const ScreenSet* set, const void* block, u32 length, bool* relocate);
// Swaps a checked block in the disc's form to native order and relocates it in place.
void screen_relocate_block(void* block);

// The engine's action for an id that the client did not make, or null for an id it does not
// know (a plain action is made then).
ScreenAction* screen_create_engine_action(unsigned id);
// The same for the animation actions (1016, 1017, 1019 to 1022, 1024, 1056).
ScreenAction* screen_create_anim_action(unsigned id);

// The node's object, or null when the node is not one.
inline ScreenObject* screen_as_object(ScreenNode* node) {
  return node && node->IsObject() ? static_cast<ScreenObject*>(node) : nullptr;
}
inline ScreenControl* screen_as_control(ScreenNode* node) {
  ScreenObject* object = screen_as_object(node);
  return object && object->IsControl() ? static_cast<ScreenControl*>(object) : nullptr;
}

// a + b within the 32-bit range.
inline s32 screen_add_sat(s64 a, s64 b) {
  const s64 r = a + b;
  return r > 0x7FFFFFFF ? 0x7FFFFFFF : r < -0x7FFFFFFFll - 1 ? s32(-0x7FFFFFFF - 1) : s32(r);
}

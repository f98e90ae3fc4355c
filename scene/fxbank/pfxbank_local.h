// pfxbank_local.h -- what the effect layer's sources share: handle kinds, the registration of
// built effects, definition functions run in a fresh frame, and the stamp of the cached effect.
#pragma once

#include "scene/fxbank/pfxscript.h"

extern u32 cached_stamp;

// The effect handle of an effect or emitter handle (kind 1, emitter bits kept).
inline fx_handle as_effect_handle(fx_handle h) { return (h & ~(3u << 14)) | FX_KIND_EFFECT << 14; }

// Adds a built effect to the bank being loaded; false when there is none or it is full.
bool register_effect(pfx* p);
// The bank's effect at index while it lives (game code may destroy it through its object), else
// null.
pfx* effect_at(effectbank* bank, s32 index);

// Runs function f of the bank's script in a fresh frame of the active interpreter and comes back
// to the command that asked for it, its frame, table and arguments as they were.
void run_definition(s32 f);

// bgnd_local.h -- what the arena's source files share among themselves: the report of a script's
// refused argument, and each file's forgetting of its globals.
#pragma once

#include "arenas/bgnd/bgnd.h"
#include "kernel/math/rv_math.h"
#include "platform/os.h"

// Each arena module's forgetting of its globals at the mode switch (registered by bgnd_install).
void forget_vector_pad();
void forget_verbs();
void forget_effects();
void forget_collision_if();
void forget_danger_zones();
void forget_script_procs();
void forget_cracks();

// Routine f (0: none) of the arena script in a fresh interpreter made active for the call, or in
// the active interpreter.
void bgnd_run_routine_fresh(s32 f);
void bgnd_run_routine_in_active(s32 f);

// Service answers of the collision interface and the displayed items.
void bgnd_clear_collision_to_script();
void bgnd_spad_event_source(s32 source, RVVECTOR* v);
void bgnd_enable_obj_repel_word(s32 word);

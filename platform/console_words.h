// console_words.h -- whether a 32-bit word that a script or a record holds names memory of the
// console on this host.
#pragma once

#include "platform/types.h"

// Whether the size bytes at word lie inside memory that a script word may refer to: the arena, the
// window of virtual memory, the program's image and the host heap that grows from its end, or the
// stack of the thread run by console_run_on_low_stack. Zero and words past these give false.
bool console_memory_holds(u32 word, u32 size);

// bgnd_local.h -- what the arena's source files share among themselves: the report of a script's
// refused argument, and each file's forgetting of its globals.
#pragma once

#include "platform/os.h"

// Reports a refused argument once per call site in debug builds; release builds stay quiet.
#ifndef NDEBUG
#define BGND_REFUSE(...)     \
  do {                       \
    static bool reported_;   \
    if (!reported_) {        \
      reported_ = true;      \
      OSReport(__VA_ARGS__); \
    }                        \
  } while (0)
#else
#define BGND_REFUSE(...) \
  do {                   \
  } while (0)
#endif

// Each arena module's forgetting of its globals at the mode switch (registered by bgnd_install).
void forget_vector_pad();
void forget_verbs();
void forget_effects();

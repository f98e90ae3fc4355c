// named_models.h -- the arena tests' loader of models by name (load_named_model_from_slot wrapped
// at link time; see named_models.cpp).
#pragma once

#include "platform/types.h"

// Loads counted since the program started; the load with this count (from 0) fails (-1: none).
extern s32 named_model_loads;
extern s32 named_model_failing_load;

// pads_local.h -- what the pads' sources share.
#pragma once

#include "fight/pads/pads.h"
#include "platform/os.h"
#include "platform/sdl/pad.h"

// True when the pad of the port (0 to 3) answered the last read.
bool pad_answers(s32 port);

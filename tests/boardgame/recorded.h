// recorded.h -- the sounds and the scaling messages' pictures that the board's turn asks for,
// recorded in place of the game's (snd_req, snd_req_delay and load_named_2d_pfxobj wrapped at link
// time; turn_test.cpp defines the wraps).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/types.h"

// Each sound with the turn's ticks left when it was asked for.
inline std::vector<std::pair<s32, u32>> recorded_sounds;
inline std::vector<std::string> recorded_messages;

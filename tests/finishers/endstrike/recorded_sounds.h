// recorded_sounds.h -- the sound requests and stops of the finisher tests, recorded in place of the
// game's (snd_req and snd_stop wrapped at link time; endstrike_test.cpp defines the wraps).
#pragma once

#include <vector>

#include "audio/hsl/hsl.h"

inline std::vector<s32> requested_sounds;
inline std::vector<hsl_sound_handle> stopped_sounds;
// What every recorded request answers.
constexpr hsl_sound_handle RECORDED_SOUND_HANDLE = 0x77;

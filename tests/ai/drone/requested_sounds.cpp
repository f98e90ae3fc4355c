// requested_sounds.cpp -- the sounds the computer opponent's tests hear: snd_req is caught at link
// time (--wrap) by every test that uses the drone fixture, and each request is listed instead.

#include <vector>

#include "audio/game/game_sound.h"
#include "tests/ai/drone/drone_fixture.h"

std::vector<s32>& requested_sounds() {
  static std::vector<s32> sounds;
  return sounds;
}

extern "C" hsl_sound_handle __wrap__Z7snd_reqi(s32 id) {
  requested_sounds().push_back(id);
  return 0;
}

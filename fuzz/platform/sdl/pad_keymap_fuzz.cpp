// pad_keymap_fuzz.cpp -- the keyboard mapping file: any text leaves a mapping whose port and keys
// are in range, and every problem is reported with its line.

#include "fuzz/fuzz_support.h"
#include "platform/sdl/pad_local.h"

#include <SDL2/SDL.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_start_heaps();
  FuzzHeapGuard guard;
  const PadKeymapResult r =
      pad_host_parse_keymap("keyboard.cfg", reinterpret_cast<const char*>(data), size);
  const pad::Keymap& map = pad::keymap();
  fuzz_require(map.port >= -1 && map.port <= 3, "keyboard port %d out of range", map.port);
  for (const auto& keys : map.keys)
    for (s32 code : keys)
      fuzz_require(code >= 0 && code < SDL_NUM_SCANCODES, "scancode %d out of range", code);
  fuzz_require((r.bad_lines == 0) == r.messages.empty(), "%u bad lines but messages \"%s\"",
               r.bad_lines, r.messages.c_str());
  return 0;
}

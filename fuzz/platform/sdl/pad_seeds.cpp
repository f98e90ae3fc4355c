// pad_seeds.cpp -- seed inputs for the controller targets, written into the folder named by the
// first argument: the default mapping file, one with problems, and recordings made by the
// recorder's own encoder.

#include "platform/sdl/pad_local.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {
bool write(const std::string& path, const void* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  const bool ok = f && std::fwrite(data, 1, size, f) == size;
  return f && std::fclose(f) == 0 && ok;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;  // the folder; the loader's name may follow
  const std::string dir = argv[1];
  const std::string keymap = pad_host_default_keymap_text();
  const std::string odd = "port = 2\na = Space, J, Keypad 5, Left Shift\nb = Nope\nx\n# end\n";
  std::vector<u8> rec;
  pad::encode_header(&rec);
  PADStatus last[PAD_MAX_CONTROLLERS], s[PAD_MAX_CONTROLLERS] = {};
  for (u32 frame = 0; frame < 8; frame++) {
    s[0].button = u16(frame & 1 ? PAD_BUTTON_A | PAD_BUTTON_LEFT : 0);
    s[0].stickX = s8(frame * 10);
    s[1].err = frame < 4 ? PAD_ERR_NO_CONTROLLER : PAD_ERR_NONE;
    s[2].err = s[3].err = PAD_ERR_NO_CONTROLLER;
    pad::encode_record(s, last, frame == 0, &rec);
  }
  const bool ok = write(dir + "/keyboard.cfg", keymap.data(), keymap.size()) &&
                  write(dir + "/odd.cfg", odd.data(), odd.size()) &&
                  write(dir + "/eight_reads.rec", rec.data(), rec.size());
  return ok ? 0 : 1;
}

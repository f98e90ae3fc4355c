// anim_block_seeds.cpp -- seed inputs for the animation-block target, written by the
// animation-block writer into the folder named by the first argument: a keyed block with every
// keyed channel type and tags, and a frame-layout block with object-space transforms.

#include "tools/animwriter.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

const char* const kKeyed = R"(
frames 12
loop 0.5 0 1
channel pos bone 0
  0 0 1 0
  6 0.5 1 0.25
  11 0 1 1
channel rot_idle bone 1
  0
  11
channel quat bone 2
  0 0 0 0 1
  11 0 0.7071 0 0.7071
channel quat48 bone 3 object 1
  0 0.5 0.5 0.5 0.5
  11 0 0 0 1
channel pose slot 0x18
  0 1
  4 none
  11 2
channel pin bone 4
  0 4
  8 release
  11 release
channel shape object 3
  0 1 0 0 0 2 0 0.5 0
  11 1 0 0.5 0 3 0 0 0
channel focal
  0 0.6
  11 0.4
channel pos_coarse bone 5
  0 1 2 3
  11 -1 -2 -3
channel pos_coarse2 bone 6
  0 0 0 0
  11 1 1 1
channel quat2 bone 7
  0 0 0 0 1
  11 1 0 0 0
tag 2 0x501
tag 3 0x503 bone 4
tag 7 0x504
tag 9 0x500
)";

const char* const kFrames = R"(
layout frame
frames 5
channel xform bone 1
  0 0 1 0 0 0 0 1
  3 1 0 0 0 1 0 0
channel quat bone 2
  0 0 0 0 1
channel pos bone 0
  0 0 0 0
  4 0 0 2
)";

bool write(const std::string& path, const char* text) {
  AnimDesc desc;
  std::string errors;
  std::vector<u8> block;
  if (!anim_parse(text, path, &desc, &errors) || !anim_write(desc, &block, &errors)) {
    std::fprintf(stderr, "%s", errors.c_str());
    return false;
  }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  const bool ok = f && std::fwrite(block.data(), 1, block.size(), f) == block.size();
  return f && std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;  // the folder; the loader's name may follow (one loader here)
  const std::string dir = argv[1];
  return write(dir + "/every_keyed_type", kKeyed) && write(dir + "/frame_layout", kFrames) ? 0 : 1;
}

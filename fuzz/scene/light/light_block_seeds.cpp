// light_block_seeds.cpp -- seed inputs for the light-block target, written into the folder named
// by the first argument by the light-definition writer: a stage's three sets, every type of
// light, and sets with gaps.

#include <cstdio>
#include <string>
#include <vector>

#include "tools/lightwriter.h"

namespace {

bool write(const std::string& path, const std::vector<LightSetDesc>& sets) {
  std::vector<u8> block;
  std::string error;
  if (!light_write(sets, &block, &error)) {
    std::fprintf(stderr, "light_block_seeds: %s\n", error.c_str());
    return false;
  }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  const bool ok = f && std::fwrite(block.data(), 1, block.size(), f) == block.size();
  return f && std::fclose(f) == 0 && ok;
}

LightDesc light(s32 type, u32 flags = 0) {
  LightDesc l;
  l.type = type;
  l.flags = flags;
  l.angles[0] = 0.5f;
  l.position[1] = 1.0f;
  l.radius = 3.0f;
  l.cone = 0.4f;
  return l;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;  // the folder; the loader's name may follow (one loader here)
  const std::string dir = argv[1];
  const std::vector<LightSetDesc> stage = {{"background", {light(1), light(3, 0x1)}},
                                           {"background_specular", {light(3, 0x2)}},
                                           {"players", {light(1), light(3, 0x4), light(3, 0x4)}}};
  const std::vector<LightSetDesc> every = {{"a", {light(1), light(2, 0x1000), light(3)}},
                                           {"b", {light(4, 0x8), light(5, 0x8)}}};
  const std::vector<LightSetDesc> gaps = {{"empty", {}}, {"one", {light(2)}}, {"none", {}}};
  const bool ok = write(dir + "/stage", stage) && write(dir + "/every_type", every) &&
                  write(dir + "/with_gaps", gaps);
  return ok ? 0 : 1;
}

// collision_data_seeds.cpp -- the seed input of the collision-data target, written by the
// collision-data writer into the folder named by the first argument: two obstacle blocks with a
// quad and triangles.

#include <cstdio>
#include <string>
#include <vector>

#include "tools/bundle.h"
#include "tools/collwriter.h"

namespace {

const char* const kBoxAndPost = R"(
obstacle 0x105
polygon -1 2 -1   -1 2 1   1 0 1   1 0 -1
polygon 0 3 0   0.5 0 0   -0.5 0 0
obstacle 0x601
polygon -1 2 -1   -1 2 1   1 0 1
)";

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;  // the folder; the loader's name may follow (one loader here)
  const std::string path = std::string(argv[1]) + "/box_and_post";
  std::vector<CollisionObstacleDesc> obstacles;
  std::string errors;
  if (!collision_parse(kBoxAndPost, path, &obstacles, &errors)) {
    std::fprintf(stderr, "%s", errors.c_str());
    return 1;
  }
  const std::vector<u8> item = collision_write(obstacles);
  if (!bundle_write_file(path, item.data(), item.size(), errors)) {
    std::fprintf(stderr, "%s\n", errors.c_str());
    return 1;
  }
  return 0;
}

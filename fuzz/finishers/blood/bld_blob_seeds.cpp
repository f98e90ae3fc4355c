// bld_blob_seeds.cpp -- the seed inputs of the blood-path target, written by the blood-path
// writer into the folder named by the first argument: a strip of four triangles over two bones
// with two paths, and the sample fighter's paths from their text.

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/bldpathwriter.h"
#include "tools/bundle.h"

namespace {

bool write(const std::string& path, const BloodPathDesc& desc) {
  const std::vector<u8> item = bloodpath_write(desc);
  std::string errors;
  if (!bundle_write_file(path, item.data(), item.size(), errors)) {
    std::fprintf(stderr, "%s\n", errors.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;  // the folder; the loader's name may follow (one loader here)
  const std::string folder = argv[1];

  BloodPathDesc strip;
  strip.vertices = {{0x10, {0.0f, 1.2f, 0.0f}}, {0x10, {0.2f, 1.2f, 0.0f}},
                    {0x10, {0.0f, 1.0f, 0.0f}}, {0x11, {0.2f, 1.0f, 0.0f}},
                    {0x11, {0.0f, 0.8f, 0.0f}}, {0x11, {0.2f, 0.8f, 0.0f}}};
  strip.triangles = {{0, 2, 1}, {1, 2, 3}, {2, 4, 3}, {3, 4, 5}};
  strip.paths[0] = {0, 1, 2, 3};
  strip.paths[1] = {3};
  if (!write(folder + "/strip", strip)) return 1;

  std::ifstream in(DF_SAMPLE_BLOODPATH_TEXT);
  std::stringstream text;
  text << in.rdbuf();
  BloodPathDesc sample;
  std::string errors;
  if (!in || !bloodpath_parse(text.str(), DF_SAMPLE_BLOODPATH_TEXT, &sample, &errors)) {
    std::fprintf(stderr, "%s", errors.c_str());
    return 1;
  }
  return write(folder + "/sample_fighter", sample) ? 0 : 1;
}

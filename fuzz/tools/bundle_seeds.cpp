// bundle_seeds.cpp -- seed inputs for the bundle tool's targets: bundle_seeds DIR LOADER writes
// manifests (manifest) or bundles packed by the bundle library (bundle_directory) into DIR.

#include "tools/bundle.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {
const char kManifest[] =
    "# Two bundles sharing a member.\n"
    "bundle gameart.ssf\n"
    "art sysart.sec\n"
    "script permanent_strings_eng.rvb fighter.rvb\n"
    "\n"
    "bundle fighter_alt.ssf\n"
    "anim walk.sec\n"
    "art loading_common_fre.sec load_fre.sec\r\n"
    "script permanent_strings_eng.rvb fighter.rvb\n";

bool write(const std::string& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary);
  out.write(static_cast<const char*>(data), std::streamsize(size));
  return bool(out);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s DIR LOADER\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1], loader = argv[2];
  if (loader == "manifest")
    return write(dir + "/two_bundles", kManifest, sizeof kManifest - 1) ? 0 : 1;
  if (loader != "bundle_directory") {
    std::fprintf(stderr, "%s: no seeds for loader %s\n", argv[0], loader.c_str());
    return 2;
  }
  const std::vector<BundleMember> members = {{"sysart.sec", BUNDLE_KIND_ART, {1, 2, 3}},
                                             {"walk.sec", BUNDLE_KIND_ANIM, std::vector<u8>(40, 7)},
                                             {"fighter.rvb", BUNDLE_KIND_SCRIPT, {}}};
  std::vector<u8> image;
  std::vector<BundleRow> rows;
  std::string error;
  if (!bundle_pack(members, image, rows, error)) {
    std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
    return 1;
  }
  return write(dir + "/three_members", image.data(), image.size()) ? 0 : 1;
}

// manifest_fuzz.cpp -- any bytes as a bundle manifest: the parse, then for a manifest that
// parses, the packing of its bundles (empty members) and the records and tables written for
// them. Every message must be printable: none may pass raw input bytes on.

#include "fuzz/fuzz_support.h"

#include "tools/bundle.h"

#include <string>
#include <vector>

namespace {
void require_printable(const std::string& message) {
  for (char c : message)
    fuzz_require(c >= 0x20 && c <= 0x7e, "fuzz: a message holds the raw byte 0x%02x: %s",
                 unsigned(static_cast<unsigned char>(c)), message.c_str());
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Manifest manifest;
  std::string error;
  if (!manifest_parse(std::string(reinterpret_cast<const char*>(data), size), "fuzz.manifest",
                      manifest, error)) {
    require_printable(error);
    return 0;
  }
  std::vector<std::vector<BundleRow>> all_rows;
  for (const ManifestBundle& b : manifest.bundles) {
    std::vector<BundleMember> members;
    for (const ManifestMember& m : b.members) members.push_back({m.name, m.kind, {}});
    std::vector<u8> image;
    std::vector<BundleRow> rows;
    if (!bundle_pack(members, image, rows, error)) {
      require_printable(error);
      return 0;
    }
    all_rows.push_back(std::move(rows));
  }
  std::string header, source;
  if (!bundle_write_tables(manifest, all_rows, "fuzz.h", "fuzz", header, source, error))
    require_printable(error);
  return 0;
}

// bundle_directory_fuzz.cpp -- any bytes as a packed bundle: the directory read that `bundletool
// list` makes. Every member it accepts lies inside the image, and a refusal's message is
// printable.

#include "fuzz/fuzz_support.h"

#include "tools/bundle.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<u8> image(data, data + size);
  std::vector<BundleRow> rows;
  std::string error;
  if (!bundle_read_directory(image, rows, error)) {
    for (char c : error)
      fuzz_require(c >= 0x20 && c <= 0x7e, "fuzz: the message holds a raw byte: %s", error.c_str());
    return 0;
  }
  for (const BundleRow& r : rows)
    fuzz_require(u64(r.offset) + r.length <= size, "fuzz: member %s lies outside the image",
                 r.name.c_str());
  return 0;
}

// alphapass_seeds.cpp -- seed inputs for the alpha-pass target, written into the folder named by
// the first argument with the stream writer: materials whose alpha-pass chunk holds both maps,
// one of them, none, and a present entry without a texture chunk.

#include <cstdio>
#include <string>
#include <vector>

#include "tools/rwwriter.h"

namespace {

const rww_texture_ref kMask = {"Mask", ""};

std::vector<u8> alpha_pass_body(bool alpha, bool dual) {
  rww_stream s;
  for (bool present : {alpha, dual}) {
    rww_u32(&s, present ? 1 : 0);
    if (present) rww_texture_chunk(&s, kMask);
  }
  return s.bytes;
}

bool write(const std::string& path, const std::vector<u8>& body) {
  rww_material m;
  m.plugins.push_back({0xe3, body});
  rww_stream s;
  rww_material_chunk(&s, m);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  const bool ok = f && std::fwrite(s.bytes.data(), 1, s.bytes.size(), f) == s.bytes.size();
  return f && std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;  // the folder; the loader's name may follow (one loader here)
  const std::string dir = argv[1];
  const std::vector<u8> no_texture_chunk = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 3, 0x60, 0x03};
  const bool ok = write(dir + "/both", alpha_pass_body(true, true)) &&
                  write(dir + "/alpha", alpha_pass_body(true, false)) &&
                  write(dir + "/dual", alpha_pass_body(false, true)) &&
                  write(dir + "/none", alpha_pass_body(false, false)) &&
                  write(dir + "/no_texture_chunk", no_texture_chunk);
  return ok ? 0 : 1;
}

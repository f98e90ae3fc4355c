// rk_seeds.cpp -- seed inputs for the renderer-kit targets, made by the disc tools' stream
// writers: rk_seeds DIR LOADER writes the loader's seeds into DIR.

#include "renderkit/rpmatfx.h"
#include "renderkit/rwcore.h"
#include "tools/rwnative.h"
#include "tools/rwwriter.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {
// Builds small fixed inputs in memory for one of four loaders, turns them into bytes through an
// rww_stream and writes each to its own file. main fills g_dir, which write reads, so that has to
// happen before the first seed. Results gather in ok with &=, so one failed write does not stop
// the next; the exit code is then 1, while bad arguments or an unknown loader give 2.
std::string g_dir;

bool write(const char* name, const std::vector<u8>& bytes) {
  std::ofstream out(g_dir + "/" + name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

rww_native_texture texture(const char* name, u8 depth, u32 format) {
  rww_native_texture t;
  t.name = name;
  t.width = 8;
  t.height = 4;
  t.depth = depth;
  t.rasterFlags = format | rwRASTERTYPETEXTURE;
  // Depth counts bits per pixel: 8 * 4 pixels give 16 bytes at depth 4, 32 at 8 and 128 at 32.
  t.image.resize(size_t(8 * 4 * depth / 8));
  // The cast wraps at 256, so i = 37 gives 260, stored as 4; since 7 is odd, no value repeats
  // within these sizes.
  for (size_t i = 0; i < t.image.size(); ++i) t.image[i] = u8(i * 7 + 1);
  // Two elements per palette colour: 32 at depth 4, 512 at depth 8.
  if (depth <= 8) t.palette.assign(size_t(2) << depth, 0x5A);
  return t;
}

const rww_texture_ref kBrick = {"Brick", "", 0x1101};

std::vector<u8> clump(const rww_clump& c) {
  rww_stream w;
  rww_clump_chunk(&w, c);
  return w.bytes;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s DIR LOADER\n", argv[0]);
    return 2;
  }
  g_dir = argv[1];
  const std::string loader = argv[2];
  bool ok = true;
  const std::vector<rww_native_texture> textures = {
      texture("direct", 32, rwRASTERFORMAT8888),
      texture("pal4", 4, rwRASTERFORMATPAL4 | rwRASTERFORMAT565),
      texture("pal8", 8, rwRASTERFORMATPAL8 | rwRASTERFORMAT565)};
  if (loader == "clump") {
    ok &= write("skinned_box", clump(rww_sample_skinned_box()));
    rww_clump quad = rww_sample_textured_quad(&kBrick);
    rww_matfx fx;
    fx.effects = rpMATFXEFFECTBUMPENVMAP;
    fx.bumpTexture = &kBrick;
    fx.envTexture = &kBrick;
    // Assignment replaces the whole plugin list of the material.
    quad.geometries[0].materials[0].plugins = {
        {rwID_MATERIALEFFECTSPLUGIN, rww_matfx_material_body(fx)}};
    ok &= write("textured_quad_matfx", clump(quad));
  } else if (loader == "texdict") {
    rww_stream w;
    rww_texture_dictionary(&w, textures);
    ok &= write("three_textures", w.bytes);
  } else if (loader == "native_texture") {
    for (const rww_native_texture& t : textures) {
      rww_stream w;
      rww_native_texture_struct(&w, t);
      // The texture's name is also the file name, so names in the list must differ.
      ok &= write(t.name.c_str(), w.bytes);
    }
  } else if (loader == "native_geometry") {
    rww_clump quad = rww_sample_textured_quad(&kBrick);
    quad.geometries[0].format = 0x02 | 0x04;
    for (s32 frac : {-1, 12}) {
      rww_native_options o;
      o.positionFrac = frac;
      rww_stream w;
      rww_native_geometry_chunk(&w, quad.geometries[0], o);
      ok &= write(frac < 0 ? "quad_float" : "quad_fixed12", w.bytes);
    }
  } else {
    std::fprintf(stderr, "%s: no seeds for loader %s\n", argv[0], loader.c_str());
    return 2;
  }
  return ok ? 0 : 1;
}

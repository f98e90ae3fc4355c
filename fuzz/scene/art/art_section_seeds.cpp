// art_section_seeds.cpp -- seed inputs for the section target, written into the folder named by
// the first argument: an art section with a model and its textures, an animated texture and a
// relocatable block; one with a native skinned model; an animation section.

#include <cstdio>
#include <string>
#include <vector>

#include "tools/animwriter.h"
#include "tools/secwriter.h"

namespace {

bool write(const std::string& path, bool anim, const sec_file& file) {
  std::vector<u8> bytes;
  if (!sec_write(file, bytes, nullptr)) return false;
  bytes.insert(bytes.begin(), anim ? 1 : 0);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  const bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return f && std::fclose(f) == 0 && ok;
}

rww_native_texture texture(const char* name, u16 side) {
  rww_native_texture t;
  t.name = name;
  t.width = t.height = side;
  t.image.assign(size_t(side) * side * 4, 0x80);
  return t;
}

std::vector<u8> animation(u32 frames) {
  AnimDesc d;
  d.frames = frames;
  AnimChannelDesc pos;
  pos.type = 1;
  pos.keys = {{0, {1, 2, 3}}, {frames - 1, {4, 5, 6}}};
  d.channels = {pos};
  std::vector<u8> out;
  std::string err;
  anim_write(d, &out, &err);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;  // the folder; the loader's name may follow (one loader here)
  const std::string dir = argv[1];
  const rww_texture_ref skin{"skin", "", 0x1102};
  sec_file art;
  art.file_id = 5;
  art.items = {sec_model_item("quad", 0, 1, rww_sample_textured_quad(&skin)),
               sec_wiff_item("flicker", 2, 0, false),
               sec_relocatable_item("table", {1, 2, 3, 4, 5, 6, 7, 8}, {0, 4}),
               sec_data_item(SEC_KIND_BINARY, "blob", {1, 2, 3}),
               sec_texture_item("skin", true, texture("skin", 8)),
               sec_texture_item("skin", true, texture("skin_alpha", 4))};
  sec_file native;
  native.items = {sec_model_item("box", 0, -1, rww_sample_skinned_box(), true)};
  sec_file anim;
  anim.art = false;
  anim.items = {sec_data_item(SEC_KIND_ANIMATION, "idle", animation(8)),
                sec_data_item(SEC_KIND_ANIMATION, "none", {}),
                sec_data_item(SEC_KIND_ANIMATION, "walk", animation(3))};
  const bool ok = write(dir + "/art", false, art) && write(dir + "/native", false, native) &&
                  write(dir + "/anim", true, anim);
  return ok ? 0 : 1;
}

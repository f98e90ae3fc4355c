// bone_tbl_seeds.cpp -- seed inputs for the bone-table target, written into the folder named by
// the first argument: the renderer writer's skinned box with three tag lists, and the box with a
// third node that copies the first.

#include "tools/rwwriter.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

bool write(const std::string& path, const std::vector<s32>& tags, const rww_clump& clump) {
  rww_stream s;
  rww_u8(&s, u8(tags.size()));
  for (s32 t : tags) rww_u32(&s, u32(t));
  rww_clump_chunk(&s, clump);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  const bool ok = f && std::fwrite(s.bytes.data(), 1, s.bytes.size(), f) == s.bytes.size();
  return f && std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;  // the folder; the loader's name may follow (one loader here)
  const std::string dir = argv[1];
  const rww_clump box = rww_sample_skinned_box();
  rww_clump copy = box;
  rww_frame extra;
  extra.parent = 1;
  copy.frames.push_back(extra);
  rww_hierarchy h;
  h.ids = {1, 2, 0x8001};
  h.nodeFlags = {0, 3, 1};
  copy.frames[1].plugins = {{0x11E, rww_hanim_body(1, &h)}};
  const bool ok = write(dir + "/box_in_order", {1, 2}, box) &&
                  write(dir + "/box_with_extra", {2, -1, 1}, box) &&
                  write(dir + "/box_no_tags", {}, box) &&
                  write(dir + "/box_with_copy", {1, 2}, copy);
  return ok ? 0 : 1;
}

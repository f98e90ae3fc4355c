// test_disc.h -- discs for tests: the sample disc's files linked into a directory of its own,
// beside which a test packs bundles of its own (their members made with the disc tools), each with
// its file table as the build's generated tables describe one; and art sections made of the
// sample fighter's items under names the test chooses.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "kernel/file/rv_fileinfo.h"
#include "tools/bundle.h"
#include "tools/secwriter.h"

// A file's bytes, read with the bundle tool's reader.
inline std::vector<u8> read_test_file(const std::filesystem::path& path) {
  std::vector<u8> data;
  std::string error;
  EXPECT_TRUE(bundle_read_file(path.string(), data, error)) << error;
  return data;
}

// A new directory under /tmp whose entries link the sample disc's, its "art" folder a directory
// of links so that bundles can be added beside the sample's.
inline std::filesystem::path make_linked_sample_disc(const std::filesystem::path& sample,
                                                     const char* prefix) {
  namespace fs = std::filesystem;
  std::string pattern = std::string("/tmp/") + prefix + "_XXXXXX";
  const fs::path root = mkdtemp(pattern.data());
  for (const auto& entry : fs::directory_iterator(sample))
    if (entry.path().filename() != "art")
      fs::create_directory_symlink(entry.path(), root / entry.path().filename());
  const fs::path art = root / "art";
  fs::create_directory(art);
  for (const auto& entry : fs::directory_iterator(sample / "art"))
    fs::create_symlink(entry.path(), art / entry.path().filename());
  return root;
}

// A bundle of a test disc and its file table.
struct test_bundle {
  static constexpr int MAX = 16;
  char names[MAX + 1][40];
  rv_file_info records[MAX + 1];
  rv_file_table table[MAX + 2];

  void make(const std::filesystem::path& art_dir, const char* name,
            const std::vector<BundleMember>& members) {
    ASSERT_LE(members.size(), size_t(MAX));
    std::vector<u8> image;
    std::vector<BundleRow> rows;
    std::string error;
    ASSERT_TRUE(bundle_pack(members, image, rows, error)) << error;
    ASSERT_TRUE(bundle_write_file((art_dir / name).string(), image.data(), image.size(), error));
    std::snprintf(names[0], sizeof names[0], "%s", name);
    records[0] = {names[0], table, RV_FILE_BUNDLE};
    table[0] = {&records[0], 0, 0};
    for (size_t i = 0; i < rows.size(); ++i) {
      std::snprintf(names[i + 1], sizeof names[i + 1], "%s", rows[i].name.c_str());
      records[i + 1] = {names[i + 1], table, rows[i].kind};
      table[i + 1] = {&records[i + 1], rows[i].offset, rows[i].length};
    }
    table[rows.size() + 1] = {nullptr, 0, 0};
  }
};

// An art section of the items of `sample_art` (a packed art section): its models under each of
// `model_names` (a copy each), its other items as they are but those named in `left_out`, then
// for each {texture, name} of `texture_copies` a copy of that texture under the new name.
inline std::vector<u8> renamed_art(
    const std::vector<u8>& sample_art, const std::vector<std::string>& model_names,
    const std::vector<std::pair<std::string, std::string>>& texture_copies = {},
    const std::vector<std::string>& left_out = {}) {
  u32 file_id = 0;
  std::vector<sec_listed_item> listed;
  std::string error;
  EXPECT_TRUE(sec_list(sample_art, &file_id, listed, &error)) << error;
  sec_file art;
  art.file_id = file_id;
  std::vector<sec_item> copies;
  for (const sec_listed_item& it : listed) {
    sec_item item;
    item.kind = it.kind;
    item.data.assign(sample_art.begin() + it.offset, sample_art.begin() + it.offset + it.size);
    item.align = 32;
    item.phase = it.offset % 32;  // the item's streams stay on their boundaries
    if (it.kind == SEC_KIND_MODEL) {
      for (const std::string& name : model_names) {
        item.name = name;
        art.items.push_back(item);
      }
      continue;
    }
    item.name = it.name;
    if (std::find(left_out.begin(), left_out.end(), it.name) == left_out.end())
      art.items.push_back(item);
    for (const auto& [texture, name] : texture_copies)
      if (texture == it.name) {
        item.name = name;
        copies.push_back(item);
      }
  }
  art.items.insert(art.items.end(), copies.begin(), copies.end());
  std::vector<u8> out;
  EXPECT_TRUE(sec_write(art, out, &error)) << error;
  return out;
}

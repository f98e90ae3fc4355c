// card_fixture.h -- a temporary save directory with card images made by the image maker, the
// library started on them, and small readers of the images' files.
#pragma once

#include <gtest/gtest.h>

#include "platform/card/card.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

class CardFixture : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("card_test_" + std::to_string(getpid()) + "_" +
            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    card_host_init(nullptr, nullptr);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  // Makes a blank card image (cardtool's maker) and returns its path; the library lets go of
  // every card first.
  std::string make(const std::string& name, const CardProperties& props = {}) {
    card_host_init(nullptr, nullptr);
    std::string error;
    const std::string p = path(name);
    EXPECT_EQ(card_image_make(p.c_str(), props, true, &error), CARD_RESULT_READY) << error;
    return p;
  }

  // Starts the library with the image in slot A (and nothing in B) and mounts it.
  s32 mount_a(const std::string& image) {
    card_host_init(nullptr, nullptr);
    card_host_insert(CARD_SLOT_A, image.c_str());
    return CARDMount(CARD_SLOT_A, work_, nullptr);
  }

  // Adds a file of size bytes, every byte `fill`, to the mounted card in slot A.
  void add_file(const char* name, u32 size, u8 fill) {
    CARDFileInfo fi;
    ASSERT_EQ(CARDCreate(CARD_SLOT_A, name, size, &fi), CARD_RESULT_READY);
    std::vector<u8> bytes(size, fill);
    ASSERT_EQ(CARDWrite(&fi, bytes.data(), s32(size), 0), CARD_RESULT_READY);
    ASSERT_EQ(CARDClose(&fi), CARD_RESULT_READY);
  }

  // The bytes of a file of slot A's mounted card; empty when it cannot be read.
  static std::vector<u8> read_file(const char* name) {
    CARDFileInfo fi;
    CARDStat st;
    if (CARDOpen(CARD_SLOT_A, name, &fi) != CARD_RESULT_READY ||
        CARDGetStatus(CARD_SLOT_A, fi.fileNo, &st) != CARD_RESULT_READY)
      return {};
    std::vector<u8> bytes(st.length);
    if (CARDRead(&fi, bytes.data(), s32(bytes.size()), 0) != CARD_RESULT_READY) return {};
    CARDClose(&fi);
    return bytes;
  }

  static std::vector<u8> host_bytes(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<u8>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static void put_host_bytes(const std::string& p, const std::vector<u8>& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }

  // Names in the directory other than the card images themselves (temporaries, for one).
  std::vector<std::string> strays() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_))
      if (e.path().extension() != ".card") names.push_back(e.path().filename().string());
    return names;
  }

  std::filesystem::path dir_;
  alignas(32) static inline u8 work_[CARD_WORKAREA_SIZE];
};

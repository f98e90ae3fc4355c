// animwriter_test.cpp -- the animation-block writer: the byte layout of a small block, the
// packed quaternion, and the faults of descriptions and of the text form, each with its line.

#include "scene/anim/anim_block.h"
#include "tools/animwriter.h"

#include <gtest/gtest.h>

namespace {

// Each byte is widened before its shift, since a byte of 0x80 or more moved up 24 places would
// overflow a signed int. The caller must make sure that at + 3 is inside the vector.
u32 be32(const std::vector<u8>& v, size_t at) {
  return u32(v[at]) << 24 | u32(v[at + 1]) << 16 | u32(v[at + 2]) << 8 | v[at + 3];
}
u16 be16(const std::vector<u8>& v, size_t at) { return u16(v[at] << 8 | v[at + 1]); }

// Takes a text through the parser and the writer. A failure is reported but does not stop the
// caller, so tests check the size before reading fixed offsets.
std::vector<u8> write(const std::string& text) {
  AnimDesc d;
  std::string errors;
  std::vector<u8> v;
  EXPECT_TRUE(anim_parse(text, "t.txt", &d, &errors)) << errors;
  EXPECT_TRUE(anim_write(d, &v, &errors)) << errors;
  return v;
}

TEST(AnimWriter, WritesTheKeyedLayoutBigEndian) {
  const std::vector<u8> v = write(R"(
name hop
frames 6
loop 0.5 0 -1
channel pos bone 7 object 2   # a weapon's bone
  0 1 0 0
  5 0 -0.5 0
tag 3 0x501 aux 2
)");
  // 60 bytes of header, two 12-byte channel headers (the position channel and a closing one), two
  // 8-byte keys and 12 bytes of tag data: 112 in all, the number also stored at offset 40.
  ASSERT_EQ(v.size(), 60u + 2 * 12 + 2 * 8 + 12);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(v.data())), "hop");
  EXPECT_EQ(be32(v, 24), 6u);    // frames
  EXPECT_EQ(be32(v, 28), 1u);    // channels
  EXPECT_EQ(be32(v, 32), 0u);    // frame bytes (keyed)
  EXPECT_EQ(be32(v, 36), 100u);  // tags
  EXPECT_EQ(be32(v, 40), 112u);
  EXPECT_EQ(be16(v, 44), 0u);      // keyed
  EXPECT_EQ(be32(v, 48), 16384u);  // loop x in 1/32768
  // -1 * 32768, compared as its unsigned bit pattern.
  EXPECT_EQ(be32(v, 56), u32(-32768));
  EXPECT_EQ(be32(v, 60), u32(ANIM_CH_POS));  // channel header
  // The object number sits in the upper half and the bone in the lower: 2 << 16 | 7.
  EXPECT_EQ(be32(v, 64), 0x20007u);
  // The keys begin after both channel headers, 60 + 24 = 84. Two keys of 8 bytes end at 100, which
  // is the offset the closing header holds.
  EXPECT_EQ(be32(v, 68), 84u);
  EXPECT_EQ(be32(v, 80), 100u);  // the closing header's offset
  EXPECT_EQ(be16(v, 84), 0u);    // key at frame 0: x = 1024
  EXPECT_EQ(be16(v, 86), 1024u);
  EXPECT_EQ(be16(v, 92), 5u);
  // A key is its frame, then x, y and z, 16 bits each in 1/1024. The second key starts at 92, so
  // its y is at 96: -0.5 * 1024 = -512.
  EXPECT_EQ(be16(v, 96), u16(-512));
  EXPECT_EQ(be16(v, 100), 3u);  // tag frame, aux, code
  EXPECT_EQ(be16(v, 102), 2u);
  EXPECT_EQ(be16(v, 104), 0x501u);
}

TEST(AnimWriter, PackedQuaternionRoundTrips) {
  AnimDesc d;
  d.frames = 1;
  d.channels.push_back({ANIM_CH_QUAT48, 0, 0, {{0, {-1, 0.5f, -0.25f, 0.999f}}}});
  std::vector<u8> v;
  std::string error;
  ASSERT_TRUE(anim_write(d, &v, &error)) << error;
  // Skips the header, two channel headers and the key's 2-byte frame number to reach the packed
  // value.
  s32 c[4];
  anim_unpack_quat48(&v[60 + 24 + 2], c);
  EXPECT_EQ(c[0], -2048);
  EXPECT_EQ(c[1], 1024);
  EXPECT_EQ(c[2], -512);
  // Components are stored in 1/2048 and rounded: 0.999 * 2048 = 2045.95 becomes 2046, where
  // truncation would give 2045.
  EXPECT_EQ(c[3], 2046);
}

TEST(AnimWriter, RefusesDescriptionsTheEngineCannotPlay) {
  // Builds a one-channel description of 11 frames, so the last frame is number 10 and keys must
  // reach it.
  auto channel = [](u32 type, std::vector<AnimKeyDesc> keys) {
    AnimDesc d;
    d.frames = 11;
    d.channels.push_back({type, 0, 0, std::move(keys)});
    return d;
  };
  // Each case breaks one rule. A position of 40 fails because a signed 16-bit value in 1/1024 ends
  // just below 32.
  const struct {
    AnimDesc desc;
    const char* message;
  } cases[] = {
      {channel(ANIM_CH_POS, {{1, {}}, {10, {}}}), "first key must be at frame 0"},
      {channel(ANIM_CH_POS, {{0, {}}, {9, {}}}), "at or after the last frame (10)"},
      {channel(ANIM_CH_POS, {{0, {}}, {10, {}}, {10, {}}}), "ascending frame order"},
      {channel(ANIM_CH_POS, {{0, {40, 0, 0}}, {10, {}}}), "position out of range"},
      {channel(ANIM_CH_POSE, {{0, {256}}, {10, {}}}), "pose index"},
      {channel(ANIM_CH_XFORM, {{0, {}}}), "need the frame layout"},
      {channel(13, {}), "unknown type 13"},
      {channel(ANIM_CH_EMPTY, {{0, {}}}), "an empty channel has no keys"},
  };
  for (const auto& c : cases) {
    std::vector<u8> v;
    std::string error;
    EXPECT_FALSE(anim_write(c.desc, &v, &error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    // A refused description must leave the output empty, so no partial block can be mistaken for a
    // result.
    EXPECT_TRUE(v.empty());
  }
}

TEST(AnimWriter, TextFaultsNameTheirLines) {
  AnimDesc d;
  std::string errors;
  EXPECT_FALSE(
      anim_parse("frames 3\n0 1 2 3\nchannel spin\nchannel pos bone x\n"
                 "channel quat\n  0 1 2\nlayout sideways\nwobble\x01\n",
                 "bad.txt", &d, &errors));
  EXPECT_NE(errors.find("bad.txt:2: a key row before any \"channel\""), std::string::npos);
  EXPECT_NE(errors.find("bad.txt:3: \"channel\" takes a channel type"), std::string::npos);
  EXPECT_NE(errors.find("bad.txt:4: \"x\" is not a whole number"), std::string::npos);
  EXPECT_NE(errors.find("bad.txt:6: a quat key takes 4 value(s)"), std::string::npos);
  EXPECT_NE(errors.find("bad.txt:7: layout is"), std::string::npos);
  // The control character is spelled out as an escape in the message instead of being printed raw.
  EXPECT_NE(errors.find("bad.txt:8: unknown statement \"wobble\\x01\""), std::string::npos)
      << errors;
}

}  // namespace

// anim_block_test.cpp -- the animation block's load step: every channel type and the tags come
// out in native order, and corrupt blocks are refused or have their faulty parts emptied, with
// a message naming the animation, so that nothing reads outside the block.

#include "scene/anim/anim_block.h"
#include "tests/scene/anim/anim_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

using anim_test::build_block;

// The channels stand in the order of their type numbers, 1 to 11, with the empty type 0 last, so
// the test can check channel i against type i + 1. With 11 frames, the last keys must reach frame
// 10, or the load step would empty their channels.
const char* const kEveryKeyedType = R"(
name every_type
frames 11
loop -1 0.5 2
channel pos bone 1
  0 1 -2 0.5
  10 0 0 0.25
channel rot_idle bone 2
  0
  10
channel quat bone 3 object 1
  0 0 0 0 1
  10 0.5 -0.5 0.5 -0.5
channel quat48 bone 4
  0 0.25 -0.5 0.75 -1
  10 0 0 0 1
channel pose slot 0x19
  0 7
  5 none
  10 3
channel pin
  0 12
  10 release
channel shape object 3
  0 5 0.5 0 -0.25 4000 0 1 0
  10 6 0 0 0 7 0 0 0
channel focal
  0 0.5
  10 1
channel pos_coarse bone 9
  0 40 -3 0
  10 0 0 0
channel pos_coarse2 bone 10
  0 1 1 1
  10 2 2 2
channel quat2 bone 11
  0 0 1 0 0
  10 0 0 1 0
channel empty
tag 3 0x503 bone 4 aux -2 flag 9 value 0x12345678
tag 8 0x600
)";

// Most frames have no key here: the writer repeats the latest one, so the xform key at 0 fills
// frames 0 and 1 and the key at 2 fills frames 2 and 3. The bones are out of order because a
// record follows channel order, not bone order.
const char* const kFrameLayout = R"(
name frames
layout frame
frames 4
channel xform bone 2
  0 0.5 0 -0.5 0 0 0 1
  2 0 1 0 0.5 0.5 0.5 0.5
channel pos bone 1
  0 1 2 3
channel quat bone 0
  0 0 0 0 1
)";

// Finds key n of a keyed channel in a loaded block. K must be the record of that channel's type,
// since its size is the stride: with 8-byte position keys, key 1 lies 8 bytes past the channel's
// offset. Nothing checks n against the next channel's offset.
template <class K>
const K* key(const anim_script* a, u32 channel, u32 n) {
  const u32 at = anim_keyed_channels(a)[channel].key_offset + n * sizeof(K);
  return reinterpret_cast<const K*>(anim_bytes(a) + at);
}

TEST(AnimBlock, KeyedLayoutLoadsIntoNativeOrder) {
  std::vector<u8> v = build_block(kEveryKeyedType);
  ASSERT_TRUE(anim_block_load(v.data(), u32(v.size()), "every_type"));
  // The load step rewrites the bytes in place, so the same buffer is now read as native
  // structures. The vector must not grow from here on, or the pointer would dangle.
  const auto* a = reinterpret_cast<const anim_script*>(v.data());
  EXPECT_STREQ(reinterpret_cast<const char*>(a->unread), "every_type");
  EXPECT_EQ(a->frame_count, 11u);
  EXPECT_EQ(a->channel_count, 12u);
  EXPECT_FALSE(anim_is_frame_layout(a));
  // Loop root values are stored at 32768 per unit: -1, 0.5 and 2 give -32768, 16384 and 65536.
  EXPECT_EQ(a->loop_root[0], -32768);
  EXPECT_EQ(a->loop_root[1], 16384);
  EXPECT_EQ(a->loop_root[2], 65536);

  const anim_channel_keyed* ch = anim_keyed_channels(a);
  for (u32 i = 0; i < 11; ++i) EXPECT_EQ(ch[i].type, i + 1) << "channel " << i;
  EXPECT_EQ(ch[11].type, 0u);
  // The object selector sits above the low 16 bits that hold the bone, so object 1 with bone 3 is
  // 0x10003.
  EXPECT_EQ(ch[2].target, 0x10003u);
  EXPECT_EQ(anim_target_selector(ch[6].target), 3u);
  // A pose channel keeps its slot number where other channels keep their bone.
  EXPECT_EQ(anim_target_bone(ch[4].target), 0x19u);
  // Entry 12 is the terminator after the twelve channels, and its offset is where the last keys
  // end. The two tags follow directly, so that is the block's size less two tag records.
  EXPECT_EQ(ch[12].key_offset, u32(v.size()) - 2 * sizeof(anim_tag));

  const auto* pos = key<anim_key_pos>(a, 0, 0);
  EXPECT_EQ(pos->frame, 0);
  // Positions are stored at 1024 per unit, so 1, -2 and 0.5 become 1024, -2048 and 512.
  EXPECT_EQ(pos->v[0], 1024);
  EXPECT_EQ(pos->v[1], -2048);
  EXPECT_EQ(pos->v[2], 512);
  EXPECT_EQ(key<anim_key_pos>(a, 0, 1)->frame, 10);
  EXPECT_EQ(key<anim_key_rot_idle>(a, 1, 1)->frame, 10);

  const auto* q = key<anim_key_quat>(a, 2, 0);
  EXPECT_EQ(q->q[3], 0x7FFFFFFF);  // a component of 1 saturates
  q = key<anim_key_quat>(a, 2, 1);
  // The scale is 2^31 per unit: 0.5 is 0x40000000, while 1 would be 0x80000000, one more than a
  // signed 32-bit value can hold.
  EXPECT_EQ(q->q[0], 0x40000000);
  EXPECT_EQ(q->q[1], -0x40000000);

  s32 c[4];
  anim_unpack_quat48(key<anim_key_quat48>(a, 3, 0)->packed, c);
  // Packed components have 12 bits each at 2048 per unit, so -1 fits exactly as -2048, but 1 has
  // to stop at 2047.
  EXPECT_EQ(c[0], 512);
  EXPECT_EQ(c[1], -1024);
  EXPECT_EQ(c[2], 1536);
  EXPECT_EQ(c[3], -2048);

  EXPECT_EQ(anim_pose_word(key<anim_key_pose>(a, 4, 0)), 7);
  EXPECT_EQ(anim_pose_word(key<anim_key_pose>(a, 4, 1)), ANIM_NO_POSE);
  EXPECT_EQ(key<anim_key_pose>(a, 4, 1)->frame, 5);
  EXPECT_EQ(key<anim_key_pin>(a, 5, 0)->bone, 12);
  EXPECT_EQ(key<anim_key_pin>(a, 5, 1)->bone, ANIM_PIN_RELEASE);

  const auto* s = key<anim_key_shape>(a, 6, 0);
  EXPECT_EQ(s->bone_a, 5u);
  EXPECT_EQ(s->bone_b, 4000);
  EXPECT_EQ(s->a[0], 512);
  EXPECT_EQ(s->a[2], -256);
  EXPECT_EQ(s->b[1], 1024);

  const f32 focal_unit = std::bit_cast<f32>(ANIM_FOCAL_UNIT_BITS);
  // The key holds a whole number of focal units, so the result may differ from 0.5 by the
  // rounding, which one unit covers.
  EXPECT_NEAR(key<anim_key_focal>(a, 7, 0)->value * focal_unit, 0.5f, focal_unit);
  // The coarse type stores 512 per unit, which lets it reach further: 40 gives 20480, whereas at
  // 1024 per unit it would be 40960 and overflow 16 bits.
  EXPECT_EQ(key<anim_key_pos>(a, 8, 0)->v[0], 40 * 512);
  EXPECT_EQ(key<anim_key_quat>(a, 10, 1)->q[2], 0x7FFFFFFF);

  const anim_tag* t = anim_first_tag(a);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(anim_tag_end(a) - t, 2);
  EXPECT_EQ(t->frame, 3);
  EXPECT_EQ(t->code, ANIM_TAG_PIN_BONE);
  EXPECT_EQ(t->bone, 4);
  EXPECT_EQ(t->aux, -2);
  EXPECT_EQ(t->flag, 9);
  EXPECT_EQ(t->value, 0x12345678u);
  EXPECT_EQ(t[1].code, 0x600);
}

TEST(AnimBlock, FrameLayoutHoldsEachKeyUntilTheNext) {
  std::vector<u8> v = build_block(kFrameLayout);
  ASSERT_TRUE(anim_block_load(v.data(), u32(v.size()), "frames"));
  const auto* a = reinterpret_cast<const anim_script*>(v.data());
  ASSERT_TRUE(anim_is_frame_layout(a));
  // One record holds a key of each channel: 12 bytes for xform, 8 for pos and 20 for quat, hence
  // the offsets 12 and 20 used below.
  EXPECT_EQ(a->frame_bytes, 12u + 8u + 20u);
  EXPECT_EQ(anim_first_tag(a), nullptr);
  for (u32 f = 0; f < 4; ++f) {
    const u8* r = anim_frame_record(a, f);
    const auto* x = reinterpret_cast<const anim_key_xform*>(r);
    EXPECT_EQ(x->v[0], f < 2 ? 512 : 0) << "frame " << f;
    EXPECT_EQ(x->v[1], f < 2 ? 0 : 1024) << "frame " << f;
    s32 c[4];
    anim_unpack_quat48(x->packed, c);
    EXPECT_EQ(c[3], f < 2 ? 2047 : 1024) << "frame " << f;
    EXPECT_EQ(reinterpret_cast<const anim_key_pos*>(r + 12)->v[2], 3 * 1024);
    // Each repeated key carries the number of the frame it stands in, not that of the key it was
    // copied from.
    EXPECT_EQ(reinterpret_cast<const anim_key_quat*>(r + 20)->frame, f);
  }
}

// ---- Corrupt blocks ---------------------------------------------------------------------------

// Everything a loaded block hands to posing lies inside it: channel key ranges, frame records
// and tags. Reading them under the address sanitizer also proves it.
::testing::AssertionResult stays_inside(const std::vector<u8>& v) {
  const auto* a = reinterpret_cast<const anim_script*>(v.data());
  const u32 size = u32(v.size());
  // Gathers the key sizes first, then the bytes read. The final result depends on it, so the reads
  // cannot be dropped as unused.
  u32 sum = 0;
  if (anim_is_frame_layout(a)) {
    const anim_channel_frame* ch = anim_frame_channels(a);
    for (u32 i = 0; i < a->channel_count; ++i) {
      // The type indexes the size table on the next line, so it has to be checked first.
      if (ch[i].type >= ANIM_CH_TYPE_COUNT) return ::testing::AssertionFailure() << "type";
      sum += anim_channel_types[ch[i].type].key_size;
    }
    if (sum > a->frame_bytes) return ::testing::AssertionFailure() << "keys leave the record";
    for (u32 f = 0; f < a->frame_count; ++f)
      for (u32 b = 0; b < a->frame_bytes; ++b) sum += anim_frame_record(a, f)[b];
  } else {
    const anim_channel_keyed* ch = anim_keyed_channels(a);
    // The bound includes the terminator, because channel i ends where entry i + 1 begins.
    for (u32 i = 0; i <= a->channel_count; ++i)
      if (ch[i].key_offset > size) return ::testing::AssertionFailure() << "offset " << i;
    for (u32 i = 0; i < a->channel_count; ++i) {
      // An emptied channel is not posed, so its range need not hold valid keys.
      if (ch[i].type == ANIM_CH_EMPTY) continue;
      if (ch[i].type >= ANIM_CH_TYPE_COUNT) return ::testing::AssertionFailure() << "type";
      const u32 k = anim_channel_types[ch[i].type].key_size;
      u16 previous = 0;
      for (u32 at = ch[i].key_offset; at < ch[i + 1].key_offset; at += k) {
        // The keys of each keyed type read here begin with their 16-bit frame number, whatever
        // follows it.
        const u16 frame = *reinterpret_cast<const u16*>(&v[at]);
        if (frame < previous) return ::testing::AssertionFailure() << "unsorted " << i;
        previous = frame;
      }
      // The last key must reach the last frame: with 11 frames, a last key at 10 passes and one at
      // 9 fails, as the key search would then run into the next channel's keys.
      if (previous + 1u < a->frame_count) return ::testing::AssertionFailure() << "short " << i;
    }
  }
  for (const anim_tag* t = anim_first_tag(a); t && t < anim_tag_end(a); ++t) sum += u32(t->code);
  return sum == 0xFFFFFFFFu ? ::testing::AssertionFailure() : ::testing::AssertionSuccess();
}

TEST(AnimBlock, CorruptBlocksAreRefusedOrNeutralised) {
  for (const anim_test::CorruptCase& c : anim_test::corrupt_cases()) {
    SCOPED_TRACE(c.what);
    std::vector<u8> v = build_block(c.text);
    c.damage(v);
    // A case that shortens the block with resize leaves the old allocation in place until this
    // call.
    v.shrink_to_fit();  // the sanitizer then catches any read past the end
    testing::internal::CaptureStderr();
    const bool loaded = anim_block_load(v.data(), u32(v.size()), "corrupt.sec item 4");
    const std::string report = testing::internal::GetCapturedStderr();
    // A message is required in both outcomes, when the block is refused and when only a part of it
    // is emptied.
    EXPECT_NE(report.find("corrupt.sec item 4"), std::string::npos) << report;
    // This must end the test on a mismatch, since the checks below read the block as loaded.
    ASSERT_EQ(loaded, !c.refused) << report;
    if (c.refused) continue;
    const auto* a = reinterpret_cast<const anim_script*>(v.data());
    std::vector<u32> types;
    for (u32 i = 0; i < a->channel_count; ++i)
      types.push_back(anim_is_frame_layout(a) ? anim_frame_channels(a)[i].type
                                              : anim_keyed_channels(a)[i].type);
    EXPECT_EQ(types, c.types) << report;
    EXPECT_EQ(anim_first_tag(a) != nullptr, c.tags_kept) << report;
    EXPECT_TRUE(stays_inside(v));
  }
}

TEST(AnimBlock, MisalignedBlockIsRefused) {
  std::vector<u8> v = build_block("frames 1\n");
  // The vector's storage is aligned for larger types, so starting 2 bytes in leaves the block off
  // a 4-byte boundary while its contents stay valid.
  std::vector<u8> shifted(v.size() + 2);
  std::memcpy(shifted.data() + 2, v.data(), v.size());
  testing::internal::CaptureStderr();
  EXPECT_FALSE(anim_block_load(shifted.data() + 2, u32(v.size()), "odd"));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("odd: block not on a 4-byte boundary"),
            std::string::npos);
}

}  // namespace

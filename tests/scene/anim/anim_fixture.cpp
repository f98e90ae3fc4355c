// anim_fixture.cpp -- animation blocks, corrupt blocks, chain skeletons and the fight
// runtime's services for the animation tests.

#include "tests/scene/anim/anim_fixture.h"

#include "kernel/proc/rv_pdata.h"
#include "tools/animwriter.h"

#include <cstring>

namespace anim_test {

// Parses the text, then writes the block, and skips the writing when parsing failed. The failures
// are non-fatal because a fatal assertion cannot be used in a function that returns a value, so
// callers must be ready for an empty block.
std::vector<u8> build_block(const std::string& text) {
  AnimDesc desc;
  std::string errors;
  std::vector<u8> block;
  if (!anim_parse(text, "fixture", &desc, &errors))
    ADD_FAILURE() << errors;
  else if (!anim_write(desc, &block, &errors))
    ADD_FAILURE() << errors;
  return block;
}

namespace {

// Undamaged, its channel types are 3, 1, 0 and 8, which the expected lists below are compared
// with. The three channels with keys all end on frame 10, the last of 11, so raising the frame
// count by one makes each of them too short.
const char* const kSmallKeyed = R"(
frames 11
channel quat bone 0
  0 0 0 0 1
  10 0 1 0 0
channel pos bone 1
  0 0 0 0
  5 1 1 1
  10 2 2 2
channel empty
channel focal
  0 1
  10 2
tag 2 0x501
tag 4 0x500
)";
// Header 60, five channel headers (60): keys at 120 (quat: 2 x 20), 160 (pos: 3 x 8), 184
// (empty, then focal: 2 x 4), end 192; tags 192 to 216.
constexpr u32 kQuatKeys = 120, kPosKeys = 160, kFocalKeys = 184, kKeysEnd = 192;
constexpr u32 kHeaderAt = 60;  // channel header i at 60 + 12 i
// Position of a channel's key offset, the third word of its 12-byte header after type and target.
// Channel 4 is the terminator: 60 + 48 + 8 = 116, the last word before the keys at 120.
constexpr u32 offset_of(u32 channel) { return kHeaderAt + 12 * channel + 8; }

// A record is 8 bytes of pos, 8 of quat48 and 4 of focal. Channel headers are 8 bytes here, with
// no key offset, so the types lie at 60, 68 and 76.
const char* const kSmallFrame = R"(
layout frame
frames 3
channel pos bone 1
  0 0 0 0
channel quat48 bone 0
  0 0 0 0 1
channel focal
  0 1
)";
// Header 60, three headers (24): frame records of 20 bytes at 84, 104, 124; end 144.

void put_be32(std::vector<u8>& v, u32 at, u32 value) {
  // The most significant byte goes first, as the damage is done before the load step turns the
  // block to native order.
  for (int i = 0; i < 4; ++i) v[at + i] = u8(value >> (24 - 8 * i));
}
void put_be16(std::vector<u8>& v, u32 at, u16 value) {
  v[at] = u8(value >> 8);
  v[at + 1] = u8(value);
}

}  // namespace

// The cases are shared by the load test and the posing test, each damaging a block of its own. The
// damage writes to fixed header positions: 24 is the frame count, 28 the channel count, 32 the
// frame record size, and 36 and 40 the start and end of the tags. A change to the header or to
// either text above moves these or the key offsets, and the cases would then damage something
// else.
const std::vector<CorruptCase>& corrupt_cases() {
  // A channel's keys end at the next channel's offset, so one bad offset can empty two channels:
  // 0xFFFFFFF0 for channel 1 also spoils the end of channel 0, giving 0, 0, 0, 8. Moving channel 2
  // to 182 leaves channel 1 with 22 bytes, not a multiple of 8. The channel count 0x15555555 times
  // 12 is 0xFFFFFFFC, which wraps to 56 in 32 bits once the header's 60 is added, so a size check
  // must not overflow. Tag faults drop the tags and leave the channels alone.
  static const std::vector<CorruptCase> cases = {
      {"shorter than its header", kSmallKeyed, [](std::vector<u8>& v) { v.resize(59); }, true},
      {"no frames", kSmallKeyed, [](std::vector<u8>& v) { put_be32(v, 24, 0); }, true},
      {"more frames than 16-bit keys can reach", kSmallKeyed,
       [](std::vector<u8>& v) { put_be32(v, 24, 0x10001); }, true},
      {"channel headers beyond the end", kSmallKeyed,
       [](std::vector<u8>& v) { put_be32(v, 28, 0x15555555); }, true},
      {"channel headers cut off", kSmallKeyed, [](std::vector<u8>& v) { v.resize(kHeaderAt + 40); },
       true},
      {"unknown channel type",
       kSmallKeyed,
       [](std::vector<u8>& v) { put_be32(v, kHeaderAt + 12, 13); },
       false,
       {3, 0, 0, 8},
       true},
      {"channel type with high bits",
       kSmallKeyed,
       [](std::vector<u8>& v) { put_be32(v, kHeaderAt, 0x80000003); },
       false,
       {0, 1, 0, 8},
       true},
      {"frame-layout type in a keyed block",
       kSmallKeyed,
       [](std::vector<u8>& v) { put_be32(v, kHeaderAt + 12, ANIM_CH_XFORM); },
       false,
       {3, 0, 0, 8},
       true},
      {"key offset past the end",
       kSmallKeyed,
       [](std::vector<u8>& v) { put_be32(v, offset_of(1), 0xFFFFFFF0); },
       false,
       {0, 0, 0, 8},
       true},
      {"key offset inside the headers",
       kSmallKeyed,
       [](std::vector<u8>& v) { put_be32(v, offset_of(0), 64); },
       false,
       {0, 1, 0, 8},
       true},
      {"keys not whole records",
       kSmallKeyed,
       [](std::vector<u8>& v) { put_be32(v, offset_of(2), kFocalKeys - 2); },
       false,
       {3, 0, 0, 8},
       true},
      {"keys overlapping an earlier channel's",
       kSmallKeyed,
       [](std::vector<u8>& v) { put_be32(v, offset_of(3), kPosKeys); },
       false,
       {3, 1, 0, 0},
       true},
      {"terminator past the end",
       kSmallKeyed,
       [](std::vector<u8>& v) { put_be32(v, offset_of(4), 0x7FFFFFFF); },
       false,
       {3, 1, 0, 0},
       true},
      {"terminator before the last channel's keys",
       kSmallKeyed,
       [](std::vector<u8>& v) { put_be32(v, offset_of(4), kPosKeys); },
       false,
       {3, 1, 0, 0},
       true},
      {"keys out of order",
       kSmallKeyed,
       [](std::vector<u8>& v) { put_be16(v, kPosKeys + 8, 11); },
       false,
       {3, 0, 0, 8},
       true},
      {"first key after frame 0",
       kSmallKeyed,
       [](std::vector<u8>& v) { put_be16(v, kFocalKeys, 1); },
       false,
       {3, 1, 0, 0},
       true},
      {"last key before the last frame",
       kSmallKeyed,
       [](std::vector<u8>& v) { put_be32(v, 24, 12); },
       false,
       {0, 0, 0, 0},
       true},
      {"tag table past the end",
       kSmallKeyed,
       [](std::vector<u8>& v) { put_be32(v, 40, 0x100000); },
       false,
       {3, 1, 0, 8},
       false},
      {"tag table over the keys",
       kSmallKeyed,
       [](std::vector<u8>& v) { put_be32(v, 36, kPosKeys); },
       false,
       {3, 1, 0, 8},
       false},
      {"tag table ending mid-record",
       kSmallKeyed,
       [](std::vector<u8>& v) { put_be32(v, 40, kKeysEnd + 18); },
       false,
       {3, 1, 0, 8},
       false},
      {"tag table ending before it begins",
       kSmallKeyed,
       [](std::vector<u8>& v) { put_be32(v, 40, 8); },
       false,
       {3, 1, 0, 8},
       false},
      {"frame records beyond the end", kSmallFrame, [](std::vector<u8>& v) { put_be32(v, 24, 4); },
       true},
      {"frame record size not a multiple of 4", kSmallFrame,
       [](std::vector<u8>& v) { put_be32(v, 32, 22); }, true},
      {"unknown type in a frame block",
       kSmallFrame,
       [](std::vector<u8>& v) { put_be32(v, kHeaderAt + 8, 99); },
       false,
       {1, 0, 0}},
      {"keys beyond the frame record",
       kSmallFrame,
       [](std::vector<u8>& v) { put_be32(v, kHeaderAt + 16, ANIM_CH_QUAT); },
       false,
       {1, 4, 0}},
  };
  return cases;
}

}  // namespace anim_test

// ---- AnimTest ---------------------------------------------------------------------------------

void AnimTest::SetUp() {
  ObjTest::SetUp();
  // These members are static, since the service lambdas below capture nothing, so they outlive a
  // test and must be reset before the next.
  fighter = {};
  mode_of_play = 0;
  focal_lengths.clear();
  current_fighter = nullptr;
  for (auto& a : shared_ani) a = nullptr;
  rv_services.mode_of_play = &mode_of_play;
  rv_anim_services.set_current_fighter = [](rvhdr* f) { current_fighter = f; };
  rv_anim_services.fighter_object = [](rvhdr* f, s32 selector) {
    // Only the test's own record is answered for. The selector is used as an index unchecked and
    // must be 0 to 3.
    return f == fighter.record ? fighter.objects[selector] : nullptr;
  };
  rv_anim_services.set_fighter_shape = [](rvhdr* f, s32 selector, const anim_shape_ends* ends) {
    if (f != fighter.record) return;
    ++fighter.shape_writes;
    // A null pointer switches the shape off but leaves its last ends stored, so a test can still
    // read them. Both kinds of call count as a write.
    fighter.shape_on[selector] = ends != nullptr;
    if (ends) fighter.shape[selector] = *ends;
  };
  rv_anim_services.fighter_pose_proc = [](rvhdr* f, s32 row, s32 twin) {
    return f == fighter.record ? fighter.pose_procs[row][twin] : nullptr;
  };
  rv_anim_services.fighter_face_poses = [](rvhdr*) -> const addr32<anim_script>* {
    return fighter.face_poses;
  };
  // Every value is kept in order, so a test can tell that none was set as well as read the latest.
  rv_anim_services.set_camera_focal_length = [](f32 v) { focal_lengths.push_back(v); };
}

void AnimTest::TearDown() {
  // The blocks go back to game memory before the base class takes the kernel down.
  for (void* b : blocks_) free_mem(b);
  blocks_.clear();
  ObjTest::TearDown();
}

anim_script* AnimTest::load(const std::string& text) {
  const std::vector<u8> block = anim_test::build_block(text);
  if (block.empty()) return nullptr;
  void* mem = get_mem(u32(block.size()));
  if (!mem) return nullptr;
  std::memcpy(mem, block.data(), block.size());
  // Noted before the load is checked, so a refused block is freed as well. The check is non-fatal
  // and the pointer is returned either way.
  blocks_.push_back(mem);
  EXPECT_TRUE(anim_block_load(mem, u32(block.size()), "test"));
  return static_cast<anim_script*>(mem);
}

rvobj* AnimTest::skeleton(s32 n, s32 id) {
  std::vector<test_node> nodes;
  // Only the last node pops the parent matrix, which makes each bone the child of the one before:
  // for n = 3 the node ids are 1, 2, 3 and only the third has the flag. Bone i therefore has node
  // id i + 1.
  for (s32 i = 0; i < n; ++i) nodes.push_back({i + 1, i == n - 1 ? rpHANIMPOPPARENTMATRIX : 0});
  rvobj* obj = get_rvobj(id, make_skeleton(nodes));
  EXPECT_EQ(build_bones_tbl(obj, nullptr), 1);
  return obj;
}

rvpdata_anim* AnimTest::state_on(rvobj* obj) {
  rvpdata_anim* s = get_rvpdata_anim();
  item_set(&s->obj, as_rvhdr(obj));
  // No process owns this state, so it is put on the kernel's clean-up list, and the test has to
  // advance and pose it itself. Several states may be set on one object to share its bones.
  rv_insert(as_rvhdr(s), &master_clean_up_list);
  return s;
}

void AnimTest::make_fighter(rvpdata_anim* s) {
  // The record is made once per test, so further states join the same fighter. The services
  // compare against this pointer, and SetUp clears it for the next test.
  if (!fighter.record) {
    fighter.record = get_rvhdr_generic(16);
    rv_insert(fighter.record, &master_clean_up_list);
  }
  item_set(&s->fighter, fighter.record);
}

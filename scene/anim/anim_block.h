// anim_block.h -- the skeletal animation block: its header, channel headers, the key records of
// the thirteen channel types and the tag records, and the load step that turns a block read from
// the disc (big-endian) into native order in place and checks it.
#pragma once

#include "platform/types.h"

// ---- Channel types ----------------------------------------------------------------------------
enum : u32 {
  ANIM_CH_EMPTY = 0,         // skipped
  ANIM_CH_POS = 1,           // bone position, 1/1024
  ANIM_CH_ROT_IDLE = 2,      // rotation channel never evaluated (snapshot rules only)
  ANIM_CH_QUAT = 3,          // bone rotation, quaternion of 2^-31 units
  ANIM_CH_QUAT48 = 4,        // bone rotation, packed 48-bit quaternion
  ANIM_CH_POSE = 5,          // hand or face pose
  ANIM_CH_PIN = 6,           // pinned bone
  ANIM_CH_SHAPE = 7,         // collision-shape end points
  ANIM_CH_FOCAL = 8,         // camera focal length
  ANIM_CH_POS_COARSE = 9,    // bone position, 1/512
  ANIM_CH_POS_COARSE2 = 10,  // as type 9
  ANIM_CH_QUAT2 = 11,        // as type 3
  ANIM_CH_XFORM = 12,        // object-space bone transform (frame layout only)
  ANIM_CH_TYPE_COUNT = 13,
};

// What the loader, the posing and the writer know of each channel type.
struct anim_channel_info {
  const char* name;  // the writer's name for the type
  u32 key_size;      // bytes of one key record (0 for the empty channel)
  bool keyed;        // allowed in the keyed layout (every type is allowed in the frame layout)
};
inline constexpr anim_channel_info anim_channel_types[ANIM_CH_TYPE_COUNT] = {
    {"empty", 0, true},   {"pos", 8, true},        {"rot_idle", 12, true},   {"quat", 20, true},
    {"quat48", 8, true},  {"pose", 4, true},       {"pin", 4, true},         {"shape", 20, true},
    {"focal", 4, true},   {"pos_coarse", 8, true}, {"pos_coarse2", 8, true}, {"quat2", 20, true},
    {"xform", 12, false},
};

// Rotation channels: they take part in the pose snapshot whether or not they are evaluated.
inline bool anim_is_rotation_channel(u32 type) {
  return type == ANIM_CH_ROT_IDLE || type == ANIM_CH_QUAT || type == ANIM_CH_QUAT48 ||
         type == ANIM_CH_QUAT2;
}

// ---- Records (native order once loaded) -------------------------------------------------------

// The block's header. Key data offsets count from its first byte.
struct anim_script {
  u8 unread[24];      // the writer keeps the animation's name here; the engine never reads it
  u32 frame_count;    // frames 0 .. frame_count - 1, one per tick
  u32 channel_count;  // C
  u32 frame_bytes;    // frame layout: bytes of one frame record
  u32 tag_offset;     // 0: no tags
  u32 tag_end;
  u16 flags;         // ANIM_FLAG_FRAME_LAYOUT
  u16 index;         // the item's index in its section, written when the section is processed
  s32 loop_root[3];  // root displacement of one loop, 1/32768; x flips
};
static_assert(sizeof(anim_script) == 60);
constexpr u16 ANIM_FLAG_FRAME_LAYOUT = 0x0001;
constexpr f32 ANIM_LOOP_ROOT_UNIT = 1.0f / 32768.0f;

// Target word: object selector and bone index (for pose channels, the hand or face slot).
inline u32 anim_target_selector(u32 target) { return (target >> 16) & 0xF; }
inline u32 anim_target_bone(u32 target) { return target & 0xFFFF; }

// Keyed layout: C of these and one more whose key offset ends the last channel's keys.
struct anim_channel_keyed {
  u32 type;
  u32 target;
  u32 key_offset;
};
static_assert(sizeof(anim_channel_keyed) == 12);

// Frame layout: C of these; frame f's record lies at 60 + 8C + f * frame_bytes and holds one
// key of each channel, in channel order, packed back to back.
struct anim_channel_frame {
  u32 type;
  u32 target;
};
static_assert(sizeof(anim_channel_frame) == 8);

// Types 1, 9, 10.
struct anim_key_pos {
  u16 frame;
  s16 v[3];
};
// Type 2 (never read past its frame number).
struct anim_key_rot_idle {
  u16 frame;
  u8 unread[10];
};
// Types 3, 11.
struct anim_key_quat {
  u16 frame;
  u16 pad;
  s32 q[4];  // x, y, z, w
};
// Type 4: four signed 12-bit fields in the byte order of the disc (see anim_unpack_quat48).
struct anim_key_quat48 {
  u16 frame;
  u8 packed[6];
};
// Type 5.
struct anim_key_pose {
  u16 frame;
  u8 high;
  u8 pose;  // with high, 0xFF 0xFF is "no pose"
};
// Type 6.
struct anim_key_pin {
  u16 frame;
  u16 bone;  // 0xFFFF releases
};
// Type 7.
struct anim_key_shape {
  u16 frame;
  s16 a[3];    // offset A, 1/1024
  u32 bone_a;  // low 12 bits
  u16 bone_b;
  s16 b[3];  // offset B, 1/1024
};
// Type 8.
struct anim_key_focal {
  u16 frame;
  s16 value;
};
// Type 12: no frame number.
struct anim_key_xform {
  s16 v[3];  // object-space position, 1/1024
  u8 packed[6];
};
static_assert(sizeof(anim_key_pos) == 8 && sizeof(anim_key_rot_idle) == 12);
static_assert(sizeof(anim_key_quat) == 20 && sizeof(anim_key_quat48) == 8);
static_assert(sizeof(anim_key_pose) == 4 && sizeof(anim_key_pin) == 4);
static_assert(sizeof(anim_key_shape) == 20 && sizeof(anim_key_focal) == 4);
static_assert(sizeof(anim_key_xform) == 12);

constexpr u16 ANIM_NO_POSE = 0xFFFF;  // a pose key's two bytes meaning no pose
constexpr u16 ANIM_PIN_RELEASE = 0xFFFF;
constexpr f32 ANIM_POS_UNIT = 1.0f / 1024.0f;
constexpr f32 ANIM_POS_COARSE_UNIT = 1.0f / 512.0f;
constexpr f32 ANIM_QUAT_UNIT = 1.0f / 2147483648.0f;
constexpr f32 ANIM_QUAT48_UNIT = 1.0f / 2048.0f;
constexpr u32 ANIM_FOCAL_UNIT_BITS = 0x3BE52EDFu;  // the float factor of focal-length keys

inline u16 anim_pose_word(const anim_key_pose* k) { return u16(k->high << 8 | k->pose); }

// x, y, z and w of a packed quaternion, each sign-extended from 12 bits: x is the top 12 bits of
// the first halfword, y the low 4 bits of the second byte (low part) with the third byte (high
// part), z the next 12 bits and w the last 12.
inline void anim_unpack_quat48(const u8* p, s32 out[4]) {
  auto sext12 = [](u32 v) { return s32(v << 20) >> 20; };
  out[0] = sext12(u32(p[0]) << 4 | p[1] >> 4);
  out[1] = sext12(u32(p[2]) << 4 | (p[1] & 0xF));
  out[2] = sext12(u32(p[3]) << 4 | p[4] >> 4);
  out[3] = sext12(u32(p[4] & 0xF) << 8 | p[5]);
}

// Tag record, in ascending frame order from tag_offset up to tag_end.
struct anim_tag {
  s16 frame;
  s16 aux;    // not read by the animation code
  s16 code;   // ANIM_TAG_*; other codes are for other readers
  u8 flag;    // not read by the animation code
  u8 bone;    // ANIM_TAG_PIN_BONE
  u32 value;  // not read by the animation code
};
static_assert(sizeof(anim_tag) == 12);
enum : s16 {
  ANIM_TAG_PULL_DOWN_OFF = 0x500,
  ANIM_TAG_PULL_DOWN_ON = 0x501,
  ANIM_TAG_PULL_DOWN_ON2 = 0x502,
  ANIM_TAG_PIN_BONE = 0x503,
  ANIM_TAG_RELEASE_PIN = 0x504,
};

// ---- Accessors of a loaded block --------------------------------------------------------------

inline bool anim_is_frame_layout(const anim_script* a) {
  return (a->flags & ANIM_FLAG_FRAME_LAYOUT) != 0;
}
inline const anim_channel_keyed* anim_keyed_channels(const anim_script* a) {
  return reinterpret_cast<const anim_channel_keyed*>(a + 1);
}
inline const anim_channel_frame* anim_frame_channels(const anim_script* a) {
  return reinterpret_cast<const anim_channel_frame*>(a + 1);
}
inline const u8* anim_bytes(const anim_script* a) { return reinterpret_cast<const u8*>(a); }
// Frame layout: the record of frame f (f below the frame count).
inline const u8* anim_frame_record(const anim_script* a, u32 f) {
  return anim_bytes(a) + sizeof(anim_script) + 8u * a->channel_count + f * a->frame_bytes;
}
// The tags, [first, end); both null when the block has none.
inline const anim_tag* anim_first_tag(const anim_script* a) {
  return a->tag_offset && a->tag_end > a->tag_offset
             ? reinterpret_cast<const anim_tag*>(anim_bytes(a) + a->tag_offset)
             : nullptr;
}
inline const anim_tag* anim_tag_end(const anim_script* a) {
  return anim_first_tag(a) ? reinterpret_cast<const anim_tag*>(anim_bytes(a) + a->tag_end)
                           : nullptr;
}

// ---- Loading ----------------------------------------------------------------------------------

// Turns a block of `size` bytes read from the disc into native order, in place, once (the
// section reader calls it when it processes an animation section), and checks it so that
// posing never reads outside it. Returns false, with a message naming `label`, when the block
// cannot be used at all: misaligned, shorter than its header or its channel headers, no frames,
// or frame records beyond its end; the caller then drops it. Otherwise returns true; a channel
// that would read outside the block, or whose keys posing could not search (an unknown type, a
// type not allowed in its layout, key offsets outside the key data or overlapping another
// channel's, keys not a whole number of records, unsorted, not starting at frame 0 or ending
// before the last frame) becomes an empty channel, and a tag table outside the block is
// dropped, each with a message naming `label` and the channel.
bool anim_block_load(void* block, u32 size, const char* label);

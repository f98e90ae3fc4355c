// anim_block.cpp -- the load step of animation blocks: byte order and checks, once, in place, so
// that posing can trust every offset, key count and key order it meets.

#include "scene/anim/anim_block.h"

#include "platform/os.h"

namespace {

u16 be16(const u8* p) { return u16(p[0] << 8 | p[1]); }

void swap16(u8* p, u32 count = 1) {
  u16* w = reinterpret_cast<u16*>(p);
  for (u32 i = 0; i < count; ++i) w[i] = __builtin_bswap16(w[i]);
}
void swap32(u8* p, u32 count = 1) {
  u32* w = reinterpret_cast<u32*>(p);
  for (u32 i = 0; i < count; ++i) w[i] = __builtin_bswap32(w[i]);
}

// One key record of the type into native order. Packed quaternions stay in their byte order:
// they are read byte by byte.
void swap_key(u32 type, u8* k) {
  switch (type) {
    case ANIM_CH_POS:
    case ANIM_CH_POS_COARSE:
    case ANIM_CH_POS_COARSE2: swap16(k, 4); break;
    case ANIM_CH_ROT_IDLE:
    case ANIM_CH_QUAT48:
    case ANIM_CH_POSE: swap16(k); break;
    case ANIM_CH_QUAT:
    case ANIM_CH_QUAT2:
      swap16(k, 2);
      swap32(k + 4, 4);
      break;
    case ANIM_CH_PIN:
    case ANIM_CH_FOCAL: swap16(k, 2); break;
    case ANIM_CH_SHAPE:
      swap16(k, 4);
      swap32(k + 8);
      swap16(k + 12, 4);
      break;
    case ANIM_CH_XFORM: swap16(k, 3); break;
    default: break;
  }
}

// Why a keyed channel's keys [start, end) cannot be searched, or null when they can. `floor` is
// where the keys of the channel may begin: past the channel headers and every earlier channel's
// keys, so that no byte is swapped twice. Frames are read big-endian (nothing is swapped yet).
const char* keyed_channel_fault(const u8* block, u32 type, u32 start, u32 end, u32 floor, u32 size,
                                u32 frame_count) {
  if (type >= ANIM_CH_TYPE_COUNT) return "unknown channel type";
  if (!anim_channel_types[type].keyed) return "channel type of the frame layout only";
  const u32 k = anim_channel_types[type].key_size;
  if (start < floor || end > size || start >= end)
    return "keys outside the key data or overlapping another channel's";
  if (start % 4 != 0 || (end - start) % k != 0) return "keys not a whole number of records";
  if (be16(block + start) != 0) return "first key not at frame 0";
  u16 previous = 0;
  for (u32 at = start; at < end; at += k) {
    const u16 frame = be16(block + at);
    if (frame < previous) return "keys not in ascending frame order";
    previous = frame;
  }
  if (previous < frame_count - 1) return "last key before the last frame";
  return nullptr;
}

void report_channel(const char* label, u32 channel, u32 type, const char* why) {
  OSReport("%s: channel %u (type %u): %s; the channel is left empty\n", label, unsigned(channel),
           unsigned(type), why);
}

// Keyed layout: checks each channel's keys and swaps the keys of the channels kept. Returns the
// end of the last kept channel's keys (where a tag table may begin).
u32 load_keyed_channels(u8* block, anim_script* a, u32 size, const char* label) {
  auto* ch = reinterpret_cast<anim_channel_keyed*>(a + 1);
  const u32 count = a->channel_count;
  const u32 headers_end = u32(sizeof(anim_script) + sizeof(anim_channel_keyed) * (count + 1));
  swap32(reinterpret_cast<u8*>(ch), 3 * (count + 1));
  u32 floor = headers_end;
  for (u32 i = 0; i < count; ++i) {
    const u32 type = ch[i].type;
    if (type == ANIM_CH_EMPTY) continue;
    const u32 start = ch[i].key_offset, end = ch[i + 1].key_offset;
    if (const char* why =
            keyed_channel_fault(block, type, start, end, floor, size, a->frame_count)) {
      report_channel(label, i, type, why);
      ch[i].type = ANIM_CH_EMPTY;
      continue;
    }
    const u32 k = anim_channel_types[type].key_size;
    for (u32 at = start; at < end; at += k) swap_key(type, block + at);
    floor = end;
  }
  // Offsets outside the key data belong only to empty channels now (a kept channel's ends lie
  // inside it); pointing them at the key data keeps every channel's first-key address inside
  // the block.
  for (u32 i = 0; i <= count; ++i)
    if (ch[i].key_offset < headers_end || ch[i].key_offset > size) ch[i].key_offset = headers_end;
  return floor;
}

// Frame layout: each channel's key sits at a fixed place in every frame record. A channel whose
// type is unknown hides where the later keys sit, so it and every later channel are emptied;
// so is a channel whose key would leave the frame record.
void load_frame_channels(u8* block, anim_script* a, const char* label) {
  auto* ch = reinterpret_cast<anim_channel_frame*>(a + 1);
  const u32 count = a->channel_count;
  swap32(reinterpret_cast<u8*>(ch), 2 * count);
  u32 place = 0;
  for (u32 i = 0; i < count; ++i) {
    const u32 type = ch[i].type;
    if (type == ANIM_CH_EMPTY) continue;
    const char* why = type >= ANIM_CH_TYPE_COUNT ? "unknown channel type"
                      : place + anim_channel_types[type].key_size > a->frame_bytes
                          ? "key beyond the frame record"
                          : nullptr;
    if (why) {
      OSReport("%s: channel %u (type %u): %s; it and the later channels are left empty\n", label,
               unsigned(i), unsigned(type), why);
      for (u32 j = i; j < count; ++j) ch[j].type = ANIM_CH_EMPTY;
      return;
    }
    for (u32 f = 0; f < a->frame_count; ++f)
      swap_key(type, const_cast<u8*>(anim_frame_record(a, f)) + place);
    place += anim_channel_types[type].key_size;
  }
}

void load_tags(u8* block, anim_script* a, u32 data_end, u32 size, const char* label) {
  if (a->tag_offset == 0) return;
  const u32 start = a->tag_offset, end = a->tag_end;
  if (start < data_end || end < start || end > size || start % 4 != 0 ||
      (end - start) % sizeof(anim_tag) != 0) {
    OSReport(
        "%s: tag table [%u, %u) lies outside the block's %u bytes or overlaps its keys; "
        "the tags are dropped\n",
        label, unsigned(start), unsigned(end), unsigned(size));
    a->tag_offset = a->tag_end = 0;
    return;
  }
  for (u32 at = start; at < end; at += sizeof(anim_tag)) {
    swap16(block + at, 3);
    swap32(block + at + 8);
  }
}

bool refuse(const char* label, const char* why) {
  OSReport("%s: %s; the animation is dropped\n", label, why);
  return false;
}

}  // namespace

bool anim_block_load(void* data, u32 size, const char* label) {
  auto* block = static_cast<u8*>(data);
  if (reinterpret_cast<std::uintptr_t>(block) % 4 != 0)
    return refuse(label, "block not on a 4-byte boundary");
  if (size < sizeof(anim_script)) return refuse(label, "block shorter than its 60-byte header");
  auto* a = reinterpret_cast<anim_script*>(block);
  swap32(reinterpret_cast<u8*>(&a->frame_count), 5);
  swap16(reinterpret_cast<u8*>(&a->flags), 2);
  swap32(reinterpret_cast<u8*>(a->loop_root), 3);
  if (a->frame_count == 0 || a->frame_count > 0x10000u)
    return refuse(label, "frame count not between 1 and 65536");

  const u64 count = a->channel_count;
  u32 data_end;
  if (anim_is_frame_layout(a)) {
    const u64 records = sizeof(anim_script) + sizeof(anim_channel_frame) * count;
    if (a->frame_bytes % 4 != 0) return refuse(label, "frame record size not a multiple of 4");
    if (records + u64(a->frame_count) * a->frame_bytes > size)
      return refuse(label, "channel headers or frame records beyond the block");
    load_frame_channels(block, a, label);
    data_end = u32(records + u64(a->frame_count) * a->frame_bytes);
  } else {
    if (sizeof(anim_script) + sizeof(anim_channel_keyed) * (count + 1) > size)
      return refuse(label, "channel headers beyond the block");
    data_end = load_keyed_channels(block, a, size, label);
  }
  load_tags(block, a, data_end, size, label);
  return true;
}

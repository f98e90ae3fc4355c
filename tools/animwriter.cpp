// animwriter.cpp -- the animation-block writer: checks a description against what the engine's
// loader accepts, encodes keys in their fixed-point fields and lays the block out big-endian.

#include "tools/animwriter.h"

#include "scene/anim/anim_block.h"
#include "tools/bundle.h"
#include "tools/quoted.h"
#include "tools/rwwriter.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <sstream>

namespace {

// Values a key of each type takes (see AnimKeyDesc).
constexpr u32 key_value_count[ANIM_CH_TYPE_COUNT] = {0, 3, 0, 4, 4, 1, 1, 8, 1, 3, 3, 4, 7};

// Holds the caller's error string, which must not be null. fail() returns false so that a check
// can report and leave in one statement; callers return at once, so the first problem found is the
// one reported.
struct Fault {
  std::string* error;
  bool fail(const std::string& message) {
    *error = message;
    return false;
  }
};

// A float in units of `unit` as a signed field of `bits` bits, rounded to nearest.
bool fixed(f32 v, f32 unit, u32 bits, s32* out) {
  // Works in f64 because the loop displacement uses a 32-bit field, more than the 24 significant
  // bits of an f32.
  const f64 scaled = std::nearbyint(f64(v) / f64(unit));
  const f64 limit = std::ldexp(1.0, s32(bits) - 1);
  // Written as a negated range test so that NaN, for which both comparisons are false, is refused
  // as well. For 16 bits, 32767 passes and 32768 does not.
  if (!(scaled >= -limit && scaled < limit)) return false;
  *out = s32(scaled);
  return true;
}

// A quaternion component: [-1, 1] saturates to the field's range, so a component of exactly 1
// is written as the largest value the field holds.
s32 quat_component(f32 v, u32 bits) {
  // For 12 bits the limit is 2048: 0.5 gives 1024, -1 gives -2048, and 1 would give 2048 but is
  // cut to 2047.
  const f64 limit = std::ldexp(1.0, s32(bits) - 1);
  const f64 scaled = std::nearbyint(std::clamp(f64(v), -1.0, 1.0) * limit);
  return s32(std::min(scaled, limit - 1));
}

// Stores the low 16 bits, so -1 becomes 0xFFFF. The value must already be known to fit.
void put16(rww_stream* s, s32 v) { rww_u16(s, u16(v)); }

// Packs four 12-bit fields into 6 bytes, and the two pairs are not packed alike. The first pair
// keeps both low nibbles in its middle byte: 0x123 and 0x456 give 12 36 45. The second pair is a
// plain 24-bit run: the same values give 12 34 56.
void put_quat48(rww_stream* s, const f32* q) {
  u32 c[4];
  // The mask removes the sign extension of a negative component, which would otherwise spill into
  // the bits of its neighbour.
  for (int i = 0; i < 4; ++i) c[i] = u32(quat_component(q[i], 12)) & 0xFFF;
  const u8 packed[6] = {u8(c[0] >> 4), u8((c[0] & 0xF) << 4 | (c[1] & 0xF)), u8(c[1] >> 4),
                        u8(c[2] >> 4), u8((c[2] & 0xF) << 4 | c[3] >> 8),    u8(c[3])};
  rww_bytes(s, packed, 6);
}

// Checks one key's values against its fields. `what` names the key in messages.
bool check_key(u32 type, const AnimKeyDesc& k, const std::string& what, Fault f) {
  s32 unused;
  // Makes the same conversions as put_key and drops the results, which is why put_key can ignore
  // what fixed() returns.
  auto position = [&](const f32* v, f32 unit) {
    for (int i = 0; i < 3; ++i)
      if (!fixed(v[i], unit, 16, &unused)) return false;
    return true;
  };
  // NaN is not equal to its own floor, so it fails here along with fractions.
  auto whole = [](f32 v, f32 lo, f32 hi) { return v == std::floor(v) && v >= lo && v <= hi; };
  switch (type) {
    case ANIM_CH_POS:
      if (!position(k.v, ANIM_POS_UNIT)) return f.fail(what + ": position out of range (+-32)");
      break;
    case ANIM_CH_POS_COARSE:
    case ANIM_CH_POS_COARSE2:
      if (!position(k.v, ANIM_POS_COARSE_UNIT))
        return f.fail(what + ": position out of range (+-64)");
      break;
    case ANIM_CH_POSE:
      if (!whole(k.v[0], -1, 255)) return f.fail(what + ": pose index not -1 (none) or 0..255");
      break;
    case ANIM_CH_PIN:
      if (!whole(k.v[0], -1, 65534)) return f.fail(what + ": bone not -1 (release) or 0..65534");
      break;
    // The eight values are bone A, its three offsets, bone B, and its three offsets.
    case ANIM_CH_SHAPE:
      if (!whole(k.v[0], 0, 4095) || !whole(k.v[4], 0, 65535))
        return f.fail(what + ": shape bone A not 0..4095 or bone B not 0..65535");
      if (!position(k.v + 1, ANIM_POS_UNIT) || !position(k.v + 5, ANIM_POS_UNIT))
        return f.fail(what + ": shape offset out of range (+-32)");
      break;
    case ANIM_CH_FOCAL:
      if (!fixed(k.v[0], std::bit_cast<f32>(ANIM_FOCAL_UNIT_BITS), 16, &unused))
        return f.fail(what + ": focal length out of range");
      break;
    case ANIM_CH_XFORM:
      if (!position(k.v, ANIM_POS_UNIT)) return f.fail(what + ": position out of range (+-32)");
      break;
    // Quaternion keys need no range check, since quat_component clamps them to [-1, 1].
    default: break;
  }
  return true;
}

// Writes one key record (`frame` goes into the frame field of the types that have one).
void put_key(rww_stream* s, u32 type, u32 frame, const AnimKeyDesc& k) {
  auto position = [&](const f32* v, f32 unit) {
    for (int i = 0; i < 3; ++i) {
      s32 x = 0;
      fixed(v[i], unit, 16, &x);
      put16(s, x);
    }
  };
  if (type != ANIM_CH_XFORM) rww_u16(s, u16(frame));
  switch (type) {
    case ANIM_CH_POS: position(k.v, ANIM_POS_UNIT); break;
    case ANIM_CH_POS_COARSE:
    case ANIM_CH_POS_COARSE2: position(k.v, ANIM_POS_COARSE_UNIT); break;
    case ANIM_CH_ROT_IDLE: rww_bytes(s, std::string(10, '\0').data(), 10); break;
    case ANIM_CH_QUAT:
    case ANIM_CH_QUAT2:
      // Two zero bytes after the frame put the four 32-bit components at offset 4 of the record.
      rww_u16(s, 0);
      for (int i = 0; i < 4; ++i) rww_u32(s, u32(quat_component(k.v[i], 32)));
      break;
    case ANIM_CH_QUAT48: put_quat48(s, k.v); break;
    case ANIM_CH_POSE: rww_u16(s, k.v[0] < 0 ? ANIM_NO_POSE : u16(k.v[0])); break;
    case ANIM_CH_PIN: rww_u16(s, k.v[0] < 0 ? ANIM_PIN_RELEASE : u16(k.v[0])); break;
    case ANIM_CH_SHAPE:
      // The record's order differs from the description's: the first offset comes before bone A,
      // which puts the 32-bit bone field at offset 8.
      position(k.v + 1, ANIM_POS_UNIT);
      rww_u32(s, u32(k.v[0]));
      rww_u16(s, u16(k.v[4]));
      position(k.v + 5, ANIM_POS_UNIT);
      break;
    case ANIM_CH_FOCAL: {
      s32 x = 0;
      fixed(k.v[0], std::bit_cast<f32>(ANIM_FOCAL_UNIT_BITS), 16, &x);
      put16(s, x);
      break;
    }
    case ANIM_CH_XFORM:
      position(k.v, ANIM_POS_UNIT);
      put_quat48(s, k.v + 3);
      break;
    default: break;
  }
}

bool check_channel(const AnimDesc& d, u32 i, Fault f) {
  const AnimChannelDesc& c = d.channels[i];
  const std::string what = "channel " + std::to_string(i);
  // Has to come first, because the type indexes anim_channel_types further down.
  if (c.type >= ANIM_CH_TYPE_COUNT)
    return f.fail(what + ": unknown type " + std::to_string(c.type));
  if (c.bone > 0xFFFF || c.object > 0xF)
    return f.fail(what + ": bone above 65535 or object selector above 15");
  // Returns before the rules about keys, so an empty channel is accepted in both layouts.
  if (c.type == ANIM_CH_EMPTY) {
    if (!c.keys.empty()) return f.fail(what + ": an empty channel has no keys");
    return true;
  }
  const std::string type = anim_channel_types[c.type].name;
  if (!d.frame_layout && !anim_channel_types[c.type].keyed)
    return f.fail(what + ": " + type + " channels need the frame layout");
  // held_key relies on a key at frame 0, so that there is a key at or before whichever frame it is
  // asked for.
  if (c.keys.empty() || c.keys.front().frame != 0)
    return f.fail(what + ": the first key must be at frame 0");
  for (size_t k = 0; k < c.keys.size(); ++k) {
    const std::string key = what + " key at frame " + std::to_string(c.keys[k].frame);
    // Equal frames are refused too. held_key's binary search needs this order.
    if (k > 0 && c.keys[k].frame <= c.keys[k - 1].frame)
      return f.fail(key + ": keys must be in ascending frame order");
    if (c.keys[k].frame > 0xFFFF) return f.fail(key + ": frame above 65535");
    if (!check_key(c.type, c.keys[k], key, f)) return false;
  }
  // With 30 frames, a keyed channel needs its last key at frame 29 or later; the frame layout
  // simply holds the last key. The subtraction cannot wrap, as anim_write has refused a frame
  // count of 0.
  if (!d.frame_layout && c.keys.back().frame < d.frames - 1)
    return f.fail(what + ": the last key must be at or after the last frame (" +
                  std::to_string(d.frames - 1) + ")");
  return true;
}

// The key that frame f holds in the frame layout: the last key at or before f.
const AnimKeyDesc& held_key(const AnimChannelDesc& c, u32 f) {
  // Finds the first key after f and steps back one. With keys at 0, 10 and 20, frame 12 finds 20
  // and returns 10.
  auto after = std::upper_bound(c.keys.begin(), c.keys.end(), f,
                                [](u32 frame, const AnimKeyDesc& k) { return frame < k.frame; });
  return *std::prev(after);
}

}  // namespace

// Makes every check before the first byte is laid out and fills out only at the end, so a refused
// description leaves it empty. The sizes are summed up front because the header, written first,
// holds offsets to the data and tags behind it.
bool anim_write(const AnimDesc& d, std::vector<u8>* out, std::string* error) {
  out->clear();
  Fault f{error};
  if (d.frames < 1 || d.frames > 0x10000) return f.fail("frame count not between 1 and 65536");
  // The field has 24 bytes, and the last one stays zero as the terminator.
  if (d.name.size() > 23) return f.fail("name longer than 23 characters");
  s32 loop[3];
  for (int i = 0; i < 3; ++i)
    if (!fixed(d.loop[i], ANIM_LOOP_ROOT_UNIT, 32, &loop[i]))
      return f.fail("loop displacement out of range");
  for (u32 i = 0; i < d.channels.size(); ++i)
    if (!check_channel(d, i, f)) return false;
  for (const AnimTagDesc& t : d.tags)
    if (t.frame < -32768 || t.frame > 32767 || t.code < -32768 || t.code > 32767 || t.bone > 255 ||
        t.aux < -32768 || t.aux > 32767 || t.flag > 255)
      return f.fail("tag at frame " + std::to_string(t.frame) + ": a field out of range");

  const u32 count = u32(d.channels.size());
  u32 frame_bytes = 0;
  // Empty channels write no key record, so the sum matches the data only if their key_size is 0.
  for (const AnimChannelDesc& c : d.channels) frame_bytes += anim_channel_types[c.type].key_size;
  const u64 headers =
      sizeof(anim_script) + (d.frame_layout ? sizeof(anim_channel_frame) * count
                                            : sizeof(anim_channel_keyed) * (count + 1));
  // 64 bits, because a frame's size times up to 65536 frames can pass 32 bits before the limit
  // below is tested.
  u64 data = 0;
  if (d.frame_layout) {
    data = u64(frame_bytes) * d.frames;
  } else {
    for (const AnimChannelDesc& c : d.channels)
      data += u64(anim_channel_types[c.type].key_size) * c.keys.size();
  }
  const u64 tag_bytes = sizeof(anim_tag) * d.tags.size();
  // After this test the offsets below fit in u32.
  if (headers + data + tag_bytes > 0x7FFFFFFF) return f.fail("block larger than 2 GB");

  rww_stream s;
  char name[24] = {};
  d.name.copy(name, 23);
  rww_bytes(&s, name, 24);
  rww_u32(&s, d.frames);
  rww_u32(&s, count);
  rww_u32(&s, d.frame_layout ? frame_bytes : 0);
  const u32 tag_offset = d.tags.empty() ? 0 : u32(headers + data);
  rww_u32(&s, tag_offset);
  // With tags present, the end of the tags is also the end of the block.
  rww_u32(&s, d.tags.empty() ? 0 : u32(headers + data + tag_bytes));
  rww_u16(&s, d.frame_layout ? ANIM_FLAG_FRAME_LAYOUT : 0);
  rww_u16(&s, 0);
  for (s32 v : loop) rww_u32(&s, u32(v));

  // Follows where each channel's keys will start. The headers it begins after include the closing
  // table entry.
  u32 key_offset = u32(headers);
  for (const AnimChannelDesc& c : d.channels) {
    rww_u32(&s, c.type);
    // The object selector sits above the 16 bits of the bone: object 2 with bone 5 is 0x00020005.
    rww_u32(&s, c.object << 16 | c.bone);
    if (!d.frame_layout) {
      rww_u32(&s, key_offset);
      key_offset += anim_channel_types[c.type].key_size * u32(c.keys.size());
    }
  }
  if (d.frame_layout) {
    // Frames are the outer loop, so frame f starts at headers + f * frame_bytes and holds one
    // record for each channel that is not empty.
    for (u32 frame = 0; frame < d.frames; ++frame)
      for (const AnimChannelDesc& c : d.channels)
        if (c.type != ANIM_CH_EMPTY) put_key(&s, c.type, frame, held_key(c, frame));
  } else {
    // The closing entry of the keyed table carries the offset where the key data ends, so even the
    // last channel's end can be read from the entry after it.
    rww_u32(&s, 0);
    rww_u32(&s, 0);
    rww_u32(&s, key_offset);
    for (const AnimChannelDesc& c : d.channels)
      for (const AnimKeyDesc& k : c.keys) put_key(&s, c.type, k.frame, k);
  }
  std::vector<AnimTagDesc> tags = d.tags;
  // The stable sort keeps tags of the same frame in the order in which they were described.
  std::stable_sort(tags.begin(), tags.end(),
                   [](const AnimTagDesc& a, const AnimTagDesc& b) { return a.frame < b.frame; });
  for (const AnimTagDesc& t : tags) {
    put16(&s, t.frame);
    put16(&s, t.aux);
    put16(&s, t.code);
    rww_u8(&s, u8(t.flag));
    rww_u8(&s, u8(t.bone));
    rww_u32(&s, t.value);
  }
  *out = std::move(s.bytes);
  return true;
}

// ---- Text form --------------------------------------------------------------------------------

namespace {

// Collects errors instead of stopping at the first: each adds a line with file and line number and
// clears ok, which is not set again.
struct Parser {
  std::string filename;
  std::string* errors;
  int line = 0;
  bool ok = true;

  void error(const std::string& message) {
    *errors += filename + ":" + std::to_string(line) + ": " + message + "\n";
    ok = false;
  }
  bool integer(const std::string& t, s64* out) {
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old value would be
    // taken for an error. Base 0 also accepts 0x1F, and reads 010 as 8.
    errno = 0;
    const long long v = std::strtoll(t.c_str(), &end, 0);
    if (t.empty() || *end || errno) {
      error(tool_quoted(t) + " is not a whole number");
      return false;
    }
    *out = v;
    return true;
  }
  bool number(const std::string& t, f32* out) {
    char* end = nullptr;
    const f32 v = std::strtof(t.c_str(), &end);
    // strtof accepts "inf" and "nan" and returns infinity for a number too large; the finite test
    // refuses all three.
    if (t.empty() || *end || !std::isfinite(v)) {
      error(tool_quoted(t) + " is not a number");
      return false;
    }
    *out = v;
    return true;
  }
};

// Tries the names first, then a number within the table, so the result is either a usable index or
// -1.
s32 type_by_name(const std::string& t) {
  for (u32 i = 0; i < ANIM_CH_TYPE_COUNT; ++i)
    if (t == anim_channel_types[i].name) return s32(i);
  char* end = nullptr;
  const long v = std::strtol(t.c_str(), &end, 0);
  return !t.empty() && !*end && v >= 0 && v < s32(ANIM_CH_TYPE_COUNT) ? s32(v) : -1;
}

}  // namespace

// Reads on after a bad line so that one run reports as many mistakes as it can. When it returns
// false, d may be partly filled.
bool anim_parse(const std::string& text, const std::string& filename, AnimDesc* d,
                std::string* errors) {
  *d = AnimDesc{};
  errors->clear();
  Parser p{filename, errors};
  std::istringstream in(text);
  std::string raw;
  // Points into d->channels, which may move when it grows, so it is set again after each channel
  // is added.
  AnimChannelDesc* channel = nullptr;
  while (std::getline(in, raw)) {
    ++p.line;
    const size_t hash = raw.find('#');
    // Without a '#', find gives npos and substr keeps the whole line.
    std::istringstream words(raw.substr(0, hash));
    std::vector<std::string> w{std::istream_iterator<std::string>(words), {}};
    if (w.empty()) continue;
    const std::string& head = w[0];
    s64 n = 0;
    // The count includes the statement's own word, so "loop" with three numbers asks for 4.
    auto want = [&](size_t count) {
      if (w.size() == count) return true;
      p.error(tool_quoted(head) + " takes " + std::to_string(count - 1) + " value(s)");
      return false;
    };
    if (head == "name") {
      if (want(2)) d->name = w[1];
    } else if (head == "frames") {
      if (want(2) && p.integer(w[1], &n)) {
        if (n < 1 || n > 0x10000)
          p.error("frame count not between 1 and 65536");
        else
          d->frames = u32(n);
      }
    } else if (head == "layout") {
      if (want(2)) {
        if (w[1] == "keyed" || w[1] == "frame")
          d->frame_layout = w[1] == "frame";
        else
          p.error("layout is \"keyed\" or \"frame\", not " + tool_quoted(w[1]));
      }
    } else if (head == "loop") {
      if (want(4))
        for (int i = 0; i < 3; ++i) p.number(w[1 + i], &d->loop[i]);
    } else if (head == "channel") {
      // Added before its type is known, so key rows after a bad channel line go to this channel
      // and not to the one before.
      d->channels.emplace_back();
      channel = &d->channels.back();
      const s32 type = w.size() > 1 ? type_by_name(w[1]) : -1;
      if (type < 0) {
        p.error("\"channel\" takes a channel type (empty, pos, quat, ...) first");
        continue;
      }
      channel->type = u32(type);
      for (size_t i = 2; i < w.size(); i += 2) {
        // integer() reports a bad number itself; only a missing value needs its own message.
        if (i + 1 >= w.size() || !p.integer(w[i + 1], &n)) {
          if (i + 1 >= w.size()) p.error(tool_quoted(w[i]) + " takes a value");
          break;
        }
        // "bone" and "slot" are two spellings for the same field.
        if ((w[i] == "bone" || w[i] == "slot") && n >= 0 && n <= 0xFFFF)
          channel->bone = u32(n);
        else if (w[i] == "object" && n >= 0 && n <= 0xF)
          channel->object = u32(n);
        else
          p.error(tool_quoted(w[i]) + " is not bone 0..65535, slot 0..65535 or object 0..15");
      }
    } else if (head == "tag") {
      AnimTagDesc t;
      if (w.size() < 3 || !p.integer(w[1], &n)) {
        if (w.size() < 3) p.error("\"tag\" takes a frame and a code");
        continue;
      }
      t.frame = s32(n);
      if (!p.integer(w[2], &n)) continue;
      t.code = s32(n);
      for (size_t i = 3; i < w.size(); i += 2) {
        if (i + 1 >= w.size()) {
          p.error(tool_quoted(w[i]) + " takes a value");
          break;
        }
        if (!p.integer(w[i + 1], &n)) break;
        if (w[i] == "bone")
          t.bone = u32(n);
        else if (w[i] == "aux")
          t.aux = s32(n);
        else if (w[i] == "flag")
          t.flag = u32(n);
        else if (w[i] == "value")
          t.value = u32(n);
        else
          p.error("unknown tag field " + tool_quoted(w[i]) + " (bone, aux, flag, value)");
      }
      d->tags.push_back(t);
    } else if (std::isdigit(static_cast<unsigned char>(head[0]))) {
      if (!channel) {
        p.error("a key row before any \"channel\"");
        continue;
      }
      AnimKeyDesc k;
      if (!p.integer(head, &n)) continue;
      if (n < 0 || n > 0xFFFF) {
        p.error("key frame not between 0 and 65535");
        continue;
      }
      k.frame = u32(n);
      const u32 values = key_value_count[channel->type];
      if (w.size() - 1 != values) {
        p.error(std::string("a ") + anim_channel_types[channel->type].name + " key takes " +
                std::to_string(values) + " value(s) after its frame");
        continue;
      }
      for (u32 i = 0; i < values; ++i) {
        const std::string& t = w[1 + i];
        // The two words stand for -1, which put_key turns into the type's special marker.
        if ((t == "none" && channel->type == ANIM_CH_POSE) ||
            (t == "release" && channel->type == ANIM_CH_PIN))
          k.v[i] = -1;
        else
          p.number(t, &k.v[i]);
      }
      // Key order and value ranges are not checked here but in check_channel, when the block is
      // written.
      channel->keys.push_back(k);
    } else {
      p.error("unknown statement " + tool_quoted(head));
    }
  }
  return p.ok;
}

// Reads, parses, encodes and writes in turn. The output file is touched only after the first three
// have succeeded, so a bad description does not replace an earlier block.
bool anim_build_file(const std::string& in_path, const std::string& out_path) {
  std::vector<u8> bytes;
  std::string error;
  if (!bundle_read_file(in_path, bytes, error)) {
    std::fprintf(stderr, "animtool: %s\n", tool_printable(error).c_str());
    return false;
  }
  const std::string text(bytes.begin(), bytes.end());
  AnimDesc desc;
  std::string errors;
  if (!anim_parse(text, in_path, &desc, &errors)) {
    std::istringstream lines(errors);
    for (std::string l; std::getline(lines, l);) std::fprintf(stderr, "animtool: %s\n", l.c_str());
    return false;
  }
  std::vector<u8> block;
  if (!anim_write(desc, &block, &error)) {
    // anim_write knows no file name, so the path is added here; the parser's messages already
    // carry theirs.
    std::fprintf(stderr, "animtool: %s: %s\n", tool_quoted(in_path).c_str(), error.c_str());
    return false;
  }
  if (!bundle_write_file(out_path, block.data(), block.size(), error)) {
    std::fprintf(stderr, "animtool: %s\n", tool_printable(error).c_str());
    return false;
  }
  return true;
}

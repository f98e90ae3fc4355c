// pad_file.cpp -- the recorded-input file's codec: one record per pad read, holding only the
// ports whose status changed.

#include "platform/padfile/pad_file.h"

#include <cstdio>
#include <cstring>

namespace pad {

// Stores pad reads as delta records and decodes them again. encode_record and Replay::next both
// work from a copy of the previous statuses, and the two copies must develop alike, because a port
// left out of a record's mask takes its value from there. A buffer is built with encode_header and
// then one encode_record per read. On the way back, open checks the header and next walks the
// records until the bytes run out or a check fails.
bool same_status(const PADStatus& a, const PADStatus& b) {
  return a.button == b.button && a.stickX == b.stickX && a.stickY == b.stickY &&
         a.substickX == b.substickX && a.substickY == b.substickY &&
         a.triggerLeft == b.triggerLeft && a.triggerRight == b.triggerRight &&
         a.analogA == b.analogA && a.analogB == b.analogB && a.err == b.err;
}

namespace {

// Laid out byte by byte, so the format depends on neither the host's byte order nor the struct's
// padding. Buttons 0x1100 become 00 11. Replay::next reads the same offsets, so the two must
// change together.
void put_status(const PADStatus& s, std::vector<u8>* out) {
  const u8 b[kRecordStatusSize] = {u8(s.button),  u8(s.button >> 8), u8(s.stickX),
                                   u8(s.stickY),  u8(s.substickX),   u8(s.substickY),
                                   s.triggerLeft, s.triggerRight,    s.analogA,
                                   s.analogB,     u8(s.err),         0};
  out->insert(out->end(), b, b + kRecordStatusSize);
}

}  // namespace

void encode_header(std::vector<u8>* out) {
  out->insert(out->end(), kRecordMagic, kRecordMagic + sizeof kRecordMagic);
  for (u32 i = 0; i < 4; i++) out->push_back(u8(kRecordVersion >> (8 * i)));
}

PADStatus no_controller() {
  PADStatus s{};
  s.err = PAD_ERR_NO_CONTROLLER;
  return s;
}

void encode_record(const PADStatus* status, PADStatus* last, bool first, std::vector<u8>* out) {
  u8 mask = 0;
  for (s32 p = 0; p < PAD_MAX_CONTROLLERS; p++)
    if (first || !same_status(status[p], last[p])) mask |= u8(1u << p);
  // The mask is written even when it is zero, since a read without changes still has to take up
  // one record. If only port 2 changed, the mask is 0x04 and the record is 13 bytes long.
  out->push_back(mask);
  for (s32 p = 0; p < PAD_MAX_CONTROLLERS; p++) {
    if (!(mask & (1u << p))) continue;
    put_status(status[p], out);
    last[p] = status[p];
  }
}

bool Replay::open(const char* name, std::vector<u8> bytes, std::string* error) {
  close();
  name_ = name;
  // The size test comes first: it keeps the comparison and the version bytes 8 to 11 inside the
  // buffer.
  if (bytes.size() < kRecordHeaderSize || std::memcmp(bytes.data(), kRecordMagic, 8) != 0) {
    *error = name_ + ": not a recorded-input file (it must start with \"DFPADREC\")";
    return false;
  }
  const u32 version =
      u32(bytes[8]) | u32(bytes[9]) << 8 | u32(bytes[10]) << 16 | u32(bytes[11]) << 24;
  if (version != kRecordVersion) {
    *error = name_ + ": recorded-input version " + std::to_string(version) +
             " is not the one this program reads (" + std::to_string(kRecordVersion) + ")";
    return false;
  }
  bytes_ = std::move(bytes);
  pos_ = kRecordHeaderSize;
  record_ = 0;
  for (PADStatus& s : last_) s = no_controller();
  // A file with a header and no records opens successfully but is inactive at once, so next
  // returns false without an error text.
  active_ = bytes_.size() > kRecordHeaderSize;
  return true;
}

bool Replay::next(PADStatus* status) {
  if (!active_) return false;
  auto fail = [&](const char* what) {
    char buf[160];
    std::snprintf(buf, sizeof buf, ": read %llu (byte %zu): %s; the replay ends here",
                  static_cast<unsigned long long>(record_), pos_, what);
    error_ = name_ + buf;
    active_ = false;
    return false;
  };
  const u8 mask = bytes_[pos_];
  if (mask & 0xF0) return fail("port mask names ports beyond 3");
  // The whole record is measured before its statuses are touched: mask 0x05 needs 1 + 2 * 12 = 25
  // bytes. The subtraction below cannot wrap, because active_ implies that pos_ is inside the
  // buffer.
  size_t need = 1;
  for (u32 p = 0; p < 4; p++) need += (mask >> p & 1) * kRecordStatusSize;
  if (bytes_.size() - pos_ < need) return fail("the record is cut short");
  // Decoding goes into a scratch array, so a record that fails at a later port leaves last_ and
  // the caller's status unchanged.
  PADStatus decoded[PAD_MAX_CONTROLLERS];
  const u8* b = &bytes_[pos_ + 1];
  for (s32 p = 0; p < PAD_MAX_CONTROLLERS; p++) {
    decoded[p] = last_[p];
    if (!(mask & (1u << p))) continue;
    PADStatus& s = decoded[p];
    s.button = u16(b[0] | b[1] << 8);
    s.stickX = s8(b[2]);
    s.stickY = s8(b[3]);
    s.substickX = s8(b[4]);
    s.substickY = s8(b[5]);
    s.triggerLeft = b[6];
    s.triggerRight = b[7];
    s.analogA = b[8];
    s.analogB = b[9];
    s.err = s8(b[10]);
    if (s.button & ~PAD_BUTTON_ALL) return fail("a status holds buttons that pads do not have");
    if (s.err < PAD_ERR_TRANSFER || s.err > PAD_ERR_NONE)
      return fail("a status has an unknown error code");
    if (b[11] != 0) return fail("a status's reserved byte is not zero");
    b += kRecordStatusSize;
  }
  std::memcpy(last_, decoded, sizeof decoded);
  std::memcpy(status, decoded, sizeof decoded);
  pos_ += need;
  record_++;
  active_ = pos_ < bytes_.size();  // the last read given: used up at once
  return true;
}

void Replay::close() {
  active_ = false;
  bytes_.clear();
  pos_ = 0;
  error_.clear();
}

}  // namespace pad

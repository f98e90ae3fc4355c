// screen_load.cpp -- the "SCREEN" block of a set: checked whole, in the form the disc holds it or
// the form an earlier load left it, before anything is fixed up; then (first load only) swapped
// to native order and relocated in place, field by field.

#include <cstdio>
#include <cstring>

#include "frontend/screen/screen.h"
#include "frontend/screen/screen_local.h"
#include "platform/os.h"

namespace {

// Validates a set's SCREEN block and, on its first load, converts it in place. screen_check_block
// picks the form from the magic, lends SetChecker a scratch bitmap and reports a refusal; it only
// reads the block. The checker walks from the header through the screens to objects, events,
// parameters and animations, and keeps the first fault. When a block in disc form passes, the
// caller must run screen_relocate_block before using its records; SetRelocator then walks the same
// tree with no bounds checks of its own. So a record must be converted exactly once, and whatever
// the relocator visits the checker must have visited too.
constexpr u32 HEADER_BYTES = sizeof(SESet_t);

u32 be32(const u8* p) { return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | p[3]; }
u16 be16(const u8* p) { return u16(p[0] << 8 | p[1]); }
u32 native32(const u8* p) {
  u32 v;
  std::memcpy(&v, p, 4);
  return v;
}

// ---- Checking ---------------------------------------------------------------------------------
// One walk over every record the relocation and the engine will touch. Each record claims its
// words (a word claimed twice means two records overlap, or one record is reached twice); node
// references (element lists, node parameters) must land on the start of an object or element
// record of some screen's tree; offsets are read relative to the header or to their screen
// record (disc form) or as addresses inside the block (loaded form).
class SetChecker {
 public:
  // bits is the caller's memory, BitmapWords(size) words long. It is cut into four equal maps with
  // one bit per 4-byte word of the block: words claimed, starts of object and element records,
  // node references, and animation data already checked.
  SetChecker(const u8* base, u32 size, bool loaded, u32* bits)
      : base_(base), size_(size), loaded_(loaded), address_(loaded ? addr_to_word(base) : 0) {
    const u32 words = (size + 3) / 4;
    bitmap_words_ = (words + 31) / 32;
    claimed_ = bits;
    starts_ = bits + bitmap_words_;
    refs_ = bits + 2 * bitmap_words_;
    anims_ = bits + 3 * bitmap_words_;
    std::memset(bits, 0, bitmap_words_ * 4 * sizeof(u32));
  }
  // One map needs a bit per block word, rounded up to whole u32s. For 4100 bytes that is 1025
  // words, so 33 u32s per map and 132 for the four.
  static u32 BitmapWords(u32 size) { return ((size + 3) / 4 + 31) / 32 * 4; }

  bool Check();
  const char* fault() const { return fault_; }
  const char* why() const { return why_; }
  u32 fault_at() const { return fault_at_; }

 private:
  // Does no bounds check: off must lie in a range that readable or claim has passed. An offset
  // read this way must go through target before it is followed.
  u32 word(u32 off) const { return loaded_ ? native32(base_ + off) : be32(base_ + off); }
  u16 half(u32 off) const {
    if (!loaded_) return be16(base_ + off);
    u16 v;
    std::memcpy(&v, base_ + off, 2);
    return v;
  }
  // The first fault found: what, and (for a record) why it is refused.
  bool fail(const char* what, u32 at, const char* why = nullptr) {
    if (!fault_) {
      fault_ = what;
      why_ = why;
      fault_at_ = at;
    }
    return false;
  }
  // off must be a multiple of 4, and one u32 covers 128 bytes: offset 132 is word 33, which is bit
  // 1 of bits[1].
  static bool test(const u32* bits, u32 off) { return bits[off / 128] >> (off / 4 % 32) & 1; }
  static void mark(u32* bits, u32 off) { bits[off / 128] |= 1u << (off / 4 % 32); }

  // Room for bytes at off, 4-aligned, without claiming it.
  bool readable(u32 off, u32 bytes, const char* what) {
    if (off % 4) return fail(what, off, "is not 4-byte aligned");
    // The sum is taken in 64 bits, because off + bytes could wrap in 32 and pass as a small
    // number.
    if (u64(off) + bytes > size_) return fail(what, off, "runs past the end of the block");
    return true;
  }
  bool claim(u32 off, u32 bytes, const char* what) {
    if (!readable(off, bytes, what)) return false;
    // A 32-byte record at 0x40 claims the words 0x40 to 0x5C; a second record starting at 0x5C is
    // refused there. This is what stops cycles in the child lists and keeps the relocator from
    // swapping a word twice.
    for (u32 at = off; at < off + bytes; at += 4) {
      if (test(claimed_, at)) return fail("a record overlaps another or is reached twice", at);
      mark(claimed_, at);
    }
    return true;
  }
  // A word holding a record's place as a block offset; 0 stays 0 (none).
  bool target(u32 w, u32 relative_to, u32* off, u32 at) {
    *off = 0;
    if (!w) return true;
    u64 o;
    if (loaded_) {
      // The loaded form holds absolute addresses, so the base is subtracted. An address equal to
      // the base would give offset 0, the header, and is refused along with those before it.
      if (w <= address_) return fail("an address lies outside the block", at);
      o = w - address_;
    } else {
      // For a screen record at 0x200, a stored 0xFFFFFE80 gives 0x80, a record 0x180 bytes before
      // it.
      o = u32(relative_to + w);  // wraps: a record may lie before its screen record
    }
    // Offset 0 (the header) is where no record lies; an offset that wraps to it is no "none".
    if (!o || o >= size_) return fail("an offset lies outside the block", at);
    *off = u32(o);
    return true;
  }
  // A list: its count word and that many entries.
  bool list(u32 off, u32* count, const char* what) {
    // The count must be readable before it is used, and passing this test also keeps the
    // subtraction below from going under zero. With 16 bytes left after the count at most 4
    // entries pass, so the size handed to claim cannot overflow.
    if (!readable(off, 4, what)) return false;
    *count = word(off);
    if (*count > (size_ - off - 4) / 4) return fail("a list's count runs past the block", off);
    return claim(off, 4 + *count * 4, what);
  }
  bool string(u32 off, u32 at) {
    // The search stops at the block's end, so a text without a terminator is refused. Text bytes
    // are not claimed, so several entries may point to one text.
    if (!std::memchr(base_ + off, 0, size_ - off)) return fail("a text runs past the block", at);
    return true;
  }
  // A text field: an index in the disc form (any value; out of range reads as no text), a
  // text's address or 0 in the loaded form.
  bool text_field(u32 at) {
    // In the disc form the index needs no check here, because the relocator looks it up through
    // SEList::at, which gives null past the table's end.
    if (!loaded_) return true;
    u32 off;
    return target(word(at), 0, &off, at) && (!off || string(off, at));
  }
  // A node reference: the start of a record that must be an object or element of a tree.
  bool node_ref(u32 w, u32 screen, u32 at) {
    u32 off;
    if (!target(w, screen, &off, at)) return false;
    if (!off) return true;
    if (off % 4) return fail("a node reference is not 4-byte aligned", at);
    // Only noted here, since the record may belong to a part of the tree not yet walked. Check
    // compares these marks with starts_ at the end.
    mark(refs_, off);
    return true;
  }

  bool Screen(u32 s);
  bool Object(u32 off, u32 screen, u32 depth);
  bool Child(u32 off, u32 screen, u32 depth);
  bool Event(u32 off, u32 screen);
  bool Params(u32 off, u32 screen);
  bool Anims(u32 off, u32 screen);
  bool AnimData(u32 off, u32 screen);

  const u8* base_;
  u32 size_;
  bool loaded_;
  // The block's address, which target subtracts; 0 in the disc form, where it is not used.
  u32 address_;
  u32 bitmap_words_;
  u32 *claimed_, *starts_, *refs_, *anims_;
  const char* fault_ = nullptr;
  const char* why_ = nullptr;
  u32 fault_at_ = 0;
};

bool SetChecker::Check() {
  if (reinterpret_cast<uintptr_t>(base_) % 4) return fail("the block is not 4-byte aligned", 0);
  if (size_ < HEADER_BYTES) return fail("the block is shorter than its header", 0);
  const u32 count = word(16);
  if (count > (size_ - HEADER_BYTES) / 4) return fail("its screen count runs past the block", 16);
  if (!claim(0, HEADER_BYTES + count * 4, "the header")) return false;
  for (u32 i = 0; i < count; ++i) {
    u32 name;
    if (!target(word(HEADER_BYTES + 4 * i), 0, &name, HEADER_BYTES + 4 * i)) return false;
    if (name && !string(name, HEADER_BYTES + 4 * i)) return false;
  }
  if (count) {
    u32 table;
    if (!target(word(8), 0, &table, 8)) return false;
    if (!table) return fail("it has screens but no screen table", 8);
    if (!claim(table, count * 4, "the screen table")) return false;
    for (u32 i = 0; i < count; ++i) {
      u32 s;
      if (!target(word(table + 4 * i), 0, &s, table + 4 * i)) return false;
      if (s && !Screen(s)) return false;
    }
  }
  // Runs after every tree has been walked, so references across screens and to later records
  // count. The lowest bit left in lost gives the offset to report: i = 1 and bit 1 mean word 33,
  // offset 132.
  for (u32 i = 0; i < bitmap_words_; ++i)
    if (const u32 lost = refs_[i] & ~starts_[i]) {
      const u32 bit = u32(__builtin_ctz(lost));
      return fail("a node reference names no object or element", (i * 32 + bit) * 4);
    }
  return true;
}

bool SetChecker::Screen(u32 s) {
  // Just the magic is claimed at first, since a record without SNGC can be shorter than
  // SEScreen_t; PatchScreen likewise touches no more than that word of it.
  if (!claim(s, 4, "a screen record")) return false;
  if (word(s) != SE_MAGIC_SNGC) return true;  // named but empty
  if (!claim(s + 4, sizeof(SEScreen_t) - 4, "a screen record")) return false;
  u32 strings, root, anims;
  if (!target(word(s + 20), s, &strings, s + 20) || !target(word(s + 12), s, &root, s + 12) ||
      !target(word(s + 16), s, &anims, s + 16))
    return false;
  if (strings) {
    u32 n;
    if (!list(strings, &n, "a string table")) return false;
    for (u32 i = 0; i < n; ++i) {
      const u32 at = strings + 4 + 4 * i;
      u32 text;
      if (!target(word(at), s, &text, at) || (text && !string(text, at))) return false;
    }
  }
  if (root) {
    if (!readable(root, 4, "a root object")) return false;
    const u32 tag = word(root);
    if (tag != SE_TAG_OBJECT && tag != SE_TAG_GROUP)
      return fail("a screen's root is not an object", root);
    if (!Object(root, s, 1)) return false;
  }
  return !anims || Anims(anims, s);
}

bool SetChecker::Object(u32 off, u32 screen, u32 depth) {
  // Tested before recursing, this bounds the stack depth here and in the recursive walks that
  // follow a passed check. The root is depth 1, so a chain of 32 passes and a 33rd level fails.
  if (depth > SE_MAX_OBJECT_DEPTH) return fail("objects nest deeper than 32", off);
  if (!claim(off, sizeof(SEObject_t), "an object record")) return false;
  mark(starts_, off);
  u32 events, transform, children, control;
  if (!target(word(off + 16), screen, &events, off + 16) ||
      !target(word(off + 20), screen, &transform, off + 20) ||
      !target(word(off + 24), screen, &children, off + 24) ||
      !target(word(off + 28), screen, &control, off + 28))
    return false;
  if (events) {
    u32 n;
    if (!list(events, &n, "an event list")) return false;
    for (u32 i = 0; i < n; ++i) {
      u32 event;
      const u32 at = events + 4 + 4 * i;
      if (!target(word(at), screen, &event, at) || (event && !Event(event, screen))) return false;
    }
  }
  if (transform && !claim(transform, sizeof(SETransform_t), "a transform")) return false;
  if (control) {
    u32 params;
    if (!claim(control, sizeof(SEControl_t), "a control record") ||
        !target(word(control + 4), screen, &params, control + 4) ||
        (params && !Params(params, screen)))
      return false;
  }
  if (children) {
    u32 n;
    if (!list(children, &n, "a child list")) return false;
    for (u32 i = 0; i < n; ++i) {
      u32 child;
      const u32 at = children + 4 + 4 * i;
      if (!target(word(at), screen, &child, at) || (child && !Child(child, screen, depth)))
        return false;
    }
  }
  return true;
}

bool SetChecker::Child(u32 off, u32 screen, u32 depth) {
  if (!readable(off, 4, "a child record")) return false;
  const u32 tag = word(off);
  if (tag == SE_TAG_OBJECT || tag == SE_TAG_GROUP) return Object(off, screen, depth + 1);
  // The base size stands for tags without a case below, such as CHAR: tag, one word and the node.
  // The relocator must not touch more of a record than is claimed here for its tag.
  u32 size = sizeof(SEBaseElement_t);
  if (tag == SE_TAG_TEXT) size = sizeof(SEText_t);
  if (tag == SE_TAG_POLY) size = sizeof(SEPoly_t);
  if (tag == SE_TAG_PARTICLE) size = sizeof(SEParticle_t);
  if (!claim(off, size, "an element record")) return false;
  mark(starts_, off);
  if (tag == SE_TAG_TEXT) return text_field(off + 16) && text_field(off + 20);
  if (tag == SE_TAG_POLY) return text_field(off + 112);
  return true;
}

bool SetChecker::Event(u32 off, u32 screen) {
  if (!readable(off, sizeof(SEEvent_t), "an event record")) return false;
  const u32 n = word(off + 4);
  // Dividing what is left by the record size avoids a product that could overflow: 40 bytes left
  // after the event record allow 2 actions.
  if (n > (size_ - off - sizeof(SEEvent_t)) / sizeof(SEAction_t))
    return fail("an event's actions run past the block", off + 4);
  if (!claim(off, sizeof(SEEvent_t) + n * sizeof(SEAction_t), "an event record")) return false;
  const u32 top = word(off + 8);
  if (top > n) return fail("an event has more top-level actions than actions", off + 8);
  for (u32 a = 0; a < n; ++a) {
    const u32 at = off + sizeof(SEEvent_t) + a * sizeof(SEAction_t);
    const u32 first = half(at + 8), count = half(at + 10);
    // Sub-actions must have a higher index than their action, so expansion cannot loop and the
    // backward count below can rely on finished entries. A count of 0 skips this test, but the
    // next one still bounds first_sub.
    if (count && first <= a) return fail("an action's sub-actions do not follow it", at + 8);
    if (first + count > n) return fail("an action's sub-actions run past its event", at + 8);
    u32 params;
    if (!target(word(at + 12), screen, &params, at + 12) || (params && !Params(params, screen)))
      return false;
  }
  // Everything the event runs with every sub-action expanded; sub-actions follow their action,
  // so from the last action back each one's count is known from those after it.
  if (!n) return true;
  u64* after =
      static_cast<u64*>(ScreenUtil::Malloc((n + 1) * sizeof(u64), SCREEN_MEM_INIT, "SS-Check"));
  if (!after) return fail("no memory to check an event", off);
  after[n] = 0;
  bool ok = true;
  for (u32 a = n; a-- > 0 && ok;) {
    const u32 at = off + sizeof(SEEvent_t) + a * sizeof(SEAction_t);
    const u32 first = half(at + 8), count = half(at + 10);
    // after[a] is the total cost of actions a to n - 1, so the difference is what the sub-actions
    // cost. Take 4 actions, 2 of them top-level, with 2 and 3 as sub-actions of action 0: after[2]
    // is 2, action 1 costs 1, action 0 costs 1 + 2 = 3, and after[0] is 6.
    const u64 runs = 1 + (count ? after[first] - after[first + count] : 0);
    if (runs > SE_MAX_EVENT_EXPANSION) ok = false;
    after[a] = after[a + 1] + runs;
  }
  // The event itself starts the top-level actions, whose costs already include their sub-actions.
  // In the example above that is 6 - 2 = 4, each action once.
  ok = ok && after[0] - after[top] <= SE_MAX_EVENT_EXPANSION;
  ScreenUtil::Free(after);
  return ok || fail("an event runs more than 65536 actions", off);
}

bool SetChecker::Params(u32 off, u32 screen) {
  u32 n;
  if (!list(off, &n, "a parameter list")) return false;
  for (u32 i = 0; i < n; ++i) {
    const u32 at = off + 4 + 4 * i;
    u32 p;
    if (!target(word(at), screen, &p, at)) return false;
    if (!p) continue;
    if (!claim(p, sizeof(SEBaseAttribute_T), "a parameter")) return false;
    const u32 type = word(p);
    if (type == SE_PARAM_STRING || type == SE_PARAM_SCREEN_NAME) {
      if (!text_field(p + 4)) return false;
    } else if (type == SE_PARAM_NODE || type == SE_PARAM_OBJECT) {
      if (!node_ref(word(p + 4), screen, p + 4)) return false;
    }
  }
  return true;
}

bool SetChecker::Anims(u32 off, u32 screen) {
  u32 n;
  if (!list(off, &n, "an animation block")) return false;
  for (u32 i = 0; i < n; ++i) {
    const u32 at = off + 4 + 4 * i;
    u32 scene, elements, data;
    if (!target(word(at), screen, &scene, at)) return false;
    if (!scene) continue;
    if (!claim(scene, sizeof(SEAnimScene_t), "a scene") ||
        !target(word(scene + 16), screen, &elements, scene + 16) ||
        !target(word(scene + 20), screen, &data, scene + 20))
      return false;
    // The list's own words are claimed, but the records it names belong to an object tree and are
    // claimed there; here they are just references.
    if (elements) {
      u32 m;
      if (!list(elements, &m, "a scene's element list")) return false;
      for (u32 e = 0; e < m; ++e)
        if (!node_ref(word(elements + 4 + 4 * e), screen, elements + 4 + 4 * e)) return false;
    }
    if (data && !AnimData(data, screen)) return false;
  }
  return true;
}

bool SetChecker::AnimData(u32 off, u32 screen) {
  if (!readable(off, sizeof(SEAnimData_t), "animation data")) return false;
  if (test(anims_, off)) return true;  // shared by scenes: checked where first met
  // The disc form must have 0 here, because PatchAnims uses this word to tell whether an earlier
  // scene has already converted shared data. In the loaded form the flag must be set, as
  // relocation leaves it.
  if (word(off) != (loaded_ ? SE_ANIM_DATA_RELOCATED : 0))
    return fail("animation data carries a wrong relocated flag", off);
  const u32 tracks = word(off + 8);
  if (tracks > (size_ - off - sizeof(SEAnimData_t)) / sizeof(SEAnimTrack_t))
    return fail("animation data's tracks run past the block", off + 8);
  if (!claim(off, sizeof(SEAnimData_t) + tracks * sizeof(SEAnimTrack_t), "animation data"))
    return false;
  mark(anims_, off);
  for (u32 t = 0; t < tracks; ++t) {
    const u32 at = off + sizeof(SEAnimData_t) + t * sizeof(SEAnimTrack_t) + 8;
    u32 effects, n;
    if (!target(word(at), screen, &effects, at)) return false;
    if (!effects) continue;
    if (!list(effects, &n, "an effect list")) return false;
    for (u32 e = 0; e < n; ++e) {
      u32 effect, channels, m;
      if (!target(word(effects + 4 + 4 * e), screen, &effect, effects + 4 + 4 * e)) return false;
      if (!effect) continue;
      if (!claim(effect, sizeof(SEAnimEffect_t), "an effect") ||
          !target(word(effect + 12), screen, &channels, effect + 12))
        return false;
      if (!channels) continue;
      if (!list(channels, &m, "a channel list")) return false;
      for (u32 c = 0; c < m; ++c) {
        u32 channel, keys, k;
        if (!target(word(channels + 4 + 4 * c), screen, &channel, channels + 4 + 4 * c))
          return false;
        if (!channel) continue;
        if (!claim(channel, sizeof(SEAnimControl_t), "a channel") ||
            !target(word(channel + 24), screen, &keys, channel + 24))
          return false;
        if (!keys) continue;
        if (!list(keys, &k, "a key list")) return false;
        for (u32 i = 0; i < k; ++i) {
          u32 key;
          if (!target(word(keys + 4 + 4 * i), screen, &key, keys + 4 + 4 * i)) return false;
          if (!key) continue;
          if (!readable(key, sizeof(SEAnimKey_t), "a key")) return false;
          // The key's length depends on its own float_count, so the fixed part is made readable
          // first and the whole is claimed once the count is known to fit.
          const u32 floats = word(key + 28);
          if (floats > (size_ - key - sizeof(SEAnimKey_t)) / 4)
            return fail("a key's values run past the block", key + 28);
          if (!claim(key, sizeof(SEAnimKey_t) + floats * 4, "a key")) return false;
        }
      }
    }
  }
  return true;
}

// ---- Relocating ---------------------------------------------------------------------------------
// Trusts what the checker passed: every word is read big-endian once and written back native.
class SetRelocator {
 public:
  explicit SetRelocator(u8* base) : base_(base) {}
  void Relocate();

 private:
  // Meaningful only for a word not yet converted: on a little-endian machine, reading it again
  // afterwards would give its bytes reversed. Hence counts are read before they are swapped.
  u32 read(u32 off) const { return be32(base_ + off); }
  void put(u32 off, u32 v) { std::memcpy(base_ + off, &v, 4); }
  void swap(u32 off) { put(off, read(off)); }
  void swap(u32 off, u32 words) {
    for (u32 i = 0; i < words; ++i) swap(off + 4 * i);
  }
  void swap16(u32 off) {
    const u16 v = be16(base_ + off);
    std::memcpy(base_ + off, &v, 2);
  }
  u32 address(u32 off) const { return addr_to_word(base_ + off); }
  // Makes the offset at `at` (relative to rel) an address; returns the block offset (0: none).
  u32 reloc(u32 at, u32 rel) {
    // v is an offset from rel, and rel + v wraps just as in the checker's target, so both arrive
    // at the same record.
    const u32 v = read(at);
    put(at, v ? address(rel + v) : 0);
    return v ? rel + v : 0;
  }
  // A list: its count and entries; each entry's block offset goes to fn.
  template <class Fn>
  void relocate_list(u32 off, u32 rel, Fn fn) {
    const u32 n = read(off);
    put(off, n);
    for (u32 i = 0; i < n; ++i)
      if (const u32 entry = reloc(off + 4 + 4 * i, rel)) fn(entry);
  }
  const char* string_at(u32 strings, u32 index) const {
    if (!strings) return nullptr;
    const auto* table = reinterpret_cast<const SEStringTable_t*>(base_ + strings);
    return table->at(index);
  }
  void string_field(u32 at, u32 strings) { put(at, addr_to_word(string_at(strings, read(at)))); }

  void PatchScreen(u32 s);
  void PatchAnims(u32 off, u32 screen);
  void PatchScreenObject(u32 off, u32 screen, u32 strings);
  void PatchScreenEvent(u32 off, u32 screen, u32 strings);
  void PatchAttribueList(u32 off, u32 screen, u32 strings);
  void PatchAttribue(u32 off, u32 screen, u32 strings);
  void PatchTextObject(u32 off, u32 strings);
  void PatchPolyObject(u32 off, u32 strings);
  void PatchAnimEffects(u32 data, u32 screen);

  u8* base_;
};

void SetRelocator::Relocate() {
  const u32 count = read(16);
  swap(4);
  put(12, 0);
  put(16, count);
  for (u32 i = 0; i < count; ++i) reloc(HEADER_BYTES + 4 * i, 0);
  if (!count) {
    put(8, 0);  // never read: it would point anywhere
  }
  const u32 table = count ? reloc(8, 0) : 0;
  for (u32 i = 0; i < count; ++i)
    if (const u32 s = reloc(table + 4 * i, 0)) PatchScreen(s);
  // The magic changes once the whole block is converted; from then on the checker reads it in
  // native order and takes its offsets as addresses.
  put(0, SE_MAGIC_DONE);
}

void SetRelocator::PatchScreen(u32 s) {
  swap(s);
  if (native32(base_ + s) != SE_MAGIC_SNGC) return;
  swap(s + 4, 2);
  const u32 root = reloc(s + 12, s);
  const u32 anims = reloc(s + 16, s);
  const u32 strings = reloc(s + 20, s);
  if (anims) PatchAnims(anims, s);
  // The string table must be converted before the objects, because string_field looks their
  // indices up in it through native counts and addresses.
  if (strings) relocate_list(strings, s, [](u32) {});
  if (root) PatchScreenObject(root, s, strings);
}

void SetRelocator::PatchAnims(u32 off, u32 screen) {
  relocate_list(off, screen, [&](u32 scene) {
    swap(scene, 3);
    // The flags from the disc are dropped: a scene starts out set to run forward but not playing.
    put(scene + 12, SE_SCENE_FORWARD);
    if (const u32 elements = reloc(scene + 16, screen)) relocate_list(elements, screen, [](u32) {});
    const u32 data = reloc(scene + 20, screen);
    // Shared data is converted by the first scene that reaches it. Data still in disc form has 0
    // here, which reads the same in either byte order, so the test works before conversion.
    if (!data || native32(base_ + data) == SE_ANIM_DATA_RELOCATED) return;
    PatchAnimEffects(data, screen);
    put(data, SE_ANIM_DATA_RELOCATED);
    // CalculateMaxTime works on the converted records, so it must follow PatchAnimEffects; its
    // result replaces whatever the disc held in max_time.
    auto* view = reinterpret_cast<ScreenAnimScene*>(base_ + scene);
    reinterpret_cast<SEAnimData_t*>(base_ + data)->max_time = view->CalculateMaxTime();
  });
}

void SetRelocator::PatchAnimEffects(u32 data, u32 screen) {
  const u32 tracks = read(data + 8);
  swap(data + 4, 2);
  for (u32 t = 0; t < tracks; ++t) {
    const u32 track = data + sizeof(SEAnimData_t) + t * sizeof(SEAnimTrack_t);
    swap(track, 2);
    const u32 effects = reloc(track + 8, screen);
    if (!effects) continue;
    relocate_list(effects, screen, [&](u32 effect) {
      swap(effect, 3);
      const u32 channels = reloc(effect + 12, screen);
      if (!channels) return;
      relocate_list(channels, screen, [&](u32 channel) {
        swap(channel, 6);
        // A key is 8 fixed words plus float_count floats: 3 components give 9 floats, so 17 words
        // are swapped. The count is read as an argument, before the swap reaches its word.
        if (const u32 keys = reloc(channel + 24, screen))
          relocate_list(keys, screen,
                        [&](u32 key) { swap(key, sizeof(SEAnimKey_t) / 4 + read(key + 28)); });
      });
    });
  }
}

void SetRelocator::PatchScreenObject(u32 off, u32 screen, u32 strings) {
  swap(off, 2);
  // Whatever the disc holds in the node word is dropped: it is filled at run time, and a non-zero
  // word here would be taken for a live node.
  put(off + 8, 0);
  swap(off + 12);
  const u32 events = reloc(off + 16, screen);
  const u32 transform = reloc(off + 20, screen);
  const u32 children = reloc(off + 24, screen);
  const u32 control = reloc(off + 28, screen);
  if (transform) swap(transform, sizeof(SETransform_t) / 4);
  if (control) {
    swap(control);
    if (const u32 params = reloc(control + 4, screen)) PatchAttribueList(params, screen, strings);
  }
  if (events)
    relocate_list(events, screen, [&](u32 event) { PatchScreenEvent(event, screen, strings); });
  if (children)
    relocate_list(children, screen, [&](u32 child) {
      const u32 tag = read(child);
      if (tag == SE_TAG_OBJECT || tag == SE_TAG_GROUP)
        return PatchScreenObject(child, screen, strings);
      if (tag == SE_TAG_TEXT) return PatchTextObject(child, strings);
      if (tag == SE_TAG_POLY) return PatchPolyObject(child, strings);
      // Particles are words throughout; any other element keeps only its tag and word 4.
      swap(child, tag == SE_TAG_PARTICLE ? sizeof(SEParticle_t) / 4 : 2);
      put(child + 8, 0);
    });
}

void SetRelocator::PatchScreenEvent(u32 off, u32 screen, u32 strings) {
  const u32 n = read(off + 4);
  swap(off, 3);
  for (u32 a = 0; a < n; ++a) {
    const u32 at = off + sizeof(SEEvent_t) + a * sizeof(SEAction_t);
    swap(at, 2);
    // first_sub and sub_count are separate 16-bit values; swapping them as one word would also
    // exchange them on a little-endian machine.
    swap16(at + 8);
    swap16(at + 10);
    if (const u32 params = reloc(at + 12, screen)) PatchAttribueList(params, screen, strings);
  }
}

void SetRelocator::PatchAttribueList(u32 off, u32 screen, u32 strings) {
  relocate_list(off, screen, [&](u32 p) { PatchAttribue(p, screen, strings); });
}

void SetRelocator::PatchAttribue(u32 off, u32 screen, u32 strings) {
  swap(off);
  // A node reference only becomes an address here. The record it names is converted when its own
  // tree is walked, and following it from here would swap it twice.
  const u32 type = native32(base_ + off);
  if (type == SE_PARAM_STRING || type == SE_PARAM_SCREEN_NAME)
    string_field(off + 4, strings);
  else if (type == SE_PARAM_NODE || type == SE_PARAM_OBJECT)
    reloc(off + 4, screen);
  else
    swap(off + 4);
}

void SetRelocator::PatchTextObject(u32 off, u32 strings) {
  swap(off, 2);
  put(off + 8, 0);
  swap(off + 12);
  string_field(off + 16, strings);
  string_field(off + 20, strings);
  swap(off + 24, 5);  // x, y, a word, width, height; the colour and alignment bytes stay
}

void SetRelocator::PatchPolyObject(u32 off, u32 strings) {
  swap(off, 2);
  put(off + 8, 0);
  // 13 words from 12 end at 64, where the colours start; 8 words from 80 end at 112, the texture
  // name.
  swap(off + 12, 13);  // flags and the corners
  swap(off + 80, 8);   // texture coordinates; the colour bytes between stay
  string_field(off + 112, strings);
}

char refusal[160];

}  // namespace

bool screen_check_block(const ScreenSet* set, const void* block, u32 length, bool* relocate) {
  const u8* base = static_cast<const u8*>(block);
  *relocate = false;
  const char* fault = nullptr;
  const char* why = nullptr;
  u32 at = 0;
  if (!block || length < 4 || reinterpret_cast<uintptr_t>(block) % 4) {
    fault = !block ? "there is no block" : "the block is too short or not 4-byte aligned";
  } else if (native32(base) != SE_MAGIC_DONE && be32(base) != SE_MAGIC_SSET) {
    fault = "its magic is neither 'SSET' nor 'DONE'";
  } else if (native32(base) == SE_MAGIC_DONE &&
             reinterpret_cast<uintptr_t>(block) + length > 0x100000000ull) {
    // Loaded records hold 32-bit addresses, so a block that ends above 4 GiB cannot have been
    // relocated where it now lies.
    fault = "it reads 'DONE' but lies where no loaded block can";
  } else {
    const bool loaded = native32(base) == SE_MAGIC_DONE;
    const u32 words = SetChecker::BitmapWords(length);
    u32* bits =
        static_cast<u32*>(ScreenUtil::Malloc(words * sizeof(u32), SCREEN_MEM_INIT, "SS-Check"));
    if (!bits) {
      fault = "no memory to check it";
    } else {
      SetChecker checker(base, length, loaded, bits);
      if (!checker.Check()) {
        fault = checker.fault();
        why = checker.why();
        at = checker.fault_at();
      }
      ScreenUtil::Free(bits);
    }
    *relocate = !loaded;
  }
  if (!fault) return true;
  // The branch retries a set that did not load every tick: its block is reported once.
  static const void* last_block = nullptr;
  static u32 last_length = 0;
  if (block == last_block && length == last_length) return false;
  last_block = block;
  last_length = length;
  std::snprintf(refusal, sizeof refusal, "%s%s%s (offset 0x%x)", fault, why ? " " : "",
                why ? why : "", at);
  OSReport("screen set \"%s\": SCREEN block refused: %s\n", set ? set->GetName() : "?", refusal);
  return false;
}

void screen_relocate_block(void* block) { SetRelocator(static_cast<u8*>(block)).Relocate(); }

// screen_file.h -- the screen-set file's "SCREEN" block: its tags, record sizes and field
// offsets (big-endian on the disc), and the records as loading leaves them (native order,
// offsets made into 32-bit addresses in place). The set writer of the disc tools lays blocks out
// from the same constants.
#pragma once

#include <cstddef>

#include "platform/console_memory.h"
#include "platform/types.h"

class ScreenNode;

// A four-character tag as the block stores it: the first character in the most significant byte.
constexpr u32 screen_tag(const char (&s)[5]) {
  return u32(u8(s[0])) << 24 | u32(u8(s[1])) << 16 | u32(u8(s[2])) << 8 | u32(u8(s[3]));
}

constexpr u32 SE_MAGIC_SSET = screen_tag("SSET");  // a block as the disc holds it
constexpr u32 SE_MAGIC_DONE = screen_tag("DONE");  // a block loading has relocated
constexpr u32 SE_MAGIC_SNGC = screen_tag("SNGC");  // a screen record
constexpr u32 SE_TAG_OBJECT = screen_tag("OBJ ");
constexpr u32 SE_TAG_GROUP = screen_tag("GROP");
constexpr u32 SE_TAG_TEXT = screen_tag("TEXT");
constexpr u32 SE_TAG_POLY = screen_tag("POLY");
constexpr u32 SE_TAG_PARTICLE = screen_tag("PTCL");
constexpr u32 SE_TAG_CHAR = screen_tag("CHAR");

// Object record flags.
constexpr u32 SE_OBJECT_DRAWS = 0x1;
constexpr u32 SE_OBJECT_ENABLED = 0x2;  // takes fired events and the focus

// Parameter types whose value is not the value itself: an index into the screen's string table
// (made into the string's address), or the offset of an object or element record (made into the
// record's address). Every other type holds its value directly.
constexpr u32 SE_PARAM_STRING = 4;
constexpr u32 SE_PARAM_NODE = 5;
constexpr u32 SE_PARAM_OBJECT = 6;
constexpr u32 SE_PARAM_SCREEN_NAME = 7;

// Poly flags: the texture repeats across the quad (clear: clamped at its edges).
constexpr u32 SE_POLY_REPEAT = 0x2;

// Animation: the relocated flag of an animation data record, scene flags, channel behaviours
// beyond the keys, key flags.
constexpr u32 SE_ANIM_DATA_RELOCATED = 0x1;
constexpr u32 SE_SCENE_PLAYING = 0x10;
constexpr u32 SE_SCENE_FORWARD = 0x20;
constexpr u32 SE_SCENE_STOP_AT = 0x40;
constexpr u32 SE_CHANNEL_CYCLE = 2;  // 2 and 3 cycle; anything else holds the end key
constexpr u32 SE_CHANNEL_CYCLE_TOO = 3;
constexpr u32 SE_KEY_LINEAR = 0x2;
constexpr u32 SE_KEY_STEP = 0x8;  // holds its value until the next key
constexpr u32 SE_KEY_MAX_COMPONENTS = 4;

// ---- Records as loading leaves them -----------------------------------------------------------
// A list: a count followed by that many addresses (0: none).
template <class T>
struct SEList {
  u32 count;
  addr32<T>* entries() { return reinterpret_cast<addr32<T>*>(this + 1); }
  const addr32<T>* entries() const { return reinterpret_cast<const addr32<T>*>(this + 1); }
  T* at(u32 i) const { return i < count ? entries()[i].get() : nullptr; }
};
static_assert(sizeof(SEList<int>) == 4);

struct SEScreen_t;
struct SEObject_t;
struct SEEvent_t;
struct SEBaseElement_t;
struct SEBaseAttribute_T;
struct SEAnimScene_t;

using SEElements_t = SEList<SEBaseElement_t>;  // a child list: objects, groups and elements
using SEStringTable_t = SEList<char>;
using SEEventList_t = SEList<SEEvent_t>;
using SEAttributes_t = SEList<SEBaseAttribute_T>;
using SEAnimBlock_t = SEList<SEAnimScene_t>;

// The set header, followed by one name address per screen.
struct SESet_t {
  u32 magic;
  u32 unused4;
  addr32<addr32<SEScreen_t>> screens;  // the screen table: one record address per screen, or 0
  u32 owner;                           // the set instanced from the block, 0 while none is
  u32 count;
  addr32<char>* names() { return reinterpret_cast<addr32<char>*>(this + 1); }
};
static_assert(sizeof(SESet_t) == 20 && offsetof(SESet_t, count) == 16);

struct SEScreen_t {
  u32 magic;  // SE_MAGIC_SNGC, else the record is not used
  u32 unused[2];
  addr32<SEObject_t> root;
  addr32<SEAnimBlock_t> anims;
  addr32<SEStringTable_t> strings;
};
static_assert(sizeof(SEScreen_t) == 24 && offsetof(SEScreen_t, root) == 12);

struct SEVec4_t {
  f32 v[4];
};

struct SETransform_t {
  f32 rotation[3];  // degrees
  f32 scale[3];
  f32 position[3];
  f32 pivot[3];
  SEVec4_t color_scale;   // red, green, blue, alpha
  SEVec4_t color_offset;  // red, green, blue, alpha
};
static_assert(sizeof(SETransform_t) == 80 && offsetof(SETransform_t, color_scale) == 48);

struct SEControl_t {
  u32 code;  // four characters: the widget kind
  addr32<SEAttributes_t> params;
};
static_assert(sizeof(SEControl_t) == 8);

// What every child record begins with: its tag, one word, and the node made for it.
struct SEBaseElement_t {
  u32 tag;
  u32 word4;
  addr32<ScreenNode> node;  // written at run time
};
static_assert(sizeof(SEBaseElement_t) == 12);

struct SEObject_t {
  u32 tag;  // SE_TAG_OBJECT or SE_TAG_GROUP
  u32 unused4;
  addr32<ScreenNode> node;
  u32 flags;  // SE_OBJECT_DRAWS | SE_OBJECT_ENABLED
  addr32<SEEventList_t> events;
  addr32<SETransform_t> transform;
  addr32<SEElements_t> children;  // in drawing order
  addr32<SEControl_t> control;
};
static_assert(sizeof(SEObject_t) == 32 && offsetof(SEObject_t, control) == 28);

struct SEAction_t {
  u32 unused0;
  u32 id;
  u16 first_sub;  // index of the first sub-action among the event's action records
  u16 sub_count;
  addr32<SEAttributes_t> params;
};
static_assert(sizeof(SEAction_t) == 16 && offsetof(SEAction_t, params) == 12);

// An event record, followed by its action records: the top-level ones first.
struct SEEvent_t {
  u32 id;
  u32 action_count;
  u32 top_count;
  SEAction_t* actions() { return reinterpret_cast<SEAction_t*>(this + 1); }
  const SEAction_t* actions() const { return reinterpret_cast<const SEAction_t*>(this + 1); }
};
static_assert(sizeof(SEEvent_t) == 12);

struct SEBaseAttribute_T {
  u32 type;
  u32 value;  // an integer, float bits, a boolean (1 true), a colour, a resource id or an address
};
static_assert(sizeof(SEBaseAttribute_T) == 8);

struct SEText_t {
  u32 tag;
  u32 unused4;
  addr32<ScreenNode> node;
  u32 unused12;
  addr32<char> key;   // a key of the set's texts
  addr32<char> font;  // the font's name
  f32 x, y;           // screen pixels, y down from the top of a 480-line screen
  u32 unused32;
  f32 width, height;  // the text's box
  u8 color[4];        // red, green, blue, alpha
  u8 align[2];        // horizontal and vertical alignment for the wrapped-string maker
  u8 pad[2];
};
static_assert(sizeof(SEText_t) == 52 && offsetof(SEText_t, color) == 44);

struct SEPoly_t {
  u32 tag;
  u32 unused4;
  addr32<ScreenNode> node;
  u32 flags;             // SE_POLY_REPEAT
  f32 corners[4][3];     // x, y (from the top of a 480-line screen), z
  u8 colors[4][4];       // red, green, blue, alpha per corner
  f32 uv[4][2];          // per corner
  addr32<char> texture;  // the texture's name, or 0
};
static_assert(sizeof(SEPoly_t) == 116 && offsetof(SEPoly_t, colors) == 64 &&
              offsetof(SEPoly_t, uv) == 80 && offsetof(SEPoly_t, texture) == 112);

struct SEParticle_t {
  u32 tag;
  u32 unused4;
  addr32<ScreenNode> node;
  u32 unused12;
  u32 effect;  // effect id in the screen effect bank
  f32 position[3];
};
static_assert(sizeof(SEParticle_t) == 32);

struct SEChar_t {
  u32 tag;
  u32 model;  // the model's name: an index into the screen's string table, kept as the index
  addr32<ScreenNode> node;
};
static_assert(sizeof(SEChar_t) == 12);

// ---- Animation records (read in place) ---------------------------------------------------------
struct SEAnimData_t;
struct SEAnimEffect_t;
struct SEAnimControl_t;
struct SEAnimKey_t;

struct SEAnimScene_t {
  f32 speed;
  s32 time;                       // milliseconds
  f32 stop_time;                  // milliseconds
  u32 flags;                      // SE_SCENE_*
  addr32<SEElements_t> elements;  // the records whose nodes its effects drive, by index
  addr32<SEAnimData_t> data;      // possibly shared with other scenes
};
static_assert(sizeof(SEAnimScene_t) == 24);

struct SEAnimTrack_t {
  u32 unused0;
  s32 start;  // milliseconds
  addr32<SEList<SEAnimEffect_t>> effects;
};
static_assert(sizeof(SEAnimTrack_t) == 12);

// Animation data, followed by its tracks.
struct SEAnimData_t {
  u32 flags;     // SE_ANIM_DATA_RELOCATED once relocated
  s32 max_time;  // milliseconds, computed when relocated
  u32 track_count;
  SEAnimTrack_t* tracks() { return reinterpret_cast<SEAnimTrack_t*>(this + 1); }
};
static_assert(sizeof(SEAnimData_t) == 12);

struct SEAnimEffect_t {
  u32 element;  // index into the scene's element list
  u32 unused[2];
  addr32<SEList<SEAnimControl_t>> channels;
};
static_assert(sizeof(SEAnimEffect_t) == 16);

struct SEAnimControl_t {
  u32 component;  // what the channel drives
  s32 restart;    // event channels: -1 makes the object forget the channel's last value
  u32 unused[2];
  u32 before;  // behaviour before the first key: SE_CHANNEL_CYCLE(_TOO) cycle, else hold
  u32 after;   // behaviour after the last key
  addr32<SEList<SEAnimKey_t>> keys;
};
static_assert(sizeof(SEAnimControl_t) == 28);

// A key, followed by float_count floats: n values, n in-tangents, n out-tangents.
struct SEAnimKey_t {
  s32 time;   // milliseconds
  u32 flags;  // SE_KEY_LINEAR, SE_KEY_STEP
  f32 ease_in, ease_out;
  u32 unused[3];
  u32 float_count;  // 3n
  f32* floats() { return reinterpret_cast<f32*>(this + 1); }
  const f32* floats() const { return reinterpret_cast<const f32*>(this + 1); }
};
static_assert(sizeof(SEAnimKey_t) == 32);

// Nesting of objects and groups a block may hold, counting the root as 1.
constexpr u32 SE_MAX_OBJECT_DEPTH = 32;
// Actions one event may run with all of its sub-actions expanded.
constexpr u32 SE_MAX_EVENT_EXPANSION = 65536;

// screenwriter.h -- the screen-set writer: a set's "SCREEN" block (screens, objects, groups,
// elements, events with their actions and parameters, animation scenes) and its "STRINGS" block
// from a plain description, given in code or as text (docs/screens.md); sectool packs the two
// blocks into the set's section as binary items.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/types.h"

// A parameter of an action or a control. Types 4 (a text) and 7 (a screen path) take `text`,
// which joins the screen's string table; types 5 (a node) and 6 (an object) take `node`, the
// name of an object, group or element of the same screen; any other type takes `value`.
struct ScreenParamDesc {
  u32 type = 0;
  u32 value = 0;
  std::string text;
  std::string node;
};

// The parameter types the text form names (types 4 to 7 are the engine's; the others carry
// their value as it is, and only the reader of the parameter gives it a meaning).
enum ScreenParamType : u32 {
  SCREEN_PARAM_INT = 0,
  SCREEN_PARAM_FLOAT = 1,
  SCREEN_PARAM_BOOL = 2,
  SCREEN_PARAM_COLOR = 3,  // red in the most significant byte, alpha in the least
  SCREEN_PARAM_TEXT = 4,
  SCREEN_PARAM_NODE = 5,
  SCREEN_PARAM_OBJECT = 6,
  SCREEN_PARAM_SCREEN = 7,
  SCREEN_PARAM_RESOURCE = 8,
};

// An action with its sub-actions (the writer lays them out after it in the event's records).
struct ScreenActionDesc {
  u32 id = 0;
  std::vector<ScreenParamDesc> params;  // none: the action has no parameter list
  std::vector<ScreenActionDesc> subs;
};

struct ScreenEventDesc {
  u32 id = 0;
  std::vector<ScreenActionDesc> actions;  // the top-level actions
};

struct ScreenTransformDesc {
  f32 rotation[3] = {0, 0, 0};  // degrees
  f32 scale[3] = {1, 1, 1};
  f32 position[3] = {0, 0, 0};
  f32 pivot[3] = {0, 0, 0};
  f32 color_scale[4] = {1, 1, 1, 1};
  f32 color_offset[4] = {0, 0, 0, 0};
};

struct ScreenCornerDesc {
  f32 x = 0, y = 0, z = 0, u = 0, v = 0;
  u8 color[4] = {255, 255, 255, 255};
};

// An object, a group or an element.
struct ScreenNodeDesc {
  enum Kind { OBJECT, GROUP, TEXT, POLY, PARTICLE, MODEL, OTHER };
  Kind kind = OBJECT;
  std::string name;  // names a node for parameters and scenes; unique within a screen
  // Objects and groups.
  u32 flags = 3;  // 1 draws, 2 enabled
  bool has_transform = false;
  ScreenTransformDesc transform;
  bool has_control = false;
  u32 control_code = 0;  // four characters, the first in the most significant byte
  std::vector<ScreenParamDesc> control_params;
  std::vector<ScreenEventDesc> events;
  std::vector<ScreenNodeDesc> children;  // in drawing order
  // Texts.
  std::string key, font;
  f32 x = 0, y = 0, width = 0, height = 0;
  u8 color[4] = {255, 255, 255, 255};
  u8 align[2] = {0, 0};
  // Quads.
  u32 poly_flags = 0;  // 2: the texture repeats
  ScreenCornerDesc corners[4];
  std::string texture;  // empty: none
  // Particle effects.
  u32 effect = 0;
  f32 position[3] = {0, 0, 0};
  // Models.
  std::string model;
  // Any other element: its tag.
  u32 tag = 0;
};

struct ScreenKeyDesc {
  s32 time = 0;
  u32 flags = 0;  // 2 linear, 8 step
  f32 ease_in = 0, ease_out = 0;
  std::vector<f32> values;   // n components
  std::vector<f32> in, out;  // tangents; missing ones are 0
};

struct ScreenChannelDesc {
  u32 component = 0;
  s32 restart = 0;
  u32 before = 0, after = 0;  // 2 or 3 cycle, anything else holds
  std::vector<ScreenKeyDesc> keys;
};

struct ScreenEffectDesc {
  std::string target;  // a node of the scene's element list
  std::vector<ScreenChannelDesc> channels;
};

struct ScreenTrackDesc {
  s32 start = 0;
  std::vector<ScreenEffectDesc> effects;
};

struct ScreenSceneDesc {
  std::string name;
  // The nodes the scene's effects drive, by index; empty: the effects' targets in the order they
  // first appear.
  std::vector<std::string> elements;
  // Another scene's animation data instead of tracks of its own: a scene of this screen, or of an
  // earlier screen when share_screen is given.
  std::string share_screen, share;
  std::vector<ScreenTrackDesc> tracks;
};

struct ScreenDesc {
  std::string name;
  bool empty = false;  // named, without a screen record
  ScreenNodeDesc root;
  std::vector<ScreenSceneDesc> scenes;
};

struct ScreenTextDesc {
  std::string language;  // "English-US", "Spanish", "German", "French", "Italian"
  std::string key;       // may hold "/"
  std::string text;
};

struct ScreenSetDesc {
  std::vector<ScreenDesc> screens;
  std::vector<ScreenTextDesc> texts;
};

// Where the writer put named records, by block offset: "screen/node" for objects, groups and
// elements, "screen/scene" for scenes (for tests that look records up in a loaded block).
struct ScreenWriteMap {
  std::map<std::string, u32> records;
};

// Writes the "SCREEN" block (big-endian, every record 4-aligned, offsets relative to the header
// or to their screen record) and the "STRINGS" block. False, with a message in *error, for a
// duplicate node name, a reference to a node or scene that does not exist, an effect whose target
// is not in its scene's element list, a sub-action range beyond 65535 records, a language or key
// that holds a line feed, or a text that holds a zero byte. Keys are written as given: the
// engine skips a channel whose keys disagree in size or hold more than four components.
bool screen_write(const ScreenSetDesc& desc, std::vector<u8>* screen, std::vector<u8>* strings,
                  std::string* error, ScreenWriteMap* map = nullptr);

// Parses the text form (named `filename` in messages); false with one "file:line: message" line
// per fault in *errors.
bool screen_parse(const std::string& text, const std::string& filename, ScreenSetDesc* desc,
                  std::string* errors);

// Reads a text file and writes its two blocks; faults go to standard error. True on success.
bool screen_build_file(const std::string& in_path, const std::string& screen_path,
                       const std::string& strings_path);

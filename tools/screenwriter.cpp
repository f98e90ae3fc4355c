// screenwriter.cpp -- screen sets: the "SCREEN" and "STRINGS" blocks from their description,
// and the description from its text form.

#include "tools/screenwriter.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>

#include "frontend/screen/screen_file.h"
#include "tools/bundle.h"
#include "tools/quoted.h"

namespace {

constexpr u32 NO_STRING = 0xFFFFFFFF;  // an index past any string table: no text

// A big-endian block growing by 4-aligned records.
class Block {
 public:
  std::vector<u8> bytes;

  // Rounds each size up to 4 (5 bytes take 8), so every record starts aligned, and zero-fills it,
  // so fields nobody writes read as 0. The result is an offset and not a pointer, because a later
  // alloc may move the storage; callers can hold it across further calls.
  u32 alloc(size_t n) {
    const u32 at = u32(bytes.size());
    bytes.resize(at + ((n + 3) & ~size_t(3)), 0);
    return at;
  }
  void w32(u32 at, u32 v) {
    // The most significant byte goes first whatever the host's order: 0x11223344 is stored as 11
    // 22 33 44. The four bytes must already be allocated.
    for (int i = 0; i < 4; ++i) bytes[at + i] = u8(v >> (24 - 8 * i));
  }
  void w16(u32 at, u16 v) {
    bytes[at] = u8(v >> 8);
    bytes[at + 1] = u8(v);
  }
  void wf(u32 at, f32 f) { w32(at, std::bit_cast<u32>(f)); }
  void wfs(u32 at, const f32* f, int n) {
    for (int i = 0; i < n; ++i) wf(at + 4 * i, f[i]);
  }
  u32 text(const std::string& s) {
    // The extra byte is left zero by alloc and ends the text. "abc" takes 4 bytes, "abcd" takes 8.
    const u32 at = alloc(s.size() + 1);
    std::memcpy(&bytes[at], s.data(), s.size());
    return at;
  }
  // A list of n entries; returns its offset.
  u32 list(size_t n) {
    // One count word, then n words that start as zero. The caller fills entry i at offset + 4 + 4
    // * i, so a list of 3 takes 16 bytes.
    const u32 at = alloc(4 + 4 * n);
    w32(at, u32(n));
    return at;
  }
};

u32 node_tag(const ScreenNodeDesc& n) {
  switch (n.kind) {
    case ScreenNodeDesc::OBJECT: return SE_TAG_OBJECT;
    case ScreenNodeDesc::GROUP: return SE_TAG_GROUP;
    case ScreenNodeDesc::TEXT: return SE_TAG_TEXT;
    case ScreenNodeDesc::POLY: return SE_TAG_POLY;
    case ScreenNodeDesc::PARTICLE: return SE_TAG_PARTICLE;
    case ScreenNodeDesc::MODEL: return SE_TAG_CHAR;
    // Kinds without a fixed tag carry their own, as given by an "element" line in the text form.
    default: return n.tag;
  }
}

bool is_text_param(const ScreenParamDesc& p) {
  return p.type == SE_PARAM_STRING || p.type == SE_PARAM_SCREEN_NAME;
}
bool is_node_param(const ScreenParamDesc& p) {
  return p.type == SE_PARAM_NODE || p.type == SE_PARAM_OBJECT;
}

// Where an earlier screen's scenes put their animation data.
struct SceneData {
  u32 data = 0;  // block offset
  std::vector<std::string> elements;
};
using SceneMap = std::map<std::string, SceneData>;

// Writes one screen into the block that all screens of the set share. String indices and node
// names belong to the single screen, so a new builder is made for each; only `earlier` carries
// scene data over from screens already written. Faults travel through the error string: a method
// may return 0 and its caller tests the string.
class ScreenBuilder {
 public:
  ScreenBuilder(Block& b, const ScreenDesc& d, const std::map<std::string, SceneMap>& earlier,
                std::string* error)
      : b_(b), d_(d), earlier_(earlier), error_(error) {}

  // Writes the screen record and everything below it; its offset, or 0 on a fault.
  u32 Build();
  const SceneMap& scenes() const { return scenes_; }
  const std::map<std::string, u32>& nodes() const { return nodes_; }
  const std::map<std::string, u32>& scene_records() const { return scene_records_; }

 private:
  bool fail(const std::string& what) {
    // The first message is kept and later ones are dropped, since they may only follow from it.
    if (error_->empty()) *error_ = "screen " + tool_quoted(d_.name) + ": " + what;
    return false;
  }
  u32 rel(u32 off) const { return off - s_; }  // wraps for records before the screen record
  // Equal texts share one index: the first use appends the text to order_, and later uses get the
  // same number back. Indices therefore run from 0 without gaps and match the table Build writes.
  u32 string_index(const std::string& text) {
    auto [it, added] = strings_.emplace(text, u32(order_.size()));
    if (added) order_.push_back(text);
    return it->second;
  }
  u32 optional_string(const std::string& text) {
    return text.empty() ? NO_STRING : string_index(text);
  }
  void gather(const ScreenNodeDesc& n);
  void gather(const std::vector<ScreenParamDesc>& params);
  void gather(const ScreenActionDesc& a);
  u32 Node(const ScreenNodeDesc& n);
  u32 Event(const ScreenEventDesc& e);
  u32 Params(const std::vector<ScreenParamDesc>& params);
  u32 Anims();
  u32 Scene(const ScreenSceneDesc& scene);
  // Finds a node already written, by name. On an unknown name it returns 0 with the error set, so
  // the caller must test the error before using the offset.
  u32 Node(const std::string& name) {
    auto it = nodes_.find(name);
    if (it == nodes_.end()) {
      fail("no node named " + tool_quoted(name));
      return 0;
    }
    return it->second;
  }

  Block& b_;
  const ScreenDesc& d_;
  const std::map<std::string, SceneMap>& earlier_;
  std::string* error_;
  // Offset of this screen's record. It has to be set before the first call of rel, which measures
  // from it.
  u32 s_ = 0;
  std::map<std::string, u32> strings_;
  // The texts by index; strings_ is the reverse lookup.
  std::vector<std::string> order_;
  std::map<std::string, u32> nodes_;
  // A parameter word that waits for the offset of a node which may not be written yet.
  struct Fixup {
    u32 at;
    std::string node;
  };
  std::vector<Fixup> fixups_;
  SceneMap scenes_;
  std::map<std::string, u32> scene_records_;
};

void ScreenBuilder::gather(const std::vector<ScreenParamDesc>& params) {
  for (const ScreenParamDesc& p : params)
    if (is_text_param(p)) string_index(p.text);
}

// Walks sub-actions to any depth, as their parameters can hold texts too.
void ScreenBuilder::gather(const ScreenActionDesc& a) {
  gather(a.params);
  for (const ScreenActionDesc& sub : a.subs) gather(sub);
}

// Collects the texts that Node and Params will refer to by index. It has to run before Build
// writes the string table: a text first met later would get an index past the table's end. A new
// text field on a node therefore needs a line here as well as in Node.
void ScreenBuilder::gather(const ScreenNodeDesc& n) {
  switch (n.kind) {
    case ScreenNodeDesc::TEXT:
      optional_string(n.key);
      optional_string(n.font);
      break;
    case ScreenNodeDesc::POLY: optional_string(n.texture); break;
    case ScreenNodeDesc::MODEL: optional_string(n.model); break;
    default: break;
  }
  gather(n.control_params);
  for (const ScreenEventDesc& e : n.events)
    for (const ScreenActionDesc& a : e.actions) gather(a);
  for (const ScreenNodeDesc& c : n.children) gather(c);
}

// The order matters: the record itself, the string table, the node tree, the parameters that name
// nodes, then the scenes, whose element lists look up nodes by name.
u32 ScreenBuilder::Build() {
  s_ = b_.alloc(sizeof(SEScreen_t));
  b_.w32(s_, SE_MAGIC_SNGC);
  // A root without name, children, events and transform counts as absent. Its word at 12 then
  // stays zero and no texts are collected.
  const bool has_root = !d_.root.name.empty() || !d_.root.children.empty() ||
                        !d_.root.events.empty() || d_.root.has_transform;
  if (has_root) gather(d_.root);
  // Without texts no table is written and the word at 20 stays zero.
  if (!order_.empty()) {
    const u32 table = b_.list(order_.size());
    b_.w32(s_ + 20, rel(table));
    for (size_t i = 0; i < order_.size(); ++i) {
      const u32 text = b_.text(order_[i]);
      // Entry i belongs to string index i, because order_ is in index order.
      b_.w32(table + 4 + 4 * u32(i), rel(text));
    }
  }
  if (has_root) {
    const u32 root = Node(d_.root);
    if (!error_->empty()) return 0;
    b_.w32(s_ + 12, rel(root));
  }
  // Only now is every node's offset known, so a parameter may name a node that stands later in the
  // tree than the action using it.
  for (const Fixup& f : fixups_) {
    const u32 target = Node(f.node);
    if (!error_->empty()) return 0;
    b_.w32(f.at, rel(target));
  }
  if (!d_.scenes.empty()) {
    const u32 anims = Anims();
    if (!error_->empty()) return 0;
    b_.w32(s_ + 16, rel(anims));
  }
  return s_;
}

u32 ScreenBuilder::Node(const ScreenNodeDesc& n) {
  // After a fault the loops over events and children still run on, but each further node ends
  // here. The entries they write do not matter, as Build returns 0 and the block is given up.
  if (!error_->empty()) return 0;
  // Models and other elements keep the base size; the remaining kinds have larger records.
  u32 size = sizeof(SEBaseElement_t);
  switch (n.kind) {
    case ScreenNodeDesc::OBJECT:
    case ScreenNodeDesc::GROUP: size = sizeof(SEObject_t); break;
    case ScreenNodeDesc::TEXT: size = sizeof(SEText_t); break;
    case ScreenNodeDesc::POLY: size = sizeof(SEPoly_t); break;
    case ScreenNodeDesc::PARTICLE: size = sizeof(SEParticle_t); break;
    default: break;
  }
  const u32 r = b_.alloc(size);
  b_.w32(r, node_tag(n));
  // Names must be unique across the whole screen, whatever the kind or depth, since scenes and
  // parameters find nodes by name alone. Unnamed nodes are not registered, so there can be many,
  // but nothing can refer to them.
  if (!n.name.empty() && !nodes_.emplace(n.name, r).second) {
    fail("two nodes are named " + tool_quoted(n.name));
    return 0;
  }
  // The element kinds fill their record and return inside this switch; only objects and groups go
  // on to transform, control, events and children.
  switch (n.kind) {
    case ScreenNodeDesc::TEXT:
      b_.w32(r + 16, optional_string(n.key));
      b_.w32(r + 20, optional_string(n.font));
      b_.wf(r + 24, n.x);
      b_.wf(r + 28, n.y);
      b_.wf(r + 36, n.width);
      b_.wf(r + 40, n.height);
      // Colours and alignment are single bytes, so they are copied without regard to byte order.
      std::memcpy(&b_.bytes[r + 44], n.color, 4);
      std::memcpy(&b_.bytes[r + 48], n.align, 2);
      return r;
    case ScreenNodeDesc::POLY:
      b_.w32(r + 12, n.poly_flags);
      // The record groups the corners by attribute: four positions from 16, four colours from 64,
      // four texture coordinates from 80. Corner 2 has its position at 40, its colour at 72 and
      // its coordinates at 96.
      for (int c = 0; c < 4; ++c) {
        const ScreenCornerDesc& k = n.corners[c];
        const f32 xyz[3] = {k.x, k.y, k.z}, uv[2] = {k.u, k.v};
        b_.wfs(r + 16 + 12 * c, xyz, 3);
        std::memcpy(&b_.bytes[r + 64 + 4 * c], k.color, 4);
        b_.wfs(r + 80 + 8 * c, uv, 2);
      }
      b_.w32(r + 112, optional_string(n.texture));
      return r;
    case ScreenNodeDesc::PARTICLE:
      b_.w32(r + 16, n.effect);
      b_.wfs(r + 20, n.position, 3);
      return r;
    case ScreenNodeDesc::MODEL: b_.w32(r + 4, optional_string(n.model)); return r;
    case ScreenNodeDesc::OTHER: return r;
    default: break;
  }
  b_.w32(r + 12, n.flags);
  // Without a transform the word at 20 stays zero. The record holds four vectors of three floats,
  // 48 bytes, and then two of four floats at 48 and 64.
  if (n.has_transform) {
    const ScreenTransformDesc& t = n.transform;
    const u32 at = b_.alloc(sizeof(SETransform_t));
    b_.wfs(at, t.rotation, 3);
    b_.wfs(at + 12, t.scale, 3);
    b_.wfs(at + 24, t.position, 3);
    b_.wfs(at + 36, t.pivot, 3);
    b_.wfs(at + 48, t.color_scale, 4);
    b_.wfs(at + 64, t.color_offset, 4);
    b_.w32(r + 20, rel(at));
  }
  if (n.has_control) {
    const u32 at = b_.alloc(sizeof(SEControl_t));
    b_.w32(at, n.control_code);
    // Params makes the block grow, which may move its storage; `at` stays valid because it is an
    // offset.
    if (!n.control_params.empty()) b_.w32(at + 4, rel(Params(n.control_params)));
    b_.w32(r + 28, rel(at));
  }
  if (!n.events.empty()) {
    // The list is reserved before its events are written, so its entries lie side by side while
    // the records they point to follow after it.
    const u32 list = b_.list(n.events.size());
    b_.w32(r + 16, rel(list));
    for (size_t i = 0; i < n.events.size(); ++i) {
      const u32 e = Event(n.events[i]);
      b_.w32(list + 4 + 4 * u32(i), rel(e));
    }
  }
  if (!n.children.empty()) {
    const u32 list = b_.list(n.children.size());
    b_.w32(r + 24, rel(list));
    for (size_t i = 0; i < n.children.size(); ++i) {
      // Recursion writes a child's whole subtree before the next child starts, so siblings are not
      // adjacent in the block and are reached through the list.
      const u32 c = Node(n.children[i]);
      b_.w32(list + 4 + 4 * u32(i), rel(c));
    }
  }
  return r;
}

u32 ScreenBuilder::Event(const ScreenEventDesc& e) {
  // Top-level actions first; every action's sub-actions together, after it.
  std::vector<const ScreenActionDesc*> order;
  for (const ScreenActionDesc& a : e.actions) order.push_back(&a);
  std::vector<std::pair<u32, u32>> ranges;
  // The loop goes by index because `order` grows while it is walked. With actions A (subs C, D)
  // and B (sub E) the order becomes A B C D E, and the ranges are A: first 2, count 2; B: first 4,
  // count 1; the rest 0, 0.
  for (size_t i = 0; i < order.size(); ++i) {
    const u32 first = u32(order.size());
    for (const ScreenActionDesc& sub : order[i]->subs) order.push_back(&sub);
    ranges.emplace_back(order[i]->subs.empty() ? 0 : first, u32(order[i]->subs.size()));
  }
  // First index and count of the sub-actions are stored in 16 bits each, so a longer array could
  // not be addressed.
  if (order.size() > 0xFFFF) {
    fail("an event holds more than 65535 actions");
    return 0;
  }
  // Header and actions are one allocation because sub-action indices count from the first action;
  // parameter lists must not come in between.
  const u32 r = b_.alloc(sizeof(SEEvent_t) + order.size() * sizeof(SEAction_t));
  b_.w32(r, e.id);
  // The total count comes first, then the number of top-level actions, which are the leading
  // entries. In the example above that is 5 and 2.
  b_.w32(r + 4, u32(order.size()));
  b_.w32(r + 8, u32(e.actions.size()));
  for (size_t i = 0; i < order.size(); ++i) {
    const u32 at = r + sizeof(SEEvent_t) + u32(i) * sizeof(SEAction_t);
    b_.w32(at + 4, order[i]->id);
    b_.w16(at + 8, u16(ranges[i].first));
    b_.w16(at + 10, u16(ranges[i].second));
    if (!order[i]->params.empty()) b_.w32(at + 12, rel(Params(order[i]->params)));
  }
  return r;
}

u32 ScreenBuilder::Params(const std::vector<ScreenParamDesc>& params) {
  const u32 list = b_.list(params.size());
  for (size_t i = 0; i < params.size(); ++i) {
    const ScreenParamDesc& p = params[i];
    const u32 at = b_.alloc(sizeof(SEBaseAttribute_T));
    b_.w32(list + 4 + 4 * u32(i), rel(at));
    b_.w32(at, p.type);
    // A text becomes its index, already assigned by gather. A node reference leaves the word zero
    // and is filled in by Build from the fixups. Other types store their 32-bit value as it is.
    if (is_text_param(p))
      b_.w32(at + 4, string_index(p.text));
    else if (is_node_param(p))
      fixups_.push_back({at + 4, p.node});
    else
      b_.w32(at + 4, p.value);
  }
  return list;
}

u32 ScreenBuilder::Anims() {
  const u32 list = b_.list(d_.scenes.size());
  // Scenes are written in the order given, which is also the order in which they become available
  // for sharing.
  for (size_t i = 0; i < d_.scenes.size(); ++i) {
    const u32 scene = Scene(d_.scenes[i]);
    if (!error_->empty()) return 0;
    b_.w32(list + 4 + 4 * u32(i), rel(scene));
  }
  return list;
}

// Writes a scene record with its animation data and element list. Effects name their target by
// position in the element list, not by node offset; that lets several scenes use the same data
// with different nodes.
u32 ScreenBuilder::Scene(const ScreenSceneDesc& scene) {
  const u32 r = b_.alloc(sizeof(SEAnimScene_t));
  b_.wf(r, 1.0f);
  SceneData made;
  made.elements = scene.elements;
  if (!scene.share.empty()) {
    // Without a screen name the scene must be one above this one in the same screen, as scenes_
    // holds only those finished so far.
    const SceneMap* from = &scenes_;
    if (!scene.share_screen.empty()) {
      auto it = earlier_.find(scene.share_screen);
      // The screen being built is not in this map yet, so its own scenes are reached only by
      // leaving the screen name out.
      if (it == earlier_.end()) {
        fail("no earlier screen named " + tool_quoted(scene.share_screen));
        return 0;
      }
      from = &it->second;
    }
    auto it = from->find(scene.share);
    if (it == from->end()) {
      fail("scene " + tool_quoted(scene.name) + " shares the unknown scene " +
           tool_quoted(scene.share));
      return 0;
    }
    made.data = it->second.data;
    // Without a list of its own, a sharing scene takes over the names of the shared one. They are
    // looked up again among this screen's nodes, so nodes of the same names must exist here.
    if (made.elements.empty()) made.elements = it->second.elements;
  } else {
    // The derived list holds each target once, in order of first use: effects on A, B, A give the
    // list A, B and the indices 0, 1, 0.
    if (made.elements.empty())
      for (const ScreenTrackDesc& t : scene.tracks)
        for (const ScreenEffectDesc& e : t.effects)
          if (std::find(made.elements.begin(), made.elements.end(), e.target) ==
              made.elements.end())
            made.elements.push_back(e.target);
    // The tracks follow the data header directly in one allocation; effects are separate records
    // reached through offsets.
    made.data = b_.alloc(sizeof(SEAnimData_t) + scene.tracks.size() * sizeof(SEAnimTrack_t));
    b_.w32(made.data + 8, u32(scene.tracks.size()));
    for (size_t t = 0; t < scene.tracks.size(); ++t) {
      const ScreenTrackDesc& track = scene.tracks[t];
      const u32 at = made.data + sizeof(SEAnimData_t) + u32(t) * sizeof(SEAnimTrack_t);
      b_.w32(at + 4, u32(track.start));
      // A track without effects keeps a zero offset in place of an empty list. Effects without
      // channels and channels without keys are handled the same way.
      if (track.effects.empty()) continue;
      const u32 effects = b_.list(track.effects.size());
      b_.w32(at + 8, rel(effects));
      for (size_t e = 0; e < track.effects.size(); ++e) {
        const ScreenEffectDesc& effect = track.effects[e];
        const auto index = std::find(made.elements.begin(), made.elements.end(), effect.target);
        // This can happen only with a list that was given, since a derived one contains every
        // target.
        if (index == made.elements.end()) {
          fail("scene " + tool_quoted(scene.name) + ": " + tool_quoted(effect.target) +
               " is not in its element list");
          return 0;
        }
        const u32 fx = b_.alloc(sizeof(SEAnimEffect_t));
        b_.w32(effects + 4 + 4 * u32(e), rel(fx));
        b_.w32(fx, u32(index - made.elements.begin()));
        if (effect.channels.empty()) continue;
        const u32 channels = b_.list(effect.channels.size());
        b_.w32(fx + 12, rel(channels));
        for (size_t c = 0; c < effect.channels.size(); ++c) {
          const ScreenChannelDesc& channel = effect.channels[c];
          const u32 ch = b_.alloc(sizeof(SEAnimControl_t));
          b_.w32(channels + 4 + 4 * u32(c), rel(ch));
          b_.w32(ch, channel.component);
          b_.w32(ch + 4, u32(channel.restart));
          b_.w32(ch + 16, channel.before);
          b_.w32(ch + 20, channel.after);
          if (channel.keys.empty()) continue;
          const u32 keys = b_.list(channel.keys.size());
          b_.w32(ch + 24, rel(keys));
          for (size_t k = 0; k < channel.keys.size(); ++k) {
            const ScreenKeyDesc& key = channel.keys[k];
            const u32 n = u32(key.values.size());
            // Each of the n components needs three floats: value, incoming and outgoing tangent,
            // 12 bytes in all. They are stored as three runs from offset 32: with n = 3 the values
            // start at 32, the incoming tangents at 44 and the outgoing ones at 56, and the count
            // word at 28 is 9.
            const u32 at_key = b_.alloc(sizeof(SEAnimKey_t) + 12 * n);
            b_.w32(keys + 4 + 4 * u32(k), rel(at_key));
            b_.w32(at_key, u32(key.time));
            b_.w32(at_key + 4, key.flags);
            b_.wf(at_key + 8, key.ease_in);
            b_.wf(at_key + 12, key.ease_out);
            b_.w32(at_key + 28, 3 * n);
            for (u32 i = 0; i < n; ++i) {
              b_.wf(at_key + 32 + 4 * i, key.values[i]);
              // Tangents may be given for fewer components than there are values; the rest become
              // zero.
              b_.wf(at_key + 32 + 4 * (n + i), i < key.in.size() ? key.in[i] : 0.0f);
              b_.wf(at_key + 32 + 4 * (2 * n + i), i < key.out.size() ? key.out[i] : 0.0f);
            }
          }
        }
      }
    }
  }
  if (!made.elements.empty()) {
    const u32 elements = b_.list(made.elements.size());
    b_.w32(r + 16, rel(elements));
    for (size_t i = 0; i < made.elements.size(); ++i) {
      // All nodes of the screen are written by now, so a name not found here does not exist in it.
      const u32 target = Node(made.elements[i]);
      if (!error_->empty()) return 0;
      b_.w32(elements + 4 + 4 * u32(i), rel(target));
    }
  }
  // For data of an earlier screen the difference is negative and wraps: data at 0x100 seen from a
  // screen at 0x400 gives 0xFFFFFD00, and adding 0x400 in 32 bits leads back to 0x100.
  b_.w32(r + 20, rel(made.data));
  // Registered only after the scene is complete, so a scene cannot share itself. Unnamed scenes
  // are not registered and cannot be shared.
  if (!scene.name.empty() && !scenes_.emplace(scene.name, made).second) {
    fail("two scenes are named " + tool_quoted(scene.name));
    return 0;
  }
  scene_records_[scene.name] = r;
  return r;
}

// Writes one line for each text. Language "en", key "OK" and text "Hi" give
// "Strings/en/OK/0x00480x0069". The output is assigned only when all texts have passed the checks.
bool write_strings(const std::vector<ScreenTextDesc>& texts, std::vector<u8>* out,
                   std::string* error) {
  std::string block;
  for (const ScreenTextDesc& t : texts) {
    // A line feed would end the entry early, and a slash in the language would shift the key. A
    // key may hold slashes: the groups after it have none, so the last slash of the line ends the
    // key.
    if (t.language.find_first_of("/\n") != std::string::npos ||
        t.key.find('\n') != std::string::npos) {
      *error = "text " + tool_quoted(t.key) + ": a language or key holds a line feed or a " +
               "language holds \"/\"";
      return false;
    }
    if (t.text.find('\0') != std::string::npos) {
      *error = "text " + tool_quoted(t.key) + " holds a zero byte";
      return false;
    }
    block += "Strings/" + t.language + "/" + t.key + "/";
    // The unsigned type keeps bytes above 127 from being sign-extended, so 0xE9 prints as 0x00E9.
    // Each byte gets its own group, and a character of two bytes in UTF-8 therefore yields two.
    // Six characters and the NUL fit in the buffer of 8.
    for (unsigned char c : t.text) {
      char group[8];
      std::snprintf(group, sizeof group, "0x%04X", c);
      block += group;
    }
    block += "\n";
  }
  out->assign(block.begin(), block.end());
  return true;
}

}  // namespace

// Builds the whole set in one block and hands it over only at the end, so after a fault both
// outputs are empty. `map` may be null; otherwise it receives the block offsets of named nodes and
// scenes under "screen/name".
bool screen_write(const ScreenSetDesc& desc, std::vector<u8>* screen, std::vector<u8>* strings,
                  std::string* error, ScreenWriteMap* map) {
  error->clear();
  screen->clear();
  strings->clear();
  Block b;
  const u32 count = u32(desc.screens.size());
  // This first allocation lies at offset 0, which the fixed writes below rely on. The words for
  // the screen names follow the set record directly. Offsets at this level count from the start of
  // the block, not from a screen record.
  b.alloc(sizeof(SESet_t) + 4 * count);
  b.w32(0, SE_MAGIC_SSET);
  b.w32(16, count);
  u32 table = 0;
  if (count) {
    table = b.alloc(4 * count);
    b.w32(8, table);
  }
  std::map<std::string, SceneMap> earlier;
  for (u32 i = 0; i < count; ++i) {
    const ScreenDesc& d = desc.screens[i];
    // Empty screens are registered too, so a repeated name is found whichever of the two is empty.
    if (earlier.count(d.name)) {
      *error = "two screens are named " + tool_quoted(d.name);
      return false;
    }
    b.w32(sizeof(SESet_t) + 4 * i, b.text(d.name));
    if (d.empty) {
      // Creates an entry without scenes. The screen's word in the table stays zero, while its name
      // is still written.
      earlier[d.name];
      continue;
    }
    ScreenBuilder builder(b, d, earlier, error);
    const u32 s = builder.Build();
    // The error string decides, not the returned offset.
    if (!error->empty()) return false;
    b.w32(table + 4 * i, s);
    // Kept for later screens, whose scenes may share this animation data.
    earlier[d.name] = builder.scenes();
    if (map) {
      for (const auto& [name, at] : builder.nodes()) map->records[d.name + "/" + name] = at;
      for (const auto& [name, at] : builder.scene_records()) map->records[d.name + "/" + name] = at;
    }
  }
  if (!write_strings(desc.texts, strings, error)) return false;
  *screen = std::move(b.bytes);
  return true;
}

// ---- The text form ------------------------------------------------------------------------------
namespace {

// Splits a line into words; a word in double quotes may hold spaces and the escapes \" \\ \n
// \t and \xNN; # starts a comment outside quotes.
bool split(const std::string& line, std::vector<std::string>* words, std::string* why) {
  // On a fault the comma expression stores the reason and yields false. Quoted and bare words look
  // the same to the caller, which sees only their text.
  words->clear();
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == '#') {
      break;
    } else if (c == '"') {
      std::string w;
      // Starts behind the opening quote and stops on the closing one, which is skipped after the
      // loop. The text has to end on its own line.
      for (++i;; ++i) {
        if (i >= line.size()) return *why = "a quoted text does not end", false;
        if (line[i] == '"') break;
        if (line[i] != '\\') {
          w += line[i];
          continue;
        }
        if (++i >= line.size()) return *why = "a quoted text ends in \\", false;
        switch (line[i]) {
          case 'n': w += '\n'; break;
          case 't': w += '\t'; break;
          case 'x': {
            // `i` stands on the x, so both digits must lie at i + 1 and i + 2 within the line:
            // \x41 adds "A".
            if (i + 2 >= line.size() || !std::isxdigit(u8(line[i + 1])) ||
                !std::isxdigit(u8(line[i + 2])))
              return *why = "\\x takes two hexadecimal digits", false;
            w += char(std::stoi(line.substr(i + 1, 2), nullptr, 16));
            i += 2;
            break;
          }
          // Any other escaped character stands for itself, which covers \" and \\.
          default: w += line[i]; break;
        }
      }
      ++i;
      // Pushed even when empty, so "" counts as a word and can serve as an argument.
      words->push_back(w);
    } else {
      // A bare word runs to the next blank. A # or a quote inside it is part of the word: a#b is
      // one word, and only a # where a word would begin starts a comment.
      const size_t end = line.find_first_of(" \t\r", i);
      words->push_back(line.substr(i, end == std::string::npos ? std::string::npos : end - i));
      i = end == std::string::npos ? line.size() : end;
    }
  }
  return true;
}

struct Named {
  const char* name;
  u32 value;
};
const Named kComponents[] = {{"position", 0},      {"pivot", 5},    {"rotation", 6},
                             {"scale", 7},         {"visible", 20}, {"color_scale", 21},
                             {"color_offset", 22}, {"event", 23},   {"enabled", 24}};
const Named kBehaviours[] = {{"hold", 0}, {"cycle", 2}};
const Named kParamTypes[] = {{"int", SCREEN_PARAM_INT},          {"float", SCREEN_PARAM_FLOAT},
                             {"bool", SCREEN_PARAM_BOOL},        {"color", SCREEN_PARAM_COLOR},
                             {"string", SCREEN_PARAM_TEXT},      {"node", SCREEN_PARAM_NODE},
                             {"object", SCREEN_PARAM_OBJECT},    {"screen", SCREEN_PARAM_SCREEN},
                             {"resource", SCREEN_PARAM_RESOURCE}};

// Reads the text line by line into the description. A stack holds the open blocks, and the
// innermost decides which statements a line may hold. Errors are collected with file and line and
// reading goes on, so one run can report several.
class Parser {
 public:
  Parser(const std::string& filename, ScreenSetDesc* desc, std::string* errors)
      : filename_(filename), desc_(desc), errors_(errors) {}
  void Line(const std::string& line);
  void Finish();

 private:
  enum Kind { SCREEN, NODE, POLY, EVENT, ACTION, SCENE, TRACK, EFFECT, CHANNEL };
  struct Context {
    Kind kind;
    // Points at the description being filled; its type follows from `kind`, and at<T>() casts
    // without a check. Most targets are the last element of a vector. They stay valid because a
    // vector grows only while its owner is the innermost block, when no pointer to its elements is
    // on the stack.
    void* at;
    int line;
  };
  static const char* kind_name(Kind k) {
    // Indexed by Kind, so the two orders must match. A NODE is called "object" even when it was
    // opened as a group.
    static const char* const names[] = {"screen", "object", "poly",   "event",  "action",
                                        "scene",  "track",  "effect", "channel"};
    return names[k];
  }

  void error(const std::string& what) {
    *errors_ += filename_ + ":" + std::to_string(line_) + ": " + what + "\n";
  }
  // n counts the statement's own word, so need(2, ...) asks for one argument.
  bool need(size_t n, const char* usage) {
    if (w_.size() >= n) return true;
    error(tool_quoted(w_[0]) + " takes " + usage);
    return false;
  }
  bool integer(const std::string& s, s64 lo, s64 hi, s64* out) {
    char* end = nullptr;
    // Base 0 accepts decimal, 0x for hexadecimal and a leading 0 for octal: "0x10" is 16 and "010"
    // is 8. Anything left over after the number is refused, and values too large for the type are
    // clamped by strtoll to its limits, which lie outside the ranges used here.
    const long long v = std::strtoll(s.c_str(), &end, 0);
    if (s.empty() || *end || v < lo || v > hi) {
      error(tool_quoted(s) + " is not a whole number from " + std::to_string(lo) + " to " +
            std::to_string(hi));
      return false;
    }
    *out = v;
    return true;
  }
  bool u32_word(const std::string& s, u32* out) {
    s64 v;
    // Accepts signed and unsigned spellings of a 32-bit word: -1 and 0xFFFFFFFF give the same
    // bits.
    if (!integer(s, -0x80000000ll, 0xFFFFFFFFll, &v)) return false;
    *out = u32(v);
    return true;
  }
  bool number(const std::string& s, f32* out) {
    char* end = nullptr;
    *out = std::strtof(s.c_str(), &end);
    if (s.empty() || *end) return error(tool_quoted(s) + " is not a number"), false;
    return true;
  }
  // n numbers from word i on.
  bool numbers(size_t i, int n, f32* out) {
    // The word before i is the keyword quoted in the message, so i must be at least 1.
    if (i + n > w_.size())
      return error(tool_quoted(w_[i - 1]) + " takes " + std::to_string(n) + " numbers"), false;
    for (int k = 0; k < n; ++k)
      if (!number(w_[i + k], &out[k])) return false;
    return true;
  }
  bool bytes(size_t i, int n, u8* out) {
    if (i + n > w_.size())
      return error(tool_quoted(w_[i - 1]) + " takes " + std::to_string(n) + " values"), false;
    for (int k = 0; k < n; ++k) {
      s64 v;
      if (!integer(w_[i + k], 0, 255, &v)) return false;
      out[k] = u8(v);
    }
    return true;
  }
  bool code(const std::string& s, u32* out) {
    // Packs the first character into the top byte, so the big-endian block shows the code in
    // reading order: "ABCD" becomes 0x41424344.
    if (s.size() != 4) return error(tool_quoted(s) + " is not four characters"), false;
    *out = u32(u8(s[0])) << 24 | u32(u8(s[1])) << 16 | u32(u8(s[2])) << 8 | u8(s[3]);
    return true;
  }
  bool named(const std::string& s, const Named* table, size_t n, u32* out) {
    // A word that is not in the table may still be a number, so values without a name can be
    // written too.
    for (size_t i = 0; i < n; ++i)
      if (s == table[i].name) return *out = table[i].value, true;
    return u32_word(s, out);
  }
  bool Params(size_t i, std::vector<ScreenParamDesc>* params);
  void Node(ScreenNodeDesc* parent);
  bool ObjectFlags(size_t i, ScreenNodeDesc* n);
  void Transform(ScreenNodeDesc* n);
  void Key(ScreenChannelDesc* channel);

  Context& top() { return stack_.back(); }
  template <class T>
  T* at() {
    return static_cast<T*>(top().at);
  }
  void push(Kind k, void* at) { stack_.push_back({k, at, line_}); }

  std::string filename_;
  ScreenSetDesc* desc_;
  std::string* errors_;
  int line_ = 0;
  std::vector<std::string> w_;
  std::vector<Context> stack_;
  int corners_ = 0;          // of the poly being read
  bool root_given_ = false;  // by the screen being read
};

bool Parser::Params(size_t i, std::vector<ScreenParamDesc>* params) {
  while (i < w_.size()) {
    ScreenParamDesc p;
    const std::string& type = w_[i];
    // Checked against the table first because named() would also accept a plain number as the
    // type; numeric types have to be announced by "raw".
    if (type != "raw" && !std::any_of(std::begin(kParamTypes), std::end(kParamTypes),
                                      [&](const Named& n) { return type == n.name; }))
      return error("unknown parameter type " + tool_quoted(type) +
                   " (int, float, bool, color, string, node, object, screen, resource, raw)"),
             false;
    if (type != "raw") named(type, kParamTypes, std::size(kParamTypes), &p.type);
    if (type == "raw") {
      if (!need(i + 3, "a type and a value") || !u32_word(w_[i + 1], &p.type) ||
          !u32_word(w_[i + 2], &p.value))
        return false;
      i += 3;
    } else if (i + 1 >= w_.size()) {
      // Also makes sure that w_[i + 1] exists for the cases below.
      return error(tool_quoted(type) + " takes a value"), false;
    } else if (p.type == SCREEN_PARAM_COLOR) {
      u8 c[4];
      if (!bytes(i + 1, 4, c)) return false;
      // Red ends up in the top byte: 255 128 0 255 becomes 0xFF8000FF. The step of 5 covers the
      // type and its four numbers.
      p.value = u32(c[0]) << 24 | u32(c[1]) << 16 | u32(c[2]) << 8 | c[3];
      i += 5;
    } else {
      const std::string& v = w_[i + 1];
      if (p.type == SCREEN_PARAM_TEXT || p.type == SCREEN_PARAM_SCREEN) {
        p.text = v;
      } else if (p.type == SCREEN_PARAM_NODE || p.type == SCREEN_PARAM_OBJECT) {
        p.node = v;
      } else if (p.type == SCREEN_PARAM_FLOAT) {
        f32 f;
        if (!number(v, &f)) return false;
        // The value is kept as its bit pattern, as the writer stores a plain word: 1.0 becomes
        // 0x3F800000.
        p.value = std::bit_cast<u32>(f);
      } else if (p.type == SCREEN_PARAM_BOOL) {
        if (v != "0" && v != "1" && v != "true" && v != "false")
          return error(tool_quoted(v) + " is not a boolean (0, 1, true, false)"), false;
        p.value = v == "1" || v == "true";
      } else if (!u32_word(v, &p.value)) {
        return false;
      }
      i += 2;
    }
    params->push_back(p);
  }
  return true;
}

bool Parser::ObjectFlags(size_t i, ScreenNodeDesc* n) {
  for (; i < w_.size(); ++i) {
    // The words only clear bits; all other flags keep the description's defaults.
    if (w_[i] == "hidden")
      n->flags &= ~SE_OBJECT_DRAWS;
    else if (w_[i] == "disabled")
      n->flags &= ~SE_OBJECT_ENABLED;
    else
      return error("an object takes \"hidden\" or \"disabled\", not " + tool_quoted(w_[i])), false;
  }
  return true;
}

void Parser::Transform(ScreenNodeDesc* n) {
  n->has_transform = true;
  ScreenTransformDesc& t = n->transform;
  for (size_t i = 1; i < w_.size();) {
    const std::string& k = w_[i];
    // Picks the array to fill; keys that are not mentioned keep their present values.
    f32* to = k == "rotation"       ? t.rotation
              : k == "scale"        ? t.scale
              : k == "position"     ? t.position
              : k == "pivot"        ? t.pivot
              : k == "color_scale"  ? t.color_scale
              : k == "color_offset" ? t.color_offset
                                    : nullptr;
    if (!to) return error("unknown transform key " + tool_quoted(k));
    // The two colour keys take four numbers and the others three, told apart by the prefix
    // "color".
    const int n_values = k.rfind("color", 0) == 0 ? 4 : 3;
    if (!numbers(i + 1, n_values, to)) return;
    i += 1 + n_values;
  }
}

// An element or child object line inside an object; pushes what takes a block.
void Parser::Node(ScreenNodeDesc* parent) {
  const std::string& head = w_[0];
  ScreenNodeDesc n;
  if (!need(2, "a name")) return;
  n.name = w_[1];
  if (head == "object" || head == "group") {
    n.kind = head == "object" ? ScreenNodeDesc::OBJECT : ScreenNodeDesc::GROUP;
    if (!ObjectFlags(2, &n)) return;
    parent->children.push_back(n);
    // Has to point at the copy stored in the parent, since `n` is local; the lines of the block
    // fill that copy.
    return push(NODE, &parent->children.back());
  }
  if (head == "text") {
    n.kind = ScreenNodeDesc::TEXT;
    for (size_t i = 2; i < w_.size();) {
      const std::string& k = w_[i];
      // A key or font without a value fails this test and ends in the error below.
      if ((k == "key" || k == "font") && i + 1 < w_.size()) {
        (k == "key" ? n.key : n.font) = w_[i + 1];
        i += 2;
      } else if (k == "at") {
        f32 v[2];
        if (!numbers(i + 1, 2, v)) return;
        n.x = v[0], n.y = v[1];
        i += 3;
      } else if (k == "box") {
        f32 v[2];
        if (!numbers(i + 1, 2, v)) return;
        n.width = v[0], n.height = v[1];
        i += 3;
      } else if (k == "color") {
        if (!bytes(i + 1, 4, n.color)) return;
        i += 5;
      } else if (k == "align") {
        if (!bytes(i + 1, 2, n.align)) return;
        i += 3;
      } else {
        return error("a text takes key, font, at, box, color and align, not " + tool_quoted(k));
      }
    }
  } else if (head == "poly") {
    n.kind = ScreenNodeDesc::POLY;
    for (size_t i = 2; i < w_.size(); ++i) {
      if (w_[i] == "repeat") {
        n.poly_flags |= SE_POLY_REPEAT;
      } else if (w_[i] == "texture" && i + 1 < w_.size()) {
        n.texture = w_[++i];
      } else {
        return error("a poly takes texture and repeat, not " + tool_quoted(w_[i]));
      }
    }
    parent->children.push_back(n);
    // One counter is enough, because no other block can open inside a poly.
    corners_ = 0;
    return push(POLY, &parent->children.back());
  } else if (head == "particle") {
    n.kind = ScreenNodeDesc::PARTICLE;
    s64 effect;
    // Seven words make w_[2] and w_[4] readable; the eighth, Z, is demanded by the call of numbers
    // below.
    if (!need(7, "a name, effect ID and at X Y Z") || w_[2] != "effect" || w_[4] != "at")
      return error("usage: particle NAME effect ID at X Y Z");
    if (!integer(w_[3], 0, 0xFFFFFFFFll, &effect) || !numbers(5, 3, n.position)) return;
    n.effect = u32(effect);
  } else if (head == "model") {
    if (!need(3, "a name and the model's name")) return;
    n.kind = ScreenNodeDesc::MODEL;
    n.model = w_[2];
  } else if (head == "element") {
    if (!need(3, "a name and a four-character tag") || !code(w_[2], &n.tag)) return;
    n.kind = ScreenNodeDesc::OTHER;
  } else {
    return error("unknown statement " + tool_quoted(head) + " in an object");
  }
  // Reached by the elements that fit on one line; they open no block and take no "end".
  parent->children.push_back(n);
}

void Parser::Key(ScreenChannelDesc* channel) {
  ScreenKeyDesc key;
  s64 time;
  if (!need(2, "a time") || !integer(w_[1], -0x80000000ll, 0x7FFFFFFF, &time)) return;
  key.time = s32(time);
  // The list that bare numbers go to. "values", "in" and "out" select it; the other keywords reset
  // it, so a stray number after them is an error.
  std::vector<f32>* into = nullptr;
  for (size_t i = 2; i < w_.size(); ++i) {
    const std::string& k = w_[i];
    if (k == "linear" || k == "step" || k == "hermite") {
      // Hermite is the absence of both flags and adds none.
      key.flags |= k == "linear" ? SE_KEY_LINEAR : k == "step" ? SE_KEY_STEP : 0;
      into = nullptr;
    } else if (k == "ease") {
      f32 v[2];
      if (!numbers(i + 1, 2, v)) return;
      key.ease_in = v[0], key.ease_out = v[1];
      // Passes over the two numbers; the loop's own step passes over the keyword.
      i += 2;
      into = nullptr;
    } else if (k == "values" || k == "in" || k == "out") {
      into = k == "values" ? &key.values : k == "in" ? &key.in : &key.out;
    } else if (into) {
      f32 v;
      if (!number(k, &v)) return;
      into->push_back(v);
    } else {
      return error("a key takes linear, step, hermite, ease, values, in and out, not " +
                   tool_quoted(k));
    }
  }
  const size_t n = key.values.size();
  if (n < 1 || n > SE_KEY_MAX_COMPONENTS) return error("a key takes one to four values");
  if (key.in.size() > n || key.out.size() > n)
    return error("a key's tangents have more components than its values");
  // All keys of a channel must have the same number of components; the first one sets it.
  if (!channel->keys.empty() && channel->keys[0].values.size() != n)
    return error("every key of a channel takes as many values as its first");
  channel->keys.push_back(key);
}

void Parser::Line(const std::string& raw) {
  // Counted before anything can return, so blank and faulty lines keep the numbers right.
  ++line_;
  std::string why;
  if (!split(raw, &w_, &why)) return error(why);
  if (w_.empty()) return;
  const std::string& head = w_[0];
  if (head == "end") {
    if (stack_.empty()) return error("\"end\" without a block to end");
    // The block is closed even after this error, so the lines that follow are read in the right
    // context.
    if (top().kind == POLY && corners_ != 4) error("a poly takes four corners");
    stack_.pop_back();
    return;
  }
  if (stack_.empty()) {
    if (head == "string") {
      if (!need(4, "a language, a key and a text")) return;
      desc_->texts.push_back({w_[1], w_[2], w_[3]});
    } else if (head == "screen") {
      if (!need(2, "a name")) return;
      desc_->screens.push_back({});
      ScreenDesc& s = desc_->screens.back();
      s.name = w_[1];
      // An empty screen opens no block, so it has no "end".
      if (w_.size() == 3 && w_[2] == "empty") {
        s.empty = true;
        return;
      }
      if (w_.size() > 2) return error("a screen takes a name and \"empty\"");
      root_given_ = false;
      push(SCREEN, &s);
    } else {
      error("expected \"string\" or \"screen\", not " + tool_quoted(head));
    }
    return;
  }
  switch (top().kind) {
    case SCREEN: {
      auto* s = at<ScreenDesc>();
      if (head == "object" || head == "group") {
        if (!need(2, "a name")) return;
        if (root_given_) return error("a screen has one root object");
        root_given_ = true;
        s->root.kind = head == "object" ? ScreenNodeDesc::OBJECT : ScreenNodeDesc::GROUP;
        s->root.name = w_[1];
        if (!ObjectFlags(2, &s->root)) return;
        return push(NODE, &s->root);
      }
      if (head != "scene")
        return error("a screen holds an object and scenes, not " + tool_quoted(head));
      if (!need(2, "a name")) return;
      ScreenSceneDesc scene;
      scene.name = w_[1];
      for (size_t i = 2; i < w_.size(); ++i) {
        if (w_[i] == "share" && i + 1 < w_.size()) {
          scene.share = w_[++i];
        } else if (w_[i] == "from" && i + 1 < w_.size()) {
          scene.share_screen = w_[++i];
        } else if (w_[i] == "elements") {
          // Takes the rest of the line, so share and from must come before it; after it they would
          // be read as element names.
          scene.elements.assign(w_.begin() + i + 1, w_.end());
          break;
        } else {
          return error("a scene takes share, from and elements, not " + tool_quoted(w_[i]));
        }
      }
      s->scenes.push_back(scene);
      return push(SCENE, &s->scenes.back());
    }
    case NODE: {
      auto* n = at<ScreenNodeDesc>();
      if (head == "transform") return Transform(n);
      if (head == "control") {
        if (!need(2, "a four-character code") || !code(w_[1], &n->control_code)) return;
        n->has_control = true;
        // The result can be ignored, as Params has already reported any fault and a control opens
        // no block.
        Params(2, &n->control_params);
        return;
      }
      if (head == "event") {
        u32 id;
        if (!need(2, "an id") || !u32_word(w_[1], &id)) return;
        n->events.push_back({id, {}});
        return push(EVENT, &n->events.back());
      }
      return Node(n);
    }
    case POLY: {
      auto* n = at<ScreenNodeDesc>();
      if (head != "corner") return error("a poly holds corners, not " + tool_quoted(head));
      if (corners_ == 4) return error("a poly takes four corners");
      ScreenCornerDesc& c = n->corners[corners_];
      f32 v[5];
      if (!numbers(1, 5, v)) return;
      c.x = v[0], c.y = v[1], c.z = v[2], c.u = v[3], c.v = v[4];
      // The colour is optional; without it the corner keeps its default.
      if (w_.size() > 6) {
        if (w_[6] != "color" || !bytes(7, 4, c.color))
          return error("a corner's colour is \"color R G B A\"");
      }
      ++corners_;
      return;
    }
    case EVENT:
    case ACTION: {
      if (head != "action") return error("expected an action, not " + tool_quoted(head));
      ScreenActionDesc a;
      if (!need(2, "an id") || !u32_word(w_[1], &a.id)) return;
      // A final "do" opens a block of sub-actions. It is removed before Params runs, which would
      // otherwise take it for a parameter type.
      const bool block = w_.back() == "do";
      if (block) w_.pop_back();
      if (!Params(2, &a.params)) return;
      // The same statement serves both levels: inside an event it adds a top-level action, inside
      // an action a sub-action, so nesting can go to any depth.
      auto& list =
          top().kind == EVENT ? at<ScreenEventDesc>()->actions : at<ScreenActionDesc>()->subs;
      list.push_back(a);
      if (block) push(ACTION, &list.back());
      return;
    }
    case SCENE: {
      s64 start;
      if (head != "track") return error("a scene holds tracks, not " + tool_quoted(head));
      if (!need(2, "a start time") || !integer(w_[1], -0x80000000ll, 0x7FFFFFFF, &start)) return;
      auto* scene = at<ScreenSceneDesc>();
      scene->tracks.push_back({s32(start), {}});
      return push(TRACK, &scene->tracks.back());
    }
    case TRACK: {
      if (head != "effect") return error("a track holds effects, not " + tool_quoted(head));
      if (!need(2, "a target")) return;
      auto* track = at<ScreenTrackDesc>();
      track->effects.push_back({w_[1], {}});
      return push(EFFECT, &track->effects.back());
    }
    case EFFECT: {
      if (head != "channel") return error("an effect holds channels, not " + tool_quoted(head));
      ScreenChannelDesc c;
      if (!need(2, "a component") ||
          !named(w_[1], kComponents, std::size(kComponents), &c.component))
        return;
      // Options come in pairs, and a keyword left without its value is refused before it is looked
      // at.
      for (size_t i = 2; i < w_.size(); i += 2) {
        if (i + 1 >= w_.size())
          return error("a channel takes before, after and restart, each with a value");
        const std::string& k = w_[i];
        if (k == "before" || k == "after") {
          if (!named(w_[i + 1], kBehaviours, std::size(kBehaviours),
                     k == "before" ? &c.before : &c.after))
            return;
        } else if (k == "restart") {
          u32 v;
          if (!u32_word(w_[i + 1], &v)) return;
          // Read as a word and converted, so -1 passes through as 0xFFFFFFFF and becomes -1 again.
          c.restart = s32(v);
        } else {
          return error("a channel takes before, after and restart, not " + tool_quoted(k));
        }
      }
      auto* effect = at<ScreenEffectDesc>();
      effect->channels.push_back(c);
      return push(CHANNEL, &effect->channels.back());
    }
    case CHANNEL:
      if (head != "key") return error("a channel holds keys, not " + tool_quoted(head));
      return Key(at<ScreenChannelDesc>());
  }
}

void Parser::Finish() {
  // Blocks still open are reported at the line that opened them, outermost first.
  for (const Context& c : stack_)
    *errors_ += filename_ + ":" + std::to_string(c.line) + ": this " + kind_name(c.kind) +
                " has no \"end\"\n";
}

}  // namespace

bool screen_parse(const std::string& text, const std::string& filename, ScreenSetDesc* desc,
                  std::string* errors) {
  *desc = {};
  errors->clear();
  Parser parser(filename, desc, errors);
  std::istringstream in(text);
  // The parser holds pointers into *desc between lines, so nothing else may change it during this
  // loop. A carriage return left by getline is skipped by split as a blank.
  for (std::string line; std::getline(in, line);) parser.Line(line);
  parser.Finish();
  return errors->empty();
}

bool screen_build_file(const std::string& in_path, const std::string& screen_path,
                       const std::string& strings_path) {
  std::vector<u8> bytes;
  std::string error;
  if (!bundle_read_file(in_path, bytes, error)) {
    std::fprintf(stderr, "screentool: %s\n", tool_printable(error).c_str());
    return false;
  }
  ScreenSetDesc desc;
  std::string errors;
  std::vector<u8> screen, strings;
  // The writer runs only when parsing found no error, which matters because it clears the error
  // string it shares with the parser.
  if (!screen_parse(std::string(bytes.begin(), bytes.end()), tool_printable(in_path), &desc,
                    &errors) ||
      !screen_write(desc, &screen, &strings, &errors)) {
    // The parser may have collected many lines; each gets the tool's prefix.
    std::istringstream lines(errors);
    for (std::string l; std::getline(lines, l);)
      std::fprintf(stderr, "screentool: %s\n", l.c_str());
    return false;
  }
  // Neither file is touched until both blocks have been built, so a faulty description leaves
  // existing output as it was.
  if (!bundle_write_file(screen_path, screen.data(), screen.size(), error) ||
      !bundle_write_file(strings_path, strings.data(), strings.size(), error)) {
    std::fprintf(stderr, "screentool: %s\n", error.c_str());
    return false;
  }
  return true;
}

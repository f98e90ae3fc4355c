// lightwriter.cpp -- light-definition blocks from their text form.

#include "tools/lightwriter.h"

#include <cstdio>
#include <cstring>
#include <sstream>

#include "scene/light/light.h"
#include "tools/bundle.h"
#include "tools/quoted.h"

namespace {

// Compiles a line-based text description of light sets into one big-endian binary block.
// light_build_file drives it: the file's text goes through light_parse into set descriptions,
// light_write turns those into bytes, and the output is written only if both succeed. light_parse
// gathers faults and reads on, while light_write stops at its first. Both hold a set to the same
// three lights, so a caller that builds its sets in code gets that check too.
constexpr size_t MAX_SETS = 64;
constexpr size_t LIGHTS_PER_SET = 3;

void be32(std::vector<u8>* out, u32 v) {
  for (int s = 24; s >= 0; s -= 8) out->push_back(u8(v >> s));
}
// Sends the float's bit pattern through be32, so 1.0 is stored as 3F 80 00 00 whatever the host's
// byte order.
void bef(std::vector<u8>* out, f32 f) {
  u32 v;
  std::memcpy(&v, &f, 4);
  be32(out, v);
}

struct type_name {
  const char* name;
  s32 type;
};
const type_name types[] = {{"ambient", LIGHT_DEF_AMBIENT},
                           {"point", LIGHT_DEF_POINT},
                           {"directional", LIGHT_DEF_DIRECTIONAL},
                           {"spot", LIGHT_DEF_SPOT},
                           {"softspot", LIGHT_DEF_SOFT_SPOT}};

// The keys each type takes, by the first letters of "color flags angles position radius cone".
bool type_takes(s32 type, const std::string& key) {
  if (key == "color") return true;
  if (type == LIGHT_DEF_AMBIENT) return false;
  if (key == "flags") return true;
  if (key == "angles") return type != LIGHT_DEF_POINT;
  if (key == "position" || key == "radius") return type != LIGHT_DEF_DIRECTIONAL;
  if (key == "cone") return type == LIGHT_DEF_SPOT || type == LIGHT_DEF_SOFT_SPOT;
  return false;
}

}  // namespace

bool light_write(const std::vector<LightSetDesc>& sets, std::vector<u8>* out, std::string* error) {
  out->clear();
  if (sets.empty() || sets.size() > MAX_SETS) {
    *error = "a block holds 1 to 64 light sets";
    return false;
  }
  std::vector<u8> defs;
  std::vector<u32> offsets;
  // Offsets count from the start of the block, so this must equal the bytes written ahead of the
  // definitions: three header words, then three offsets per set. With two sets that is 12 + 24 =
  // 36.
  const u32 first = u32(sizeof(light_block_header) + sets.size() * sizeof(light_set));
  for (const LightSetDesc& set : sets) {
    if (set.lights.size() > LIGHTS_PER_SET) {
      *error = "light set " + tool_quoted(set.name) + " holds more than three lights";
      return false;
    }
    for (size_t i = 0; i < LIGHTS_PER_SET; ++i) {
      if (i >= set.lights.size()) {
        // Unused slots still get an entry, which keeps every set the same length. Zero can't be
        // mistaken for a definition, since the header lies there.
        offsets.push_back(0);
        continue;
      }
      const LightDesc& l = set.lights[i];
      const u32 size = light_def_size(l.type);
      if (!size) {
        *error =
            "light set " + tool_quoted(set.name) + ": unknown light type " + std::to_string(l.type);
        return false;
      }
      offsets.push_back(first + u32(defs.size()));
      const size_t start = defs.size();
      be32(&defs, u32(l.type));
      be32(&defs, 0);  // no tracking process: code never comes from data
      be32(&defs, l.flags);
      for (f32 c : l.color) bef(&defs, c);
      switch (l.type) {
        case LIGHT_DEF_DIRECTIONAL:
          for (f32 a : l.angles) bef(&defs, a);
          break;
        // The field order differs by type: a point light has its radius before its position, a
        // spot light has it after position and angles. Keep each order as the loader's layout has
        // it.
        case LIGHT_DEF_POINT:
          bef(&defs, l.radius);
          for (f32 p : l.position) bef(&defs, p);
          break;
        case LIGHT_DEF_SPOT:
        case LIGHT_DEF_SOFT_SPOT:
          for (f32 p : l.position) bef(&defs, p);
          for (f32 a : l.angles) bef(&defs, a);
          bef(&defs, l.radius);
          bef(&defs, l.cone);
          break;
        default: break;
      }
      // Later offsets rest on the bytes really written, so a field added here but not to
      // light_def_size is caught at once. A spot light, for example, writes 28 common bytes and 32
      // of its own, 60 in all.
      if (defs.size() - start != size) {
        *error = "internal: a definition of type " + std::to_string(l.type) + " came out wrong";
        return false;
      }
    }
  }
  be32(out, LIGHT_BLOCK_MAGIC);
  be32(out, LIGHT_BLOCK_VERSION);
  be32(out, u32(sets.size()));
  for (u32 o : offsets) be32(out, o);
  out->insert(out->end(), defs.begin(), defs.end());
  return true;
}

// Each line stands alone except that a light joins the latest set. A faulty line adds a message
// and the loop goes on, so one run reports faults from many lines; within a light, the first bad
// key ends the line.
bool light_parse(const std::string& text, const std::string& filename,
                 std::vector<LightSetDesc>* sets, std::string* errors) {
  sets->clear();
  errors->clear();
  std::istringstream in(text);
  std::string line;
  int number = 0;
  auto fault = [&](const std::string& what) {
    *errors += filename + ":" + std::to_string(number) + ": " + what + "\n";
  };
  while (std::getline(in, line)) {
    ++number;
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string word;
    if (!(words >> word)) continue;
    if (word == "set") {
      LightSetDesc set;
      if (!(words >> set.name)) fault("a set needs a name");
      // A set without a name is kept even so, so that the lights below it don't raise faults of
      // their own.
      sets->push_back(set);
      continue;
    }
    if (word != "light") {
      fault("expected \"set\" or \"light\", not " + tool_quoted(word));
      continue;
    }
    if (sets->empty()) {
      fault("a light comes after a \"set\" line");
      continue;
    }
    LightDesc l;
    std::string type;
    words >> type;
    for (const type_name& t : types)
      if (type == t.name) l.type = t.type;
    // Type 0 means no table name matched, which also covers a line that ends right after "light".
    if (!l.type) {
      fault("unknown light type " + tool_quoted(type) +
            " (ambient, point, directional, spot, softspot)");
      continue;
    }
    bool ok = true;
    std::string key;
    while (ok && words >> key) {
      if (!type_takes(l.type, key)) {
        fault("a " + type + " light takes no " + tool_quoted(key));
        ok = false;
        break;
      }
      auto floats = [&](f32* v, int n) {
        for (int i = 0; i < n; ++i)
          if (!(words >> v[i])) return false;
        return true;
      };
      if (key == "color") {
        ok = floats(l.color, 3);
        // An alpha may follow.
        const std::streampos at = words.tellg();
        // Read into a separate variable because a failed extraction stores 0, which would wipe out
        // the default alpha of 1. In "color 1 0 0 radius 5" the attempt fails on "radius";
        // clearing the stream and seeking back lets the loop read that word as the next key.
        f32 alpha;
        if (ok && words >> alpha) {
          l.color[3] = alpha;
        } else {
          words.clear();
          words.seekg(at);
        }
      } else if (key == "flags") {
        std::string v;
        ok = bool(words >> v);
        char* end = nullptr;
        // Base 0 accepts decimal, 0x hex and leading-zero octal, so 0x10 is 16. The end check
        // below refuses trailing characters, as in 12x.
        if (ok) l.flags = u32(std::strtoul(v.c_str(), &end, 0));
        ok = ok && end && !*end;
      } else if (key == "angles") {
        ok = floats(l.angles, 3);
      } else if (key == "position") {
        ok = floats(l.position, 3);
      } else if (key == "radius") {
        ok = floats(&l.radius, 1);
      } else {
        ok = floats(&l.cone, 1);
      }
      if (!ok) fault(tool_quoted(key) + " needs its numbers");
    }
    if (!ok) continue;
    if (sets->back().lights.size() == LIGHTS_PER_SET)
      fault("set " + tool_quoted(sets->back().name) + " already holds three lights");
    else
      sets->back().lights.push_back(l);
  }
  if (sets->empty() && errors->empty()) *errors = filename + ": no light set\n";
  return errors->empty();
}

bool light_build_file(const std::string& in_path, const std::string& out_path) {
  std::vector<u8> bytes;
  std::string error;
  if (!bundle_read_file(in_path, bytes, error)) {
    std::fprintf(stderr, "lighttool: %s\n", tool_printable(error).c_str());
    return false;
  }
  const std::string text(bytes.begin(), bytes.end());
  std::vector<LightSetDesc> sets;
  std::string errors;
  std::vector<u8> block;
  if (!light_parse(text, tool_printable(in_path), &sets, &errors) ||
      !light_write(sets, &block, &errors)) {
    std::fprintf(stderr, "lighttool: %s", errors.c_str());
    // Parse faults end in a newline already, but a message from light_write doesn't.
    if (!errors.empty() && errors.back() != '\n') std::fputc('\n', stderr);
    return false;
  }
  if (!bundle_write_file(out_path, block.data(), block.size(), error)) {
    std::fprintf(stderr, "lighttool: %s\n", error.c_str());
    return false;
  }
  return true;
}

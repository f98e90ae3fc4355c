// sectool.cpp -- the section tool: packs a plain-text manifest of models, textures, animated
// textures, animation blocks and data blocks into a 'SEC ' file, and lists a section's items.

#include <cstdio>
#include <cstring>
#include <sstream>

#include "platform/sdl/gx.h"
#include "tools/bundle.h"
#include "tools/quoted.h"
#include "tools/secwriter.h"
#include "tools/texture.h"

namespace {

// Turns a manifest, line by line, into items held in memory and writes them out as one section, or
// reads a section back and prints a table of its items. For packing, each line is split into words
// and handed to parse_line, which fills the one sec_file that all lines share; the output is
// written only after every line has been accepted. Items are appended in manifest order, so a
// line's place decides its item's index. The section line has to come before the items, and the
// first fault ends the run with a message on standard error.
const char* const USAGE =
    "usage: sectool pack MANIFEST -o OUT.sec   pack the items a manifest lists\n"
    "       sectool list FILE.sec              list a section's items\n"
    "       sectool --help\n"
    "\n"
    "A manifest holds one section. Paths are relative to the manifest; # starts a comment.\n"
    "  section art|anim FILE_ID\n"
    "  at INDEX                             the next item's index: empty items fill the gap\n"
    "  model NAME STREAM [FIRST LAST]       a clump stream; its texture ordinals (none: 0 -1)\n"
    "  texture NAME PNG FORMAT [ordinal] [mips N]\n"
    "                                       FORMAT: rgba8 rgb565 rgb5a3 i4 i8 ia4 ia8 cmpr\n"
    "  wiff NAME FRAMES FIRST [alpha]       an animated-texture header\n"
    "  reloc NAME FILE OFFSET...            a relocatable block over FILE's bytes\n"
    "  relocblock NAME FILE                 FILE is a whole relocatable block (a \"NAV\" item)\n"
    "  binary|collision|navigation|bloodpath|lights|anim NAME FILE\n";

// Returns 1 so that a caller can report and set the exit status in one return statement.
int fail(const std::string& message) {
  std::fprintf(stderr, "sectool: %s\n", tool_printable(message).c_str());
  return 1;
}

// The manifest's word selects a row; gx goes to the encoder, while rasterFormat and depth (bits
// per texel) go into the texture's header.
struct TextureFormat {
  const char* name;
  u32 gx;
  u32 rasterFormat;
  u8 depth;
};
// Some rows share a raster format and differ only in depth: i4, i8 and ia8 are all 0x0400, with
// depths 4, 8 and 16. A new row should keep the pair unique if the header is to tell the formats
// apart.
const TextureFormat texture_formats[] = {
    {"rgba8", GX_TF_RGBA8, 0x0500, 32},   {"rgb565", GX_TF_RGB565, 0x0200, 16},
    {"rgb5a3", GX_TF_RGB5A3, 0x0300, 16}, {"i4", GX_TF_I4, 0x0400, 4},
    {"i8", GX_TF_I8, 0x0400, 8},          {"ia4", GX_TF_IA4, 0x0300, 8},
    {"ia8", GX_TF_IA8, 0x0400, 16},       {"cmpr", GX_TF_CMPR, 0x0200, 4},
};
constexpr u32 RASTER_TEXTURE = 0x04, RASTER_MIPMAP = 0x8000;

// Base 0 lets the prefix choose the radix: "16", "0x10" and "020" all give 16. *out is written
// only on success, so a caller's default survives a bad word.
bool parse_u32(const std::string& word, u32* out) {
  char* end = nullptr;
  const unsigned long v = std::strtoul(word.c_str(), &end, 0);
  // An empty word needs its own test, because strtoul then stops on the terminator and *end alone
  // would accept it as 0.
  if (word.empty() || *end || v > 0xFFFFFFFFul) return false;
  *out = u32(v);
  return true;
}
bool parse_s32(const std::string& word, s32* out) {
  char* end = nullptr;
  const long v = std::strtol(word.c_str(), &end, 0);
  if (word.empty() || *end || v < -0x7FFFFFFFl - 1 || v > 0x7FFFFFFFl) return false;
  *out = s32(v);
  return true;
}

// One manifest line into an item (or the section line into file); a message when it is wrong.
bool parse_line(const std::vector<std::string>& w, const std::string& dir, sec_file& file,
                bool* has_section, std::string* err) {
  const std::string& verb = w[0];
  // n counts the verb itself but the message does not: need(3) on a short line reports "needs 2
  // words". It must run before w is indexed past the verb.
  auto need = [&](size_t n) {
    if (w.size() >= n) return true;
    *err = tool_quoted(verb) + " needs " + std::to_string(n - 1) + " words";
    return false;
  };
  // dir is empty or ends in a slash, so joining is plain concatenation; an absolute path is used
  // as it stands.
  auto path = [&](const std::string& p) { return p.size() && p[0] == '/' ? p : dir + p; };
  auto load = [&](const std::string& p, std::vector<u8>& out) {
    return bundle_read_file(path(p), out, *err);  // the message names the file and the reason
  };
  if (verb == "section") {
    if (!need(3)) return false;
    if ((w[1] != "art" && w[1] != "anim") || !parse_u32(w[2], &file.file_id)) {
      *err = "section: expected art or anim and a file id";
      return false;
    }
    file.art = w[1] == "art";
    *has_section = true;
    return true;
  }
  if (!*has_section) {
    *err = "the manifest must start with a section line";
    return false;
  }
  if (verb == "at") {
    // Items that code finds by art id keep their index however many items come before them.
    constexpr u32 MAX_INDEX = 0xFFFF;  // an art id's lower half
    u32 index = 0;
    // The index may equal the current count, which adds nothing, but may not go below it, since
    // placed items never move. With 3 items, "at 5" adds empty items at 3 and 4 and the next
    // line's item becomes 5, while "at 2" is refused.
    if (!need(2) || !parse_u32(w[1], &index) || index < file.items.size() || index > MAX_INDEX) {
      *err = "at: expected an item index from " + std::to_string(file.items.size()) + " to " +
             std::to_string(MAX_INDEX);
      return false;
    }
    while (file.items.size() < index) file.items.push_back(sec_data_item(SEC_KIND_BINARY, "", {}));
    return true;
  }
  std::vector<u8> bytes;
  if (verb == "model") {
    // The default range is empty, with last below first, and stands for a model without textures.
    s32 first = 0, last = -1;
    if (!need(3) || !load(w[2], bytes)) return false;
    if (w.size() >= 5 && (!parse_s32(w[3], &first) || !parse_s32(w[4], &last))) {
      *err = "model: the texture ordinals must be numbers";
      return false;
    }
    file.items.push_back(sec_model_item(w[1], first, last, bytes));
    return true;
  }
  if (verb == "texture") {
    if (!need(4)) return false;
    const TextureFormat* format = nullptr;
    for (const TextureFormat& f : texture_formats)
      if (w[3] == f.name) format = &f;
    if (!format) {
      *err = "texture: unknown format " + w[3];
      return false;
    }
    bool ordinal = false;
    u32 levels = 1;
    for (size_t i = 4; i < w.size(); ++i) {
      if (w[i] == "ordinal") {
        // The options may come in either order. "mips" consumes the word after it; without a valid
        // number there, "mips" itself is reported as the unexpected word.
        ordinal = true;
      } else if (w[i] == "mips" && i + 1 < w.size() && parse_u32(w[i + 1], &levels)) {
        ++i;
      } else {
        *err = "texture: unexpected word " + w[i];
        return false;
      }
    }
    std::vector<u8> rgba;
    u32 width = 0, height = 0;
    rww_native_texture t;
    // The order matters: the encoder runs only if the image was read, because it needs the decoded
    // pixels and their size. Either step leaves its own message in err.
    if (!png_read(path(w[2]).c_str(), rgba, &width, &height, err) ||
        !tex_encode(rgba.data(), width, height, format->gx, levels, t.image, err))
      return false;
    // Keeps the narrowing casts below from wrapping; a width of 65536 would otherwise be stored as
    // 0.
    if (width > 0xFFFF || height > 0xFFFF || levels > 255) {
      *err = "texture: too large";
      return false;
    }
    t.name = w[1];
    t.width = u16(width);
    t.height = u16(height);
    t.depth = format->depth;
    t.levels = u8(levels);
    // The three parts occupy separate bits. For example, cmpr with 4 levels gives 0x0200 | 0x04 |
    // 0x8000 = 0x8204, and with one level 0x0204.
    t.rasterFlags = format->rasterFormat | RASTER_TEXTURE | (levels > 1 ? RASTER_MIPMAP : 0);
    file.items.push_back(sec_texture_item(w[1], ordinal, t));
    return true;
  }
  if (verb == "wiff") {
    u32 frames = 0;
    s32 first = 0;
    if (!need(4) || !parse_u32(w[2], &frames) || !parse_s32(w[3], &first)) {
      // A message already set by need is more exact, so it is kept.
      if (err->empty()) *err = "wiff: expected a frame count and a first ordinal";
      return false;
    }
    file.items.push_back(sec_wiff_item(w[1], frames, first, w.size() > 4 && w[4] == "alpha"));
    return true;
  }
  if (verb == "reloc") {
    if (!need(3) || !load(w[2], bytes)) return false;
    // need(3) has passed, so the subtraction cannot wrap; a line without offsets gives an empty
    // list.
    std::vector<u32> offsets(w.size() - 3);
    for (size_t i = 3; i < w.size(); ++i)
      if (!parse_u32(w[i], &offsets[i - 3])) {
        *err = "reloc: offsets must be numbers";
        return false;
      }
    file.items.push_back(sec_relocatable_item(w[1], bytes, offsets));
    return true;
  }
  if (verb == "relocblock") {
    if (!need(3) || !load(w[2], bytes)) return false;
    // The item is built in place at the end of the list, so a failure has to take it off again
    // before returning.
    if (!sec_relocatable_block_item(w[1], bytes, &file.items.emplace_back(), err)) {
      file.items.pop_back();
      *err = "relocblock: " + *err;
      return false;
    }
    return true;
  }
  // Kinds whose file bytes become the item unchanged by this function; another such kind needs
  // only a row here and a word in the usage text.
  static const std::pair<const char*, u32> data_kinds[] = {
      {"binary", SEC_KIND_BINARY},         {"collision", SEC_KIND_COLLISION},
      {"navigation", SEC_KIND_NAVIGATION}, {"bloodpath", SEC_KIND_BLOODPATH},
      {"lights", SEC_KIND_LIGHTS},         {"anim", SEC_KIND_ANIMATION},
  };
  for (const auto& [word, kind] : data_kinds)
    if (verb == word) {
      if (!need(3) || !load(w[2], bytes)) return false;
      file.items.push_back(sec_data_item(kind, w[1], bytes));
      return true;
    }
  *err = "unknown item " + tool_quoted(verb);
  return false;
}

int pack(const std::string& manifest, const std::string& out_path) {
  std::vector<u8> text;
  std::string read_error;
  if (!bundle_read_file(manifest, text, read_error)) return fail(read_error);
  std::istringstream in(std::string(text.begin(), text.end()));
  const size_t slash = manifest.rfind('/');
  // Keeps the trailing slash: "art/set.txt" gives "art/", and a bare "set.txt" gives an empty
  // string, meaning the current directory.
  const std::string dir = slash == std::string::npos ? "" : manifest.substr(0, slash + 1);
  sec_file file;
  bool has_section = false;
  std::string line;
  // The count advances in the loop header, so blank and comment lines are counted too and messages
  // match the line an editor shows.
  for (int number = 1; std::getline(in, line); ++number) {
    // Without a "#", find returns npos and the whole line stays. The cut ignores word boundaries,
    // so names and paths cannot contain "#"; nor can they contain spaces, as there is no quoting.
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) continue;
    std::string err;
    if (!parse_line(w, dir, file, &has_section, &err))
      return fail(manifest + ":" + std::to_string(number) + ": " + err);
  }
  // Reached only when the manifest has nothing but blank lines and comments, since parse_line
  // rejects any other line that comes before the section.
  if (!has_section) return fail(manifest + ": no section line");
  std::vector<u8> bytes;
  std::string err;
  // The section is built wholly in memory first, so a faulty manifest leaves an existing output
  // file untouched.
  if (!sec_write(file, bytes, &err)) return fail(manifest + ": " + err);
  if (!bundle_write_file(out_path, bytes.data(), bytes.size(), err)) return fail(err);
  return 0;
}

// The first column is the item's index, counted from 0 as in the manifest's "at" line.
int list(const std::string& path) {
  std::vector<u8> bytes;
  std::string err;
  if (!bundle_read_file(path, bytes, err)) return fail(err);
  u32 file_id = 0;
  std::vector<sec_listed_item> items;
  if (!sec_list(bytes, &file_id, items, &err)) return fail(path + ": " + err);
  std::printf("%s: file id %u, %zu items\n", tool_printable(path).c_str(), file_id, items.size());
  for (size_t i = 0; i < items.size(); ++i)
    std::printf("%4zu  %-16s %-32s offset 0x%06x  %u bytes\n", i, sec_kind_name(items[i].kind),
                tool_printable(items[i].name).c_str(), items[i].offset, items[i].size);
  return 0;
}

}  // namespace

// Exits with 0 on success, 1 when a command fails and 2 when the command line is wrong.
int main(int argc, char** argv) {
  if (argc >= 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
    std::fputs(USAGE, stdout);
    return 0;
  }
  if (argc == 5 && !std::strcmp(argv[1], "pack") && !std::strcmp(argv[3], "-o"))
    return pack(argv[2], argv[4]);
  if (argc == 3 && !std::strcmp(argv[1], "list")) return list(argv[2]);
  // A known command with the wrong arguments skips this message and gets just the usage text; the
  // result of fail is dropped because the status here is 2.
  if (argc >= 2 && std::strcmp(argv[1], "pack") && std::strcmp(argv[1], "list"))
    fail("unknown command " + tool_quoted(argv[1]));
  std::fputs(USAGE, stderr);
  return 2;
}

// bundletool.cpp -- the bundle command-line program: packs the bundles of a manifest and writes
// the C++ records and tables that describe them; lists a packed bundle's directory.

#include "tools/bundle.h"
#include "tools/quoted.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

// Turns a text manifest into packed bundle images plus a generated C++ header and source, or
// prints the directory of one packed image. The first argument picks the command, whose handler
// gets only the arguments after it. Packing runs from manifest text to members, image and rows;
// the rows of all bundles are kept until the end, since the tables are written from them in one
// go. The exit status is 0 for success, 1 for a failed operation and 2 for a usage fault.
const char kUsage[] =
    "usage: bundletool pack MANIFEST --out-dir DIR --header FILE.h --source FILE.cpp\n"
    "                  [--include NAME]   how the source includes the header\n"
    "       bundletool list BUNDLE.ssf\n"
    "       bundletool --help\n";

// Usage faults: the usage on standard error and status 2.
int usage_error() {
  std::fputs(kUsage, stderr);
  return 2;
}

// Each image is written as soon as it is packed, so a failure at a later bundle leaves the earlier
// images on disk. The header and source are touched only after every bundle has been written.
int pack(int argc, char** argv) {
  std::string manifest_path, out_dir, header, source, include;
  for (int i = 0; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the argument after an option and moves i past it, so the loop doesn't read the value
    // as an argument of its own. An option in last place has no value and makes this return false.
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    bool ok = true;
    if (a == "--out-dir")
      ok = value(out_dir);
    else if (a == "--header")
      ok = value(header);
    else if (a == "--source")
      ok = value(source);
    else if (a == "--include")
      ok = value(include);
    else if (a.size() > 1 && a[0] == '-')
      ok = false;
    else if (manifest_path.empty())
      manifest_path = a;
    else
      ok = false;
    if (!ok) {
      std::fprintf(stderr, "bundletool: bad argument %s\n", tool_quoted(a).c_str());
      return usage_error();
    }
  }
  if (manifest_path.empty() || out_dir.empty() || header.empty() || source.empty())
    return usage_error();
  // With --header gen/tables.h and no --include, the source includes "tables.h".
  if (include.empty()) include = std::filesystem::path(header).filename().string();

  std::string error;
  std::vector<u8> text;
  if (!bundle_read_file(manifest_path, text, error)) {
    std::fprintf(stderr, "bundletool: %s\n", error.c_str());
    return 1;
  }
  Manifest manifest;
  if (!manifest_parse(std::string(text.begin(), text.end()), manifest_path, manifest, error)) {
    std::fprintf(stderr, "bundletool: %s\n", error.c_str());
    return 1;
  }

  // Sources are found from the manifest's folder, not the working directory. A bare manifest name
  // has an empty parent, which leaves m.source as it stands.
  std::filesystem::path root = std::filesystem::path(manifest_path).parent_path();
  // The error code keeps create_directories from throwing; a folder that can't be used shows up
  // when a bundle is written into it.
  std::error_code ec;
  std::filesystem::create_directories(out_dir, ec);
  std::vector<std::vector<BundleRow>> all_rows;
  for (const ManifestBundle& b : manifest.bundles) {
    std::vector<BundleMember> members;
    for (const ManifestMember& m : b.members) {
      BundleMember bm{m.name, m.kind, {}};
      if (!bundle_read_file((root / m.source).string(), bm.data, error)) {
        std::fprintf(stderr, "bundletool: %s:%d: %s\n", manifest_path.c_str(), m.line,
                     error.c_str());
        return 1;
      }
      members.push_back(std::move(bm));
    }
    std::vector<u8> image;
    std::vector<BundleRow> rows;
    if (!bundle_pack(members, image, rows, error)) {
      std::fprintf(stderr, "bundletool: %s:%d: %s: %s\n", manifest_path.c_str(), b.line,
                   b.name.c_str(), error.c_str());
      return 1;
    }
    std::string out = (std::filesystem::path(out_dir) / b.name).string();
    if (!bundle_write_file(out, image.data(), image.size(), error)) {
      std::fprintf(stderr, "bundletool: %s\n", error.c_str());
      return 1;
    }
    // One push per bundle, in manifest order, keeps all_rows[i] matched to manifest.bundles[i], as
    // bundle_write_tables requires.
    all_rows.push_back(std::move(rows));
  }

  std::string note = "File records and bundle tables of " +
                     std::filesystem::path(manifest_path).filename().string() +
                     ", written by bundletool.";
  std::string header_text, source_text;
  // The chain stops at the first failure, so error holds that step's message and no later file is
  // written.
  if (!bundle_write_tables(manifest, all_rows, include, note, header_text, source_text, error) ||
      !bundle_write_file(header, header_text.data(), header_text.size(), error) ||
      !bundle_write_file(source, source_text.data(), source_text.size(), error)) {
    std::fprintf(stderr, "bundletool: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

int list(int argc, char** argv) {
  if (argc != 1) return usage_error();
  std::string error;
  std::vector<u8> image;
  std::vector<BundleRow> rows;
  if (!bundle_read_file(argv[0], image, error)) {  // its message names the file
    std::fprintf(stderr, "bundletool: %s\n", tool_printable(error).c_str());
    return 1;
  }
  // Unlike the read failure above, this message gets the file name put in front.
  if (!bundle_read_directory(image, rows, error)) {
    std::fprintf(stderr, "bundletool: %s: %s\n", tool_quoted(argv[0]).c_str(), error.c_str());
    return 1;
  }
  // A row with offset 0x800, length 0x1234 and kind 2 starts "0x00000800 0x00001234 2".
  for (const BundleRow& r : rows)
    std::printf("0x%08x 0x%08x %u %s\n", r.offset, r.length, r.kind, tool_quoted(r.name).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage_error();
  if (std::strcmp(argv[1], "pack") == 0) return pack(argc - 2, argv + 2);
  if (std::strcmp(argv[1], "list") == 0) return list(argc - 2, argv + 2);
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  std::fprintf(stderr, "bundletool: unknown command %s (pack, list or --help)\n",
               tool_quoted(argv[1]).c_str());
  return usage_error();
}

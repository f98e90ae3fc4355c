// bundle.h -- bundle (".ssf") packing, the plain-text bundle manifest, and the writer of the
// C++ source of the static file records and bundle tables that describe the packed bundles.
#pragma once

#include "platform/types.h"

#include <string>
#include <vector>

// File kinds of the file records (the same values the kernel's records hold).
enum BundleFileKind : u32 {
  BUNDLE_KIND_ART = 1,     // art section (".sec", also ".tpl" and ".bin" art files)
  BUNDLE_KIND_ANIM = 2,    // animation section (".sec")
  BUNDLE_KIND_SCRIPT = 3,  // compiled script (".rvb")
  BUNDLE_KIND_BUNDLE = 4,  // the bundle itself (".ssf")
};

// Members start at multiples of this many bytes; the directory fills the first sectors.
constexpr u32 BUNDLE_ALIGN = 0x800;
// The four bytes that open a bundle's directory.
constexpr u32 BUNDLE_DIR_MAGIC = 0x53534644;  // "SSFD"

struct BundleMember {
  std::string name;  // file name without directory, as the record names it
  u32 kind;          // BUNDLE_KIND_ART, _ANIM or _SCRIPT
  std::vector<u8> data;
};

// One member's place in a packed bundle.
struct BundleRow {
  std::string name;
  u32 kind;
  u32 offset;  // multiple of BUNDLE_ALIGN
  u32 length;
};

// Packs the members, in order, into a bundle image: a big-endian directory (magic, member count,
// then per member offset, length, kind and the name as 32 zero-padded bytes) in the first
// sectors, then each member at the next BUNDLE_ALIGN boundary, the gaps zero. Fills `rows` with
// each member's offset and length. Returns false with a message for an empty or bad name, a bad
// kind, a repeated name or an image that would exceed 4 GB.
bool bundle_pack(const std::vector<BundleMember>& members, std::vector<u8>& image,
                 std::vector<BundleRow>& rows, std::string& error);

// Reads the directory of a bundle image back into rows. Returns false with a message when the
// directory is damaged or a member lies outside the image.
bool bundle_read_directory(const std::vector<u8>& image, std::vector<BundleRow>& rows,
                           std::string& error);

// A bundle as a manifest lists it.
struct ManifestMember {
  std::string name;    // member name
  u32 kind;            // BUNDLE_KIND_ART, _ANIM or _SCRIPT
  std::string source;  // path of the file that goes in, relative to the manifest's folder
  int line;            // manifest line, for messages
};
struct ManifestBundle {
  std::string name;  // the bundle's file name, ending ".ssf"
  std::vector<ManifestMember> members;
  int line;
};
struct Manifest {
  std::vector<ManifestBundle> bundles;
};

// Parses a manifest. Each non-blank line that does not start with '#' is either
//   bundle NAME.ssf                  starts a bundle
//   art|anim|script NAME [SOURCE]    adds a member to the bundle above (SOURCE defaults to NAME)
// Names are plain file names (no '/', '\\' or "..", at most 63 characters). A member may appear
// in several bundles but always with the same kind and source. `where` names the manifest in
// messages, which read "where:line: what is wrong".
bool manifest_parse(const std::string& text, const std::string& where, Manifest& out,
                    std::string& error);

// The C++ identifier of a file's record: "sec_" for sections, "cmo_" for compiled scripts,
// "ssf_" for bundles, then the file's base name with any character that cannot stand in an
// identifier turned into '_'. The table of a bundle is named base name + "_file_table".
std::string bundle_record_identifier(const std::string& name, u32 kind);
std::string bundle_table_identifier(const std::string& bundle_name);

// Writes the header and the source of the records and tables of the packed bundles (rows[i]
// belongs to manifest.bundles[i]). A record listed in several bundles is defined once and points
// to the first bundle that lists it. `header_include` is how the source includes the header.
// Returns false with a message when two files would get the same identifier.
bool bundle_write_tables(const Manifest& manifest, const std::vector<std::vector<BundleRow>>& rows,
                         const std::string& header_include, const std::string& generator_note,
                         std::string& header_text, std::string& source_text, std::string& error);

// Reads a whole file / writes a whole file (through a temporary file and a rename). Return false
// with a message naming the path on failure.
bool bundle_read_file(const std::string& path, std::vector<u8>& data, std::string& error);
bool bundle_write_file(const std::string& path, const void* data, size_t size, std::string& error);

// bundle.cpp -- packs bundles, parses bundle manifests and writes the C++ source of the file
// records and bundle tables that match the packed files.

#include "tools/bundle.h"

#include "tools/quoted.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace {

constexpr u32 DIR_HEADER_BYTES = 8;  // magic, member count
constexpr u32 DIR_ENTRY_BYTES = 44;  // offset, length, kind, name[32]
constexpr u32 DIR_NAME_BYTES = 32;
constexpr size_t MAX_NAME_LENGTH = 63;

void put_be32(std::vector<u8>& out, size_t at, u32 v) {
  out[at] = u8(v >> 24);
  out[at + 1] = u8(v >> 16);
  out[at + 2] = u8(v >> 8);
  out[at + 3] = u8(v);
}

u32 get_be32(const std::vector<u8>& in, size_t at) {
  return (u32(in[at]) << 24) | (u32(in[at + 1]) << 16) | (u32(in[at + 2]) << 8) | u32(in[at + 3]);
}

u64 round_up(u64 v, u64 to) { return (v + to - 1) / to * to; }

// A name that may stand for a file inside a bundle: no directory part, nothing a path could
// climb out of, printable.
bool name_ok(const std::string& name, std::string& why) {
  if (name.empty()) {
    why = "empty name";
    return false;
  }
  if (name.size() > MAX_NAME_LENGTH) {
    why = "name " + tool_quoted(name) + " is longer than 63 characters";
    return false;
  }
  if (name == "." || name == "..") {
    why = "name " + tool_quoted(name) + " is not a file name";
    return false;
  }
  for (char c : name) {
    if (c == '/' || c == '\\' || u8(c) < 0x21 || u8(c) > 0x7e) {
      why = "name " + tool_quoted(name) +
            " must be a plain file name (no directory, spaces or control characters)";
      return false;
    }
  }
  return true;
}

std::string base_name(const std::string& name) {
  size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string identifier_part(const std::string& s) {
  std::string out;
  for (char c : s) {
    bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    out += ok ? c : '_';
  }
  return out;
}

bool kind_from_word(const std::string& w, u32& kind) {
  if (w == "art")
    kind = BUNDLE_KIND_ART;
  else if (w == "anim")
    kind = BUNDLE_KIND_ANIM;
  else if (w == "script")
    kind = BUNDLE_KIND_SCRIPT;
  else
    return false;
  return true;
}

std::string hex(u32 v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%x", v);
  return buf;
}

// A C string literal for a name that name_ok accepted (printable ASCII).
std::string c_literal(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

bool bundle_pack(const std::vector<BundleMember>& members, std::vector<u8>& image,
                 std::vector<BundleRow>& rows, std::string& error) {
  rows.clear();
  image.clear();
  std::set<std::string> seen;
  for (const BundleMember& m : members) {
    std::string why;
    if (!name_ok(m.name, why)) {
      error = why;
      return false;
    }
    if (m.name.size() >= DIR_NAME_BYTES) {
      error = "name " + tool_quoted(m.name) +
              " does not fit the bundle directory (at most 31 characters)";
      return false;
    }
    if (m.kind < BUNDLE_KIND_ART || m.kind > BUNDLE_KIND_SCRIPT) {
      error = "member " + tool_quoted(m.name) + " has kind " + std::to_string(m.kind) +
              " (expected 1, 2 or 3)";
      return false;
    }
    if (!seen.insert(m.name).second) {
      error = "member " + tool_quoted(m.name) + " is listed twice";
      return false;
    }
  }

  u64 dir_bytes = DIR_HEADER_BYTES + u64(DIR_ENTRY_BYTES) * members.size();
  u64 at = round_up(dir_bytes, BUNDLE_ALIGN);
  for (const BundleMember& m : members) {
    if (at + m.data.size() > 0xFFFFFFFFull) {
      error = "bundle would exceed 4 GB at " + tool_quoted(m.name);
      return false;
    }
    rows.push_back({m.name, m.kind, u32(at), u32(m.data.size())});
    at = round_up(at + m.data.size(), BUNDLE_ALIGN);
  }
  // The file ends with its last member; a bundle without members is its directory sector.
  u64 size = rows.empty() ? round_up(dir_bytes, BUNDLE_ALIGN)
                          : u64(rows.back().offset) + rows.back().length;
  image.assign(size, 0);

  put_be32(image, 0, BUNDLE_DIR_MAGIC);
  put_be32(image, 4, u32(members.size()));
  for (size_t i = 0; i < rows.size(); ++i) {
    size_t e = DIR_HEADER_BYTES + i * DIR_ENTRY_BYTES;
    put_be32(image, e, rows[i].offset);
    put_be32(image, e + 4, rows[i].length);
    put_be32(image, e + 8, rows[i].kind);
    std::memcpy(&image[e + 12], rows[i].name.data(), rows[i].name.size());
    if (!members[i].data.empty())
      std::memcpy(&image[rows[i].offset], members[i].data.data(), members[i].data.size());
  }
  return true;
}

bool bundle_read_directory(const std::vector<u8>& image, std::vector<BundleRow>& rows,
                           std::string& error) {
  rows.clear();
  if (image.size() < DIR_HEADER_BYTES || get_be32(image, 0) != BUNDLE_DIR_MAGIC) {
    error = "not a bundle (no directory)";
    return false;
  }
  u32 count = get_be32(image, 4);
  if (DIR_HEADER_BYTES + u64(count) * DIR_ENTRY_BYTES > image.size()) {
    error = "directory of " + std::to_string(count) + " members runs past the end of the file (" +
            std::to_string(image.size()) + " bytes)";
    return false;
  }
  for (u32 i = 0; i < count; ++i) {
    size_t e = DIR_HEADER_BYTES + size_t(i) * DIR_ENTRY_BYTES;
    BundleRow r;
    r.offset = get_be32(image, e);
    r.length = get_be32(image, e + 4);
    r.kind = get_be32(image, e + 8);
    const char* name = reinterpret_cast<const char*>(&image[e + 12]);
    r.name.assign(name, strnlen(name, DIR_NAME_BYTES));
    if (r.name.size() == DIR_NAME_BYTES) {
      error = "member " + std::to_string(i) + ": name is not terminated";
      return false;
    }
    if (u64(r.offset) + r.length > image.size()) {
      error = "member " + tool_quoted(r.name) + " (offset " + hex(r.offset) + ", length " +
              hex(r.length) + ") lies outside the file (" + std::to_string(image.size()) +
              " bytes)";
      return false;
    }
    rows.push_back(r);
  }
  return true;
}

bool manifest_parse(const std::string& text, const std::string& where, Manifest& out,
                    std::string& error) {
  out.bundles.clear();
  std::map<std::string, ManifestMember> first_listing;
  std::set<std::string> bundle_names;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  auto fail = [&](const std::string& what) {
    error = where + ":" + std::to_string(number) + ": " + what;
    return false;
  };
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();  // manifests written on Windows
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string s; words >> s;) w.push_back(s);
    if (w.empty() || w[0][0] == '#') continue;

    if (w[0] == "bundle") {
      if (w.size() != 2) return fail("expected \"bundle NAME.ssf\"");
      std::string why;
      if (!name_ok(w[1], why)) return fail(why);
      if (w[1].size() < 5 || w[1].compare(w[1].size() - 4, 4, ".ssf") != 0)
        return fail("bundle name " + tool_quoted(w[1]) + " must end in .ssf");
      if (!bundle_names.insert(w[1]).second)
        return fail("bundle " + tool_quoted(w[1]) + " is listed twice");
      out.bundles.push_back({w[1], {}, number});
      continue;
    }

    u32 kind;
    if (!kind_from_word(w[0], kind))
      return fail("unknown word " + tool_quoted(w[0]) + " (expected bundle, art, anim or script)");
    if (out.bundles.empty()) return fail("member listed before any \"bundle\" line");
    if (w.size() < 2 || w.size() > 3) return fail("expected \"" + w[0] + " NAME [SOURCE]\"");
    std::string why;
    if (!name_ok(w[1], why)) return fail(why);
    ManifestMember m{w[1], kind, w.size() == 3 ? w[2] : w[1], number};
    std::filesystem::path src(m.source);
    if (src.is_absolute())
      return fail("source " + tool_quoted(m.source) + " must be relative to the manifest");
    for (const auto& part : src)
      if (part == "..")
        return fail("source " + tool_quoted(m.source) + " must not leave the manifest's folder");

    ManifestBundle& b = out.bundles.back();
    for (const ManifestMember& other : b.members)
      if (other.name == m.name)
        return fail(tool_quoted(m.name) + " is already a member of " + b.name);
    auto it = first_listing.find(m.name);
    if (it == first_listing.end()) {
      first_listing.emplace(m.name, m);
    } else if (it->second.kind != m.kind || it->second.source != m.source) {
      return fail(tool_quoted(m.name) + " was listed on line " + std::to_string(it->second.line) +
                  " with another kind or source");
    }
    b.members.push_back(m);
  }
  return true;
}

std::string bundle_record_identifier(const std::string& name, u32 kind) {
  const char* prefix = kind == BUNDLE_KIND_SCRIPT   ? "cmo_"
                       : kind == BUNDLE_KIND_BUNDLE ? "ssf_"
                                                    : "sec_";
  return prefix + identifier_part(base_name(name));
}

std::string bundle_table_identifier(const std::string& bundle_name) {
  return identifier_part(base_name(bundle_name)) + "_file_table";
}

bool bundle_write_tables(const Manifest& manifest, const std::vector<std::vector<BundleRow>>& rows,
                         const std::string& header_include, const std::string& generator_note,
                         std::string& header_text, std::string& source_text, std::string& error) {
  if (rows.size() != manifest.bundles.size()) {
    error = "internal: rows for " + std::to_string(rows.size()) + " bundles, manifest has " +
            std::to_string(manifest.bundles.size());
    return false;
  }

  // Records in order of first listing; each names the first bundle that lists it.
  struct Record {
    std::string id, name, table;
    u32 kind;
  };
  std::vector<Record> records;
  std::map<std::string, std::string> id_of_name;  // file name -> identifier
  std::map<std::string, std::string> name_of_id;  // identifier -> file name
  auto add_record = [&](const std::string& name, u32 kind, const std::string& table) {
    if (id_of_name.count(name)) return true;
    std::string id = bundle_record_identifier(name, kind);
    auto clash = name_of_id.find(id);
    if (clash != name_of_id.end()) {
      error =
          tool_quoted(name) + " and " + tool_quoted(clash->second) + " would both be named " + id;
      return false;
    }
    id_of_name[name] = id;
    name_of_id[id] = name;
    records.push_back({id, name, table, kind});
    return true;
  };
  std::set<std::string> tables;
  for (const ManifestBundle& b : manifest.bundles) {
    std::string table = bundle_table_identifier(b.name);
    if (!tables.insert(table).second || name_of_id.count(table)) {
      error = "bundle " + tool_quoted(b.name) + " would reuse the name " + table;
      return false;
    }
    if (!add_record(b.name, BUNDLE_KIND_BUNDLE, table)) return false;
    for (const ManifestMember& m : b.members)
      if (!add_record(m.name, m.kind, table)) return false;
  }
  for (const std::string& t : tables)
    if (name_of_id.count(t)) {
      error = "the name " + t + " is both a record and a table";
      return false;
    }

  std::ostringstream h, s;
  h << "// " << generator_note << "\n// Do not edit: the build writes this file.\n#pragma once\n\n"
    << "#include \"kernel/file/rv_fileinfo.h\"\n\n";
  for (const Record& r : records) h << "extern rv_file_info " << r.id << ";\n";
  h << "\n";
  for (const ManifestBundle& b : manifest.bundles)
    h << "extern rv_file_table " << bundle_table_identifier(b.name) << "[" << b.members.size() + 2
      << "];\n";

  s << "// " << generator_note << "\n// Do not edit: the build writes this file.\n\n"
    << "#include \"" << header_include << "\"\n\n";
  for (const Record& r : records)
    s << "rv_file_info " << r.id << " = {" << c_literal(r.name) << ", " << r.table << ", " << r.kind
      << "};\n";
  for (size_t i = 0; i < manifest.bundles.size(); ++i) {
    const ManifestBundle& b = manifest.bundles[i];
    if (rows[i].size() != b.members.size()) {
      error =
          "internal: bundle " + b.name + " has " + std::to_string(rows[i].size()) + " packed rows";
      return false;
    }
    s << "\nrv_file_table " << bundle_table_identifier(b.name) << "[" << b.members.size() + 2
      << "] = {\n"
      << "    {&" << id_of_name[b.name] << ", 0, 0},\n";
    for (const BundleRow& r : rows[i])
      s << "    {&" << id_of_name[r.name] << ", " << hex(r.offset) << ", " << hex(r.length)
        << "},\n";
    s << "    {nullptr, 0, 0},\n};\n";
  }
  header_text = h.str();
  source_text = s.str();
  return true;
}

bool bundle_read_file(const std::string& path, std::vector<u8>& data, std::string& error) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    error = path + ": is a directory, not a file";
    return false;
  }
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  const long n = std::fseek(f, 0, SEEK_END) == 0 ? std::ftell(f) : -1;
  if (n < 0 || std::fseek(f, 0, SEEK_SET) != 0) {
    error = path + ": " + std::strerror(errno);
  } else if (n > 0xFFFFFFFFl) {
    error = path + ": larger than 4 GB";
  } else {
    data.resize(size_t(n));
    if (std::fread(data.data(), 1, data.size(), f) == data.size()) {
      std::fclose(f);
      return true;
    }
    error = path + ": " + (std::ferror(f) ? std::strerror(errno) : "shorter than its size");
  }
  std::fclose(f);
  return false;
}

bool bundle_write_file(const std::string& path, const void* data, size_t size, std::string& error) {
  std::string tmp = path + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    if (!f) {
      error = tmp + ": cannot create";
      return false;
    }
    if (size) f.write(static_cast<const char*>(data), std::streamsize(size));
    f.flush();
    if (!f) {
      error = tmp + ": cannot write";
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  if (ec) {
    std::filesystem::remove(tmp, ec);
    error = path + ": cannot replace (" + ec.message() + ")";
    return false;
  }
  return true;
}

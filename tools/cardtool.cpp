// cardtool.cpp -- the memory-card image program: makes blank cards of any geometry, encoding and
// serial number (or a device that is no card), lists a card's files with their sizes and status,
// dumps and deletes a file, and marks a card broken. Files go through the card library itself.

#include "platform/card/card.h"
#include "platform/os.h"
#include "tools/quoted.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Creates, inspects and changes memory-card image files from the command line. Making a card and
// marking one broken act on the image through the card_image_ functions, without a mount. Dumping
// and deleting first go through mount(), which puts the image into slot A, and then use the CARD
// calls on that slot; listing reads the image's properties first and mounts only if they describe
// a usable card. Handlers return the exit status: 0 for success, 1 through fail() and 2 through
// usage_error().
const char kUsage[] =
    "usage: cardtool make IMAGE [--capacity BLOCKS] [--sector-size BYTES] [--entries N]\n"
    "                           [--encoding latin|japanese] [--serial N] [--not-a-card] [--force]\n"
    "       cardtool list IMAGE\n"
    "       cardtool dump IMAGE FILE [--out PATH]\n"
    "       cardtool delete IMAGE FILE\n"
    "       cardtool break IMAGE\n"
    "       cardtool --help\n"
    "  make    writes a blank formatted card: by default 251 blocks of 8192 bytes (sectors of\n"
    "          8192, 16384 or 32768), 127 directory entries, the Latin encoding of this\n"
    "          console's markets, a random serial number; --not-a-card makes a device that is no\n"
    "          memory card; --force replaces an existing file\n"
    "  list    the card's properties, then its files with their sizes and status\n"
    "  dump    a file's bytes, to PATH or to standard output\n"
    "  delete  removes a file from the card\n"
    "  break   marks the card unformatted: the game reads it as broken until it formats it\n";

int usage_error() {
  std::fputs(kUsage, stderr);
  return 2;
}

// Returns 1 so that a handler can report and leave in one statement. The first argument is
// whatever the message is about; dump() also passes its output path.
int fail(const char* image, const std::string& what) {
  std::fprintf(stderr, "cardtool: %s: %s\n", image, what.c_str());
  return 1;
}

// Results without a text of their own keep their number, so an unexpected one can still be
// identified.
std::string result_text(s32 r) {
  switch (r) {
    case CARD_RESULT_WRONGDEVICE: return "not a memory card";
    case CARD_RESULT_NOCARD: return "no such card image";
    case CARD_RESULT_NOFILE: return "no such file on the card";
    case CARD_RESULT_IOERROR: return "cannot be read or written";
    case CARD_RESULT_BROKEN: return "the card is broken (format it in the game, or make it anew)";
    case CARD_RESULT_NAMETOOLONG: return "file names have at most 32 bytes";
    default: return "card error " + std::to_string(r);
  }
}

// Gives the same words that make accepts after --encoding.
const char* encoding_name(u16 e) {
  return e == CARD_ENCODE_ANSI ? "latin" : e == CARD_ENCODE_SJIS ? "japanese" : "unknown";
}

// Base 0 lets the prefix choose: "0x10" is 16 and "010" is 8. errno is cleared first because
// strtoull sets it on overflow but doesn't reset it. An empty string, trailing text as in "12k"
// and a leading minus are refused; strtoull would otherwise turn "-1" into the largest value. *out
// is written only on success.
bool parse_number(const char* s, u64 max, u64* out) {
  errno = 0;
  char* end;
  const unsigned long long v = std::strtoull(s, &end, 0);
  if (errno || end == s || *end || *s == '-' || v > max) return false;
  *out = v;
  return true;
}

// Static, so it outlives mount() and stays valid for as long as the card is mounted.
alignas(32) u8 g_work[CARD_WORKAREA_SIZE];

// Puts the image into slot A and mounts it: READY or ENCODING (a foreign card lists and dumps as
// well), else the failure's text in *why.
bool mount(const char* image, std::string* why) {
  card_host_init(nullptr, nullptr);
  card_host_insert(CARD_SLOT_A, image);
  // A mount is tried only after a READY probe; otherwise the probe's own result is what gets
  // reported.
  s32 r = CARDProbeEx(CARD_SLOT_A, nullptr, nullptr);
  u32 busy = 0;
  // BUSY means try again, so the loop polls until some other result comes. The count matters
  // afterwards: an I/O error that follows at least one BUSY is reported as another program holding
  // the image, while one without any wait keeps its plain text.
  if (r == CARD_RESULT_READY)
    while ((r = CARDMount(CARD_SLOT_A, g_work, nullptr)) == CARD_RESULT_BUSY) busy++;
  if (r == CARD_RESULT_READY || r == CARD_RESULT_ENCODING) return true;
  *why = busy && r == CARD_RESULT_IOERROR ? "in use by another program" : result_text(r);
  return false;
}

int make(int argc, char** argv) {
  const char* image = nullptr;
  CardProperties props;
  bool force = false;
  for (int i = 0; i < argc; i++) {
    const std::string a = argv[i];
    const bool numeric =
        a == "--capacity" || a == "--sector-size" || a == "--entries" || a == "--serial";
    // The next argument is consumed only for options that take a value. When it is missing, v
    // stays null and the checks below turn that into a bad argument.
    const char* v = (numeric || a == "--encoding") && i + 1 < argc ? argv[++i] : nullptr;
    u64 n = 0;
    bool ok = true;
    if (numeric) {
      // Each limit is the width of the field that receives the number, so the casts below can't
      // cut an accepted value: --capacity 65535 passes and 65536 is refused. A refused number
      // leaves n at 0, which is stored but never used, because the function returns before the
      // card is made.
      const u64 max = a == "--serial" ? ~u64(0) : a == "--sector-size" ? 0xFFFFFFFFu : 0xFFFFu;
      ok = v && parse_number(v, max, &n);
      if (a == "--capacity") props.capacity = u16(n);
      if (a == "--sector-size") props.sector_size = u32(n);
      if (a == "--entries") props.entries = u16(n);
      if (a == "--serial") props.serial = n;
    } else if (a == "--encoding") {
      ok = v && (!std::strcmp(v, "latin") || !std::strcmp(v, "japanese"));
      props.encoding = ok && !std::strcmp(v, "japanese") ? CARD_ENCODE_SJIS : CARD_ENCODE_ANSI;
    } else if (a == "--not-a-card") {
      props.not_a_card = true;
    } else if (a == "--force") {
      force = true;
    } else if (!image && a[0] != '-') {
      image = argv[i];
    } else {
      ok = false;
    }
    if (!ok) {
      std::fprintf(stderr, "cardtool: bad argument %s%s%s\n", tool_quoted(a).c_str(), v ? " " : "",
                   v ? tool_quoted(v).c_str() : "");
      return usage_error();
    }
  }
  if (!image) return usage_error();
  std::string why;
  const s32 r = card_image_make(image, props, force, &why);
  // An existing file gets its own message because the user can act on it with --force.
  if (r == CARD_RESULT_EXIST) return fail(image, "exists (--force replaces it)");
  return r == CARD_RESULT_READY ? 0 : fail(image, why);
}

// Only the "no address" marker prints as "-"; an address of 0 is a real one and prints as "0".
std::string address(u32 a) { return a == CARD_STAT_ADDR_NONE ? "-" : std::to_string(a); }

int list(int argc, char** argv) {
  if (argc != 1) return usage_error();
  const char* image = argv[0];
  CardProperties p;
  std::string why;
  const s32 r = card_image_properties(image, &p, &why);
  // BROKEN is let through because the geometry is still printed for such a card. Broken cards and
  // devices that are no card both end the listing early with status 0, before the mount:
  // describing them is a successful listing.
  if (r != CARD_RESULT_READY && r != CARD_RESULT_BROKEN)
    return fail(image, r == CARD_RESULT_IOERROR ? why : result_text(r));
  std::printf("%s: %u blocks of %u bytes, %u entries", tool_quoted(image).c_str(), p.capacity,
              p.sector_size, p.entries);
  if (r == CARD_RESULT_BROKEN) {
    std::printf(": broken (%s)\n", why.c_str());
    return 0;
  }
  std::printf(", encoding %s, serial 0x%016" PRIx64 "\n", encoding_name(p.encoding), p.serial);
  if (p.not_a_card) {
    std::printf("not a memory card\n");
    return 0;
  }
  if (!mount(image, &why)) return fail(image, why);
  s32 free_bytes = 0, free_entries = 0;
  CARDFreeBlocks(CARD_SLOT_A, &free_bytes, &free_entries);
  // The library reports free space in bytes; with 8192-byte sectors, 2023424 free bytes print as
  // 247 blocks.
  std::printf("free: %u blocks, %d entries\n", u32(free_bytes) / p.sector_size, free_entries);
  for (s32 n = 0; n < s32(p.entries); n++) {
    CARDStat st;
    // Entries without a readable status are skipped, but n is still the directory index, so the
    // printed numbers can have gaps.
    if (CARDGetStatus(CARD_SLOT_A, n, &st) != CARD_RESULT_READY) continue;
    // strnlen bounds the name because one that fills the whole field has no terminating zero.
    std::printf(
        "%3d %s: %u bytes (%u blocks), attributes 0x%02x, banner 0x%02x, icon at %s "
        "(formats 0x%04x, speeds 0x%04x), comments at %s, data at %u\n",
        n, tool_quoted(std::string(st.fileName, strnlen(st.fileName, CARD_FILENAME_MAX))).c_str(),
        st.length, st.length / p.sector_size, st.attr, st.bannerFormat,
        address(st.iconAddr).c_str(), st.iconFormat, st.iconSpeed, address(st.commentAddr).c_str(),
        st.offsetData);
  }
  CARDUnmount(CARD_SLOT_A);
  return 0;
}

int dump(int argc, char** argv) {
  const char* out_path = nullptr;
  // The option is accepted only after IMAGE and FILE, not before or between them.
  if (argc == 4 && std::strcmp(argv[2], "--out") == 0)
    out_path = argv[3];
  else if (argc != 2)
    return usage_error();
  const char* image = argv[0];
  std::string why;
  if (!mount(image, &why)) return fail(image, why);
  CARDFileInfo fi;
  CARDStat st;
  // Each step runs only if the one before gave READY, so r ends as the first failure. Opening
  // yields the file number, the status for that number yields the length, and the length sizes the
  // buffer for one read from offset 0.
  s32 r = CARDOpen(CARD_SLOT_A, argv[1], &fi);
  if (r == CARD_RESULT_READY) r = CARDGetStatus(CARD_SLOT_A, fi.fileNo, &st);
  std::vector<u8> bytes;
  if (r == CARD_RESULT_READY) {
    bytes.resize(st.length);
    r = CARDRead(&fi, bytes.data(), s32(bytes.size()), 0);
  }
  if (r != CARD_RESULT_READY) return fail(image, tool_quoted(argv[1]) + ": " + result_text(r));
  // The output is opened only after the whole file has been read, so a missing or unreadable card
  // file doesn't empty an existing output file.
  std::FILE* out = out_path ? std::fopen(out_path, "wb") : stdout;
  if (!out) return fail(out_path, std::strerror(errno));
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  // Buffered bytes may fail only when they are flushed, so the close or flush is checked as well
  // as the write. It stands first in the condition so that the file is closed even after a short
  // write. Standard output is flushed, not closed.
  if ((out_path ? std::fclose(out) : std::fflush(out)) != 0 || !written)
    return fail(out_path ? out_path : "standard output", "cannot be written");
  return 0;
}

int delete_file(int argc, char** argv) {
  if (argc != 2) return usage_error();
  const char* image = argv[0];
  std::string why;
  if (!mount(image, &why)) return fail(image, why);
  // The result is held until after the unmount, so the card is released whether or not the delete
  // worked.
  const s32 r = CARDDelete(CARD_SLOT_A, argv[1]);
  CARDUnmount(CARD_SLOT_A);
  return r == CARD_RESULT_READY ? 0 : fail(image, tool_quoted(argv[1]) + ": " + result_text(r));
}

int mark_broken(int argc, char** argv) {
  if (argc != 1) return usage_error();
  std::string why;
  const s32 r = card_image_mark_broken(argv[0], &why);
  if (r == CARD_RESULT_READY) return 0;
  // A card that is already broken counts as a failure, with the reason in brackets. Otherwise the
  // specific reason is preferred, and the general text for the result is used only when there is
  // none.
  return fail(argv[0], r == CARD_RESULT_BROKEN ? "already broken (" + why + ")"
                       : why.empty()           ? result_text(r)
                                               : why);
}

}  // namespace

int main(int argc, char** argv) {
  os_host_set_report(FALSE);  // the tool says what went wrong itself
  if (argc < 2) return usage_error();
  const std::string command = argv[1];
  if (command == "--help" || command == "-h") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (command == "make") return make(argc - 2, argv + 2);
  if (command == "list") return list(argc - 2, argv + 2);
  if (command == "dump") return dump(argc - 2, argv + 2);
  if (command == "delete") return delete_file(argc - 2, argv + 2);
  if (command == "break") return mark_broken(argc - 2, argv + 2);
  std::fprintf(stderr, "cardtool: unknown command %s (make, list, dump, delete, break or --help)\n",
               tool_quoted(command).c_str());
  return usage_error();
}

// prizewriter.cpp -- the prize tables' text form and file image.
#include "tools/prizewriter.h"

#include <cstdlib>
#include <sstream>

#include "tools/quoted.h"

namespace {

void put_be32(std::vector<u8>& out, u32 v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(u8(v >> shift));
}

// Splits a line into words; a word in double quotes may hold spaces and the escapes \" and \\.
// False on an unterminated quote.
bool split_words(const std::string& line, std::vector<std::string>* words,
                 std::vector<bool>* quoted) {
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    // A # starts a comment only where a word would begin; inside a word it is an ordinary
    // character.
    if (i >= line.size() || line[i] == '#') break;
    std::string w;
    if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        // The character after a backslash is taken as it stands, whatever it is, so \" does not
        // end the word and \n gives a plain n.
        if (line[i] == '\\' && i + 1 < line.size()) {
          w += line[i + 1];
          i += 2;
        } else if (line[i] == '"') {
          closed = true;
          ++i;
          break;
        } else {
          w += line[i++];
        }
      }
      if (!closed) return false;
      quoted->push_back(true);
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') w += line[i++];
      quoted->push_back(false);
    }
    // words and quoted grow together, so that quoted[i] tells how words[i] was written.
    words->push_back(w);
  }
  return true;
}

// Base 0 lets strtol read decimal, 0x hexadecimal and octal with a leading 0. The range covers
// signed and unsigned 32-bit values, and both keep their bits: 4294967295 and -1 give the same -1.
bool parse_int(const std::string& w, s32* out) {
  if (w.empty()) return false;
  char* end = nullptr;
  const long v = std::strtol(w.c_str(), &end, 0);
  if (*end || v < -2147483648L || v > 4294967295L) return false;
  *out = s32(u32(v));
  return true;
}

bool known_language(const std::string& l) {
  return l == "eng" || l == "spa" || l == "ger" || l == "fre" || l == "ita";
}

}  // namespace

bool prize_parse(const std::string& source, const std::string& filename,
                 std::vector<prize_record>* out, std::string* errors) {
  out->clear();
  errors->clear();
  std::istringstream in(source);
  std::string line;
  int number = 0;
  // number is captured by reference, so each message carries the line being read at that moment.
  // Parsing goes on after a fault to report later ones in the same run.
  auto fault = [&](const std::string& what) {
    *errors += filename + ":" + std::to_string(number) + ": " + what + "\n";
  };
  while (std::getline(in, line)) {
    ++number;
    std::vector<std::string> w;
    std::vector<bool> q;
    if (!split_words(line, &w, &q)) {
      fault("a text has no closing quote");
      continue;
    }
    if (w.empty()) continue;
    if (w[0] == "prize") {
      s32 v[8];
      bool ok = w.size() == 9;
      // The size test comes first and guards the indexes; a quoted number is refused even when its
      // digits are good.
      for (size_t k = 0; ok && k < 8; ++k) ok = !q[k + 1] && parse_int(w[k + 1], &v[k]);
      if (!ok) {
        fault(
            "a prize takes eight numbers: depth, price, currency, art entry, kind, sound, "
            "unlock type, unlock id");
        continue;
      }
      prize_record r;
      r.label_depth = v[0];
      r.price = v[1];
      r.currency = v[2];
      r.art_entry = v[3];
      r.prize_kind = v[4];
      r.award_sound = v[5];
      r.unlock_type = v[6];
      r.unlock_id = v[7];
      out->push_back(r);
    } else if (w[0] == "text") {
      if (w.size() != 4 || q[1] || !q[2] || !q[3]) {
        fault("a text line is: text LANGUAGE \"blurb\" \"description\"");
      } else if (!known_language(w[1])) {
        fault("unknown language " + tool_quoted(w[1]) + " (eng, spa, ger, fre or ita)");
      } else if (out->empty()) {
        fault("a text line before any prize");
      } else {
        // The text belongs to the last prize read. A language given twice is kept twice, and
        // prize_write then uses the later entry.
        out->back().texts.push_back({w[1], {w[2], w[3]}});
      }
    } else {
      fault("unknown line " + tool_quoted(w[0]) + " (prize or text)");
    }
  }
  return errors->empty();
}

bool prize_write(const std::vector<prize_record>& records, const std::string& language, u32 count,
                 std::vector<u8>* out, std::string* error) {
  out->clear();
  if (records.size() > count) {
    *error =
        std::to_string(records.size()) + " prizes do not fit a table of " + std::to_string(count);
    return false;
  }
  // The texts first, so that the records can hold their offsets.
  std::string blob;
  std::vector<std::pair<u32, u32>> offsets;
  auto add_text = [&](const std::string& s) {
    // Offsets count from the first byte of the texts, not of the file.
    const u32 at = u32(blob.size());
    blob += s;
    blob += '\0';
    return at;
  };
  // Offset 0 is a lone terminator, shared by padding records and by prizes with neither a text of
  // the language nor an English one.
  const u32 empty = add_text("");
  for (const prize_record& r : records) {
    const std::pair<std::string, std::string>* t = nullptr;
    for (const auto& [l, texts] : r.texts)
      if (l == language) t = &texts;
    if (!t)
      for (const auto& [l, texts] : r.texts)
        if (l == "eng") t = &texts;
    // The braces make the blurb go in before the description. With a first blurb of Hat, the blurb
    // gets offset 1 and the description 5, after three letters and a terminator.
    offsets.push_back(t ? std::pair{add_text(t->first), add_text(t->second)}
                        : std::pair{empty, empty});
  }
  for (u32 i = 0; i < count; ++i) {
    prize_record pad;
    const prize_record& r = i < records.size() ? records[i] : pad;
    const auto [blurb, description] = i < records.size() ? offsets[i] : std::pair{empty, empty};
    for (s32 v : {r.label_depth, r.price, r.currency, r.art_entry, r.prize_kind})
      put_be32(*out, u32(v));
    // The blurb's offset sits between the prize kind and the award sound, so the order of these
    // writes is the record layout: ten words, 40 bytes.
    put_be32(*out, blurb);
    for (s32 v : {r.award_sound, r.unlock_type, r.unlock_id}) put_be32(*out, u32(v));
    put_be32(*out, description);
  }
  out->insert(out->end(), blob.begin(), blob.end());
  return true;
}

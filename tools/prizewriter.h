// prizewriter.h -- writes prize tables: `count` records of 40 bytes in the console's byte order
// (depth of the label, price, currency, art entry, prize kind, the blurb's offset, award sound,
// unlock type and id, the description's offset), then the texts of one language, each ending in
// a terminator. The chests' "tarveldata.bin" and its language variants are such files.
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"

struct prize_record {
  s32 label_depth = 0;
  s32 price = 0;
  s32 currency = 0;
  s32 art_entry = 0;
  s32 prize_kind = -1;
  s32 award_sound = -1;
  s32 unlock_type = 0;
  s32 unlock_id = 0;
  // Blurb and description by language ("eng", "spa", "ger", "fre", "ita"); a language without
  // its own texts takes the English ones.
  std::vector<std::pair<std::string, std::pair<std::string, std::string>>> texts;
};

constexpr u32 PRIZE_RECORD_BYTES = 40;

// Parses the text form (docs/adventure.md, "The prize tables' text form"). False with one
// "file:line: message" line per fault in *errors.
bool prize_parse(const std::string& source, const std::string& filename,
                 std::vector<prize_record>* out, std::string* errors);

// The file image of `language`, padded to `count` records (a padding record has prize kind and
// award sound -1, which the readers skip). False when there are more records than count.
bool prize_write(const std::vector<prize_record>& records, const std::string& language, u32 count,
                 std::vector<u8>* out, std::string* error);

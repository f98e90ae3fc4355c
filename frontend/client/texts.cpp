// texts.cpp -- the lookup of the texts the program carries in five languages, bit arrays over
// bytes, and the menu actions a card dialog reads from a pad.

#include <string>
#include <vector>

#include "frontend/client/client.h"
#include "frontend/client/client_local.h"
#include "kernel/proc/rv_services.h"

namespace {

// The tables are written in UTF-8 so that they read as what they say; the game's fonts are
// Latin-1, so each text is converted once, on the first lookup. A character outside Latin-1
// becomes '?' (the tests look for it).
std::string latin1_from_utf8(const char* text) {
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (*p < 0x80) {
      out += char(*p);
    } else if ((*p == 0xC2 || *p == 0xC3) && (p[1] & 0xC0) == 0x80) {
      out += char(((*p & 0x03) << 6) | (p[1] & 0x3F));
      ++p;
    } else {
      out += '?';
      while ((p[1] & 0xC0) == 0x80) ++p;
    }
  }
  return out;
}

struct converted_tables {
  std::vector<std::string> texts;  // table 0's rows, then table 1's, five languages each
  const char* row(s32 table, s32 row, s32 language) const {
    const s32 first = table == HUX_TEXT_CARD ? 0 : HUX_CARD_TEXT_ROWS;
    return texts[std::size_t((first + row) * HUX_LANGUAGES + language)].c_str();
  }
};

const converted_tables& tables() {
  static const converted_tables converted = [] {
    converted_tables t;
    t.texts.reserve((HUX_CARD_TEXT_ROWS + HUX_GENERAL_TEXT_ROWS) * HUX_LANGUAGES);
    for (const hux_text_row& row : hux_card_texts)
      for (const char* text : row.text) t.texts.push_back(latin1_from_utf8(text));
    for (const hux_text_row& row : hux_general_texts)
      for (const char* text : row.text) t.texts.push_back(latin1_from_utf8(text));
    return t;
  }();
  return converted;
}

constexpr s32 LANGUAGE_ENGLISH_SLOT = 5;  // the language setting's English, read as 0 here

}  // namespace

s32 hux_get_language() {
  const s32 language = rv_language();
  return language == LANGUAGE_ENGLISH_SLOT ? 0 : language;
}

const char* hux_find_text(s32 row, s32 table) {
  static const char kBlank[] = " ";
  if (table != HUX_TEXT_CARD && table != HUX_TEXT_GENERAL) return kBlank;
  const s32 rows = table == HUX_TEXT_CARD ? HUX_CARD_TEXT_ROWS : HUX_GENERAL_TEXT_ROWS;
  if (row < 0 || row >= rows) return kBlank;
  const s32 language = hux_get_language();
  if (language < 0 || language >= HUX_LANGUAGES) return kBlank;
  return tables().row(table, row, language);
}

// ---- Bit arrays ---------------------------------------------------------------------------------

void set_u8_bit(u8* buffer, s32 bits, s32 n, s32 on) {
  if (n < 0 || n >= bits) return;
  const u8 mask = u8(1u << (n % 8));
  if (on)
    buffer[n / 8] |= mask;
  else
    buffer[n / 8] &= u8(~mask);
}

s32 get_u8_bit(const u8* buffer, s32 bits, s32 n) {
  if (n < 0 || n >= bits) return 0;
  return (buffer[n / 8] >> (n % 8)) & 1;
}

// ---- Menu actions -------------------------------------------------------------------------------

namespace {
// The switch-map rows an action tests: A (PAD_RDN) 6, back (PAD_RLT) 7, the third choice (PAD_RRT)
// 5, START 11; -1 ends the list.
constexpr s32 kActionRows[][2] = {{6, 11}, {7, -1}, {6, -1}, {5, -1}};

const s32* action_rows(s32 port, s32 action) {
  if (port == -1 || action < 0 || action >= s32(std::size(kActionRows))) return nullptr;
  return kActionRows[action];
}
}  // namespace

s32 check_switch_action(s32 port, s32 action) {
  const s32* rows = action_rows(port, action);
  if (!rows) return 0;
  auto edge = SERVICE(client_services, check_switch_edge);
  for (s32 i = 0; i < 2 && rows[i] >= 0; ++i)
    if (edge(port, rows[i])) return 1;
  return 0;
}

void eat_switch_action(s32 port, s32 action) {
  const s32* rows = action_rows(port, action);
  if (!rows) return;
  auto eat = SERVICE(client_services, eat_switch_edge);
  for (s32 i = 0; i < 2 && rows[i] >= 0; ++i) eat(port, rows[i]);
}

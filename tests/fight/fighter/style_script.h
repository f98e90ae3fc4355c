// style_script.h -- the source of a style script for rvbasm: its first table the style table, a
// row of cells placed by their byte offsets (each a plain word 0 unless set), then whatever
// further tables and functions the test adds.
#pragma once

#include <string>
#include <vector>

#include "fight/fighter/fighter.h"

// A table of the computer opponent's 64-byte rows (16 int columns), each row's first word given,
// the others 0.
inline std::string computer_table(const std::string& name, const std::vector<s32>& firsts) {
  std::string s = "table " + name;
  for (s32 c = 0; c < STYLE_AI_ROW_BYTES / 4; ++c) s += " int";
  s += "\n";
  for (s32 first : firsts) {
    s += "  row " + std::to_string(first);
    for (s32 c = 1; c < STYLE_AI_ROW_BYTES / 4; ++c) s += ", 0";
    s += "\n";
  }
  return s + "end\n";
}

struct style_script_text {
  std::string types[STYLE_TABLE_COLUMNS];
  std::string cells[STYLE_TABLE_COLUMNS];
  std::string rest;  // further tables and functions
  s32 columns = STYLE_TABLE_COLUMNS;

  style_script_text() {
    for (s32 i = 0; i < STYLE_TABLE_COLUMNS; ++i) {
      types[i] = "word";
      cells[i] = "0";
    }
  }
  // The cell at byte `offset` of the row.
  style_script_text& set(size_t offset, const std::string& type, const std::string& value) {
    types[offset / 4] = type;
    cells[offset / 4] = value;
    return *this;
  }
  std::string text() const {
    std::string s = "table style";
    for (s32 i = 0; i < columns; ++i) s += " " + types[i];
    s += "\n  row ";
    for (s32 i = 0; i < columns; ++i) s += (i ? ", " : "") + cells[i];
    return s + "\nend\n" + rest;
  }
};

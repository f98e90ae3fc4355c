// quoted.h -- how the disc tools put a text taken from their input into a message: in double
// quotes, with quotes, backslashes and every byte that is not printable ASCII escaped, so that
// no message passes raw input bytes on to a terminal.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// The text with every byte that is not printable ASCII written as \xNN.
inline std::string tool_printable(std::string_view s) {
  std::string out;
  for (char c : s) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b <= 0x7e) {
      out += c;
    } else {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\x%02x", b);
      out += esc;
    }
  }
  return out;
}

// The text in double quotes, with quotes and backslashes escaped too.
inline std::string tool_quoted(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20 || b > 0x7e) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\x%02x", b);
      out += esc;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

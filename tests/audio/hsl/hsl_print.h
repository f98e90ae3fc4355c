// hsl_print.h -- captures the sound library's debug print in tests.
#pragma once

#include <string>
#include <vector>

#include "audio/hsl/hsl.h"

// Every text printed while it lives; the print goes back to standard output afterwards.
struct PrintCapture {
  PrintCapture() {
    texts().clear();
    hslSetDebugPrintSink([](const char* t) { texts().push_back(t); });
  }
  ~PrintCapture() { hslSetDebugPrintSink(nullptr); }
  static std::vector<std::string>& texts() {
    static std::vector<std::string> t;
    return t;
  }
  // How many texts contain needle.
  int count(const std::string& needle) const {
    int n = 0;
    for (const std::string& t : texts()) n += t.find(needle) != std::string::npos;
    return n;
  }
};

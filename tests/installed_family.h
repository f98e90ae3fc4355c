// installed_family.h -- the tests of a whole family of script commands once the program has
// installed every binding: the services installed once a program, a clean global interpreter and
// empty recordings before each test, every replaced service entry put back after it, and script
// bodies assembled from text and run as function 1 of a script in a slot of their own.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "fight/services.h"
#include "kernel/proc/services.h"
#include "kernel/script/rv_cmdscript.h"
#include "tests/kernel/script/rv_cmdscript_fixture.h"
#include "tests/recorded_calls.h"

class InstalledFamily : public testing::Test {
 protected:
  static constexpr u32 MARK = 0x5EED;  // what R0 holds before a command that leaves it alone
  static constexpr int SLOT = 6;

  static void SetUpTestSuite() {
    static const bool installed = [] {
      services_install();
      return true;
    }();
    (void)installed;
  }
  void SetUp() override {
    cmdscript_clear(&global_script_interpreter);
    recorded_calls.clear();
    unload_script(SLOT);
  }
  void TearDown() override { unload_script(SLOT); }

  // Loads the body as function 1 of a script with R0 = MARK first.
  cmo* load(const std::string& body) {
    unload_script(SLOT);
    cmo* s =
        load_text(SLOT, "function f\n ld r0, " + std::to_string(MARK) + "\n" + body + "\nend\n");
    EXPECT_NE(s, nullptr) << body;
    return s;
  }
  // Runs the body; returns R0.
  u32 run(const std::string& body) {
    cmo* s = load(body);
    return s ? cmdscript_call(s, 1) : 0xDEADDEAD;
  }

  service_guard guard_;
};

// anim_fixture.cpp -- animation blocks for the animation tests.

#include "tests/scene/anim/anim_fixture.h"

#include "tools/animwriter.h"

#include <gtest/gtest.h>

namespace anim_test {

std::vector<u8> build_block(const std::string& text) {
  AnimDesc desc;
  std::string errors;
  std::vector<u8> block;
  if (!anim_parse(text, "fixture", &desc, &errors))
    ADD_FAILURE() << errors;
  else if (!anim_write(desc, &block, &errors))
    ADD_FAILURE() << errors;
  return block;
}

}  // namespace anim_test

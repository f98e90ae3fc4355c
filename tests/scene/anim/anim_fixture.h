// anim_fixture.h -- animation blocks for the animation tests, written by the animation-block
// writer from its text form and loaded as the section reader loads them.
#pragma once

#include "platform/types.h"

#include <string>
#include <vector>

namespace anim_test {

// The big-endian block of a text description (a test failure and an empty block when the
// writer refuses it).
std::vector<u8> build_block(const std::string& text);

}  // namespace anim_test

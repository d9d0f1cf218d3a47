#ifndef RACETRACK_TESTS_SUPPORT_COLOUR_MATCH_H_
#define RACETRACK_TESTS_SUPPORT_COLOUR_MATCH_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

namespace racetrack::testing {

// Colours (0xRRGGBB) match up to the rounding of the renderer.
inline ::testing::AssertionResult same_colour(std::uint32_t actual, std::uint32_t expected) {
  for (int shift : {16, 8, 0}) {
    int a = (actual >> shift) & 0xff, e = (expected >> shift) & 0xff;
    if (a < e - 3 || a > e + 3) {
      char text[64];
      std::snprintf(text, sizeof text, "#%06x, expected #%06x", actual, expected);
      return ::testing::AssertionFailure() << text;
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace racetrack::testing

#endif  // RACETRACK_TESTS_SUPPORT_COLOUR_MATCH_H_

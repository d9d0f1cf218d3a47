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

// The colour over the other one at this opacity.
inline std::uint32_t blend(std::uint32_t over, std::uint32_t under, double opacity) {
  std::uint32_t out = 0;
  for (int shift : {16, 8, 0}) {
    double o = (over >> shift) & 0xff, u = (under >> shift) & 0xff;
    out |= static_cast<std::uint32_t>(opacity * o + (1 - opacity) * u + 0.5) << shift;
  }
  return out;
}

}  // namespace racetrack::testing

#endif  // RACETRACK_TESTS_SUPPORT_COLOUR_MATCH_H_

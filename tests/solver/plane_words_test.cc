// The word loops of the steps-left planes (solver/plane_words.h) in this
// build's lanes, one word at a time, give the bits their comments ask, on
// random rows. The WebAssembly build's wasm SIMD lanes are checked against
// the same bits under node by its own check program
// (tests/support/plane_words_check.cc, run by
// tests/e2e/wasm_plane_words_e2e_test.cc).
#include <gtest/gtest.h>

#include "tests/support/plane_words_check.h"

namespace racetrack::testing {
namespace {

TEST(PlaneWords, TheScalarLoopsGiveTheBitsTheirCommentsAsk) {
  for (std::uint64_t seed = 1; seed <= 4; ++seed) {
    EXPECT_EQ(plane_words_faults<plane_words::ScalarLanes>(seed, 500), "") << "seed " << seed;
  }
}

// Native builds have no wider lanes: the loops the search runs are these.
TEST(PlaneWords, TheSearchRunsTheScalarLoopsHere) {
  EXPECT_EQ(plane_words::Lanes::kWords, plane_words::ScalarLanes::kWords);
}

}  // namespace
}  // namespace racetrack::testing

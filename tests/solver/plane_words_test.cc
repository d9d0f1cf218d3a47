// The word loops of the steps-left planes (solver/plane_words.h), one word
// at a time and, on x86-64, two at a time in SSE2, give the bits their
// comments ask, on random rows. The WebAssembly build's wasm SIMD lanes are checked against
// the same bits under node by its own check program
// (tests/support/plane_words_check.cc, run by
// tests/e2e/wasm_plane_words_e2e_test.cc).
#include <gtest/gtest.h>

#include <type_traits>

#include "tests/support/plane_words_check.h"

namespace racetrack::testing {
namespace {

TEST(PlaneWords, TheScalarLoopsGiveTheBitsTheirCommentsAsk) {
  for (std::uint64_t seed = 1; seed <= 4; ++seed) {
    EXPECT_EQ(plane_words_faults<plane_words::ScalarLanes>(seed, 500), "") << "seed " << seed;
  }
}

#if defined(__SSE2__)
TEST(PlaneWords, TheSse2LoopsGiveTheBitsTheirCommentsAsk) {
  for (std::uint64_t seed = 1; seed <= 4; ++seed) {
    EXPECT_EQ(plane_words_faults<plane_words::Sse2Lanes>(seed, 500), "") << "seed " << seed;
  }
}

// On x86-64 the search runs the SSE2 loops, two words at a time.
TEST(PlaneWords, TheSearchRunsTheSse2LoopsHere) {
  EXPECT_TRUE((std::is_same_v<plane_words::Lanes, plane_words::Sse2Lanes>));
  EXPECT_EQ(plane_words::Lanes::kWords, 2u);
}
#else
// Other native builds have no wider lanes: the loops the search runs are these.
TEST(PlaneWords, TheSearchRunsTheScalarLoopsHere) {
  EXPECT_EQ(plane_words::Lanes::kWords, plane_words::ScalarLanes::kWords);
}
#endif

}  // namespace
}  // namespace racetrack::testing

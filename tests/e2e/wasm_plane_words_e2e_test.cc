// The WebAssembly build's word loops of the steps-left planes, run under
// node by its own check program (tests/support/plane_words_check.cc): its
// search takes two words at a time in wasm SIMD, and the SIMD and the scalar
// loops give the bits their comments ask on the same random rows. Registered
// with the game page's tests, where RACETRACK_PROGRAM_DIR names that build.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"

namespace racetrack::testing {
namespace {

TEST(WasmPlaneWords, TheSimdAndTheScalarLoopsGiveTheAskedBitsUnderNode) {
  const std::string solve = solve_binary();
  const std::string check = solve.substr(0, solve.rfind('/')) + "/plane_words_check";
  const RunResult run = run_program(check, {}, {.timeout_seconds = 120});
  EXPECT_EQ(run.out,
            "the search's lanes: 2 words\n"
            "simd128 lanes: 3000 rounds as asked\n"
            "scalar lanes: 3000 rounds as asked\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

}  // namespace
}  // namespace racetrack::testing

// The WebAssembly build's check of the steps-left planes' word loops
// (solver/plane_words.h): the lanes its search runs (two words of wasm SIMD),
// then the wasm SIMD and the scalar loops against the bits their comments
// ask, on the same random rows. Run under node by
// tests/e2e/wasm_plane_words_e2e_test.cc; one line each.
#include <cstdio>
#include <string>

#include "solver/plane_words.h"
#include "solver/steps_left.h"
#include "tests/support/plane_words_check.h"

namespace {

constexpr int kRounds = 3000;

template <class L>
void check(const char* name) {
  const std::string fault = racetrack::testing::plane_words_faults<L>(20261225, kRounds);
  std::printf("%s lanes: %s\n", name,
              fault.empty() ? (std::to_string(kRounds) + " rounds as asked").c_str() : fault.c_str());
}

}  // namespace

int main() {
  std::printf("the search's lanes: %zu words\n", racetrack::StepsLeftTable::lane_words());
#if defined(__wasm_simd128__)
  check<racetrack::plane_words::Simd128Lanes>("simd128");
#endif
  check<racetrack::plane_words::ScalarLanes>("scalar");
  return 0;
}

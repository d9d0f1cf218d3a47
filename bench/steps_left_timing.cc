// How long the table of every state's steps left (solver/steps_left.h)
// takes to build on the 255 x 255 maps, how much it keeps, and how long a
// hint then takes: the steps left from the start, walked along the table.
// Built natively and by the WebAssembly build (run it with node there).
//
//   ./build/bin/steps_left_timing [--runs N] [--queue]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "solver/steps_left.h"
#include "tests/support/map_gen.h"
#include "track/track_map.h"

namespace {

using namespace racetrack;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 3;
  bool queue = false;  // --queue: the search with a level as a list instead of planes
  for (int i = 1; i < argc; ++i) {
    if (i + 1 < argc && std::strcmp(argv[i], "--runs") == 0) {
      runs = std::max(1, std::atoi(argv[i + 1]));
    }
    if (std::strcmp(argv[i], "--queue") == 0) queue = true;
  }
  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"open 255 x 255, far corner", racetrack::testing::open_map(255, 255, true)},
      {"serpentine 255 x 255", racetrack::testing::serpentine_map(255, 3, 2)},
      {"scatter 255 x 255, 20 %", racetrack::testing::scatter_map(255, 20, 7, true)},
  };
  std::printf("%-30s %10s %10s %8s %12s %10s\n", "map", "build s", "best s", "levels", "table MiB",
              "hint us");
  for (const Case& c : cases) {
    static TrackMap map;
    if (map.load_map_bytes(c.bytes)) {
      std::printf("%s: does not load\n", c.name);
      continue;
    }
    StepsLeftTable table;
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
      const auto t0 = Clock::now();
      if (!(queue ? table.build_by_queue(map) : table.build(map))) {
        std::printf("%s: out of memory\n", c.name);
        return 0;
      }
      times.push_back(seconds_since(t0));
    }
    std::sort(times.begin(), times.end());
    const CarState start{static_cast<std::int16_t>(map.start_x),
                         static_cast<std::int16_t>(map.start_y), 0, 0, 0};
    const auto t0 = Clock::now();
    int left = 0;
    constexpr int kHints = 1000;
    for (int i = 0; i < kHints; ++i) left += table.steps_left(start);
    const double hint = seconds_since(t0) / kHints;
    std::printf("%-30s %10.3f %10.3f %8d %12.1f %10.1f   (%d steps from the start)\n", c.name,
                times[times.size() / 2], times[0], table.levels(),
                static_cast<double>(table.bytes()) / (1 << 20), hint * 1e6, left / kHints);
  }
  return 0;
}

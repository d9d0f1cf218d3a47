// Benchmark helper, not shipped: runs the search of solve on a map and prints
// how many states it reached, counted from the visit tables afterwards.
#include <cstddef>
#include <cstdio>

#include "solver/search.h"
#include "solver/state_space.h"

int main(int argc, char** argv) {
  using namespace racetrack;
  if (argc < 2) return 2;
  static TrackMap map;
  if (map.load_map(argv[1])) return 1;
  CarState goal{};
  const bool found = !find_route(map, goal).has_value();
  std::size_t reached = 0;
  const std::size_t cells = table_cells();
  for (std::size_t i = 0; i < cells * kPreCrashSide * kPreCrashSide; ++i)
    reached += g_pre_crash_visits[i] != 0;
  for (std::size_t i = 0; i < cells * kPostCrashSide * kPostCrashSide; ++i)
    reached += g_post_crash_visits[i] != 0;
  std::printf("%zu %s\n", reached, found ? "found" : "none");
  return 0;
}

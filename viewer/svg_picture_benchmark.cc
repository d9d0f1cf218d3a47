// Time to make the picture of a 5000-step route on the 255 x 255 map that
// needs the most rectangles (every cell differs from its left neighbour).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include "track/route.h"
#include "track/track_map.h"
#include "viewer/svg_picture.h"

namespace racetrack {
namespace {

std::unique_ptr<TrackMap> largest_map() {
  auto map = std::make_unique<TrackMap>();
  map->width = kMaxMapSide;
  map->height = kMaxMapSide;
  for (int x = 0; x < kMaxMapSide; ++x) {
    for (int y = 0; y < kMaxMapSide; ++y) map->cells[x * kMaxMapSide + y] = "x.c"[(x + y) % 3];
  }
  map->cells[1 * kMaxMapSide + 1] = kStartCell;
  map->start_x = 1;
  map->start_y = 1;
  return map;
}

void BM_LargestMapLongRoute(benchmark::State& state) {
  auto map = largest_map();
  std::mt19937 random(7);
  Route route;
  for (int i = 0; i < 5000; ++i) {
    route.push_back({static_cast<int>(random() % 3) - 1, static_cast<int>(random() % 3) - 1});
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string svg = svg_picture(*map, route, "title");
    bytes = svg.size();
    benchmark::DoNotOptimize(svg);
  }
  state.counters["picture_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_LargestMapLongRoute)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace racetrack

BENCHMARK_MAIN();

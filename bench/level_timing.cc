// The search by levels against the one-queue search, in one process, on the
// benchmark maps and every real track: seconds of each (best of five runs,
// by turns) and whether their routes agree.
//
//   ./build/bin/level_timing [threads=N] [MIN_STATES [FILTER [levels]]]
//
// With threads=N, every plane level is shared among N threads (1: none), in
// place of the search's choice by the level's size and the CPUs; with
// MIN_STATES, a level is expanded as planes from that many states on (0:
// every level), in place of the search's own choice (-: the search's own);
// with FILTER, only the maps whose names hold it; with "levels", only the
// search by levels (best of five runs; for its peak memory under
// /usr/bin/time -v, the first run is the one that counts).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "solver/level_search.h"
#include "solver/plane_threads.h"
#include "solver/rebuild_route.h"
#include "solver/search.h"
#include "tests/support/map_gen.h"

namespace {

using namespace racetrack;

template <typename F>
double seconds(F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  const std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
  return d.count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]).rfind("threads=", 0) == 0) {
    planes::force_plane_threads(std::atoi(argv[1] + 8));
    --argc;
    ++argv;
  }
  if (argc > 1 && std::string(argv[1]) != "-") {
    force_plane_levels(std::strtoull(argv[1], nullptr, 10));
  }
  const std::string filter = argc > 2 ? argv[2] : "";
  const bool levels_only = argc > 3 && std::string(argv[3]) == "levels";
  std::vector<std::pair<std::string, std::string>> maps = {
      {"open-255-nogoal", testing::open_map(255, 255, false)},
      {"open-255-goal", testing::open_map(255, 255, true)},
      {"serpentine-255", testing::serpentine_map(255, 5, 3)},
      {"scatter-255", testing::scatter_map(255, 20, 7, true)},
      {"spiral-255", testing::spiral_map(255)},
  };
  // Every real track, the largest by size of file first.
  std::vector<std::filesystem::path> tracks;
  for (const auto& e :
       std::filesystem::directory_iterator(std::string(RACETRACK_SOURCE_DIR) + "/tests/tracks")) {
    if (e.path().extension() == ".map") tracks.push_back(e.path());
  }
  std::sort(tracks.begin(), tracks.end(), [](const auto& a, const auto& b) {
    return std::filesystem::file_size(a) > std::filesystem::file_size(b);
  });
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    std::ifstream in(tracks[i], std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    maps.emplace_back("track-" + tracks[i].stem().string(), text.str());
  }
  int tracks_timed = 0, tracks_slower = 0;
  double tracks_plain = 0, tracks_levels = 0;
  for (const auto& [name, text] : maps) {
    if (name.find(filter) == std::string::npos) continue;
    auto map = std::make_unique<TrackMap>();
    if (map->load_map_bytes(text)) return 1;
    Route plain, levels;
    Failure fp, fl;
    if (levels_only) {
      double t = 1e9;
      for (int run = 0; run < 5; ++run) {
        t = std::min(t, seconds([&] { fl = find_route_by_levels(*map, levels); }));
      }
      const planes::PlaneThreadsReport r = planes::last_plane_threads();
      std::printf("%-28s %zu steps  levels %.4f s  (%d levels shared among %d threads)\n",
                  name.c_str(), levels.size(), t, r.shared_levels, r.threads);
      continue;
    }
    // The two searches by turns, so that a spell of load on the machine
    // falls on both alike; the best of five runs of each.
    double tp = 1e9, tl = 1e9;
    for (int run = 0; run < 5; ++run) {
      tp = std::min(tp, seconds([&] {
                      CarState goal{};
                      fp = find_route(*map, goal);
                      if (!fp) rebuild_route(goal, plain);
                    }));
      tl = std::min(tl, seconds([&] { fl = find_route_by_levels(*map, levels); }));
    }
    const LevelSearchReport r = last_level_search();
    bool same = fp == fl && plain.size() == levels.size();
    for (std::size_t i = 0; same && i < plain.size(); ++i) same = plain[i] == levels[i];
    std::printf(
        "%-16s one queue %.4f s  levels %.4f s  (%d levels, %d as planes, walk %.2f MiB) %s\n",
        name.c_str(), tp, tl, r.levels, r.plane_levels, r.walk_bytes / 1048576.0,
        same ? "same" : "DIFFERENT");
    if (name.rfind("track-", 0) == 0) {
      ++tracks_timed;
      tracks_plain += tp;
      tracks_levels += tl;
      tracks_slower += tl > tp ? 1 : 0;
    }
  }
  if (tracks_timed > 0) {
    std::printf("%d tracks: one queue %.3f s, levels %.3f s in all; levels slower on %d\n",
                tracks_timed, tracks_plain, tracks_levels, tracks_slower);
  }
  return 0;
}

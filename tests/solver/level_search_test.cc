// The search by levels (levels state by state while small, as bit planes once
// large, the route walked from the kept levels) against the one-queue search
// (find_route with rebuild_route): the same message, and the same route to
// the step, on seeded random maps and on the map families of the benchmarks,
// with every level expanded as planes, none, and as a program run chooses;
// and the same with the plane levels shared among 1 to 15 threads.
#include "solver/level_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/platform.h"
#include "solver/plane_threads.h"
#include "solver/rebuild_route.h"
#include "solver/search.h"
#include "tests/support/map_gen.h"
#include "tests/support/test_support.h"

namespace racetrack::testing {
namespace {

std::string route_text(const Failure& failure, const Route& route) {
  if (failure) return std::string(*failure);
  std::ostringstream out;
  for (const Acceleration& a : route) out << a.ax << ',' << a.ay << ' ';
  return out.str();
}

// The one-queue search's answer on a map.
std::string plain_answer(const TrackMap& map) {
  CarState goal{};
  Route route;
  const Failure f = find_route(map, goal);
  if (!f) rebuild_route(goal, route);
  return route_text(f, route);
}

std::string level_answer(const TrackMap& map) {
  Route route;
  const Failure f = find_route_by_levels(map, route);
  return route_text(f, route);
}

// kFromALaterLevel: the one queue hands over its first level of 40 states
// or more, so that the route's first steps come from its move codes.
enum class Planes { kEveryLevel, kFromALaterLevel, kNoLevel, kAsARun };
constexpr Planes kModes[] = {Planes::kEveryLevel, Planes::kFromALaterLevel, Planes::kNoLevel,
                             Planes::kAsARun};

void set_mode(Planes mode) {
  if (mode == Planes::kEveryLevel) force_plane_levels(0);
  if (mode == Planes::kFromALaterLevel) force_plane_levels(40);
  if (mode == Planes::kNoLevel) force_plane_levels(std::numeric_limits<std::size_t>::max());
  if (mode == Planes::kAsARun) restore_plane_levels();
}

struct Counts {
  int found = 0;
  int no_route = 0;
};

template <std::size_t N = 4>
void check_map(const std::string& text, const std::string& what, Counts& counts,
               const Planes (&modes)[N] = kModes) {
  auto map = std::make_unique<TrackMap>();
  ASSERT_EQ(map->load_map_bytes(text), std::nullopt) << what;
  const std::string want = plain_answer(*map);
  (want.find(',') != std::string::npos ? counts.found : counts.no_route) += 1;
  for (Planes mode : modes) {
    set_mode(mode);
    EXPECT_EQ(level_answer(*map), want) << what << " mode " << static_cast<int>(mode) << "\n"
                                        << text;
  }
  restore_plane_levels();
}

TEST(LevelSearch, AgreesWithTheOneQueueSearchOnRandomMaps) {
  Counts counts;
  for (std::uint64_t seed = 1; seed <= 1500 && !HasFailure(); ++seed) {
    check_map(random_map(seed, seed % 3 == 0 ? 40 : 12), "seed " + std::to_string(seed), counts);
  }
  EXPECT_GT(counts.found, 500);
  EXPECT_GT(counts.no_route, 200);
}

TEST(LevelSearch, AgreesWithTheOneQueueSearchOnTheBenchmarkFamilies) {
  Counts counts;
  check_map(open_map(60, 45, true), "open", counts);
  check_map(open_map(30, 20, false), "open without goal", counts);
  check_map(serpentine_map(61, 3, 2), "serpentine", counts);
  for (int walls : {5, 20, 35}) {
    check_map(scatter_map(70, walls, 11 + walls, true), "scatter " + std::to_string(walls), counts);
  }
  EXPECT_GE(counts.found, 3);
  EXPECT_GE(counts.no_route, 1);
}

TEST(LevelSearch, AgreesWithTheOneQueueSearchOnEveryRealTrack) {
  Counts counts;
  for (const auto& entry : std::filesystem::directory_iterator(source_dir() + "/tests/tracks")) {
    if (entry.path().extension() != ".map") continue;
    check_map(read_file(entry.path().string()), entry.path().filename().string(), counts);
  }
  EXPECT_GT(counts.found, 10);
}

// Strips up to 255 cells long, a few walls across them, the start near one
// end and goals near the other: routes that reach the speed bands, before a
// crash and after one. Even seeds lie along x, odd ones along y, each driven
// towards higher or lower coordinates.
std::string strip_map(std::uint64_t seed) {
  MapRandom rnd(seed);
  const int length = 60 + rnd.below(196);
  const int width = 1 + rnd.below(4);
  const bool along_x = seed % 2 == 0;
  const bool forwards = seed % 4 < 2;
  MapGrid grid(along_x ? length : width, along_x ? width : length, '.');
  auto at = [&](int along, int across) -> char& {
    const int a = forwards ? along : length - 1 - along;
    return along_x ? grid.at(a, across) : grid.at(across, a);
  };
  for (int a = 2; a < length - 2; ++a) {
    for (int c = 0; c < width; ++c) {
      if (rnd.below(100) < 4) at(a, c) = 'x';
    }
  }
  at(rnd.below(3), rnd.below(width)) = 's';
  for (int i = 0; i < 2; ++i) at(length - 1 - rnd.below(3), rnd.below(width)) = 'c';
  return grid.text();
}

TEST(LevelSearch, AgreesWithTheOneQueueSearchWhereTheSpeedBandsMatter) {
  Counts counts;
  for (std::uint64_t seed = 1; seed <= 80 && !HasFailure(); ++seed) {
    check_map(strip_map(seed), "strip " + std::to_string(seed), counts);
  }
  EXPECT_GT(counts.found, 40);
}

// The switch: forced, every level or none is expanded as planes; as a run,
// the small levels of a large open map stay state by state and its large
// ones are planes.
TEST(LevelSearch, TheSwitchExpandsTheLevelsItIsToldTo) {
  auto map = std::make_unique<TrackMap>();
  ASSERT_EQ(map->load_map_bytes(open_map(120, 120, true)), std::nullopt);
  Route route;
  force_plane_levels(0);
  ASSERT_EQ(find_route_by_levels(*map, route), std::nullopt);
  const LevelSearchReport every = last_level_search();
  EXPECT_EQ(every.plane_levels, every.levels);
  force_plane_levels(std::numeric_limits<std::size_t>::max());
  ASSERT_EQ(find_route_by_levels(*map, route), std::nullopt);
  EXPECT_EQ(last_level_search().plane_levels, 0);
  EXPECT_EQ(last_level_search().levels, every.levels);
  restore_plane_levels();
  ASSERT_EQ(find_route_by_levels(*map, route), std::nullopt);
  const LevelSearchReport run = last_level_search();
  EXPECT_GT(run.plane_levels, 0);
  EXPECT_LT(run.plane_levels, run.levels);
}

// The plane levels shared among forced numbers of threads, every level
// however small: the same routes as the one-queue search on every map family
// above (the bits of each level against one thread's: plane_threads_test).
class LevelSearchThreads : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { planes::force_plane_threads(GetParam()); }
  void TearDown() override {
    planes::force_plane_threads(0);
    restore_plane_levels();
  }
  void check(const std::string& text, const std::string& what, Counts& counts) {
    static constexpr Planes kShared[] = {Planes::kEveryLevel, Planes::kFromALaterLevel,
                                         Planes::kAsARun};
    check_map(text, what, counts, kShared);
  }
};

TEST_P(LevelSearchThreads, RandomMaps) {
  Counts counts;
  for (std::uint64_t seed = 1; seed <= 120 && !HasFailure(); ++seed) {
    check(random_map(seed, seed % 3 == 0 ? 40 : 12), "seed " + std::to_string(seed), counts);
  }
  EXPECT_GT(counts.found, 40);
  EXPECT_GT(counts.no_route, 10);
}

TEST_P(LevelSearchThreads, BenchmarkFamilies) {
  Counts counts;
  check(open_map(60, 45, true), "open", counts);
  check(open_map(30, 20, false), "open without goal", counts);
  check(open_map(200, 24, true), "open, rows of four words", counts);
  check(serpentine_map(61, 3, 2), "serpentine", counts);
  for (int walls : {5, 20, 35}) {
    check(scatter_map(70, walls, 11 + walls, true), "scatter " + std::to_string(walls), counts);
  }
  EXPECT_GE(counts.found, 4);
  EXPECT_GE(counts.no_route, 1);
  // Every level as planes was shared among the threads asked for.
  force_plane_levels(0);
  auto map = std::make_unique<TrackMap>();
  ASSERT_EQ(map->load_map_bytes(open_map(60, 45, true)), std::nullopt);
  Route route;
  ASSERT_EQ(find_route_by_levels(*map, route), std::nullopt);
  const planes::PlaneThreadsReport report = planes::last_plane_threads();
  if (GetParam() > 1) {
    EXPECT_EQ(report.threads, GetParam());
    EXPECT_EQ(report.shared_levels, last_level_search().levels);
  } else {
    EXPECT_EQ(report.shared_levels, 0);
  }
}

TEST_P(LevelSearchThreads, RealTracks) {
  Counts counts;
  for (const auto& entry : std::filesystem::directory_iterator(source_dir() + "/tests/tracks")) {
    if (entry.path().extension() != ".map") continue;
    check(read_file(entry.path().string()), entry.path().filename().string(), counts);
  }
  EXPECT_GT(counts.found, 10);
}

TEST_P(LevelSearchThreads, SpeedBandStrips) {
  Counts counts;
  for (std::uint64_t seed = 1; seed <= 24 && !HasFailure(); ++seed) {
    check(strip_map(seed), "strip " + std::to_string(seed), counts);
  }
  EXPECT_GT(counts.found, 10);
}

INSTANTIATE_TEST_SUITE_P(Forced, LevelSearchThreads, ::testing::Values(1, 2, 3, 4, 8, 15));

// The threads as a run chooses them: the small levels of a large map on one
// thread, the large ones on one thread per CPU (at most 32), started once for
// the search. Every level is expanded as planes, so that small plane levels
// are there to be left to one thread. A level is shared from 65,536 words of
// rows on: below, the threads cost more than they save.
constexpr std::size_t kSharedFromWords = 65536;

TEST(LevelSearch, SharesTheLargeLevelsAmongOneThreadPerCpu) {
  planes::force_plane_threads(0);
  force_plane_levels(0);
  auto map = std::make_unique<TrackMap>();
  ASSERT_EQ(map->load_map_bytes(open_map(255, 255, true)), std::nullopt);
  Route route;
  ASSERT_EQ(find_route_by_levels(*map, route), std::nullopt);
  const LevelSearchReport levels = last_level_search();
  const planes::PlaneThreadsReport report = planes::last_plane_threads();
  const int cpus = std::min(platform::usable_cpus(), planes::PlaneThreads::kMostThreads);
  if (cpus > 1) {
    EXPECT_EQ(report.threads, cpus);
    EXPECT_GT(report.shared_levels, 0);
    EXPECT_LT(report.shared_levels, levels.plane_levels);
    EXPECT_GE(report.smallest_shared_words, kSharedFromWords);
  } else {
    EXPECT_EQ(report.shared_levels, 0);
  }
  EXPECT_GT(report.largest_unshared_words, 0u);
  EXPECT_LT(report.largest_unshared_words, kSharedFromWords);
  restore_plane_levels();
}

// No level of a real track is large enough to pay for the threads: solving
// one starts none, on any number of CPUs.
TEST(LevelSearch, SharesNoLevelOfARealTrack) {
  planes::force_plane_threads(0);
  restore_plane_levels();
  int plane_levels = 0;
  for (const auto& entry : std::filesystem::directory_iterator(source_dir() + "/tests/tracks")) {
    if (entry.path().extension() != ".map") continue;
    auto map = std::make_unique<TrackMap>();
    ASSERT_EQ(map->load_map_bytes(read_file(entry.path().string())), std::nullopt);
    const std::string want = plain_answer(*map);
    Route route;
    EXPECT_EQ(route_text(find_route_by_levels(*map, route), route), want)
        << entry.path().filename();
    plane_levels += last_level_search().plane_levels;
    const planes::PlaneThreadsReport report = planes::last_plane_threads();
    EXPECT_EQ(report.shared_levels, 0) << entry.path().filename();
    EXPECT_EQ(report.threads, 1) << entry.path().filename();
  }
  EXPECT_GT(plane_levels, 0);
}

}  // namespace
}  // namespace racetrack::testing

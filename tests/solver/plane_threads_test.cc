// A plane level shared among threads against the same level on one thread:
// level after level from the start, every word and every row range of the
// next level's planes and of the reached planes, the count of new states and
// the goal, at 2 to 15 threads, on maps of every row width (1 to 4 words),
// every family of the search's tests and the largest real tracks.
#include "solver/plane_threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "base/platform.h"
#include "solver/bit_planes.h"
#include "solver/plane_level.h"
#include "tests/support/map_gen.h"
#include "tests/support/test_support.h"

namespace racetrack::testing {
namespace {

using namespace planes;

// A search by plane levels alone, as the search by levels runs them.
struct PlaneRun {
  MapRows rows;
  PlaneSet reached, sets[2];
  PlaneSet* level = &sets[0];
  PlaneSet* next = &sets[1];
  PlaneThreads threads;

  void start(const TrackMap& map) {
    make_map_rows(map, rows);
    const PlaneShape shape = shape_of(map.width, map.height);
    ASSERT_TRUE(reached.take(shape) && level->take(shape) && next->take(shape));
    reached.set(plane_of(0, 0, 0), map.start_x, map.start_y);
    level->set(plane_of(0, 0, 0), map.start_x, map.start_y);
  }
  LevelResult step(bool shared) {
    return expand_planes(rows, *level, reached, *next, shared ? &threads : nullptr);
  }
  void advance() {
    level->clear();
    std::swap(level, next);
  }
};

// Every word of the planes and every plane's rows that may hold bits.
void expect_same_planes(const PlaneSet& a, const PlaneSet& b, const std::string& what) {
  const std::size_t words = kPlanes * a.shape().plane_words();
  EXPECT_EQ(std::memcmp(a.row(0, 0), b.row(0, 0), words * 8), 0) << what;
  for (int p = 0; p < kPlanes; ++p) {
    if (a.empty(p) && b.empty(p)) continue;
    EXPECT_EQ(a.lo(p), b.lo(p)) << what << " plane " << p;
    EXPECT_EQ(a.hi(p), b.hi(p)) << what << " plane " << p;
  }
}

void check_map(const std::string& text, const std::string& what) {
  auto map = std::make_unique<TrackMap>();
  ASSERT_EQ(map->load_map_bytes(text), std::nullopt) << what;
  for (int threads : {2, 3, 4, 8, 15}) {
    force_plane_threads(threads);
    auto one = std::make_unique<PlaneRun>();
    auto many = std::make_unique<PlaneRun>();
    one->start(*map);
    many->start(*map);
    for (int level = 0;; ++level) {
      const std::string at =
          what + ", " + std::to_string(threads) + " threads, level " + std::to_string(level);
      const LevelResult a = one->step(false);
      const LevelResult b = many->step(true);
      ASSERT_EQ(a.goal, b.goal) << at;
      // A goal ends the search: the rest of that level is not expanded.
      if (a.goal) break;
      ASSERT_EQ(a.states, b.states) << at;
      expect_same_planes(*one->next, *many->next, at + ", next level");
      expect_same_planes(one->reached, many->reached, at + ", reached");
      if (::testing::Test::HasFailure() || a.states == 0) break;
      // A level of one state or more was shared.
      EXPECT_EQ(last_plane_threads().threads, threads) << at;
      EXPECT_EQ(last_plane_threads().shared_levels, level + 1) << at;
      one->advance();
      many->advance();
    }
  }
  force_plane_threads(0);
}

// A level is shared from 65,536 words of rows on, among one thread per CPU
// (at most 32); a narrower one after it stays on one thread.
TEST(PlaneThreads, ShareALevelFromItsSmallestWidthOn) {
  force_plane_threads(0);
  reset_plane_threads_report();
  PlaneThreads pool;
  EXPECT_EQ(kMinSharedWords, std::size_t{65536});
  EXPECT_EQ(pool.threads_for(kMinSharedWords - 1), 1);
  const int cpus = std::min(platform::usable_cpus(), PlaneThreads::kMostThreads);
  EXPECT_EQ(pool.threads_for(kMinSharedWords), cpus);
  EXPECT_EQ(pool.threads_for(kMinSharedWords - 1), 1);
  const PlaneThreadsReport report = last_plane_threads();
  EXPECT_EQ(report.largest_unshared_words, kMinSharedWords - 1);
  if (cpus > 1) {
    EXPECT_EQ(report.smallest_shared_words, kMinSharedWords);
  }
}

TEST(PlaneThreads, SharedLevelsGiveTheBitsOfOneThread) {
  check_map(open_map(60, 45, true), "open 60 x 45");
  check_map(open_map(30, 20, false), "open without goal");
  check_map(open_map(130, 30, false), "open 130 x 30 (three words a row)");
  check_map(open_map(255, 40, true), "open 255 x 40 (four words a row)");
  check_map(serpentine_map(61, 3, 2), "serpentine");
  check_map(scatter_map(100, 20, 31, false), "scatter without goal (two words a row)");
  check_map(scatter_map(70, 35, 46, true), "scatter");
  for (const char* track : {"known-square-6", "known-ring-6", "roads-monster-map02"}) {
    check_map(read_file(source_dir() + "/tests/tracks/" + track + ".map"), track);
  }
  for (std::uint64_t seed = 3; seed <= 30; seed += 3) {
    check_map(random_map(seed, 40), "random seed " + std::to_string(seed));
  }
}

}  // namespace
}  // namespace racetrack::testing

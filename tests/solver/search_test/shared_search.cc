// The search with its levels shared among threads, from the first level or a
// later one: the goal, the route and the tables end as the one-thread
// search's, and lists that run out of memory make it start again with one
// queue. Every search runs in a child process of its own.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "solver/search.h"
#include "solver/state_space.h"
#include "tests/support/search_child.h"
#include "tests/support/search_tables.h"

namespace racetrack::testing {
namespace {

// An open room with the start in the middle and goal cells along the whole
// border: the level that first reaches the border holds goal discoveries on
// many cells, so several threads find goals in it and all but the first in
// the level's order are taken back, with everything their threads found after
// the first goal's parent.
TEST(SharedSearch, GoalsFoundByManyThreadsInOneLevelLeaveTheTablesExact) {
  Rows rows(31, std::string(31, '.'));
  for (int i = 0; i < 31; ++i) rows[0][i] = rows[30][i] = rows[i][0] = rows[i][30] = 'c';
  rows[15][15] = 's';
  auto map = map_from_rows(rows);
  auto probe = [](const TrackMap& m, bool, const CarState&) { return tables_text(m); };
  const SearchOutcome plain = search_in_child(*map, probe);
  ASSERT_TRUE(plain.found);
  for (const auto& [threads, from_level] :
       {std::pair{2, 0}, std::pair{3, 0}, std::pair{7, 0}, std::pair{7, 2}}) {
    SCOPED_TRACE(std::to_string(threads) + " threads from level " + std::to_string(from_level));
    const SearchOutcome shared = search_in_child(
        *map,
        [](const TrackMap& m, bool, const CarState&) {
          const ParallelSearchReport r = last_parallel_search();
          return std::to_string(r.threads) + ' ' + std::to_string(r.goal_finders) + ' ' +
                 std::to_string(r.undone) + '\n' + tables_text(m);
        },
        threads, from_level);
    ASSERT_TRUE(shared.found);
    EXPECT_EQ(state_text(shared.goal), state_text(plain.goal));
    EXPECT_EQ(route_text(shared.route), route_text(plain.route));
    const std::size_t line_end = shared.probe.find('\n');
    std::istringstream report(shared.probe.substr(0, line_end));
    int used = 0, finders = 0;
    std::size_t undone = 0;
    report >> used >> finders >> undone;
    EXPECT_EQ(used, threads);
    EXPECT_GE(finders, 2);
    EXPECT_GT(undone, std::size_t{0});
    EXPECT_TRUE(shared.probe.substr(line_end + 1) == plain.probe)
        << "the tables differ from those of the one-thread search";
  }
}

// The start far from the left edge, the levels shared from a level at which
// the car cannot yet have come near the left columns: the reached bits are
// moved only around the start's columns, and the columns to the left, which
// the car reaches later, must still read as unreached. The goal is on the far
// left, so the search drives through them.
TEST(SharedSearch, StartFarFromTheLeftEdgeLeavesTheTablesExact) {
  for (const int start_x : {40, 70, 110}) {
    Rows rows(24, std::string(150, '.'));
    for (int x = 0; x < 150; ++x) {
      for (int y = 0; y < 24; ++y) {
        if ((x * 7 + y * 13) % 17 == 0) rows[y][x] = 'x';
      }
    }
    rows[12][start_x] = 's';
    rows[3][1] = 'c';
    auto map = map_from_rows(rows);
    auto probe = [](const TrackMap& m, bool, const CarState&) { return tables_text(m); };
    const SearchOutcome plain = search_in_child(*map, probe);
    ASSERT_TRUE(plain.found);
    for (const int from_level : {2, 3, 4, 6}) {
      SCOPED_TRACE("start x " + std::to_string(start_x) + ", shared from level " +
                   std::to_string(from_level));
      const SearchOutcome shared = search_in_child(*map, probe, 3, from_level);
      ASSERT_TRUE(shared.found);
      EXPECT_EQ(state_text(shared.goal), state_text(plain.goal));
      EXPECT_TRUE(shared.probe == plain.probe) << "the tables differ from the one-thread search's";
    }
  }
}

// The smallest maps, their levels shared from the first: the reached bits
// taken for a map of one or two cells must hold what moving them into the
// owned layout touches, and the tables end as the one-thread search's.
TEST(SharedSearch, MapsOfOneAndTwoCellsLeaveTheTablesExact) {
  const std::vector<Rows> maps = {{"s"},      {"sc"}, {"s", "c"}, {"s."},
                                  {"s", "."}, {"sx"}, {"s", "x"}};
  for (const Rows& rows : maps) {
    auto map = map_from_rows(rows);
    auto probe = [](const TrackMap& m, bool, const CarState&) { return tables_text(m); };
    const SearchOutcome plain = search_in_child(*map, probe);
    for (const int threads : {2, 7}) {
      SCOPED_TRACE(std::to_string(rows.size()) + " rows of " + rows[0] + ", " +
                   std::to_string(threads) + " threads");
      const SearchOutcome shared = search_in_child(*map, probe, threads, 0);
      EXPECT_EQ(shared.found, plain.found);
      EXPECT_EQ(shared.message, plain.message);
      EXPECT_TRUE(shared.probe == plain.probe) << "the tables differ from the one-thread search's";
    }
  }
}

// A digest of the three tables over the map's cells.
std::string tables_digest(const TrackMap& map) {
  const auto cells = static_cast<std::size_t>(map.width) * static_cast<std::size_t>(map.height);
  std::uint64_t h = 0xCBF29CE484222325ull;
  auto add = [&h](const void* bytes, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      h ^= static_cast<const unsigned char*>(bytes)[i];
      h *= 0x100000001B3ull;
    }
  };
  add(g_pre_crash_visits, cells * kPreCrashSide * kPreCrashSide);
  add(g_post_crash_visits, cells * kPostCrashSide * kPostCrashSide);
  add(g_crash_origins, cells * sizeof(std::uint32_t));
  return std::to_string(h);
}

// Where the lists of the shared levels cannot have the memory they need
// (capped here, as a system short of memory refuses it), the search starts
// again with one queue from fresh tables: the goal and the route, or the
// message, and the tables are those of the one-queue search, whether the
// lists ran out as the first shared level was handed over (no block at all)
// or once the threads had written into the tables.
TEST(SharedSearch, ListsThatRunOutOfMemoryMakeTheSearchStartAgainWithOneQueue) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  // An open map whose shared levels need more than a MiB.
  constexpr int kSide = 64;
  for (const bool with_goal : {true, false}) {
    Rows rows(kSide, std::string(kSide, '.'));
    rows[0][0] = 's';
    if (with_goal) rows[kSide - 1][kSide - 1] = 'c';
    auto map = map_from_rows(rows);
    auto probe = [](const TrackMap& m, bool, const CarState&) {
      const ParallelSearchReport r = last_parallel_search();
      return std::to_string(r.threads) + ' ' + std::to_string(r.fell_back) + '\n' +
             tables_digest(m);
    };
    const SearchOutcome plain = search_in_child(*map, probe);
    ASSERT_EQ(plain.found, with_goal) << plain.message;
    const std::string tables = plain.probe.substr(plain.probe.find('\n') + 1);
    for (const auto& [threads, from_level, cap, ran] :
         {std::tuple{3, 2, std::size_t{1}, 0}, std::tuple{3, 2, kMiB / 4, 3},
          std::tuple{7, 0, kMiB, 7}}) {
      SCOPED_TRACE(std::string(with_goal ? "goal, " : "no goal, ") + std::to_string(threads) +
                   " threads from level " + std::to_string(from_level) + ", lists in " +
                   std::to_string(cap) + " bytes");
      const SearchOutcome shared = search_in_child(*map, probe, threads, from_level, cap);
      EXPECT_EQ(shared.found, plain.found);
      EXPECT_EQ(shared.message, plain.message);
      EXPECT_EQ(state_text(shared.goal), state_text(plain.goal));
      EXPECT_EQ(route_text(shared.route), route_text(plain.route));
      EXPECT_EQ(shared.probe, std::to_string(ran) + " 1\n" + tables)
          << "the threads that ran, whether it started again, and the tables";
    }
  }
}

}  // namespace
}  // namespace racetrack::testing

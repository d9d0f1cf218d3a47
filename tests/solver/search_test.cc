// The breadth-first search and the walk back from its goal on small maps whose
// results are known step by step. Every search runs in a child process of its
// own: the tables are static and a process searches once.
#include "solver/search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "checker/route_checker.h"
#include "solver/block_list.h"
#include "solver/rebuild.h"
#include "solver/state_space.h"
#include "tests/support/search_child.h"
#include "track/messages.h"

namespace racetrack::testing {
namespace {

using Rows = std::vector<std::string>;

// Every state on cell (x, y), both layers, in the order of their slots.
std::vector<CarState> cell_states(int x, int y) {
  std::vector<CarState> states;
  for (int crashed = 0; crashed <= 1; ++crashed) {
    const int m = max_speed(static_cast<std::uint8_t>(crashed));
    for (int vx = -m; vx <= m; ++vx) {
      for (int vy = -m; vy <= m; ++vy) states.push_back(car_state(x, y, vx, vy, crashed));
    }
  }
  return states;
}

// Folds every slot and word of the cells on the map into one number.
std::uint64_t tables_hash(const TrackMap& map) {
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&h](std::uint64_t v) { h = (h ^ v) * 1099511628211ull; };
  for (int x = 0; x < map.width; ++x) {
    for (int y = 0; y < map.height; ++y) {
      for (const CarState& s : cell_states(x, y)) mix(visit_slot(s));
      mix(crash_origin(x, y));
    }
  }
  return h;
}

// Counts the non-zero slots and words of the whole tables.
std::string reached_everywhere() {
  std::size_t slots = 0, words = 0;
  const std::size_t cells = table_cells();
  for (std::size_t i = 0; i < cells * kPreCrashSide * kPreCrashSide; ++i)
    slots += PreCrashVisits[i] != 0;
  for (std::size_t i = 0; i < cells * kPostCrashSide * kPostCrashSide; ++i)
    slots += PostCrashVisits[i] != 0;
  for (std::size_t i = 0; i < cells; ++i) words += CrashOrigins[i] != 0;
  return std::to_string(slots) + " slots, " + std::to_string(words) + " words";
}

// Every reached state on the map must have had all its moves tried: each of
// its successors in their speed band is reached as well. Returns the first
// state that breaks this, or an empty text.
std::string unexpanded_state(const TrackMap& map) {
  for (int x = 0; x < map.width; ++x) {
    for (int y = 0; y < map.height; ++y) {
      for (const CarState& s : cell_states(x, y)) {
        if (visit_slot(s) == 0) continue;
        for (int ax = -1; ax <= 1; ++ax) {
          for (int ay = -1; ay <= 1; ++ay) {
            const int lx = x + s.vx + ax, ly = y + s.vy + ay;
            CarState next = car_state(x, y, 0, 0, 1);
            if (map.on_map(lx, ly) && map.cell(lx, ly) != 'x') {
              next = car_state(lx, ly, s.vx + ax, s.vy + ay, s.crashed);
              if (!in_speed_band(next)) continue;
            }
            if (visit_slot(next) == 0) return state_text(s) + " -> " + state_text(next);
          }
        }
      }
    }
  }
  return "";
}

// The route rebuilt from any reached state, as text.
std::string rebuilt_from(const CarState& s) {
  Route route;
  rebuild_route(s, route);
  return route_text(route);
}

struct FoundCase {
  const char* name;
  Rows rows;
  CarState goal;
  const char* route;
};

// 255 x 255 cells, all walls but the start in the bottom right corner and a
// goal diagonally next to it.
Rows far_corner_map() {
  Rows rows(255, std::string(255, 'x'));
  rows[254][254] = 's';
  rows[253][253] = 'c';
  return rows;
}

class FindsGoal : public ::testing::TestWithParam<FoundCase> {};

TEST_P(FindsGoal, GoalStateAndRouteAreExact) {
  const FoundCase& c = GetParam();
  auto map = map_from_rows(c.rows);
  const SearchOutcome got = search_in_child(*map, [](const TrackMap&, bool, const CarState& goal) {
    // The goal's slot holds the code of the step that reached it.
    std::ostringstream out;
    out << int{visit_slot(goal)};
    return out.str();
  });
  ASSERT_TRUE(got.found) << got.message;
  EXPECT_EQ(state_text(got.goal), state_text(c.goal));
  EXPECT_EQ(route_text(got.route), c.route);
  ASSERT_FALSE(got.route.empty());
  const Acceleration last = got.route[got.route.size() - 1];
  EXPECT_EQ(got.probe, std::to_string(encode_move(last.ax, last.ay)));
  EXPECT_EQ(check_route(*map, got.route), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    SmallMaps, FindsGoal,
    ::testing::Values(
        FoundCase{"StartThenGoal", {"sc"}, car_state(1, 0, 1, 0, 0), "(1, 0)"},
        FoundCase{"GoalLeftOfStart", {"cs"}, car_state(0, 0, -1, 0, 0), "(-1, 0)"},
        FoundCase{"GoalAboveStart", {"c", "s"}, car_state(0, 0, 0, -1, 0), "(0, -1)"},
        FoundCase{"StartFreeGoal", {"s.c"}, car_state(2, 0, 1, 0, 0), "(1, 0) (0, 0)"},
        // Both goals are one step away; (0, 1) is tried before (1, 0).
        FoundCase{"TwoGoalsTieGoesToFirstTried", {"sc", "c."}, car_state(0, 1, 0, 1, 0), "(0, 1)"},
        FoundCase{"JumpOverWall", {"s.xc"}, car_state(3, 0, 2, 0, 0), "(1, 0) (1, 0)"},
        // Flying over the goal at (7, 0) after three steps does not count;
        // the car crashes to a stop at (6, 0) and then steps onto it.
        FoundCase{"FlyingOverGoalDoesNotEnd",
                  {"s...xx.c."},
                  car_state(7, 0, 1, 0, 1),
                  "(1, 0) (1, 0) (1, 0) (-1, -1) (1, 0)"},
        FoundCase{"FarCornerOfTheLargestMap", far_corner_map(), car_state(253, 253, -1, -1, 0),
                  "(-1, -1)"},
        FoundCase{"CrashMap",
                  {"s..........x", "xxxxxxxxxx.x", "xxxxxxxxxxcx"},
                  car_state(10, 2, 0, 1, 1),
                  "(1, 0) (1, 0) (1, 0) (1, 1) (-1, -1) (0, 1)"}),
    [](const ::testing::TestParamInfo<FoundCase>& info) { return info.param.name; });

TEST(FindRoute, OneStepMapFindsTheStartsCrashStateFirst) {
  auto map = map_from_rows({"sc"});
  const SearchOutcome got = search_in_child(*map, [](const TrackMap&, bool, const CarState&) {
    std::ostringstream out;
    out << int{visit_slot(car_state(0, 0, 0, 0, 0))} << ' '
        << int{visit_slot(car_state(0, 0, 0, 0, 1))} << ' ' << crash_origin(0, 0) << ' '
        << int{visit_slot(car_state(1, 0, 1, 0, 0))};
    return out.str();
  });
  ASSERT_TRUE(got.found);
  // Start mark; crash state by (-1, -1) from the standing start; the goal by
  // (1, 0).
  EXPECT_EQ(got.probe, "255 5 2093568 14");
}

TEST(FindRoute, DiscoveringAGoalEndsTheSearchAtOnce) {
  // The start's expansion finds its crash state and then the goal below it;
  // the goal to its right and the free cell (1, 1), tried later in the same
  // expansion, stay unreached.
  auto map = map_from_rows({"sc", "c."});
  const SearchOutcome got = search_in_child(
      *map, [](const TrackMap&, bool, const CarState&) { return reached_everywhere(); });
  ASSERT_TRUE(got.found);
  EXPECT_EQ(got.probe, "3 slots, 1 words");
}

TEST(FindRoute, CrashMapWalkReadsTheRecordedSteps) {
  auto map = map_from_rows({"s..........x", "xxxxxxxxxx.x", "xxxxxxxxxxcx"});
  const SearchOutcome got = search_in_child(*map, [](const TrackMap& m, bool, const CarState&) {
    std::ostringstream out;
    for (const CarState& s :
         {car_state(10, 2, 0, 1, 1), car_state(10, 1, 0, 0, 1), car_state(10, 1, 4, 1, 0),
          car_state(6, 0, 3, 0, 0), car_state(3, 0, 2, 0, 0), car_state(1, 0, 1, 0, 0),
          car_state(0, 0, 0, 0, 0)}) {
      out << int{visit_slot(s)} << ' ';
    }
    const CrashOrigin from = unpack_crash_origin(crash_origin(10, 1));
    out << "| " << crash_origin(10, 1) << ' ' << int{from.crashed} << ' ' << int{from.vx} << ' '
        << int{from.vy};
    // The walk reads the tables and changes none of them.
    const std::uint64_t before = tables_hash(m);
    Route route;
    rebuild_route(car_state(10, 2, 0, 1, 1), route);
    out << " | " << (tables_hash(m) == before ? "unchanged" : "changed");
    return out.str();
  });
  ASSERT_TRUE(got.found);
  EXPECT_EQ(got.probe, "11 5 15 14 14 14 255 | " + std::to_string(4 * 4096 + 1 + 0x1FF200) +
                           " 0 4 1 | unchanged");
}

TEST(RebuildRoute, EmptiesTheRouteBeforeFillingIt) {
  auto map = map_from_rows({"s.c"});
  const SearchOutcome got = search_in_child(*map, [](const TrackMap&, bool, const CarState& goal) {
    Route route;
    route.push_back(Acceleration{1, 1});
    route.push_back(Acceleration{-1, 0});
    route.push_back(Acceleration{0, 1});
    rebuild_route(goal, route);
    return route_text(route);
  });
  ASSERT_TRUE(got.found);
  EXPECT_EQ(got.probe, "(1, 0) (0, 0)");
}

TEST(FindRoute, BoxedInStartReachesOnlyItsOwnCrashState) {
  // Every neighbour of the start is a wall; the goal lies beyond them.
  auto map = map_from_rows({"xxxxc", "xsx..", "xxxxx"});
  const SearchOutcome got = search_in_child(*map, [](const TrackMap&, bool, const CarState&) {
    std::ostringstream out;
    out << reached_everywhere() << " | " << int{visit_slot(car_state(1, 1, 0, 0, 0))} << ' '
        << int{visit_slot(car_state(1, 1, 0, 0, 1))} << ' ' << crash_origin(1, 1);
    return out.str();
  });
  EXPECT_FALSE(got.found);
  EXPECT_EQ(got.message, msg::kNoRoute);
  EXPECT_EQ(got.probe, "2 slots, 1 words | 255 5 2093568");
}

TEST(FindRoute, MapWithoutGoalExpandsEveryReachableState) {
  for (const Rows& rows : {Rows{"s"}, Rows{"s...", "....", ".x.."},
                           Rows{".....", ".x.x.", "..s..", "x...x", "....."}}) {
    auto map = map_from_rows(rows);
    const SearchOutcome got = search_in_child(
        *map, [](const TrackMap& m, bool, const CarState&) { return unexpanded_state(m); });
    EXPECT_FALSE(got.found);
    EXPECT_EQ(got.message, msg::kNoRoute);
    EXPECT_EQ(got.probe, "") << "a reached state whose successor was never reached";
  }
}

TEST(FindRoute, CrashFromThePostCrashLayerRecordsItsFlag) {
  // The crash map without its goal: the car that crashed to a stop at (10, 1)
  // steps down to (10, 2) with velocity (0, 1) and crashes again there, the
  // first crash on that cell.
  auto map = map_from_rows({"s..........x", "xxxxxxxxxx.x", "xxxxxxxxxx.x"});
  const SearchOutcome got = search_in_child(*map, [](const TrackMap&, bool, const CarState&) {
    const CrashOrigin from = unpack_crash_origin(crash_origin(10, 2));
    std::ostringstream out;
    out << crash_origin(10, 2) << ' ' << int{from.crashed} << ' ' << int{from.vx} << ' '
        << int{from.vy} << ' ' << int{visit_slot(car_state(10, 2, 0, 0, 1))} << " | "
        << rebuilt_from(car_state(10, 2, 0, 0, 1));
    return out.str();
  });
  EXPECT_EQ(got.message, msg::kNoRoute);
  EXPECT_EQ(got.probe, std::to_string((1u << 24) + 1 + 0x1FF200) +
                           " 1 0 1 5 | (1, 0) (1, 0) (1, 0) (1, 1) (-1, -1) (0, 1) (-1, -1)");
}

TEST(FindRoute, CrashStateFirstReachedByBrakingKeepsItsWordZero) {
  // The start in the corner crashes at once; the crashed car moves to (1, 1)
  // and brakes there before any move from (1, 1) could crash, so the crash
  // state of (1, 1) is first reached by braking with (-1, -1).
  auto map = map_from_rows({"s....", ".....", ".....", ".....", "....."});
  const SearchOutcome got = search_in_child(*map, [](const TrackMap&, bool, const CarState&) {
    std::ostringstream out;
    out << crash_origin(1, 1) << ' ' << int{visit_slot(car_state(1, 1, 0, 0, 1))} << ' '
        << crash_origin(0, 0) << " | " << rebuilt_from(car_state(1, 1, 0, 0, 1));
    return out.str();
  });
  EXPECT_EQ(got.message, msg::kNoRoute);
  // The walk takes the braking move back to (1, 1) with velocity (1, 1),
  // crashed, then the move from the crash state of the start.
  EXPECT_EQ(got.probe, "0 5 2093568 | (-1, -1) (1, 1) (-1, -1)");
}

TEST(RebuildRoute, StandingBeforeAnyCrashIsNotTakenForACrashState) {
  // (3, 0) has a crash word, from the car that came along the top row with
  // velocity (2, 0); the standing pre-crash state (3, 0, 0, 0) was reached by
  // braking from velocity (1, 0), and the walk undoes that ordinary move.
  auto map = map_from_rows({"s....", ".....", ".....", ".....", "....."});
  const SearchOutcome got = search_in_child(*map, [](const TrackMap&, bool, const CarState&) {
    std::ostringstream out;
    out << crash_origin(3, 0) << " | " << rebuilt_from(car_state(3, 0, 0, 0, 0));
    return out.str();
  });
  EXPECT_EQ(got.message, msg::kNoRoute);
  EXPECT_EQ(got.probe, std::to_string(2 * 4096 + 0x1FF200) + " | (1, 0) (0, 0) (0, 0) (-1, 0)");
}

struct SpeedCase {
  const char* name;
  Rows rows;
  std::size_t steps;  // 0 when no route may be found
};

Rows long_jump_row(int walls) {
  // A run-up of 121 cells reaches velocity 15 exactly at its last cell; the
  // wall block is then jumped with velocity walls + 1.
  return {"s" + std::string(120, '.') + std::string(static_cast<std::size_t>(walls), 'x') + "c"};
}

// The map turned round left to right and top to bottom, so that the
// velocities of the route change sign.
Rows turned(Rows rows) {
  std::reverse(rows.begin(), rows.end());
  for (auto& row : rows) std::reverse(row.begin(), row.end());
  return rows;
}

Rows shaft_after_crash(int walls) {
  // Column 5 is reached only by a jump with velocity 2 or more along x, so
  // the car has to crash there to go down. Below, 15 free rows and then a
  // wall block jumped with velocity walls + 1 along y, after the crash.
  Rows rows{"s...x."};
  for (int i = 0; i < 15; ++i) rows.push_back("xxxxx.");
  for (int i = 0; i < walls; ++i) rows.push_back("xxxxxx");
  rows.push_back("xxxxxc");
  return rows;
}

class SpeedBands : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(SpeedBands, RouteNeedingMoreThanTheBandIsNotFound) {
  const SpeedCase& c = GetParam();
  auto map = map_from_rows(c.rows);
  const SearchOutcome got = search_in_child(*map);
  if (c.steps == 0) {
    EXPECT_FALSE(got.found) << route_text(got.route);
    EXPECT_EQ(got.message, msg::kNoRoute);
  } else {
    ASSERT_TRUE(got.found) << got.message;
    EXPECT_EQ(got.route.size(), c.steps) << route_text(got.route);
    EXPECT_EQ(check_route(*map, got.route), std::nullopt);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Limits, SpeedBands,
    ::testing::Values(SpeedCase{"Velocity15BeforeCrash", long_jump_row(14), 16},
                      SpeedCase{"Velocity16BeforeCrash", long_jump_row(15), 0},
                      SpeedCase{"Velocity5AfterCrash", shaft_after_crash(4), 10},
                      SpeedCase{"Velocity6AfterCrash", shaft_after_crash(5), 0},
                      SpeedCase{"VelocityMinus15BeforeCrash", turned(long_jump_row(14)), 16},
                      SpeedCase{"VelocityMinus16BeforeCrash", turned(long_jump_row(15)), 0},
                      SpeedCase{"VelocityMinus5AfterCrash", turned(shaft_after_crash(4)), 10},
                      SpeedCase{"VelocityMinus6AfterCrash", turned(shaft_after_crash(5)), 0}),
    [](const ::testing::TestParamInfo<SpeedCase>& info) { return info.param.name; });

TEST(FindRoute, SameMapGivesTheSameGoalAndTheSameTables) {
  Rows rows;
  for (int y = 0; y < 20; ++y) {
    std::string row;
    for (int x = 0; x < 40; ++x) row += ((x * 7 + y * 13) % 11 == 0) ? 'x' : '.';
    rows.push_back(row);
  }
  rows[1][1] = 's';
  rows[18][37] = 'c';
  rows[17][3] = 'c';
  auto map = map_from_rows(rows);
  auto probe = [](const TrackMap& m, bool, const CarState&) {
    return std::to_string(tables_hash(m));
  };
  const SearchOutcome first = search_in_child(*map, probe);
  const SearchOutcome second = search_in_child(*map, probe);
  ASSERT_TRUE(first.found);
  EXPECT_EQ(state_text(first.goal), state_text(second.goal));
  EXPECT_EQ(route_text(first.route), route_text(second.route));
  EXPECT_EQ(first.probe, second.probe);
  EXPECT_EQ(check_route(*map, first.route), std::nullopt);
}

// The whole of the tables on the map, slot by slot, as text: a difference
// names its first slot.
std::string tables_text(const TrackMap& map) {
  std::ostringstream out;
  for (int x = 0; x < map.width; ++x) {
    for (int y = 0; y < map.height; ++y) {
      for (const CarState& s : cell_states(x, y)) {
        if (visit_slot(s) != 0) out << state_text(s) << ' ' << int{visit_slot(s)} << '\n';
      }
      if (crash_origin(x, y) != 0) out << x << ' ' << y << " word " << crash_origin(x, y) << '\n';
    }
  }
  return out.str();
}

// An open room with the start in the middle and goal cells along the whole
// border: the level that first reaches the border holds goal discoveries on
// many cells, so several threads find goals in it and all but the first in
// the level's order are taken back, with everything their threads found after
// the first goal's parent.
// Many short phases among threads of which one is slower: the completion runs
// once per phase, after every thread has arrived, and before any goes on.
// The level lists: values written by push and by appenders that keep their
// place apart from the list, across block ends, read back from any position.
TEST(BlockList, ReadersSeeWhatPushesAndAppendersWrote) {
  constexpr std::size_t kPer = BlockList<std::uint32_t>::kPerBlock;
  for (const std::size_t length :
       {std::size_t{0}, std::size_t{1}, kPer - 1, kPer, kPer + 1, 3 * kPer + 17}) {
    SCOPED_TRACE(length);
    BlockPool pool;
    BlockList<std::uint32_t> list(pool);
    std::uint32_t v = 0;
    // A few values by push, then runs through appenders, synced between runs.
    for (; v < std::min<std::size_t>(length, 5); ++v) ASSERT_TRUE(list.push(v));
    while (v < length) {
      BlockList<std::uint32_t>::Appender out(list);
      for (std::size_t run = 0; run < kPer / 3 + 1 && v < length; ++run, ++v) {
        ASSERT_TRUE(v % 2 == 0 ? out.push(v) : out.push_ahead(v));
      }
      out.sync();
    }
    ASSERT_EQ(list.size(), length);
    for (const std::size_t from :
         {std::size_t{0}, std::size_t{1}, kPer - 1, kPer, kPer + 1, length}) {
      if (from > length) continue;
      BlockList<std::uint32_t>::Reader read(list, from);
      for (std::size_t i = from; i < length; ++i) {
        ASSERT_EQ(i % 3 == 0 ? read.next() : read.next_ahead(), i) << "from " << from;
      }
    }
    // A reader past given-back blocks still reads the rest.
    if (length > 2 * kPer) {
      list.give_back(0);
      list.give_back(1);
      BlockList<std::uint32_t>::Reader read(list, 2 * kPer + 1);
      EXPECT_EQ(read.next(), 2 * kPer + 1);
    }
  }
}

// The shared search's regrouping reads the children of a share and gives
// back their blocks while the share's expansion goes on appending: the
// places of the blocks' addresses must never move.
TEST(BlockList, ReadsAndGivesBackEarlierBlocksWhileAnotherThreadAppends) {
  constexpr std::size_t kPer = BlockList<std::uint32_t>::kPerBlock;
  constexpr std::size_t kBlocks = 3000;  // the addresses fill chunks of 16 up to 2048
  BlockPool pool;
  BlockList<std::uint32_t> list(pool);
  std::atomic<std::size_t> published{0};
  std::size_t wrong = 0;
  std::thread reader([&] {
    for (std::size_t b = 0; b < kBlocks; ++b) {
      while (published.load(std::memory_order_acquire) < (b + 1) * kPer) std::this_thread::yield();
      BlockList<std::uint32_t>::Reader read(list, b * kPer);
      for (std::size_t i = 0; i < kPer; ++i) {
        if (read.next() != b * kPer + i) ++wrong;
      }
      list.give_back(b);
    }
  });
  {
    BlockList<std::uint32_t>::Appender out(list);
    for (std::size_t v = 0; v < kBlocks * kPer; ++v) {
      ASSERT_TRUE(out.push(static_cast<std::uint32_t>(v)));
      if ((v + 1) % kPer == 0) published.store(v + 1, std::memory_order_release);
    }
    out.sync();
  }
  reader.join();
  EXPECT_EQ(wrong, 0u);
  EXPECT_EQ(list.size(), kBlocks * kPer);
  // Clearing skips the blocks given back, and the list fills anew.
  list.clear();
  for (std::uint32_t v = 0; v < 3 * kPer; ++v) ASSERT_TRUE(list.push(v));
  BlockList<std::uint32_t>::Reader read(list, kPer + 5);
  EXPECT_EQ(read.next(), kPer + 5);
}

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
  add(PreCrashVisits, cells * kPreCrashSide * kPreCrashSide);
  add(PostCrashVisits, cells * kPostCrashSide * kPostCrashSide);
  add(CrashOrigins, cells * sizeof(std::uint32_t));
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

// Along the fewest-steps route of ten real tracks, the search from the car's
// state after each step (crashed once a step has crashed) finds as many steps
// as the route has left, and the route it finds from there drives to a goal.
TEST(FindRouteFrom, AlongTheRouteOfRealTracksTheStepsLeftFallByOne) {
  std::vector<std::string> tracks = map_files(source_dir() + "/tests/tracks");
  ASSERT_GE(tracks.size(), 10u);
  tracks.resize(10);
  for (const std::string& track : tracks) {
    SCOPED_TRACE(track);
    auto map = std::make_unique<TrackMap>();
    ASSERT_EQ(map->load_map(track.c_str()), std::nullopt);
    CarState goal{};
    ASSERT_EQ(find_route(*map, goal), std::nullopt);
    Route route;
    rebuild_route(goal, route);
    Car car = start_car(*map);
    bool crashed = false;
    for (std::size_t i = 0; i < route.size(); ++i) {
      const CarState state = car_state(car.x, car.y, car.vx, car.vy, crashed);
      SCOPED_TRACE(state_text(state));
      CarState end{};
      ASSERT_EQ(find_route_from(*map, state, end), std::nullopt);
      Route rest;
      rebuild_route(end, rest);
      EXPECT_EQ(rest.size(), route.size() - i);
      Car driven = car;
      for (const Acceleration& a : rest) drive_step(*map, driven, a);
      EXPECT_TRUE(on_goal(*map, driven));
      crashed = drive_step(*map, car, route[i]) || crashed;
    }
  }
}

}  // namespace
}  // namespace racetrack::testing

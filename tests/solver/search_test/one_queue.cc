// The one-queue breadth-first search and the walk back from its goal on
// small maps whose results are known step by step: the goal, the route and
// what the tables record. Every search runs in a child process of its own:
// the tables are static and a process searches once.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "checker/route_checker.h"
#include "solver/rebuild_route.h"
#include "solver/search.h"
#include "solver/state_space.h"
#include "tests/support/search_child.h"
#include "tests/support/search_tables.h"
#include "base/messages.h"

namespace racetrack::testing {
namespace {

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
    slots += g_pre_crash_visits[i] != 0;
  for (std::size_t i = 0; i < cells * kPostCrashSide * kPostCrashSide; ++i)
    slots += g_post_crash_visits[i] != 0;
  for (std::size_t i = 0; i < cells; ++i) words += g_crash_origins[i] != 0;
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
    // The goal's slot holds the step that reached it.
    return reached_by(goal);
  });
  ASSERT_TRUE(got.found) << got.message;
  EXPECT_EQ(state_text(got.goal), state_text(c.goal));
  EXPECT_EQ(route_text(got.route), c.route);
  ASSERT_FALSE(got.route.empty());
  const Acceleration last = got.route[got.route.size() - 1];
  EXPECT_EQ(got.probe, "(" + std::to_string(last.ax) + ", " + std::to_string(last.ay) + ")");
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
    out << reached_by(car_state(0, 0, 0, 0, 0)) << ' ' << reached_by(car_state(0, 0, 0, 0, 1))
        << " from " << crashed_from(0, 0) << ' ' << reached_by(car_state(1, 0, 1, 0, 0));
    return out.str();
  });
  ASSERT_TRUE(got.found);
  // Start mark; crash state by (-1, -1) from the standing start; the goal by
  // (1, 0).
  EXPECT_EQ(got.probe, "start (-1, -1) from clear (0, 0) (1, 0)");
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
      out << reached_by(s) << ' ';
    }
    out << "| " << crashed_from(10, 1);
    // The walk reads the tables and changes none of them.
    const std::uint64_t before = tables_hash(m);
    Route route;
    rebuild_route(car_state(10, 2, 0, 1, 1), route);
    out << " | " << (tables_hash(m) == before ? "unchanged" : "changed");
    return out.str();
  });
  ASSERT_TRUE(got.found);
  EXPECT_EQ(got.probe,
            "(0, 1) (-1, -1) (1, 1) (1, 0) (1, 0) (1, 0) start | clear (4, 1) | unchanged");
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
    out << reached_everywhere() << " | " << reached_by(car_state(1, 1, 0, 0, 0)) << ' '
        << reached_by(car_state(1, 1, 0, 0, 1)) << " from " << crashed_from(1, 1);
    return out.str();
  });
  EXPECT_FALSE(got.found);
  EXPECT_EQ(got.message, msg::kNoRoute);
  EXPECT_EQ(got.probe, "2 slots, 1 words | start (-1, -1) from clear (0, 0)");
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
    std::ostringstream out;
    out << crashed_from(10, 2) << ' ' << reached_by(car_state(10, 2, 0, 0, 1)) << " | "
        << rebuilt_from(car_state(10, 2, 0, 0, 1));
    return out.str();
  });
  EXPECT_EQ(got.message, msg::kNoRoute);
  EXPECT_EQ(got.probe,
            "crashed (0, 1) (-1, -1) | (1, 0) (1, 0) (1, 0) (1, 1) (-1, -1) (0, 1) (-1, -1)");
}

TEST(FindRoute, CrashStateFirstReachedByBrakingKeepsItsWordZero) {
  // The start in the corner crashes at once; the crashed car moves to (1, 1)
  // and brakes there before any move from (1, 1) could crash, so the crash
  // state of (1, 1) is first reached by braking with (-1, -1).
  auto map = map_from_rows({"s....", ".....", ".....", ".....", "....."});
  const SearchOutcome got = search_in_child(*map, [](const TrackMap&, bool, const CarState&) {
    std::ostringstream out;
    out << crashed_from(1, 1) << ' ' << reached_by(car_state(1, 1, 0, 0, 1)) << ' '
        << crashed_from(0, 0) << " | " << rebuilt_from(car_state(1, 1, 0, 0, 1));
    return out.str();
  });
  EXPECT_EQ(got.message, msg::kNoRoute);
  // The walk takes the braking move back to (1, 1) with velocity (1, 1),
  // crashed, then the move from the crash state of the start.
  EXPECT_EQ(got.probe, "none (-1, -1) clear (0, 0) | (-1, -1) (1, 1) (-1, -1)");
}

TEST(RebuildRoute, StandingBeforeAnyCrashIsNotTakenForACrashState) {
  // (3, 0) has a crash word, from the car that came along the top row with
  // velocity (2, 0); the standing pre-crash state (3, 0, 0, 0) was reached by
  // braking from velocity (1, 0), and the walk undoes that ordinary move.
  auto map = map_from_rows({"s....", ".....", ".....", ".....", "....."});
  const SearchOutcome got = search_in_child(*map, [](const TrackMap&, bool, const CarState&) {
    std::ostringstream out;
    out << crashed_from(3, 0) << " | " << rebuilt_from(car_state(3, 0, 0, 0, 0));
    return out.str();
  });
  EXPECT_EQ(got.message, msg::kNoRoute);
  EXPECT_EQ(got.probe, "clear (2, 0) | (1, 0) (0, 0) (0, 0) (-1, 0)");
}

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

}  // namespace
}  // namespace racetrack::testing

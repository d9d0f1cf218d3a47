// Seeded random maps, solved by find_route and rebuild_route (each in a child
// process) and by a plain breadth-first search written here with ordinary
// containers. Both must agree on whether a route exists, on the goal state,
// on the route itself and on what the tables record; the route must drive to
// a goal under check_route with the same number of steps. (The search by
// levels is held against find_route in level_search_test.cc.)
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/messages.h"
#include "checker/route_checker.h"
#include "solver/state_space.h"
#include "tests/solver/solver_property_test/map_makers.h"
#include "tests/solver/solver_property_test/reference_search.h"
#include "tests/support/search_child.h"
#include "track/driving.h"
#include "track/route.h"

namespace racetrack::testing {
namespace {

// What the maps of one run covered, so a change to the makers cannot quietly
// leave the interesting cases out.
struct Coverage {
  int maps = 0;
  int found = 0;
  int no_route = 0;
  int with_crash = 0;      // found routes that crash at least once
  int two_crashes = 0;     // ... at least twice
  int crash_shortens = 0;  // without crashes the route is longer or missing
  int band_matters = 0;    // with unbounded speeds the result differs
};

enum class Check { kGoal, kEveryWalk, kBands };

// kGoal: the result, the route and the tables. kEveryWalk: also the walk back
// from every reached state. kBands: also how often the speed bands decide.
void check_map(const Rows& rows, Coverage& coverage, Check check) {
  SCOPED_TRACE("map:\n" + show(rows));
  auto map = map_from_rows(rows);
  const RefSearch ref = reference_search(rows);
  const SearchOutcome got =
      search_in_child(*map, [&ref, check](const TrackMap& m, bool, const CarState&) {
        std::string differences = tables_differ(m, ref);
        if (differences.empty() && check == Check::kEveryWalk) differences = walks_differ(ref);
        return differences;
      });
  ++coverage.maps;
  EXPECT_EQ(got.probe, "") << "the tables or the walks differ from the reference search";
  if (!ref.found) {
    ++coverage.no_route;
    EXPECT_FALSE(got.found) << route_text(got.route);
    EXPECT_EQ(got.message, msg::kNoRoute);
    return;
  }
  ++coverage.found;
  ASSERT_TRUE(got.found) << got.message;
  EXPECT_EQ(state_text(got.goal), state_text(car_state(ref.goal.x, ref.goal.y, ref.goal.vx,
                                                       ref.goal.vy, ref.goal.crashed)));
  Route want;
  for (const Acceleration& a : ref.route) want.push_back(a);
  EXPECT_EQ(route_text(got.route), route_text(want));
  ASSERT_EQ(got.route.size(), ref.route.size());
  // The goal state stands on a goal cell, moving, within its speed band.
  EXPECT_EQ(map->cell(got.goal.x, got.goal.y), 'c');
  EXPECT_TRUE(got.goal.vx != 0 || got.goal.vy != 0);
  EXPECT_TRUE(in_speed_band(got.goal));
  EXPECT_EQ(check_route(*map, got.route), std::nullopt) << route_text(got.route);

  Car car = start_car(*map);
  int crashes = 0;
  for (const Acceleration& a : got.route) crashes += drive_step(*map, car, a) ? 1 : 0;
  coverage.with_crash += crashes >= 1;
  coverage.two_crashes += crashes >= 2;
  const RefSearch no_crash = reference_search(rows, RefRules{15, 5, false});
  coverage.crash_shortens += !no_crash.found || no_crash.route.size() > ref.route.size();
  if (check == Check::kBands) {
    const RefSearch unbounded = reference_search(rows, RefRules{254, 254, true});
    coverage.band_matters +=
        unbounded.found != ref.found || unbounded.route.size() != ref.route.size();
  }
}

void print(const char* what, const Coverage& c) {
  std::printf(
      "%s: %d maps, %d found, %d without route, %d crash, %d crash twice, "
      "%d shortened by a crash, %d limited by the speed bands\n",
      what, c.maps, c.found, c.no_route, c.with_crash, c.two_crashes, c.crash_shortens,
      c.band_matters);
}

TEST(SolverAgreesWithPlainSearch, SmallRandomMaps) {
  Dice dice(20251222);
  Coverage coverage;
  for (int i = 0; i < 2000 && !HasFailure(); ++i) {
    check_map(small_map(dice), coverage, Check::kEveryWalk);
  }
  print("small", coverage);
  EXPECT_GT(coverage.no_route, 200);
  EXPECT_GT(coverage.found, 1000);
  EXPECT_GT(coverage.with_crash, 10);
}

TEST(SolverAgreesWithPlainSearch, CorridorMaps) {
  Dice dice(7);
  Coverage coverage;
  for (int i = 0; i < 800 && !HasFailure(); ++i) {
    check_map(corridor_map(dice), coverage, Check::kEveryWalk);
  }
  print("corridors", coverage);
  EXPECT_GT(coverage.crash_shortens, 50);
  EXPECT_GT(coverage.two_crashes, 20);
  EXPECT_GT(coverage.no_route, 5);
}

TEST(SolverAgreesWithPlainSearch, RoomMaps) {
  Dice dice(1234);
  Coverage coverage;
  for (int i = 0; i < 200 && !HasFailure(); ++i) {
    check_map(room_map(dice), coverage, Check::kEveryWalk);
  }
  print("rooms", coverage);
  EXPECT_GT(coverage.found, 100);
  EXPECT_GT(coverage.no_route, 10);
}

TEST(SolverAgreesWithPlainSearch, LongMaps) {
  Dice dice(99);
  Coverage coverage;
  for (int i = 0; i < 40 && !HasFailure(); ++i) {
    check_map(long_map(dice), coverage, Check::kBands);
  }
  print("long", coverage);
  EXPECT_GT(coverage.band_matters, 5);
  EXPECT_GT(coverage.found, 20);
  EXPECT_GT(coverage.no_route, 5);
}

TEST(SolverAgreesWithPlainSearch, IslandMaps) {
  Dice dice(31337);
  Coverage coverage;
  for (int i = 0; i < 60 && !HasFailure(); ++i) {
    check_map(island_map(dice), coverage, Check::kBands);
  }
  print("islands", coverage);
  EXPECT_EQ(coverage.with_crash, coverage.found);
  EXPECT_GT(coverage.band_matters, 20);
  EXPECT_GT(coverage.no_route, 5);
}

TEST(SolverAgreesWithPlainSearch, LargeOpenMaps) {
  // Big enough for the queue to hold tens of thousands of states at once.
  Dice dice(4242);
  Coverage coverage;
  for (int i = 0; i < 2 && !HasFailure(); ++i) {
    Rows rows(45, std::string(45, '.'));
    for (auto& row : rows) {
      for (char& c : row) c = dice.percent(5) ? 'x' : '.';
    }
    rows[2][3] = 's';
    if (i == 0) rows[43][41] = 'c';
    check_map(rows, coverage, Check::kGoal);
  }
  print("large", coverage);
  EXPECT_EQ(coverage.found, 1);
  EXPECT_EQ(coverage.no_route, 1);
}

}  // namespace
}  // namespace racetrack::testing

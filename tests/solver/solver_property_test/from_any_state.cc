// The search from states on the way, against the plain breadth-first search
// from the same state, and the states it cannot start from.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/messages.h"
#include "solver/rebuild_route.h"
#include "solver/search.h"
#include "solver/state_space.h"
#include "tests/solver/solver_property_test/map_makers.h"
#include "tests/solver/solver_property_test/reference_search.h"
#include "tests/support/search_child.h"
#include "track/route.h"

namespace racetrack::testing {
namespace {

// The search from states on the way: from states the reference reached on
// random maps (crashed ones and moving ones among them), find_route_from
// finds the goal state and the route that the reference finds from there.
TEST(SearchFromAnyState, AgreesWithThePlainSearchFromThatState) {
  Dice dice(20261224);
  int searches = 0, found = 0, crashed = 0, moving = 0;
  for (int m = 0; m < 400 && !HasFailure(); ++m) {
    const Rows rows = m % 2 == 0 ? small_map(dice) : corridor_map(dice);
    SCOPED_TRACE("map:\n" + show(rows));
    const RefSearch from_start = reference_search(rows);
    std::vector<RefState> states;
    for (const auto& [state, step] : from_start.reached_by) {
      if (rows[state.y][state.x] != 'c') states.push_back(state);
    }
    auto map = map_from_rows(rows);
    for (int i = 0; i < 4 && !states.empty(); ++i) {
      const RefState from = states[dice.below(static_cast<int>(states.size()))];
      const RefSearch want = reference_search(rows, {}, &from);
      const CarState start = car_state(from.x, from.y, from.vx, from.vy, from.crashed);
      SCOPED_TRACE("from " + state_text(start));
      CarState goal{};
      const Failure got = find_route_from(*map, start, goal);
      ++searches;
      crashed += from.crashed;
      moving += from.vx != 0 || from.vy != 0;
      if (!want.found) {
        EXPECT_EQ(got, msg::kNoRoute);
        continue;
      }
      ++found;
      ASSERT_EQ(got, std::nullopt);
      EXPECT_EQ(state_text(goal), state_text(car_state(want.goal.x, want.goal.y, want.goal.vx,
                                                       want.goal.vy, want.goal.crashed)));
      Route route, expected;
      rebuild_route(goal, route);
      for (const Acceleration& a : want.route) expected.push_back(a);
      EXPECT_EQ(route_text(route), route_text(expected));
    }
  }
  std::printf("%d searches from states on the way, %d found, %d from crashed states, %d moving\n",
              searches, found, crashed, moving);
  EXPECT_GT(found, 300);
  EXPECT_GT(searches - found, 20);
  EXPECT_GT(crashed, 50);
  EXPECT_GT(moving, 300);
}

// States the search cannot start from give the no-route message.
TEST(SearchFromAnyState, StatesOffTheFreeCellsOrOutOfTheirBandFindNoRoute) {
  auto map = map_from_rows({"s.........x.c", "............."});
  const CarState cases[] = {
      car_state(10, 0, 0, 0, 0),   // on a wall
      car_state(12, 0, 0, 0, 0),   // on the goal: arrived
      car_state(13, 0, 0, 0, 0),   // off the map
      car_state(0, -1, 0, 0, 0),   // off the map
      car_state(1, 1, 16, 0, 0),   // faster than the band before a crash
      car_state(1, 1, 0, -16, 0),  //
      car_state(1, 1, 6, 0, 1),    // faster than the band after a crash
  };
  for (const CarState& s : cases) {
    SCOPED_TRACE(state_text(s));
    CarState goal{};
    EXPECT_EQ(find_route_from(*map, s, goal), msg::kNoRoute);
  }
  // At the edges of the bands, and moving as from a cell off the map, the
  // search goes on as the plain search does.
  const Rows rows = {"s.........x.c", "............."};
  for (const RefState& from : {RefState{1, 1, 5, 0, 1}, RefState{1, 1, 15, 0, 0},
                               RefState{1, 1, 3, -2, 0}, RefState{0, 0, -1, 0, 1}}) {
    const CarState start = car_state(from.x, from.y, from.vx, from.vy, from.crashed);
    SCOPED_TRACE(state_text(start));
    const RefSearch want = reference_search(rows, {}, &from);
    CarState goal{};
    ASSERT_EQ(find_route_from(*map, start, goal) == std::nullopt, want.found);
    if (!want.found) continue;
    Route route, expected;
    rebuild_route(goal, route);
    for (const Acceleration& a : want.route) expected.push_back(a);
    EXPECT_EQ(route_text(route), route_text(expected));
  }
}

}  // namespace
}  // namespace racetrack::testing

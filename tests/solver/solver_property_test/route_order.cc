// The order the route comes from, on random maps, from the plain search's
// recorded first discoveries (which the one queue's tables are held to in
// random_maps.cc): within a level the states leave the queue in the order of
// their first routes, compared step by step by acceleration; and the route
// takes at every step the first acceleration from which a goal can still be
// reached in the steps left. The search by levels drives its route forward
// by the second, so it must give the plain search's route whichever levels
// are planes.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "solver/level_search.h"
#include "tests/solver/solver_property_test/map_makers.h"
#include "tests/solver/solver_property_test/reference_search.h"
#include "tests/support/search_child.h"
#include "track/route.h"

namespace racetrack::testing {
namespace {

// The accelerations of a state's first route, each as its place in the
// fixed order (ax from -1 to 1, within it ay from -1 to 1).
std::vector<int> first_route(const RefSearch& ref, RefState s) {
  std::vector<int> places;
  while (s != ref.start) {
    const RefStep& step = ref.reached_by.at(s);
    places.insert(places.begin(), (step.ax + 1) * 3 + (step.ay + 1));
    s = step.from;
  }
  return places;
}

// Whether a goal cell can be reached from `s` in at most `steps` steps.
bool arrives_within(const Rows& rows, const RefState& s, std::size_t steps) {
  if (rows[s.y][s.x] == 'c') return true;
  std::set<RefState> seen{s};
  std::vector<RefState> level{s}, next;
  for (std::size_t step = 0; step < steps && !level.empty(); ++step) {
    next.clear();
    for (const RefState& from : level) {
      for (int ax = -1; ax <= 1; ++ax) {
        for (int ay = -1; ay <= 1; ++ay) {
          RefState to;
          if (!ref_move(rows, RefRules{}, from, ax, ay, to) || !seen.insert(to).second) continue;
          if (rows[to.y][to.x] == 'c') return true;
          next.push_back(to);
        }
      }
    }
    level.swap(next);
  }
  return false;
}

std::string text_of(const std::vector<Acceleration>& route) {
  Route r;
  for (const Acceleration& a : route) r.push_back(a);
  return route_text(r);
}

Rows any_map(Dice& dice, int i) { return i % 3 == 2 ? corridor_map(dice) : small_map(dice); }

TEST(RouteOrder, ALevelLeavesTheQueueInTheOrderOfItsFirstRoutes) {
  Dice dice(20261225);
  int levels_compared = 0;
  for (int i = 0; i < 2000 && !HasFailure(); ++i) {
    const Rows rows = any_map(dice, i);
    SCOPED_TRACE("map:\n" + show(rows));
    const RefSearch ref = reference_search(rows);
    std::vector<int> before = first_route(ref, ref.popped.front());
    for (std::size_t k = 1; k < ref.popped.size(); ++k) {
      const std::vector<int> route = first_route(ref, ref.popped[k]);
      ASSERT_GE(route.size(), before.size()) << "the levels leave the queue in turn";
      if (route.size() == before.size()) {
        ++levels_compared;
        ASSERT_LT(before, route) << "state " << k << " of the queue";
      }
      before = route;
    }
  }
  std::printf("%d states compared with the one before in their level\n", levels_compared);
  EXPECT_GT(levels_compared, 100000);
}

TEST(RouteOrder, EachStepIsTheFirstAccelerationThatStillArrivesInTime) {
  Dice dice(1225);
  int found = 0, passed_over = 0;
  for (int i = 0; i < 1000 && !HasFailure(); ++i) {
    const Rows rows = any_map(dice, i);
    SCOPED_TRACE("map:\n" + show(rows));
    const RefSearch ref = reference_search(rows);
    if (!ref.found) continue;
    ++found;
    // Driven forward from the start by that rule alone.
    std::vector<Acceleration> driven;
    RefState at = ref.start;
    const std::size_t steps = ref.route.size();
    for (std::size_t step = 0; step < steps; ++step) {
      bool moved = false;
      for (int ax = -1; ax <= 1 && !moved; ++ax) {
        for (int ay = -1; ay <= 1 && !moved; ++ay) {
          RefState to;
          if (!ref_move(rows, RefRules{}, at, ax, ay, to)) continue;
          if (!arrives_within(rows, to, steps - step - 1)) {
            ++passed_over;
            continue;
          }
          driven.push_back(Acceleration{ax, ay});
          at = to;
          moved = true;
        }
      }
      ASSERT_TRUE(moved) << "no acceleration arrives in time at step " << step;
    }
    EXPECT_EQ(rows[at.y][at.x], 'c');
    ASSERT_EQ(text_of(driven), text_of(ref.route));
    // The search by levels, with every level as planes, and with none.
    auto map = map_from_rows(rows);
    for (std::size_t from : {std::size_t{0}, std::numeric_limits<std::size_t>::max()}) {
      force_plane_levels(from);
      Route route;
      ASSERT_EQ(find_route_by_levels(*map, route), std::nullopt);
      EXPECT_EQ(route_text(route), text_of(ref.route)) << "planes from " << from;
    }
    restore_plane_levels();
  }
  std::printf("%d routes, %d accelerations passed over\n", found, passed_over);
  EXPECT_GT(found, 500);
  EXPECT_GT(passed_over, 5000);
}

}  // namespace
}  // namespace racetrack::testing

// The search from a state along a route: as many steps as the route has
// left, on real tracks.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "solver/rebuild_route.h"
#include "solver/search.h"
#include "solver/state_space.h"
#include "tests/support/search_child.h"
#include "tests/support/test_support.h"
#include "track/driving.h"
#include "track/route.h"
#include "track/track_map.h"

namespace racetrack::testing {
namespace {

// Along the fewest-steps route of ten real tracks, the search from the car's
// state after each step (crashed once a step has crashed) finds as many steps
// as the route has left, and the route it finds from there drives to a goal.
TEST(FindRouteFrom, AlongTheRouteOfRealTracksTheStepsLeftFallByOne) {
  std::vector<std::string> tracks = map_files(tracks_dir());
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

/*
 * Puts a car at rest on the start cell and tests for goals.
 */
#include "track/route.h"

namespace racetrack {

Car start_car(const TrackMap& map) { return Car{map.start_x, map.start_y, 0, 0}; }

bool on_goal(const TrackMap& map, const Car& car) { return map.cell(car.x, car.y) == kGoalCell; }

}  // namespace racetrack

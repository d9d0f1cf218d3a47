#include "checker/route_checker.h"

namespace racetrack {

Failure check_route(const TrackMap& map, const Route& route) {
  Car car = start_car(map);
  for (const Acceleration& a : route) {
    if (!is_unit(a.ax) || !is_unit(a.ay)) return msg::kBadAcceleration;
    drive_step(map, car, a);
  }
  if (!on_goal(map, car)) return msg::kNotInGoal;
  return std::nullopt;
}

}  // namespace racetrack

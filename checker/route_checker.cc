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

std::string verdict_line(const TrackMap& map, const Route& route) {
  if (Failure f = check_route(map, route)) return std::string(*f);
  std::string line(msg::kRouteGoodPattern);
  line.replace(line.find("%d"), 2, std::to_string(route.size()));
  return line;
}

}  // namespace racetrack

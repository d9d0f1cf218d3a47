#include "track/route.h"

namespace racetrack {

Car start_car(const TrackMap& map) { return Car{map.start_x, map.start_y, 0, 0}; }

bool drive_step(const TrackMap& map, Car& car, Acceleration a) {
  std::int32_t vx = car.vx + a.ax;
  std::int32_t vy = car.vy + a.ay;
  std::int32_t lx = car.x + vx;
  std::int32_t ly = car.y + vy;
  if (!map.on_map(lx, ly) || map.cell(lx, ly) == kWallCell) {
    car.vx = 0;
    car.vy = 0;
    return true;
  }
  car = Car{lx, ly, vx, vy};
  return false;
}

bool on_goal(const TrackMap& map, const Car& car) { return map.cell(car.x, car.y) == kGoalCell; }

}  // namespace racetrack

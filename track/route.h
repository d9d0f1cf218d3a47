#ifndef RACETRACK_TRACK_ROUTE_H_
#define RACETRACK_TRACK_ROUTE_H_

#include <cstddef>
#include <cstdint>
#include <deque>

#include "track/track_map.h"

namespace racetrack {

// One step of a route: the change of velocity, each component -1, 0 or 1.
// ay is in map axes: positive moves towards higher rows.
struct Acceleration {
  std::int32_t ax = 0;
  std::int32_t ay = 0;

  friend bool operator==(const Acceleration&, const Acceleration&) = default;
};

// An ordered sequence of steps, first step first. Inserting at the front does
// not move the steps already in it.
class Route {
 public:
  void clear() { steps_.clear(); }
  void push_back(Acceleration a) { steps_.push_back(a); }
  void push_front(Acceleration a) { steps_.push_front(a); }
  std::size_t size() const { return steps_.size(); }
  bool empty() const { return steps_.empty(); }
  const Acceleration& operator[](std::size_t i) const { return steps_[i]; }

  auto begin() const { return steps_.begin(); }
  auto end() const { return steps_.end(); }

 private:
  std::deque<Acceleration> steps_;
};

// The car while a route is driven, in map axes.
struct Car {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t vx = 0;
  std::int32_t vy = 0;
};

// True when an acceleration component is one of -1, 0 and 1.
inline bool is_unit(std::int64_t a) { return a >= -1 && a <= 1; }

// The car on the map's start cell, standing.
Car start_car(const TrackMap& map);

// Drives one step: the velocity changes by the acceleration and the car lands
// on its position plus the new velocity. Landing off the map or on a wall cell
// is a crash: the car stays where it was and stops. Only the landing cell is
// examined. Returns true when the step crashed.
// Inline: the checker drives every step of a route as it reads it.
inline bool drive_step(const TrackMap& map, Car& car, Acceleration a) {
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

// True when the car stands on a goal cell; requires the car on the map.
bool on_goal(const TrackMap& map, const Car& car);

}  // namespace racetrack

#endif  // RACETRACK_TRACK_ROUTE_H_

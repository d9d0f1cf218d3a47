#ifndef RACETRACK_TRACK_DRIVING_H_
#define RACETRACK_TRACK_DRIVING_H_

// The cells of a map and the rule of driving on them. Only <stdint.h> and the
// language itself: the same rule is compiled into the WebAssembly module of
// draw's page, which has no C++ library.
#include <stdint.h>

namespace racetrack {

// The most columns and the most rows of a map, and the column stride of the
// grid: cell (x, y) is cells[x * kMaxMapSide + y].
inline constexpr int kMaxMapSide = 255;

inline constexpr char kWallCell = 'x';
inline constexpr char kGoalCell = 'c';
inline constexpr char kStartCell = 's';

// The cells of a map and its start cell. Cells off the map (x >= width or
// y >= height) are meaningless and never read.
struct Grid {
  int32_t width = 0;
  int32_t height = 0;
  unsigned char cells[kMaxMapSide * kMaxMapSide] = {};
  int32_t start_x = -1;
  int32_t start_y = 0;

  bool on_map(int64_t x, int64_t y) const { return x >= 0 && x < width && y >= 0 && y < height; }
  // The cell at (x, y); requires on_map(x, y).
  char cell(int x, int y) const { return static_cast<char>(cells[x * kMaxMapSide + y]); }
};

// One step of a route: the change of velocity, each component -1, 0 or 1.
// ay is in map axes: positive moves towards higher rows.
struct Acceleration {
  int32_t ax = 0;
  int32_t ay = 0;

  friend bool operator==(const Acceleration&, const Acceleration&) = default;
};

// The car while a route is driven, in map axes.
struct Car {
  int32_t x = 0;
  int32_t y = 0;
  int32_t vx = 0;
  int32_t vy = 0;
};

// True when an acceleration component is one of -1, 0 and 1.
inline bool is_unit(int64_t a) { return a >= -1 && a <= 1; }

// The car on the map's start cell, standing.
inline Car start_car(const Grid& map) { return Car{map.start_x, map.start_y, 0, 0}; }

// Drives one step: the velocity changes by the acceleration and the car lands
// on its position plus the new velocity. Landing off the map or on a wall cell
// is a crash: the car stays where it was and stops. Only the landing cell is
// examined. Returns true when the step crashed.
inline bool drive_step(const Grid& map, Car& car, Acceleration a) {
  int32_t vx = car.vx + a.ax;
  int32_t vy = car.vy + a.ay;
  int32_t lx = car.x + vx;
  int32_t ly = car.y + vy;
  if (!map.on_map(lx, ly) || map.cell(lx, ly) == kWallCell) {
    car.vx = 0;
    car.vy = 0;
    return true;
  }
  car = Car{lx, ly, vx, vy};
  return false;
}

// True when the car stands on a goal cell; requires the car on the map.
inline bool on_goal(const Grid& map, const Car& car) {
  return map.cell(car.x, car.y) == kGoalCell;
}

}  // namespace racetrack

#endif  // RACETRACK_TRACK_DRIVING_H_

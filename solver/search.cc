#include "solver/search.h"

#include "solver/state_queue.h"

namespace racetrack {

Failure find_route(const TrackMap& map, CarState& goal) {
  StateQueue queue;
  CarState start{static_cast<std::int16_t>(map.start_x), static_cast<std::int16_t>(map.start_y), 0,
                 0, 0};
  visit_slot(start) = kStartMoveCode;
  if (!queue.push(start)) return msg::kOutOfMemory;

  while (!queue.empty()) {
    const CarState s = queue.pop();
    for (int ax = -1; ax <= 1; ++ax) {
      for (int ay = -1; ay <= 1; ++ay) {
        const int nvx = s.vx + ax;
        const int nvy = s.vy + ay;
        const int lx = s.x + nvx;
        const int ly = s.y + nvy;
        CarState next;
        if (!map.on_map(lx, ly) || map.cell(lx, ly) == kWallCell) {
          // A crash stops the car on its own cell, in the post-crash layer.
          next = CarState{s.x, s.y, 0, 0, 1};
          if (visit_slot(next) != 0) continue;
          crash_origin(s.x, s.y) = pack_crash_origin(s);
        } else {
          const int band = max_speed(s.crashed);
          if (nvx < -band || nvx > band || nvy < -band || nvy > band) continue;
          next = CarState{static_cast<std::int16_t>(lx), static_cast<std::int16_t>(ly),
                          static_cast<std::int8_t>(nvx), static_cast<std::int8_t>(nvy), s.crashed};
          if (visit_slot(next) != 0) continue;
        }
        visit_slot(next) = encode_move(ax, ay);
        if (map.cell(next.x, next.y) == kGoalCell) {
          goal = next;
          return std::nullopt;
        }
        if (!queue.push(next)) return msg::kOutOfMemory;
      }
    }
  }
  return msg::kNoRoute;
}

}  // namespace racetrack

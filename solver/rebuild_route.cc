#include "solver/rebuild_route.h"

namespace racetrack {

void rebuild_route(const CarState& goal, Route& route) {
  route.clear();
  CarState s = goal;
  for (;;) {
    const MoveCode code = visit_slot(s);
    if (code == kStartMoveCode) return;
    const auto [ax, ay] = decode_move(code);
    route.push_front(Acceleration{ax, ay});
    if (s.vx == 0 && s.vy == 0 && s.crashed && crash_origin(s.x, s.y) != 0) {
      // The crash state of a cell first reached by a crash on that cell: the
      // car stood here with the recorded velocity and flag.
      const CrashOrigin from = unpack_crash_origin(crash_origin(s.x, s.y));
      s.vx = from.vx;
      s.vy = from.vy;
      s.crashed = from.crashed;
    } else {
      s.x = static_cast<std::int16_t>(s.x - s.vx);
      s.y = static_cast<std::int16_t>(s.y - s.vy);
      s.vx = static_cast<std::int8_t>(s.vx - ax);
      s.vy = static_cast<std::int8_t>(s.vy - ay);
    }
  }
}

}  // namespace racetrack

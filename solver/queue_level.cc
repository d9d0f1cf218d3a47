#include "solver/queue_level.h"

#include <bit>

namespace racetrack::planes {

LevelResult expand_list(const TrackMap& map, const std::vector<CarState>& level, PlaneSet& reached,
                        std::vector<CarState>& next) {
  next.clear();
  LevelResult result;
  for (const CarState& s : level) {
    for (int ax = -1; ax <= 1; ++ax) {
      for (int ay = -1; ay <= 1; ++ay) {
        CarState to;
        bool arrived;
        if (!move_state(map, s, ax, ay, to, arrived)) continue;
        if (arrived) {
          result.goal = true;
          return result;
        }
        const int p = plane_of(to);
        if (reached.test(p, to.x, to.y)) continue;
        reached.set(p, to.x, to.y);
        next.push_back(to);
      }
    }
  }
  result.states = next.size();
  return result;
}

void list_planes(const PlaneSet& level, std::vector<CarState>& out) {
  out.clear();
  const int w = level.shape().row_words;
  for (int p = 0; p < kPlanes; ++p) {
    if (level.empty(p)) continue;
    const PlaneVelocity v = velocity_of(p);
    for (int y = level.lo(p); y <= level.hi(p); ++y) {
      const std::uint64_t* r = level.row(p, y);
      for (int i = 0; i < w; ++i) {
        for (std::uint64_t bits = r[i]; bits != 0; bits &= bits - 1) {
          const int x = i * 64 + std::countr_zero(bits);
          out.push_back(CarState{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                                 static_cast<std::int8_t>(v.vx), static_cast<std::int8_t>(v.vy),
                                 static_cast<std::uint8_t>(v.crashed)});
        }
      }
    }
  }
}

void plane_list(const std::vector<CarState>& level, PlaneSet& out) {
  for (const CarState& s : level) out.set(plane_of(s), s.x, s.y);
}

}  // namespace racetrack::planes

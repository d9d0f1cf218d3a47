#include "solver/queue_level.h"

#include <bit>

namespace racetrack::planes {

LevelResult expand_list(const MapRows& map, const std::vector<CarState>& level, PlaneSet& reached,
                        std::vector<CarState>& next) {
  next.clear();
  LevelResult result;
  std::uint64_t* const words = reached.words();
  const std::size_t plane_words = reached.shape().plane_words();
  const auto row_words = static_cast<std::size_t>(reached.shape().row_words);
  for (const CarState& s : level) {
    const int band = max_speed(s.crashed);
    const int side = 2 * band + 1;
    const int here = plane_of(s);
    for (int ax = -1; ax <= 1; ++ax) {
      const int vx = s.vx + ax;
      const std::uint8_t* column = map.land[s.x + vx + MapRows::kLandBorder] + MapRows::kLandBorder;
      for (int ay = -1; ay <= 1; ++ay) {
        const int vy = s.vy + ay;
        const std::uint8_t land = column[s.y + vy];
        CarState to;
        int plane;
        if (land == MapRows::kCrash) {
          to = CarState{s.x, s.y, 0, 0, 1};
          plane = kCrashPlane;
        } else {
          if (vx < -band || vx > band || vy < -band || vy > band) continue;
          if (land == MapRows::kGoal) {
            result.goal = true;
            return result;
          }
          to = CarState{static_cast<std::int16_t>(s.x + vx), static_cast<std::int16_t>(s.y + vy),
                        static_cast<std::int8_t>(vx), static_cast<std::int8_t>(vy), s.crashed};
          plane = here + ax * side + ay;
        }
        std::uint64_t& word =
            words[static_cast<std::size_t>(plane) * plane_words +
                  static_cast<std::size_t>(to.y) * row_words + static_cast<std::size_t>(to.x >> 6)];
        const std::uint64_t bit = std::uint64_t{1} << (to.x & 63);
        if (word & bit) continue;
        word |= bit;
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

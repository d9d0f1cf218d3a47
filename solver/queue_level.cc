#include "solver/queue_level.h"

#include <bit>

namespace racetrack::planes {

namespace {

// For each plane, the accelerations (bit 3 (ax + 1) + ay + 1) whose new
// velocity stays in the band of the plane's layer.
struct BandMasks {
  std::uint16_t of[kPlanes];
  constexpr BandMasks() : of() {
    for (int p = 0; p < kPlanes; ++p) {
      const PlaneVelocity v = velocity_of(p);
      for (int ax = -1; ax <= 1; ++ax) {
        for (int ay = -1; ay <= 1; ++ay) {
          const int vx = v.vx + ax, vy = v.vy + ay;
          if (vx >= -v.band && vx <= v.band && vy >= -v.band && vy <= v.band) {
            of[p] = static_cast<std::uint16_t>(of[p] | 1 << ((ax + 1) * 3 + ay + 1));
          }
        }
      }
    }
  }
};
constexpr BandMasks kBandMasks;

}  // namespace

LevelResult expand_list(const MapRows& map, const std::vector<CarState>& level, PlaneSet& reached,
                        std::vector<CarState>& next, RowSpan& span) {
  next.clear();
  LevelResult result;
  std::uint64_t* const words = reached.words();
  const std::size_t plane_words = reached.shape().plane_words();
  const auto row_words = static_cast<std::size_t>(reached.shape().row_words);
  for (const CarState& s : level) {
    const int here = plane_of(s);
    const int side = 2 * max_speed(s.crashed) + 1;
    // The nine landings at once, as masks of nine bits, as the one-queue
    // kernel tests them: fewer branches than a move at a time.
    std::uint32_t crash = 0, goal = 0;
    for (int ax = -1; ax <= 1; ++ax) {
      const std::uint8_t* column =
          map.land[s.x + s.vx + ax + MapRows::kLandBorder] + MapRows::kLandBorder + s.y + s.vy;
      for (int ay = -1; ay <= 1; ++ay) {
        const std::uint8_t land = column[ay];
        const int bit = (ax + 1) * 3 + ay + 1;
        crash |= static_cast<std::uint32_t>(land == MapRows::kCrash) << bit;
        goal |= static_cast<std::uint32_t>(land == MapRows::kGoal) << bit;
      }
    }
    const std::uint32_t moves = kBandMasks.of[here] & ~crash;
    if ((goal & moves) != 0) {
      result.goal = true;
      return result;
    }
    // The reached bits of the moves, gathered first: the loop below then
    // runs only over the new states, without a branch for each move.
    std::uint64_t* at[9];
    std::uint32_t seen = 0;
    for (int ax = -1; ax <= 1; ++ax) {
      const int x = s.x + s.vx + ax;
      const std::size_t column = static_cast<std::size_t>(x >> 6);
      // The plane of (vx + ax, vy), row y + vy: the moves of this ax lie
      // one plane and one row on either side of it.
      const std::ptrdiff_t middle =
          static_cast<std::ptrdiff_t>(here + ax * side) * static_cast<std::ptrdiff_t>(plane_words) +
          static_cast<std::ptrdiff_t>(s.y + s.vy) * static_cast<std::ptrdiff_t>(row_words) +
          static_cast<std::ptrdiff_t>(column);
      for (int ay = -1; ay <= 1; ++ay) {
        const int bit = (ax + 1) * 3 + ay + 1;
        if ((moves >> bit & 1) == 0) continue;
        std::uint64_t* word = words + middle +
                              static_cast<std::ptrdiff_t>(ay) *
                                  static_cast<std::ptrdiff_t>(plane_words + row_words);
        at[bit] = word;
        seen |= static_cast<std::uint32_t>(*word >> (x & 63) & 1) << bit;
      }
    }
    for (std::uint32_t m = moves & ~seen; m != 0; m &= m - 1) {
      const int bit = std::countr_zero(m);
      const int ax = bit / 3 - 1, ay = bit % 3 - 1;
      const int vx = s.vx + ax, vy = s.vy + ay;
      const int x = s.x + vx, y = s.y + vy;
      const std::uint64_t b = std::uint64_t{1} << (x & 63);
      // Two moves never land on one state: a new one is new.
      *at[bit] |= b;
      span.add(here + ax * side + ay, y);
      next.push_back(CarState{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                              static_cast<std::int8_t>(vx), static_cast<std::int8_t>(vy),
                              s.crashed});
    }
    if (crash != 0) {
      std::uint64_t& word = words[static_cast<std::size_t>(kCrashPlane) * plane_words +
                                  static_cast<std::size_t>(s.y) * row_words +
                                  static_cast<std::size_t>(s.x >> 6)];
      const std::uint64_t b = std::uint64_t{1} << (s.x & 63);
      if (word & b) continue;
      word |= b;
      span.add(kCrashPlane, s.y);
      next.push_back(CarState{s.x, s.y, 0, 0, 1});
    }
  }
  // The rows of `reached` widened once for the level, not once a state:
  // a new state's rows are those of `span`.
  span.widen(reached);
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

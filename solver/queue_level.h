#ifndef RACETRACK_SOLVER_QUEUE_LEVEL_H_
#define RACETRACK_SOLVER_QUEUE_LEVEL_H_

// A level of the search expanded state by state, while it holds few states:
// its states as a list, the reached states as planes.
#include <cstddef>
#include <vector>

#include "solver/bit_planes.h"
#include "solver/plane_level.h"
#include "track/track_map.h"

namespace racetrack::planes {

// Where acceleration (ax, ay) takes state s: false when the new velocity
// leaves the band of s's layer without a crash; a crash stops the car on its
// cell, after a crash. Sets arrived when it lands on a goal cell.
inline bool move_state(const TrackMap& map, const CarState& s, int ax, int ay, CarState& to,
                       bool& arrived) {
  const int vx = s.vx + ax, vy = s.vy + ay;
  const int x = s.x + vx, y = s.y + vy;
  arrived = false;
  if (!map.on_map(x, y) || map.cell(x, y) == kWallCell) {
    to = CarState{s.x, s.y, 0, 0, 1};
    return true;
  }
  const int band = max_speed(s.crashed);
  if (vx < -band || vx > band || vy < -band || vy > band) return false;
  to = CarState{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                static_cast<std::int8_t>(vx), static_cast<std::int8_t>(vy), s.crashed};
  arrived = map.cell(x, y) == kGoalCell;
  return true;
}

inline int plane_of(const CarState& s) { return plane_of(s.vx, s.vy, s.crashed); }

// The rows of each plane that a list of states spans, from the lowest row
// holding a state to the highest, gathered as the list is made.
class RowSpan {
 public:
  RowSpan() {
    for (int p = 0; p < kPlanes; ++p) lo_[p] = 1, hi_[p] = 0;
  }
  void add(int plane, int y) {
    if (lo_[plane] > hi_[plane]) {
      planes_[count_++] = static_cast<std::int16_t>(plane);
      lo_[plane] = hi_[plane] = y;
      return;
    }
    if (y < lo_[plane]) lo_[plane] = y;
    if (y > hi_[plane]) hi_[plane] = y;
  }
  // Widens the rows of `set` that may hold bits to those spanned.
  void widen(PlaneSet& set) const {
    for (int i = 0; i < count_; ++i) {
      const int p = planes_[i];
      set.touch(p, lo_[p]);
      set.touch(p, hi_[p]);
    }
  }
  // The rows spanned; and none from then on.
  std::size_t take_rows() {
    std::size_t rows = 0;
    for (int i = 0; i < count_; ++i) {
      const int p = planes_[i];
      rows += static_cast<std::size_t>(hi_[p] - lo_[p] + 1);
      lo_[p] = 1, hi_[p] = 0;
    }
    count_ = 0;
    return rows;
  }

 private:
  int lo_[kPlanes];
  int hi_[kPlanes];
  std::int16_t planes_[kPlanes] = {};
  int count_ = 0;
};

// Expands the listed level into `next` (emptied first), marking its states
// in `reached` (widening its rows that may hold bits) and their rows in
// `span`. With a goal found, `next`, `reached` and `span` are
// left unfinished. Throws std::bad_alloc when the list cannot grow.
LevelResult expand_list(const MapRows& map, const std::vector<CarState>& level, PlaneSet& reached,
                        std::vector<CarState>& next, RowSpan& span);

// The states of a level held as planes, as a list; and a list into planes.
void list_planes(const PlaneSet& level, std::vector<CarState>& out);
void plane_list(const std::vector<CarState>& level, PlaneSet& out);

}  // namespace racetrack::planes

#endif  // RACETRACK_SOLVER_QUEUE_LEVEL_H_

#ifndef RACETRACK_TRACK_ROUTE_H_
#define RACETRACK_TRACK_ROUTE_H_

#include <cstddef>
#include <deque>

#include "track/driving.h"
#include "track/track_map.h"

namespace racetrack {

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

}  // namespace racetrack

#endif  // RACETRACK_TRACK_ROUTE_H_

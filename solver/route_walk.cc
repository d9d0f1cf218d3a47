#include "solver/route_walk.h"

#include <bit>

#include "solver/queue_level.h"

namespace racetrack::planes {

void StoredLevel::keep_list(const std::vector<CarState>& states) {
  as_planes_ = false;
  list_ = states;
}

void StoredLevel::keep_planes(const PlaneSet& level) {
  as_planes_ = true;
  row_words_ = level.shape().row_words;
  std::size_t rows = 0, words = 0;
  for (int p = 0; p < kPlanes; ++p) {
    if (level.empty(p)) continue;
    ++rows;  // a plane's rows
    for (int y = level.lo(p); y <= level.hi(p); ++y) {
      const std::uint64_t* r = level.row(p, y);
      ++rows;
      for (int i = 0; i < row_words_; ++i) words += r[i] != 0 ? 1 : 0;
    }
  }
  masks_.reserve(rows);
  words_.reserve(words);
  for (int p = 0; p < kPlanes; ++p) {
    if (level.empty(p)) continue;
    planes_.push_back(Rows{p, level.lo(p), level.hi(p), masks_.size(), words_.size()});
    for (int y = level.lo(p); y <= level.hi(p); ++y) {
      const std::uint64_t* r = level.row(p, y);
      std::uint8_t mask = 0;
      for (int i = 0; i < row_words_; ++i) {
        if (r[i] == 0) continue;
        mask = static_cast<std::uint8_t>(mask | 1 << i);
        words_.push_back(r[i]);
      }
      masks_.push_back(mask);
    }
  }
}

std::size_t StoredLevel::bytes() const {
  return list_.size() * sizeof(CarState) + planes_.size() * sizeof(Rows) + masks_.size() +
         words_.size() * 8;
}

void StoredLevel::mark(PlaneSet& into) const {
  if (!as_planes_) {
    for (const CarState& s : list_) into.set(plane_of(s), s.x, s.y);
    return;
  }
  for (const Rows& r : planes_) {
    const std::uint64_t* from = words_.data() + r.at;
    const std::uint8_t* mask = masks_.data() + r.masks;
    for (int y = r.lo; y <= r.hi; ++y, ++mask) {
      std::uint64_t* to = into.row(r.plane, y);
      for (unsigned m = *mask; m != 0; m &= m - 1) to[std::countr_zero(m)] |= *from++;
    }
    into.touch(r.plane, r.lo);
    into.touch(r.plane, r.hi);
  }
}

namespace {

// The cells of row y of plane v from which a move lands on a goal cell,
// into out.
void arriving_row(const MapRows& rows, int v, int y, std::uint64_t* out) {
  const int w = rows.shape.row_words;
  const PlaneVelocity from = velocity_of(v);
  std::uint64_t moved[kMostRowWords];
  for (int i = 0; i < w; ++i) out[i] = 0;
  for (int ax = -1; ax <= 1; ++ax) {
    for (int ay = -1; ay <= 1; ++ay) {
      const int vx = from.vx + ax, vy = from.vy + ay;
      if (vx < -from.band || vx > from.band || vy < -from.band || vy > from.band) continue;
      const int ty = y + vy;
      if (ty < 0 || ty >= rows.shape.height) continue;
      shifted_row(rows.goal[ty], w, -vx, moved);
      for (int i = 0; i < w; ++i) out[i] |= moved[i];
    }
  }
}

// Marks in `into` every state with an ordinary move (no crash) to a state
// of `after`: a state of plane t on cell c comes from cell c - v(t), with
// the velocities v(t) - a of t's layer and band, a plane a shift of a row.
// A state of `after` stands on a free cell, so none of these moves crashes
// or arrives.
void mark_predecessors(const MapRows& rows, const PlaneSet& after, PlaneSet& into) {
  const int w = rows.shape.row_words;
  const int height = rows.shape.height;
  std::uint64_t moved[kMostRowWords];
  for (int i = 0; i < after.touched_count(); ++i) {
    const int t = after.touched()[i];
    const PlaneVelocity nv = velocity_of(t);
    for (int y = after.lo(t); y <= after.hi(t); ++y) {
      const int sy = y - nv.vy;
      if (sy < 0 || sy >= height) continue;
      const std::uint64_t* r = after.row(t, y);
      std::uint64_t any = 0;
      for (int k = 0; k < w; ++k) any |= r[k];
      if (any == 0) continue;
      shifted_row(r, w, -nv.vx, moved);
      for (int ax = -1; ax <= 1; ++ax) {
        for (int ay = -1; ay <= 1; ++ay) {
          const int vx = nv.vx - ax, vy = nv.vy - ay;
          if (vx < -nv.band || vx > nv.band || vy < -nv.band || vy > nv.band) continue;
          const int s = plane_of(vx, vy, nv.crashed);
          std::uint64_t* to = into.row(s, sy);
          for (int k = 0; k < w; ++k) to[k] |= moved[k];
          into.touch(s, sy);
        }
      }
    }
  }
}

}  // namespace

void StoredLevel::keep_arriving(const TrackMap& map, const MapRows& rows) {
  if (!as_planes_) {
    std::size_t kept = 0;
    for (const CarState& s : list_) {
      bool arrives = false;
      for (int ax = -1; ax <= 1 && !arrives; ++ax) {
        for (int ay = -1; ay <= 1 && !arrives; ++ay) {
          CarState to;
          bool arrived;
          arrives = move_state(map, s, ax, ay, to, arrived) && arrived;
        }
      }
      if (arrives) list_[kept++] = s;
    }
    list_.resize(kept);
    return;
  }
  std::uint64_t arriving[kMostRowWords];
  for (const Rows& r : planes_) {
    std::uint64_t* word = words_.data() + r.at;
    const std::uint8_t* mask = masks_.data() + r.masks;
    for (int y = r.lo; y <= r.hi; ++y, ++mask) {
      if (*mask == 0) continue;
      arriving_row(rows, r.plane, y, arriving);
      for (unsigned m = *mask; m != 0; m &= m - 1) *word++ &= arriving[std::countr_zero(m)];
    }
  }
}

void StoredLevel::keep_reached(const MapRows& rows, const PlaneSet& after, PlaneSet& reached,
                               PlaneSet& scratch) {
  const int w = rows.shape.row_words;
  mark_predecessors(rows, after, scratch);
  for (int i = 0; i < scratch.touched_count(); ++i) {
    const int p = scratch.touched()[i];
    for (int y = scratch.lo(p); y <= scratch.hi(p); ++y) {
      std::uint64_t* to = scratch.row(p, y);
      const std::uint64_t* seen = reached.row(p, y);
      for (int k = 0; k < w; ++k) to[k] &= seen[k];
    }
  }
  // The crash state of a cell comes from every state on that cell with a
  // move that crashes, of either layer and any velocity.
  if (!after.empty(kCrashPlane)) {
    std::uint64_t crashing[kMostRowWords];
    for (int y = after.lo(kCrashPlane); y <= after.hi(kCrashPlane); ++y) {
      const std::uint64_t* crash = after.row(kCrashPlane, y);
      std::uint64_t any = 0;
      for (int k = 0; k < w; ++k) any |= crash[k];
      if (any == 0) continue;
      for (int i = 0; i < reached.touched_count(); ++i) {
        const int p = reached.touched()[i];
        if (y < reached.lo(p) || y > reached.hi(p)) continue;
        const PlaneVelocity v = velocity_of(p);
        crashing_row(rows, v.vx, v.vy, y, crashing);
        const std::uint64_t* seen = reached.row(p, y);
        std::uint64_t* to = scratch.row(p, y);
        std::uint64_t found = 0;
        for (int k = 0; k < w; ++k) {
          const std::uint64_t bits = seen[k] & crashing[k] & crash[k];
          to[k] |= bits;
          found |= bits;
        }
        if (found != 0) scratch.touch(p, y);
      }
    }
  }
  keep_planes(scratch);
  // A state is kept in one level at most, so the walk meets each state once
  // at most: a state kept in a later level has fewer steps left to a goal
  // than a state of this level on a route the drive takes.
  for (int i = 0; i < scratch.touched_count(); ++i) {
    const int p = scratch.touched()[i];
    for (int y = scratch.lo(p); y <= scratch.hi(p); ++y) {
      const std::uint64_t* from = scratch.row(p, y);
      std::uint64_t* seen = reached.row(p, y);
      for (int k = 0; k < w; ++k) seen[k] &= ~from[k];
    }
  }
  scratch.clear();
}

void walk_back(const TrackMap& map, const MapRows& rows, std::vector<StoredLevel>& levels,
               PlaneSet& reached, PlaneSet& scratch, PlaneSet& more) {
  const int goal_level = static_cast<int>(levels.size());
  levels[goal_level - 1].keep_arriving(map, rows);
  for (int k = goal_level - 2; k >= 0; --k) {
    levels[k + 1].mark(scratch);
    levels[k].keep_reached(rows, scratch, reached, more);
    scratch.clear();
  }
}

void drive(const TrackMap& map, const std::vector<StoredLevel>& levels, CarState s,
           PlaneSet& scratch, Route& route) {
  const int goal_level = static_cast<int>(levels.size());
  for (int k = 0; k < goal_level; ++k) {
    const bool last = k + 1 == goal_level;
    if (!last) levels[k + 1].mark(scratch);
    bool moved = false;
    for (int ax = -1; ax <= 1 && !moved; ++ax) {
      for (int ay = -1; ay <= 1 && !moved; ++ay) {
        CarState to;
        bool arrived;
        if (!move_state(map, s, ax, ay, to, arrived)) continue;
        if (last ? arrived : !arrived && scratch.test(plane_of(to), to.x, to.y)) {
          route.push_back(Acceleration{ax, ay});
          s = to;
          moved = true;
        }
      }
    }
    scratch.clear();
  }
}

}  // namespace racetrack::planes

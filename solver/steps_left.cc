// The backward search of steps_left.h. A level's states are kept as their
// table numbers in a plain list; each state of a level finds its
// predecessors, which make up the next level:
//   - by an ordinary move: every predecessor of (x, y, v) stands on the one
//     cell (x - vx, y - vy), with velocity v - a in its layer's band, on a
//     cell that is neither a crash cell nor a goal (a goal ends the route);
//   - by a crash: the crash state of a cell (standing, after the crash) is
//     reached from every state on that cell, in either layer, that has an
//     acceleration whose landing is a crash cell. The band is not asked of a
//     crash: the velocity it would have had is never kept.
// A state found again in the level it was found in keeps the first of the
// accelerations that found it.
#include "solver/steps_left.h"

#include <bit>
#include <new>

#include "solver/steps_left_layout.h"

namespace racetrack {

using namespace steps_left;

std::size_t StepsLeftTable::index(int x, int y, int vx, int vy, int crashed) const {
  return static_cast<std::size_t>(slot_of(vx, vy, crashed)) * cells() +
         static_cast<std::size_t>(x) * static_cast<std::size_t>(height_) +
         static_cast<std::size_t>(y);
}

bool StepsLeftTable::in_table(const CarState& s) const {
  return built() && s.x >= 0 && s.x < width_ && s.y >= 0 && s.y < height_ && in_speed_band(s);
}

std::size_t StepsLeftTable::bytes() const { return code_words_ * 8 + kind_.size(); }

unsigned StepsLeftTable::code_at(std::size_t slot, std::size_t cell) const {
  const std::uint64_t* plane = codes_.get() + slot * 4 * plane_words() + (cell >> 6);
  unsigned c = 0;
  for (unsigned k = 0; k < 4; ++k) {
    c |= static_cast<unsigned>((plane[k * plane_words()] >> (cell & 63)) & 1) << k;
  }
  return c;
}

unsigned StepsLeftTable::code(std::size_t i) const { return code_at(i / cells(), i % cells()); }

void StepsLeftTable::set_code(std::size_t i, unsigned code) {
  const std::size_t slot = i / cells(), cell = i % cells();
  std::uint64_t* plane = codes_.get() + slot * 4 * plane_words() + (cell >> 6);
  const std::uint64_t bit = std::uint64_t{1} << (cell & 63);
  for (unsigned k = 0; k < 4; ++k) {
    std::uint64_t& word = plane[k * plane_words()];
    word = (code >> k) & 1 ? word | bit : word & ~bit;
  }
}

bool StepsLeftTable::prepare(const TrackMap& map, std::size_t words) {
  forget();
  width_ = map.width;
  height_ = map.height;
  levels_ = 0;
  const int ph = height_ + 2 * kBorder;
  try {
    kind_.assign(static_cast<std::size_t>(width_ + 2 * kBorder) * ph, kCrash);
    for (int x = 0; x < width_; ++x) {
      for (int y = 0; y < height_; ++y) {
        const char c = map.cell(x, y);
        kind_[static_cast<std::size_t>(x + kBorder) * ph + (y + kBorder)] =
            c == kWallCell ? kCrash : c == kGoalCell ? kGoal : kFree;
      }
    }
  } catch (const std::bad_alloc&) {
    forget();
    return false;
  }
  codes_.reset(static_cast<std::uint64_t*>(std::calloc(words, 8)));
  code_words_ = words;
  if (!codes_) {
    forget();
    return false;
  }
  return true;
}

void StepsLeftTable::forget() {
  codes_.reset();
  code_words_ = 0;
  kind_.clear();
  kind_.shrink_to_fit();
}

bool StepsLeftTable::build_by_queue(const TrackMap& map) {
  if (!prepare(map, kSlots * 4 * ((static_cast<std::size_t>(map.width) * map.height + 63) / 64))) {
    return false;
  }
  const int ph = height_ + 2 * kBorder;
  const std::size_t states = cells() * kSlots;
  try {
    // Per column of the copy, a bit per row: set where a landing crashes.
    const int words = (ph + 63) / 64 + 1;
    std::vector<std::uint64_t> crash_rows(static_cast<std::size_t>(width_ + 2 * kBorder) * words);
    for (int px = 0; px < width_ + 2 * kBorder; ++px) {
      for (int py = 0; py < ph; ++py) {
        if (kind_[static_cast<std::size_t>(px) * ph + py] == kCrash) {
          crash_rows[static_cast<std::size_t>(px) * words + py / 64] |= std::uint64_t{1}
                                                                         << (py % 64);
        }
      }
    }
    std::vector<std::uint64_t> fresh((states + 63) / 64);
    std::vector<std::uint32_t> level, next;
    auto kind = [&](int x, int y) {
      return kind_[static_cast<std::size_t>(x + kBorder) * ph + (y + kBorder)];
    };
    // A predecessor found by the acceleration of bit b.
    auto found = [&](std::size_t i, unsigned b) {
      const unsigned was = code(i);
      if (was == 0) {
        set_code(i, b + 1);
        fresh[i >> 6] |= std::uint64_t{1} << (i & 63);
        next.push_back(static_cast<std::uint32_t>(i));
      } else if (b + 1 < was && ((fresh[i >> 6] >> (i & 63)) & 1)) {
        set_code(i, b + 1);
      }
    };
    // The crash bits of the 33 x 33 landings around cell (x, y): row wx + 16
    // holds offsets wy = -16..16 as bits 0..32.
    auto crash_window = [&](int x, int y, std::uint64_t* rows) {
      std::uint64_t any = 0;
      for (int wx = -kWindow; wx <= kWindow; ++wx) {
        const std::uint64_t* col =
            crash_rows.data() + static_cast<std::size_t>(x + kBorder + wx) * words;
        const int from = y + kBorder - kWindow, w = from / 64, s = from % 64;
        std::uint64_t v = col[w] >> s;
        if (s != 0) v |= col[w + 1] << (64 - s);
        rows[wx + kWindow] = v & ((std::uint64_t{1} << (2 * kWindow + 1)) - 1);
        any |= rows[wx + kWindow];
      }
      return any != 0;
    };

    // Level 0: every state on a goal cell has arrived.
    for (int x = 0; x < width_; ++x) {
      for (int y = 0; y < height_; ++y) {
        if (kind(x, y) != kGoal) continue;
        for (int slot = 0; slot < kSlots; ++slot) {
          const std::size_t i = static_cast<std::size_t>(slot) * cells() +
                                static_cast<std::size_t>(x) * height_ + y;
          set_code(i, kArrived);
          level.push_back(static_cast<std::uint32_t>(i));
        }
      }
    }
    while (!level.empty()) {
      for (const std::uint32_t i : level) {
        const std::size_t cell = i % cells();
        const Slot v = slot_state(static_cast<int>(i / cells()));
        const int x = static_cast<int>(cell / static_cast<std::size_t>(height_));
        const int y = static_cast<int>(cell % static_cast<std::size_t>(height_));
        const int px = x - v.vx, py = y - v.vy;
        if (kind(px, py) == kFree) {
          const int band = max_speed(static_cast<std::uint8_t>(v.crashed));
          for (unsigned b = 0; b < 9; ++b) {
            const int wx = v.vx - kAx[b], wy = v.vy - kAy[b];
            if (wx < -band || wx > band || wy < -band || wy > band) continue;
            found(index(px, py, wx, wy, v.crashed), b);
          }
        }
        if (v.crashed && v.vx == 0 && v.vy == 0 && kind(x, y) == kFree) {
          std::uint64_t rows[2 * kWindow + 1];
          if (!crash_window(x, y, rows)) continue;
          for (int slot = 0; slot < kSlots; ++slot) {
            const Slot p = slot_state(slot);
            std::uint32_t crashes = 0;
            for (int ax = -1; ax <= 1; ++ax) {
              crashes |= static_cast<std::uint32_t>(
                             (rows[p.vx + ax + kWindow] >> (p.vy - 1 + kWindow)) & 7)
                         << ((ax + 1) * 3);
            }
            if (crashes != 0) found(static_cast<std::size_t>(slot) * cells() + cell, static_cast<unsigned>(std::countr_zero(crashes)));
          }
        }
      }
      for (const std::uint32_t i : next) fresh[i >> 6] = 0;
      level.swap(next);
      next.clear();
      if (!level.empty()) ++levels_;
    }
  } catch (const std::bad_alloc&) {
    forget();
    return false;
  }
  return true;
}

int StepsLeftTable::first_move(const CarState& s) const {
  if (!in_table(s)) return -1;
  const unsigned c = code_at(static_cast<std::size_t>(slot_of(s.vx, s.vy, s.crashed)),
                             cell_of(s.x, s.y));
  return c == 0 || c == kArrived ? -1 : static_cast<int>(c) - 1;
}

int StepsLeftTable::steps_left(const CarState& s) const {
  if (!in_table(s)) return -1;
  const int ph = height_ + 2 * kBorder;
  auto kind = [&](int x, int y) {
    return kind_[static_cast<std::size_t>(x + kBorder) * ph + (y + kBorder)];
  };
  if (kind(s.x, s.y) == kCrash) return -1;
  int x = s.x, y = s.y, vx = s.vx, vy = s.vy, crashed = s.crashed;
  int steps = 0;
  // Drives along the table's accelerations: each step is one nearer a goal,
  // so no walk is longer than the search's levels.
  while (steps <= levels_) {
    const unsigned c =
        code_at(static_cast<std::size_t>(slot_of(vx, vy, crashed)), cell_of(x, y));
    if (c == kArrived) return steps;
    if (c == 0) return -1;
    const int nvx = vx + kAx[c - 1], nvy = vy + kAy[c - 1];
    if (kind(x + nvx, y + nvy) == kCrash) {
      vx = vy = 0;
      crashed = 1;
    } else {
      x += nvx;
      y += nvy;
      vx = nvx;
      vy = nvy;
    }
    ++steps;
  }
  return -1;
}

}  // namespace racetrack

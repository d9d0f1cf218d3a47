// The backward search of steps_left.h with a level as bit planes: one plane
// of bits per velocity and layer, over the map's cells with 16 guard columns
// on either side and 16 guard bits between the columns, cell (x, y) at bit
// (x + 16) * stride + y, stride = height + 16. Every state of a plane moves
// alike, so a level's predecessors are found a whole plane at a time, for
// each velocity v and each acceleration a in the forward search's order, of
// the states at velocity w = v + a:
//   - by an ordinary move (w in the band of the layer): the plane of w's
//     level shifted back by w, on the free cells (not goals: a goal ends the
//     route);
//   - by a crash: the level's crash states whose cell's landing at w is a
//     crash cell (the crash cell plane shifted back by w); a crash asks no
//     band. This depends on w alone, so it is found once a level for each w
//     and ORed into w's plane of the level (or a plane of its own for a w
//     just outside the band), reading only the crash states near enough a
//     crash cell for w.
// Of these, the states not reached before and not found by an earlier
// acceleration of the level take that acceleration. A shift by at most 16
// rows or columns lands a cell of the map in the guards, never on another
// column's cells; what lands there is masked off with the free cells, and
// the guards are crash cells to a landing.
//
// The codes are kept as four bit planes per velocity in the same layout
// while the search runs, so that a level writes them whole words at a time,
// one pass over each velocity's nine sources (plane_words.h, two words at a
// time with wasm SIMD), and are packed to the table's layout (no guards) at
// the end, in place. Each plane marks its blocks of eight words that may hold
// bits, and every pass reads and clears only those.
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "solver/plane_words.h"
#include "solver/steps_left.h"
#include "solver/steps_left_layout.h"

namespace racetrack {

using namespace steps_left;
using plane_words::kBlockWords;
using plane_words::Lanes;
using plane_words::shift_of;

namespace {

constexpr int kGuard = kPreCrashMaxSpeed + 1;
// The most words of a plane's marks: the largest map's plane in blocks.
constexpr std::size_t kMostMarkWords =
    ((kMaxMapSide + 2 * kGuard) * (kMaxMapSide + kGuard) / 64 / plane_words::kBlockWords + 1) / 64 +
    2;

// Calls fn(j0, j1) for the words of each run of marked blocks.
template <class Fn>
void for_each_run(const std::uint64_t* marks, std::size_t mark_words, Fn fn) {
  for (std::size_t k = 0; k < mark_words; ++k) {
    std::uint64_t m = marks[k];
    while (m != 0) {
      const int first = std::countr_zero(m);
      const int run = std::countr_one(m >> first);
      m = first + run >= 64 ? 0 : m & ~((std::uint64_t{1} << (first + run)) - 1);
      const std::size_t j0 = (k * 64 + static_cast<std::size_t>(first)) * kBlockWords;
      fn(j0, j0 + static_cast<std::size_t>(run) * kBlockWords);
    }
  }
}

// A set of planes, one per slot, with zero words before the first and after
// the last so that shifted reads never leave it.
class Planes {
 public:
  Planes(int count, std::size_t words, std::size_t margin)
      : count_(count), words_(words), margin_(margin), mark_words_(words / kBlockWords / 64 + 1),
        bits_(2 * margin + static_cast<std::size_t>(count) * words),
        lo_(static_cast<std::size_t>(count), words), hi_(static_cast<std::size_t>(count), 0),
        marks_(static_cast<std::size_t>(count) * mark_words_) {}
  std::uint64_t* plane(int slot) { return bits_.data() + margin_ + slot * words_; }
  // The words [lo, hi) of a plane outside which it is zero.
  std::size_t& lo(int slot) { return lo_[static_cast<std::size_t>(slot)]; }
  std::size_t& hi(int slot) { return hi_[static_cast<std::size_t>(slot)]; }
  // The plane's blocks that may hold bits (plane_words::mark).
  std::uint64_t* marks(int slot) { return marks_.data() + static_cast<std::size_t>(slot) * mark_words_; }
  std::size_t mark_words() const { return mark_words_; }
  bool empty(int slot) const {
    return lo_[static_cast<std::size_t>(slot)] >= hi_[static_cast<std::size_t>(slot)];
  }
  // Zeroes the marked blocks of every plane, where all its bits are.
  void clear() {
    for (int s = 0; s < count_; ++s) {
      if (empty(s)) continue;
      std::uint64_t* p = plane(s);
      for_each_run(marks(s), mark_words_, [&](std::size_t j0, std::size_t j1) {
        std::memset(p + j0, 0, (j1 - j0) * 8);
      });
      std::fill_n(marks(s), mark_words_, 0);
      lo(s) = words_;
      hi(s) = 0;
    }
  }

 private:
  int count_;
  std::size_t words_;
  std::size_t margin_;
  std::size_t mark_words_;
  std::vector<std::uint64_t> bits_;
  std::vector<std::size_t> lo_, hi_;
  std::vector<std::uint64_t> marks_;
};

// n < 64 bits of p from bit `at` on, bit 0 the first.
std::uint64_t bits_at(const std::uint64_t* p, std::size_t at, std::size_t n) {
  const std::size_t r = at & 63;
  std::uint64_t v = p[at >> 6] >> r;
  if (r + n > 64) v |= p[(at >> 6) + 1] << (64 - r);
  return n == 64 ? v : v & ((std::uint64_t{1} << n) - 1);
}

// The velocities just outside a layer's band, reached by an acceleration
// only through a crash: their planes' numbers among those of the crash
// term alone, -1 inside the band or beyond.
struct EdgePlanes {
  static constexpr int kPreSide = kPreCrashSide + 2, kPostSide = kPostCrashSide + 2;
  static constexpr int kCount = kPreSide * kPreSide - kPreCrashSide * kPreCrashSide +
                                kPostSide * kPostSide - kPostCrashSide * kPostCrashSide;
  int pre[kPreSide][kPreSide];
  int post[kPostSide][kPostSide];
  constexpr EdgePlanes() : pre(), post() {
    int n = 0;
    for (int x = 0; x < kPreSide; ++x) {
      for (int y = 0; y < kPreSide; ++y) {
        pre[x][y] = x == 0 || y == 0 || x == kPreSide - 1 || y == kPreSide - 1 ? n++ : -1;
      }
    }
    for (int x = 0; x < kPostSide; ++x) {
      for (int y = 0; y < kPostSide; ++y) {
        post[x][y] = x == 0 || y == 0 || x == kPostSide - 1 || y == kPostSide - 1 ? n++ : -1;
      }
    }
  }
  // The plane of velocity w just outside the band of layer `crashed`, or -1.
  constexpr int of(int wx, int wy, int crashed) const {
    const int band = crashed ? kPostCrashMaxSpeed : kPreCrashMaxSpeed;
    if (std::abs(wx) > band + 1 || std::abs(wy) > band + 1) return -1;
    return crashed ? post[wx + band + 1][wy + band + 1] : pre[wx + band + 1][wy + band + 1];
  }
};
constexpr EdgePlanes kEdges;

// For each cell (x, y), at x * height + y, the least distance (the larger of
// the x and y distances) to a crash cell, a wall or off the map, at most
// kGuard + 1: by two passes over the map with a border of crash cells, each
// cell taking one more than the least of the neighbours already passed.
std::vector<std::uint8_t> crash_distances(const TrackMap& map) {
  const int w = map.width + 2, h = map.height + 2;
  std::vector<std::uint8_t> d(static_cast<std::size_t>(w) * h, kGuard + 1);
  auto at = [&](int x, int y) -> std::uint8_t& { return d[static_cast<std::size_t>(x) * h + y]; };
  for (int x = 0; x < w; ++x) {
    for (int y = 0; y < h; ++y) {
      if (x == 0 || y == 0 || x == w - 1 || y == h - 1 || map.cell(x - 1, y - 1) == kWallCell) {
        at(x, y) = 0;
      }
    }
  }
  for (int pass = 0; pass < 2; ++pass) {
    const int step = pass == 0 ? 1 : -1;
    for (int x = pass == 0 ? 1 : w - 2; x >= 1 && x <= w - 2; x += step) {
      for (int y = pass == 0 ? 1 : h - 2; y >= 1 && y <= h - 2; y += step) {
        const int near = std::min({at(x - step, y - 1), at(x - step, y), at(x - step, y + 1),
                                   at(x, y - step)}) + 1;
        if (near < at(x, y)) at(x, y) = static_cast<std::uint8_t>(near);
      }
    }
  }
  std::vector<std::uint8_t> cells(static_cast<std::size_t>(map.width) * map.height);
  for (int x = 0; x < map.width; ++x) {
    for (int y = 0; y < map.height; ++y) {
      cells[static_cast<std::size_t>(x) * map.height + y] = at(x + 1, y + 1);
    }
  }
  return cells;
}

}  // namespace

std::size_t StepsLeftTable::lane_words() { return Lanes::kWords; }

bool StepsLeftTable::build_by_planes(const TrackMap& map) {
  const std::size_t stride = static_cast<std::size_t>(map.height) + kGuard;
  const std::size_t columns = static_cast<std::size_t>(map.width) + 2 * kGuard;
  // A whole number of blocks (of lanes) a plane.
  const std::size_t lane = Lanes::kWords;
  const std::size_t words = ((columns * stride + 63) / 64 + kBlockWords - 1) / kBlockWords * kBlockWords;
  const std::size_t margin = (kGuard * stride + kGuard) / 64 + 2 * lane + 2;
  if (!prepare(map, kSlots * 4 * words + 2)) return false;
  try {
    Planes front(kSlots, words, margin), next(kSlots, words, margin),
        edges(EdgePlanes::kCount, words, margin);
    // Per lane, the least distance from its cells to a crash cell: a crash
    // state there crashes only with velocities at least that long in x or y.
    std::vector<std::uint8_t> lane_distance(words / lane, kGuard + 1);
    {
      const std::vector<std::uint8_t> distance = crash_distances(map);
      for (int x = 0; x < map.width; ++x) {
        for (int y = 0; y < map.height; ++y) {
          const std::size_t bit = static_cast<std::size_t>(x + kGuard) * stride + y;
          std::uint8_t& near = lane_distance[(bit >> 6) / lane];
          near = std::min(near, distance[static_cast<std::size_t>(x) * map.height + y]);
        }
      }
    }
    // The level's lanes of crash states, nearest to a crash cell first, and
    // how many of them lie within each distance.
    std::vector<std::uint32_t> crash_lanes, by_distance;
    std::size_t within[kGuard + 2];
    const std::size_t mark_words = front.mark_words();
    // Every bit that is not a free or goal cell is a crash cell to a landing:
    // the guards, and the margins around the plane, which a landing on the
    // far side of the first or last column reads.
    std::vector<std::uint64_t> free_cells(words + 2 * margin),
        crash_cells(words + 2 * margin, ~std::uint64_t{0}), goal_cells(words + 2 * margin),
        zero(words + lane);
    std::uint64_t* free_plane = free_cells.data() + margin;
    std::uint64_t* crash_plane = crash_cells.data() + margin;
    std::uint64_t* goal_plane = goal_cells.data() + margin;
    std::size_t goal_lo = words, goal_hi = 0;
    for (std::size_t col = 0; col < columns; ++col) {
      for (std::size_t row = 0; row < stride; ++row) {
        const std::size_t bit = col * stride + row;
        const int x = static_cast<int>(col) - kGuard, y = static_cast<int>(row);
        const bool on = x >= 0 && x < map.width && y < map.height;
        const char c = on ? map.cell(x, y) : kWallCell;
        if (c == kWallCell) continue;
        crash_plane[bit >> 6] &= ~(std::uint64_t{1} << (bit & 63));
        (c == kGoalCell ? goal_plane : free_plane)[bit >> 6] |= std::uint64_t{1} << (bit & 63);
        if (c == kGoalCell) {
          goal_lo = std::min(goal_lo, (bit >> 6) / lane * lane);
          goal_hi = (bit >> 6) / lane * lane + lane;
        }
      }
    }
    auto code_planes = [&](int slot, std::uint64_t* out[4]) {
      for (int k = 0; k < 4; ++k) out[k] = codes_.get() + (static_cast<std::size_t>(slot) * 4 + k) * words;
    };
    auto shift_by = [&](int vx, int vy) {
      return static_cast<std::ptrdiff_t>(vx) * static_cast<std::ptrdiff_t>(stride) + vy;
    };

    // A level's plane of velocity w, words [lo, hi), as its predecessors'
    // cells: shifted back by w, on the free cells, as every velocity v = w - a
    // reads it. Into plane q of `to`, which is zero.
    auto to_predecessors = [&](const std::uint64_t* in, std::size_t lo, std::size_t hi, int q,
                               Planes& to) {
      const Slot w = slot_state(q);
      const std::ptrdiff_t shift = shift_by(w.vx, w.vy);
      const std::ptrdiff_t move = shift >> 6;
      const std::ptrdiff_t j0 =
          std::max<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(lo) - move - 1, 0);
      const std::ptrdiff_t j1 = std::min<std::ptrdiff_t>(
          static_cast<std::ptrdiff_t>(hi) - move + 1, static_cast<std::ptrdiff_t>(words));
      if (j0 >= j1) return;
      const std::size_t from = static_cast<std::size_t>(j0) / lane * lane;
      const std::size_t until = (static_cast<std::size_t>(j1) + lane - 1) / lane * lane;
      plane_words::shift_and_mask<Lanes>(in, shift_of(shift), free_plane, to.plane(q), from, until,
                                         to.lo(q), to.hi(q), to.marks(q));
    };

    // Level 0: every state on a goal cell has arrived (code 10: bits 1 and 3).
    for (int s = 0; s < kSlots; ++s) {
      std::uint64_t* code[4];
      code_planes(s, code);
      for (std::size_t j = goal_lo; j < goal_hi; ++j) {
        code[1][j] = goal_plane[j];
        code[3][j] = goal_plane[j];
      }
      to_predecessors(goal_plane, goal_lo, goal_hi, s, front);
    }
    bool any = goal_lo < goal_hi;
    const int crash_slot = slot_of(0, 0, 1);
    while (any) {
      any = false;
      // The level's crash states on free cells: every velocity's crashes
      // lead to them. Those whose landing at w is a crash cell are the crash
      // term of every velocity v = w - a: ORed into w's plane of the level in
      // each layer whose band holds w (where the moves to w come from), or
      // kept in a plane of their own just outside the band.
      const std::uint64_t* crashes = front.plane(crash_slot);
      crash_lanes.clear();
      for (std::size_t j = front.lo(crash_slot); j < front.hi(crash_slot); j += lane) {
        if (Lanes::any(Lanes::load(crashes + j))) crash_lanes.push_back(static_cast<std::uint32_t>(j));
      }
      if (!crash_lanes.empty()) {
        std::size_t count[kGuard + 2] = {};
        for (const std::uint32_t j : crash_lanes) ++count[lane_distance[j / lane]];
        within[0] = count[0];
        for (int r = 1; r <= kGuard + 1; ++r) within[r] = within[r - 1] + count[r];
        by_distance.resize(crash_lanes.size());
        std::size_t place[kGuard + 2];
        for (int r = 0; r <= kGuard + 1; ++r) place[r] = within[r] - count[r];
        for (const std::uint32_t j : crash_lanes) by_distance[place[lane_distance[j / lane]]++] = j;
        for (int wx = -kGuard; wx <= kGuard; ++wx) {
          for (int wy = -kGuard; wy <= kGuard; ++wy) {
            std::uint64_t* out[2] = {nullptr, nullptr};
            std::size_t* lo[2] = {nullptr, nullptr};
            std::size_t* hi[2] = {nullptr, nullptr};
            std::uint64_t* marks[2] = {nullptr, nullptr};
            int n = 0;
            for (int crashed = 0; crashed <= 1; ++crashed) {
              const int band = max_speed(static_cast<std::uint8_t>(crashed));
              Planes* set = &front;
              int q = -1;
              if (std::abs(wx) <= band && std::abs(wy) <= band) {
                q = slot_of(wx, wy, crashed);
              } else if ((q = kEdges.of(wx, wy, crashed)) >= 0) {
                set = &edges;
              }
              if (q < 0) continue;
              out[n] = set->plane(q);
              lo[n] = &set->lo(q);
              hi[n] = &set->hi(q);
              marks[n] = set->marks(q);
              ++n;
            }
            plane_words::or_and_shifted<Lanes>(crashes, crash_plane, shift_of(shift_by(wx, wy)),
                                               by_distance.data(),
                                               within[std::max(std::abs(wx), std::abs(wy))], out, lo, hi,
                                               marks);
          }
        }
      }
      for (int p = 0; p < kSlots; ++p) {
        const Slot v = slot_state(p);
        const int band = max_speed(static_cast<std::uint8_t>(v.crashed));
        const std::uint64_t* moves[9];
        std::uint64_t blocks[kMostMarkWords] = {};
        bool any_source = false;
        for (unsigned b = 0; b < 9; ++b) {
          const int wx = v.vx + kAx[b], wy = v.vy + kAy[b];
          Planes* set = &front;
          int q;
          if (wx >= -band && wx <= band && wy >= -band && wy <= band) {
            q = slot_of(wx, wy, v.crashed);
          } else {
            q = kEdges.of(wx, wy, v.crashed);
            set = &edges;
          }
          moves[b] = zero.data();
          if (!set->empty(q)) {
            moves[b] = set->plane(q);
            const std::uint64_t* m = set->marks(q);
            for (std::size_t k = 0; k < mark_words; ++k) blocks[k] |= m[k];
            any_source = true;
          }
        }
        if (!any_source) continue;
        std::uint64_t* code[4];
        code_planes(p, code);
        // Each run of blocks that some source may have bits in.
        for_each_run(blocks, mark_words, [&](std::size_t j0, std::size_t j1) {
          plane_words::take_step<Lanes>(moves, code, next.plane(p), j0, j1, next.lo(p),
                                        next.hi(p), next.marks(p));
        });
      }
      edges.clear();
      front.clear();
      for (int p = 0; p < kSlots; ++p) {
        if (next.empty(p)) continue;
        any = true;
        for_each_run(next.marks(p), mark_words, [&](std::size_t j0, std::size_t j1) {
          to_predecessors(next.plane(p), j0, j1, p, front);
        });
      }
      next.clear();
      if (any) ++levels_;
    }
  } catch (const std::bad_alloc&) {
    forget();
    return false;
  }

  // The codes packed to the table's layout, plane after plane: plane P's
  // words come from words P * words on, at or after where they go, so each
  // plane is gathered whole before it is written.
  const std::size_t packed = plane_words();
  std::vector<std::uint64_t> column_bits;
  try {
    column_bits.assign(packed + 1, 0);
  } catch (const std::bad_alloc&) {
    forget();
    return false;
  }
  const std::size_t h = static_cast<std::size_t>(height_);
  for (std::size_t plane = 0; plane < static_cast<std::size_t>(kSlots) * 4; ++plane) {
    const std::uint64_t* from = codes_.get() + plane * words;
    std::fill(column_bits.begin(), column_bits.end(), 0);
    for (std::size_t x = 0; x < static_cast<std::size_t>(width_); ++x) {
      const std::size_t at = (x + kGuard) * stride, to = x * h;
      for (std::size_t y = 0; y < h; y += 64) {
        const std::size_t n = std::min<std::size_t>(64, h - y);
        const std::uint64_t v = bits_at(from, at + y, n);
        const std::size_t d = to + y, r = d & 63;
        column_bits[d >> 6] |= v << r;
        if (r != 0 && r + n > 64) column_bits[(d >> 6) + 1] |= v >> (64 - r);
      }
    }
    std::memcpy(codes_.get() + plane * packed, column_bits.data(), packed * 8);
  }
  code_words_ = static_cast<std::size_t>(kSlots) * 4 * packed;
  // Gives back the rest: shrinking keeps the first words where they are.
  if (void* shrunk = std::realloc(codes_.get(), code_words_ * 8)) {
    codes_.release();
    codes_.reset(static_cast<std::uint64_t*>(shrunk));
  }
  return true;
}

}  // namespace racetrack

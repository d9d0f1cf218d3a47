#include "solver/plane_level.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>

namespace racetrack::planes {

void make_map_rows(const TrackMap& map, MapRows& rows) {
  rows.shape = shape_of(map.width, map.height);
  std::memset(rows.free, 0, sizeof rows.free);
  std::memset(rows.goal, 0, sizeof rows.goal);
  std::memset(rows.safe, 0, sizeof rows.safe);
  auto open = [&map](int x, int y) { return map.on_map(x, y) && map.cell(x, y) != kWallCell; };
  // Every landing off the map crashes; then the map's own cells, so that a
  // small map costs only its cells beyond one fill of the whole table.
  std::memset(rows.land, MapRows::kCrash, sizeof rows.land);
  for (int x = 0; x < map.width; ++x) {
    for (int y = 0; y < map.height; ++y) {
      const char c = map.cell(x, y);
      rows.land[x + MapRows::kLandBorder][y + MapRows::kLandBorder] =
          c == kWallCell ? MapRows::kCrash : c == kGoalCell ? MapRows::kGoal : MapRows::kFree;
    }
  }
  for (int y = 0; y < map.height; ++y) {
    for (int x = 0; x < map.width; ++x) {
      const std::uint64_t bit = std::uint64_t{1} << (x & 63);
      const char c = map.cell(x, y);
      if (c == kGoalCell)
        rows.goal[y][x >> 6] |= bit;
      else if (c != kWallCell)
        rows.free[y][x >> 6] |= bit;
      bool safe = true;
      for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) safe = safe && open(x + dx, y + dy);
      }
      if (safe) rows.safe[y][x >> 6] |= bit;
    }
  }
}

namespace {

// The states of a word.
inline int count_bits(std::uint64_t x) {
#if defined(__x86_64__) && !defined(__POPCNT__)
  // Baseline x86-64 has no popcnt instruction, and std::popcount would call
  // the compiler's library for every word.
  x = x - ((x >> 1) & 0x5555555555555555u);
  x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
  x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fu;
  return static_cast<int>((x * 0x0101010101010101u) >> 56);
#else
  return std::popcount(x);
#endif
}

// out = the row of W words moved by s bits towards higher x (lower x when
// negative), |s| < 64; bits moved in from beyond the row are 0. W is known
// to the compiler, so the loops are unrolled.
template <int W>
inline void shift_row(const std::uint64_t* in, int s, std::uint64_t* out) {
  if (s > 0) {
    for (int i = 0; i < W; ++i) out[i] = (in[i] << s) | (i > 0 ? in[i - 1] >> (64 - s) : 0);
  } else if (s < 0) {
    const int r = -s;
    for (int i = 0; i < W; ++i) out[i] = (in[i] >> r) | (i + 1 < W ? in[i + 1] << (64 - r) : 0);
  } else {
    for (int i = 0; i < W; ++i) out[i] = in[i];
  }
}

// The crash plane is expanded in bands of this many rows, each band by one
// thread; every other plane by one thread whole, a few planes at a turn.
constexpr int kBandRows = 16;
constexpr int kMostBands = (kMaxMapSide + kBandRows - 1) / kBandRows;
constexpr int kTargetsPerItem = 4;
constexpr int kTargetItems = (kPlanes + kTargetsPerItem - 1) / kTargetsPerItem;

// What one thread found, on a line of its own.
struct alignas(64) Found {
  std::size_t states = 0;
  bool goal = false;
};

// One level's expansion, shared by its threads. The work is in items, taken
// in turn by whichever thread is free: first the bands of the crash plane,
// then the other target planes, kTargetsPerItem at a time. A thread writes
// only the rows of its items' target planes, in `next` and in `reached`
// (the planes lie apart, whole words each; a band's rows are whole words),
// and reads `level` and the map, which no thread writes.
struct Expansion {
  const MapRows* map;
  const PlaneSet* level;
  PlaneSet* reached;
  PlaneSet* next;
  int bands;
  int items;
  std::atomic<int> next_item{0};
  std::atomic<bool> goal{false};
  Found found[PlaneThreads::kMostThreads];
  // The rows of the crash plane each band gave a state (lo > hi: none);
  // touched in the planes after the run, as the bands share those words.
  int band_lo[kMostBands];
  int band_hi[kMostBands];
};

// Row y of target plane t from the states moved onto it: those on goal
// cells make the level a goal, those on free cells not reached before are
// the next level's. Returns whether any was new.
template <int W>
inline bool finish_row(const Expansion& e, int t, int y, const std::uint64_t* landed,
                       Found& found) {
  const std::uint64_t* free = e.map->free[y];
  const std::uint64_t* goal = e.map->goal[y];
  std::uint64_t* seen = e.reached->row(t, y);
  std::uint64_t fresh[W];
  std::uint64_t arrived = 0, any = 0;
  for (int i = 0; i < W; ++i) {
    arrived |= landed[i] & goal[i];
    fresh[i] = landed[i] & free[i] & ~seen[i];
    any |= fresh[i];
  }
  if (arrived != 0) found.goal = true;
  if (any == 0) return false;
  std::uint64_t* out = e.next->row(t, y);
  int states = 0;
  for (int i = 0; i < W; ++i) {
    seen[i] |= fresh[i];
    out[i] = fresh[i];
    states += count_bits(fresh[i]);
  }
  found.states += static_cast<std::size_t>(states);
  return true;
}

// Target plane t (not the crash plane): for each row, the rows of its (up to
// nine) source planes that move onto it, ORed, then moved along x once, as
// every source moves by the target's velocity.
template <int W>
void expand_target(Expansion& e, int t, Found& found) {
  const PlaneSet& level = *e.level;
  const int height = e.map->shape.height;
  const PlaneVelocity nv = velocity_of(t);
  const std::uint64_t* sources[9];
  int source_lo[9], source_hi[9];
  int count = 0;
  int lo = height, hi = -1;
  for (int ax = -1; ax <= 1; ++ax) {
    for (int ay = -1; ay <= 1; ++ay) {
      const int vx = nv.vx - ax, vy = nv.vy - ay;
      if (vx < -nv.band || vx > nv.band || vy < -nv.band || vy > nv.band) continue;
      const int s = plane_of(vx, vy, nv.crashed);
      if (level.empty(s)) continue;
      sources[count] = level.row(s, 0);
      source_lo[count] = level.lo(s);
      source_hi[count] = level.hi(s);
      ++count;
      lo = std::min(lo, level.lo(s) + nv.vy);
      hi = std::max(hi, level.hi(s) + nv.vy);
    }
  }
  lo = std::max(lo, 0);
  hi = std::min(hi, height - 1);
  int touched_lo = height, touched_hi = -1;
  for (int y = lo; y <= hi; ++y) {
    const int sy = y - nv.vy;
    std::uint64_t moved[W] = {};
    for (int k = 0; k < count; ++k) {
      if (sy < source_lo[k] || sy > source_hi[k]) continue;
      const std::uint64_t* r = sources[k] + static_cast<std::size_t>(sy) * W;
      for (int i = 0; i < W; ++i) moved[i] |= r[i];
    }
    std::uint64_t any = 0;
    for (int i = 0; i < W; ++i) any |= moved[i];
    if (any == 0) continue;
    std::uint64_t landed[W];
    shift_row<W>(moved, nv.vx, landed);
    if (finish_row<W>(e, t, y, landed, found)) {
      touched_lo = std::min(touched_lo, y);
      touched_hi = y;
    }
  }
  if (touched_lo <= touched_hi) {
    e.next->widen(t, touched_lo, touched_hi);
    e.reached->widen(t, touched_lo, touched_hi);
  }
}

// Rows y0 .. y0 + kBandRows - 1 of the crash plane: the cells of the level's
// states, of every plane, from which some acceleration crashes (the landing
// cell of their velocity is not safe: off the map, or a wall in the 3 x 3
// block around it), and the post-crash states that come to a stop.
template <int W>
void expand_crash_band(Expansion& e, int band, Found& found) {
  const MapRows& map = *e.map;
  const PlaneSet& level = *e.level;
  const int height = map.shape.height;
  const int y0 = band * kBandRows;
  const int y1 = std::min(height, y0 + kBandRows);
  constexpr int kReach = kPreCrashMaxSpeed;
  std::uint64_t crashes[kBandRows][W] = {};
  // The cells that crash at velocity (vx, any vy), rows y0 - kReach ..
  // y1 - 1 + kReach.
  std::uint64_t crashing[kBandRows + 2 * kReach][W];
  for (int vx = -kReach; vx <= kReach; ++vx) {
    bool any_plane = false;
    for (int vy = -kReach; vy <= kReach && !any_plane; ++vy) {
      const int p = plane_of(vx, vy, 0);
      any_plane = !level.empty(p) && level.lo(p) < y1 && level.hi(p) >= y0;
    }
    for (int vy = -kPostCrashMaxSpeed; vy <= kPostCrashMaxSpeed && !any_plane; ++vy) {
      if (vx < -kPostCrashMaxSpeed || vx > kPostCrashMaxSpeed) break;
      const int p = plane_of(vx, vy, 1);
      any_plane = !level.empty(p) && level.lo(p) < y1 && level.hi(p) >= y0;
    }
    if (!any_plane) continue;
    for (int sy = y0 - kReach; sy < y1 + kReach; ++sy) {
      std::uint64_t* c = crashing[sy - (y0 - kReach)];
      if (sy < 0 || sy >= height) {
        for (int i = 0; i < W; ++i) c[i] = ~std::uint64_t{0};
        continue;
      }
      shift_row<W>(map.safe[sy], -vx, c);
      for (int i = 0; i < W; ++i) c[i] = ~c[i];
    }
    for (int layer = 0; layer < 2; ++layer) {
      const int band_speed = layer == 0 ? kPreCrashMaxSpeed : kPostCrashMaxSpeed;
      if (vx < -band_speed || vx > band_speed) continue;
      for (int vy = -band_speed; vy <= band_speed; ++vy) {
        const int p = plane_of(vx, vy, layer);
        if (level.empty(p)) continue;
        const int lo = std::max(y0, level.lo(p)), hi = std::min(y1 - 1, level.hi(p));
        for (int y = lo; y <= hi; ++y) {
          const std::uint64_t* r = level.row(p, y);
          const std::uint64_t* c = crashing[y + vy - (y0 - kReach)];
          for (int i = 0; i < W; ++i) crashes[y - y0][i] |= r[i] & c[i];
        }
      }
    }
  }
  // The post-crash states that come to a stop stay on their cells.
  const std::uint64_t* stops[9];
  int stop_lo[9], stop_hi[9];
  int count = 0;
  for (int vx = -1; vx <= 1; ++vx) {
    for (int vy = -1; vy <= 1; ++vy) {
      const int s = plane_of(vx, vy, 1);
      if (level.empty(s)) continue;
      stops[count] = level.row(s, 0);
      stop_lo[count] = level.lo(s);
      stop_hi[count] = level.hi(s);
      ++count;
    }
  }
  int touched_lo = height, touched_hi = -1;
  for (int y = y0; y < y1; ++y) {
    std::uint64_t* landed = crashes[y - y0];
    for (int k = 0; k < count; ++k) {
      if (y < stop_lo[k] || y > stop_hi[k]) continue;
      const std::uint64_t* r = stops[k] + static_cast<std::size_t>(y) * W;
      for (int i = 0; i < W; ++i) landed[i] |= r[i];
    }
    std::uint64_t any = 0;
    for (int i = 0; i < W; ++i) any |= landed[i];
    if (any == 0) continue;
    if (finish_row<W>(e, kCrashPlane, y, landed, found)) {
      touched_lo = std::min(touched_lo, y);
      touched_hi = y;
    }
  }
  e.band_lo[band] = touched_lo;
  e.band_hi[band] = touched_hi;
}

template <int W>
void expand_job(void* arg, int thread) {
  Expansion& e = *static_cast<Expansion*>(arg);
  Found& found = e.found[thread];
  // A goal ends the level: the items not yet taken are left.
  while (!e.goal.load(std::memory_order_relaxed)) {
    const int item = e.next_item.fetch_add(1, std::memory_order_relaxed);
    if (item >= e.items) break;
    if (item < e.bands) {
      expand_crash_band<W>(e, item, found);
    } else {
      const int first = (item - e.bands) * kTargetsPerItem;
      for (int t = first; t < std::min(kPlanes, first + kTargetsPerItem); ++t) {
        if (t != kCrashPlane) expand_target<W>(e, t, found);
      }
    }
    if (found.goal) e.goal.store(true, std::memory_order_relaxed);
  }
}

}  // namespace

LevelResult expand_planes(const MapRows& map, const PlaneSet& level, PlaneSet& reached,
                          PlaneSet& next, PlaneThreads* threads) {
  const PlaneShape& shape = map.shape;
  Expansion e;
  e.map = &map;
  e.level = &level;
  e.reached = &reached;
  e.next = &next;
  e.bands = (shape.height + kBandRows - 1) / kBandRows;
  e.items = e.bands + kTargetItems;
  for (int b = 0; b < e.bands; ++b) e.band_lo[b] = shape.height, e.band_hi[b] = -1;
  void (*job)(void*, int) = shape.row_words == 1   ? expand_job<1>
                            : shape.row_words == 2 ? expand_job<2>
                            : shape.row_words == 3 ? expand_job<3>
                                                   : expand_job<4>;
  int count = 1;
  if (threads != nullptr) {
    std::size_t words = 0;
    for (int p = 0; p < kPlanes; ++p) {
      if (!level.empty(p)) words += static_cast<std::size_t>(level.hi(p) - level.lo(p) + 1);
    }
    count = threads->threads_for(words * static_cast<std::size_t>(shape.row_words));
  }
  if (count > 1) {
    threads->run(count, job, &e);
  } else {
    job(&e, 0);
  }
  LevelResult result;
  for (int i = 0; i < count; ++i) {
    result.states += e.found[i].states;
    result.goal = result.goal || e.found[i].goal;
  }
  for (int b = 0; b < e.bands; ++b) {
    if (e.band_lo[b] > e.band_hi[b]) continue;
    next.touch(kCrashPlane, e.band_lo[b]);
    next.touch(kCrashPlane, e.band_hi[b]);
    reached.touch(kCrashPlane, e.band_lo[b]);
    reached.touch(kCrashPlane, e.band_hi[b]);
  }
  // The targets' rows were widened by the threads that own them; the lists
  // of touched planes are made here, on one thread.
  next.list_touched();
  reached.list_touched();
  return result;
}

}  // namespace racetrack::planes

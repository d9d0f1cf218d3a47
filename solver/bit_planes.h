#ifndef RACETRACK_SOLVER_BIT_PLANES_H_
#define RACETRACK_SOLVER_BIT_PLANES_H_

// The states of a map as bits: one plane per velocity and layer, a plane one
// bit per cell, a row of the map (one y) in row_words 64-bit words, bit x of
// word x / 64. A move is the same for every cell of a plane, so a level is
// expanded by shifting whole rows (see docs/search.md).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/platform.h"
#include "solver/state_space.h"

namespace racetrack::planes {

inline constexpr int kPrePlanes = kPreCrashSide * kPreCrashSide;     // 961
inline constexpr int kPostPlanes = kPostCrashSide * kPostCrashSide;  // 121
inline constexpr int kPlanes = kPrePlanes + kPostPlanes;
inline constexpr int kMostRowWords = (kMaxMapSide + 63) / 64;

// The plane of a velocity in a layer; requires it in the layer's band.
constexpr int plane_of(int vx, int vy, int crashed) {
  return crashed ? kPrePlanes + (vx + kPostCrashMaxSpeed) * kPostCrashSide + vy + kPostCrashMaxSpeed
                 : (vx + kPreCrashMaxSpeed) * kPreCrashSide + vy + kPreCrashMaxSpeed;
}
// The crash state of every cell: standing, after a crash.
inline constexpr int kCrashPlane = plane_of(0, 0, 1);

struct PlaneVelocity {
  int vx;
  int vy;
  int crashed;
  int band;
};
constexpr PlaneVelocity velocity_of(int plane) {
  return plane < kPrePlanes
             ? PlaneVelocity{plane / kPreCrashSide - kPreCrashMaxSpeed,
                             plane % kPreCrashSide - kPreCrashMaxSpeed, 0, kPreCrashMaxSpeed}
             : PlaneVelocity{(plane - kPrePlanes) / kPostCrashSide - kPostCrashMaxSpeed,
                             (plane - kPrePlanes) % kPostCrashSide - kPostCrashMaxSpeed, 1,
                             kPostCrashMaxSpeed};
}

// The size of every plane of one map.
struct PlaneShape {
  int width = 0;
  int height = 0;
  int row_words = 0;
  std::size_t plane_words() const {
    return static_cast<std::size_t>(height) * static_cast<std::size_t>(row_words);
  }
};
inline PlaneShape shape_of(int width, int height) { return {width, height, (width + 63) / 64}; }

// out[0..words) = the row moved by `shift` bits towards higher x (lower x
// when negative); bits moved in from beyond the row are 0.
inline void shifted_row(const std::uint64_t* row, int words, int shift, std::uint64_t* out) {
  const int q = shift >= 0 ? shift / 64 : -((63 - shift) / 64);
  const int r = shift - q * 64;
  for (int i = 0; i < words; ++i) {
    const int j = i - q;
    const std::uint64_t here = j >= 0 && j < words ? row[j] : 0;
    const std::uint64_t below = r != 0 && j - 1 >= 0 && j - 1 < words ? row[j - 1] : 0;
    out[i] = r != 0 ? (here << r) | (below >> (64 - r)) : here;
  }
}

// Every plane of a map, whole, with the rows of each plane that may hold
// bits (lo > hi: none).
class PlaneSet {
 public:
  PlaneSet() = default;
  ~PlaneSet() { std::free(taken_); }
  PlaneSet(const PlaneSet&) = delete;
  PlaneSet& operator=(const PlaneSet&) = delete;

  // All zero, for the shape; false when the memory cannot be had.
  [[nodiscard]] bool take(const PlaneShape& shape) {
    std::free(taken_);
    shape_ = shape;
    const std::size_t bytes = (kPlanes * shape.plane_words() + 1) * 8;
    // Huge pages: a level's threads would otherwise meet in the kernel over
    // the first touch of each small page of the planes (twice: a read maps
    // the zero page, the write then copies it). A large set is taken with a
    // huge page to spare and starts on one, so that huge pages cover all of
    // it, not only the whole ones inside (small pages at its two ends were
    // half the faults of a shared search on the open 255 x 255 map).
    const std::size_t spare = bytes >= 2 * kHugePage ? kHugePage : 0;
    taken_ = std::calloc(bytes + spare, 1);
    words_ = static_cast<std::uint64_t*>(taken_);
    if (taken_ != nullptr && spare != 0) {
      const auto at = reinterpret_cast<std::uintptr_t>(taken_);
      words_ = reinterpret_cast<std::uint64_t*>((at + kHugePage - 1) & ~(kHugePage - 1));
    }
    if (words_ != nullptr)
      platform::advise_huge_pages(words_, (bytes + kHugePage - 1) & ~(kHugePage - 1));
    for (int p = 0; p < kPlanes; ++p) lo_[p] = shape.height, hi_[p] = -1;
    touched_count_ = 0;
    return words_ != nullptr;
  }
  // Gives the memory back; take() again before use.
  void release() {
    std::free(taken_);
    taken_ = nullptr;
    words_ = nullptr;
    touched_count_ = 0;
  }
  const PlaneShape& shape() const { return shape_; }
  std::uint64_t* row(int plane, int y) {
    return words_ + static_cast<std::size_t>(plane) * shape_.plane_words() +
           static_cast<std::size_t>(y) * static_cast<std::size_t>(shape_.row_words);
  }
  const std::uint64_t* row(int plane, int y) const {
    return const_cast<PlaneSet*>(this)->row(plane, y);
  }
  int lo(int plane) const { return lo_[plane]; }
  int hi(int plane) const { return hi_[plane]; }
  bool empty(int plane) const { return lo_[plane] > hi_[plane]; }
  // The first word of the planes; plane p's row y is plane_words() * p +
  // row_words * y words on.
  std::uint64_t* words() { return words_; }
  // The planes that may hold bits, in the order they were first touched:
  // a thin level touches a few of the 1,082, and what goes over the planes
  // goes over these only.
  const std::int16_t* touched() const { return touched_; }
  int touched_count() const { return touched_count_; }
  // Widens the rows that may hold bits to include y.
  void touch(int plane, int y) {
    if (lo_[plane] > hi_[plane]) {
      touched_[touched_count_++] = static_cast<std::int16_t>(plane);
      lo_[plane] = hi_[plane] = y;
      return;
    }
    lo_[plane] = std::min(lo_[plane], y);
    hi_[plane] = std::max(hi_[plane], y);
  }
  bool test(int plane, int x, int y) const { return (row(plane, y)[x >> 6] >> (x & 63)) & 1; }
  void set(int plane, int x, int y) {
    row(plane, y)[x >> 6] |= std::uint64_t{1} << (x & 63);
    touch(plane, y);
  }
  // Widens plane's rows that may hold bits to lo..hi without listing it
  // among the touched: threads that each own their planes may do this at
  // once; list_touched() then lists every plane with rows.
  void widen(int plane, int lo, int hi) {
    lo_[plane] = std::min(lo_[plane], lo);
    hi_[plane] = std::max(hi_[plane], hi);
  }
  void list_touched() {
    touched_count_ = 0;
    for (int p = 0; p < kPlanes; ++p) {
      if (lo_[p] <= hi_[p]) touched_[touched_count_++] = static_cast<std::int16_t>(p);
    }
  }
  // The words of the rows that may hold bits.
  std::size_t span_words() const {
    std::size_t rows = 0;
    for (int i = 0; i < touched_count_; ++i) {
      const int p = touched_[i];
      rows += static_cast<std::size_t>(hi_[p] - lo_[p] + 1);
    }
    return rows * static_cast<std::size_t>(shape_.row_words);
  }
  // Zeroes the rows that may hold bits.
  void clear() {
    for (int i = 0; i < touched_count_; ++i) {
      const int p = touched_[i];
      std::memset(row(p, lo_[p]), 0,
                  static_cast<std::size_t>(hi_[p] - lo_[p] + 1) * shape_.row_words * 8);
      lo_[p] = shape_.height;
      hi_[p] = -1;
    }
    touched_count_ = 0;
  }

 private:
  PlaneShape shape_;
  static constexpr std::size_t kHugePage = std::size_t{2} << 20;
  void* taken_ = nullptr;  // what calloc gave; words_ lies in it
  std::uint64_t* words_ = nullptr;
  int lo_[kPlanes] = {};
  int hi_[kPlanes] = {};
  std::int16_t touched_[kPlanes] = {};
  int touched_count_ = 0;
};

// The map as rows of bits: the cells a car may stand on without arriving
// (free and start cells), the goal cells, and the cells from which no
// acceleration can crash whatever the velocity's part taken off (every cell
// of their 3 x 3 block is on the map and no wall).
struct MapRows {
  PlaneShape shape;
  // Every cell as a move lands on it, with a border wide enough for any
  // velocity a move can take (16): land[x + kLandBorder][y + kLandBorder].
  static constexpr int kLandBorder = kPreCrashMaxSpeed + 1;
  static constexpr int kLandSide = kMaxMapSide + 2 * kLandBorder;
  enum : std::uint8_t { kFree = 0, kCrash = 1, kGoal = 2 };
  std::uint8_t land[kLandSide][kLandSide] = {};
  std::uint64_t free[kMaxMapSide][kMostRowWords] = {};
  std::uint64_t goal[kMaxMapSide][kMostRowWords] = {};
  std::uint64_t safe[kMaxMapSide][kMostRowWords] = {};
};
void make_map_rows(const TrackMap& map, MapRows& rows);

// Row y of the cells from which a state of velocity (vx, vy) crashes with
// some acceleration, into out.
inline void crashing_row(const MapRows& m, int vx, int vy, int y, std::uint64_t* out) {
  const int w = m.shape.row_words;
  const int sy = y + vy;
  if (sy < 0 || sy >= m.shape.height) {
    for (int i = 0; i < w; ++i) out[i] = ~std::uint64_t{0};
    return;
  }
  shifted_row(m.safe[sy], w, -vx, out);
  for (int i = 0; i < w; ++i) out[i] = ~out[i];
}

}  // namespace racetrack::planes

#endif  // RACETRACK_SOLVER_BIT_PLANES_H_

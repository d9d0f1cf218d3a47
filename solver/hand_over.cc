#include "solver/hand_over.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "solver/search_kernel.h"

namespace racetrack::planes {

namespace {

// The reached bits of one layer: a state's bit lies in the group of the cell
// it was reached from, at its velocity.
template <typename Layer>
void mark_layer(const TrackMap& map, int first_column, int last_column, const std::uint64_t* bits,
                PlaneSet& reached) {
  const auto height = static_cast<std::size_t>(map.height);
  const std::size_t first =
      Layer::kSpareBits + static_cast<std::size_t>(first_column) * height * Layer::kGroupBits;
  const std::size_t end =
      Layer::kSpareBits + static_cast<std::size_t>(last_column + 1) * height * Layer::kGroupBits;
  for (std::size_t w = first / 64; w * 64 < end; ++w) {
    for (std::uint64_t word = bits[w]; word != 0; word &= word - 1) {
      const std::size_t i = w * 64 + static_cast<std::size_t>(std::countr_zero(word));
      if (i < first || i >= end) continue;
      const std::size_t in_cells = i - Layer::kSpareBits;
      const std::size_t cell = in_cells / Layer::kGroupBits;
      const std::size_t speed = in_cells % Layer::kGroupBits - Layer::kGroupOffset;
      const int vx = static_cast<int>(speed / Layer::kSide) - Layer::kBand;
      const int vy = static_cast<int>(speed % Layer::kSide) - Layer::kBand;
      const int x = static_cast<int>(cell / height) + vx;
      const int y = static_cast<int>(cell % height) + vy;
      reached.set(plane_of(vx, vy, Layer::kCrashed), x, y);
    }
  }
}

}  // namespace

void mark_queue_reached(const TrackMap& map, int level, PlaneSet& reached) {
  // After `level` levels the car is at most 1 + 2 + ... + level cells from
  // its start along x, and so is every cell a state was reached from: the
  // bits of the columns beyond are all zero, and are not read (reading them
  // would map their pages).
  const int steps = std::min(level, kMaxMapSide);
  const int reach = steps * (steps + 1) / 2;
  const int first = std::max(0, map.start_x - reach);
  const int last = std::min(map.width - 1, map.start_x + reach);
  mark_layer<detail::TightLayout::Pre>(map, first, last, detail::g_pre_crash_reached, reached);
  mark_layer<detail::TightLayout::Post>(map, first, last, detail::g_post_crash_reached, reached);
}

}  // namespace racetrack::planes

#include "solver/hand_over.h"

#include <bit>
#include <cstddef>
#include <cstdint>

#include "solver/search_kernel.h"

namespace racetrack::planes {

namespace {

// The reached bits of one layer: a state's bit lies in the group of the cell
// it was reached from, at its velocity.
template <typename Layer>
void mark_layer(const TrackMap& map, const std::uint64_t* bits, PlaneSet& reached) {
  const std::size_t cells = detail::reached_cells(map.width, map.height);
  const std::size_t first = Layer::kSpareBits;
  const std::size_t end = first + cells * Layer::kGroupBits;
  const auto height = static_cast<std::size_t>(map.height);
  for (std::size_t w = first / 64; w * 64 < end; ++w) {
    for (std::uint64_t word = bits[w]; word != 0; word &= word - 1) {
      const std::size_t i = w * 64 + static_cast<std::size_t>(std::countr_zero(word));
      if (i < first || i >= end) continue;
      const std::size_t in_cells = i - first;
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

void mark_queue_reached(const TrackMap& map, PlaneSet& reached) {
  mark_layer<detail::TightLayout::Pre>(map, detail::g_pre_crash_reached, reached);
  mark_layer<detail::TightLayout::Post>(map, detail::g_post_crash_reached, reached);
}

}  // namespace racetrack::planes

// The backward search of steps_left.h with a level as bit planes: one plane
// of bits per velocity and layer, over the map's cells with 16 guard rows and
// columns around them, cell (x, y) at bit (x + 16) * stride + (y + 16). Every
// state of a plane moves alike, so a level's predecessors are found a whole
// plane at a time, for each velocity v and each acceleration a in the
// forward search's order, of the states at velocity w = v + a:
//   - by an ordinary move (w in the band of the layer): the plane of w's
//     level shifted back by w, on the free cells (not goals: a goal ends the
//     route);
//   - by a crash: the level's crash states whose cell's landing at w is a
//     crash cell (the crash cell plane shifted back by w); a crash asks no
//     band.
// Of these, the states not reached before and not found by an earlier
// acceleration of the level take that acceleration. The guard rows keep a
// shifted cell of the map from landing on another column's cells; what lands
// in the guards is masked off with the free cells.
#include <array>
#include <bit>
#include <cstring>
#include <new>

#include "solver/steps_left.h"
#include "solver/steps_left_layout.h"

namespace racetrack {

using namespace steps_left;

namespace {

constexpr int kGuard = kPreCrashMaxSpeed + 1;

// For eight bits, the four-bit mask of each set bit's place.
constexpr std::array<std::uint32_t, 256> kNibbleMasks = [] {
  std::array<std::uint32_t, 256> masks{};
  for (unsigned i = 0; i < 256; ++i) {
    for (unsigned k = 0; k < 8; ++k) {
      if ((i >> k) & 1) masks[i] |= 0xFu << (4 * k);
    }
  }
  return masks;
}();

// A set of planes, one per slot, with zero words before the first and after
// the last so that shifted reads never leave it.
class Planes {
 public:
  Planes(std::size_t words, std::size_t margin)
      : words_(words), margin_(margin), bits_(2 * margin + kSlots * words), lo_(kSlots, words),
        hi_(kSlots, 0) {}
  std::uint64_t* plane(int slot) { return bits_.data() + margin_ + slot * words_; }
  // The words [lo, hi) of a plane outside which it is zero.
  std::size_t& lo(int slot) { return lo_[static_cast<std::size_t>(slot)]; }
  std::size_t& hi(int slot) { return hi_[static_cast<std::size_t>(slot)]; }
  void clear() {
    for (int s = 0; s < kSlots; ++s) {
      for (std::size_t j = lo(s); j < hi(s); ++j) plane(s)[j] = 0;
      lo(s) = words_;
      hi(s) = 0;
    }
  }
  void swap(Planes& other) {
    bits_.swap(other.bits_);
    lo_.swap(other.lo_);
    hi_.swap(other.hi_);
  }

 private:
  std::size_t words_;
  std::size_t margin_;
  std::vector<std::uint64_t> bits_;
  std::vector<std::size_t> lo_, hi_;
};

// Word j of the plane at p read `shift` bits further on (back when
// negative).
inline std::uint64_t shifted(const std::uint64_t* p, std::ptrdiff_t j, std::ptrdiff_t shift) {
  const std::ptrdiff_t at = j * 64 + shift;
  const std::ptrdiff_t q = at >> 6;
  const unsigned r = static_cast<unsigned>(at & 63);
  const std::uint64_t low = p[q] >> r;
  return r == 0 ? low : low | p[q + 1] << (64 - r);
}

}  // namespace

bool StepsLeftTable::build_by_planes(const TrackMap& map) {
  if (!prepare(map)) return false;
  const std::size_t stride = static_cast<std::size_t>(height_) + 2 * kGuard;
  const std::size_t columns = static_cast<std::size_t>(width_) + 2 * kGuard;
  const std::size_t words = columns * stride / 64 + 1;
  const std::size_t margin = (kGuard * stride + kGuard) / 64 + 2;
  const std::size_t n = cells();
  // The column of a bit, by multiplying: exact for bits below 2^32 / stride.
  const std::uint64_t inverse = (std::uint64_t{1} << 32) / stride + 1;
  try {
    Planes reached(words, margin), front(words, margin), next(words, margin);
    std::vector<std::uint64_t> free_cells(words + 2 * margin), crash_cells(words + 2 * margin);
    std::uint64_t* free_plane = free_cells.data() + margin;
    std::uint64_t* crash_plane = crash_cells.data() + margin;
    std::vector<std::size_t> goals, crash_words;
    for (std::size_t col = 0; col < columns; ++col) {
      for (std::size_t row = 0; row < stride; ++row) {
        const std::size_t bit = col * stride + row;
        const int x = static_cast<int>(col) - kGuard, y = static_cast<int>(row) - kGuard;
        const bool on = x >= 0 && x < width_ && y >= 0 && y < height_;
        const char c = on ? map.cell(x, y) : kWallCell;
        if (c == kWallCell) {
          crash_plane[bit >> 6] |= std::uint64_t{1} << (bit & 63);
        } else if (c == kGoalCell) {
          goals.push_back(bit);
        } else {
          free_plane[bit >> 6] |= std::uint64_t{1} << (bit & 63);
        }
      }
    }
    auto table_cell = [&](std::size_t bit) {
      const std::size_t col = static_cast<std::size_t>((bit * inverse) >> 32);
      return (col - kGuard) * static_cast<std::size_t>(height_) + (bit - col * stride - kGuard);
    };
    // Codes of the states i to i + 7 where the bits of `eight` are set.
    auto set_codes = [&](std::size_t i, unsigned eight, unsigned code) {
      unsigned char* at = moves_.data() + (i >> 1);
      std::uint64_t bytes;
      std::memcpy(&bytes, at, sizeof bytes);
      const std::uint64_t mask = std::uint64_t{kNibbleMasks[eight]} << ((i & 1) * 4);
      bytes = (bytes & ~mask) | (code * 0x1111111111111111ull & mask);
      std::memcpy(at, &bytes, sizeof bytes);
    };
    auto set_code = [&](std::size_t i, unsigned code) {
      std::uint8_t& byte = moves_[i >> 1];
      const unsigned shift = (i & 1) * 4;
      byte = static_cast<std::uint8_t>((byte & ~(15u << shift)) | code << shift);
    };

    // A level's plane of velocity w is kept as its predecessors' cells: the
    // plane shifted back by w, on the free cells, as every velocity v = w - a
    // reads it. Shifts plane q of the set so, in place.
    std::vector<std::uint64_t> scratch(words + 2 * margin);
    auto to_predecessors = [&](Planes& set, int q) {
      std::uint64_t* plane = set.plane(q);
      const std::size_t lo = set.lo(q), hi = set.hi(q);
      if (lo >= hi) return;
      std::uint64_t* raw = scratch.data() + margin;
      for (std::size_t j = lo; j < hi; ++j) {
        raw[j] = plane[j];
        plane[j] = 0;
      }
      const Slot w = slot_state(q);
      const std::ptrdiff_t shift =
          static_cast<std::ptrdiff_t>(w.vx) * static_cast<std::ptrdiff_t>(stride) + w.vy;
      const std::ptrdiff_t move = shift >> 6;
      const std::size_t j0 = static_cast<std::size_t>(
          std::max<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(lo) - move - 1, 0));
      const std::size_t j1 = static_cast<std::size_t>(std::min<std::ptrdiff_t>(
          static_cast<std::ptrdiff_t>(hi) - move + 1, static_cast<std::ptrdiff_t>(words)));
      std::size_t new_lo = words, new_hi = 0;
      for (std::size_t j = j0; j < j1; ++j) {
        const std::uint64_t bits =
            shifted(raw, static_cast<std::ptrdiff_t>(j), shift) & free_plane[j];
        plane[j] = bits;
        if (bits != 0) {
          new_lo = std::min(new_lo, j);
          new_hi = j + 1;
        }
      }
      for (std::size_t j = lo; j < hi; ++j) raw[j] = 0;
      set.lo(q) = new_lo;
      set.hi(q) = new_hi;
    };

    // Level 0: every state on a goal cell has arrived.
    bool any = !goals.empty();
    for (int s = 0; s < kSlots; ++s) {
      std::uint64_t* f = front.plane(s);
      std::uint64_t* r = reached.plane(s);
      for (const std::size_t bit : goals) {
        f[bit >> 6] |= std::uint64_t{1} << (bit & 63);
        r[bit >> 6] |= std::uint64_t{1} << (bit & 63);
        set_code(static_cast<std::size_t>(s) * n + table_cell(bit), kArrived);
      }
      if (any) {
        front.lo(s) = goals.front() >> 6;
        front.hi(s) = (goals.back() >> 6) + 1;
      }
      to_predecessors(front, s);
    }
    const int crash_slot = slot_of(0, 0, 1);
    while (any) {
      any = false;
      // The words of the level's crash states (on free cells) that hold
      // any: every plane reads them nine times.
      const std::uint64_t* crashes = front.plane(crash_slot);
      crash_words.clear();
      for (std::size_t j = front.lo(crash_slot); j < front.hi(crash_slot); ++j) {
        if (crashes[j] != 0) crash_words.push_back(j);
      }
      for (int p = 0; p < kSlots; ++p) {
        const Slot v = slot_state(p);
        const int band = max_speed(static_cast<std::uint8_t>(v.crashed));
        std::uint64_t* r = reached.plane(p);
        std::uint64_t* out = next.plane(p);
        std::size_t& lo = next.lo(p);
        std::size_t& hi = next.hi(p);
        const std::size_t base = static_cast<std::size_t>(p) * n;
        // Takes the found bits of word j not reached before, with the
        // acceleration of bit number b.
        auto take = [&](std::size_t j, std::uint64_t found, unsigned b) {
          found &= ~r[j] & ~out[j];
          if (found == 0) return;
          out[j] |= found;
          lo = std::min(lo, j);
          hi = std::max(hi, j + 1);
          // A word's bits lie in at most three columns, each a run of
          // cells in a row of the table: their codes are written eight at a
          // time.
          const std::size_t first = j * 64;
          do {
            const unsigned k0 = static_cast<unsigned>(std::countr_zero(found));
            const std::size_t bit = first + k0;
            const std::size_t col = static_cast<std::size_t>((bit * inverse) >> 32);
            const std::size_t k1 = std::min<std::size_t>(64, (col + 1) * stride - first);
            const std::uint64_t below = k1 == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << k1) - 1;
            std::uint64_t run = found & below;
            found &= ~below;
            run >>= k0;
            for (std::size_t i = base + table_cell(bit); run != 0; run >>= 8, i += 8) {
              if ((run & 0xFF) != 0) set_codes(i, static_cast<unsigned>(run & 0xFF), b + 1);
            }
          } while (found != 0);
        };
        for (unsigned b = 0; b < 9; ++b) {
          const int wx = v.vx + kAx[b], wy = v.vy + kAy[b];
          if (wx >= -band && wx <= band && wy >= -band && wy <= band) {
            const int q = slot_of(wx, wy, v.crashed);
            const std::uint64_t* g = front.plane(q);
            for (std::size_t j = front.lo(q), end = front.hi(q); j < end; ++j) {
              if (g[j] != 0) take(j, g[j], b);
            }
          }
          if (crash_words.empty()) continue;
          const std::ptrdiff_t shift =
              static_cast<std::ptrdiff_t>(wx) * static_cast<std::ptrdiff_t>(stride) + wy;
          for (const std::size_t j : crash_words) {
            const std::uint64_t found =
                crashes[j] & shifted(crash_plane, static_cast<std::ptrdiff_t>(j), shift);
            if (found != 0) take(j, found, b);
          }
        }
      }
      for (int p = 0; p < kSlots; ++p) {
        if (next.lo(p) >= next.hi(p)) continue;
        any = true;
        std::uint64_t* r = reached.plane(p);
        const std::uint64_t* out = next.plane(p);
        for (std::size_t j = next.lo(p); j < next.hi(p); ++j) r[j] |= out[j];
        to_predecessors(next, p);
      }
      front.swap(next);
      next.clear();
      if (any) ++levels_;
    }
  } catch (const std::bad_alloc&) {
    forget();
    return false;
  }
  return true;
}

}  // namespace racetrack

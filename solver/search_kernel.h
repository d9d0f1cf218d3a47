#ifndef RACETRACK_SOLVER_SEARCH_KERNEL_H_
#define RACETRACK_SOLVER_SEARCH_KERNEL_H_

// The one-queue search's parts: the map as the landing test reads it, the
// search's own record of reached states (one bit per state), and the kernel
// that expands one state, inlined into the search's loop (queue_search.h).
// See docs/search.md for why it is laid out so.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "solver/state_space.h"
#include "track/track_map.h"

namespace racetrack::detail {

static_assert(std::endian::native == std::endian::little,
              "the masks below are read with little-endian loads");

// The landing test reads a copy of the map with a border of crash cells wide
// enough for any velocity component the search can try (at most 15 + 1), so
// it needs no bounds checks.
constexpr int kBorder = kPreCrashMaxSpeed + 1;
constexpr int kPaddedSide = kMaxMapSide + 2 * kBorder;
enum : std::uint8_t { kLandFree = 0, kLandCrash = 1, kLandGoal = 2 };
inline std::uint8_t g_landing[kPaddedSide * kPaddedSide];

constexpr int padded_index(int x, int y) { return (x + kBorder) * kPaddedSide + (y + kBorder); }

// One bit per state of each layer, set when the state is reached, beside the
// MoveCode tables that hold how. The bits of a state (x, y, vx, vy) are
// grouped by the cell (x - vx, y - vy) it was reached from, in the order of
// the MoveCode slots within a cell, so the nine candidates of one expansion
// lie within three runs of three bits, 65 bits in all: one or two cache lines
// of a table small enough to stay in the cache, where their MoveCode slots
// are nine lines spread over the large table. Every reached state has its
// group on the grid: the start state and the crash states stand still, and
// every other state was reached from the cell of its group. Runs just
// beyond the band are read as well (and masked off).
inline void set_bit(std::uint64_t* bits, std::size_t i) {
  bits[i >> 6] |= std::uint64_t{1} << (i & 63);
}
inline bool test_bit(const std::uint64_t* bits, std::size_t i) {
  return (bits[i >> 6] >> (i & 63)) & 1;
}
// Bits i, i + 1 and i + 2 as the three lowest bits, read from the eight bytes
// that start with the byte of bit i.
inline std::uint32_t three_bits(const std::uint64_t* bits, std::size_t i) {
  std::uint64_t word;
  std::memcpy(&word, reinterpret_cast<const unsigned char*>(bits) + (i >> 3), sizeof word);
  return static_cast<std::uint32_t>(word >> (i & 7)) & 7;
}

// The reached bits of the three runs of candidates that start at bit i, one
// layer row apart, as bits 0..8. As few words are read as the rows allow.
template <typename Layer>
inline std::uint32_t seen_runs(const std::uint64_t* bits, std::size_t i) {
  std::uint64_t word;
  std::memcpy(&word, reinterpret_cast<const unsigned char*>(bits) + (i >> 3), sizeof word);
  word >>= i & 7;
  std::uint32_t runs = static_cast<std::uint32_t>(word & 7) |
                       static_cast<std::uint32_t>((word >> Layer::kSide) & 7) << 3;
  if constexpr (Layer::kOneRead) {
    return runs | static_cast<std::uint32_t>((word >> (2 * Layer::kSide)) & 7) << 6;
  } else {
    return runs | three_bits(bits, i + 2 * Layer::kSide) << 6;
  }
}

// Huge pages pay on maps of many cells, whose search spreads over the
// tables; on a small map they would only make the few slots it touches cost
// whole huge pages of memory.
constexpr int kHugePageMinCells = 100 * 100;

// The two layers: band, slots per cell, tables, and the layout of the
// reached bits: a group of kGroupBits bits per cell, the bit of velocity
// (-band, -band) kGroupOffset bits into it, kSpareBits before the first
// group.
template <int kBandOf, std::size_t kGroupBitsOf, std::size_t kGroupOffsetOf,
          std::size_t kSpareBitsOf>
struct LayerShape {
  static constexpr int kBand = kBandOf;
  static constexpr int kSide = 2 * kBandOf + 1;
  static constexpr std::size_t kGroupBits = kGroupBitsOf;
  static constexpr std::size_t kGroupOffset = kGroupOffsetOf;
  static constexpr std::size_t kSpareBits = kSpareBitsOf;
  // Whether one eight-byte read holds all three runs of candidates.
  static constexpr bool kOneRead = 2 * kSide + 3 + 7 <= 64;
  // The bits a search of a map of `cells` cells may read or write, spare
  // bits after the last group included, in words.
  static constexpr std::size_t words(std::size_t cells) {
    return (2 * kSpareBits + cells * kGroupBits) / 64 + 2;
  }
  static_assert(kGroupOffset + kSpareBits >= static_cast<std::size_t>(kSide) + 1,
                "reads before the first group");
};

// Cells packed tight, 961 and 121 bits each. Reads for the candidates of a
// state also touch the neighbouring cells' groups.
template <int kBand>
using TightShape = LayerShape<kBand, (2 * kBand + 1) * (2 * kBand + 1), 0, 128>;

// Taken for each search's map.
inline std::uint64_t* g_pre_crash_reached = nullptr;
inline std::uint64_t* g_post_crash_reached = nullptr;

// The tables as the search loops hold them: their addresses and the cells of
// a column, read once into registers. They are taken at run time, and the
// loops store bytes, which the compiler must take to change any global: a
// global read in the loop would be read again after every such store.
struct Tables {
  MoveCode* pre_visits;
  MoveCode* post_visits;
  std::uint64_t* pre_reached;
  std::uint64_t* post_reached;
  std::size_t height;
};
inline Tables current_tables() {
  return {g_pre_crash_visits, g_post_crash_visits, g_pre_crash_reached, g_post_crash_reached,
          static_cast<std::size_t>(g_table_height)};
}

template <typename Shape>
struct PreCrash : Shape {
  static constexpr std::uint8_t kCrashed = 0;
  static MoveCode* visits(const Tables& t) { return t.pre_visits; }
  static std::uint64_t* reached(const Tables& t) { return t.pre_reached; }
};
template <typename Shape>
struct PostCrash : Shape {
  static constexpr std::uint8_t kCrashed = 1;
  static MoveCode* visits(const Tables& t) { return t.post_visits; }
  static std::uint64_t* reached(const Tables& t) { return t.post_reached; }
};

// The two layers of one layout of the reached bits.
template <typename PreShape, typename PostShape>
struct Layout {
  using Pre = PreCrash<PreShape>;
  using Post = PostCrash<PostShape>;
  static_assert(Pre::kSide == kPreCrashSide && Post::kSide == kPostCrashSide);
};
using TightLayout = Layout<TightShape<kPreCrashMaxSpeed>, TightShape<kPostCrashMaxSpeed>>;

// The bit of the crash state of a cell: standing still, post-crash layer.
template <typename Post>
inline std::size_t crash_state_bit(std::size_t cell) {
  return Post::kSpareBits + cell * Post::kGroupBits + Post::kGroupOffset +
         std::size_t{kPostCrashMaxSpeed} * kPostCrashSide + kPostCrashMaxSpeed;
}

// The cell of state s in the tables.
inline std::size_t cell_of(const CarState& s, const Tables& t) {
  return static_cast<std::size_t>(s.x) * t.height + static_cast<std::size_t>(s.y);
}

// The bit of state s's own velocity in the group of s's cell: its candidates
// lie at offsets ax * side + ay from it.
template <typename Layer>
inline std::size_t middle_bit(const CarState& s, const Tables& t) {
  return Layer::kSpareBits + cell_of(s, t) * Layer::kGroupBits + Layer::kGroupOffset +
         static_cast<std::size_t>(s.vx + Layer::kBand) * Layer::kSide +
         static_cast<std::size_t>(s.vy + Layer::kBand);
}

// The MoveCode slot of state s.
inline MoveCode* slot_of(const CarState& s, const Tables& t) {
  const std::size_t speed =
      s.crashed ? static_cast<std::size_t>(s.vx + kPostCrashMaxSpeed) * kPostCrashSide +
                      static_cast<std::size_t>(s.vy + kPostCrashMaxSpeed)
                : static_cast<std::size_t>(s.vx + kPreCrashMaxSpeed) * kPreCrashSide +
                      static_cast<std::size_t>(s.vy + kPreCrashMaxSpeed);
  return s.crashed ? t.post_visits + cell_of(s, t) * (kPostCrashSide * kPostCrashSide) + speed
                   : t.pre_visits + cell_of(s, t) * (kPreCrashSide * kPreCrashSide) + speed;
}

// Asks the cache for the line at p. The compiler's own prefetch builtin is
// dropped as dead code when its address comes from a load whose value is
// used for nothing else, as here, so on x86-64 the instruction is written out.
inline void prefetch_line(const void* p) {
#if defined(__x86_64__)
  asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p)));
#else
  __builtin_prefetch(p);
#endif
}

// Asks the cache for the reached bits of the candidates of a queued state:
// for a state a few places behind the front, so that they have arrived when
// it is expanded.
constexpr std::size_t kBitsAhead = 8;
template <typename L>
inline void prefetch_bits(const CarState& s, const Tables& t) {
  if (s.crashed) {
    const std::size_t at = middle_bit<typename L::Post>(s, t);
    prefetch_line(t.post_reached + ((at - kPostCrashSide - 1) >> 6));
    prefetch_line(t.post_reached + ((at + kPostCrashSide + 1) >> 6));
  } else {
    const std::size_t at = middle_bit<typename L::Pre>(s, t);
    prefetch_line(t.pre_reached + ((at - kPreCrashSide - 1) >> 6));
    prefetch_line(t.pre_reached + ((at + kPreCrashSide + 1) >> 6));
  }
}

enum class Expanded { kGoOn, kGoal, kOutOfMemory };

// MoveCodes on their way into the large tables. Nothing reads those tables
// during the search (the reached bits answer every test), so each code is
// written a little later than its state is discovered: its slot is fetched
// into the cache at discovery, and the write itself waits in this ring until
// the line has arrived, instead of stalling the search on the store.
class SlotWriter {
 public:
  static constexpr std::size_t kSize = 64;
  void write(MoveCode* slot, MoveCode code) {
    __builtin_prefetch(slot, 1);
    Pending& p = ring_[next_];
    if (p.slot != nullptr) *p.slot = p.code;
    p = {slot, code};
    next_ = (next_ + 1) % kSize;
  }
  // Writes every code still waiting.
  void flush() {
    for (Pending& p : ring_) {
      if (p.slot != nullptr) *p.slot = p.code;
      p.slot = nullptr;
    }
  }

 private:
  struct Pending {
    MoveCode* slot;
    MoveCode code;
  };
  Pending ring_[kSize] = {};
  std::size_t next_ = 0;
};

// The nine accelerations as bit numbers 0..8 in the order they are tried:
// bit (ax + 1) * 3 + (ay + 1).
inline constexpr int kAx[9] = {-1, -1, -1, 0, 0, 0, 1, 1, 1};
inline constexpr int kAy[9] = {-1, 0, 1, -1, 0, 1, -1, 0, 1};
inline constexpr MoveCode kCode[9] = {encode_move(-1, -1), encode_move(-1, 0), encode_move(-1, 1),
                                      encode_move(0, -1),  encode_move(0, 0),  encode_move(0, 1),
                                      encode_move(1, -1),  encode_move(1, 0),  encode_move(1, 1)};

// A state built in one register.
inline CarState make_state(int x, int y, int vx, int vy, std::uint8_t crashed) {
  const std::uint64_t packed = std::uint64_t{static_cast<std::uint16_t>(x)} |
                               std::uint64_t{static_cast<std::uint16_t>(y)} << 16 |
                               std::uint64_t{static_cast<std::uint8_t>(vx)} << 32 |
                               std::uint64_t{static_cast<std::uint8_t>(vy)} << 40 |
                               std::uint64_t{crashed} << 48;
  CarState s;
  std::memcpy(&s, &packed, sizeof s);
  return s;
}
static_assert(sizeof(CarState) == 8 && offsetof(CarState, y) == 2 && offsetof(CarState, vx) == 4 &&
              offsetof(CarState, vy) == 5 && offsetof(CarState, crashed) == 6);

// The nine candidates of state s, as masks with bit (ax + 1) * 3 + (ay + 1):
// which moves crash, which land on a goal cell, which stay in the band, and
// which candidates have been reached.
struct Candidates {
  std::uint32_t crash;
  std::uint32_t goal;
  std::uint32_t band;
  std::uint32_t seen;
};

// Bits of the three cells (x, y), (x, y + 1), (x, y + 2) in a column of the
// padded map: 0..2 crash, 3..5 goal.
inline std::uint8_t g_landing_runs[kPaddedSide * kPaddedSide];

template <typename Layer>
struct BandMasks {
  // Per velocity component, from -band to band: the rows (ax) or columns
  // (ay) that stay in the band.
  std::uint32_t rows[Layer::kSide];
  std::uint32_t cols[Layer::kSide];
  constexpr BandMasks() : rows(), cols() {
    for (int v = 0; v < Layer::kSide; ++v) {
      rows[v] = 0x1FF;
      cols[v] = 0x1FF;
    }
    rows[0] &= ~0x007u;
    rows[Layer::kSide - 1] &= ~0x1C0u;
    cols[0] &= ~0x049u;
    cols[Layer::kSide - 1] &= ~0x124u;
  }
};

template <typename Layer>
inline constexpr BandMasks<Layer> kBandMasks{};

template <typename Layer>
inline Candidates candidates(int x, int y, int vx, int vy, std::size_t mid, const Tables& t) {
  const int land = padded_index(x + vx - 1, y + vy - 1);
  const std::uint32_t r0 = g_landing_runs[land];
  const std::uint32_t r1 = g_landing_runs[land + kPaddedSide];
  const std::uint32_t r2 = g_landing_runs[land + 2 * kPaddedSide];
  return {(r0 & 7) | (r1 & 7) << 3 | (r2 & 7) << 6, (r0 >> 3) | (r1 >> 3) << 3 | (r2 >> 3) << 6,
          kBandMasks<Layer>.rows[vx + Layer::kBand] & kBandMasks<Layer>.cols[vy + Layer::kBand],
          seen_runs<Layer>(Layer::reached(t), mid - Layer::kSide - 1)};
}

// Whether some acceleration of s lands on a goal cell within the band.
inline bool may_arrive(const CarState& s) {
  const int land = padded_index(s.x + s.vx - 1, s.y + s.vy - 1);
  const std::uint32_t goal = (g_landing_runs[land] >> 3) |
                             (g_landing_runs[land + kPaddedSide] >> 3) << 3 |
                             (g_landing_runs[land + 2 * kPaddedSide] >> 3) << 6;
  if (goal == 0) return false;
  using Pre = TightLayout::Pre;
  using Post = TightLayout::Post;
  const std::uint32_t band =
      s.crashed
          ? kBandMasks<Post>.rows[s.vx + Post::kBand] & kBandMasks<Post>.cols[s.vy + Post::kBand]
          : kBandMasks<Pre>.rows[s.vx + Pre::kBand] & kBandMasks<Pre>.cols[s.vy + Pre::kBand];
  return (goal & band) != 0;
}

// Tries the nine accelerations on s in their fixed order: records each new
// state and queues it, or stops at the first goal state. The landing test,
// the band test and the reached test are first done for all nine at once as
// masks; then only the candidates that yield something are taken, in order.
// Inlined into every search loop, as a call per state costs the one-queue
// search about a tenth of its time.
template <typename Layer, typename Post, typename Sink>
[[gnu::always_inline]] inline Expanded expand(const CarState& s, Sink& out, CarState& goal,
                                              const Tables t) {
  constexpr int kSide = Layer::kSide;
  constexpr int kBand = Layer::kBand;
  const int x = s.x, y = s.y, vx = s.vx, vy = s.vy;
  const std::size_t cell = cell_of(s, t);
  const std::size_t mid = middle_bit<Layer>(s, t);
  const Candidates c = candidates<Layer>(x, y, vx, vy, mid, t);
  std::uint32_t events = c.band & ~c.crash & ~c.seen;
  // The slot of the candidate of acceleration (0, 0), which may lie off the
  // grid; the others are at fixed distances from it.
  const auto height = static_cast<std::ptrdiff_t>(t.height);
  const std::ptrdiff_t centre =
      ((static_cast<std::ptrdiff_t>(x + vx) * height + (y + vy)) * kSide + (vx + kBand)) * kSide +
      (vy + kBand);
  const std::ptrdiff_t kSlotX = height * kSide * kSide + kSide;
  constexpr std::ptrdiff_t kSlotY = std::ptrdiff_t{kSide} * kSide + 1;

  // Of all crashing accelerations only the first can discover the crash
  // state of s's cell.
  const std::size_t crash_bit = crash_state_bit<Post>(cell);
  std::uint32_t crash_event = 0;
  if (c.crash != 0 && !test_bit(t.post_reached, crash_bit)) crash_event = c.crash & (0u - c.crash);

  if ((crash_event | (events & c.goal)) == 0) {
    // The common case: new states off the goal cells, no crash to record.
    while (events != 0) {
      const int b = std::countr_zero(events);
      events &= events - 1;
      const int ax = kAx[b], ay = kAy[b];
      set_bit(Layer::reached(t), mid + static_cast<std::size_t>(ax * kSide + ay));
      out.record(Layer::visits(t) + (centre + ax * kSlotX + ay * kSlotY), kCode[b]);
      const int nvx = vx + ax, nvy = vy + ay;
      if (!out.push(make_state(x + nvx, y + nvy, nvx, nvy, Layer::kCrashed), kCode[b])) {
        return Expanded::kOutOfMemory;
      }
    }
    return Expanded::kGoOn;
  }

  events |= crash_event;
  while (events != 0) {
    const int b = std::countr_zero(events);
    events &= events - 1;
    const int ax = kAx[b], ay = kAy[b];
    if (b == std::countr_zero(crash_event)) {
      // Tested again: after a crash the crash state can also be the
      // candidate of an ordinary move of the same expansion, and the first
      // one takes it.
      if (test_bit(t.post_reached, crash_bit)) continue;
      // A crash stops the car on its own cell, in the post-crash layer.
      set_bit(t.post_reached, crash_bit);
      crash_origin(x, y) = pack_crash_origin(s);
      const CarState next{s.x, s.y, 0, 0, 1};
      visit_slot(next) = kCode[b];
      // s's cell is never a goal cell: s would not have been queued.
      if (!out.push(next, kCode[b])) return Expanded::kOutOfMemory;
      continue;
    }
    const std::size_t bit = mid + static_cast<std::size_t>(ax * kSide + ay);
    if (Layer::kCrashed && test_bit(Layer::reached(t), bit)) continue;
    set_bit(Layer::reached(t), bit);
    out.record(Layer::visits(t) + (centre + ax * kSlotX + ay * kSlotY), kCode[b]);
    const int nvx = vx + ax, nvy = vy + ay;
    const CarState next = make_state(x + nvx, y + nvy, nvx, nvy, Layer::kCrashed);
    if ((c.goal >> b) & 1) {
      goal = next;
      return Expanded::kGoal;
    }
    if (!out.push(next, kCode[b])) return Expanded::kOutOfMemory;
  }
  return Expanded::kGoOn;
}

// The reached bits are the search's own working record: a search takes them
// afresh for its map, all zero. False when the memory cannot be had.
inline std::size_t reached_cells(int width, int height) {
  return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}
inline bool take_reached(int width, int height) {
  std::free(g_pre_crash_reached);
  std::free(g_post_crash_reached);
  const std::size_t cells = reached_cells(width, height);
  g_pre_crash_reached = static_cast<std::uint64_t*>(
      std::calloc(TightLayout::Pre::words(cells), sizeof(std::uint64_t)));
  g_post_crash_reached = static_cast<std::uint64_t*>(
      std::calloc(TightLayout::Post::words(cells), sizeof(std::uint64_t)));
  return g_pre_crash_reached != nullptr && g_post_crash_reached != nullptr;
}
// The bytes take_reached() takes for a map.
inline std::size_t reached_bytes(int width, int height) {
  const std::size_t cells = reached_cells(width, height);
  return (TightLayout::Pre::words(cells) + TightLayout::Post::words(cells)) * sizeof(std::uint64_t);
}

}  // namespace racetrack::detail

#endif  // RACETRACK_SOLVER_SEARCH_KERNEL_H_

#include "solver/search.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "solver/state_queue.h"
#include "track/platform.h"

namespace racetrack {

namespace {

static_assert(std::endian::native == std::endian::little,
              "the masks below are read with little-endian loads");

// The landing test reads a copy of the map with a border of crash cells wide
// enough for any velocity component the search can try (at most 15 + 1), so
// it needs no bounds checks.
constexpr int kBorder = kPreCrashMaxSpeed + 1;
constexpr int kPaddedSide = kMaxMapSide + 2 * kBorder;
enum : std::uint8_t { kLandFree = 0, kLandCrash = 1, kLandGoal = 2 };
std::uint8_t Landing[kPaddedSide * kPaddedSide];

constexpr int padded_index(int x, int y) { return (x + kBorder) * kPaddedSide + (y + kBorder); }

// One bit per state of each layer, set when the state is reached, beside the
// MoveCode tables that hold how. The bits of a state (x, y, vx, vy) are
// grouped by the cell (x - vx, y - vy) it was reached from, in the order of
// the MoveCode slots within a cell, so the nine candidates of one expansion
// lie within three runs of three bits, 65 bits in all: one or two cache lines
// of a table small enough to stay in the cache, where their MoveCode slots
// are nine lines spread over the large table. Every reached state has its
// group on the grid: the start state and the crash states stand still, and
// every other state was reached from the cell of its group. Two spare words
// on each side let runs just beyond the band be read as well (and masked off).
constexpr std::size_t kSpareBits = 128;
constexpr std::size_t kPreBits = kCellCount * kPreCrashSide * kPreCrashSide;
constexpr std::size_t kPostBits = kCellCount * kPostCrashSide * kPostCrashSide;
std::uint64_t PreCrashReached[(kPreBits + 2 * kSpareBits) / 64 + 1];
std::uint64_t PostCrashReached[(kPostBits + 2 * kSpareBits) / 64 + 1];

inline bool test_bit(const std::uint64_t* bits, std::size_t i) {
  i += kSpareBits;
  return (bits[i >> 6] >> (i & 63)) & 1;
}
inline void set_bit(std::uint64_t* bits, std::size_t i) {
  i += kSpareBits;
  bits[i >> 6] |= std::uint64_t{1} << (i & 63);
}
// Bits i, i + 1 and i + 2 as the three lowest bits; i may lie up to a layer
// row and a bit outside the states, within the spare words.
inline std::uint32_t three_bits(const std::uint64_t* bits, std::ptrdiff_t i) {
  const std::size_t at = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(kSpareBits) + i);
  std::uint64_t word;
  std::memcpy(&word, reinterpret_cast<const unsigned char*>(bits) + (at >> 3), sizeof word);
  return static_cast<std::uint32_t>(word >> (at & 7)) & 7;
}

// The reached bits of the three runs of candidates that start at bit i, one
// layer row apart, as bits 0..8. As few words are read as the rows allow.
template <typename Layer>
inline std::uint32_t seen_runs(const std::uint64_t* bits, std::ptrdiff_t i) {
  const std::size_t at = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(kSpareBits) + i);
  std::uint64_t word;
  std::memcpy(&word, reinterpret_cast<const unsigned char*>(bits) + (at >> 3), sizeof word);
  word >>= at & 7;
  std::uint32_t runs = static_cast<std::uint32_t>(word & 7) |
                       static_cast<std::uint32_t>((word >> Layer::kSide) & 7) << 3;
  if constexpr (2 * Layer::kSide + 3 + 7 <= 64) {
    return runs | static_cast<std::uint32_t>((word >> (2 * Layer::kSide)) & 7) << 6;
  } else {
    return runs | three_bits(bits, i + 2 * Layer::kSide) << 6;
  }
}

// Huge pages pay on maps of many cells, whose search spreads over the
// tables; on a small map they would only make the few slots it touches cost
// whole huge pages of memory.
constexpr int kHugePageMinCells = 100 * 100;

// The two layers: band, slots per cell, and tables.
struct PreCrashLayer {
  static constexpr int kBand = kPreCrashMaxSpeed;
  static constexpr int kSide = kPreCrashSide;
  static constexpr std::uint8_t kCrashed = 0;
  static MoveCode* visits() { return PreCrashVisits; }
  static std::uint64_t* reached() { return PreCrashReached; }
};
struct PostCrashLayer {
  static constexpr int kBand = kPostCrashMaxSpeed;
  static constexpr int kSide = kPostCrashSide;
  static constexpr std::uint8_t kCrashed = 1;
  static MoveCode* visits() { return PostCrashVisits; }
  static std::uint64_t* reached() { return PostCrashReached; }
};

// The bit of the crash state of a cell: standing still, post-crash layer.
inline std::size_t crash_state_bit(std::size_t cell) {
  return (cell * kPostCrashSide + kPostCrashMaxSpeed) * kPostCrashSide + kPostCrashMaxSpeed;
}

// The bit of state s's own velocity in the group of s's cell: its candidates
// lie at offsets ax * side + ay from it.
template <typename Layer>
inline std::size_t middle_bit(const CarState& s) {
  return (cell_index(s.x, s.y) * Layer::kSide + static_cast<std::size_t>(s.vx + Layer::kBand)) *
             Layer::kSide +
         static_cast<std::size_t>(s.vy + Layer::kBand);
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
inline void prefetch_bits(const CarState& s) {
  if (s.crashed) {
    const std::size_t at = middle_bit<PostCrashLayer>(s) + kSpareBits;
    prefetch_line(PostCrashReached + ((at - kPostCrashSide - 1) >> 6));
    prefetch_line(PostCrashReached + ((at + kPostCrashSide + 1) >> 6));
  } else {
    const std::size_t at = middle_bit<PreCrashLayer>(s) + kSpareBits;
    prefetch_line(PreCrashReached + ((at - kPreCrashSide - 1) >> 6));
    prefetch_line(PreCrashReached + ((at + kPreCrashSide + 1) >> 6));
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
constexpr int kAx[9] = {-1, -1, -1, 0, 0, 0, 1, 1, 1};
constexpr int kAy[9] = {-1, 0, 1, -1, 0, 1, -1, 0, 1};
constexpr MoveCode kCode[9] = {encode_move(-1, -1), encode_move(-1, 0), encode_move(-1, 1),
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
std::uint8_t LandingRuns[kPaddedSide * kPaddedSide];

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
inline Candidates candidates(int x, int y, int vx, int vy, std::size_t mid) {
  const int land = padded_index(x + vx - 1, y + vy - 1);
  const std::uint32_t r0 = LandingRuns[land];
  const std::uint32_t r1 = LandingRuns[land + kPaddedSide];
  const std::uint32_t r2 = LandingRuns[land + 2 * kPaddedSide];
  const std::ptrdiff_t m = static_cast<std::ptrdiff_t>(mid);
  return {(r0 & 7) | (r1 & 7) << 3 | (r2 & 7) << 6,
          (r0 >> 3) | (r1 >> 3) << 3 | (r2 >> 3) << 6,
          kBandMasks<Layer>.rows[vx + Layer::kBand] & kBandMasks<Layer>.cols[vy + Layer::kBand],
          seen_runs<Layer>(Layer::reached(), m - Layer::kSide - 1)};
}

// Tries the nine accelerations on s in their fixed order: records each new
// state and queues it, or stops at the first goal state. The landing test,
// the band test and the reached test are first done for all nine at once as
// masks; then only the candidates that yield something are taken, in order.
template <typename Layer>
inline Expanded expand(const CarState& s, StateQueue& queue, SlotWriter& writer, CarState& goal) {
  constexpr int kSide = Layer::kSide;
  constexpr int kBand = Layer::kBand;
  const int x = s.x, y = s.y, vx = s.vx, vy = s.vy;
  const std::size_t cell = cell_index(x, y);
  const std::size_t mid = middle_bit<Layer>(s);
  const Candidates c = candidates<Layer>(x, y, vx, vy, mid);
  std::uint32_t events = c.band & ~c.crash & ~c.seen;
  // The slot of the candidate of acceleration (0, 0), which may lie off the
  // grid; the others are at fixed distances from it.
  const std::ptrdiff_t centre =
      ((static_cast<std::ptrdiff_t>(x + vx) * kMaxMapSide + (y + vy)) * kSide + (vx + kBand)) * kSide +
      (vy + kBand);
  constexpr std::ptrdiff_t kSlotX = std::ptrdiff_t{kMaxMapSide} * kSide * kSide + kSide;
  constexpr std::ptrdiff_t kSlotY = std::ptrdiff_t{kSide} * kSide + 1;

  // Of all crashing accelerations only the first can discover the crash
  // state of s's cell.
  const std::size_t crash_bit = crash_state_bit(cell);
  std::uint32_t crash_event = 0;
  if (c.crash != 0 && !test_bit(PostCrashReached, crash_bit)) crash_event = c.crash & (0u - c.crash);

  if ((crash_event | (events & c.goal)) == 0) {
    // The common case: new states off the goal cells, no crash to record.
    while (events != 0) {
      const int b = std::countr_zero(events);
      events &= events - 1;
      const int ax = kAx[b], ay = kAy[b];
      set_bit(Layer::reached(), mid + static_cast<std::size_t>(ax * kSide + ay));
      writer.write(Layer::visits() + (centre + ax * kSlotX + ay * kSlotY), kCode[b]);
      const int nvx = vx + ax, nvy = vy + ay;
      if (!queue.push(make_state(x + nvx, y + nvy, nvx, nvy, Layer::kCrashed))) {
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
      if (test_bit(PostCrashReached, crash_bit)) continue;
      // A crash stops the car on its own cell, in the post-crash layer.
      set_bit(PostCrashReached, crash_bit);
      crash_origin(x, y) = pack_crash_origin(s);
      const CarState next{s.x, s.y, 0, 0, 1};
      visit_slot(next) = kCode[b];
      // s's cell is never a goal cell: s would not have been queued.
      if (!queue.push(next)) return Expanded::kOutOfMemory;
      continue;
    }
    const std::size_t bit = mid + static_cast<std::size_t>(ax * kSide + ay);
    if (Layer::kCrashed && test_bit(Layer::reached(), bit)) continue;
    set_bit(Layer::reached(), bit);
    writer.write(Layer::visits() + (centre + ax * kSlotX + ay * kSlotY), kCode[b]);
    const int nvx = vx + ax, nvy = vy + ay;
    const CarState next = make_state(x + nvx, y + nvy, nvx, nvy, Layer::kCrashed);
    if ((c.goal >> b) & 1) {
      goal = next;
      return Expanded::kGoal;
    }
    if (!queue.push(next)) return Expanded::kOutOfMemory;
  }
  return Expanded::kGoOn;
}

// The reached bits are the search's own working record, so a search starts
// them afresh when an earlier one of this process has used them: the bits of
// the columns it covered, and the spare words around them.
int ReachedColumns = 0;

template <typename Layer>
void clear_reached_columns(int columns) {
  const std::size_t bits = static_cast<std::size_t>(columns) * kMaxMapSide * Layer::kSide *
                           Layer::kSide;
  const std::size_t words = (kSpareBits + bits + kSpareBits) / 64 + 1;
  std::memset(Layer::reached(), 0, words * sizeof(std::uint64_t));
}

void start_reached_record(int columns) {
  if (ReachedColumns != 0) {
    clear_reached_columns<PreCrashLayer>(ReachedColumns);
    clear_reached_columns<PostCrashLayer>(ReachedColumns);
  }
  ReachedColumns = columns;
}

}  // namespace

Failure find_route(const TrackMap& map, CarState& goal) {
  start_reached_record(map.width);
  // The landing class of every cell of the map; everything around it crashes.
  for (std::uint8_t& c : Landing) c = kLandCrash;
  for (int x = 0; x < map.width; ++x) {
    for (int y = 0; y < map.height; ++y) {
      const char c = map.cell(x, y);
      Landing[padded_index(x, y)] =
          c == kWallCell ? kLandCrash : c == kGoalCell ? kLandGoal : kLandFree;
    }
  }
  for (std::uint8_t& r : LandingRuns) r = 7;
  for (int x = -kBorder; x < map.width + kBorder; ++x) {
    for (int y = -kBorder; y < map.height + kBorder && y + 2 < kMaxMapSide + kBorder; ++y) {
      const std::uint8_t* l = Landing + padded_index(x, y);
      std::uint8_t run = 0;
      for (int i = 0; i < 3; ++i) {
        if (l[i] == kLandCrash) run |= static_cast<std::uint8_t>(1 << i);
        if (l[i] == kLandGoal) run |= static_cast<std::uint8_t>(8 << i);
      }
      LandingRuns[padded_index(x, y)] = run;
    }
  }
  if (map.width * map.height >= kHugePageMinCells) {
    platform::advise_huge_pages(PreCrashVisits, sizeof PreCrashVisits);
    platform::advise_huge_pages(PostCrashVisits, sizeof PostCrashVisits);
    platform::advise_huge_pages(PreCrashReached, sizeof PreCrashReached);
  }

  StateQueue queue;
  SlotWriter writer;
  CarState start{static_cast<std::int16_t>(map.start_x), static_cast<std::int16_t>(map.start_y), 0,
                 0, 0};
  visit_slot(start) = kStartMoveCode;
  set_bit(PreCrashReached, middle_bit<PreCrashLayer>(start));
  if (!queue.push(start)) return msg::kOutOfMemory;

  while (!queue.empty()) {
    if (const CarState* ahead = queue.peek_in_front_block(kBitsAhead)) prefetch_bits(*ahead);
    const CarState s = queue.pop();
    const Expanded e = s.crashed ? expand<PostCrashLayer>(s, queue, writer, goal)
                                 : expand<PreCrashLayer>(s, queue, writer, goal);
    if (e != Expanded::kGoOn) {
      writer.flush();
      if (e == Expanded::kGoal) return std::nullopt;
      return msg::kOutOfMemory;
    }
  }
  writer.flush();
  return msg::kNoRoute;
}

}  // namespace racetrack

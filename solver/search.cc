#include "solver/search.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "solver/block_list.h"
#include "solver/phase_barrier.h"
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
// every other state was reached from the cell of its group. Runs just
// beyond the band are read as well (and masked off); how the groups are laid
// out, tight or in whole words of their own, is chosen per search below.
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

// Cells packed tight, 961 and 121 bits each, for the search of one thread.
// Reads for the candidates of a state also touch the neighbouring cells'
// groups.
template <int kBand>
using TightShape = LayerShape<kBand, (2 * kBand + 1) * (2 * kBand + 1), 0, 128>;

// Whole words per cell, 17 and 3, with room before and after the band, for
// the search that shares its levels among threads: every read and write for
// the candidates of a state stays within the group of the state's own cell,
// so a thread that owns a cell's states is the only one to touch its group.
template <int kBand, std::size_t kWords, std::size_t kOffset>
struct OwnedShape : LayerShape<kBand, kWords * 64, kOffset, 0> {
  using Shape = LayerShape<kBand, kWords * 64, kOffset, 0>;
  static constexpr std::size_t kLastMiddle =
      kOffset + (Shape::kSide - 1) * Shape::kSide + (Shape::kSide - 1);
  static constexpr std::size_t kLastRead =
      ((Shape::kOneRead ? kLastMiddle - Shape::kSide - 1 : kLastMiddle + Shape::kSide - 1) &
       ~std::size_t{7}) +
      63;
  static_assert(kOffset >= static_cast<std::size_t>(Shape::kSide) + 1, "reads before the group");
  static_assert(kLastRead < kWords * 64, "reads after the group");
};
using PreOwnedShape = OwnedShape<kPreCrashMaxSpeed, 17, 32>;
using PostOwnedShape = OwnedShape<kPostCrashMaxSpeed, 3, 12>;

// Taken for each search's map, with room for either layout.
std::uint64_t* PreCrashReached = nullptr;
std::uint64_t* PostCrashReached = nullptr;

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
  return {PreCrashVisits, PostCrashVisits, PreCrashReached, PostCrashReached,
          static_cast<std::size_t>(TableHeight)};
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
using OwnedLayout = Layout<PreOwnedShape, PostOwnedShape>;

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

// Where the one-queue search puts what an expansion finds: the MoveCode of
// each new state into its slot (by way of the writer), the state into the
// queue.
struct QueueSink {
  StateQueue* queue;
  SlotWriter* writer;
  void record(MoveCode* slot, MoveCode code) { writer->write(slot, code); }
  bool push(const CarState& s, MoveCode) { return queue->push(s); }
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
inline Candidates candidates(int x, int y, int vx, int vy, std::size_t mid, const Tables& t) {
  const int land = padded_index(x + vx - 1, y + vy - 1);
  const std::uint32_t r0 = LandingRuns[land];
  const std::uint32_t r1 = LandingRuns[land + kPaddedSide];
  const std::uint32_t r2 = LandingRuns[land + 2 * kPaddedSide];
  return {(r0 & 7) | (r1 & 7) << 3 | (r2 & 7) << 6, (r0 >> 3) | (r1 >> 3) << 3 | (r2 >> 3) << 6,
          kBandMasks<Layer>.rows[vx + Layer::kBand] & kBandMasks<Layer>.cols[vy + Layer::kBand],
          seen_runs<Layer>(Layer::reached(t), mid - Layer::kSide - 1)};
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

// The columns of the map of the search.
int ReachedColumns = 0;

// Bits [at, at + count) of an array, count at most 64, as the lowest bits.
inline std::uint64_t bits_at(const std::uint64_t* bits, std::size_t at, std::size_t count) {
  const std::size_t word = at >> 6, shift = at & 63;
  std::uint64_t v = bits[word] >> shift;
  if (shift != 0 && shift + count > 64) v |= bits[word + 1] << (64 - shift);
  return count == 64 ? v : v & ((std::uint64_t{1} << count) - 1);
}

// Moves the reached bits of one layer from the tight layout into the owned
// one, in place. Only columns first_column..last_column may hold reached
// bits; everything else is zero, and stays so without being touched: the
// cells moved are those whose bits may be set or whose owned group overlaps
// bits that may be set, so the pages beyond are left to the threads, which
// touch them for the first time on their own cells. A cell's owned group
// lies after its tight group's start and before the tight groups of the cells
// after it, from the third cell on, so the cells are moved from the last one
// down, the first two by way of a copy.
template <typename From, typename To>
void move_reached(int first_column, int last_column) {
  static_assert(From::kGroupBits <= 1024 && To::kGroupBits % 64 == 0 && To::kSpareBits == 0);
  constexpr std::size_t kBits = From::kGroupBits;
  constexpr std::size_t kChunks = (kBits + 63) / 64;
  std::uint64_t* bits = From::reached(current_tables());
  auto read = [bits](std::size_t cell, std::uint64_t* out) {
    const std::size_t from = From::kSpareBits + cell * From::kGroupBits;
    for (std::size_t k = 0; k < kChunks; ++k) {
      out[k] = bits_at(bits, from + k * 64, std::min<std::size_t>(64, kBits - k * 64));
    }
  };
  auto write = [bits](std::size_t cell, const std::uint64_t* in) {
    std::uint64_t* group = bits + cell * (To::kGroupBits / 64);
    std::memset(group, 0, To::kGroupBits / 8);
    const std::size_t base = cell * To::kGroupBits + To::kGroupOffset;
    for (std::size_t k = 0; k < kChunks; ++k) {
      const std::size_t at = base + k * 64, shift = at & 63;
      bits[at >> 6] |= in[k] << shift;
      if (shift != 0 && (in[k] >> (64 - shift)) != 0) bits[(at >> 6) + 1] |= in[k] >> (64 - shift);
    }
  };
  // The cells that may hold bits, the tight bits they span, and the cells
  // whose owned groups meet those bits.
  const std::size_t first =
      static_cast<std::size_t>(first_column) * static_cast<std::size_t>(TableHeight);
  const std::size_t last =
      static_cast<std::size_t>(last_column + 1) * static_cast<std::size_t>(TableHeight);
  const std::size_t span_begin = From::kSpareBits + first * From::kGroupBits;
  const std::size_t span_end = From::kSpareBits + last * From::kGroupBits;
  const std::size_t low = std::min(first, span_begin / To::kGroupBits);
  const std::size_t high = std::max(last, (span_end + To::kGroupBits - 1) / To::kGroupBits);
  std::uint64_t cell0[kChunks] = {}, cell1[kChunks] = {}, group[kChunks];
  if (low == 0) read(0, cell0);
  if (low <= 1) read(1, cell1);
  for (std::size_t cell = high; cell-- > std::max<std::size_t>(low, 2);) {
    read(cell, group);
    write(cell, group);
  }
  if (low <= 1) write(1, cell1);
  if (low == 0) write(0, cell0);
}

// The reached bits are the search's own working record: a search takes them
// afresh for its map, all zero, in room for either layout. False when the
// memory cannot be had.
bool take_reached(int width, int height) {
  std::free(PreCrashReached);
  std::free(PostCrashReached);
  const std::size_t cells = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  PreCrashReached = static_cast<std::uint64_t*>(
      std::calloc(std::max(TightLayout::Pre::words(cells), OwnedLayout::Pre::words(cells)),
                  sizeof(std::uint64_t)));
  PostCrashReached = static_cast<std::uint64_t*>(
      std::calloc(std::max(TightLayout::Post::words(cells), OwnedLayout::Post::words(cells)),
                  sizeof(std::uint64_t)));
  ReachedColumns = width;
  return PreCrashReached != nullptr && PostCrashReached != nullptr;
}

// ---------------------------------------------------------------------------
// The parallel search.
//
// Every state's possible predecessors stand on one cell: an ordinary move
// into (x, y, vx, vy) comes from a state on (x - vx, y - vy), and the crash
// state of a cell comes only from states on that cell. So the cells are split
// into shares, and the states of a level that stand on the cells of one share
// are expanded by one thread, in the level's order: it meets every
// competitor for every state it can discover and makes exactly the
// discoveries the one-queue search makes. It writes only reached bits of the
// share's cells' groups, the CrashOrigins words of its cells, and the
// MoveCode slots of the states it expands, which stand on its cells: a state
// carries the code of its discovery into the next level. There are a few
// shares per thread; a thread takes its own first and then any share no
// thread has taken, so that threads that are done early, or that the system
// lets run more, take up the rest.
//
// A level is kept as segments in its order. Each segment holds, per share,
// the share's states in order, and the share of each of its states in order.
// A share's states are expanded segment by segment, and the children are
// listed in order with the count of children of each parent. Then the level
// is regrouped in stretches, taken by the threads one after another: a
// stretch's owners are walked, each parent's children taken from its share's
// list and filed by their own shares into one segment of the next level, so
// the next level is again in the order of the one-queue search: parents in
// order, each one's children in acceleration order.
//
// When goal states are discovered in a level, the first in the level's
// order ends the search; the discoveries of the parents after it are undone,
// so the tables end exactly as the one-queue search leaves them.

// A small count or share number in the level lists: a type of its own, as
// stores of plain bytes may alias anything and would make the compiler reload
// every list's place after each one.
enum class Tag : std::uint8_t {};
inline int tag_value(Tag t) { return static_cast<int>(t); }

// A state in one word: x, y, vx + 16, vy + 16, crashed, and the MoveCode of
// its discovery, still to be written to its slot (0 when written already).
// Bits 0..15, x and y, index the table of cell owners.
inline std::uint32_t pack_state(const CarState& s, MoveCode code) {
  return static_cast<std::uint32_t>(s.x) | static_cast<std::uint32_t>(s.y) << 8 |
         static_cast<std::uint32_t>(s.vx + 16) << 16 | static_cast<std::uint32_t>(s.vy + 16) << 21 |
         static_cast<std::uint32_t>(s.crashed) << 26 | static_cast<std::uint32_t>(code) << 27;
}
inline CarState unpack_state(std::uint32_t p) {
  return make_state(static_cast<int>(p & 255), static_cast<int>((p >> 8) & 255),
                    static_cast<int>((p >> 16) & 31) - 16, static_cast<int>((p >> 21) & 31) - 16,
                    static_cast<std::uint8_t>((p >> 26) & 1));
}
inline MoveCode packed_code(std::uint32_t p) { return static_cast<MoveCode>(p >> 27); }
static_assert(encode_move(1, 1) < 32, "a MoveCode fits in the five bits above the state");

// Levels smaller than this are searched by one thread: no thread is started
// for a map whose levels stay small. Sharing pays only where a level holds
// hundreds of thousands of states; the threads, their start and the two
// waits of every level cost more below. Eight threads or more win already on
// levels four times smaller (measured on the large generated maps); among the
// real tracks only the largest square one then shares its last levels, and
// is not slower for it. Sharing from 32,768 or 65,536 states on sped up the
// serpentine map but slowed two smaller square tracks, whose few large last
// levels do not pay for starting the threads.
constexpr std::size_t kParallelMinLevel = std::size_t{1} << 19;
constexpr std::size_t kParallelMinLevelMany = std::size_t{1} << 17;
// On maps of this many cells or more, whose searches are long (no real track
// of tests/tracks/ comes near), eight threads or more share from levels four
// times smaller still.
constexpr int kLargeMapCells = 1 << 15;
constexpr std::size_t kParallelMinLevelLargeMap = std::size_t{1} << 15;
constexpr int kManyThreads = 8;
// Cells of a column in a run with one owner.
constexpr std::uint32_t kOwnedRun = 8;
// A program run shares its levels only with this many CPUs or more: a level
// shared among threads costs about three times the work of the one-queue
// search in all (the regrouping and the level lists; see the README), so two
// or three threads would be slower than one.
constexpr int kParallelMinThreads = 4;
// At most this many threads.
constexpr int kMostThreads = 32;
// The stack of each helper thread: its deepest frames take a few KiB, and
// the programs promise to work with 32 KiB of stack.
constexpr std::size_t kHelperStack = std::size_t{32} << 10;
// Shares of the cells, and segments of a level, per thread, and at most. More
// shares even out the threads' work better but cost more lists and memory
// per level; three per thread already took 7 % more memory for no clear gain.
constexpr int kPartsPerThread = 2;
constexpr int kMostParts = 64;
// Every this many states of a segment the regrouping keeps where each share
// stands, so that a stretch can start there.
constexpr std::size_t kCheckpoint = 1024;
// Every this many parents of a share, the count of their children so far.
constexpr std::size_t kChildMark = 128;

int ForcedThreads = 0;
int ForcedFromLevel = 0;
ParallelSearchReport LastReport;

// Appends the children of an expansion with their MoveCodes, counting them.
// A MoveCode slot is written by the thread that expands the state, the owner
// of the state's cell, so the threads do not share the cache lines of the
// large tables they write.
struct PackedSink {
  explicit PackedSink(BlockList<std::uint32_t>& list) : out(list) {}
  ~PackedSink() { out.sync(); }
  PackedSink(const PackedSink&) = delete;
  PackedSink& operator=(const PackedSink&) = delete;
  BlockList<std::uint32_t>::Appender out;
  std::size_t pushed = 0;
  void record(MoveCode*, MoveCode) {}
  bool push(const CarState& s, MoveCode code) {
    ++pushed;
    return out.push(pack_state(s, code));
  }
};

class ParallelSearch {
 public:
  enum class End { kNone, kGoal, kNoRoute, kOutOfMemory };

  ParallelSearch() = default;
  ParallelSearch(const ParallelSearch&) = delete;
  ParallelSearch& operator=(const ParallelSearch&) = delete;

  // Starts up to threads - 1 helper threads; they wait until run().
  void start_threads(int threads);
  int threads() const { return threads_; }

  // Takes the level left in the queue, which it empties, and searches on from
  // it with the started threads. Returns how the search ended; the goal on
  // kGoal.
  End run(StateQueue& queue, CarState& goal);

  ~ParallelSearch() { release_threads(); }

 private:
  // What the expansion of one share's states of a level leaves.
  struct Share {
    explicit Share(BlockPool& pool) : children(pool), counts(pool) {}
    BlockList<std::uint32_t> children;
    BlockList<Tag> counts;  // children of each parent, in order
    // children.size() before every kChildMark-th parent.
    std::vector<std::uint32_t> children_at;
    bool found = false;
    int goal_segment = 0;
    std::size_t goal_index = 0;  // among the share's states of that segment
    CarState goal{};
    MoveCode goal_code = 0;
    // The first state of the level that was not expanded.
    int stop_segment = 0;
    std::size_t stop_index = 0;
    // After a goal: how many of the children stand.
    std::size_t kept_children = 0;
  };
  struct Level {
    std::vector<std::unique_ptr<BlockList<Tag>>> owners;  // per segment
    // Per segment, every kCheckpoint states: how many of its states before
    // there belong to each share.
    std::vector<std::vector<std::uint32_t>> checkpoints;
  };
  // Where one thread regroups a stretch: the places in every share's lists
  // and in the next level's, some 7 KiB for 64 shares, kept off the stack,
  // which may be small.
  struct StretchLists {
    BlockList<Tag>::Reader counts[kMostParts];
    BlockList<std::uint32_t>::Reader children[kMostParts];
    BlockList<std::uint32_t>::Appender to_bucket[kMostParts];
    std::uint32_t filed[kMostParts];
    // Per share: its children taken so far, and the first block of them that
    // lies wholly within this stretch and has not been given back.
    std::size_t taken[kMostParts];
    std::size_t give_from[kMostParts];
  };
  // Completion of each barrier phase, run by one thread while the others wait.
  struct PhaseEnd {
    ParallelSearch* search;
    void operator()() noexcept { search->end_phase(); }
  };

  BlockList<std::uint32_t>& bucket(int segment, int share) {
    return *buckets_[static_cast<std::size_t>(segment * parts_ + share)];
  }
  int owner_of(std::uint32_t packed) const { return cell_owner_[packed & 0xFFFF]; }

  bool prepare(StateQueue& queue);
  void work(int me);
  void expand_share(int share);
  void finish_share(int share);
  void regroup_stretch(int stretch, int me);
  void end_phase() noexcept;
  void decide() noexcept;
  void plan_level() noexcept;
  void undo_after_goal() noexcept;
  std::size_t children_before(int share, std::size_t parents) const;
  std::size_t position_in_segment(int segment, int share, std::size_t index) const;
  void release_threads();

  int threads_ = 1;
  // The cells are split into this many shares, and each level into this many
  // segments: more than there are threads, so that a thread that is done
  // takes the next share or segment, and no thread waits long for a slow one.
  int parts_ = 1;
  BlockPool pool_;  // before every list, so that it outlives them
  // The helper threads, 1 to threads_ - 1, on stacks of their own.
  struct Helper {
    ParallelSearch* search = nullptr;
    int me = 0;
    platform::Thread thread;
  };
  static void helper_main(void* helper);
  Helper helpers_[kMostThreads - 1];
  std::mutex start_mutex_;
  std::condition_variable start_;
  int start_signal_ = 0;  // 0 wait, 1 run, -1 end

  std::vector<std::uint8_t> cell_owner_;
  std::vector<std::unique_ptr<BlockList<std::uint32_t>>> buckets_;  // [segment][share]
  Level levels_[2];
  int current_ = 0;
  std::vector<std::unique_ptr<Share>> shares_;
  std::vector<std::unique_ptr<StretchLists>> stretch_lists_;  // per thread
  std::unique_ptr<PhaseBarrier<PhaseEnd>> barrier_;

  // Set by end_phase for all threads.
  bool regrouping_ = false;  // which phase is ending
  End end_ = End::kNone;
  CarState goal_{};
  // The plan of the current level: per segment and share the share's states
  // in earlier segments; the shares, the largest first, in the order the
  // threads take them; and per segment of the next level the stretch of this
  // level that fills it (segment, position), with the end as the next one's
  // start.
  std::vector<std::size_t> base_;  // [segment][share]
  std::vector<int> share_order_;
  std::vector<int> stretch_segment_;
  std::vector<std::size_t> stretch_position_;

  // Which shares a thread has taken to expand, and the next stretch to
  // regroup.
  std::atomic<bool> claimed_[kMostParts] = {};
  std::atomic<int> next_stretch_{0};
  std::atomic<int> first_goal_segment_{kMostParts};
  std::atomic<bool> out_of_memory_{false};
  ParallelSearchReport report_{};
};

void ParallelSearch::start_threads(int threads) {
  threads = std::min(threads, kMostThreads);
  for (int i = 1; i < threads; ++i) {
    Helper& h = helpers_[static_cast<std::size_t>(i - 1)];
    h.search = this;
    h.me = i;
    // A thread that cannot be started leaves fewer threads.
    if (!h.thread.start(&ParallelSearch::helper_main, &h, kHelperStack)) break;
    threads_ = i + 1;
  }
  parts_ = std::min(kMostParts, threads_ * kPartsPerThread);
}

void ParallelSearch::helper_main(void* helper) {
  const Helper& h = *static_cast<Helper*>(helper);
  {
    std::unique_lock lock(h.search->start_mutex_);
    h.search->start_.wait(lock, [&h] { return h.search->start_signal_ != 0; });
    if (h.search->start_signal_ < 0) return;
  }
  h.search->work(h.me);
}

void ParallelSearch::release_threads() {
  if (start_signal_ == 0) {
    std::lock_guard lock(start_mutex_);
    start_signal_ = -1;
  }
  start_.notify_all();
  for (Helper& h : helpers_) h.thread.join();
}

// The tables of the search and the first level, from the queue.
bool ParallelSearch::prepare(StateQueue& queue) {
  try {
    const int k = parts_;
    cell_owner_.assign(1 << 16, 0);
    for (std::uint32_t cell = 0; cell < (1u << 16); ++cell) {
      // Runs of kOwnedRun cells of a column share an owner, so that the
      // groups of reached bits, the MoveCode slots and the CrashOrigins words
      // of neighbouring cells, which share cache lines, mostly have one writer.
      const std::uint32_t x = cell & 255, y = cell >> 8;
      std::uint32_t h = (x << 8 | y / kOwnedRun) * 0x9E3779B1u;
      h ^= h >> 15;
      h *= 0x85EBCA77u;
      h ^= h >> 13;
      cell_owner_[cell] =
          static_cast<std::uint8_t>((std::uint64_t{h} * static_cast<std::uint32_t>(k)) >> 32);
    }
    for (int i = 0; i < k * k; ++i)
      buckets_.push_back(std::make_unique<BlockList<std::uint32_t>>(pool_));
    for (Level& level : levels_) {
      for (int i = 0; i < k; ++i) level.owners.push_back(std::make_unique<BlockList<Tag>>(pool_));
      level.checkpoints.resize(static_cast<std::size_t>(k));
    }
    for (int i = 0; i < k; ++i) shares_.push_back(std::make_unique<Share>(pool_));
    for (int i = 0; i < threads_; ++i) stretch_lists_.push_back(std::make_unique<StretchLists>());
    base_.resize(static_cast<std::size_t>(k * k));
    share_order_.resize(static_cast<std::size_t>(k));
    stretch_segment_.resize(static_cast<std::size_t>(k + 1));
    stretch_position_.resize(static_cast<std::size_t>(k + 1));

    // The queue's level, all in the first segment: the stretches of the
    // regrouping split it all the same, and the other segments' lists stay
    // empty instead of each taking a block for a few states.
    Level& level = levels_[current_];
    BlockList<Tag>& owners = *level.owners[0];
    std::vector<std::uint32_t>& checkpoints = level.checkpoints[0];
    std::vector<std::uint32_t> seen(static_cast<std::size_t>(k), 0);
    while (!queue.empty()) {
      const std::uint32_t p = pack_state(queue.pop(), 0);
      const int owner = owner_of(p);
      if (owners.size() % kCheckpoint == 0)
        checkpoints.insert(checkpoints.end(), seen.begin(), seen.end());
      if (!bucket(0, owner).push(p) || !owners.push(static_cast<Tag>(owner))) return false;
      ++seen[static_cast<std::size_t>(owner)];
    }
    barrier_ = std::make_unique<PhaseBarrier<PhaseEnd>>(threads_, PhaseEnd{this});
  } catch (const std::bad_alloc&) {
    return false;
  }
  plan_level();
  return true;
}

ParallelSearch::End ParallelSearch::run(StateQueue& queue, CarState& goal) {
  if (!prepare(queue)) {
    release_threads();
    return End::kOutOfMemory;
  }
  {
    std::lock_guard lock(start_mutex_);
    start_signal_ = 1;
  }
  start_.notify_all();
  work(0);
  release_threads();
  report_.threads = threads_;
  LastReport = report_;
  if (end_ == End::kGoal) goal = goal_;
  return end_;
}

// Each thread takes shares to expand, then stretches to regroup, one after
// another until none is left; the barrier ends each phase.
void ParallelSearch::work(int me) {
  for (;;) {
    // First the thread's own shares, whose reached bits its cache may still
    // hold from the level before, then any share that no thread has taken.
    for (const int share : share_order_) {
      if (share % threads_ == me && !claimed_[share].exchange(true, std::memory_order_relaxed)) {
        expand_share(share);
      }
    }
    for (const int share : share_order_) {
      if (!claimed_[share].exchange(true, std::memory_order_relaxed)) expand_share(share);
    }
    barrier_->arrive_and_wait();
    if (end_ == End::kGoal) {
      for (int share = me; share < parts_; share += threads_) finish_share(share);
    }
    if (end_ != End::kNone) return;
    for (int s; (s = next_stretch_.fetch_add(1, std::memory_order_relaxed)) < parts_;)
      regroup_stretch(s, me);
    barrier_->arrive_and_wait();
    if (end_ != End::kNone) return;
  }
}

// Expands a share's states of the level, segment by segment, until its first
// goal discovery, or until a goal has been found in an earlier segment.
// Writes the MoveCode of each state it expands.
void ParallelSearch::expand_share(int share) {
  Share& mine = *shares_[static_cast<std::size_t>(share)];
  mine.children.clear();
  mine.counts.clear();
  mine.children_at.clear();
  mine.found = false;
  mine.stop_segment = parts_;
  mine.stop_index = 0;
  const Tables t = current_tables();
  SlotWriter writer;
  PackedSink sink(mine.children);
  struct Counts {
    BlockList<Tag>::Appender out;
    ~Counts() { out.sync(); }
  } counts{BlockList<Tag>::Appender(mine.counts)};
  std::size_t parents = 0;
  try {
    for (int segment = 0; segment < parts_; ++segment) {
      if (first_goal_segment_.load(std::memory_order_relaxed) < segment ||
          out_of_memory_.load(std::memory_order_relaxed)) {
        mine.stop_segment = segment;
        break;
      }
      const BlockList<std::uint32_t>& states = bucket(segment, share);
      const std::size_t size = states.size();
      BlockList<std::uint32_t>::Reader read(states, 0);
      BlockList<std::uint32_t>::Reader ahead(states, std::min(size, kBitsAhead));
      for (std::size_t i = 0; i < size; ++i) {
        if (i + kBitsAhead < size) prefetch_bits<OwnedLayout>(unpack_state(ahead.next()), t);
        if (parents % kChildMark == 0)
          mine.children_at.push_back(static_cast<std::uint32_t>(sink.pushed));
        const std::uint32_t packed = read.next();
        const CarState s = unpack_state(packed);
        if (const MoveCode code = packed_code(packed)) writer.write(slot_of(s, t), code);
        const std::size_t before = sink.pushed;
        CarState found{};
        const Expanded e = s.crashed
                               ? expand<OwnedLayout::Post, OwnedLayout::Post>(s, sink, found, t)
                               : expand<OwnedLayout::Pre, OwnedLayout::Post>(s, sink, found, t);
        ++parents;
        if (e == Expanded::kOutOfMemory ||
            !counts.out.push(static_cast<Tag>(sink.pushed - before))) {
          out_of_memory_.store(true, std::memory_order_relaxed);
          mine.stop_segment = segment;
          mine.stop_index = i + 1;
          break;
        }
        if (e == Expanded::kGoal) {
          mine.found = true;
          mine.goal_segment = segment;
          mine.goal_index = i;
          mine.goal = found;
          mine.goal_code = encode_move(found.vx - s.vx, found.vy - s.vy);
          mine.stop_segment = segment;
          mine.stop_index = i + 1;
          int first = first_goal_segment_.load(std::memory_order_relaxed);
          while (segment < first && !first_goal_segment_.compare_exchange_weak(
                                        first, segment, std::memory_order_relaxed)) {
          }
          break;
        }
      }
      if (mine.found || mine.stop_index != 0) break;
      // Read for this share only; its blocks go to the children.
      bucket(segment, share).clear();
    }
  } catch (const std::bad_alloc&) {
    out_of_memory_.store(true, std::memory_order_relaxed);
  }
  writer.flush();
}

// After the goal: writes the MoveCodes that the search still owes, of the
// share's states of the last level that were not expanded and of the
// children of its parents up to the first goal's.
void ParallelSearch::finish_share(int share) {
  Share& mine = *shares_[static_cast<std::size_t>(share)];
  SlotWriter writer;
  for (int segment = mine.stop_segment; segment < parts_; ++segment) {
    const BlockList<std::uint32_t>& states = bucket(segment, share);
    const std::size_t from = segment == mine.stop_segment ? mine.stop_index : 0;
    const std::size_t size = states.size();
    BlockList<std::uint32_t>::Reader read(states, from);
    for (std::size_t i = from; i < size; ++i) {
      const std::uint32_t packed = read.next();
      if (const MoveCode code = packed_code(packed))
        writer.write(&visit_slot(unpack_state(packed)), code);
    }
  }
  BlockList<std::uint32_t>::Reader read(mine.children, 0);
  for (std::size_t i = 0; i < mine.kept_children; ++i) {
    const std::uint32_t packed = read.next();
    writer.write(&visit_slot(unpack_state(packed)), packed_code(packed));
  }
  writer.flush();
}

// How many children the first `parents` parents of a share had in all.
std::size_t ParallelSearch::children_before(int share, std::size_t parents) const {
  const Share& t = *shares_[static_cast<std::size_t>(share)];
  const std::size_t mark = parents / kChildMark;
  if (mark >= t.children_at.size()) return t.children.size();
  std::size_t children = t.children_at[mark];
  BlockList<Tag>::Reader read(t.counts, mark * kChildMark);
  for (std::size_t i = mark * kChildMark; i < parents; ++i) {
    children += static_cast<std::size_t>(tag_value(read.next()));
  }
  return children;
}

// The position in its segment of the index-th state of a share there.
std::size_t ParallelSearch::position_in_segment(int segment, int share, std::size_t index) const {
  const BlockList<Tag>& owners = *levels_[current_].owners[static_cast<std::size_t>(segment)];
  BlockList<Tag>::Reader read(owners, 0);
  for (std::size_t at = 0;; ++at) {
    if (tag_value(read.next()) == share) {
      if (index == 0) return at;
      --index;
    }
  }
}

void ParallelSearch::end_phase() noexcept {
  if (!regrouping_) {
    decide();
    next_stretch_.store(0, std::memory_order_relaxed);
  } else {
    current_ ^= 1;
    if (out_of_memory_.load(std::memory_order_relaxed)) {
      end_ = End::kOutOfMemory;
    } else {
      plan_level();
    }
  }
  regrouping_ = !regrouping_;
}

// After the expansion of a level: the end of the search, or on to regroup.
void ParallelSearch::decide() noexcept {
  if (out_of_memory_.load(std::memory_order_relaxed)) {
    end_ = End::kOutOfMemory;
    return;
  }
  bool any_goal = false;
  std::size_t children = 0;
  for (const auto& t : shares_) {
    any_goal = any_goal || t->found;
    children += t->children.size();
  }
  if (any_goal) {
    undo_after_goal();
    end_ = End::kGoal;
  } else if (children == 0) {
    end_ = End::kNoRoute;
  }
}

// Finds the goal discovered first in the level's order, and takes back every
// discovery made after it: those of the parents after its parent, and the
// other goal discoveries.
void ParallelSearch::undo_after_goal() noexcept {
  int winner = -1;
  int win_segment = 0;
  std::size_t win_position = 0;
  int finders = 0;
  for (int t = 0; t < parts_; ++t) {
    const Share& p = *shares_[static_cast<std::size_t>(t)];
    if (!p.found) continue;
    ++finders;
    const std::size_t position = position_in_segment(p.goal_segment, t, p.goal_index);
    if (winner < 0 || p.goal_segment < win_segment ||
        (p.goal_segment == win_segment && position < win_position)) {
      winner = t;
      win_segment = p.goal_segment;
      win_position = position;
    }
  }
  // Per share, its parents up to the winner's: all of the earlier segments,
  // and those before the winner's parent in its segment (the winner's own
  // parent too, whose children before the goal stand).
  std::vector<std::size_t> kept(static_cast<std::size_t>(parts_), 0);
  for (int t = 0; t < parts_; ++t) {
    kept[static_cast<std::size_t>(t)] = base_[static_cast<std::size_t>(win_segment * parts_ + t)];
  }
  {
    const BlockList<Tag>& owners = *levels_[current_].owners[static_cast<std::size_t>(win_segment)];
    BlockList<Tag>::Reader read(owners, 0);
    for (std::size_t at = 0; at < win_position; ++at) {
      ++kept[static_cast<std::size_t>(tag_value(read.next()))];
    }
  }
  ++kept[static_cast<std::size_t>(winner)];
  std::size_t undone = 0;
  for (int t = 0; t < parts_; ++t) {
    Share& p = *shares_[static_cast<std::size_t>(t)];
    const std::size_t from = children_before(t, kept[static_cast<std::size_t>(t)]);
    p.kept_children = from;
    const std::size_t size = p.children.size();
    BlockList<std::uint32_t>::Reader read(p.children, from);
    for (std::size_t i = from; i < size; ++i) {
      const CarState s = unpack_state(read.next());
      // Only crash states have been written at discovery, with the crash
      // that found them; a crash state found now had no recorded crash before.
      if (s.crashed && s.vx == 0 && s.vy == 0) {
        visit_slot(s) = 0;
        crash_origin(s.x, s.y) = 0;
      }
      ++undone;
    }
    if (p.found && t != winner) ++undone;
  }
  const Share& first = *shares_[static_cast<std::size_t>(winner)];
  visit_slot(first.goal) = first.goal_code;
  goal_ = first.goal;
  report_.goal_finders = finders;
  report_.undone = undone;
}

// The sizes of the level's segments, the order in which the shares are
// taken, and the stretch that fills each segment of the next level.
void ParallelSearch::plan_level() noexcept {
  const int k = parts_;
  Level& level = levels_[current_];
  std::size_t total = 0;
  for (int s = 0; s < k; ++s) {
    for (int o = 0; o < k; ++o) {
      base_[static_cast<std::size_t>(s * k + o)] =
          s == 0 ? 0 : base_[static_cast<std::size_t>((s - 1) * k + o)] + bucket(s - 1, o).size();
    }
    total += level.owners[static_cast<std::size_t>(s)]->size();
  }
  // The largest shares first, so that the last ones taken are small.
  auto size_of = [&](int o) {
    return base_[static_cast<std::size_t>((k - 1) * k + o)] + bucket(k - 1, o).size();
  };
  for (int o = 0; o < k; ++o) share_order_[static_cast<std::size_t>(o)] = o;
  std::sort(share_order_.begin(), share_order_.end(),
            [&](int a, int b) { return size_of(a) > size_of(b); });
  // Stretch t starts at the position total * t / k, moved back to the last
  // checkpoint of its segment.
  int segment = 0;
  std::size_t segment_start = 0;
  for (int t = 0; t <= k; ++t) {
    const std::size_t at = total * static_cast<std::size_t>(t) / static_cast<std::size_t>(k);
    while (segment < k &&
           segment_start + level.owners[static_cast<std::size_t>(segment)]->size() <= at) {
      segment_start += level.owners[static_cast<std::size_t>(segment)]->size();
      ++segment;
    }
    stretch_segment_[static_cast<std::size_t>(t)] = segment;
    stretch_position_[static_cast<std::size_t>(t)] =
        segment == k ? 0 : (at - segment_start) / kCheckpoint * kCheckpoint;
  }
  first_goal_segment_.store(kMostParts, std::memory_order_relaxed);
  for (std::atomic<bool>& c : claimed_) c.store(false, std::memory_order_relaxed);
}

// Files the children of one stretch of the level, in order, into segment
// `stretch` of the next level.
void ParallelSearch::regroup_stretch(int stretch, int me) {
  const int k = parts_;
  const Level& level = levels_[current_];
  Level& next = levels_[current_ ^ 1];
  for (int o = 0; o < k; ++o) bucket(stretch, o).clear();
  BlockList<Tag>& next_owners = *next.owners[static_cast<std::size_t>(stretch)];
  std::vector<std::uint32_t>& next_checkpoints =
      next.checkpoints[static_cast<std::size_t>(stretch)];
  next_owners.clear();
  next_checkpoints.clear();

  int segment = stretch_segment_[static_cast<std::size_t>(stretch)];
  std::size_t position = stretch_position_[static_cast<std::size_t>(stretch)];
  const int end_segment = stretch_segment_[static_cast<std::size_t>(stretch + 1)];
  const std::size_t end_position = stretch_position_[static_cast<std::size_t>(stretch + 1)];
  if (segment == end_segment && position == end_position) return;

  // Where each share's parents and children stand at the stretch's start,
  // and the lists of the next level this stretch fills, written back to them
  // however the regrouping ends.
  StretchLists& lists = *stretch_lists_[static_cast<std::size_t>(me)];
  auto* const counts = lists.counts;
  auto* const children = lists.children;
  std::uint32_t* const filed = lists.filed;
  std::size_t* const taken = lists.taken;
  std::size_t* const give_from = lists.give_from;
  struct Appenders {
    int k;
    BlockList<std::uint32_t>::Appender* to_bucket;
    BlockList<Tag>::Appender owners;
    ~Appenders() {
      for (int o = 0; o < k; ++o) to_bucket[o].sync();
      owners.sync();
    }
  } out{k, lists.to_bucket, BlockList<Tag>::Appender(next_owners)};
  for (int o = 0; o < k; ++o) {
    out.to_bucket[o] = BlockList<std::uint32_t>::Appender(bucket(stretch, o));
    filed[o] = 0;
  }
  constexpr std::size_t kPerBlock = BlockList<std::uint32_t>::kPerBlock;
  auto give_back_passed = [&] {
    for (int o = 0; o < k; ++o) {
      std::size_t& b = give_from[o];
      for (; (b + 1) * kPerBlock <= taken[o]; ++b)
        shares_[static_cast<std::size_t>(o)]->children.give_back(b);
    }
  };
  try {
    for (int o = 0; o < k; ++o) {
      const std::size_t parents =
          base_[static_cast<std::size_t>(segment * k + o)] +
          level.checkpoints[static_cast<std::size_t>(segment)]
                           [position / kCheckpoint * static_cast<std::size_t>(k) +
                            static_cast<std::size_t>(o)];
      const Share& t = *shares_[static_cast<std::size_t>(o)];
      counts[o] = BlockList<Tag>::Reader(t.counts, parents);
      const std::size_t first_child = children_before(o, parents);
      children[o] = BlockList<std::uint32_t>::Reader(t.children, first_child);
      taken[o] = first_child;
      give_from[o] = (first_child + kPerBlock - 1) / kPerBlock;
    }
    std::size_t filed_all = 0;
    while (segment < end_segment || (segment == end_segment && position < end_position)) {
      const BlockList<Tag>& owners = *level.owners[static_cast<std::size_t>(segment)];
      const std::size_t stop = segment == end_segment ? end_position : owners.size();
      BlockList<Tag>::Reader read(owners, position);
      for (; position < stop; ++position) {
        const int o = tag_value(read.next());
        if (position % kCheckpoint == 0) give_back_passed();
        const int count = tag_value(counts[o].next_ahead());
        taken[o] += static_cast<std::size_t>(count);
        for (int c = count; c > 0; --c) {
          const std::uint32_t p = children[o].next_ahead();
          const int to = owner_of(p);
          if (filed_all % kCheckpoint == 0) {
            next_checkpoints.insert(next_checkpoints.end(), filed, filed + k);
          }
          if (!out.to_bucket[to].push_ahead(p) || !out.owners.push(static_cast<Tag>(to))) {
            out_of_memory_.store(true, std::memory_order_relaxed);
            return;
          }
          ++filed[to];
          ++filed_all;
        }
      }
      ++segment;
      position = 0;
    }
  } catch (const std::bad_alloc&) {
    out_of_memory_.store(true, std::memory_order_relaxed);
  }
}

// The smallest level that is shared among the threads of a program run.
std::size_t parallel_min_level(const TrackMap& map, int threads) {
  if (threads < kManyThreads) return kParallelMinLevel;
  return map.width * map.height >= kLargeMapCells ? kParallelMinLevelLargeMap
                                                  : kParallelMinLevelMany;
}

int search_threads() { return ForcedThreads > 0 ? ForcedThreads : platform::usable_cpus(); }

// The search with one queue, from the start state in the queue. With
// kMayShare, it keeps count of the levels, and from the first level big
// enough to share (any level when a test forces the threads) the parallel
// search goes on with the level left in the queue; where no thread or no
// memory for it can be had, the one queue goes on. Sets
// shared_out_of_memory when the shared levels ran out of memory.
template <typename L, bool kMayShare>
Failure queue_search(StateQueue& queue, int threads, std::size_t min_level, int start_x,
                     CarState& goal, bool& shared_out_of_memory) {
  const Tables t = current_tables();
  set_bit(t.pre_reached, middle_bit<typename L::Pre>(*queue.peek_in_front_block(0), t));
  SlotWriter writer;
  QueueSink sink{&queue, &writer};
  [[maybe_unused]] std::size_t level_left = 0;  // states of the current level still queued
  [[maybe_unused]] int level = -1;
  [[maybe_unused]] bool may_share = true;
  while (!queue.empty()) {
    if constexpr (kMayShare) {
      if (level_left == 0) {
        level_left = queue.size();
        ++level;
        if (may_share && (ForcedThreads > 0 ? level >= ForcedFromLevel : level_left >= min_level)) {
          writer.flush();
          may_share = false;
          std::unique_ptr<ParallelSearch> parallel(new (std::nothrow) ParallelSearch);
          if (parallel != nullptr) parallel->start_threads(threads);
          if (parallel != nullptr && parallel->threads() > 1) {
            // After `level` levels the car is at most 1 + 2 + ... + level
            // cells from its start in each direction (from 255 levels on,
            // past any map).
            const int steps = std::min(level, kMaxMapSide);
            const int reach = steps * (steps + 1) / 2;
            const int first_column = std::max(0, start_x - reach);
            const int last_column = std::min(ReachedColumns - 1, start_x + reach);
            move_reached<typename L::Pre, OwnedLayout::Pre>(first_column, last_column);
            move_reached<typename L::Post, OwnedLayout::Post>(first_column, last_column);
            switch (parallel->run(queue, goal)) {
              case ParallelSearch::End::kGoal:
                return std::nullopt;
              case ParallelSearch::End::kNoRoute:
                return msg::kNoRoute;
              default:
                shared_out_of_memory = true;
                return msg::kOutOfMemory;
            }
          }
        }
      }
      --level_left;
    }
    if (const CarState* ahead = queue.peek_in_front_block(kBitsAhead)) prefetch_bits<L>(*ahead, t);
    const CarState s = queue.pop();
    const Expanded e = s.crashed ? expand<typename L::Post, typename L::Post>(s, sink, goal, t)
                                 : expand<typename L::Pre, typename L::Post>(s, sink, goal, t);
    if (e != Expanded::kGoOn) {
      writer.flush();
      if (e == Expanded::kGoal) return std::nullopt;
      return msg::kOutOfMemory;
    }
  }
  writer.flush();
  return msg::kNoRoute;
}

// Takes the tables and searches from the start state; shares the levels
// where that may pay and may_share allows.
Failure search_from_start(const TrackMap& map, bool may_share, CarState& goal,
                          bool& shared_out_of_memory) {
  if (!take_tables(map.width, map.height) || !take_reached(map.width, map.height)) {
    return msg::kOutOfMemory;
  }
  if (map.width * map.height >= kHugePageMinCells) {
    const std::size_t cells = table_cells();
    platform::advise_huge_pages(PreCrashVisits, cells * kPreCrashSide * kPreCrashSide);
    platform::advise_huge_pages(PostCrashVisits, cells * kPostCrashSide * kPostCrashSide);
    platform::advise_huge_pages(
        PreCrashReached, std::max(TightLayout::Pre::words(cells), OwnedLayout::Pre::words(cells)) *
                             sizeof(std::uint64_t));
  }
  CarState start{static_cast<std::int16_t>(map.start_x), static_cast<std::int16_t>(map.start_y), 0,
                 0, 0};
  visit_slot(start) = kStartMoveCode;
  StateQueue queue;
  if (!queue.push(start)) return msg::kOutOfMemory;
  // The one-queue search keeps the tight layout of the reached bits; it is
  // turned into the owned one when the levels are shared.
  const int threads = search_threads();
  if (may_share && (ForcedThreads > 0 || threads >= kParallelMinThreads)) {
    return queue_search<TightLayout, true>(queue, threads, parallel_min_level(map, threads),
                                           map.start_x, goal, shared_out_of_memory);
  }
  return queue_search<TightLayout, false>(queue, threads, 0, map.start_x, goal,
                                          shared_out_of_memory);
}

}  // namespace

Failure find_route(const TrackMap& map, CarState& goal) {
  LastReport = {};
  platform::steady_heap();
  // The landing class of every cell of the map; everything around it crashes.
  for (std::uint8_t& c : Landing) c = kLandCrash;
  for (int x = 0; x < map.width; ++x) {
    for (int y = 0; y < map.height; ++y) {
      const char c = map.cell(x, y);
      Landing[padded_index(x, y)] = c == kWallCell   ? kLandCrash
                                    : c == kGoalCell ? kLandGoal
                                                     : kLandFree;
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
  bool shared_out_of_memory = false;
  const Failure found = search_from_start(map, true, goal, shared_out_of_memory);
  if (!shared_out_of_memory) return found;
  // The lists of the shared levels took more memory than could be had,
  // where one queue may need less: the search runs again with one queue,
  // from fresh tables, so that whether a route is found under a memory limit
  // never depends on the threads.
  LastReport.fell_back = true;
  platform::release_free_memory();
  return search_from_start(map, false, goal, shared_out_of_memory);
}

void force_search_threads(int threads, int from_level) {
  ForcedThreads = threads > 1 ? threads : 0;
  ForcedFromLevel = from_level;
}

ParallelSearchReport last_parallel_search() { return LastReport; }

}  // namespace racetrack

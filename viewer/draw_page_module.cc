// The WebAssembly module inlined in draw's page: it drives the page's route
// with the track model's own driving rule and answers, for any step, the car's
// state and what landing on each of the nine next cells would do. Built for
// wasm32 with no C or C++ library, so it holds its own memory: a bump
// allocator over the module's memory, which it grows as needed.
//
// The page calls page_input for a buffer, writes the map's rows and the
// route's step characters there, calls page_open once, and then page_state
// for each step it shows.
#include "track/driving.h"
#include "viewer/page_steps.h"

extern "C" unsigned char __heap_base;

namespace racetrack {
namespace {

constexpr uint64_t kMemoryPage = 65536;
// The state after every kCheckpointGap-th step is kept, so that any step is
// at most that many steps of driving away.
constexpr uint32_t kCheckpointGap = 4096;

uint64_t heap_top = 0;

// Memory of this many bytes, 8-aligned, for the rest of the run; null when
// the module's memory cannot grow so far.
void* take(uint64_t bytes) {
  if (heap_top == 0) heap_top = reinterpret_cast<uintptr_t>(&__heap_base);
  uint64_t at = (heap_top + 7) & ~uint64_t{7};
  uint64_t end = at + bytes;
  uint64_t have = __builtin_wasm_memory_size(0) * kMemoryPage;
  if (end > (uint64_t{1} << 32) - kMemoryPage) return nullptr;
  if (end > have) {
    uint64_t pages = (end - have + kMemoryPage - 1) / kMemoryPage;
    if (__builtin_wasm_memory_grow(0, pages) == static_cast<__SIZE_TYPE__>(-1)) return nullptr;
  }
  heap_top = end;
  return reinterpret_cast<void*>(static_cast<uintptr_t>(at));
}

// A growing array of plain values; a full one moves to twice its room.
template <class T>
struct List {
  T* items = nullptr;
  uint32_t size = 0;
  uint32_t room = 0;

  bool push(const T& value) {
    if (size == room) {
      uint32_t more = room == 0 ? 1024 : room * 2;
      T* moved = static_cast<T*>(take(uint64_t{more} * sizeof(T)));
      if (moved == nullptr) return false;
      for (uint32_t i = 0; i < size; ++i) moved[i] = items[i];
      items = moved;
      room = more;
    }
    items[size++] = value;
    return true;
  }
};

// A set of 32-bit keys, open addressing, at most half full.
struct KeySet {
  uint32_t* slots = nullptr;  // key + 1, or 0 where empty
  uint32_t mask = 0;
  uint32_t count = 0;

  static uint32_t slot_of(uint32_t key, uint32_t mask) { return (key * 2654435761u) & mask; }

  // 1 when the key is new, 0 when it was there, -1 when memory ran out.
  int insert(uint32_t key) {
    if (2 * (count + 1) > mask + 1 && !grow()) return -1;
    uint32_t i = slot_of(key, mask);
    while (slots[i] != 0) {
      if (slots[i] == key + 1) return 0;
      i = (i + 1) & mask;
    }
    slots[i] = key + 1;
    ++count;
    return 1;
  }

  bool grow() {
    uint32_t size = mask == 0 ? 1024 : (mask + 1) * 2;
    auto* grown = static_cast<uint32_t*>(take(uint64_t{size} * 4));
    if (grown == nullptr) return false;
    for (uint32_t i = 0; i < size; ++i) grown[i] = 0;
    for (uint32_t i = 0; mask != 0 && i <= mask; ++i) {
      if (slots[i] == 0) continue;
      uint32_t j = slot_of(slots[i] - 1, size - 1);
      while (grown[j] != 0) j = (j + 1) & (size - 1);
      grown[j] = slots[i];
    }
    slots = grown;
    mask = size - 1;
    return true;
  }
};

struct Checkpoint {
  Car car;
  int32_t crashed;  // whether the step that led here crashed
};

// A stretch of the route between two different cells, first driven at step.
struct Segment {
  int32_t from_x, from_y, to_x, to_y;
  uint32_t step;
};

// A cell where the car crashed, first at step.
struct CrashMark {
  int32_t x, y;
  uint32_t step;
};

Grid grid;
unsigned char* input = nullptr;
unsigned char* step_values = nullptr;  // one pair of steps a byte
uint32_t step_count = 0;
List<Checkpoint> checkpoints;
List<Segment> segments;
List<CrashMark> crash_marks;

// The fields page_state fills, in this order.
enum Field {
  kX, kY, kVx, kVy,
  kLine,      // index of the step's acceleration, -1 for the start
  kCrashed,   // whether the step crashed
  kSegments,  // segments driven by the step
  kCrashes,   // crash marks made by the step
  kCoastX, kCoastY,  // the cell the car reaches with no acceleration
  kNext,      // nine times: landing column, row and 'f', 'g' or 'c'
  kFieldCount = kNext + 27
};
int32_t state[kFieldCount];

int step_index(uint32_t k) {
  unsigned char pair = step_values[k / 2];
  return k % 2 == 0 ? pair / 9 : pair % 9;
}

Acceleration step_acceleration(uint32_t k) {
  int i = step_index(k);
  return Acceleration{acceleration_ax(i), acceleration_ay(i)};
}

uint32_t cell_key(int32_t x, int32_t y) { return static_cast<uint32_t>(x * kMaxMapSide + y); }

// Reads the map's rows, each of width cell characters and ended by CR LF
// except the last.
bool read_map(const unsigned char* text, uint32_t length, int32_t width, int32_t height) {
  if (width < 1 || width > kMaxMapSide || height < 1 || height > kMaxMapSide) return false;
  grid.width = width;
  grid.height = height;
  int32_t x = 0, y = 0;
  for (uint32_t i = 0; i < length; ++i) {
    unsigned char c = text[i];
    if (c == '\r') continue;
    if (c == '\n') {
      if (x != width) return false;
      x = 0;
      ++y;
      continue;
    }
    if (x >= width || y >= height) return false;
    grid.cells[x * kMaxMapSide + y] = c;
    ++x;
  }
  return y == height - 1 && x == width;
}

// Packs the step characters into step_values, in place: line ends dropped.
bool read_steps(unsigned char* text, uint32_t length, uint32_t steps) {
  // The value of each character, or 255 where none.
  unsigned char values[256];
  for (int c = 0; c < 256; ++c) values[c] = 255;
  for (int v = 0; v < kStepPairs; ++v) values[static_cast<unsigned char>(kStepPairChars[v])] = v;
  uint32_t pairs = 0;
  for (uint32_t i = 0; i < length; ++i) {
    unsigned char c = text[i];
    if (c == '\r' || c == '\n') continue;
    if (values[c] == 255) return false;
    text[pairs++] = values[c];
  }
  step_values = text;
  step_count = steps;
  return pairs == steps / 2 + steps % 2;
}

// The number of entries whose step is at most k; steps ascend.
template <class T>
uint32_t count_until(const List<T>& list, uint32_t k) {
  uint32_t low = 0, high = list.size;
  while (low < high) {
    uint32_t mid = low + (high - low) / 2;
    if (list.items[mid].step <= k) low = mid + 1;
    else high = mid;
  }
  return low;
}

}  // namespace
}  // namespace racetrack

using namespace racetrack;

// A buffer of this many bytes for the map's rows and the route's characters.
extern "C" unsigned char* page_input(uint32_t bytes) {
  input = static_cast<unsigned char*>(take(bytes));
  return input;
}

// Reads the input (map_length bytes of map rows, then route_length bytes of
// step characters for steps steps) and drives the whole route once, keeping
// checkpoints, segments and crash marks. 1 when done, 0 when the input does
// not read or memory ran out.
extern "C" int page_open(uint32_t map_length, uint32_t route_length, int32_t width, int32_t height,
                         int32_t start_x, int32_t start_y, uint32_t steps) {
  if (input == nullptr || !read_map(input, map_length, width, height) ||
      !grid.on_map(start_x, start_y) || !read_steps(input + map_length, route_length, steps)) {
    return 0;
  }
  grid.start_x = start_x;
  grid.start_y = start_y;
  KeySet seen_segments, seen_crashes;
  Car car = start_car(grid);
  if (!checkpoints.push(Checkpoint{car, 0})) return 0;
  for (uint32_t k = 1; k <= steps; ++k) {
    Car before = car;
    bool crashed = drive_step(grid, car, step_acceleration(k - 1));
    if (crashed) {
      int added = seen_crashes.insert(cell_key(car.x, car.y));
      if (added < 0 || (added > 0 && !crash_marks.push(CrashMark{car.x, car.y, k}))) return 0;
    } else if (car.x != before.x || car.y != before.y) {
      uint32_t key = cell_key(before.x, before.y) << 16 | cell_key(car.x, car.y);
      int added = seen_segments.insert(key);
      if (added < 0 ||
          (added > 0 && !segments.push(Segment{before.x, before.y, car.x, car.y, k}))) {
        return 0;
      }
    }
    if (k % kCheckpointGap == 0 && !checkpoints.push(Checkpoint{car, crashed})) return 0;
  }
  return 1;
}

extern "C" uint32_t page_segment_count() { return segments.size; }
// The segments as five numbers each: from column, row, to column, row, step.
extern "C" const Segment* page_segments() { return segments.items; }
extern "C" uint32_t page_crash_count() { return crash_marks.size; }
// The crash marks as three numbers each: column, row, step.
extern "C" const CrashMark* page_crash_marks() { return crash_marks.items; }

// The state after step k (at most the route's length), as the fields above.
extern "C" const int32_t* page_state(uint32_t k) {
  if (k > step_count) k = step_count;
  const Checkpoint& from = checkpoints.items[k / kCheckpointGap];
  Car car = from.car;
  bool crashed = from.crashed != 0;
  for (uint32_t i = k / kCheckpointGap * kCheckpointGap; i < k; ++i) {
    crashed = drive_step(grid, car, step_acceleration(i));
  }
  state[kX] = car.x;
  state[kY] = car.y;
  state[kVx] = car.vx;
  state[kVy] = car.vy;
  state[kLine] = k == 0 ? -1 : step_index(k - 1);
  state[kCrashed] = crashed;
  state[kSegments] = static_cast<int32_t>(count_until(segments, k));
  state[kCrashes] = static_cast<int32_t>(count_until(crash_marks, k));
  state[kCoastX] = car.x + car.vx;
  state[kCoastY] = car.y + car.vy;
  for (int i = 0; i < 9; ++i) {
    Acceleration a{acceleration_ax(i), acceleration_ay(i)};
    Car next = car;
    int32_t* out = state + kNext + 3 * i;
    out[0] = car.x + car.vx + a.ax;
    out[1] = car.y + car.vy + a.ay;
    out[2] = drive_step(grid, next, a) ? 'c' : on_goal(grid, next) ? 'g' : 'f';
  }
  return state;
}

#ifndef RACETRACK_SOLVER_STATE_SPACE_H_
#define RACETRACK_SOLVER_STATE_SPACE_H_

#include <cstddef>
#include <cstdint>

#include "track/track_map.h"

namespace racetrack {

// One state of the search: the car's cell, its velocity, and whether it has
// crashed at least once on the way here. A small value type.
struct CarState {
  std::int16_t x;
  std::int16_t y;
  std::int8_t vx;
  std::int8_t vy;
  std::uint8_t crashed;

  friend bool operator==(const CarState&, const CarState&) = default;
};

// The speed band of each layer, per velocity component.
inline constexpr int kPreCrashMaxSpeed = 15;
inline constexpr int kPostCrashMaxSpeed = 5;

// How a state was first reached: 0 not yet, kStartMoveCode for the start
// state, otherwise encode_move of the acceleration that reached it.
using MoveCode = std::uint8_t;
inline constexpr MoveCode kStartMoveCode = 255;

inline constexpr int kPreCrashSide = 2 * kPreCrashMaxSpeed + 1;    // 31
inline constexpr int kPostCrashSide = 2 * kPostCrashMaxSpeed + 1;  // 11
// The sizes of the tables for the largest map.
inline constexpr std::size_t kCellCount = std::size_t{kMaxMapSide} * kMaxMapSide;
inline constexpr std::size_t kPreCrashSlots = kCellCount * kPreCrashSide * kPreCrashSide;
inline constexpr std::size_t kPostCrashSlots = kCellCount * kPostCrashSide * kPostCrashSide;

// The record of reached states, one MoveCode per state of each layer, and the
// state each crash state was first crashed from, one word per cell, the
// cells of a column after each other and the columns in order. Taken for the
// map of the search by take_tables(), all zero then, and kept to the end of
// the run: a small map needs little memory, and a program that cannot have
// the memory says so instead of failing to start.
extern MoveCode* g_pre_crash_visits;
extern MoveCode* g_post_crash_visits;
extern std::uint32_t* g_crash_origins;
// The cells of a column of the tables: the height of their map.
extern int g_table_height;

// Takes all-zero tables for a map of width x height cells in place of any
// taken before; false when the memory cannot be had (no tables then).
[[nodiscard]] bool take_tables(int width, int height);
// The bytes take_tables() takes for a map of `cells` cells.
inline constexpr std::size_t table_bytes(std::size_t cells) {
  return cells *
         (kPreCrashSide * kPreCrashSide + kPostCrashSide * kPostCrashSide + sizeof(std::uint32_t));
}
// The cells the tables hold: width x height of their map.
std::size_t table_cells();

inline int max_speed(std::uint8_t crashed) {
  return crashed ? kPostCrashMaxSpeed : kPreCrashMaxSpeed;
}

// True when both velocity components lie within the band of the state's layer.
inline bool in_speed_band(const CarState& s) {
  int m = max_speed(s.crashed);
  return s.vx >= -m && s.vx <= m && s.vy >= -m && s.vy <= m;
}

inline std::size_t cell_index(int x, int y) {
  return static_cast<std::size_t>(x) * static_cast<std::size_t>(g_table_height) +
         static_cast<std::size_t>(y);
}

// The index of a state's slot in the visit table of its layer; requires the
// state on a cell of the grid and in its speed band.
inline std::size_t slot_index(const CarState& s) {
  if (s.crashed) {
    return (cell_index(s.x, s.y) * kPostCrashSide + (s.vx + kPostCrashMaxSpeed)) * kPostCrashSide +
           (s.vy + kPostCrashMaxSpeed);
  }
  return (cell_index(s.x, s.y) * kPreCrashSide + (s.vx + kPreCrashMaxSpeed)) * kPreCrashSide +
         (s.vy + kPreCrashMaxSpeed);
}

// The MoveCode byte of a state in its speed band, to read or write.
inline MoveCode& visit_slot(const CarState& s) {
  return s.crashed ? g_post_crash_visits[slot_index(s)] : g_pre_crash_visits[slot_index(s)];
}

// The code of an acceleration with components -1, 0 or 1.
constexpr MoveCode encode_move(int ax, int ay) {
  return static_cast<MoveCode>((ax + 2) * 4 + (ay + 2));
}

struct MoveAcceleration {
  int ax;
  int ay;
};

// The acceleration of a code other than 0 and kStartMoveCode.
constexpr MoveAcceleration decode_move(MoveCode code) { return {code / 4 - 2, code % 4 - 2}; }

// The g_crash_origins word for a crash from this state; never 0.
constexpr std::uint32_t pack_crash_origin(const CarState& s) {
  return static_cast<std::uint32_t>((s.crashed * 4096 + s.vx) * 4096 + s.vy + 0x1FF200);
}

struct CrashOrigin {
  std::uint8_t crashed;
  std::int8_t vx;
  std::int8_t vy;
};

// The flag and velocity of the state a non-zero word was packed from.
constexpr CrashOrigin unpack_crash_origin(std::uint32_t word) {
  return {static_cast<std::uint8_t>(word >> 24),
          static_cast<std::int8_t>(static_cast<std::int8_t>((word >> 12) & 0xFF) + 1),
          static_cast<std::int8_t>(word & 0xFF)};
}

// The g_crash_origins word of cell (x, y), to read or write.
inline std::uint32_t& crash_origin(int x, int y) { return g_crash_origins[cell_index(x, y)]; }

}  // namespace racetrack

#endif  // RACETRACK_SOLVER_STATE_SPACE_H_

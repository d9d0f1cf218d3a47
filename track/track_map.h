#ifndef RACETRACK_TRACK_TRACK_MAP_H_
#define RACETRACK_TRACK_TRACK_MAP_H_

#include <cstdint>

#include "track/messages.h"

namespace racetrack {

// The most columns and the most rows of a map, and the column stride of the
// grid: cell (x, y) is cells[x * kMaxMapSide + y].
inline constexpr int kMaxMapSide = 255;

inline constexpr char kWallCell = 'x';
inline constexpr char kGoalCell = 'c';
inline constexpr char kStartCell = 's';

// One loaded map. Cells off the map (x >= width or y >= height) are
// meaningless and never read.
struct TrackMap {
  std::int32_t width = 0;
  std::int32_t height = 0;
  unsigned char cells[kMaxMapSide * kMaxMapSide] = {};
  std::int32_t start_x = -1;
  std::int32_t start_y = 0;

  // Fills this map from the named file. On failure returns one of the six map
  // messages, and the map is incomplete and must not be used.
  [[nodiscard]] Failure load_map(const char* path);

  bool on_map(std::int64_t x, std::int64_t y) const {
    return x >= 0 && x < width && y >= 0 && y < height;
  }
  // The cell at (x, y); requires on_map(x, y).
  char cell(int x, int y) const { return static_cast<char>(cells[x * kMaxMapSide + y]); }
};

}  // namespace racetrack

#endif  // RACETRACK_TRACK_TRACK_MAP_H_

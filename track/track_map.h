#ifndef RACETRACK_TRACK_TRACK_MAP_H_
#define RACETRACK_TRACK_TRACK_MAP_H_

#include <string_view>

#include "base/messages.h"
#include "track/driving.h"

namespace racetrack {

// One loaded map.
struct TrackMap : Grid {
  // Fills this map from the named file. On failure returns one of the six map
  // messages, and the map is incomplete and must not be used.
  [[nodiscard]] Failure load_map(const char* path);

  // Fills this map from the bytes of a map file held in memory, with the
  // result and message load_map gives on a file of these bytes.
  [[nodiscard]] Failure load_map_bytes(std::string_view bytes);
};

}  // namespace racetrack

#endif  // RACETRACK_TRACK_TRACK_MAP_H_

#ifndef RACETRACK_TRACK_TRACK_MAP_H_
#define RACETRACK_TRACK_TRACK_MAP_H_

#include "base/messages.h"
#include "track/driving.h"

namespace racetrack {

// One loaded map.
struct TrackMap : Grid {
  // Fills this map from the named file. On failure returns one of the six map
  // messages, and the map is incomplete and must not be used.
  [[nodiscard]] Failure load_map(const char* path);
};

}  // namespace racetrack

#endif  // RACETRACK_TRACK_TRACK_MAP_H_

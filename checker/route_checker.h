#ifndef RACETRACK_CHECKER_ROUTE_CHECKER_H_
#define RACETRACK_CHECKER_ROUTE_CHECKER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/messages.h"
#include "checker/route_reader.h"
#include "track/route.h"
#include "track/track_map.h"

namespace racetrack {

// Drives the route from the start cell, standing, and judges it: it fails at
// the first step with a component outside -1..1, or when the car does not
// stand on a goal cell after the last step.
[[nodiscard]] Failure check_route(const TrackMap& map, const Route& route);

// The verdict line on a route that has been read: the success line with the
// number of steps, or check_route's message.
std::string verdict_line(const TrackMap& map, const Route& route);

// The verdict line on the named route file, the same line as read_route and
// verdict_line give on it, or read_route's message. Each step is driven as it
// is read, so memory does not grow with the route's length.
std::string check_route_file(const TrackMap& map, const char* path,
                             std::size_t chunk_size = kRouteChunkSize);

// The verdict line on the bytes of a route file held in memory, the line
// check_route_file gives on a file of these bytes.
std::string check_route_bytes(const TrackMap& map, std::string_view bytes,
                              std::size_t chunk_size = kRouteChunkSize);

}  // namespace racetrack

#endif  // RACETRACK_CHECKER_ROUTE_CHECKER_H_

/*
 * Judges a route file against a map file and returns the verdict as a string, without printing it:
 * the map is loaded, the whole route is read, then driven, and the first of these to fail supplies
 * the line.
 */
#include "checker/test_command.h"

#include <memory>
#include <new>

#include "checker/route_checker.h"
#include "checker/route_reader.h"
#include "track/messages.h"
#include "track/track_map.h"

namespace racetrack {

namespace {

// The pattern must hold "%d": without it find gives npos and replace throws.
std::string good_route_line(std::size_t steps) {
  std::string line(msg::kRouteGoodPattern);
  line.replace(line.find("%d"), 2, std::to_string(steps));
  return line;
}

std::string check_files(const char* map_path, const char* route_path) {
  auto map = std::make_unique<TrackMap>();
  if (Failure f = map->load_map(map_path)) return std::string(*f);
  Route route;
  if (Failure f = read_route(route, route_path)) return std::string(*f);
  if (Failure f = check_route(*map, route)) return std::string(*f);
  return good_route_line(route.size());
}

}  // namespace

std::string run_test_command(int argc, const char* const* argv) {
  if (argc < 3) return std::string(msg::kTestUsage);
  try {
    return check_files(argv[1], argv[2]);
  } catch (const std::bad_alloc&) {
    return std::string(msg::kOutOfMemory);
  }
}

}  // namespace racetrack
